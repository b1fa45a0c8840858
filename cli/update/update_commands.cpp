#include "cli/update/update_commands.h"

#include <optional>

#include "cli/commands/controller_checks.h"
#include "cli/commands/exit_codes.h"
#include "cli/console/console_output.h"
#include "cli/console/console_update_view.h"
#include "cli/files/update_files.h"
#include "cli/image/image_ids_check.h"
#include "cli/system/interrupt_notice.h"
#include "cli/update/listed_places.h"
#include "cli/update/update_summary.h"
#include "fx2image/count_text.h"
#include "platform/ui/core/afx_exception.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/helper_identity.h"
#include "updater/transfer/program_folder.h"

namespace qm520cli {

namespace {

enum class Sequence { Update, Verify };

// Opens the passes' link once as a test, as qmDevice does for the library; the library itself
// takes no part in an update. The test open goes on within the sequence's hold, which the caller
// took first: the controller is looked up, locked, flagged and claimed once for the whole command,
// and no other program gets in between the test and the first pass.
int CheckTransferController(const CommandContext& ctx, const SequenceHold& hold) {
  DriverLink link;
  if (hold.Held() && link.Open()) return kExitOk;
  if (!hold.Held() || link.Busy()) {
    ctx.Error("instance " + std::to_string(ctx.instance) + " is busy: " +
              OneLine(DriverLink::OpenFailureText(true)) + " Nothing was sent.");
    return kExitCommandFailed;
  }
  return ReportNoController(ctx);
}

const char* CommandOf(Sequence sequence) { return sequence == Sequence::Update ? "update" : "verify"; }

// Checks and stages the helper and the image into folder. kExitOk, or the exit status of a
// refusal after its line: nothing is sent then.
int StageFiles(const CommandContext& ctx, const UpdateFileOptions& options, Sequence sequence,
               StagingFolder& folder, StagedFiles& staged) {
  std::string error;
  if (!folder.Create(error)) {
    ctx.Error(error);
    return kExitBadFile;
  }
  // The default files are looked up from the program's own folder, which needs its whole path.
  const auto programFolder = ProgramFolder();
  if (!programFolder && (!options.helper || !options.image)) {
    ctx.Error(OneLine(ProgramPathRefusal()) + " (nothing was sent)");
    return kExitBadFile;
  }
  if (auto fault = StageUpdateFiles(options.helper, options.image, programFolder.value_or(""), folder, staged,
                                    options.forceHelperChecksum)) {
    ctx.Error(*fault + " (nothing was sent)");
    return kExitBadFile;
  }
  ctx.Detail("helper firmware " + staged.helperSource + ", image " + staged.imageSource + " (" +
             fx2image::CountText(staged.imageBytes, "byte") + ")");
  if (staged.helperChecksumFault) {
    ctx.Error(*staged.helperChecksumFault + "; loading it all the same (" + kForceHelperChecksumOption + ")");
  }
  // Only update writes the image; verify compares whatever it is.
  if (sequence == Sequence::Update && staged.imageFault) {
    const std::string fault = staged.imageSource + " is not a well-formed EEPROM image: " + *staged.imageFault;
    if (!options.force) {
      ctx.Error(fault + "; --force writes it anyway (nothing was sent)");
      return kExitBadFile;
    }
    ctx.Error(fault + "; writing it all the same (--force)");
  }
  if (sequence == Sequence::Update) {
    if (const int exit = CheckImageIds(ctx, folder.Prefix() + kImageFile, staged.imageSource, options.forceIds))
      return exit;
  }
  return kExitOk;
}

// Runs the passes with the controller held from the test open to the last of them. kExitOk
// with how they went, or the exit status of a controller that could not be had or a pass that
// stopped, after its line.
int RunHeldPasses(const CommandContext& ctx, Sequence sequence, EepromWriteOrder order, const StagingFolder& folder,
                  UpdateOutcome& outcome) {
  // A node this user may not open is refused before anything opens it.
  if (const int exit = CheckAccess(ctx)) return exit;
  // Held to the end of the passes; the update's closing notice, a line on the console, comes
  // within it.
  std::optional<SequenceHold> hold(std::in_place);
  if (const int exit = CheckTransferController(ctx, *hold)) return exit;

  ConsoleUpdateView view(ctx.console);
  // qm520 sends the RAM load in merged writes and the EEPROM in the helper's blocks when it tells
  // them; a helper that does not is told once, and gets the dialog's 16-byte chunks.
  HelperBlockQuery helperBlocks([&ctx](const std::string& text) { ctx.Note(text); });
  TransferShape shape;
  shape.mergeRamRecords = true;
  shape.helperBlocks = &helperBlocks;
  const InterruptNotice notice(
      InterruptedPassesText(sequence == Sequence::Update, ctx.instance, ctx.console.Terminal()));
  try {
    if (sequence == Sequence::Update) {
      outcome = RunUpdateSequence(view, folder.Prefix(), order, shape);
    } else {
      outcome.passes.push_back(DownloadVendAx(view, folder.Prefix(), shape));
      outcome.passes.push_back(VerifyEeprom(view, folder.Prefix(), shape));
    }
  } catch (const CFileException& fault) {
    view.Finish();
    ctx.Error(std::string(CommandOf(sequence)) + " stopped: " + fault.GetErrorMessage());
    return kExitCommandFailed;
  }
  hold.reset();
  view.Finish();
  return kExitOk;
}

// The --json document of a command whose passes ran.
void PrintReport(const CommandContext& ctx, const char* command, const StagedFiles& staged,
                 const UpdateOutcome& outcome) {
  const PassOutcome* cause = outcome.Cause();
  nlohmann::json document{{"command", command},
                          {"instance", ctx.instance},
                          {"helper", staged.helperSource},
                          {"image", staged.imageSource},
                          {"image_bytes", staged.imageBytes},
                          {"image_well_formed", !staged.imageFault},
                          {"verified", outcome.Verified()},
                          {"mismatch", !outcome.passes.empty() && outcome.passes.back().end == PassEnd::Mismatch},
                          // The read-back of the marker-last order compared the body before the
                          // marker, and the verify pass read byte 0 alone.
                          {"body_compared_before_marker", !outcome.passes.empty() &&
                                                              outcome.passes.back().pass == UpdatePass::VerifyEeprom &&
                                                              outcome.passes.back().bodyCompared},
                          {"outcome", outcome.Verified() ? "done" : cause ? PassEndName(cause->end) : "not_run"},
                          {"cause", nullptr},
                          {"pass", nullptr},
                          {"at", nullptr}};
  if (cause) {
    document["cause"] = DescribeCause(*cause);
    document["pass"] = PassName(cause->pass);
    if (cause->at) document["at"] = *cause->at;
  }
  ctx.Print(document);
}

int RunPasses(const CommandContext& given, const UpdateFileOptions& options, Sequence sequence,
              EepromWriteOrder order = EepromWriteOrder::FromAddressZero) {
  const char* command = CommandOf(sequence);
  CommandContext ctx = given;
  if (!SelectTransferInstance(ctx.instance)) return ctx.InstanceOutOfRange();
  StagingFolder folder;
  StagedFiles staged;
  if (const int exit = StageFiles(ctx, options, sequence, folder, staged)) return exit;
  if (const auto listed = ListedPlace(given.instance)) {
    // A child of --all: the controller it was given, wherever it is now, looked up right
    // before it is opened.
    const auto now = InstanceAt(*listed);
    if (!now) {
      ctx.Error("the controller listed at instance " + std::to_string(given.instance) + " (" + *listed +
                ") went away before its " + command + " started; nothing was sent");
      return kExitNoController;
    }
    ctx.instance = *now;
    SelectTransferInstance(ctx.instance);
  }
  UpdateOutcome outcome;
  if (const int exit = RunHeldPasses(ctx, sequence, order, folder, outcome)) return exit;

  const UpdateSummary summary = SummarizeUpdate(command, ctx.instance, staged.imageSource, outcome);
  if (summary.line) ctx.Error(*summary.line);
  if (sequence == Sequence::Verify) {
    ctx.Error("verify: the controller runs the helper firmware now; switch it off and on again to use it");
  }
  if (ctx.json) PrintReport(ctx, command, staged, outcome);
  return summary.exit;
}

}  // namespace

int RunUpdate(const CommandContext& ctx, const UpdateFileOptions& files, EepromWriteOrder order) {
  return RunPasses(ctx, files, Sequence::Update, order);
}

int RunVerify(const CommandContext& ctx, const UpdateFileOptions& files) {
  return RunPasses(ctx, files, Sequence::Verify);
}

}  // namespace qm520cli
