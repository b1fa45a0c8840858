/*
 * Carries out update and verify as one flow: choose the instance, stage the two files in a folder,
 * test that the controller opens, then run the passes through a console view. Each check returns
 * early, so a bad file or a controller that cannot be opened ends the command before a pass
 * starts. The passes get the staged files by the folder's prefix and leave their verdict in the
 * view, from which the exit status, the messages and the JSON object are made.
 */
#include "cli/update_commands.h"

#include "cli/console_output.h"
#include "cli/controller_checks.h"
#include "cli/console_update_view.h"
#include "cli/exit_codes.h"
#include "cli/interrupt_notice.h"
#include "cli/update_files.h"
#include "platform/ui/core/afx_exception.h"
#include "updater/transfer/driver_link.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/program_folder.h"

namespace qm520cli {

namespace {

// Selects the passes, the command word in the messages and the text of the interrupt notice.
enum class Sequence { Update, Verify };

// Opens the passes' link once as a test, as qmDevice does for the library; the library itself
// takes no part in an update. A node this user may not open is refused before the test open.
int CheckTransferController(const CommandContext& ctx) {
  if (const int exit = CheckAccess(ctx)) return exit;
  DriverLink link;
  if (link.Open()) return kExitOk;
  // A failed open is either a busy controller or none to open, and the two get different messages.
  if (link.Busy()) {
    ctx.Error("instance " + std::to_string(ctx.instance) + " is busy: " + OneLine(link.OpenFailureText()) +
              " Nothing was sent.");
    return kExitCommandFailed;
  }
  return ReportNoController(ctx);
}

// Only the update branch uses order, so RunVerify leaves it at its default.
int RunPasses(const CommandContext& ctx, const UpdateFileOptions& options, Sequence sequence,
              EepromWriteOrder order = EepromWriteOrder::Specified) {
  const char* command = sequence == Sequence::Update ? "update" : "verify";
  if (!SelectTransferInstance(ctx.instance)) return ctx.InstanceOutOfRange();
  StagingFolder folder;
  std::string error;
  if (!folder.Create(error)) {
    ctx.Error(error);
    return kExitBadFile;
  }
  // The default files are looked up from the program's own folder, which needs its whole path.
  const auto programFolder = ProgramFolder();
  // The folder matters only for a file the user did not name: with both given, an unknown program
  // path is no obstacle and an empty folder is passed on.
  if (!programFolder && (!options.helper || !options.image)) {
    ctx.Error(OneLine(ProgramPathRefusal()) + " (nothing was sent)");
    return kExitBadFile;
  }
  StagedFiles staged;
  if (auto fault = StageUpdateFiles(options.helper, options.image, programFolder.value_or(""), folder, staged)) {
    ctx.Error(*fault + " (nothing was sent)");
    return kExitBadFile;
  }
  if (const int exit = CheckTransferController(ctx)) return exit;

  ConsoleUpdateView view(ctx.console);
  const InterruptNotice notice(
      InterruptedPassesText(sequence == Sequence::Update, ctx.instance, ctx.console.Terminal()));
  try {
    if (sequence == Sequence::Update) {
      RunUpdateSequence(view, folder.Prefix(), order);
    } else {
      // The load comes first because the helper firmware serves the read-back; the hold stays in
      // scope across both passes.
      SequenceHold hold;
      DownloadVendAx(view, folder.Prefix());
      VerifyEeprom(view, folder.Prefix());
    }
  } catch (const CFileException& fault) {
    // The view is finished before the message is written, here as on the normal path below.
    view.Finish();
    ctx.Error(std::string(command) + " stopped: " + fault.GetErrorMessage());
    return kExitCommandFailed;
  }
  view.Finish();

  int exit = kExitOk;
  // Tested first because a mismatch has its own exit status; the second branch is for a read-back
  // that gave no verdict.
  if (view.Mismatch()) {
    ctx.Error(std::string(command) + ": the EEPROM of instance " + std::to_string(ctx.instance) +
              " differs from " + staged.imageSource);
    exit = kExitMismatch;
  } else if (!view.Verified()) {
    ctx.Error(std::string(command) + ": the EEPROM of instance " + std::to_string(ctx.instance) +
              " was not verified: the controller failed or went away; run qm520 update again");
    exit = kExitCommandFailed;
  }
  // Shown whatever the verdict was, and exit is left alone: a verify that matched still returns
  // kExitOk.
  if (sequence == Sequence::Verify) {
    ctx.Error("verify: the controller runs the helper firmware now; switch it off and on again to use it");
  }
  if (ctx.json) {
    ctx.Print({{"command", command},
               {"instance", ctx.instance},
               {"helper", staged.helperSource},
               {"image", staged.imageSource},
               {"image_bytes", staged.imageBytes},
               {"verified", view.Verified()},
               {"mismatch", view.Mismatch()}});
  }
  return exit;
}

}  // namespace

int RunUpdate(const CommandContext& ctx, const UpdateFileOptions& files, EepromWriteOrder order) {
  return RunPasses(ctx, files, Sequence::Update, order);
}

int RunVerify(const CommandContext& ctx, const UpdateFileOptions& files) {
  return RunPasses(ctx, files, Sequence::Verify);
}

}  // namespace qm520cli
