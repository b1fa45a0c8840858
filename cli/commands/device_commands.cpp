#include "cli/commands/device_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "channel/error_code_text.h"
#include "cli/commands/controller_checks.h"
#include "cli/commands/exit_codes.h"
#include "qmusb/qmusb.h"

namespace qm520cli {

namespace {

using nlohmann::json;

std::string HexBytes(const int16_t (&bytes)[8]) {
  std::string text;
  for (const int16_t byte : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s0x%02x", text.empty() ? "" : " ", static_cast<unsigned>(byte) & 0xFFu);
    text += hex;
  }
  return text;
}

json ByteArray(const int16_t (&bytes)[8]) {
  json array = json::array();
  for (const int16_t byte : bytes) array.push_back(static_cast<unsigned>(byte) & 0xFFu);
  return array;
}

json Report(const CommandContext& ctx, const char* command) {
  return json{{"command", command}, {"instance", ctx.instance}};
}

// The instance the library addresses: its first controller until qmDevice chooses another; a
// choice stays made for the whole process.
int g_libraryInstance = 0;

// Whether the library said that another program kept the controller for the whole timeout.
bool SaidBusy(const CommandContext& ctx) {
  const auto& shown = ctx.boxes.Shown();
  return std::any_of(shown.begin(), shown.end(),
                     [](const MessageBoxRequest& box) { return ErrorCodeIn(box.text) == ERROR_BUSY; });
}

// Runs the export on the chosen controller and judges its result. The library is asked to
// change its choice only when it addresses another instance, so that a command costs what its
// export costs; when the export fails, a test open tells an absent controller from a failed
// command, except after a busy controller: that one is there, and asking again would only wait
// a second time. The library has already said why a command failed; this adds which command
// it was. A controller whose node this user may not open is refused before anything is sent:
// the library's open would fail as for an absent one.
int RunExport(const CommandContext& ctx, const char* command, const std::function<int16_t()>& call) {
  if (const int exit = CheckAccess(ctx)) return exit;
  if (ctx.instance != g_libraryInstance) {
    if (const int exit = SelectController(ctx)) return exit;
  }
  if (call() == QMUSB_OK) return kExitOk;
  if (!SaidBusy(ctx) && ChooseLibraryInstance(ctx.instance) == QMUSB_NO_SUCH_CONTROLLER) {
    return ReportNoController(ctx);
  }
  ctx.Error(std::string(command) + ": the controller at instance " + std::to_string(ctx.instance) +
            " failed or refused the command");
  return kExitCommandFailed;
}

// Commands that bring nothing back report only that they were done.
int RunPlain(const CommandContext& ctx, const char* command, const std::function<int16_t()>& call,
             json details = json::object()) {
  const int exit = RunExport(ctx, command, call);
  if (exit == kExitOk && ctx.json) {
    json report = Report(ctx, command);
    report.update(details);
    ctx.Print(report);
  }
  return exit;
}

}  // namespace

int16_t ChooseLibraryInstance(int instance) {
  const int16_t result = qmDevice(static_cast<int16_t>(instance));
  if (result != QMUSB_REFUSED) g_libraryInstance = instance;
  return result;
}

int SelectController(const CommandContext& ctx) {
  switch (ChooseLibraryInstance(ctx.instance)) {
    case QMUSB_OK:
      return kExitOk;
    case QMUSB_REFUSED:
      return ctx.InstanceOutOfRange();
    case QMUSB_NO_SUCH_CONTROLLER:
      return ReportNoController(ctx);
    default:
      // Busy with another program, or another failure the library has just shown.
      ctx.Error("the controller at instance " + std::to_string(ctx.instance) + " could not be addressed");
      return kExitCommandFailed;
  }
}

int RunQuery(const CommandContext& ctx) {
  int16_t info[8] = {};
  const int exit = RunExport(ctx, "query", [&info] { return qmQuery(info); });
  if (exit != kExitOk) return exit;
  const unsigned major = static_cast<unsigned>(info[6]) & 0xFFu, minor = static_cast<unsigned>(info[7]) & 0xFFu;
  const std::string version = std::to_string(major) + "." + std::to_string(minor);
  if (ctx.json) {
    json report = Report(ctx, "query");
    report["firmware_version"] = version;
    report["firmware"] = {major, minor};
    report["info"] = ByteArray(info);
    ctx.Print(report);
  } else {
    ctx.out << "Firmware Version: " << version << "\n"
            << "Information block: " << HexBytes(info) << "\n" << std::flush;
  }
  return kExitOk;
}

int RunEcho(const CommandContext& ctx, int value) {
  int16_t echo = 0;
  const int exit = RunExport(ctx, "echo", [&] { return qmEcho(static_cast<int16_t>(value), &echo); });
  if (exit != kExitOk) return exit;
  if (ctx.json) {
    json report = Report(ctx, "echo");
    report["sent"] = value;
    report["echo"] = echo;
    ctx.Print(report);
  } else {
    ctx.out << echo << "\n" << std::flush;
  }
  return kExitOk;
}

int RunGoto(const CommandContext& ctx, int position) {
  return RunPlain(ctx, "goto", [position] { return qmGoto(static_cast<int16_t>(position)); },
                  json{{"position", position}});
}

int RunStep(const CommandContext& ctx, const std::string& direction) {
  const bool up = direction == "up";
  return RunPlain(ctx, "step", [up] { return up ? qmStepUp() : qmStepDn(); }, json{{"direction", direction}});
}

int RunZero(const CommandContext& ctx) { return RunPlain(ctx, "zero", [] { return qmZero(); }); }

int RunReset(const CommandContext& ctx) { return RunPlain(ctx, "reset", [] { return qmReset(); }); }

int RunEepromRead(const CommandContext& ctx) {
  int16_t data[8] = {};
  const int exit = RunExport(ctx, "eeprom read", [&data] { return qmRdEeprom(data); });
  if (exit != kExitOk) return exit;
  if (ctx.json) {
    json report = Report(ctx, "eeprom read");
    report["bytes"] = ByteArray(data);
    ctx.Print(report);
  } else {
    ctx.out << HexBytes(data) << "\n" << std::flush;
  }
  return kExitOk;
}

int RunEepromWrite(const CommandContext& ctx, const std::array<int, 8>& bytes) {
  int16_t values[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) values[i] = static_cast<int16_t>(bytes[i]);
  return RunPlain(ctx, "eeprom write", [&values] { return qmWrEeprom(values); }, json{{"bytes", bytes}});
}

}  // namespace qm520cli
