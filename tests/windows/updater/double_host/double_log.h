// The record of a run of the shipped updater over the driver double, as a text file of one
// line per entry, and read back by the test:
//   open PATH ACCESS SHARE DISPOSITION FLAGS SA TEMPLATE HANDLE OK ERROR
//   request HANDLE CODE RECORD DATABUFFER DATALENGTH SENT RETURNED BYTESRETURNED OVERLAPPED OK ERROR
//   close HANDLE OK
//   query FIRST END        (the calls [FIRST, END) were made inside one qmQuery)
//   eeprom BYTES           (its first 256)
//   winusb C TRANSFERS BYTES  (per WinUSB controller C: its transfers, its EEPROM's first 256)
//   winusb-handles N       (WinUSB device files, interfaces and device sets left open)
//   winusb-listings N      (requests for SetupAPI's device list)
//   open-links N
// Numbers are hexadecimal, byte strings are hexadecimal digits ("-" for none).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tests/windows/support/driver_double.h"
#include "tests/windows/support/winusb_double.h"

namespace qm520win {

class DoubleLog {
 public:
  void AddQuery(std::size_t first, std::size_t end) { queries_.emplace_back(first, end); }
  // Writes the doubles' calls and state to path (winusb: null when there was none).
  void Write(const std::string& path, DriverDouble& driver, WinUsbDouble* winusb = nullptr) const;

 private:
  std::vector<std::pair<std::size_t, std::size_t>> queries_;
};

struct DoubleRun {
  std::vector<DriverCall> calls;
  std::vector<std::pair<std::size_t, std::size_t>> queries;
  std::vector<BYTE> eeprom;
  struct WinUsbController {
    int transfers = 0;
    std::vector<BYTE> eeprom;
  };
  std::vector<WinUsbController> winusb;  // empty without the WinUSB double
  int winusbHandles = 0;
  int winusbListings = 0;
  int openLinks = -1;
  // The calls made outside qmQuery: the program's own.
  std::vector<DriverCall> ProgramCalls() const;
};

// Reads a file that DoubleLog wrote; false when it is missing or malformed.
bool ReadDoubleLog(const std::string& path, DoubleRun& run);

}  // namespace qm520win
