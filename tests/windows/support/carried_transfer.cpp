#include "tests/windows/support/carried_transfer.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

namespace qm520win {
namespace {

DWORD ErrorOf(int status) {
  switch (status) {
    case 0: return ERROR_SUCCESS;
    case -ENODEV: return kWinUsbGoneError;
    case -EOVERFLOW: return ERROR_MORE_DATA;
    default: return ERROR_GEN_FAILURE;  // a stall, and whatever else the device did wrong
  }
}

}  // namespace

CarriedOutcome RunOnModel(qm520emu::ControllerModel& model, qm520emu::UrbToken token,
                          const CarriedTransfer& transfer) {
  CarriedOutcome outcome;
  if (!model.Plugged()) {
    outcome.error = kWinUsbGoneError;
    return outcome;
  }
  // Code on the chip's core answers on its own thread: wait for it as the pipe's timeout would.
  std::unique_lock<std::recursive_mutex> lock(model.Mutex());
  std::optional<qm520emu::Completion> completion;
  if (transfer.control) {
    const WINUSB_SETUP_PACKET& setup = transfer.setup;
    const qm520emu::SetupPacket packet{setup.RequestType, setup.Request, setup.Value, setup.Index, setup.Length};
    completion = model.SubmitControl(token, packet, transfer.dataSent);
  } else {
    completion = model.SubmitBulk(token, transfer.pipe, transfer.dataSent, transfer.inLength);
  }
  if (!completion && model.WaitsForCode(token)) completion = model.AwaitCompletion(token, kCodeAnswerTimeout);
  if (!completion) {
    model.Cancel(token);
    outcome.error = ERROR_SEM_TIMEOUT;
    return outcome;
  }
  const std::size_t copied = std::min<std::size_t>(completion->data.size(), transfer.inLength);
  outcome.dataReturned.assign(completion->data.begin(), completion->data.begin() + copied);
  outcome.moved = static_cast<ULONG>(completion->data.empty() ? completion->actual : copied);
  outcome.error = ErrorOf(completion->status);
  return outcome;
}

}  // namespace qm520win
