/*
 * Boots an EEPROM image on a private controller model and reports what a host would find. TryImage
 * starts the model and polls until it is on the bus, is off it for good or the time is up. Only a
 * connected model has its descriptors, ids and strings copied into the result and, on request,
 * gets one query through TrialHost and SendQuery. Failures come back as text and flags in the
 * result, and the model is destroyed before TryImage returns.
 */
#include "emulator/image_trial.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "emulator/controller_model.h"
#include "emulator/controller_firmware.h"
#include "fx2image/count_text.h"

namespace qm520emu {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kQueryCommand = 0x05;
constexpr std::size_t kQueryReplySize = 8;
// Positions in the endpoint list of interface 0, alternate 0, in descriptor order; the endpoint
// addresses are looked up there.
constexpr std::size_t kCommandPipe = 0, kReplyPipe = 2;
// How often the watch looks whether the chip has come onto the bus.
constexpr std::chrono::milliseconds kPoll{5};

// One bulk transfer at a time, each to its end or its timeout (then cancelled, as a host gives
// up).
class TrialHost {
 public:
  TrialHost(ControllerModel& model, std::chrono::milliseconds timeout) : model_(model), timeout_(timeout) {}

  std::optional<Completion> Bulk(std::uint8_t endpoint, const Bytes& out, std::size_t inLength) {
    std::unique_lock lock(model_.Mutex());
    // A fresh token for each transfer ties the wait below to its own submit. A transfer that
    // completes at once never waits.
    const UrbToken token = next_++;
    std::optional<Completion> done = model_.SubmitBulk(token, endpoint, out, inLength);
    if (!done) done = model_.AwaitCompletion(token, timeout_);
    return done;
  }

 private:
  ControllerModel& model_;
  std::chrono::milliseconds timeout_;
  UrbToken next_ = 1;
};

// Meant for a transfer that failed: empty means the timeout passed, otherwise the status is a
// negative errno, so -5 with no case of its own reads "error 5".
std::string TransferWords(const std::optional<Completion>& done, std::chrono::milliseconds timeout) {
  if (!done) return "no answer within " + std::to_string(timeout.count()) + " ms";
  switch (done->status) {
    case -EPIPE: return "a stall";
    case -EOVERFLOW: return "more bytes than were asked for";
    case -ENODEV: return "the device gone";
    case -ENOENT: return "no such endpoint";
    default: return "error " + std::to_string(-done->status);
  }
}

// Each of the two transfers gets the full timeout, so a query can take about twice that. On every
// early return `why` holds the reason and `answered` is left unset.
TrialQuery SendQuery(TrialHost& host, const std::vector<TrialInterface>& interfaces, std::chrono::milliseconds timeout) {
  TrialQuery query;
  const TrialInterface* first = nullptr;
  for (const auto& iface : interfaces)
    if (iface.number == 0 && iface.alternate == 0) first = &iface;
  if (first == nullptr) {
    query.why = "no interface 0: the library's pipes are not there";
    return query;
  }
  const auto& endpoints = first->endpoints;
  // The size test comes first, so pipes 0 and 2 are indexed only when there are at least three
  // endpoints.
  if (endpoints.size() <= kReplyPipe || endpoints[kCommandPipe].In() || !endpoints[kReplyPipe].In()) {
    query.why = "interface 0 has no OUT endpoint as pipe 0 and IN endpoint as pipe 2, where the library "
                "sends its commands and reads their replies";
    return query;
  }
  // Set before the transfer, so it stays true when the command itself fails; it is unset only when
  // the pipes do not fit.
  query.sent = true;
  const auto sent = host.Bulk(endpoints[kCommandPipe].address, {kQueryCommand}, 0);
  if (!sent || sent->status != 0) {
    query.why = "the query on pipe 0 got " + TransferWords(sent, timeout);
    return query;
  }
  const auto reply = host.Bulk(endpoints[kReplyPipe].address, {}, kQueryReplySize);
  // Kept before the checks, so a short or refused reply can still be inspected beside its reason.
  if (reply) query.reply = reply->data;
  if (!reply || reply->status != 0) {
    query.why = "its reply on pipe 2 was " + TransferWords(reply, timeout);
  } else if (reply->data.size() != kQueryReplySize) {
    query.why = "its reply on pipe 2 was " + fx2image::CountText(reply->data.size(), "byte") +
                ", not the information block's 8";
  } else if (reply->data[0] == kStatusFault || reply->data[0] == kStatusUnsupported) {
    query.why = std::string("its reply's status byte is ") + (reply->data[0] == kStatusFault ? "0x0D (fault)" : "0x11 (unsupported)");
  } else {
    query.answered = true;
  }
  return query;
}

}  // namespace

// Walks the descriptors by their length bytes: a 9-byte configuration header is stepped over, an
// interface follows at 9 and its first endpoint at 18. A length below 2 ends the walk, as a zero
// would never advance it.
std::vector<TrialInterface> ReadInterfaces(const Bytes& config) {
  std::vector<TrialInterface> interfaces;
  for (std::size_t at = 0; at + 2 <= config.size() && config[at] >= 2;) {
    const std::uint8_t length = config[at], type = config[at + 1];
    // A descriptor cut off by the end of the data is dropped; the interfaces read so far are kept.
    if (at + length > config.size()) break;
    if (type == 4 && length >= 9) {
      interfaces.push_back({config[at + 2], config[at + 3], config[at + 5], config[at + 6], config[at + 7], {}});
    } else if (type == 5 && length >= 7 && !interfaces.empty()) {
      // An endpoint belongs to the latest interface before it. The packet size is little-endian:
      // bytes 0x00, 0x02 give 512.
      interfaces.back().endpoints.push_back(
          {config[at + 2], config[at + 3], static_cast<std::uint16_t>(config[at + 4] | config[at + 5] << 8)});
    }
    at += length;
  }
  return interfaces;
}

TrialResult TryImage(const Bytes& image, std::chrono::milliseconds within, bool askIt,
                     std::chrono::milliseconds requestTimeout) {
  TrialResult result;
  ControllerConfig config;
  // An empty EEPROM would give the emulator's own default image: a blank part is all 0xFF.
  config.eeprom = image.empty() ? Bytes(kEepromSize, 0xFF) : image;
  // The report comes with the model's mutex held, which guards result.notes as well.
  config.enumerationReport = [&result](const std::string& text) { result.notes.push_back(text); };
  auto owned = std::make_unique<ControllerModel>(config);
  ControllerModel& model = *owned;
  {
    std::lock_guard lock(model.Mutex());
    switch (model.GetMode()) {
      case Mode::ControllerFirmware: result.runs = TrialRuns::StandInFirmware; break;
      case Mode::CodeOnCore: result.runs = TrialRuns::CodeOnCore; break;
      default: result.runs = TrialRuns::DefaultDevice; break;
    }
  }
  const auto deadline = Clock::now() + within;
  for (;;) {
    // Tested before the deadline, so even a zero `within` gets one look. Running out of time
    // leaves both `connected` and `certainlyOff` unset.
    if (model.OnBus()) {
      result.connected = true;
      break;
    }
    if (model.OffBusForGood()) {
      result.certainlyOff = true;
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  if (result.connected) {
    result.deviceDescriptor = model.DeviceDescriptor();
    result.configDescriptor = model.ConfigDescriptor();
    const Bytes& device = result.deviceDescriptor;
    // The ids end at byte 13. Each is little-endian: 0x34, 0x12 gives 0x1234.
    if (device.size() >= 14) {
      result.vendorId = static_cast<std::uint16_t>(device[8] | device[9] << 8);
      result.productId = static_cast<std::uint16_t>(device[10] | device[11] << 8);
      result.deviceId = static_cast<std::uint16_t>(device[12] | device[13] << 8);
    }
    if (result.configDescriptor.size() >= 6) result.configurationValue = result.configDescriptor[5];
    result.interfaces = ReadInterfaces(result.configDescriptor);
    const ControllerModel::DeviceStrings strings = model.Strings();
    result.strings = {strings.manufacturer, strings.product, strings.serial};
    if (askIt) {
      TrialHost host(model, requestTimeout);
      result.query = SendQuery(host, result.interfaces, requestTimeout);
    }
  } else {
    // The model's thread may still be adding notes through the report, so the lock covers these
    // too.
    std::lock_guard lock(model.Mutex());
    if (model.CpuHeld()) result.notes.push_back("the CPU stays held: the boot loader did not start it");
    else if (result.certainlyOff)
      result.notes.push_back("the code is idle, waiting for an interrupt that nothing on a bare chip raises");
  }
  owned.reset();  // its thread ends: nothing more is noted
  return result;
}

}  // namespace qm520emu
