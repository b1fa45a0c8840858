/*
 * Runs one qm520 child per attached controller and merges their results into one report and one
 * exit status. The bus is listed once, and a controller's index in that list is its instance, its
 * slot in runs and its progress line. RunUpdateAll builds the child arguments, hands the places
 * down through the environment, runs the children and turns each run into an outcome. The outcomes
 * then feed the table or JSON, the notice about interrupted controllers and the exit status.
 */
#include "cli/update/update_all.h"

#include "cli/commands/controller_checks.h"
#include "cli/commands/controller_outcome.h"
#include "cli/commands/exit_codes.h"
#include "cli/console/progress_block.h"
#include "cli/system/child_runs.h"
#include "cli/system/system_calls.h"
#include "cli/update/listed_places.h"

namespace qm520cli {

namespace {

// The highest instance -d addresses.
constexpr std::size_t kMaxInstance = 64;

// After Ctrl-C: one line for the controllers whose update was cut off, naming the command
// that updates them again.
void SayWhatInterruptedUpdatesNeed(const CommandContext& ctx, const std::vector<ControllerOutcome>& outcomes,
                                   bool update) {
  std::vector<std::size_t> cut;
  // A status above 128 counts as cut off, after the shell's convention of 128 plus the signal
  // number: 130 for Ctrl-C.
  for (const auto& outcome : outcomes)
    if (outcome.exitStatus > 128) cut.push_back(outcome.instance);
  if (cut.empty()) return;
  std::string instances;
  for (std::size_t i = 0; i < cut.size(); ++i) instances += (i == 0 ? "" : ", ") + std::to_string(cut[i]);
  const std::string which = (cut.size() == 1 ? "instance " : "instances ") + instances;
  // Verify leaves the EEPROM alone but loads the helper firmware, which runs until the controller
  // is power-cycled, hence the different advice.
  if (!update) {
    ctx.Error("verify interrupted at " + which + ": nothing was written; switch " +
              (cut.size() == 1 ? "that controller" : "those controllers") + " off and on again");
    return;
  }
  ctx.Error("update interrupted at " + which + ": " + (cut.size() == 1 ? "its EEPROM" : "their EEPROMs") +
            " may be half-written; leave " + (cut.size() == 1 ? "it" : "them") +
            " plugged in and run qm520 update --all again (or qm520 -d " + std::to_string(cut.front()) +
            " update for one)");
}

}  // namespace

std::vector<std::string> ChildArguments(const std::vector<std::string>& args, std::size_t instance) {
  // For instance 2, "update --all --force" becomes "-d 2 update --force --json". Dropping --all
  // keeps a child from starting children of its own, and dropping the caller's --json avoids
  // giving it twice.
  std::vector<std::string> child{"-d", std::to_string(instance)};
  for (const auto& arg : args) {
    if (arg != "--all" && arg != "--each" && arg != "--json") child.push_back(arg);
  }
  child.push_back("--json");
  return child;
}

int RunUpdateAll(const CommandContext& ctx, const std::vector<std::string>& args, bool update) {
  const std::string program = OwnProgram();
  if (program.empty()) {
    ctx.Error("the path of qm520 itself cannot be read (/proc/self/exe); --all runs a qm520 per controller");
    return kExitCommandFailed;
  }
  const auto attached = usb::ListControllers();
  if (attached.empty()) {
    ctx.Error(NoControllerText(0, attached));
    return kExitNoController;
  }
  // Instances 0 to 64 make 65 controllers: with 70 attached, 65 get a child and the last 5 are
  // reported as skipped below.
  const std::size_t count = std::min(attached.size(), kMaxInstance + 1);
  std::vector<ChildRun> runs(count);
  std::vector<std::string> labels;
  for (std::size_t instance = 0; instance < count; ++instance) {
    runs[instance].args = ChildArguments(args, instance);
    labels.push_back(std::to_string(instance) + " " + PlaceText(attached[instance]));
  }
  ctx.console.Line(std::string("qm520: ") + (update ? "updating " : "verifying ") + std::to_string(count) +
                   (count == 1 ? " controller" : " controllers") + " at once");
  {
    // The inner scope ends the progress block first and the signal handling after it, both before
    // the summary is printed.
    const StopSignals stop;
    ProgressBlock progress(ctx.console.Stream(), ctx.console.Terminal(), labels);
    // Each child addresses the controller listed at its instance, even when one listed before
    // it has gone by the time it opens its own (listed_places.h).
    SetEnvironment(kListedPlacesVariable, ListedPlaces(attached, count));
    RunChildren(
        program, runs, [&](std::size_t child, const std::string& line) { progress.Set(child, line); },
        ctx.console.Terminal());
    // Cleared only after the children have run; ListedPlace reads the empty value as no list.
    SetEnvironment(kListedPlacesVariable, "");
  }

  std::vector<ControllerOutcome> outcomes;
  for (std::size_t instance = 0; instance < count; ++instance) {
    outcomes.push_back(OutcomeOf(instance, attached[instance], runs[instance]));
  }
  // Controllers beyond the limit still get an outcome, so they appear in the report and count
  // towards the exit status.
  for (std::size_t instance = count; instance < attached.size(); ++instance) {
    ControllerOutcome skipped;
    skipped.instance = instance;
    skipped.info = attached[instance];
    skipped.exitStatus = kExitNoController;
    skipped.result = "skipped";
    skipped.cause = "instances above 64 cannot be addressed";
    outcomes.push_back(skipped);
  }
  if (ctx.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& outcome : outcomes) list.push_back(OutcomeJson(outcome));
    ctx.Print(list);
  } else {
    PrintSummaryTable(ctx.out, outcomes);
  }
  SayWhatInterruptedUpdatesNeed(ctx, outcomes, update);
  return WorstExit(outcomes);
}

}  // namespace qm520cli
