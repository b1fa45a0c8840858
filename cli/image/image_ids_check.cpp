/*
 * Runs the image on the emulated chip and compares the ids it enumerates with against the
 * controller id table, to decide whether the update may go on. An unreadable copy stops it, a
 * trial without a connection lets it pass, ids in the table let it pass, and other ids stop it
 * unless force is set.
 */
#include "cli/image/image_ids_check.h"

#include <chrono>
#include <vector>

#include "cli/files/update_files.h"
#include "cli/image/image_trial_verdict.h"
#include "emulator/image_trial.h"

namespace qm520cli {

int CheckImageIds(const CommandContext& ctx, const std::string& imagePath, const std::string& imageSource,
                  bool force) {
  std::vector<char> content;
  if (auto error = ReadWholeFile(imagePath, content)) {
    ctx.Error(*error + " (nothing was sent)");
    return kExitBadFile;
  }
  const auto within = std::chrono::milliseconds(static_cast<long long>(kUpdateTrySeconds * 1000));
  const qm520emu::TrialResult trial =
      qm520emu::TryImage(std::vector<std::uint8_t>(content.begin(), content.end()), within, false);
  const auto& table = usb::ControllerIds();
  // This must come before UnreachableIdsFault, which also returns nothing for an unconnected
  // trial: without the early return, such an image would be reported as enumerating with ids the
  // table holds.
  if (!trial.connected) {
    // The trial ends early when the chip can do nothing more; its last note says why.
    const std::string how = trial.certainlyOff && !trial.notes.empty()
                                ? "and does nothing more there (" + trial.notes.back() + ")"
                                : "within " + std::to_string(int(kUpdateTrySeconds)) + " s";
    ctx.Detail(imageSource + " did not connect on the emulated chip " + how + ": its ids are not known, and it is "
               "written");
    return kExitOk;
  }
  const auto fault = UnreachableIdsFault(imageSource, trial, table);
  if (!fault) {
    ctx.Detail(imageSource + " enumerates as " + IdText(trial.vendorId, trial.productId) +
               " on the emulated chip, which the id table holds");
    return kExitOk;
  }
  if (!force) {
    ctx.Error(*fault + "; " + kForceIdsOption + " writes it anyway (nothing was sent)");
    return kExitBadFile;
  }
  // The forced case still writes the fault through Error, but returns kExitOk so that the caller
  // goes on.
  ctx.Error(*fault + "; writing it all the same (" + kForceIdsOption + ")");
  return kExitOk;
}

}  // namespace qm520cli
