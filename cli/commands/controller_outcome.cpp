/*
 * Turns finished child runs into one outcome per controller and reports them as a table, as JSON
 * and as a single exit status. OutcomeOf draws on a child's exit status, its last stdout line and,
 * when that names no cause, its error lines; WorstExit, PrintSummaryTable and OutcomeJson then
 * work from the outcomes alone. Statuses are ranked by Severity, not by their numbers, and one
 * above 128 is worded as an interruption.
 */
#include "cli/commands/controller_outcome.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/commands/exit_codes.h"
#include "updater/transfer/helper_identity.h"

namespace qm520cli {

namespace {

// Ranks are needed because the status numbers are not in order of gravity: no access (6) ranks 3,
// below a bad file (4) at 4, while a mismatch (5) ranks highest at 6. An unlisted status such as
// 130 shares rank 5 with a plain failure.
int Severity(int exitStatus) {
  switch (exitStatus) {
    case kExitOk: return 0;
    case kExitUsage: return 1;
    case kExitNoController: return 2;
    case kExitNoAccess: return 3;
    case kExitBadFile: return 4;
    case kExitMismatch: return 6;
    default: return 5;  // failed, interrupted, or ended in any other way
  }
}

std::string ResultWord(int exitStatus) {
  switch (exitStatus) {
    case kExitOk: return "ok";
    case kExitCommandFailed: return "failed";
    case kExitUsage: return "usage";
    case kExitNoController: return "gone";
    case kExitBadFile: return "bad file";
    case kExitMismatch: return "mismatch";
    case kExitNoAccess: return "no access";
    default: return exitStatus > 128 ? "interrupted" : "failed";
  }
}

// What an exit status means when the child said nothing more.
std::string MeaningOf(int exitStatus) {
  // Bad usage has no case here, so status 2 reads "exit status 2", while 130 reads "ended by
  // signal 2".
  switch (exitStatus) {
    case kExitOk: return "verified";
    case kExitCommandFailed: return "the controller failed or refused the command";
    case kExitNoController: return "the controller was not found";
    case kExitBadFile: return "a faulty input file; nothing was sent";
    case kExitMismatch: return "the EEPROM read back differs from the image";
    case kExitNoAccess: return "this user may not open the controller's device node";
    default:
      return exitStatus > 128 ? "ended by signal " + std::to_string(exitStatus - 128)
                              : "exit status " + std::to_string(exitStatus);
  }
}

// The first of the child's own lines ("qm520: ..."): what it said went wrong first. The note that
// the helper gets 16-byte chunks is no fault.
std::string FirstOwnLine(const ChildRun& run) {
  constexpr char kPrefix[] = "qm520: ";
  // rfind at position 0 matches only the start of the line. sizeof counts the closing null, so the
  // text after the prefix begins at sizeof kPrefix - 1, which is 7.
  for (const auto& line : run.errLines) {
    if (line.rfind(kPrefix, 0) == 0 && line.compare(sizeof kPrefix - 1, std::string::npos, HelperFallbackText()) != 0)
      return line.substr(sizeof kPrefix - 1);
  }
  return {};
}

// Knows the child's notice by its opening words; if that wording changes, the cause falls back to
// the signal number.
std::string InterruptedCause(const ChildRun& run) {
  const std::string said = FirstOwnLine(run);
  if (said.rfind("update interrupted", 0) == 0) return "interrupted: its EEPROM may be half-written";
  if (said.rfind("verify interrupted", 0) == 0) return "interrupted: nothing was written";
  return "interrupted (" + MeaningOf(run.exitStatus) + ")";
}

}  // namespace

bool WorseExit(int a, int b) { return Severity(a) > Severity(b); }

// Statuses 0, 6 and 130 rank 0, 3 and 5, so 130 wins and is returned as kExitCommandFailed. On
// equal ranks the earlier outcome stays, and an empty list gives kExitOk.
int WorstExit(const std::vector<ControllerOutcome>& outcomes) {
  int worst = kExitOk;
  for (const auto& outcome : outcomes) {
    if (WorseExit(outcome.exitStatus, worst)) worst = outcome.exitStatus;
  }
  // A child ended by a signal ends nothing here: the run as a whole failed.
  return worst > 128 ? kExitCommandFailed : worst;
}

ControllerOutcome OutcomeOf(std::size_t instance, const usb::ControllerInfo& info, const ChildRun& run) {
  ControllerOutcome outcome;
  outcome.instance = instance;
  outcome.info = info;
  outcome.exitStatus = run.exitStatus;
  // The report is the child's last line on stdout.
  std::string last = run.out;
  while (!last.empty() && last.back() == '\n') last.pop_back();
  // The trailing newlines had to go first, or the text after the last one would be empty.
  last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
  // With exceptions off, bad JSON gives a discarded value instead of throwing; that and any
  // non-object become null.
  outcome.report = nlohmann::json::parse(last, nullptr, false);
  if (outcome.report.is_discarded() || !outcome.report.is_object()) outcome.report = nullptr;
  outcome.result = ResultWord(run.exitStatus);
  // The passes' own cause when the report carries one; else the child's first word on it.
  if (outcome.report.is_object() && outcome.report.contains("cause") && outcome.report["cause"].is_string()) {
    outcome.cause = outcome.report["cause"].get<std::string>();
  } else if (run.exitStatus > 128) {
    // Its notice is for a user who ran that one controller's update; the row says it short, and
    // the run's own advice follows the table.
    outcome.cause = InterruptedCause(run);
  } else if (run.exitStatus != kExitOk) {
    outcome.cause = FirstOwnLine(run);
  }
  // Also covers success without a cause, an empty cause in the report and a failure with no line
  // of its own.
  if (outcome.cause.empty()) outcome.cause = MeaningOf(run.exitStatus);
  return outcome;
}

std::string PortPathText(const usb::ControllerInfo& info) {
  std::string path;
  for (const auto port : info.portPath) path += (path.empty() ? "" : ".") + std::to_string(port);
  return path.empty() ? "-" : path;
}

bool OnBus(const usb::ControllerInfo& info) { return info.busNumber != 0; }

std::string PlaceText(const usb::ControllerInfo& info) {
  if (!OnBus(info)) return info.NodePath();
  char bus[8];
  std::snprintf(bus, sizeof bus, "%03u", info.busNumber);
  return std::string("bus ") + bus + " port " + PortPathText(info);
}

void PrintSummaryTable(std::ostream& out, const std::vector<ControllerOutcome>& outcomes) {
  std::vector<std::array<std::string, 4>> rows{{"instance", "bus/port", "result", "cause"}};
  for (const auto& outcome : outcomes) {
    char bus[8];
    std::snprintf(bus, sizeof bus, "%03u", outcome.info.busNumber);
    const std::string place =
        OnBus(outcome.info) ? std::string(bus) + "/" + PortPathText(outcome.info) : outcome.info.NodePath();
    rows.push_back({std::to_string(outcome.instance), place, outcome.result, outcome.cause});
  }
  // Only three widths, as the cause comes last and needs no padding. They depend on every row, so
  // nothing is printed before all rows are built.
  std::array<std::size_t, 3> widths{};
  for (const auto& row : rows) {
    for (std::size_t column = 0; column < widths.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < widths.size(); ++column) {
      // Pads to the widest cell plus two: under "instance" (8 characters), a "0" gets 9 spaces.
      line += row[column] + std::string(widths[column] - row[column].size() + 2, ' ');
    }
    out << line << row[3] << '\n';
  }
  out << std::flush;
}

nlohmann::json OutcomeJson(const ControllerOutcome& outcome) {
  const bool onBus = OnBus(outcome.info);
  // Both arms are wrapped as json because the conditional needs a common type.
  return {{"instance", outcome.instance},
          {"bus", onBus ? nlohmann::json(outcome.info.busNumber) : nlohmann::json(nullptr)},
          {"port_path", onBus ? nlohmann::json(PortPathText(outcome.info)) : nlohmann::json(nullptr)},
          {"node", outcome.info.NodePath()},
          {"exit_status", outcome.exitStatus},
          {"result", outcome.result},
          {"cause", outcome.cause},
          {"report", outcome.report}};
}

}  // namespace qm520cli
