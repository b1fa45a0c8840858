// What the FX2's core adds to the 8051 and what the differential check cannot see: MPAGE, the
// autopointers, DPS, the interrupt sources and their priorities, timers, the idle skip, the
// FX2's cycle counts and the clock.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "emulator/chip/core/autovector.h"
#include "emulator/chip/core/cpu8051.h"

namespace qm520emu::chip {
namespace {

// One 64 KiB memory for code and data, as the FX2 maps its RAM; SFRs the core does not own are
// recorded.
class FlatBus final : public ChipBus {
 public:
  std::uint8_t FetchCode(std::uint16_t address) override { return memory[address]; }
  std::uint8_t ReadXdata(std::uint16_t address) override { return memory[address]; }
  void WriteXdata(std::uint16_t address, std::uint8_t value) override { memory[address] = value; }
  std::uint8_t ReadSfr(std::uint8_t address) override { return outside_sfrs[address]; }
  void WriteSfr(std::uint8_t address, std::uint8_t value) override { outside_sfrs[address] = value; }

  void Load(std::uint16_t at, std::vector<std::uint8_t> code) { std::copy(code.begin(), code.end(), memory.begin() + at); }

  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
  std::map<std::uint8_t, std::uint8_t> outside_sfrs;
};

struct CoreTest : testing::Test {
  FlatBus bus;
  Cpu8051 core{bus};
  void Steps(unsigned n) {
    for (unsigned i = 0; i < n; ++i) core.Step();
  }
};

TEST_F(CoreTest, MovxThroughRiTakesItsHighByteFromMpage) {
  bus.memory[0x2345] = 0xC3;
  bus.Load(0, {0x75, 0x92, 0x12,  // MOV MPAGE,#0x12
               0x78, 0x34,        // MOV R0,#0x34
               0x74, 0x5A,        // MOV A,#0x5A
               0xF2,              // MOVX @R0,A
               0x75, 0xA0, 0x23,  // MOV IOC(P2),#0x23: not the page on the FX2
               0x75, 0x92, 0x23,  // MOV MPAGE,#0x23
               0x79, 0x45,        // MOV R1,#0x45
               0xE3});            // MOVX A,@R1
  Steps(8);
  EXPECT_EQ(bus.memory[0x1234], 0x5A);
  EXPECT_EQ(core.Sfr(sfr::kAcc), 0xC3);
}

TEST_F(CoreTest, AutopointersStepThroughMemoryAsAutoptrsetupSays) {
  for (unsigned i = 0; i < 4; ++i) bus.memory[0x2000 + i] = static_cast<std::uint8_t>(0x10 + i);
  struct Case {
    std::uint8_t setup;
    std::uint8_t read_at_2000, read_again;  // two reads of XAUTODAT1
    std::uint16_t pointer_after;
  };
  const Case cases[] = {
      {0x07, 0x10, 0x11, 0x2002},  // enabled, both increment
      {0x05, 0x10, 0x10, 0x2000},  // enabled, pointer 1 frozen
  };
  for (const Case& c : cases) {
    core.Reset();
    core.SetSfr(sfr::kAutoptrsetup, c.setup);
    core.SetSfr(sfr::kAutoptrh1, 0x20);
    core.SetSfr(sfr::kAutoptrl1, 0x00);
    bus.Load(0, {0x90, 0xE6, 0x7B,  // MOV DPTR,#XAUTODAT1
                 0xE0, 0xF5, 0x30,  // MOVX A,@DPTR; MOV 0x30,A
                 0xE0, 0xF5, 0x31});
    Steps(5);
    EXPECT_EQ(core.InternalRam()[0x30], c.read_at_2000) << int{c.setup};
    EXPECT_EQ(core.InternalRam()[0x31], c.read_again) << int{c.setup};
    EXPECT_EQ(core.Sfr(sfr::kAutoptrh1) << 8 | core.Sfr(sfr::kAutoptrl1), c.pointer_after) << int{c.setup};
  }
  // A write through XAUTODAT2 lands at pointer 2; with APTREN clear the address is a plain one.
  core.Reset();
  core.SetSfr(sfr::kAutoptrsetup, 0x07);
  core.SetSfr(sfr::kAutoptrh2, 0x30);
  core.SetSfr(sfr::kAutoptrl2, 0x10);
  bus.Load(0, {0x90, 0xE6, 0x7C, 0x74, 0x99, 0xF0, 0xF0, 0x75, 0xAF, 0x00, 0xF0});
  Steps(6);
  EXPECT_EQ(bus.memory[0x3010], 0x99);
  EXPECT_EQ(bus.memory[0x3011], 0x99);
  EXPECT_EQ(bus.memory[0xE67C], 0x99);
  EXPECT_EQ(bus.memory[0x3012], 0x00);
}

TEST_F(CoreTest, DpsSelectsTheSecondDataPointer) {
  bus.Load(0, {0x90, 0x11, 0x22,  // MOV DPTR,#0x1122 (DPTR0)
               0x05, 0x86,        // INC DPS
               0x90, 0x33, 0x44,  // MOV DPTR,#0x3344 (DPTR1)
               0xA3,              // INC DPTR
               0x05, 0x86});      // INC DPS: bit 0 only, back to DPTR0
  Steps(5);
  EXPECT_EQ(core.Sfr(sfr::kDph0) << 8 | core.Sfr(sfr::kDpl0), 0x1122);
  EXPECT_EQ(core.Sfr(sfr::kDph1) << 8 | core.Sfr(sfr::kDpl1), 0x3345);
  EXPECT_EQ(core.Sfr(sfr::kDps), 0x00);
}

TEST_F(CoreTest, SfrsOutsideTheCoreGoToTheBus) {
  bus.outside_sfrs[0xAA] = 0x5C;   // EP2468STAT, the chip's
  bus.Load(0, {0xE5, 0xAA,         // MOV A,EP2468STAT
               0x75, 0xBB, 0x07});  // MOV GPIFTRIG,#7
  Steps(2);
  EXPECT_EQ(core.Sfr(sfr::kAcc), 0x5C);
  EXPECT_EQ(bus.outside_sfrs[0xBB], 0x07);
  EXPECT_FALSE(Cpu8051::OwnsSfr(0xAA));
  EXPECT_TRUE(Cpu8051::OwnsSfr(sfr::kMpage));
}

TEST_F(CoreTest, UsbInterruptVectorsTo0x43UntilFirmwareClearsIt) {
  bus.Load(0, {0x75, 0xE8, 0x01,   // MOV EIE,#EUSB
               0x75, 0xA8, 0x80,   // MOV IE,#EA
               0x80, 0xFE});       // SJMP $
  bus.Load(0x43, {0x75, 0xA1, 0x00,  // MOV INT2CLR,#0: clears EXIF.USBINT
                  0x32});            // RETI
  Steps(3);
  EXPECT_EQ(core.Pc(), 0x0006);
  EXPECT_TRUE(core.Idling());
  core.RaiseInterrupt(InterruptRequest::kUsb);
  EXPECT_NE(core.Sfr(sfr::kExif) & sfr::kUsbint, 0);
  core.Step();  // the entry
  EXPECT_EQ(core.Pc(), 0x0043);
  EXPECT_EQ(core.Sfr(sfr::kSp), 0x09);
  Steps(2);
  EXPECT_EQ(core.Sfr(sfr::kExif) & sfr::kUsbint, 0);
  EXPECT_EQ(core.Pc(), 0x0006);
  Steps(3);
  EXPECT_EQ(core.Pc(), 0x0006);  // nothing pending: no second entry
}

// A memory map that autovectors as the FX2 does: INT2IVEC picks the entry of the jump table.
TEST(CoreAutovector, Int2ReachesTheHandlerInt2ivecNames) {
  struct AutovectoringBus final : ChipBus {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
    std::uint8_t FetchCode(std::uint16_t a) override {
      return AutovectoredCode(a, memory[a], memory[kIntsetup], memory[kInt2ivec], memory[kInt4ivec]);
    }
    std::uint8_t ReadXdata(std::uint16_t a) override { return memory[a]; }
    void WriteXdata(std::uint16_t a, std::uint8_t v) override { memory[a] = v; }
    std::uint8_t ReadSfr(std::uint8_t) override { return 0; }
    void WriteSfr(std::uint8_t, std::uint8_t) override {}
  };
  struct Case {
    std::uint8_t intsetup, int2ivec;
    std::uint16_t reached;
  };
  const Case cases[] = {
      {kAv2en, 0x00, 0x1000},  // SUDAV, the table's first entry
      {kAv2en, 0x10, 0x1010},  // URES
      {0x00, 0x10, 0x1000},    // no autovector: the LJMP as stored
      {kAv4en, 0x10, 0x1000},  // INT4's autovector leaves INT2's alone
  };
  for (const Case& c : cases) {
    AutovectoringBus bus;
    Cpu8051 core(bus);
    const std::vector<std::uint8_t> main_loop = {0x75, 0xE8, 0x01, 0x75, 0xA8, 0x80, 0x80, 0xFE};
    std::copy(main_loop.begin(), main_loop.end(), bus.memory.begin());
    bus.memory[0x43] = 0x02;  // LJMP 0x1000: the low byte is the one autovectoring replaces
    bus.memory[0x44] = 0x10;
    bus.memory[0x45] = 0x00;
    bus.memory[kIntsetup] = c.intsetup;
    bus.memory[kInt2ivec] = c.int2ivec;
    for (int i = 0; i < 3; ++i) core.Step();
    core.RaiseInterrupt(InterruptRequest::kUsb);
    core.Step();  // the entry
    core.Step();  // the LJMP at the vector
    EXPECT_EQ(core.Pc(), c.reached) << "INTSETUP " << int{c.intsetup} << ", INT2IVEC " << int{c.int2ivec};
  }
}

TEST_F(CoreTest, AHighPriorityRequestInterruptsALowOneAndNotTheOtherWayRound) {
  bus.Load(0, {0x75, 0xE8, 0x03,   // MOV EIE,#(EUSB|EI2C)
               0x75, 0xF8, 0x02,   // MOV EIP,#PI2C: I2C high
               0x75, 0xA8, 0x80,   // MOV IE,#EA
               0x80, 0xFE});
  bus.Load(0x43, {0x80, 0xFE});  // the USB handler waits
  bus.Load(0x4B, {0x80, 0xFE});  // so does the I2C one
  Steps(4);
  core.RaiseInterrupt(InterruptRequest::kUsb);
  Steps(2);
  EXPECT_EQ(core.Pc(), 0x0043);
  core.RaiseInterrupt(InterruptRequest::kI2c);
  Steps(2);
  EXPECT_EQ(core.Pc(), 0x004B) << "the high-priority request preempts the low one in service";

  // The other way round: USB stays waiting while the high-priority I2C handler runs.
  core.Reset();
  core.InternalRam().fill(0);
  Steps(4);
  core.RaiseInterrupt(InterruptRequest::kI2c);
  Steps(2);
  EXPECT_EQ(core.Pc(), 0x004B);
  core.RaiseInterrupt(InterruptRequest::kUsb);
  Steps(4);
  EXPECT_EQ(core.Pc(), 0x004B);
}

TEST_F(CoreTest, TimerZeroOverflowsAfterItsCountsAtTwelveClocksAndVectors) {
  bus.Load(0, {0x02, 0x01, 0x00});  // LJMP 0x0100, past the vectors
  bus.Load(0x100, {0x75, 0x89, 0x01,   // MOV TMOD,#1: timer 0, 16 bits
               0x75, 0x8C, 0xFF,   // MOV TH0,#0xFF
               0x75, 0x8A, 0xF0,   // MOV TL0,#0xF0: 16 counts to overflow
               0x75, 0xA8, 0x82,   // MOV IE,#(EA|ET0)
               0xD2, 0x8C,         // SETB TR0
               0x80, 0xFE});
  bus.Load(0x0B, {0x05, 0x40, 0x32});  // INC 0x40; RETI
  Steps(6);
  const std::uint64_t started = core.Cycles();
  // 16 counts of CLKOUT/12 are 48 cycles; the idle skip goes straight to the overflow.
  core.Run(47);
  EXPECT_EQ(core.InternalRam()[0x40], 0);
  core.Run(10);
  EXPECT_EQ(core.InternalRam()[0x40], 1);
  EXPECT_EQ(core.Sfr(sfr::kTcon) & sfr::kTf0, 0) << "TF0 is cleared on vectoring";
  EXPECT_GE(core.Cycles() - started, 48u);
  // The next overflow comes 65536 counts later.
  core.Run(65536 * 3 - 60);
  EXPECT_EQ(core.InternalRam()[0x40], 1);
  core.Run(120);
  EXPECT_EQ(core.InternalRam()[0x40], 2);
}

TEST_F(CoreTest, IdleCodeSkipsTimeAndWakesOnAnInterrupt) {
  // sjmp $ with no timer: a whole slice goes at once, and the owner may sleep.
  bus.Load(0, {0x80, 0xFE});
  EXPECT_EQ(core.Run(48'000'000), 48'000'000u);
  EXPECT_TRUE(core.WaitingForInterrupt());

  // PCON.IDLE: the core stops until an enabled interrupt, then goes on after the instruction
  // that set it.
  core.Reset();
  bus.Load(0, {0x75, 0xE8, 0x01, 0x75, 0xA8, 0x80,  // EUSB, EA
               0x43, 0x87, 0x01,                    // ORL PCON,#IDLE
               0x05, 0x41,                          // INC 0x41
               0x80, 0xFE});
  bus.Load(0x43, {0x75, 0xA1, 0x00, 0x32});
  core.Run(100);
  EXPECT_TRUE(core.WaitingForInterrupt());
  EXPECT_EQ(core.Run(1'000'000), 1'000'000u);
  EXPECT_EQ(core.InternalRam()[0x41], 0);
  core.RaiseInterrupt(InterruptRequest::kUsb);
  core.Run(20);
  EXPECT_EQ(core.InternalRam()[0x41], 1);
  EXPECT_EQ(core.Sfr(sfr::kPcon) & sfr::kIdle, 0);
}

TEST_F(CoreTest, InstructionsTakeTheFx2sCycles) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> code;
    std::uint8_t ckcon;
    std::uint32_t cycles;
  };
  const Case cases[] = {
      {"NOP", {0x00}, 0x01, 1},
      {"A5 (reserved, a NOP)", {0xA5}, 0x01, 1},
      {"MOV A,Rn", {0xE8}, 0x01, 1},
      {"MOV A,direct", {0xE5, 0x30}, 0x01, 2},
      {"MOV direct,direct", {0x85, 0x30, 0x31}, 0x01, 3},
      {"SJMP", {0x80, 0x00}, 0x01, 3},
      {"LJMP", {0x02, 0x00, 0x10}, 0x01, 4},
      {"LCALL", {0x12, 0x00, 0x10}, 0x01, 4},
      {"DJNZ Rn", {0xD8, 0x00}, 0x01, 3},
      {"MUL AB", {0xA4}, 0x01, 5},
      {"MOVC A,@A+DPTR", {0x93}, 0x01, 3},
      {"INC DPTR", {0xA3}, 0x01, 3},
      {"MOVX A,@DPTR, stretch 1 (reset)", {0xE0}, 0x01, 3},
      {"MOVX A,@DPTR, stretch 0", {0xE0}, 0x00, 2},
      {"MOVX @R0,A, stretch 7", {0xF2}, 0x07, 9},
  };
  for (const Case& c : cases) {
    core.Reset();
    core.SetSfr(sfr::kCkcon, c.ckcon);
    bus.Load(0, c.code);
    EXPECT_EQ(core.Step(), c.cycles) << c.name;
  }
}

TEST_F(CoreTest, TimeFollowsTheClockCpucsSelects) {
  bus.Load(0, {0x80, 0xFE});
  core.Run(3);  // 12 clocks at 12 MHz
  EXPECT_EQ(core.ElapsedPicoseconds(), 1'000'000u);
  core.SetClockHz(48'000'000);
  core.Run(12'000'000);  // one second of cycles at 48 MHz
  EXPECT_EQ(core.ElapsedPicoseconds(), 1'000'000'000'000u + 1'000'000u);
  EXPECT_EQ(core.ClockHz(), 48'000'000u);
}

}  // namespace
}  // namespace qm520emu::chip
