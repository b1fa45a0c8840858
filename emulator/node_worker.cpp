#include "emulator/node_worker.h"

#include <glib.h>
#include <umockdev.h>

#include <filesystem>
#include <stdexcept>

// umockdev's own way to serve a handler on a main context of the caller's choice (what
// umockdev_testbed_attach_ioctl does with the testbed's one); exported, not in its header.
extern "C" void umockdev_ioctl_base_register_path(UMockdevIoctlBase* self, GMainContext* ctx, const gchar* devnode,
                                                  const gchar* sockpath);
extern "C" void umockdev_ioctl_base_unregister_path(UMockdevIoctlBase* self, const gchar* devnode);

namespace qm520emu {

NodeWorker::NodeWorker(UMockdevIoctlBase* handler, const std::string& rootDir, const std::string& devnode)
    : handler_(handler), devnode_(devnode), context_(g_main_context_new()) {
  // Where the preload looks for the node's socket.
  const std::filesystem::path socket = std::filesystem::path(rootDir + "/ioctl" + devnode);
  std::error_code error;
  std::filesystem::create_directories(socket.parent_path(), error);
  if (error) throw std::runtime_error("cannot make " + socket.parent_path().string() + ": " + error.message());
  g_main_context_push_thread_default(context_);
  umockdev_ioctl_base_register_path(handler_, context_, devnode_.c_str(), socket.c_str());
  g_main_context_pop_thread_default(context_);
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    while (running_.load()) g_main_context_iteration(context_, TRUE);
    g_main_context_pop_thread_default(context_);
  });
}

NodeWorker::~NodeWorker() {
  running_.store(false);
  g_main_context_wakeup(context_);
  thread_.join();
  umockdev_ioctl_base_unregister_path(handler_, devnode_.c_str());
  g_main_context_unref(context_);
}

}  // namespace qm520emu
