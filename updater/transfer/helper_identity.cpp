#include "updater/transfer/helper_identity.h"

#include <cstring>

#include "updater/transfer/device_requests.h"

namespace {

WORD U16At(const BYTE* data, std::size_t at) { return static_cast<WORD>(data[at] | data[at + 1] << 8); }

constexpr unsigned kLargestWriteBlock = 64;
constexpr unsigned kLargestReadBlock = 4096;
constexpr unsigned kSmallestBlock = 16;
// The answer up to the page size.
constexpr std::size_t kIdentityNeeded = 22;

}  // namespace

std::optional<HelperIdentity> ParseHelperIdentity(const BYTE* data, std::size_t length) {
  if (length < kIdentityNeeded || std::memcmp(data, kHelperIdentityTag, kHelperIdentityTagLength) != 0) {
    return std::nullopt;
  }
  HelperIdentity identity;
  identity.versionMajor = data[16];
  identity.versionMinor = data[17];
  identity.blockSize = U16At(data, 18);
  identity.pageSize = U16At(data, 20);
  return identity;
}

std::optional<EepromBlocks> BlocksFor(const HelperIdentity& identity) {
  const unsigned page = identity.pageSize;
  if (page < kSmallestBlock || (page & (page - 1)) != 0 || identity.blockSize < kSmallestBlock) return std::nullopt;
  EepromBlocks blocks;
  blocks.write = page < kLargestWriteBlock ? page : kLargestWriteBlock;
  if (blocks.write > identity.blockSize) return std::nullopt;
  blocks.read = identity.blockSize < kLargestReadBlock ? identity.blockSize : kLargestReadBlock;
  return blocks;
}

bool SendHelperIdentityRequest(BYTE* data, DWORD length, DWORD* received) {
  return SendVendorRead(kHelperIdentityRequest, data, length, received);
}

EepromBlocks HelperBlockQuery::Ask() {
  BYTE answer[kHelperIdentityLength] = {};
  DWORD received = 0;
  std::optional<EepromBlocks> blocks;
  if (SendHelperIdentityRequest(answer, sizeof answer, &received)) {
    if (const auto identity = ParseHelperIdentity(answer, received)) blocks = BlocksFor(*identity);
  } else if (ControllerGone(GetLastError())) {
    // Nothing was said about the helper: the pass's next request fails as well, and its
    // failure is the one to report.
    return EepromBlocks{};
  }
  if (blocks) return *blocks;
  if (!told_ && fallback_) fallback_(HelperFallbackText());
  told_ = true;
  return EepromBlocks{};
}

std::string HelperFallbackText() {
  return "the helper firmware does not tell its EEPROM block sizes (request 0xB0); writing and reading in "
         "16-byte chunks";
}
