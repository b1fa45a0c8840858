// What qm520 makes of an image tried on the emulated chip: connected as a controller that qm520
// finds (ids the id table holds, the query answered), connected as something else, or not
// connected within the time given (inconclusive: a real controller's firmware may wait on its
// board). update refuses the one certain fault among them: ids the table does not hold.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "emulator/image_trial.h"
#include "platform/usb_common/usb_settings.h"

namespace qm520cli {

enum class TrialVerdict { Controller, SomethingElse, NotConnected };

bool IdsInTable(const qm520emu::TrialResult& trial, const std::vector<usb::UsbId>& table);
TrialVerdict JudgeTrial(const qm520emu::TrialResult& trial, const std::vector<usb::UsbId>& table);
// "controller", "other", "not_connected".
const char* TrialVerdictName(TrialVerdict verdict);

// "04b4:8613".
std::string IdText(std::uint16_t vendorId, std::uint16_t productId);
// "04b4:8613, 1234:5678".
std::string IdTableText(const std::vector<usb::UsbId>& table);

// The refusal of an image that connected with ids the table does not hold (what the user meets
// after writing it, and the override); nothing when the trial gives no such certainty.
std::optional<std::string> UnreachableIdsFault(const std::string& imageName, const qm520emu::TrialResult& trial,
                                               const std::vector<usb::UsbId>& table);

}  // namespace qm520cli
