// A thread of its own for one emulated device node's requests. umockdev answers the requests of
// every node it was given on one thread; controllers that many programs use at once would wait
// for each other there, where real ones on a bus do not.
#pragma once

#include <atomic>
#include <string>
#include <thread>

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _GMainContext GMainContext;

namespace qm520emu {

class NodeWorker {
 public:
  // Serves handler's requests for devnode (/dev/...) on the socket umockdev's preload connects
  // to for it, in the testbed at rootDir.
  NodeWorker(UMockdevIoctlBase* handler, const std::string& rootDir, const std::string& devnode);
  // Stops serving: no request is handled after it returns.
  ~NodeWorker();
  NodeWorker(const NodeWorker&) = delete;
  NodeWorker& operator=(const NodeWorker&) = delete;

 private:
  UMockdevIoctlBase* handler_;
  std::string devnode_;
  GMainContext* context_ = nullptr;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace qm520emu
