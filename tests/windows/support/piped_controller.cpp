#include "tests/windows/support/piped_controller.h"

#include <utility>

#include "tests/windows/support/carried_transfer_wire.h"

namespace qm520win {
namespace {

constexpr DWORD kPipeBuffer = 1 << 16;

}  // namespace

PipedController::PipedController(std::wstring pipeName, const qm520emu::ControllerConfig& config)
    : pipeName_(std::move(pipeName)), model_(config) {
  // Transfers are synchronous: one still pending when its call ends is given up.
  model_.SetCompletionSink([](qm520emu::UrbToken, qm520emu::Completion) {});
  server_ = std::thread([this] { Serve(); });
}

PipedController::~PipedController() {
  stopping_ = true;
  // Wakes the thread from its wait for a program to connect, until it has seen that it stops.
  while (!stopped_) {
    HANDLE wake = CreateFileW(pipeName_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (wake != INVALID_HANDLE_VALUE) CloseHandle(wake);
    Sleep(5);
  }
  server_.join();
}

void PipedController::AfterTransfer(std::function<void(const CarriedTransfer&)> observer) {
  std::lock_guard lock(observerMutex_);
  observer_ = std::move(observer);
}

void PipedController::Serve() {
  while (!stopping_) {
    HANDLE pipe = CreateNamedPipeW(pipeName_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   1, kPipeBuffer, kPipeBuffer, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
      Sleep(5);  // the last instance is still going away
      continue;
    }
    const bool connected = ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    if (connected && !stopping_) ServeOne(pipe);
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
  }
  stopped_ = true;
}

void PipedController::ServeOne(HANDLE pipe) {
  const auto message = ReadFrame(pipe);
  if (!message) return;
  const auto transfer = DecodeTransfer(*message);
  CarriedOutcome outcome;
  if (transfer) {
    outcome = RunOnModel(model_, nextToken_++, *transfer);
    std::function<void(const CarriedTransfer&)> observer;
    {
      std::lock_guard lock(observerMutex_);
      observer = observer_;
    }
    if (observer) observer(*transfer);
  } else {
    outcome.error = ERROR_INVALID_PARAMETER;
  }
  // The program may be gone by now (killed by the observer, say): nobody reads the outcome.
  if (WriteFrame(pipe, EncodeOutcome(outcome))) FlushFileBuffers(pipe);
}

TransferCarrier PipeCarrier(std::wstring pipeName) {
  return [pipeName = std::move(pipeName)](int, const CarriedTransfer& transfer) {
    CarriedOutcome failed;
    failed.error = ERROR_GEN_FAILURE;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    // The controller serves one program at a time; the others wait for its next instance.
    for (int attempt = 0; attempt < 2000 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
      pipe = CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (pipe == INVALID_HANDLE_VALUE) Sleep(5);
    }
    if (pipe == INVALID_HANDLE_VALUE) return failed;
    std::optional<std::vector<BYTE>> reply;
    if (WriteFrame(pipe, EncodeTransfer(transfer))) reply = ReadFrame(pipe);
    CloseHandle(pipe);
    const auto outcome = reply ? DecodeOutcome(*reply) : std::nullopt;
    return outcome ? *outcome : failed;
  };
}

}  // namespace qm520win
