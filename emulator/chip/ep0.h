#pragma once
// Endpoint 0 of the FX2 as firmware sees it, and the host's control transfers on the other side.
//
// Firmware's side: a SETUP packet lands in SETUPDAT and raises SUTOK and SUDAV (USBIRQ; a bit
// clears when 1 is written to it), and sets EP0CS.HSNAK, so the status stage waits for firmware.
// An IN data stage is EP0BUF loaded and its length written to EP0BCH then EP0BCL, which arms
// the endpoint (EP0CS.BUSY until the host has taken the packet); an OUT data stage is armed by
// writing EP0BCL, and when the packet has come EP0BCL holds its length. Writing 1 to HSNAK
// completes the status stage (EP0ACK); STALL stalls the rest of the transfer and clears with the
// next SETUP. With SUDPTRCTL.SDPAUTO set, writing SUDPTRL (after SUDPTRH) sends the descriptor at
// that address from the chip's memory: wTotalLength bytes for a configuration descriptor, bLength
// for any other, never more than the request's wLength.
//
// The chip answers some requests itself, without SUDAV: 0xA0 (firmware load) and SET_ADDRESS
// always, and while USBCS.RENUM is 0 every request (the default device: standard requests from
// the default descriptors, any other request stalled).
//
// The host's side is a state machine in emulated time: BeginControl delivers the SETUP packet
// (and keeps the OUT data), each Advance lets the transfer go as far as firmware has answered,
// and the transfer ends done, stalled, or timed out when its time is up.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "emulator/chip/core/chip_bus.h"
#include "emulator/chip/i2c_bus.h"  // Picoseconds

namespace qm520emu::chip {

inline constexpr std::uint16_t kUsbIe = 0xE65C;
inline constexpr std::uint16_t kUsbIrq = 0xE65D;
inline constexpr std::uint16_t kUsbCs = 0xE680;
inline constexpr std::uint16_t kEp0Bch = 0xE68A;
inline constexpr std::uint16_t kEp0Bcl = 0xE68B;
inline constexpr std::uint16_t kEp0Cs = 0xE6A0;
inline constexpr std::uint16_t kSudPtrH = 0xE6B3;
inline constexpr std::uint16_t kSudPtrL = 0xE6B4;
inline constexpr std::uint16_t kSudPtrCtl = 0xE6B5;
inline constexpr std::uint16_t kSetupDat = 0xE6B8;  // 8 bytes
inline constexpr std::uint16_t kEp0Buf = 0xE740;    // 64 bytes
inline constexpr std::size_t kEp0PacketSize = 64;

namespace usbirq {
inline constexpr std::uint8_t kSudav = 0x01;
inline constexpr std::uint8_t kSof = 0x02;
inline constexpr std::uint8_t kSutok = 0x04;
inline constexpr std::uint8_t kSusp = 0x08;
inline constexpr std::uint8_t kUres = 0x10;
inline constexpr std::uint8_t kHsGrant = 0x20;
inline constexpr std::uint8_t kEp0Ack = 0x40;
}  // namespace usbirq

namespace usbcs {
inline constexpr std::uint8_t kHighSpeed = 0x80;  // HSM
inline constexpr std::uint8_t kDiscon = 0x08;
inline constexpr std::uint8_t kNoSyncSof = 0x04;
inline constexpr std::uint8_t kRenum = 0x02;
inline constexpr std::uint8_t kSignalResume = 0x01;
}  // namespace usbcs

namespace ep0cs {
inline constexpr std::uint8_t kHsNak = 0x80;
inline constexpr std::uint8_t kBusy = 0x02;
inline constexpr std::uint8_t kStall = 0x01;
}  // namespace ep0cs

// The endpoint interrupt bits of EP0 (EPIRQ): a packet went to the host, or came from it.
namespace epirq {
inline constexpr std::uint8_t kEp0In = 0x01;
inline constexpr std::uint8_t kEp0Out = 0x02;
}  // namespace epirq

struct SetupPacket {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;

  bool In() const { return (requestType & 0x80) != 0; }
  std::array<std::uint8_t, 8> Bytes() const;
};

// Disconnected: the chip was off the bus (USBCS.DISCON) when the transfer began, or left it
// before the transfer ended, as a host sees a device that is gone.
enum class ControlStatus { Idle, Pending, Done, Stalled, TimedOut, Disconnected };

struct ControlResult {
  ControlStatus status = ControlStatus::Idle;
  std::vector<std::uint8_t> data;  // the IN data stage, as far as it came
};

// What the chip itself provides to the requests it answers and to the SUDPTR engine.
struct Ep0Hardware {
  // The default device's descriptors (type, index, language id); none: the request stalls.
  // Today's default device and configuration descriptors are the controller model's.
  std::function<std::optional<std::vector<std::uint8_t>>(std::uint8_t type, std::uint8_t index,
                                                         std::uint16_t language)>
      defaultDescriptor;
  // 0xA0: `data` read from (`in`) or written to the chip's memory and CPUCS at `address`;
  // false stalls the request.
  std::function<bool(std::uint16_t address, std::span<std::uint8_t> data, bool in)> firmwareLoad;
  // The chip's memory as the SUDPTR engine reads it.
  std::function<std::uint8_t(std::uint16_t address)> readMemory;
};

class Ep0 {
 public:
  explicit Ep0(Ep0Hardware hardware);

  // Power-on: registers as at reset (connected, RENUM 0, SDPAUTO 1), no transfer.
  void Reset();

  static bool Owns(std::uint16_t address);
  std::uint8_t Read(std::uint16_t address) const;
  void Write(std::uint16_t address, std::uint8_t value);
  void Advance(Picoseconds elapsed);
  // Where the USB interrupt requests go (INT2, EXIF.USBINT): one for each newly raised or newly
  // enabled USBIRQ bit, and again when firmware clears a bit while other enabled ones stay
  // pending. Without a core, they wait for TakeInterruptRequest: whether one came since the
  // last call.
  void SetInterruptSink(ChipCore* core) { core_ = core; }
  bool TakeInterruptRequest();
  // The EPIRQ bits of EP0 raised since the last call.
  std::uint8_t TakeEndpointInterrupts();
  std::uint8_t UsbIrq() const { return usbIrq_; }
  std::uint8_t UsbIe() const { return usbIe_; }

  // The chip's state the boot loader sets and the emulator watches.
  bool Renumerated() const { return (usbCs_ & usbcs::kRenum) != 0; }
  void SetRenumerated(bool renum);
  bool Disconnected() const { return (usbCs_ & usbcs::kDiscon) != 0; }
  void SetDisconnected(bool discon);
  // Whether DISCON changed since the last call (a connect is the host's cue to enumerate).
  bool TakeConnectionChange();
  std::uint8_t Address() const { return address_; }
  std::uint8_t Configuration() const { return configuration_; }

  // The host's side. A bus reset drops any transfer, sets address 0 and raises URES, and at high
  // speed sets USBCS.HSM and raises HSGRANT.
  void BusReset(bool highSpeed = true);
  void Suspend();
  // A new SETUP ends any transfer still under way, as on the bus. `outData` is the OUT data
  // stage (wLength bytes; shorter is padded with zeros).
  void BeginControl(const SetupPacket& setup, std::vector<std::uint8_t> outData, Picoseconds timeout);
  ControlStatus Status() const { return transfer_.status; }
  // The result of the last transfer once it has ended; Pending while it runs.
  ControlResult TakeResult();

 private:
  enum class Stage { Data, Status };
  struct Transfer {
    ControlStatus status = ControlStatus::Idle;
    SetupPacket setup;
    Stage stage = Stage::Data;
    std::vector<std::uint8_t> out;
    std::size_t outSent = 0;
    std::vector<std::uint8_t> in;
    Picoseconds left{0};
  };

  void Raise(std::uint8_t usbIrqBits);
  void RequestInterrupt();
  bool ChipAnswers(const SetupPacket& setup) const;
  void AnswerInChip(const SetupPacket& setup, std::vector<std::uint8_t>& out);
  std::optional<std::vector<std::uint8_t>> StandardRequest(const SetupPacket& setup);
  void StartDescriptorTransfer();
  void Pump();
  void Finish(ControlStatus status);

  Ep0Hardware hardware_;
  std::uint8_t usbIe_ = 0, usbIrq_ = 0, usbCs_ = 0;
  std::uint8_t ep0Bch_ = 0, ep0Bcl_ = 0;
  bool hsNak_ = false, stall_ = false, armed_ = false;
  std::uint8_t sudPtrH_ = 0, sudPtrL_ = 0, sudPtrCtl_ = 1;
  std::array<std::uint8_t, 8> setupDat_{};
  std::array<std::uint8_t, kEp0PacketSize> ep0Buf_{};
  std::vector<std::uint8_t> descriptor_;  // what the SUDPTR engine still has to send
  bool descriptorActive_ = false;
  std::uint8_t address_ = 0, configuration_ = 0, alternateSetting_ = 0;
  bool interruptRequest_ = false, connectionChanged_ = false;
  std::uint8_t endpointIrq_ = 0;
  Transfer transfer_;
  ChipCore* core_ = nullptr;
};

}  // namespace qm520emu::chip
