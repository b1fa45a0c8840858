#include "tests/windows/updater/double_host/double_log.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qm520win {
namespace {

constexpr std::size_t kLoggedEepromBytes = 256;

// Two digits per byte, so 0x0A 0xFF becomes "0aff". Nothing at all becomes "-", because an empty
// field would vanish between the blanks and shift every field after it.
std::string Hex(const std::vector<BYTE>& bytes) {
  if (bytes.empty()) return "-";
  std::string text;
  // Two digits and the terminating null.
  char digits[3];
  for (BYTE b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    text += digits;
  }
  return text;
}

// The reverse of Hex: "0aff" gives 0x0A and 0xFF. A pair that does not start with a hexadecimal
// digit makes std::stoul throw, which ReadDoubleLog turns into false.
std::vector<BYTE> Bytes(const std::string& text) {
  std::vector<BYTE> bytes;
  if (text == "-") return bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Going through a word and std::stoull makes a missing field throw, as the word stays empty, where
// a plain read from the stream would only set its fail state.
unsigned long long Number(std::istream& in) {
  std::string word;
  in >> word;
  return std::stoull(word, nullptr, 16);
}

}  // namespace

void DoubleLog::Write(const std::string& path, DriverDouble& driver, WinUsbDouble* winusb) const {
  if (path.empty()) return;
  std::ostringstream out;
  out << std::hex;
  for (const DriverCall& call : driver.Calls()) {
    const auto handle = reinterpret_cast<std::uintptr_t>(call.handle);
    switch (call.kind) {
      case DriverCall::Kind::Open:
        out << "open " << call.path << ' ' << call.access << ' ' << call.share << ' ' << call.disposition << ' '
            << call.flags << ' ' << call.securityAttributes << ' ' << call.templateFile << ' ' << handle;
        break;
      case DriverCall::Kind::Request:
        out << "request " << handle << ' ' << call.code << ' ' << Hex(call.record) << ' ' << call.dataBuffer << ' '
            << call.dataLength << ' ' << Hex(call.dataSent) << ' ' << Hex(call.dataReturned) << ' '
            << call.bytesReturnedGiven << ' ' << call.overlapped;
        break;
      case DriverCall::Kind::Close:
        out << "close " << handle;
        break;
    }
    if (call.kind != DriverCall::Kind::Close) out << ' ' << call.succeeded << ' ' << call.error;
    else out << ' ' << call.succeeded;
    out << '\n';
  }
  for (const auto& [first, end] : queries_) out << "query " << first << ' ' << end << '\n';
  // The start of the EEPROM, where every image of the tests lies.
  std::vector<BYTE> eeprom = driver.ControllerCount() > 0 ? driver.Model().EepromAtProcessEnd() : std::vector<BYTE>{};
  eeprom.resize(std::min<std::size_t>(eeprom.size(), kLoggedEepromBytes));
  out << "eeprom " << Hex(eeprom) << '\n';
  if (winusb != nullptr) {
    std::vector<int> transfers;
    for (const WinUsbCall& call : winusb->Transfers()) {
      if (call.controller < 0) continue;
      transfers.resize(std::max<std::size_t>(transfers.size(), static_cast<std::size_t>(call.controller) + 1));
      ++transfers[static_cast<std::size_t>(call.controller)];
    }
    for (int c = 0; c < winusb->ControllerCount(); ++c) {
      std::vector<BYTE> bytes = winusb->Model(c).EepromAtProcessEnd();
      bytes.resize(std::min<std::size_t>(bytes.size(), kLoggedEepromBytes));
      out << "winusb " << c << ' ' << (static_cast<std::size_t>(c) < transfers.size() ? transfers[c] : 0) << ' '
          << Hex(bytes) << '\n';
    }
    out << "winusb-handles " << winusb->OpenHandles() << '\n';
    out << "winusb-listings " << winusb->Listings() << '\n';
  }
  out << "open-links " << driver.OpenLinks() << '\n';
  // Win32 calls alone: the process is ending.
  const std::string text = out.str();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// Keeps the calls in their order and drops those inside a query's half-open range: with the query
// {2, 5}, calls 2, 3 and 4 go and call 5 stays.
std::vector<DriverCall> DoubleRun::ProgramCalls() const {
  std::vector<DriverCall> own;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    bool inQuery = false;
    for (const auto& [first, end] : queries) inQuery = inQuery || (i >= first && i < end);
    if (!inQuery) own.push_back(calls[i]);
  }
  return own;
}

bool ReadDoubleLog(const std::string& path, DoubleRun& run) {
  std::ifstream in(path);
  if (!in) return false;
  // Entries of an earlier read must not mix with this one. A file that cannot be opened leaves run
  // as it was; a malformed one leaves in it what was read up to the bad line.
  run = DoubleRun{};
  std::string line;
  bool ended = false;
  // Number and Bytes report a bad field by throwing, so one handler covers every kind of line.
  try {
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string kind;
      fields >> kind;
      DriverCall call;
      if (kind == "open") {
        call.kind = DriverCall::Kind::Open;
        fields >> call.path;
        call.access = static_cast<DWORD>(Number(fields));
        call.share = static_cast<DWORD>(Number(fields));
        call.disposition = static_cast<DWORD>(Number(fields));
        call.flags = static_cast<DWORD>(Number(fields));
        call.securityAttributes = Number(fields) != 0;
        call.templateFile = Number(fields) != 0;
        call.handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(Number(fields)));
      } else if (kind == "request") {
        call.kind = DriverCall::Kind::Request;
        call.handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(Number(fields)));
        call.code = static_cast<DWORD>(Number(fields));
        std::string bytes;
        fields >> bytes;
        call.record = Bytes(bytes);
        call.dataBuffer = Number(fields) != 0;
        call.dataLength = static_cast<DWORD>(Number(fields));
        fields >> bytes;
        call.dataSent = Bytes(bytes);
        fields >> bytes;
        call.dataReturned = Bytes(bytes);
        call.bytesReturnedGiven = Number(fields) != 0;
        call.overlapped = Number(fields) != 0;
      } else if (kind == "close") {
        call.kind = DriverCall::Kind::Close;
        call.handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(Number(fields)));
        call.succeeded = Number(fields) != 0;
        run.calls.push_back(call);
        // The shared end of the loop would look for an error field that this line lacks, and
        // throw.
        continue;
      } else if (kind == "query") {
        // Read in a statement of its own: as two arguments of one call, the fields could be read
        // in either order.
        const std::size_t first = static_cast<std::size_t>(Number(fields));
        run.queries.emplace_back(first, static_cast<std::size_t>(Number(fields)));
        continue;
      } else if (kind == "eeprom") {
        std::string bytes;
        fields >> bytes;
        run.eeprom = Bytes(bytes);
        continue;
      } else if (kind == "winusb") {
        // The index is read past and dropped; Write numbers the controllers from 0 in order, so
        // the place in run.winusb says the same.
        Number(fields);
        DoubleRun::WinUsbController controller;
        controller.transfers = static_cast<int>(Number(fields));
        std::string bytes;
        fields >> bytes;
        controller.eeprom = Bytes(bytes);
        run.winusb.push_back(controller);
        continue;
      } else if (kind == "winusb-listings") {
        run.winusbListings = static_cast<int>(Number(fields));
        continue;
      } else if (kind == "winusb-handles") {
        run.winusbHandles = static_cast<int>(Number(fields));
        continue;
      } else if (kind == "open-links") {
        run.openLinks = static_cast<int>(Number(fields));
        ended = true;
        continue;
      } else {
        // An unknown first word, or a blank line, makes the whole file malformed.
        return false;
      }
      // Open and request lines share these two closing fields.
      call.succeeded = Number(fields) != 0;
      call.error = static_cast<DWORD>(Number(fields));
      run.calls.push_back(call);
    }
  } catch (const std::exception&) {
    return false;
  }
  return ended;
}

}  // namespace qm520win
