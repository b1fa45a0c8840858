// A controller model that several programs share, for tests that need more than one process on
// one controller (a program killed in the middle of an exchange, the next one after it): the
// model lives in the test's process, and the WinUSB doubles of other programs carry their
// transfers to it over a named pipe (PipeCarrier). Transfers run one at a time, in the order
// they come, on the controller's own thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "emulator/controller_model.h"
#include "tests/windows/support/carried_transfer.h"

namespace qm520win {

class PipedController {
 public:
  explicit PipedController(std::wstring pipeName, const qm520emu::ControllerConfig& config = {});
  ~PipedController();  // stops serving
  PipedController(const PipedController&) = delete;
  PipedController& operator=(const PipedController&) = delete;

  const std::wstring& PipeName() const { return pipeName_; }
  qm520emu::ControllerModel& Model() { return model_; }
  // Called on the controller's thread after each transfer ran on the model and before its
  // outcome goes back to the program that sent it.
  void AfterTransfer(std::function<void(const CarriedTransfer&)> observer);

 private:
  void Serve();
  void ServeOne(HANDLE pipe);

  std::wstring pipeName_;
  qm520emu::ControllerModel model_;
  qm520emu::UrbToken nextToken_ = 1;
  std::mutex observerMutex_;
  std::function<void(const CarriedTransfer&)> observer_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stopped_{false};
  std::thread server_;
};

// The carrier a WinUSB double hands its transfers to (WinUsbDouble::CarryTransfers): each one
// goes to the piped controller that pipeName serves, whichever controller of the double it was
// for. A pipe that cannot be reached fails the transfer with ERROR_GEN_FAILURE.
TransferCarrier PipeCarrier(std::wstring pipeName);

}  // namespace qm520win
