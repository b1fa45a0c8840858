// A carried transfer and its outcome as the bytes of one frame each way on a pipe
// (piped_controller.h): the frame's length, four bytes, then its bytes.
#pragma once

#include <optional>
#include <vector>

#include "tests/windows/support/carried_transfer.h"

namespace qm520win {

std::vector<BYTE> EncodeTransfer(const CarriedTransfer& transfer);
std::optional<CarriedTransfer> DecodeTransfer(const std::vector<BYTE>& message);
std::vector<BYTE> EncodeOutcome(const CarriedOutcome& outcome);
std::optional<CarriedOutcome> DecodeOutcome(const std::vector<BYTE>& message);

// One frame on pipe; false when the pipe broke (the other end went away) first.
bool WriteFrame(HANDLE pipe, const std::vector<BYTE>& message);
std::optional<std::vector<BYTE>> ReadFrame(HANDLE pipe);

}  // namespace qm520win
