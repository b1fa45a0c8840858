/*
 * Joins a fixed prefix and a decimal DWORD, and reads the number back by stripping that same
 * prefix.
 */
#include "channel/error_code_text.h"

namespace {

constexpr std::string_view kPrefix = "Error code = ";
// The most digits a DWORD has in decimal.
constexpr std::size_t kMaxDigits = 10;

}  // namespace

std::string ErrorCodeText(DWORD code) { return std::string(kPrefix) + std::to_string(code); }

std::optional<DWORD> ErrorCodeIn(std::string_view text) {
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view digits = text.substr(kPrefix.size());
  // Ten digits reach at most 9999999999, so the sum below cannot overflow; 4294967296 gets past
  // this line and fails the 32-bit check.
  if (digits.empty() || digits.size() > kMaxDigits) return std::nullopt;
  unsigned long long code = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return std::nullopt;
    code = code * 10 + static_cast<unsigned>(digit - '0');
  }
  if (code > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<DWORD>(code);
}
