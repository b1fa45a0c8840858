#include "tests/windows/support/carried_transfer_wire.h"

#include <cstring>

namespace qm520win {
namespace {

// The fixed fields, then the data.
struct TransferHeader {
  BYTE control;
  WINUSB_SETUP_PACKET setup;
  UCHAR pipe;
  ULONG inLength;
};

struct OutcomeHeader {
  DWORD error;
  ULONG moved;
};

template <typename Header>
std::vector<BYTE> Encode(const Header& header, const std::vector<BYTE>& data) {
  std::vector<BYTE> message(sizeof header + data.size());
  std::memcpy(message.data(), &header, sizeof header);
  if (!data.empty()) std::memcpy(message.data() + sizeof header, data.data(), data.size());
  return message;
}

template <typename Header>
bool Decode(const std::vector<BYTE>& message, Header& header, std::vector<BYTE>& data) {
  if (message.size() < sizeof header) return false;
  std::memcpy(&header, message.data(), sizeof header);
  data.assign(message.begin() + sizeof header, message.end());
  return true;
}

constexpr DWORD kLargestFrame = 1 << 20;

bool WriteAll(HANDLE pipe, const BYTE* data, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(pipe, data, size, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool ReadAll(HANDLE pipe, BYTE* data, DWORD size) {
  while (size > 0) {
    DWORD read = 0;
    if (!ReadFile(pipe, data, size, &read, nullptr) || read == 0) return false;
    data += read;
    size -= read;
  }
  return true;
}

}  // namespace

bool WriteFrame(HANDLE pipe, const std::vector<BYTE>& message) {
  const DWORD size = static_cast<DWORD>(message.size());
  return WriteAll(pipe, reinterpret_cast<const BYTE*>(&size), sizeof size) && WriteAll(pipe, message.data(), size);
}

std::optional<std::vector<BYTE>> ReadFrame(HANDLE pipe) {
  DWORD size = 0;
  if (!ReadAll(pipe, reinterpret_cast<BYTE*>(&size), sizeof size) || size > kLargestFrame) return std::nullopt;
  std::vector<BYTE> message(size);
  if (!ReadAll(pipe, message.data(), size)) return std::nullopt;
  return message;
}

std::vector<BYTE> EncodeTransfer(const CarriedTransfer& transfer) {
  const TransferHeader header{transfer.control ? BYTE{1} : BYTE{0}, transfer.setup, transfer.pipe, transfer.inLength};
  return Encode(header, transfer.dataSent);
}

std::optional<CarriedTransfer> DecodeTransfer(const std::vector<BYTE>& message) {
  TransferHeader header{};
  CarriedTransfer transfer;
  if (!Decode(message, header, transfer.dataSent)) return std::nullopt;
  transfer.control = header.control != 0;
  transfer.setup = header.setup;
  transfer.pipe = header.pipe;
  transfer.inLength = header.inLength;
  return transfer;
}

std::vector<BYTE> EncodeOutcome(const CarriedOutcome& outcome) {
  return Encode(OutcomeHeader{outcome.error, outcome.moved}, outcome.dataReturned);
}

std::optional<CarriedOutcome> DecodeOutcome(const std::vector<BYTE>& message) {
  OutcomeHeader header{};
  CarriedOutcome outcome;
  if (!Decode(message, header, outcome.dataReturned)) return std::nullopt;
  outcome.error = header.error;
  outcome.moved = header.moved;
  return outcome;
}

}  // namespace qm520win
