/*
 * Emulates the firmware-visible registers of endpoint 0 and moves a host transfer forward as
 * firmware answers it. Register writes set flags such as armed_, stall_ and hsNak_, and Pump reads
 * those flags to move packets between EP0BUF or descriptor_ and transfer_. BeginControl fills
 * transfer_ and marks it Pending; Pump, a disconnect or the timeout in Advance then ends it
 * through Finish, and TakeResult hands over the outcome and clears it. Interrupt and connection
 * events wait in latches that the Take methods read and clear, unless a core is attached to
 * receive the USB interrupts directly.
 */
#include "emulator/chip/ep0.h"

#include <algorithm>

namespace qm520emu::chip {

namespace {

// For these two descriptor types byte 0 covers only the header, so the SUDPTR engine takes the
// total length from bytes 2 and 3.
constexpr std::uint8_t kDescriptorConfiguration = 2;
constexpr std::uint8_t kDescriptorOtherSpeedConfiguration = 7;

}  // namespace

Ep0::Ep0(Ep0Hardware hardware) : hardware_(std::move(hardware)) {}

// Leaves hardware_ and core_ in place, so the callbacks and the interrupt sink survive a power-on.
void Ep0::Reset() {
  usbIe_ = usbIrq_ = usbCs_ = 0;
  ep0Bch_ = ep0Bcl_ = 0;
  hsNak_ = stall_ = armed_ = false;
  sudPtrH_ = sudPtrL_ = 0;
  sudPtrCtl_ = 1;
  setupDat_ = {};
  ep0Buf_ = {};
  descriptor_.clear();
  descriptorActive_ = false;
  address_ = configuration_ = alternateSetting_ = 0;
  interruptRequest_ = connectionChanged_ = false;
  endpointIrq_ = 0;
  transfer_ = {};
}

bool Ep0::Owns(std::uint16_t address) {
  return address == kUsbIe || address == kUsbIrq || address == kUsbCs || address == kEp0Bch ||
         address == kEp0Bcl || address == kEp0Cs || (address >= kSudPtrH && address <= kSudPtrCtl) ||
         (address >= kSetupDat && address < kSetupDat + 8) ||
         (address >= kEp0Buf && address < kEp0Buf + kEp0PacketSize);
}

std::uint8_t Ep0::Read(std::uint16_t address) const {
  if (address >= kSetupDat && address < kSetupDat + 8)
    return setupDat_[address - kSetupDat];
  if (address >= kEp0Buf && address < kEp0Buf + kEp0PacketSize)
    return ep0Buf_[address - kEp0Buf];
  switch (address) {
    case kUsbIe: return usbIe_;
    case kUsbIrq: return usbIrq_;
    case kUsbCs: return usbCs_;
    case kEp0Bch: return ep0Bch_;
    case kEp0Bcl: return ep0Bcl_;
    case kEp0Cs:
      // BUSY is derived, not stored: it covers a packet armed through EP0BCL as well as a
      // descriptor the SUDPTR engine is still sending.
      return static_cast<std::uint8_t>((hsNak_ ? ep0cs::kHsNak : 0) |
                                       (armed_ || descriptorActive_ ? ep0cs::kBusy : 0) |
                                       (stall_ ? ep0cs::kStall : 0));
    case kSudPtrH: return sudPtrH_;
    case kSudPtrL: return sudPtrL_;
    case kSudPtrCtl: return sudPtrCtl_;
    default: return 0xFF;
  }
}

void Ep0::Write(std::uint16_t address, std::uint8_t value) {
  if (address >= kEp0Buf && address < kEp0Buf + kEp0PacketSize) {
    ep0Buf_[address - kEp0Buf] = value;
    return;
  }
  switch (address) {
    case kUsbIe: {
      // Only bits going from 0 to 1 count, so rewriting the same mask does not request the
      // interrupt again for a source already pending.
      const std::uint8_t enabled = static_cast<std::uint8_t>(value & ~usbIe_);
      usbIe_ = value;
      if (enabled & usbIrq_)
        RequestInterrupt();
      break;
    }
    case kUsbIrq: {
      const std::uint8_t cleared = static_cast<std::uint8_t>(usbIrq_ & value);
      usbIrq_ = static_cast<std::uint8_t>(usbIrq_ & ~value);
      // With USBIRQ and USBIE both 0x05, writing 0x01 leaves 0x04 pending and requests again;
      // without this the second source would go unnoticed, since Raise only reports new bits.
      if ((cleared & usbIe_) && (usbIrq_ & usbIe_))
        RequestInterrupt();  // the other pending sources ask again
      break;
    }
    case kUsbCs: {
      const std::uint8_t writable = usbcs::kDiscon | usbcs::kNoSyncSof | usbcs::kRenum | usbcs::kSignalResume;
      const std::uint8_t before = usbCs_;
      // Bits outside the mask, HSM among them, keep their value whatever firmware writes.
      usbCs_ = static_cast<std::uint8_t>((usbCs_ & ~writable) | (value & writable));
      if ((before ^ usbCs_) & usbcs::kDiscon)
        connectionChanged_ = true;
      if (Disconnected() && transfer_.status == ControlStatus::Pending)
        Finish(ControlStatus::Disconnected);
      break;
    }
    case kEp0Bch:
      ep0Bch_ = value;
      break;
    case kEp0Bcl:
      // Arms the endpoint in the direction of the request in SETUPDAT.
      ep0Bcl_ = value;
      // Pump clears this after one packet, so a 100-byte OUT stage needs two writes to EP0BCL, for
      // 64 and then 36 bytes.
      armed_ = true;
      break;
    case kEp0Cs:
      // Writing 0 to HSNAK changes nothing, while STALL below follows the written bit both ways.
      if (value & ep0cs::kHsNak)
        hsNak_ = false;
      stall_ = (value & ep0cs::kStall) != 0;
      break;
    case kSudPtrH:
      sudPtrH_ = value;
      break;
    case kSudPtrL:
      sudPtrL_ = value;
      // The low byte is the trigger, so SUDPTRH must already hold its value.
      StartDescriptorTransfer();
      break;
    case kSudPtrCtl:
      sudPtrCtl_ = static_cast<std::uint8_t>(value & 0x01);
      break;
    default:
      break;
  }
  // The write may be the answer the transfer was waiting for. EP0BUF writes return earlier because
  // loading data alone arms nothing.
  Pump();
}

void Ep0::StartDescriptorTransfer() {
  const auto start = static_cast<std::uint16_t>(sudPtrH_ << 8 | sudPtrL_);
  const auto byteAt = [&](unsigned offset) {
    return hardware_.readMemory ? hardware_.readMemory(static_cast<std::uint16_t>(start + offset)) : std::uint8_t{0xFF};
  };
  std::size_t length = 0;
  if (sudPtrCtl_ & 0x01) {
    // The length comes from the descriptor itself, by the type the request asked for.
    const std::uint8_t type = setupDat_[3];
    if (type == kDescriptorConfiguration || type == kDescriptorOtherSpeedConfiguration)
      length = static_cast<std::size_t>(byteAt(2) | byteAt(3) << 8);
    else
      length = byteAt(0);
    // A configuration descriptor of 32 bytes asked for with wLength 9 is cut to 9.
    length = std::min<std::size_t>(length, static_cast<std::size_t>(setupDat_[6] | setupDat_[7] << 8));
  } else {
    // Without SDPAUTO the length is what firmware wrote to EP0BCH:EP0BCL before.
    length = static_cast<std::size_t>(ep0Bch_ << 8 | ep0Bcl_);
  }
  descriptor_.clear();
  // The bytes are copied now, so later changes to that memory do not alter what is sent.
  for (std::size_t i = 0; i < length; ++i)
    descriptor_.push_back(byteAt(static_cast<unsigned>(i)));
  descriptorActive_ = true;
}

void Ep0::Raise(std::uint8_t usbIrqBits) {
  // Must be taken before the bits are merged in; a source already pending makes no second request.
  const std::uint8_t newlyPending = static_cast<std::uint8_t>(usbIrqBits & ~usbIrq_);
  usbIrq_ |= usbIrqBits;
  if (newlyPending & usbIe_)
    RequestInterrupt();
}

void Ep0::RequestInterrupt() {
  // Without a core, several requests before the next TakeInterruptRequest merge into one.
  if (core_)
    core_->RaiseInterrupt(InterruptRequest::kUsb);
  else
    interruptRequest_ = true;
}

bool Ep0::TakeInterruptRequest() {
  const bool requested = interruptRequest_;
  interruptRequest_ = false;
  return requested;
}

std::uint8_t Ep0::TakeEndpointInterrupts() {
  const std::uint8_t bits = endpointIrq_;
  endpointIrq_ = 0;
  return bits;
}

void Ep0::SetRenumerated(bool renum) {
  usbCs_ = static_cast<std::uint8_t>(renum ? usbCs_ | usbcs::kRenum : usbCs_ & ~usbcs::kRenum);
}

void Ep0::SetDisconnected(bool discon) {
  // Compared before usbCs_ changes, because Disconnected() reads the same bit.
  if (discon != Disconnected())
    connectionChanged_ = true;
  usbCs_ = static_cast<std::uint8_t>(discon ? usbCs_ | usbcs::kDiscon : usbCs_ & ~usbcs::kDiscon);
  if (discon && transfer_.status == ControlStatus::Pending)
    Finish(ControlStatus::Disconnected);
}

bool Ep0::TakeConnectionChange() {
  const bool changed = connectionChanged_;
  connectionChanged_ = false;
  return changed;
}

// Lets the transfer under way go as far as firmware has answered: packets move at once.
void Ep0::Pump() {
  Transfer& t = transfer_;
  if (t.status != ControlStatus::Pending)
    return;
  // Checked before anything moves, so a write that sets STALL and clears HSNAK together ends as
  // Stalled.
  if (stall_) {
    Finish(ControlStatus::Stalled);
    return;
  }
  while (t.stage == Stage::Data) {
    if (t.setup.In()) {
      std::vector<std::uint8_t> packet;
      if (descriptorActive_) {
        const std::size_t n = std::min(descriptor_.size(), kEp0PacketSize);
        packet.assign(descriptor_.begin(), descriptor_.begin() + static_cast<std::ptrdiff_t>(n));
        descriptor_.erase(descriptor_.begin(), descriptor_.begin() + static_cast<std::ptrdiff_t>(n));
        // An empty descriptor still passes through here once, as a zero-length packet that ends
        // the data stage.
        if (descriptor_.empty())
          descriptorActive_ = false;
      } else if (armed_) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(ep0Bch_ << 8 | ep0Bcl_), kEp0PacketSize);
        packet.assign(ep0Buf_.begin(), ep0Buf_.begin() + static_cast<std::ptrdiff_t>(n));
        armed_ = false;
      } else {
        return;
      }
      endpointIrq_ |= epirq::kEp0In;
      // The host keeps at most wLength bytes; what a packet holds beyond that is dropped.
      const std::size_t room = t.setup.length - t.in.size();
      t.in.insert(t.in.end(), packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(std::min(room, packet.size())));
      // A short packet ends the stage early. With wLength 255, an 18-byte answer ends it at once,
      // but a 64-byte one leaves it open until another packet, possibly empty, follows.
      if (packet.size() < kEp0PacketSize || t.in.size() >= t.setup.length)
        t.stage = Stage::Status;
    } else {
      if (!armed_)
        return;
      const std::size_t n = std::min(kEp0PacketSize, t.out.size() - t.outSent);
      std::copy_n(t.out.begin() + static_cast<std::ptrdiff_t>(t.outSent), n, ep0Buf_.begin());
      t.outSent += n;
      // Firmware reads the size of the received packet here, so the count it wrote to arm the
      // endpoint is replaced.
      ep0Bch_ = 0;
      ep0Bcl_ = static_cast<std::uint8_t>(n);
      armed_ = false;
      endpointIrq_ |= epirq::kEp0Out;
      if (t.outSent >= t.out.size())
        t.stage = Stage::Status;
    }
  }
  // HSNAK cleared during the data stage is remembered, so the transfer then completes as soon as
  // the last packet has moved.
  if (!hsNak_) {
    Raise(usbirq::kEp0Ack);
    Finish(ControlStatus::Done);
  }
}

// Changes the status only; IN data gathered so far stays in transfer_ for TakeResult, even after a
// stall or timeout.
void Ep0::Finish(ControlStatus status) { transfer_.status = status; }

void Ep0::Advance(Picoseconds elapsed) {
  // Runs before the time is charged, so an answer already given wins over a timeout in the same
  // step.
  Pump();
  if (transfer_.status != ControlStatus::Pending)
    return;
  transfer_.left -= elapsed;
  if (transfer_.left.count() <= 0)
    Finish(ControlStatus::TimedOut);
}

ControlResult Ep0::TakeResult() {
  ControlResult result{transfer_.status, {}};
  // A running transfer is left untouched, so this can be polled.
  if (transfer_.status == ControlStatus::Pending || transfer_.status == ControlStatus::Idle)
    return result;
  result.data = std::move(transfer_.in);
  // Back to Idle: a second call returns Idle with no data.
  transfer_ = {};
  return result;
}

}  // namespace qm520emu::chip
