// The host's side of endpoint 0, and the requests the chip answers without firmware.
#include <algorithm>

#include "emulator/chip/ep0.h"
#include "fx2image/fx2_chip.h"

namespace qm520emu::chip {

namespace {

// Bits 5 and 6 of the request type, without direction and recipient: 0xC0 and 0x40 both give 0x40,
// vendor.
constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kTypeStandard = 0x00;
constexpr std::uint8_t kTypeVendor = 0x40;
constexpr std::uint8_t kFirmwareLoad = fx2::kFirmwareLoadRequest;

enum StandardRequestCode : std::uint8_t {
  kGetStatus = 0, kClearFeature = 1, kSetFeature = 3, kSetAddress = 5, kGetDescriptor = 6,
  kGetConfiguration = 8, kSetConfiguration = 9, kGetInterface = 10, kSetInterface = 11,
};

}  // namespace

std::array<std::uint8_t, 8> SetupPacket::Bytes() const {
  return {requestType, request, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
          static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
}

void Ep0::BusReset(bool highSpeed) {
  // A transfer cut off here reads as Idle afterwards, not as a failure, so a caller waiting for
  // its end must expect that.
  transfer_ = {};
  armed_ = descriptorActive_ = false;
  descriptor_.clear();
  hsNak_ = stall_ = false;
  address_ = configuration_ = alternateSetting_ = 0;
  // Only HSM changes; RENUM and DISCON outlive a bus reset.
  usbCs_ = static_cast<std::uint8_t>(highSpeed ? usbCs_ | usbcs::kHighSpeed : usbCs_ & ~usbcs::kHighSpeed);
  Raise(static_cast<std::uint8_t>(usbirq::kUres | (highSpeed ? usbirq::kHsGrant : 0)));
}

void Ep0::Suspend() { Raise(usbirq::kSusp); }

// The first two tests ignore RENUM, so firmware never sees those requests; everything else reaches
// it only once RENUM is set.
bool Ep0::ChipAnswers(const SetupPacket& setup) const {
  const std::uint8_t type = setup.requestType & kTypeMask;
  if (type == kTypeVendor && setup.request == kFirmwareLoad)
    return true;
  if (type == kTypeStandard && setup.request == kSetAddress && !setup.In())
    return true;
  return !Renumerated();
}

void Ep0::BeginControl(const SetupPacket& setup, std::vector<std::uint8_t> outData, Picoseconds timeout) {
  // The new SETUP ends what the endpoint was doing, and clears a stall.
  armed_ = descriptorActive_ = false;
  descriptor_.clear();
  stall_ = false;
  transfer_ = {};
  transfer_.status = ControlStatus::Pending;
  transfer_.setup = setup;
  transfer_.left = timeout;
  if (!setup.In()) {
    // Data longer than wLength is cut as well, so the size of out is exactly what Pump has to
    // deliver.
    outData.resize(setup.length, 0);
    transfer_.out = std::move(outData);
  }
  if (Disconnected()) {
    Finish(ControlStatus::Disconnected);
    return;
  }
  // These requests end within this call, so the timeout plays no part, and SETUPDAT, HSNAK and
  // USBIRQ stay as they were.
  if (ChipAnswers(setup)) {
    AnswerInChip(setup, transfer_.out);
    return;
  }
  setupDat_ = setup.Bytes();
  // Set along with SETUPDAT before the interrupt is raised, so firmware finds the request complete
  // and the status stage held.
  hsNak_ = true;
  // With wLength 0 there is no data stage, and only HSNAK holds the transfer back.
  transfer_.stage = setup.length ? Stage::Data : Stage::Status;
  Raise(usbirq::kSutok | usbirq::kSudav);
  Pump();
}

void Ep0::AnswerInChip(const SetupPacket& setup, std::vector<std::uint8_t>& out) {
  // No value means a stall, while an empty vector means success without data; the two must stay
  // distinct.
  std::optional<std::vector<std::uint8_t>> in;
  if ((setup.requestType & kTypeMask) == kTypeVendor && setup.request == kFirmwareLoad) {
    // For a read the callback gets a zeroed buffer of wLength bytes to fill; for a write it gets a
    // copy of the OUT data.
    std::vector<std::uint8_t> data = setup.In() ? std::vector<std::uint8_t>(setup.length, 0) : out;
    if (hardware_.firmwareLoad && hardware_.firmwareLoad(setup.value, data, setup.In()))
      in = setup.In() ? data : std::vector<std::uint8_t>{};
  } else if ((setup.requestType & kTypeMask) == kTypeStandard) {
    in = StandardRequest(setup);
  }
  if (!in) {
    Finish(ControlStatus::Stalled);
    return;
  }
  // Only ever shortens: an 18-byte descriptor asked for with wLength 8 returns 8 bytes, and a
  // shorter answer is not padded.
  if (setup.In())
    in->resize(std::min<std::size_t>(in->size(), setup.length));
  transfer_.in = std::move(*in);
  Finish(ControlStatus::Done);
}

// The standard requests as the chip's default device answers them; none: a stall.
std::optional<std::vector<std::uint8_t>> Ep0::StandardRequest(const SetupPacket& setup) {
  // Returned as an engaged optional, so it reports success with no data, unlike nullopt.
  const std::vector<std::uint8_t> none;
  switch (setup.request) {
    case kSetAddress:
      address_ = static_cast<std::uint8_t>(setup.value & 0x7F);
      return none;
    case kGetDescriptor:
      if (!setup.In() || !hardware_.defaultDescriptor)
        return std::nullopt;
      // wValue 0x0302 asks for type 3, index 2.
      return hardware_.defaultDescriptor(static_cast<std::uint8_t>(setup.value >> 8),
                                         static_cast<std::uint8_t>(setup.value), setup.index);
    case kGetStatus:
      return setup.In() ? std::optional(std::vector<std::uint8_t>{0, 0}) : std::nullopt;
    case kGetConfiguration:
      return setup.In() ? std::optional(std::vector<std::uint8_t>{configuration_}) : std::nullopt;
    case kSetConfiguration:
      // The default device accepts only 0, unconfigured, and 1.
      if (setup.value > 1)
        return std::nullopt;
      configuration_ = static_cast<std::uint8_t>(setup.value);
      return none;
    case kGetInterface:
      // Interface requests need a configuration to be set, and interface 0 is the only one.
      if (!setup.In() || configuration_ == 0 || setup.index != 0)
        return std::nullopt;
      return std::vector<std::uint8_t>{alternateSetting_};
    case kSetInterface:
      if (configuration_ == 0 || setup.index != 0)
        return std::nullopt;
      alternateSetting_ = static_cast<std::uint8_t>(setup.value);
      return none;
    case kClearFeature:
    case kSetFeature:
      // Accepted without changing any state, whatever the feature.
      return none;
    default:
      return std::nullopt;
  }
}

}  // namespace qm520emu::chip
