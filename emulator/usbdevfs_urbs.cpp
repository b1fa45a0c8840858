// The node's asynchronous requests (USBDEVFS_SUBMITURB, REAPURB, REAPURBNDELAY, DISCARDURB, as
// libusb sends them): a URB handed to the model, completed when the model says, and reaped by
// the connection that submitted it. Called with the model's lock held.
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

#include "emulator/usbdevfs_node.h"
#include "emulator/usbdevfs_replies.h"

namespace qm520emu {
namespace {

// A control URB's buffer starts with the 8-byte setup packet; its data stage follows from this
// offset.
constexpr std::size_t kSetupSize = 8;

// The 16-bit fields are little-endian on the wire, so they are put together bytewise: 0x12, 0x01
// gives 0x0112.
SetupPacket ParseSetup(const std::uint8_t* bytes) {
  return SetupPacket{bytes[0], bytes[1], static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8),
                     static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8),
                     static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8)};
}

}  // namespace

// Checks the URB, files it under a new token and passes it to the model. The ioctl's answer says
// only that it was accepted; its result comes through Complete and a later reap.
void UsbdevfsNode::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  UMockdevIoctlData* urbData = Resolve(arg, 0, sizeof(usbdevfs_urb));
  if (!urbData) {
    Finish(client, -1, EFAULT);
    return;
  }
  const auto* urb = reinterpret_cast<const usbdevfs_urb*>(urbData->data);
  // A control URB shorter than 8 bytes must stop here: ParseSetup reads all 8, and the unsigned
  // subtraction of kSetupSize below would wrap around.
  if (urb->buffer_length < 0 || (urb->type == USBDEVFS_URB_TYPE_CONTROL && urb->buffer_length < 8) ||
      (urb->type != USBDEVFS_URB_TYPE_CONTROL && urb->type != USBDEVFS_URB_TYPE_BULK)) {
    Finish(client, -1, EINVAL);
    return;
  }
  UMockdevIoctlData* buffer =
      urb->buffer_length > 0 ? Resolve(urbData, offsetof(usbdevfs_urb, buffer), urb->buffer_length) : nullptr;
  if (urb->buffer_length > 0 && !buffer) {
    Finish(client, -1, EFAULT);
    return;
  }
  Urb entry{client, urbData, buffer, urbData->client_addr, urb->type, (urb->endpoint & 0x80) != 0};
  // What Resolve returns lasts only until this request is answered, but the URB lives on until it
  // is reaped or dropped. These references keep it, and Release gives them back.
  g_object_ref(urbData);
  if (buffer) g_object_ref(buffer);
  const UrbToken token = nextToken_++;
  // Filed before the model sees the token, as Complete drops any token it cannot find here.
  inFlight_[token] = entry;

  std::optional<Completion> completion;
  if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
    const SetupPacket setup = ParseSetup(buffer->data);
    const bool in = setup.requestType & 0x80;
    // The setup packet may ask for more than the buffer holds: a length of 64 in a 40-byte buffer
    // leaves 32 bytes of data.
    const std::size_t dataLength = std::min<std::size_t>(setup.length, urb->buffer_length - kSetupSize);
    std::vector<std::uint8_t> out;
    if (!in) out.assign(buffer->data + kSetupSize, buffer->data + kSetupSize + dataLength);
    // For control the setup packet decides the direction, not the endpoint byte that entry was
    // filled from. The map's copy is corrected, since Complete reads that one.
    inFlight_[token].in = in;
    completion = model_->SubmitControl(token, setup, out);
  } else {
    std::vector<std::uint8_t> out;
    if (!entry.in && buffer) out.assign(buffer->data, buffer->data + urb->buffer_length);
    completion = model_->SubmitBulk(token, urb->endpoint, out, entry.in ? urb->buffer_length : 0);
  }
  Finish(client, 0);
  if (completion) Complete(token, *completion);
}

// Ends a URB for the model's sink, for Submit when the answer is immediate, and for Discard.
// Results are written to the program's memory first, then the URB goes to a blocked reaper or into
// the queue.
void UsbdevfsNode::Complete(UrbToken token, const Completion& completion) {
  const auto it = inFlight_.find(token);
  // Unknown tokens are ignored, such as one whose URB was already completed or whose connection
  // was dropped.
  if (it == inFlight_.end()) return;
  Urb urb = it->second;
  inFlight_.erase(it);
  auto* fields = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
  usbdevfs_urb updated = *fields;
  updated.status = completion.status;
  updated.actual_length = static_cast<int>(completion.actual);
  if (urb.in && urb.buffer && !completion.data.empty()) {
    const std::size_t offset = urb.type == USBDEVFS_URB_TYPE_CONTROL ? kSetupSize : 0;
    // IN data of a control URB goes behind the setup packet: a 26-byte buffer has room for 18
    // bytes from offset 8.
    const std::size_t room = static_cast<std::size_t>(urb.buffer->data_len) - offset;
    std::vector<std::uint8_t> data(completion.data.begin(),
                                   completion.data.begin() + static_cast<std::ptrdiff_t>(std::min(room, completion.data.size())));
    umockdev_ioctl_data_update(urb.buffer, offset, data.data(), static_cast<int>(data.size()));
  }
  umockdev_ioctl_data_update(urb.urb, 0, reinterpret_cast<guint8*>(&updated), sizeof updated);

  // A blocked reaper takes the URB directly. It never enters reapable_, so the node's readiness
  // stays as it is.
  if (const auto waiting = waitingReapers_.find(urb.client); waiting != waitingReapers_.end()) {
    UMockdevIoctlData* reapArg = waiting->second;
    waitingReapers_.erase(waiting);
    HandOver(urb.client, reapArg, urb);
    g_object_unref(reapArg);
    g_object_unref(urb.client);  // the answer holds the client from here
    return;
  }
  // Added at the back while Reap takes from the front, so URBs are reaped in the order they
  // completed.
  reapable_[urb.client].push_back(urb);
  UpdateReadiness();
}

// Answers a reap by storing the URB's own address in the program's pointer, by which it recognises
// the URB. The references taken in Submit end here.
void UsbdevfsNode::HandOver(UMockdevIoctlClient* client, UMockdevIoctlData* reapArg, Urb urb) {
  UMockdevIoctlData* pointer = Resolve(reapArg, 0, sizeof(void*));
  GError* error = nullptr;
  if (pointer) umockdev_ioctl_data_set_ptr(pointer, 0, urb.urb);
  if (error) g_error_free(error);
  Release(urb);
  Finish(client, 0);
}

void UsbdevfsNode::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg, bool wait) {
  // No entry for a reap that finds nothing: entries are kept only while URBs wait.
  if (const auto it = reapable_.find(client); it != reapable_.end()) {
    Urb urb = it->second.front();
    it->second.erase(it->second.begin());
    // An empty list must not stay: UpdateReadiness takes any entry as a reapable URB and would
    // keep the node polling writable.
    if (it->second.empty()) reapable_.erase(it);
    UpdateReadiness();
    HandOver(client, arg, urb);
    return;
  }
  const bool anyInFlight = std::any_of(inFlight_.begin(), inFlight_.end(),
                                       [client](const auto& entry) { return entry.second.client == client; });
  // ENODEV comes only once nothing is queued or in flight, so a program can collect its URBs after
  // a disconnect. With nothing in flight, even a blocking reap gets EAGAIN, as no completion could
  // wake it.
  if (!Reaches(client) && !anyInFlight) {
    Finish(client, -1, ENODEV);
  } else if (wait && anyInFlight) {
    // Answered when one of its URBs completes. umockdev holds a client only while a request is
    // being read or answered, so the wait must hold it: else it goes, and its connection with it.
    g_object_ref(arg);
    g_object_ref(client);
    waitingReapers_[client] = arg;
  } else {
    Finish(client, -1, EAGAIN);
  }
}

void UsbdevfsNode::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
  // The argument is the URB's address in the client.
  const unsigned long address = *reinterpret_cast<const unsigned long*>(arg->data);
  for (auto& [token, urb] : inFlight_) {
    if (urb.client == client && urb.clientAddress == address) {
      // Cancelled in the model first, then completed here with -ENOENT and no data. The program
      // must still reap the discarded URB, as with usbfs.
      model_->Cancel(token);
      Finish(client, 0);
      Complete(token, Completion{-ENOENT, {}, 0});
      // Complete has erased the entry the loop stands on, so the loop must not go on.
      return;
    }
  }
  // No such URB in flight: it may have completed already and be waiting to be reaped.
  Finish(client, -1, EINVAL);
}

}  // namespace qm520emu
