#include "emulator/usbdevfs_node.h"

#include "emulator/usbdevfs_replies.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <algorithm>

namespace qm520emu {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr std::uint32_t kCapabilities = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                        USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
constexpr int kPipeSize = 4096;

constexpr char kClientMarkKey[] = "qm520emu-node-client";

}  // namespace

struct UsbdevfsNode::Gate {
  std::mutex requestMutex;  // held while a request is handled
  std::mutex goneMutex;     // guards node and gone for the clients' finalization
  UsbdevfsNode* node = nullptr;
  std::vector<UMockdevIoctlClient*> gone;
};

// Set on each tracked client: finalized with it.
struct UsbdevfsNode::ClientMark {
  std::shared_ptr<Gate> gate;
  UMockdevIoctlClient* client;
};

UsbdevfsNode::UsbdevfsNode(std::shared_ptr<ControllerModel> model, int busnum, int devnum)
    : model_(std::move(model)), busnum_(busnum), devnum_(devnum), gate_(std::make_shared<Gate>()) {
  gate_->node = this;
  model_->SetCompletionSink([this](UrbToken token, Completion completion) { Complete(token, completion); });
}

UsbdevfsNode::~UsbdevfsNode() {
  // No request comes from here on; one in progress has ended.
  worker_.reset();
  {
    // From here on umockdev's thread finds no node: a request in progress ends first.
    std::lock_guard requestLock(gate_->requestMutex);
    std::lock_guard goneLock(gate_->goneMutex);
    gate_->node = nullptr;
  }
  if (handler_) g_signal_handler_disconnect(handler_, handlerId_);
  model_->SetCompletionSink(nullptr);
  Lock lock(model_->Mutex());
  for (auto& [token, urb] : inFlight_) Release(urb);
  for (auto& [client, urbs] : reapable_)
    for (auto& urb : urbs) Release(urb);
  for (auto& [client, reapArg] : waitingReapers_) {
    g_object_unref(reapArg);
    g_object_unref(client);
  }
  if (handler_) g_object_unref(handler_);
  if (fifo_ >= 0) close(fifo_);
}

std::string UsbdevfsNode::DevNode() const {
  char node[64];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", busnum_, devnum_);
  return node;
}

void UsbdevfsNode::Attach(UMockdevTestbed* testbed) {
  handler_ = umockdev_ioctl_base_new();
  handlerId_ = g_signal_connect_data(
      handler_, "handle-ioctl", G_CALLBACK(&UsbdevfsNode::OnIoctl), new std::shared_ptr<Gate>(gate_),
      [](gpointer gate, GClosure*) { delete static_cast<std::shared_ptr<Gate>*>(gate); }, GConnectFlags{});
  gchar* root = umockdev_testbed_get_root_dir(testbed);
  const std::string rootDir = root;
  g_free(root);
  worker_ = std::make_unique<NodeWorker>(handler_, rootDir, DevNode());
}

void UsbdevfsNode::MakeReadinessFifo(const std::string& nodeFile) {
  // The FIFO holds copies of the device descriptor while nothing can be reaped, so that a tool
  // that reads the node for the descriptor (libusb-0.1) still finds one.
  // Called again when the controller comes back on the bus: the node file is new, the FIFO too.
  Lock lock(model_->Mutex());
  if (fifo_ >= 0) close(fifo_);
  fifo_ = -1;
  filler_.clear();
  const auto descriptor = model_->DeviceDescriptor();
  while (filler_.size() + descriptor.size() <= static_cast<std::size_t>(kPipeSize) - descriptor.size())
    filler_.insert(filler_.end(), descriptor.begin(), descriptor.end());
  unlink(nodeFile.c_str());
  if (mkfifo(nodeFile.c_str(), 0666) != 0) throw std::runtime_error("cannot make the device node");
  fifo_ = open(nodeFile.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fifo_ < 0) throw std::runtime_error("cannot open the device node");
  fcntl(fifo_, F_SETPIPE_SZ, kPipeSize);
  fifoReady_ = true;  // empty: make it "not ready" now
  UpdateReadiness();
}

void UsbdevfsNode::UpdateReadiness() {
  if (fifo_ < 0) return;
  const bool anyReapable = !reapable_.empty();  // only connections with URBs have an entry
  if (anyReapable == fifoReady_) return;
  fifoReady_ = anyReapable;
  if (anyReapable) {
    std::uint8_t sink[kPipeSize];
    while (read(fifo_, sink, sizeof sink) > 0) {
    }
  } else {
    [[maybe_unused]] const ssize_t written = write(fifo_, filler_.data(), filler_.size());
  }
}

int UsbdevfsNode::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* gate) {
  Gate& entry = **static_cast<std::shared_ptr<Gate>*>(gate);
  // Before any lock: a program stopped while its memory is read holds only its own thread.
  Prefetch(client);
  std::lock_guard lock(entry.requestMutex);
  if (entry.node == nullptr) {
    Finish(client, -1, ENODEV);  // the emulator is going away
    return TRUE;
  }
  return entry.node->HandleIoctl(client) ? TRUE : FALSE;
}

void UsbdevfsNode::OnClientFinalized(void* mark) {
  const auto* clientMark = static_cast<ClientMark*>(mark);
  {
    std::lock_guard lock(clientMark->gate->goneMutex);
    if (clientMark->gate->node != nullptr) clientMark->gate->gone.push_back(clientMark->client);
  }
  delete clientMark;
}

void UsbdevfsNode::DropGoneClients() {
  std::vector<UMockdevIoctlClient*> gone;
  {
    std::lock_guard lock(gate_->goneMutex);
    gone.swap(gate_->gone);
  }
  for (UMockdevIoctlClient* client : gone) {
    DropClient(client);
    clients_.erase(client);
  }
}

void UsbdevfsNode::Track(UMockdevIoctlClient* client) {
  DropGoneClients();  // before a new connection can be taken for a gone one at the same address
  if (clients_.count(client) != 0) return;
  clients_[client] = model_->PowerOns();
  g_object_set_data_full(G_OBJECT(client), kClientMarkKey, new ClientMark{gate_, client},
                         &UsbdevfsNode::OnClientFinalized);
}

std::size_t UsbdevfsNode::Connections() const {
  Lock lock(model_->Mutex());
  return clients_.size();
}

bool UsbdevfsNode::Reaches(UMockdevIoctlClient* client) const {
  if (!model_->Plugged()) return false;
  const auto it = clients_.find(client);
  return it == clients_.end() || it->second == model_->PowerOns();
}

void UsbdevfsNode::Release(Urb& urb) {
  if (urb.urb) g_object_unref(urb.urb);
  if (urb.buffer) g_object_unref(urb.buffer);
  urb.urb = urb.buffer = nullptr;
}

void UsbdevfsNode::DropClient(UMockdevIoctlClient* client) {
  Lock lock(model_->Mutex());
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    if (it->second.client == client) {
      model_->Cancel(it->first);
      Release(it->second);
      it = inFlight_.erase(it);
    } else {
      ++it;
    }
  }
  if (auto it = reapable_.find(client); it != reapable_.end()) {
    for (auto& urb : it->second) Release(urb);
    reapable_.erase(it);
  }
  if (auto it = waitingReapers_.find(client); it != waitingReapers_.end()) {
    g_object_unref(it->second);
    waitingReapers_.erase(it);
    g_object_unref(client);
  }
  model_->ReleaseClaims(client);  // closing the device file ends its claims
  UpdateReadiness();
}

bool UsbdevfsNode::HandleIoctl(UMockdevIoctlClient* client) {
  // umockdev's thread answers every request; waking it promptly halves each round trip.
  static thread_local const bool promptWakeups = prctl(PR_SET_TIMERSLACK, 1UL) == 0;
  (void)promptWakeups;
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  Lock lock(model_->Mutex());
  Track(client);
  switch (request) {
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
      // Completed URBs can still be reaped after a disconnect.
      Reap(client, arg, request == USBDEVFS_REAPURB);
      return true;
    case USBDEVFS_RELEASEINTERFACE:
      // The chip has one interface: reading which one the request names would cost a round
      // trip to the program for every release.
      model_->ReleaseClaim(client, 0);
      Finish(client, 0);
      return true;
    default:
      break;
  }
  if (!Reaches(client)) {
    Finish(client, -1, ENODEV);
    return true;
  }
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* caps = Resolve(arg, 0, sizeof(std::uint32_t));
      std::uint32_t value = kCapabilities;
      if (caps) umockdev_ioctl_data_update(caps, 0, reinterpret_cast<guint8*>(&value), sizeof value);
      Finish(client, 0);
      return true;
    }
    case USBDEVFS_GETDRIVER:
      Finish(client, -1, ENODATA);  // no kernel driver bound
      return true;
    case USBDEVFS_CONNECTINFO: {
      UMockdevIoctlData* info = Resolve(arg, 0, sizeof(usbdevfs_connectinfo));
      usbdevfs_connectinfo value{static_cast<unsigned>(devnum_), 0};
      if (info) umockdev_ioctl_data_update(info, 0, reinterpret_cast<guint8*>(&value), sizeof value);
      Finish(client, 0);
      return true;
    }
    case USBDEVFS_CLEAR_HALT: {
      UMockdevIoctlData* endpoint = Resolve(arg, 0, sizeof(unsigned int));
      if (endpoint) model_->ClearHalt(static_cast<std::uint8_t>(*reinterpret_cast<const unsigned int*>(endpoint->data)));
      Finish(client, 0);
      return true;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:
      // One interface, as for the release. Another connection's claim refuses it, as usbfs does.
      if (model_->Claim(client, 0)) Finish(client, 0);
      else Finish(client, -1, EBUSY);
      return true;
    case USBDEVFS_RESET: {
      // A bus reset, and the enumeration after it: the request waits for it, as the kernel's.
      const int error = model_->ResetDevice();
      if (error) Finish(client, -1, error);
      else Finish(client, 0);
      return true;
    }
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_RESETEP:
    case USBDEVFS_IOCTL:
      Finish(client, 0);
      return true;
    case USBDEVFS_SUBMITURB:
      Submit(client, arg);
      return true;
    case USBDEVFS_DISCARDURB:
      Discard(client, arg);
      return true;
    case USBDEVFS_CONTROL:
      SyncControl(client, arg);
      return true;
    case USBDEVFS_BULK:
      SyncBulk(client, arg);
      return true;
    default:
      Finish(client, -1, ENOTTY);
      return true;
  }
}

}  // namespace qm520emu
