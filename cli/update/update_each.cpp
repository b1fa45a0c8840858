/*
 * Runs the bench loop: wait until a controller is on the bus, have a child qm520 process update
 * it, report the outcome, then wait until that place is empty before looking again. One BusWatch
 * serves both waits, and the loop ends when a stop signal is seen, inside a wait or right after an
 * update. The counts and the worst exit status gathered on the way make the closing report and the
 * return value.
 */
#include "cli/update/update_each.h"

#include "cli/commands/controller_outcome.h"
#include "cli/commands/exit_codes.h"
#include "cli/commands/wait_command.h"
#include "cli/console/progress_block.h"
#include "cli/system/child_runs.h"
#include "cli/update/update_all.h"
#include "platform/usb/bus_watch.h"

namespace qm520cli {

namespace {

// One update, of the first attached controller.
ControllerOutcome UpdateOne(const CommandContext& ctx, const std::string& program,
                            const std::vector<std::string>& args, const usb::ControllerInfo& info) {
  // RunChildren takes a list, so this is a list of one; index 0 stands for it in the arguments,
  // the progress block and the outcome.
  std::vector<ChildRun> runs(1);
  runs[0].args = ChildArguments(args, 0);
  ProgressBlock progress(ctx.console.Stream(), ctx.console.Terminal(), {"0 " + PlaceText(info)});
  RunChildren(
      program, runs, [&](std::size_t, const std::string& line) { progress.Set(0, line); }, ctx.console.Terminal());
  return OutcomeOf(0, info, runs[0]);
}

}  // namespace

int RunUpdateEach(const CommandContext& ctx, const std::vector<std::string>& args) {
  const std::string program = OwnProgram();
  if (program.empty()) {
    ctx.Error("the path of qm520 itself cannot be read (/proc/self/exe); --each runs a qm520 per update");
    return kExitCommandFailed;
  }
  const StopSignals stop;
  usb::BusWatch watch;
  NoteWithoutHotplug(ctx, watch);
  std::size_t updated = 0, failed = 0;
  int worst = kExitOk;
  const auto any = [](const std::vector<usb::ControllerInfo>& attached) { return !attached.empty(); };
  for (;;) {
    ctx.console.Line("qm520: waiting for a controller (Ctrl-C ends the loop)");
    if (!WaitForBus(watch, any, std::nullopt)) break;
    const usb::ControllerInfo info = watch.Attached().front();
    const ControllerOutcome outcome = UpdateOne(ctx, program, args, info);
    if (outcome.exitStatus == kExitOk) ++updated;
    else ++failed;
    if (WorseExit(outcome.exitStatus, worst)) worst = outcome.exitStatus;
    if (ctx.json) {
      ctx.Print(OutcomeJson(outcome));
    } else {
      // The counters were raised above, so the first controller is printed as 1.
      ctx.out << updated + failed << "  " << PlaceText(info) << "  " << outcome.result << "  " << outcome.cause << '\n'
              << std::flush;
    }
    if (StopSignals::Received() != 0) break;
    ctx.console.Line("qm520: unplug the controller at " + PlaceText(info));
    // Other controllers may stay attached; only this place must be empty. Without this wait the
    // next round would find the same controller and update it again.
    const auto gone = [&](const std::vector<usb::ControllerInfo>& attached) {
      for (const auto& other : attached) {
        if (usb::SamePlace(other, info)) return false;
      }
      return true;
    };
    if (!WaitForBus(watch, gone, std::nullopt)) break;
  }
  if (ctx.json) {
    ctx.Print({{"command", "update"}, {"each", true}, {"updated", updated}, {"failed", failed}});
  } else {
    ctx.out << "updated " << updated << ", failed " << failed << " (" << updated + failed << " in all)\n" << std::flush;
  }
  // A status above 128 is the shell's form for a process ended by a signal, e.g. 130 for SIGINT
  // (128 + 2); it is reported as a plain command failure.
  return worst > 128 ? kExitCommandFailed : worst;
}

}  // namespace qm520cli
