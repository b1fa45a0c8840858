/*
 * Tests the parsed subcommands in a fixed order, calls the handler of the first one given and
 * returns its exit status. A CLI11 subcommand converts to true once parsing has met it, so line
 * must be parsed first.
 */
#include "cli/command_line/command_dispatch.h"

#include <algorithm>
#include <array>

#include "cli/commands/controller_list.h"
#include "cli/commands/device_commands.h"
#include "cli/commands/exit_codes.h"
#include "cli/commands/wait_command.h"
#include "cli/image/image_commands.h"
#include "cli/image/image_try_command.h"
#include "cli/update/update_all.h"
#include "cli/update/update_commands.h"
#include "cli/update/update_each.h"

namespace qm520cli {

int DispatchCommand(const CommandLine& line, const CommandContext& ctx) {
  if (*line.list) return RunList(ctx);
  if (*line.query) return RunQuery(ctx);
  if (*line.echo) return RunEcho(ctx, line.echoValue);
  if (*line.go) return RunGoto(ctx, line.position);
  if (*line.step) return RunStep(ctx, line.direction);
  if (*line.zero) return RunZero(ctx);
  if (*line.reset) return RunReset(ctx);
  if (*line.eepromRead) return RunEepromRead(ctx);
  if (*line.eepromWrite) {
    std::array<int, 8> values{};
    // The copy stops at the shorter of the two: extra bytes would be dropped and missing ones stay
    // 0.
    std::copy_n(line.bytes.begin(), std::min(line.bytes.size(), values.size()), values.begin());
    return RunEepromWrite(ctx, values);
  }
  // The last argument is all that tells update from verify in the shared runner: true here, false
  // for verify.
  if (*line.update && line.all) return RunUpdateAll(ctx, line.args, true);
  if (*line.update && line.each) return RunUpdateEach(ctx, line.args);
  if (*line.update)
    return RunUpdate(ctx, line.files, line.dialogOrder ? EepromWriteOrder::FromAddressZero : EepromWriteOrder::MarkerLast);
  if (*line.verify && line.all) return RunUpdateAll(ctx, line.args, false);
  if (*line.verify) return RunVerify(ctx, line.files);
  if (*line.wait) return RunWait(ctx, line.waitSeconds);
  if (*line.imageInfo) return RunImageInfo(ctx, line.imageFile);
  if (*line.imageTry) return RunImageTry(ctx, line.imageFile, line.trySeconds);
  // eeprom and image have no test above, so either one without its subcommand would end here.
  return kExitUsage;
}

}  // namespace qm520cli
