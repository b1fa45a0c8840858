#include "emulator/node_worker.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

// umockdev's own client of one connection (what its listener makes of each connection it
// accepts); exported, not in its header. Reading its first request starts a chain that reads
// each next one once the last was answered, on the thread-default main context.
extern "C" UMockdevIoctlClient* umockdev_ioctl_client_new(UMockdevIoctlBase* handler, GIOStream* stream,
                                                          const gchar* devnode);
extern "C" void umockdev_ioctl_client_read_ioctl(UMockdevIoctlClient* self, GAsyncReadyCallback callback,
                                                 gpointer data);

namespace qm520emu {
namespace {

// How often a connection's thread looks whether its program has gone or the node stops.
constexpr guint kLookIntervalMs = 100;

// Whether the program at the other end closed its side and left nothing unread.
bool PeerClosed(int fd) {
  char byte;
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace

struct NodeWorker::Connection {
  int fd = -1;  // the connection's own descriptor; GIO's stream has a duplicate
  std::atomic<bool> finished{false};
  std::thread thread;
};

NodeWorker::NodeWorker(UMockdevIoctlBase* handler, const std::string& rootDir, const std::string& devnode)
    : handler_(handler), devnode_(devnode), socketPath_(rootDir + "/ioctl" + devnode) {
  // Where the preload looks for the node's socket.
  const std::filesystem::path socket(socketPath_);
  std::error_code error;
  std::filesystem::create_directories(socket.parent_path(), error);
  if (error) throw std::runtime_error("cannot make " + socket.parent_path().string() + ": " + error.message());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + socketPath_);
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  unlink(socketPath_.c_str());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, SOMAXCONN) != 0 || pipe2(wakeup_, O_CLOEXEC) != 0) {
    const std::string why = std::strerror(errno);
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("cannot serve " + socketPath_ + ": " + why);
  }
  g_object_ref(handler_);
  acceptor_ = std::thread([this] { Accept(); });
}

NodeWorker::~NodeWorker() {
  running_.store(false);
  [[maybe_unused]] const ssize_t written = write(wakeup_[1], "x", 1);
  acceptor_.join();
  {
    std::lock_guard lock(connectionsMutex_);
    // A request in progress ends at once: a stopped program's reads fail.
    for (auto& connection : connections_) shutdown(connection->fd, SHUT_RDWR);
  }
  for (auto& connection : connections_) {
    connection->thread.join();
    close(connection->fd);
  }
  connections_.clear();
  close(listener_);
  close(wakeup_[0]);
  close(wakeup_[1]);
  unlink(socketPath_.c_str());
  g_object_unref(handler_);
}

void NodeWorker::Accept() {
  while (running_.load()) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeup_[0], POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(kLookIntervalMs) * 10) < 0 && errno != EINTR) break;
    JoinFinished();
    if (!running_.load() || (fds[0].revents & POLLIN) == 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection& served = *connection;
    std::lock_guard lock(connectionsMutex_);
    connections_.push_back(std::move(connection));
    served.thread = std::thread([this, &served] { Serve(served); });
  }
}

void NodeWorker::Serve(Connection& connection) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  const int duplicate = fcntl(connection.fd, F_DUPFD_CLOEXEC, 0);
  GSocket* socket = duplicate >= 0 ? g_socket_new_from_fd(duplicate, nullptr) : nullptr;
  if (socket != nullptr) {
    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
    UMockdevIoctlClient* client = umockdev_ioctl_client_new(handler_, G_IO_STREAM(stream), devnode_.c_str());
    umockdev_ioctl_client_read_ioctl(client, nullptr, nullptr);
    GSource* look = g_timeout_source_new(kLookIntervalMs);
    g_source_set_callback(look, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(look, context);
    while (running_.load() && umockdev_ioctl_client_get_connected(client) && !PeerClosed(connection.fd))
      g_main_context_iteration(context, TRUE);
    g_source_destroy(look);
    g_source_unref(look);
    // The read under way ends (end of stream), and the chain with it.
    shutdown(connection.fd, SHUT_RDWR);
    for (int round = 0; round < 10 && g_main_context_iteration(context, FALSE); ++round) {
    }
    g_io_stream_close(G_IO_STREAM(stream), nullptr, nullptr);
    g_object_unref(client);
    g_object_unref(stream);
    g_object_unref(socket);  // closes the duplicate
  } else if (duplicate >= 0) {
    close(duplicate);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  connection.finished.store(true);
}

void NodeWorker::JoinFinished() {
  std::lock_guard lock(connectionsMutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->finished.load()) {
      (*it)->thread.join();
      close((*it)->fd);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace qm520emu
