// The chip around the core: its memory map as code sees it, CPUCS, the USB interrupt's
// autovector, endpoint 0 answered by code, and the thread that paces the chip.
#include "emulator/chip/fx2_chip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "emulator/chip/chip_thread.h"
#include "emulator/chip/core/sfr_map.h"

namespace qm520emu::chip {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

struct ChipFixture : testing::Test {
  Bytes ram = Bytes(kCodeRamSize, 0), dataRam = Bytes(kDataRamSize, 0), eeprom = Bytes(0x10000, 0xFF);
  Fx2Chip chip{ram, dataRam, eeprom, Ep0Hardware{}};

  void Load(std::uint16_t at, const Bytes& code) { std::copy(code.begin(), code.end(), ram.begin() + at); }
  void RunMicros(int us) { chip.Run(std::chrono::microseconds(us)); }
};

TEST_F(ChipFixture, CodeIsFetchedFromTheSixteenKilobytesOnly) {
  chip.WriteXdata(0xE000, 0x80);  // data RAM takes data...
  chip.WriteXdata(0xE001, 0xFE);
  EXPECT_EQ(chip.ReadXdata(0xE000), 0x80);
  EXPECT_EQ(dataRam[1], 0xFE);
  EXPECT_EQ(chip.FetchCode(0xE000), kOpenBus);  // ...but is no code
  EXPECT_EQ(chip.FetchCode(0x4000), kOpenBus);
  EXPECT_EQ(chip.ReadXdata(0x4000), kOpenBus);
  ram[0x3FFF] = 0x12;
  EXPECT_EQ(chip.FetchCode(0x3FFF), 0x12);
  EXPECT_EQ(chip.ReadXdata(0x3FFF), 0x12);
  // Code that jumps out of RAM runs the open bus (MOV R7,A) until the counter wraps to 0.
  Load(0, {0x02, 0xFF, 0xF0});  // LJMP 0xFFF0
  chip.Core().Reset();
  chip.Core().Step();
  EXPECT_EQ(chip.Core().Pc(), 0xFFF0);
  for (int i = 0; i < 16; ++i) chip.Core().Step();
  EXPECT_EQ(chip.Core().Pc(), 0x0000);
}

TEST_F(ChipFixture, CodeSetsTheClockButNotTheResetBit) {
  // MOV DPTR,#0xE600; MOV A,#0x11; MOVX @DPTR,A; MOVX A,@DPTR; MOV R0,A; SJMP $
  Load(0, {0x90, 0xE6, 0x00, 0x74, 0x11, 0xF0, 0xE0, 0xF8, 0x80, 0xFE});
  chip.ResetCpu();
  RunMicros(10);
  EXPECT_EQ(chip.Core().ClockHz(), 48'000'000u);
  EXPECT_EQ(chip.Core().InternalRam()[0], 0x10) << "CPUCS reads its reset bit as 0 to the code";
}

TEST_F(ChipFixture, Int2AutovectorNamesThePendingUsbSource) {
  chip.WriteXdata(kIntSetup, 0x08);  // AV2EN
  chip.WriteXdata(kUsbIe, usbirq::kSudav | usbirq::kUres);
  chip.Endpoint0().BusReset(true);  // URES, HSGRANT
  EXPECT_EQ(chip.FetchCode(0x0045), 0x10) << "URES is the fifth source";
  chip.Endpoint0().BeginControl({0x40, 0x01, 0, 0, 0}, {}, std::chrono::milliseconds(10));
  chip.Endpoint0().SetRenumerated(true);
  chip.Endpoint0().BeginControl({0x40, 0x01, 0, 0, 0}, {}, std::chrono::milliseconds(10));
  EXPECT_EQ(chip.FetchCode(0x0045), 0x00) << "SUDAV comes first";
  chip.WriteXdata(kIntSetup, 0x00);
  EXPECT_EQ(chip.FetchCode(0x0045), ram[0x45]);
}

// INT2CLR clears the request INT2IVEC names, as writing its bit would, and EXIF.USBINT; one
// still pending asks again.
TEST_F(ChipFixture, Int2clrClearsTheNamedRequestAndOthersAskAgain) {
  struct Case {
    const char* name;
    std::uint8_t usbIe, epIe;
    bool reset, setup;        // the sources raised: URES and HSGRANT, SUTOK and SUDAV
    std::uint8_t usbIrqAfter;  // USBIRQ after one INT2CLR
    bool askedAgain;
  };
  const Case cases[] = {
      {"SUDAV alone", usbirq::kSudav, 0, false, true, usbirq::kSutok, false},
      {"SUDAV before URES", usbirq::kSudav | usbirq::kUres, 0, true, true,
       usbirq::kSutok | usbirq::kUres | usbirq::kHsGrant, true},
      {"URES before HSGRANT", usbirq::kUres | usbirq::kHsGrant, 0, true, false, usbirq::kHsGrant, true},
      {"a masked source stays", usbirq::kSudav, 0, true, true, usbirq::kSutok | usbirq::kUres | usbirq::kHsGrant, false},
      {"nothing enabled", 0, 0, true, false, usbirq::kUres | usbirq::kHsGrant, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.PowerOn();
    chip.Endpoint0().SetRenumerated(true);
    chip.WriteXdata(kUsbIe, c.usbIe);
    if (c.reset) chip.Endpoint0().BusReset(true);
    if (c.setup) chip.Endpoint0().BeginControl({0x40, 0x01, 0, 0, 0}, {}, std::chrono::milliseconds(10));
    chip.Core().SetSfr(sfr::kExif, chip.Core().Sfr(sfr::kExif) & ~sfr::kUsbint);
    chip.Core().SetSfr(sfr::kInt2clr, 0);
    EXPECT_EQ(chip.ReadXdata(kUsbIrq), c.usbIrqAfter);
    EXPECT_EQ((chip.Core().Sfr(sfr::kExif) & sfr::kUsbint) != 0, c.askedAgain);
  }
}

// Firmware that clears its requests with INT2CLR alone (USRP, ixo-usb-jtag) gets every SETUP.
TEST_F(ChipFixture, EverySetupReachesCodeThatClearsWithInt2clr) {
  Load(0, {0x75, 0xE8, 0x01,        // MOV EIE,#EUSB
           0x90, 0xE6, 0x5C, 0x74, 0x01, 0xF0,  // USBIE = SUDAV
           0x75, 0xA8, 0x80,        // MOV IE,#EA
           0x80, 0xFE});            // SJMP $
  Load(0x43, {0x05, 0x30,           // INC 0x30
              0x53, 0x91, 0xEF,     // ANL EXIF,#~USBINT
              0x75, 0xA1, 0x00,     // MOV INT2CLR,#0
              0x32});               // RETI
  chip.Endpoint0().SetRenumerated(true);
  chip.ResetCpu();
  RunMicros(10);
  for (int n = 1; n <= 3; ++n) {
    chip.Endpoint0().BeginControl({0x40, 0x01, 0, 0, 0}, {}, std::chrono::milliseconds(10));
    RunMicros(10);
    EXPECT_EQ(chip.Core().InternalRam()[0x30], n) << "SETUP " << n;
  }
}

TEST_F(ChipFixture, CodeAnswersAVendorRequestThroughEndpointZero) {
  // Polls SUDAV, puts SETUPDAT's wValue low byte into EP0BUF, sends one byte, clears HSNAK.
  Load(0, {0x90, 0xE6, 0x5D,        // MOV DPTR,#USBIRQ
           0xE0, 0x30, 0xE0, 0xFC,  // wait: MOVX A,@DPTR; JNB ACC.0,wait
           0x74, 0x01, 0xF0,        // MOV A,#1; MOVX @DPTR,A (clear SUDAV)
           0x90, 0xE6, 0xBA, 0xE0,  // MOV DPTR,#SETUPDAT+2; MOVX A,@DPTR
           0x90, 0xE7, 0x40, 0xF0,  // MOV DPTR,#EP0BUF; MOVX @DPTR,A
           0x90, 0xE6, 0x8B, 0x74, 0x01, 0xF0,  // MOV DPTR,#EP0BCL; MOV A,#1; MOVX @DPTR,A
           0x90, 0xE6, 0xA0, 0x74, 0x80, 0xF0,  // MOV DPTR,#EP0CS; MOV A,#HSNAK; MOVX @DPTR,A
           0x80, 0xFE});
  chip.Endpoint0().SetRenumerated(true);
  chip.ResetCpu();
  chip.Endpoint0().BeginControl({0xC0, 0xB0, 0x5A, 0, 1}, {}, std::chrono::milliseconds(10));
  RunMicros(100);
  ASSERT_EQ(chip.Endpoint0().Status(), ControlStatus::Done);
  EXPECT_EQ(chip.Endpoint0().TakeResult().data, Bytes{0x5A});
  EXPECT_TRUE(chip.Quiet()) << "the code is in its idle loop";
}

// The thread runs the chip no faster than the wall clock, and sleeps while the chip is quiet.
TEST_F(ChipFixture, TheThreadPacesTheChipAndSleepsWhileItIdles) {
  Load(0, {0x04, 0x80, 0xFD});  // INC A; SJMP back: busy forever
  std::recursive_mutex mutex;
  chip.ResetCpu();
  const std::uint64_t before = chip.Core().ElapsedPicoseconds();
  const auto start = std::chrono::steady_clock::now();
  {
    ChipThread thread(mutex, chip, nullptr);
    {
      std::lock_guard lock(mutex);
      thread.SetCpuRunning(true);
    }
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(mutex);
    const auto wall = std::chrono::steady_clock::now() - start;
    const auto emulated = Picoseconds(chip.Core().ElapsedPicoseconds() - before);
    // Never ahead of the wall clock, but for the instruction under way (4 cycles at most here).
    EXPECT_LE(emulated, wall + std::chrono::microseconds(2)) << "never ahead of the wall clock";
    EXPECT_GT(emulated, Picoseconds(std::chrono::milliseconds(1))) << "it ran";
    EXPECT_FALSE(thread.Sleeping());
    ram[1] = 0x80;  // the loop becomes SJMP $
    ram[2] = 0xFE;
  }
  ChipThread thread(mutex, chip, nullptr);
  {
    std::lock_guard lock(mutex);
    thread.SetCpuRunning(true);
  }
  bool slept = false;
  for (int i = 0; i < 200 && !slept; ++i) {
    std::this_thread::sleep_for(5ms);
    std::lock_guard lock(mutex);
    slept = thread.Sleeping();
  }
  EXPECT_TRUE(slept) << "a chip in SJMP $ costs no CPU";
}

// While the host awaits an answer, the chip may run ahead of the wall clock, by kLead at most,
// so that code answers in its own time rather than at a slice's end; once nothing is awaited it
// is back on the wall clock.
TEST_F(ChipFixture, TheThreadRunsAheadForAnAwaitedAnswerByTheLeadAtMost) {
  Load(0, {0x04, 0x80, 0xFD});  // INC A; SJMP back: busy forever
  std::recursive_mutex mutex;
  bool awaited = true;
  chip.ResetCpu();
  const std::uint64_t before = chip.Core().ElapsedPicoseconds();
  const auto start = std::chrono::steady_clock::now();
  ChipThread thread(mutex, chip, nullptr, nullptr, [&awaited] { return awaited; });
  // The chip's own time against the wall clock's since the start: the lead, less any time the
  // thread lost on a loaded machine (which is not made up).
  const auto ahead = [&] {
    const auto wall = std::chrono::steady_clock::now() - start;
    return Picoseconds(chip.Core().ElapsedPicoseconds() - before) - std::chrono::duration_cast<Picoseconds>(wall);
  };
  const auto lead = std::chrono::duration_cast<Picoseconds>(ChipThread::kLead);
  const Picoseconds instruction = std::chrono::microseconds(2);
  {
    std::lock_guard lock(mutex);
    thread.SetCpuRunning(true);
  }
  Picoseconds most{0};
  for (int i = 0; i < 1000 && most < lead / 2; ++i) {
    std::this_thread::sleep_for(1ms);
    std::lock_guard lock(mutex);
    EXPECT_LE(ahead(), lead + instruction) << "never further ahead than the lead";
    EXPECT_LE(thread.Lead(), ChipThread::kLead + instruction) << "never further ahead than the lead";
    most = std::max(most, std::chrono::duration_cast<Picoseconds>(thread.Lead()));
  }
  EXPECT_GE(most, lead / 2) << "it ran ahead while an answer was awaited";
  {
    std::lock_guard lock(mutex);
    awaited = false;
  }
  std::this_thread::sleep_for(20ms);
  std::lock_guard lock(mutex);
  EXPECT_LE(ahead(), instruction) << "back on the wall clock once nothing is awaited";
  EXPECT_LE(thread.Lead(), instruction) << "back on the wall clock";
}

}  // namespace
}  // namespace qm520emu::chip
