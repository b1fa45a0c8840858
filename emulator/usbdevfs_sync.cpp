// The node's synchronous requests (USBDEVFS_CONTROL and USBDEVFS_BULK, as fxload sends them):
// a request the device does not answer at once waits for it up to the request's own timeout, on
// the node's own thread, as the kernel's ioctl does.
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>

#include "emulator/usbdevfs_node.h"
#include "emulator/usbdevfs_replies.h"

namespace qm520emu {

void UsbdevfsNode::SyncControl(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  UMockdevIoctlData* transfer = Resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
  if (!transfer) {
    Finish(client, -1, EFAULT);
    return;
  }
  const auto* fields = reinterpret_cast<const usbdevfs_ctrltransfer*>(transfer->data);
  const SetupPacket setup{fields->bRequestType, fields->bRequest, fields->wValue, fields->wIndex, fields->wLength};
  UMockdevIoctlData* data =
      setup.length > 0 ? Resolve(transfer, offsetof(usbdevfs_ctrltransfer, data), setup.length) : nullptr;
  const bool in = setup.requestType & 0x80;
  std::vector<std::uint8_t> out;
  if (!in && data) out.assign(data->data, data->data + setup.length);
  const UrbToken token = nextToken_++;
  const auto completion = model_->SubmitControl(token, setup, out);
  FinishSync(client, token, completion, in ? data : nullptr, setup.length, fields->timeout);
}

void UsbdevfsNode::SyncBulk(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  UMockdevIoctlData* transfer = Resolve(arg, 0, sizeof(usbdevfs_bulktransfer));
  if (!transfer) {
    Finish(client, -1, EFAULT);
    return;
  }
  const auto* fields = reinterpret_cast<const usbdevfs_bulktransfer*>(transfer->data);
  const auto endpoint = static_cast<std::uint8_t>(fields->ep);
  const bool in = endpoint & 0x80;
  UMockdevIoctlData* data = fields->len > 0 ? Resolve(transfer, offsetof(usbdevfs_bulktransfer, data), fields->len) : nullptr;
  std::vector<std::uint8_t> out;
  if (!in && data) out.assign(data->data, data->data + fields->len);
  const UrbToken token = nextToken_++;
  const auto completion = model_->SubmitBulk(token, endpoint, out, in ? fields->len : 0);
  FinishSync(client, token, completion, in ? data : nullptr, static_cast<std::size_t>(fields->len), fields->timeout);
}

void UsbdevfsNode::FinishSync(UMockdevIoctlClient* client, UrbToken token,
                              const std::optional<Completion>& completion, UMockdevIoctlData* inData,
                              std::size_t room, unsigned timeoutMs) {
  std::optional<Completion> awaited = completion;
  if (!awaited) awaited = model_->AwaitCompletion(token, std::chrono::milliseconds(timeoutMs));
  if (!awaited) {
    Finish(client, -1, ETIMEDOUT);
    return;
  }
  if (awaited->status != 0) {
    Finish(client, -1, -awaited->status);
    return;
  }
  if (inData && !awaited->data.empty()) {
    std::vector<std::uint8_t> bytes = awaited->data;
    bytes.resize(std::min(bytes.size(), room));
    umockdev_ioctl_data_update(inData, 0, bytes.data(), static_cast<int>(bytes.size()));
  }
  Finish(client, static_cast<long>(awaited->actual));
}

}  // namespace qm520emu
