/*
 * Tries an image on the emulated chip and reports what came onto the bus. RunImageTry reads the
 * file, refuses a malformed image before any trial, runs it for the given time and has JudgeTrial
 * weigh the result against the id table. The one verdict then drives the printed text or JSON as
 * well as the exit code, so they cannot disagree. Details of the connected device, such as ids,
 * strings, interfaces and the query, are filled in only when the trial connected.
 */
#include "cli/image/image_try_command.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "cli/image/image_commands.h"
#include "cli/image/image_trial_verdict.h"
#include "emulator/image_trial.h"
#include "fx2image/boot_image_layout.h"
#include "fx2image/count_text.h"

namespace qm520cli {

namespace {

using nlohmann::json;
using qm520emu::TrialEndpoint;
using qm520emu::TrialInterface;
using qm520emu::TrialResult;
using qm520emu::TrialRuns;

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// %g drops trailing zeros, so 2.0 is shown as 2 and 0.5 stays 0.5.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// These names go into the JSON output, where scripts may match them; RunsWords holds the wording
// for people, so that one can change without touching these.
const char* RunsName(TrialRuns runs) {
  switch (runs) {
    case TrialRuns::StandInFirmware: return "stand_in_firmware";
    case TrialRuns::CodeOnCore: return "code_on_core";
    case TrialRuns::DefaultDevice: break;
  }
  return "default_device";
}

const char* RunsWords(TrialRuns runs) {
  switch (runs) {
    case TrialRuns::StandInFirmware: return "the emulator's stand-in controller firmware (modelled)";
    case TrialRuns::CodeOnCore: return "its code, on the chip's 8051 core";
    case TrialRuns::DefaultDevice: break;
  }
  return "no code: the chip's own default device";
}

const char* EndpointType(const TrialEndpoint& endpoint) {
  static const char* const kTypes[] = {"control", "isochronous", "bulk", "interrupt"};
  // The low two bits of a USB endpoint's attributes give the transfer type, and the mask also
  // keeps the index inside the four entries. Attributes 0x02 give bulk; 0x05 gives isochronous,
  // its higher bits being ignored.
  return kTypes[endpoint.attributes & 0x03];
}

// Gives major and minor joined by a dot, so the pair 1 and 4 becomes 1.4, or an empty string when
// the trial has no version.
std::string VersionText(const TrialResult& trial) {
  const auto version = trial.Version();
  return version ? std::to_string(version->first) + "." + std::to_string(version->second) : std::string();
}

std::string VerdictWords(TrialVerdict verdict, const TrialResult& trial, const std::vector<usb::UsbId>& table,
                         double seconds) {
  switch (verdict) {
    case TrialVerdict::Controller:
      return "connected as a controller (firmware " + VersionText(trial) + ")";
    case TrialVerdict::SomethingElse: {
      const std::string ids = IdText(trial.vendorId, trial.productId);
      // JudgeTrial gives Controller when the query is answered and the ids are in the table. An
      // answer under this verdict therefore means that the ids are not in the table, and no second
      // lookup is needed.
      if (trial.query.answered)
        return "connected as something else: it answers as a controller, but qm520 does not look for " + ids +
               " (the id table holds " + IdTableText(table) + ")";
      if (!IdsInTable(trial, table))
        return "connected as something else: " + ids + ", which qm520 does not look for (the id table holds " +
               IdTableText(table) + "), and it does not answer the controller's query";
      // What remains here is a device whose ids are in the table but which left the query
      // unanswered.
      return "connected as something else: " + ids + ", which qm520 looks for, but it does not answer the "
             "controller's query";
    }
    case TrialVerdict::NotConnected: break;
  }
  // certainlyOff means that waiting longer would change nothing, so the time limit is left out of
  // that wording. Both forms end as inconclusive, because the bare emulated chip lacks the board
  // that real firmware may wait for.
  return (trial.certainlyOff ? std::string("did not connect, and does nothing more on a bare emulated chip")
                              : "did not connect within " + Seconds(seconds) + " s") +
         ": inconclusive (a real controller's firmware may wait for its board before it connects, "
         "and a bare emulated chip has no board)";
}

void PrintText(const CommandContext& ctx, const std::string& path, const TrialResult& trial,
               const std::vector<usb::UsbId>& table, double seconds, TrialVerdict verdict) {
  std::ostream& out = ctx.out;
  out << path << ": tried on an emulated FX2 for up to " << Seconds(seconds) << " s\n";
  out << "  runs: " << RunsWords(trial.runs) << "\n";
  out << "  connected: " << (trial.connected ? "yes" : "no") << "\n";
  // The notes are printed whether or not the image connected, since for a failed trial they are
  // the main clue to what happened.
  for (const auto& note : trial.notes) out << "    " << note << "\n";
  if (trial.connected) {
    out << "  enumerates as: " << IdText(trial.vendorId, trial.productId) << ", device id " << Hex(trial.deviceId, 4)
        << "\n";
    // A string the device does not have prints as none without quotes, which keeps it apart from
    // an empty string, shown as a pair of quotes.
    const auto quoted = [](const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "none"; };
    out << "  strings: manufacturer " << quoted(trial.strings.manufacturer) << ", product "
        << quoted(trial.strings.product) << ", serial " << quoted(trial.strings.serial) << "\n";
    // The conversion to unsigned makes the stream print a number; a byte-sized integer would
    // otherwise come out as a character. The interface fields below are converted for the same
    // reason.
    out << "  configuration " << unsigned{trial.configurationValue} << ": "
        << fx2image::CountText(trial.interfaces.size(), "interface") << "\n";
    for (const TrialInterface& iface : trial.interfaces) {
      out << "    interface " << unsigned{iface.number} << ", alternate " << unsigned{iface.alternate}
          << ", class " << Hex(iface.interfaceClass, 2) << ": " << fx2image::CountText(iface.endpoints.size(), "endpoint")
          << "\n";
      for (const TrialEndpoint& endpoint : iface.endpoints) {
        out << "      " << Hex(endpoint.address, 2) << " " << EndpointType(endpoint) << " "
            << (endpoint.In() ? "IN" : "OUT") << ", " << fx2image::CountText(endpoint.maxPacket, "byte") << "\n";
      }
    }
    out << "  id table: " << (IdsInTable(trial, table) ? "holds " : "does not hold ")
        << IdText(trial.vendorId, trial.productId) << " (it holds " << IdTableText(table) << ")\n";
    out << "  query (0x05 on pipe 0, the reply on pipe 2): "
        << (trial.query.answered ? "answered, firmware " + VersionText(trial) : "not answered: " + trial.query.why)
        << "\n";
  }
  out << "  verdict: " << VerdictWords(verdict, trial, table, seconds) << "\n" << std::flush;
}

void PrintJson(const CommandContext& ctx, const std::string& path, const TrialResult& trial,
               const std::vector<usb::UsbId>& table, double seconds, TrialVerdict verdict) {
  json ids = json::array();
  for (const auto& id : table) ids.push_back(IdText(id.vendorId, id.productId));
  // Every key is set here, with null for what only a connected device can supply, so a reader
  // finds the same top-level keys for each trial. A new field for connected devices needs its null
  // entry here too.
  json document{{"command", "image try"},
                {"file", path},
                {"within_s", seconds},
                {"runs", RunsName(trial.runs)},
                {"connected", trial.connected},
                {"does_nothing_more", trial.certainlyOff},
                {"verdict", TrialVerdictName(verdict)},
                {"notes", trial.notes},
                {"id_table", ids},
                {"vendor_id", nullptr},
                {"product_id", nullptr},
                {"device_id", nullptr},
                {"ids_in_table", nullptr},
                {"strings", nullptr},
                {"configuration", nullptr},
                {"interfaces", nullptr},
                {"query", nullptr}};
  if (trial.connected) {
    document["vendor_id"] = trial.vendorId;
    document["product_id"] = trial.productId;
    document["device_id"] = trial.deviceId;
    document["ids_in_table"] = IdsInTable(trial, table);
    // Both branches are wrapped in json because the conditional needs one common type. A missing
    // string becomes null and an empty one stays an empty string.
    const auto text = [](const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); };
    document["strings"] = {{"manufacturer", text(trial.strings.manufacturer)},
                           {"product", text(trial.strings.product)},
                           {"serial", text(trial.strings.serial)}};
    document["configuration"] = trial.configurationValue;
    json interfaces = json::array();
    for (const TrialInterface& iface : trial.interfaces) {
      json endpoints = json::array();
      for (const TrialEndpoint& endpoint : iface.endpoints) {
        endpoints.push_back({{"address", endpoint.address},
                             {"direction", endpoint.In() ? "in" : "out"},
                             {"type", EndpointType(endpoint)},
                             {"max_packet", endpoint.maxPacket}});
      }
      interfaces.push_back({{"number", iface.number},
                            {"alternate", iface.alternate},
                            {"class", iface.interfaceClass},
                            {"subclass", iface.subclass},
                            {"protocol", iface.protocol},
                            {"endpoints", endpoints}});
    }
    document["interfaces"] = interfaces;
    const auto version = trial.Version();
    // version and why are decided separately: version is null when the trial has none, and why is
    // null once the query was answered, so a reason appears only beside a failed query.
    document["query"] = {{"sent", trial.query.sent},
                         {"answered", trial.query.answered},
                         {"reply", trial.query.reply},
                         {"version", version ? json(VersionText(trial)) : json(nullptr)},
                         {"why", trial.query.answered ? json(nullptr) : json(trial.query.why)}};
  }
  ctx.Print(document);
}

// Each verdict has its own exit code, so a script can tell an inconclusive trial
// (kExitNoController) from an image that connected but is not a usable controller
// (kExitCommandFailed).
int ExitFor(TrialVerdict verdict) {
  switch (verdict) {
    case TrialVerdict::Controller: return kExitOk;
    case TrialVerdict::SomethingElse: return kExitCommandFailed;
    case TrialVerdict::NotConnected: break;
  }
  return kExitNoController;
}

}  // namespace

int RunImageTry(const CommandContext& ctx, const std::string& path, double seconds) {
  std::vector<char> content;
  if (const int exit = ReadImageFile(ctx, path, content)) return exit;
  const std::vector<std::uint8_t> image(content.begin(), content.end());
  const fx2image::ImageLayout layout = fx2image::ReadImageLayout(image);
  // A structural fault ends the command before the emulator is started, so a verdict is given only
  // for a well-formed image. The message points to image info for the full description.
  if (layout.fault) {
    ctx.Error(path + " is not a well-formed EEPROM image: " + fx2image::DescribeFault(layout) +
              "; not tried (qm520 image info describes it)");
    return kExitBadFile;
  }
  // The time is cut to whole milliseconds: 0.25 s becomes 250 ms, and anything under a millisecond
  // becomes 0. The printers get the original seconds value, not this one.
  const auto within = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  const TrialResult trial = qm520emu::TryImage(image, within);
  const auto& table = usb::ControllerIds();
  // Judged once, against the same table that the printers receive, so the ids listed in the output
  // are the ones the verdict was based on.
  const TrialVerdict verdict = JudgeTrial(trial, table);
  if (ctx.json) {
    PrintJson(ctx, path, trial, table, seconds, verdict);
  } else {
    PrintText(ctx, path, trial, table, seconds, verdict);
  }
  return ExitFor(verdict);
}

}  // namespace qm520cli
