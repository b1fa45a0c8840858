// The memory a request names, read from the program before the request is handled. umockdev
// reads a program's memory over its connection, waiting for the program; it keeps each piece
// it read with the request, so the handling below (under the node's locks) reads it again at
// no cost. A program stopped in the middle of this holds only its own connection's thread.
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cstddef>
#include <cstdint>

#include "emulator/usbdevfs_node.h"
#include "emulator/usbdevfs_replies.h"

namespace qm520emu {

void UsbdevfsNode::Prefetch(UMockdevIoctlClient* client) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES:
      Resolve(arg, 0, sizeof(std::uint32_t));
      break;
    case USBDEVFS_CONNECTINFO:
      Resolve(arg, 0, sizeof(usbdevfs_connectinfo));
      break;
    case USBDEVFS_CLEAR_HALT:
      Resolve(arg, 0, sizeof(unsigned int));
      break;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
      Resolve(arg, 0, sizeof(void*));  // where the reaped URB's address goes
      break;
    case USBDEVFS_SUBMITURB:
      if (UMockdevIoctlData* urb = Resolve(arg, 0, sizeof(usbdevfs_urb))) {
        const auto* fields = reinterpret_cast<const usbdevfs_urb*>(urb->data);
        if (fields->buffer_length > 0) Resolve(urb, offsetof(usbdevfs_urb, buffer), fields->buffer_length);
      }
      break;
    case USBDEVFS_CONTROL:
      if (UMockdevIoctlData* transfer = Resolve(arg, 0, sizeof(usbdevfs_ctrltransfer))) {
        const auto* fields = reinterpret_cast<const usbdevfs_ctrltransfer*>(transfer->data);
        if (fields->wLength > 0) Resolve(transfer, offsetof(usbdevfs_ctrltransfer, data), fields->wLength);
      }
      break;
    case USBDEVFS_BULK:
      if (UMockdevIoctlData* transfer = Resolve(arg, 0, sizeof(usbdevfs_bulktransfer))) {
        const auto* fields = reinterpret_cast<const usbdevfs_bulktransfer*>(transfer->data);
        if (fields->len > 0) Resolve(transfer, offsetof(usbdevfs_bulktransfer, data), fields->len);
      }
      break;
    default:
      break;
  }
}

}  // namespace qm520emu
