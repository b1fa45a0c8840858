/*
 * Turns the result of an image trial into a verdict and into the texts shown for it. IdsInTable is
 * the shared test: JudgeTrial combines it with the answered query, while UnreachableIdsFault looks
 * at the ids alone. An image with known ids that leaves the query unanswered is therefore
 * SomethingElse, yet gives no fault.
 */
#include "cli/image/image_trial_verdict.h"

#include <algorithm>
#include <cstdio>

namespace qm520cli {

bool IdsInTable(const qm520emu::TrialResult& trial, const std::vector<usb::UsbId>& table) {
  const usb::UsbId ids{trial.vendorId, trial.productId};
  return std::find(table.begin(), table.end(), ids) != table.end();
}

TrialVerdict JudgeTrial(const qm520emu::TrialResult& trial, const std::vector<usb::UsbId>& table) {
  // Connection is tested first, so the ids and query of a trial that did not connect have no say
  // in the verdict.
  if (!trial.connected) return TrialVerdict::NotConnected;
  return IdsInTable(trial, table) && trial.query.answered ? TrialVerdict::Controller : TrialVerdict::SomethingElse;
}

const char* TrialVerdictName(TrialVerdict verdict) {
  switch (verdict) {
    case TrialVerdict::Controller: return "controller";
    case TrialVerdict::SomethingElse: return "other";
    case TrialVerdict::NotConnected: break;
  }
  return "not_connected";
}

std::string IdText(std::uint16_t vendorId, std::uint16_t productId) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", vendorId, productId);
  return text;
}

std::string IdTableText(const std::vector<usb::UsbId>& table) {
  std::string text;
  // The separator goes before each entry except the first, when text is still empty. An empty
  // table gives an empty string.
  for (const auto& id : table) text += (text.empty() ? "" : ", ") + IdText(id.vendorId, id.productId);
  return text;
}

std::optional<std::string> UnreachableIdsFault(const std::string& imageName, const qm520emu::TrialResult& trial,
                                               const std::vector<usb::UsbId>& table) {
  if (!trial.connected || IdsInTable(trial, table)) return std::nullopt;
  return imageName + " enumerates as " + IdText(trial.vendorId, trial.productId) +
         " on the emulated chip, which the id table (" + IdTableText(table) +
         ") does not hold: once it is written and the controller is switched off and on, qm520 and the "
         "library no longer find it (QM520_USB_IDS adds ids)";
}

}  // namespace qm520cli
