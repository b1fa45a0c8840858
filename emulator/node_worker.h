// The serving of one emulated device node's requests: a thread for each connection (each
// device file a program opened). umockdev answers the requests of every node it was given on
// one thread, and while it reads a request's memory from a program it waits for that program:
// one that is stopped (SIGSTOP, a debugger) or slow would hold every other program of every
// controller, where on a real bus it holds nobody.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace qm520emu {

class NodeWorker {
 public:
  // Serves handler's requests for devnode (/dev/...) on the socket umockdev's preload connects
  // to for it, in the testbed at rootDir.
  NodeWorker(UMockdevIoctlBase* handler, const std::string& rootDir, const std::string& devnode);
  // Stops serving: no request is handled after it returns. A connection whose program is
  // stopped in the middle of a request is shut down, so that this never waits for it.
  ~NodeWorker();
  NodeWorker(const NodeWorker&) = delete;
  NodeWorker& operator=(const NodeWorker&) = delete;

 private:
  struct Connection;
  void Accept();
  void Serve(Connection& connection);
  void JoinFinished();

  UMockdevIoctlBase* handler_;
  std::string devnode_;
  std::string socketPath_;
  int listener_ = -1;
  int wakeup_[2] = {-1, -1};  // written to stop the accepting thread
  std::atomic<bool> running_{true};
  std::mutex connectionsMutex_;
  std::list<std::unique_ptr<Connection>> connections_;
  std::thread acceptor_;
};

}  // namespace qm520emu
