// A fixture for the passes on the emulated controller: a controller with a blank EEPROM,
// powered on, no faults, an empty log, and a private folder for the files the passes read.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/stand_in_firmware.h"
#include "tests/support/helper_hex.h"
#include "tests/support/emulated_test_env.h"
#include "tests/transfer/hex_lines.h"
#include "tests/transfer/recording_update_view.h"
#include "tests/transfer/temp_folder.h"
#include "channel/driver_channel.h"
#include "updater/transfer/firmware_transfer.h"
#include "updater/transfer/program_folder.h"

using Bytes = std::vector<std::uint8_t>;

// A control transfer as "type request value index [data]", in hex, for readable comparisons.
inline std::string Describe(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                            std::uint16_t index, const Bytes& data) {
  char head[32];
  std::snprintf(head, sizeof head, "%02X %02X %04X %04X [", requestType, request, value, index);
  std::string text = head;
  for (std::size_t i = 0; i < data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
    text += byte;
  }
  return text + "]";
}

inline std::string Describe(const qm520emu::ControlRecord& record) {
  return Describe(record.requestType, record.request, record.value, record.index, record.data);
}

// What the chip receives for the CPU hold and release and for one RAM download.
inline std::string CpuHold() { return Describe(0x40, 0xA0, 0xE600, 0, {1}); }
inline std::string CpuRelease() { return Describe(0x40, 0xA0, 0xE600, 0, {0}); }
inline std::string RamDownload(std::uint16_t address, const Bytes& data) {
  return Describe(0x40, 0xA0, address, 0, data);
}
inline std::string EepromWrite(std::uint16_t address, const Bytes& data) {
  return Describe(0x40, 0xA2, address, 0xBEEF, data);
}
inline std::string EepromRead(std::uint16_t address, const Bytes& data) {
  return Describe(0xC0, 0xA2, address, 0xBEEF, data);
}

// A sample image: count bytes that differ from their neighbours and from a blank EEPROM.
inline Bytes PatternImage(std::size_t count) {
  Bytes image(count);
  for (std::size_t i = 0; i < count; ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return image;
}

// Our helper firmware, which serves the EEPROM request on the chip's core.
inline const std::string kHelperHex = HelperHexText();

class TransferTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!controller().Plugged()) controller().Replug();
    controller().ClearFaults();
    controller().CorruptEepromReadAt(std::nullopt);
    controller().SetHelperReply(0, std::nullopt);
    controller().SetEeprom({});
    controller().PowerCycle();
    controller().ClearLog();
    ClearRecordedBoxes();
  }

  static qm520emu::Controller& controller() { return TestEmulator().controller(0); }

  std::vector<std::string> ControlsSeen() const {
    std::vector<std::string> seen;
    for (const auto& record : controller().Controls()) seen.push_back(Describe(record));
    return seen;
  }

  // Loads the helper firmware so that the EEPROM request is served.
  void StartHelperFirmware() {
    folder.Write(kHelperFirmwareFile, kHelperHex);
    RecordingUpdateView loaderView;
    DownloadVendAx(loaderView, folder.Prefix());
    ASSERT_EQ(controller().GetMode(), qm520emu::Mode::CodeOnCore);
    controller().ClearLog();
  }

  Bytes EepromStart(std::size_t count) const {
    const Bytes eeprom = controller().Eeprom();
    return Bytes(eeprom.begin(), eeprom.begin() + static_cast<std::ptrdiff_t>(count));
  }

  TempFolder folder;
  RecordingUpdateView view;
};
