// Endpoint 0: firmware's registers on one side, the host's control transfers on the other.
#include "emulator/chip/ep0.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qm520emu::chip {
namespace {

using namespace std::chrono_literals;

constexpr Picoseconds kTimeout = 100ms;

class Ep0Test : public ::testing::Test {
 protected:
  Ep0Test() : memory_(0x10000, 0), ep0_(Hardware()) { ep0_.Reset(); }

  Ep0Hardware Hardware() {
    Ep0Hardware hardware;
    hardware.defaultDescriptor = [this](std::uint8_t type, std::uint8_t index, std::uint16_t) {
      descriptorAsks_.push_back(type << 8 | index);
      return type == 1 ? std::optional(std::vector<std::uint8_t>(18, 0x12)) : std::nullopt;
    };
    hardware.firmwareLoad = [this](std::uint16_t address, std::span<std::uint8_t> data, bool in) {
      if (address + data.size() > 0x4000)
        return false;
      for (std::size_t i = 0; i < data.size(); ++i) {
        if (in)
          data[i] = memory_[address + i];
        else
          memory_[address + i] = data[i];
      }
      return true;
    };
    hardware.readMemory = [this](std::uint16_t address) { return memory_[address]; };
    return hardware;
  }

  // Firmware that runs as the chip's ReNumerated code.
  void Renumerate() { ep0_.Write(kUsbCs, usbcs::kRenum); }
  void Begin(SetupPacket setup, std::vector<std::uint8_t> out = {}) { ep0_.BeginControl(setup, std::move(out), kTimeout); }
  void LoadIn(const std::vector<std::uint8_t>& packet) {
    for (std::size_t i = 0; i < packet.size(); ++i)
      ep0_.Write(static_cast<std::uint16_t>(kEp0Buf + i), packet[i]);
    ep0_.Write(kEp0Bch, 0);
    ep0_.Write(kEp0Bcl, static_cast<std::uint8_t>(packet.size()));
  }
  void AckStatus() { ep0_.Write(kEp0Cs, ep0cs::kHsNak); }
  std::uint8_t Ep0Cs() const { return ep0_.Read(kEp0Cs); }

  std::vector<std::uint8_t> memory_;
  std::vector<int> descriptorAsks_;
  Ep0 ep0_;
};

const SetupPacket kVendorIn{0xC0, 0xA2, 0x1234, 0, 100};
const SetupPacket kVendorOut{0x40, 0xA2, 0x0000, 0, 70};

TEST_F(Ep0Test, ASetupPacketLandsInSetupdatAndRaisesSudav) {
  Renumerate();
  Begin(kVendorIn);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(ep0_.Read(static_cast<std::uint16_t>(kSetupDat + i)), kVendorIn.Bytes()[i]);
  EXPECT_EQ(ep0_.Read(kUsbIrq), usbirq::kSudav | usbirq::kSutok);
  EXPECT_EQ(Ep0Cs() & ep0cs::kHsNak, ep0cs::kHsNak);
  EXPECT_FALSE(ep0_.TakeInterruptRequest()) << "USBIE enables nothing yet";
  ep0_.Write(kUsbIe, usbirq::kSudav);
  EXPECT_TRUE(ep0_.TakeInterruptRequest()) << "enabling a raised bit requests the interrupt";
  ep0_.Write(kUsbIrq, usbirq::kSudav);
  EXPECT_EQ(ep0_.Read(kUsbIrq), usbirq::kSutok) << "a bit clears by writing 1 to it";
  Begin(kVendorIn);
  EXPECT_TRUE(ep0_.TakeInterruptRequest());
  EXPECT_EQ(ep0_.Status(), ControlStatus::Pending);
}

class RecordingCore final : public ChipCore {
 public:
  void RaiseInterrupt(InterruptRequest request) override { raised.push_back(request); }
  std::uint64_t Cycles() const override { return 0; }
  std::uint32_t ClockHz() const override { return 48'000'000; }
  void SetClockHz(std::uint32_t) override {}
  std::uint64_t ElapsedPicoseconds() const override { return 0; }
  std::vector<InterruptRequest> raised;
};

TEST_F(Ep0Test, UsbInterruptsAskOncePerNewSourceAndAgainWhileOthersWait) {
  RecordingCore core;
  ep0_.SetInterruptSink(&core);
  Renumerate();
  ep0_.Write(kUsbIe, usbirq::kSudav | usbirq::kEp0Ack | usbirq::kUres);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::size_t requests;  // raised on the core so far
  };
  const Step steps[] = {
      {"a SETUP raises SUDAV (SUTOK is not enabled)", [&] { Begin({0x40, 0xA2, 0, 0, 0}); }, 1},
      {"a second SETUP while SUDAV is pending", [&] { Begin({0x40, 0xA2, 0, 0, 0}); }, 1},
      {"the status stage raises EP0ACK", [&] { AckStatus(); }, 2},
      {"clearing SUDAV while EP0ACK waits", [&] { ep0_.Write(kUsbIrq, usbirq::kSudav); }, 3},
      {"clearing SUTOK, which is not enabled", [&] { ep0_.Write(kUsbIrq, usbirq::kSutok); }, 3},
      {"clearing the last one", [&] { ep0_.Write(kUsbIrq, usbirq::kEp0Ack); }, 3},
      {"a bus reset", [&] { ep0_.BusReset(); }, 4},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(core.raised.size(), step.requests) << step.what;
  }
  EXPECT_EQ(std::count(core.raised.begin(), core.raised.end(), InterruptRequest::kUsb), 4);
}

TEST_F(Ep0Test, AnInDataStageThroughEp0buf) {
  Renumerate();
  Begin(kVendorIn);
  std::vector<std::uint8_t> first(64), second(36);
  for (std::size_t i = 0; i < 64; ++i) first[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < 36; ++i) second[i] = static_cast<std::uint8_t>(0x80 + i);
  LoadIn(first);
  EXPECT_FALSE(Ep0Cs() & ep0cs::kBusy) << "the host took the packet";
  EXPECT_EQ(ep0_.TakeEndpointInterrupts(), epirq::kEp0In);
  LoadIn(second);
  ep0_.Advance(1ms);
  EXPECT_EQ(ep0_.Status(), ControlStatus::Pending) << "the status stage waits for HSNAK";
  AckStatus();
  ASSERT_EQ(ep0_.Status(), ControlStatus::Done);
  EXPECT_TRUE(ep0_.Read(kUsbIrq) & usbirq::kEp0Ack);
  const ControlResult result = ep0_.TakeResult();
  std::vector<std::uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(result.data, expected);
  EXPECT_EQ(ep0_.Status(), ControlStatus::Idle);
}

TEST_F(Ep0Test, AShortPacketEndsTheInDataStage) {
  Renumerate();
  Begin(kVendorIn);
  AckStatus();  // early, as much firmware does: the status stage follows the data
  LoadIn({1, 2, 3});
  ASSERT_EQ(ep0_.Status(), ControlStatus::Done);
  EXPECT_EQ(ep0_.TakeResult().data, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(Ep0Test, AnOutDataStageInPackets) {
  Renumerate();
  std::vector<std::uint8_t> out(70);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 3);
  Begin(kVendorOut, out);
  EXPECT_EQ(ep0_.TakeEndpointInterrupts(), 0) << "nothing comes before firmware arms the endpoint";
  std::vector<std::uint8_t> received;
  for (std::size_t expectedLength : {64u, 6u}) {
    ep0_.Write(kEp0Bcl, 0);  // arm
    EXPECT_FALSE(Ep0Cs() & ep0cs::kBusy);
    EXPECT_EQ(ep0_.TakeEndpointInterrupts(), epirq::kEp0Out);
    ASSERT_EQ(ep0_.Read(kEp0Bcl), expectedLength);
    for (std::size_t i = 0; i < expectedLength; ++i)
      received.push_back(ep0_.Read(static_cast<std::uint16_t>(kEp0Buf + i)));
  }
  EXPECT_EQ(ep0_.Status(), ControlStatus::Pending);
  AckStatus();
  EXPECT_EQ(ep0_.Status(), ControlStatus::Done);
  EXPECT_EQ(received, out);
}

TEST_F(Ep0Test, SudptrSendsADescriptorByItsOwnLength) {
  struct Case {
    const char* name;
    std::uint8_t type;
    std::uint16_t wLength;
    std::size_t expected;
  };
  // At 0x1000: a 9-byte header claiming wTotalLength 100 (or bLength 18 for other types).
  for (std::size_t i = 0; i < 0x100; ++i) memory_[0x1000 + i] = static_cast<std::uint8_t>(i);
  memory_[0x1000] = 18;
  memory_[0x1002] = 100;
  memory_[0x1003] = 0;
  const Case cases[] = {
      {"device, asked for 64", 1, 64, 18},
      {"device, asked for 8", 1, 8, 8},
      {"configuration, asked for 9", 2, 9, 9},
      {"configuration, asked for all", 2, 255, 100},
      {"other-speed configuration", 7, 0xFFFF, 100},
      {"string", 3, 255, 18},
  };
  Renumerate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Begin({0x80, 6, static_cast<std::uint16_t>(c.type << 8), 0, c.wLength});
    ep0_.Write(kSudPtrH, 0x10);
    ep0_.Write(kSudPtrL, 0x00);
    AckStatus();
    ep0_.Advance(1us);
    ASSERT_EQ(ep0_.Status(), ControlStatus::Done);
    const ControlResult result = ep0_.TakeResult();
    ASSERT_EQ(result.data.size(), c.expected);
    EXPECT_EQ(result.data[1], 1);
    EXPECT_EQ(result.data.back(), c.expected > 3 ? static_cast<std::uint8_t>(c.expected - 1) : result.data.back());
    EXPECT_FALSE(Ep0Cs() & ep0cs::kBusy);
  }
}

TEST_F(Ep0Test, AStallEndsTheTransferAndTheNextSetupClearsIt) {
  Renumerate();
  for (const SetupPacket& setup : {kVendorIn, kVendorOut, SetupPacket{0x40, 0xA3, 0, 0, 0}}) {
    Begin(setup);
    ep0_.Write(kEp0Cs, ep0cs::kStall | ep0cs::kHsNak);
    EXPECT_EQ(ep0_.Status(), ControlStatus::Stalled);
    EXPECT_TRUE(ep0_.TakeResult().data.empty());
    EXPECT_TRUE(Ep0Cs() & ep0cs::kStall);
  }
  Begin(kVendorIn);
  EXPECT_FALSE(Ep0Cs() & ep0cs::kStall);
  EXPECT_EQ(ep0_.Status(), ControlStatus::Pending);
}

TEST_F(Ep0Test, FirmwareThatNeverAnswersTimesOutInEmulatedTime) {
  Renumerate();
  Begin(kVendorIn);
  ep0_.Advance(kTimeout - 1ns);
  EXPECT_EQ(ep0_.Status(), ControlStatus::Pending);
  ep0_.Advance(1ns);
  EXPECT_EQ(ep0_.Status(), ControlStatus::TimedOut);
  // An answer after the timeout changes nothing; the next SETUP starts afresh.
  LoadIn({1});
  AckStatus();
  EXPECT_EQ(ep0_.TakeResult().status, ControlStatus::TimedOut);
  // Half answered: data came, the status stage never did.
  Begin({0xC0, 0xA2, 0, 0, 2});
  LoadIn({7, 8});
  ep0_.Advance(kTimeout);
  const ControlResult result = ep0_.TakeResult();
  EXPECT_EQ(result.status, ControlStatus::TimedOut);
  EXPECT_EQ(result.data, (std::vector<std::uint8_t>{7, 8}));
}

TEST_F(Ep0Test, WhoAnswersWhichRequest) {
  struct Case {
    const char* name;
    bool renum;
    SetupPacket setup;
    bool firmware;  // SUDAV raised, the transfer waits for firmware
    ControlStatus chipStatus;  // otherwise: how the chip answered
  };
  const Case cases[] = {
      {"0xA0 before renumeration", false, {0xC0, 0xA0, 0x0100, 0, 4}, false, ControlStatus::Done},
      {"0xA0 after renumeration", true, {0xC0, 0xA0, 0x0100, 0, 4}, false, ControlStatus::Done},
      {"0xA0 outside the loadable RAM", true, {0x40, 0xA0, 0x3FFF, 0, 2}, false, ControlStatus::Stalled},
      {"SET_ADDRESS before", false, {0x00, 5, 9, 0, 0}, false, ControlStatus::Done},
      {"SET_ADDRESS after", true, {0x00, 5, 9, 0, 0}, false, ControlStatus::Done},
      {"GET_DESCRIPTOR(device) before", false, {0x80, 6, 0x0100, 0, 64}, false, ControlStatus::Done},
      {"GET_DESCRIPTOR(string) before, none", false, {0x80, 6, 0x0300, 0, 255}, false, ControlStatus::Stalled},
      {"GET_DESCRIPTOR after", true, {0x80, 6, 0x0100, 0, 64}, true, ControlStatus::Pending},
      {"SET_CONFIGURATION before", false, {0x00, 9, 1, 0, 0}, false, ControlStatus::Done},
      {"SET_CONFIGURATION after", true, {0x00, 9, 1, 0, 0}, true, ControlStatus::Pending},
      {"vendor 0xA2 before", false, {0xC0, 0xA2, 0, 0, 16}, false, ControlStatus::Stalled},
      {"vendor 0xA2 after", true, {0xC0, 0xA2, 0, 0, 16}, true, ControlStatus::Pending},
      {"class request before", false, {0x21, 0x09, 0, 0, 0}, false, ControlStatus::Stalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ep0_.Reset();
    ep0_.SetRenumerated(c.renum);
    memory_[0x0100] = 0xAA;
    Begin(c.setup, {0x55, 0x66});
    EXPECT_EQ((ep0_.Read(kUsbIrq) & usbirq::kSudav) != 0, c.firmware);
    EXPECT_EQ(ep0_.Status(), c.chipStatus);
  }
  // What the chip's answers did.
  ep0_.Reset();
  Begin({0x00, 5, 9, 0, 0});
  EXPECT_EQ(ep0_.Address(), 9);
  Begin({0x80, 6, 0x0100, 0, 8});
  EXPECT_EQ(ep0_.TakeResult().data, std::vector<std::uint8_t>(8, 0x12));
  Begin({0x40, 0xA0, 0x0200, 0, 2}, {0x01, 0x02});
  EXPECT_EQ(ep0_.Status(), ControlStatus::Done);
  EXPECT_EQ(memory_[0x0201], 0x02);
  Begin({0xC0, 0xA0, 0x0200, 0, 2});
  EXPECT_EQ(ep0_.TakeResult().data, (std::vector<std::uint8_t>{0x01, 0x02}));
  Begin({0x00, 9, 1, 0, 0});
  EXPECT_EQ(ep0_.Configuration(), 1);
  Begin({0x80, 8, 0, 0, 1});
  EXPECT_EQ(ep0_.TakeResult().data, std::vector<std::uint8_t>{1});
}

TEST_F(Ep0Test, RenumerationAndConnectionAreFirmwaresToSet) {
  EXPECT_FALSE(ep0_.Renumerated());
  EXPECT_FALSE(ep0_.Disconnected());
  ep0_.Write(kUsbCs, usbcs::kDiscon | usbcs::kRenum | usbcs::kHighSpeed);
  EXPECT_TRUE(ep0_.Renumerated());
  EXPECT_TRUE(ep0_.TakeConnectionChange());
  EXPECT_FALSE(ep0_.TakeConnectionChange());
  EXPECT_EQ(ep0_.Read(kUsbCs), usbcs::kDiscon | usbcs::kRenum) << "HSM is the chip's";
  ep0_.Write(kUsbCs, usbcs::kRenum);
  EXPECT_TRUE(ep0_.TakeConnectionChange());
  ep0_.Write(kUsbCs, usbcs::kRenum);
  EXPECT_FALSE(ep0_.TakeConnectionChange()) << "RENUM alone changes no connection";
}

TEST_F(Ep0Test, AChipOffTheBusAnswersNothing) {
  Renumerate();
  Begin(kVendorIn);
  ep0_.Write(kUsbCs, usbcs::kRenum | usbcs::kDiscon);
  EXPECT_EQ(ep0_.Status(), ControlStatus::Disconnected) << "the transfer under way fails";
  for (const SetupPacket& setup : {kVendorIn, SetupPacket{0x40, 0xA0, 0xE600, 0, 1}}) {
    ep0_.Write(kUsbIrq, 0xFF);
    Begin(setup, {0x01});
    EXPECT_EQ(ep0_.Status(), ControlStatus::Disconnected);
    EXPECT_EQ(ep0_.Read(kUsbIrq), 0) << "firmware sees nothing";
  }
  ep0_.SetDisconnected(false);
  Begin(kVendorIn);
  EXPECT_EQ(ep0_.Status(), ControlStatus::Pending);
  ep0_.SetDisconnected(true);
  EXPECT_EQ(ep0_.TakeResult().status, ControlStatus::Disconnected);
}

TEST_F(Ep0Test, ABusResetAtHighSpeed) {
  Renumerate();
  ep0_.Write(kUsbIe, usbirq::kUres);
  Begin({0x00, 5, 3, 0, 0});
  Begin(kVendorIn);
  ep0_.BusReset();
  EXPECT_EQ(ep0_.Status(), ControlStatus::Idle) << "the transfer under way is gone";
  EXPECT_EQ(ep0_.Address(), 0);
  EXPECT_TRUE(ep0_.Read(kUsbCs) & usbcs::kHighSpeed);
  EXPECT_EQ(ep0_.Read(kUsbIrq) & (usbirq::kUres | usbirq::kHsGrant), usbirq::kUres | usbirq::kHsGrant);
  EXPECT_TRUE(ep0_.TakeInterruptRequest());
  EXPECT_TRUE(ep0_.Renumerated()) << "a bus reset leaves RENUM alone";
  ep0_.BusReset(false);
  EXPECT_FALSE(ep0_.Read(kUsbCs) & usbcs::kHighSpeed);
}

}  // namespace
}  // namespace qm520emu::chip
