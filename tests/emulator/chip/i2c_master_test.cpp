// The FX2's I2C master driven as firmware drives it, through its registers, with the EEPROM
// part and a recording device on its bus.
#include "emulator/chip/i2c_master.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "emulator/chip/eeprom_part.h"

namespace qm520emu::chip {
namespace {

using namespace std::chrono_literals;

// Records what reaches it and answers reads with 0x40, 0x41, ...
class RecordingDevice final : public I2cDevice {
 public:
  bool Start(bool read) override { events.push_back(read ? "start read" : "start write"); return true; }
  bool WriteByte(std::uint8_t byte) override { events.push_back("write " + std::to_string(byte)); return true; }
  // The master's ACK or NAK is recorded with each byte, so a test can see which read was meant to
  // be the last.
  std::uint8_t ReadByte(bool masterAck) override {
    events.push_back(masterAck ? "read ack" : "read nak");
    return next++;
  }
  void Stop() override { events.push_back("stop"); }
  void Advance(Picoseconds) override {}
  std::vector<std::string> events;
  std::uint8_t next = 0x40;
};

// Drives the master through its registers alone. Emulated time stands still except in Advance, so
// a byte or a stop completes only when a helper waits for it or a test advances the time itself.
class I2cMasterTest : public ::testing::Test {
 protected:
  // The bus takes 7-bit addresses: 0x51 is reached by the address bytes 0xA2 (write) and 0xA3
  // (read), 0x20 by 0x40 and 0x41.
  I2cMasterTest() : eeprom_(storage_), master_(bus_) {
    bus_.Attach(0x51, &eeprom_);
    bus_.Attach(0x20, &recorder_);
  }

  // Advances in small steps until `bits` of I2CS read as `value`; returns the time it took.
  Picoseconds WaitFor(std::uint8_t bits, std::uint8_t value, Picoseconds limit = 50ms) {
    Picoseconds waited{0};
    // The bits are tested before any time passes, so a condition already met costs nothing. Past
    // the limit the test is marked as failed and the loop left, so a stuck master cannot hang the
    // run.
    while ((master_.Read(kI2cs) & bits) != value) {
      if (waited >= limit) {
        ADD_FAILURE() << "I2CS still " << int(master_.Read(kI2cs));
        break;
      }
      master_.Advance(500ns);
      waited += 500ns;
    }
    return waited;
  }
  Picoseconds WaitDone() { return WaitFor(i2cs::kDone, i2cs::kDone); }
  void Stop() {
    master_.Write(kI2cs, i2cs::kStop);
    // STOP reads as 1 until the stop has been sent; waiting for 0 leaves the bus free for the next
    // START.
    WaitFor(i2cs::kStop, 0);
  }
  // START and the address byte; returns the ACK.
  bool Address(std::uint8_t addressByte) {
    // START has to be set before I2DAT is written, since it is what makes the byte an address.
    // Without a Stop before it, this gives a repeated start.
    master_.Write(kI2cs, i2cs::kStart);
    master_.Write(kI2dat, addressByte);
    WaitDone();
    return (master_.Read(kI2cs) & i2cs::kAck) != 0;
  }
  bool Send(std::uint8_t byte) {
    master_.Write(kI2dat, byte);
    WaitDone();
    return (master_.Read(kI2cs) & i2cs::kAck) != 0;
  }
  // The read sequence after an acknowledged address: a dummy read, LASTRD before the
  // next-to-last, STOP before the last.
  std::vector<std::uint8_t> Receive(std::size_t count) {
    std::vector<std::uint8_t> data;
    // Reading I2DAT returns the byte received last and starts the next one, so `count` bytes take
    // count + 1 reads. For count 2: read 0 is the dummy and starts byte 0; read 1 sets LASTRD,
    // returns byte 0 and starts byte 1, which gets the NAK; read 2 sets STOP and returns byte 1.
    for (std::size_t read = 0; read <= count; ++read) {
      // As firmware sets them: the other bits of I2CS written back as read.
      if (read + 1 == count)
        master_.Write(kI2cs, master_.Read(kI2cs) | i2cs::kLastRead);
      if (read == count)
        master_.Write(kI2cs, master_.Read(kI2cs) | i2cs::kStop);
      const std::uint8_t byte = master_.Read(kI2dat);
      if (read > 0)
        data.push_back(byte);
      // The final read comes after STOP and starts no byte, so only the end of the stop is left to
      // wait for.
      if (read < count)
        WaitDone();
    }
    WaitFor(i2cs::kStop, 0);
    return data;
  }

  // The order matters: storage_ and bus_ come before the eeprom_ and master_ that refer to them,
  // so they are constructed first and destroyed last.
  std::vector<std::uint8_t> storage_;
  EepromPart eeprom_;
  RecordingDevice recorder_;
  I2cBus bus_;
  I2cMaster master_;
};

TEST_F(I2cMasterTest, AByteTakesNineClocksAtTheClockI2ctlSelects) {
  struct Case {
    std::uint8_t control;
    Picoseconds byte, stop;
  };
  // Nine clocks of 10 us make 90 us at 100 kHz, and nine of 2.5 us make 22.5 us at 400 kHz; a stop
  // takes one clock.
  for (const Case& c : {Case{0x00, 90us, 10us}, Case{i2ctl::k400Khz, 22500ns, 2500ns}}) {
    SCOPED_TRACE(int(c.control));
    master_.Write(kI2ctl, c.control);
    master_.Write(kI2cs, i2cs::kStart);
    master_.Write(kI2dat, 0xA2);
    EXPECT_EQ(master_.Read(kI2cs) & (i2cs::kDone | i2cs::kStart), i2cs::kStart);
    // Stopping 1 ns short and then adding that 1 ns pins DONE to the exact end of the byte. The
    // stop is checked in the same way below.
    master_.Advance(c.byte - 1ns);
    EXPECT_FALSE(master_.Read(kI2cs) & i2cs::kDone);
    EXPECT_FALSE(master_.TakeInterruptRequest());
    master_.Advance(1ns);
    EXPECT_EQ(master_.Read(kI2cs) & (i2cs::kDone | i2cs::kAck | i2cs::kStart), i2cs::kDone | i2cs::kAck);
    // Taking the request also clears it, so the check after the stop sees only what the stop
    // itself raised.
    EXPECT_TRUE(master_.TakeInterruptRequest()) << "DONE requests the I2C interrupt";
    master_.Write(kI2cs, i2cs::kStop);
    master_.Advance(c.stop - 1ns);
    EXPECT_TRUE(master_.Read(kI2cs) & i2cs::kStop);
    master_.Advance(1ns);
    EXPECT_FALSE(master_.Read(kI2cs) & i2cs::kStop);
    EXPECT_FALSE(master_.TakeInterruptRequest()) << "no STOPIE, no interrupt at the stop";
  }
}

TEST_F(I2cMasterTest, StopInterruptWhenEnabled) {
  master_.Write(kI2ctl, i2ctl::kStopInterruptEnable);
  EXPECT_TRUE(Address(0xA2));
  // This takes the request of the address byte, so the one after Stop can only come from the stop.
  EXPECT_TRUE(master_.TakeInterruptRequest());
  Stop();
  EXPECT_TRUE(master_.TakeInterruptRequest());
}

// Counts the requests a peripheral raises on the core.
class RecordingCore final : public ChipCore {
 public:
  void RaiseInterrupt(InterruptRequest request) override { raised.push_back(request); }
  std::uint64_t Cycles() const override { return 0; }
  std::uint32_t ClockHz() const override { return 48'000'000; }
  void SetClockHz(std::uint32_t) override {}
  std::uint64_t ElapsedPicoseconds() const override { return 0; }
  std::vector<InterruptRequest> raised;
};

TEST_F(I2cMasterTest, RequestsGoToTheCoresI2cInterrupt) {
  RecordingCore core;
  master_.SetInterruptSink(&core);
  master_.Write(kI2ctl, i2ctl::kStopInterruptEnable);
  EXPECT_TRUE(Address(0xA2));
  Stop();
  // The first request is the address byte's DONE, the second the end of the stop. With a sink set,
  // none is left for TakeInterruptRequest.
  EXPECT_EQ(core.raised, (std::vector<InterruptRequest>{InterruptRequest::kI2c, InterruptRequest::kI2c}));
  EXPECT_FALSE(master_.TakeInterruptRequest());
}

TEST_F(I2cMasterTest, AnAbsentAddressIsNotAcknowledged) {
  // 0xA0 and 0xA1 are address 0x50, next to the part's 0x51; 0x00 and 0xFF are the two ends of the
  // address range.
  for (std::uint8_t addressByte : {std::uint8_t{0xA0}, std::uint8_t{0xA1}, std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    SCOPED_TRACE(int(addressByte));
    EXPECT_FALSE(Address(addressByte));
    EXPECT_FALSE(Send(0x12)) << "nothing takes bytes after a NAK";
    Stop();
  }
  EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(I2cMasterTest, FirmwarePollsForTheAckWhileThePartWrites) {
  master_.Write(kI2ctl, i2ctl::k400Khz);
  ASSERT_TRUE(Address(0xA2));
  // The first two bytes are the word address, high byte first, so 0xDE goes to 0x0080 and 0xAD to
  // 0x0081. The write cycle begins at the stop.
  for (std::uint8_t byte : {0x00, 0x80, 0xDE, 0xAD})
    ASSERT_TRUE(Send(byte));
  Stop();
  const Picoseconds stopAt = 22500ns * 6 + 2500ns;  // six bytes and the stop, give or take the polling steps
  Picoseconds polling{0};
  int naks = 0;
  while (!Address(0xA2)) {
    // Only polls that got a NAK are added up. The one finally acknowledged is not, which is why
    // the lower bound below adds a ByteTime.
    polling += master_.ByteTime();
    ++naks;
    Stop();
    polling += master_.StopTime();
    ASSERT_LT(polling, 20ms);
  }
  Stop();
  // The part's 5 ms write cycle, measured in polls of one address byte and a stop each.
  EXPECT_GE(polling + master_.ByteTime(), 5ms - stopAt);
  EXPECT_LE(polling, 5ms + master_.ByteTime() + master_.StopTime());
  // A poll costs 22.5 us + 2.5 us = 25 us, so about 200 of them fit into 5 ms.
  EXPECT_GT(naks, 150);
  EXPECT_EQ(storage_[0x0080], 0xDE);
  EXPECT_EQ(storage_[0x0081], 0xAD);
}

TEST_F(I2cMasterTest, ReadsFollowTheLastReadAndStopSequence) {
  // Count 1 is the edge case: LASTRD is then set before the dummy read, as the first byte is also
  // the last.
  for (std::size_t count : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(count);
    // The recorder outlives each pass, so its events and its next byte are set back for the
    // expectations to hold.
    recorder_.events.clear();
    recorder_.next = 0x40;
    ASSERT_TRUE(Address(0x41));
    const std::vector<std::uint8_t> data = Receive(count);
    std::vector<std::string> expected = {"start read"};
    std::vector<std::uint8_t> expectedData;
    for (std::size_t i = 0; i < count; ++i) {
      expected.push_back(i + 1 < count ? "read ack" : "read nak");
      expectedData.push_back(static_cast<std::uint8_t>(0x40 + i));
    }
    expected.push_back("stop");
    EXPECT_EQ(recorder_.events, expected) << "exactly `count` bytes clocked, the last one not acknowledged";
    EXPECT_EQ(data, expectedData);
    EXPECT_FALSE(master_.Read(kI2cs) & i2cs::kLastRead) << "LASTRD ends with the transfer";
  }
}

TEST_F(I2cMasterTest, RandomReadFromTheEepromWithARepeatedStart) {
  // The four bytes straddle the end of the part, at 0xFFFE, 0xFFFF, 0x0000 and 0x0001, so the
  // sequential read has to wrap around.
  for (std::size_t i = 0; i < 4; ++i)
    storage_[(0xFFFE + i) & 0xFFFF] = static_cast<std::uint8_t>(0xA0 + i);
  ASSERT_TRUE(Address(0xA2));
  ASSERT_TRUE(Send(0xFF));
  ASSERT_TRUE(Send(0xFE));
  // No stop comes between, so the part keeps the word address 0xFFFE just sent and reads from
  // there.
  ASSERT_TRUE(Address(0xA3));
  EXPECT_EQ(Receive(4), (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
}

TEST_F(I2cMasterTest, ABusErrorReachesNoDeviceAndClearsWithI2dat) {
  master_.InjectBusError();
  master_.Write(kI2cs, i2cs::kStart);
  master_.Write(kI2dat, 0x40);
  WaitDone();
  // The failed byte still ends with DONE, so firmware waiting for it goes on and finds BERR set
  // and no ACK.
  EXPECT_EQ(master_.Read(kI2cs) & (i2cs::kBusError | i2cs::kAck | i2cs::kDone), i2cs::kBusError | i2cs::kDone);
  EXPECT_TRUE(recorder_.events.empty());
  // Firmware starts over: the write of I2DAT clears BERR and the next byte goes out.
  EXPECT_TRUE(Address(0x40));
  EXPECT_FALSE(master_.Read(kI2cs) & i2cs::kBusError);
  Stop();
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"start write", "stop"}));
}

TEST_F(I2cMasterTest, I2datWhileAByteIsOnTheBusChangesNothing) {
  master_.Write(kI2cs, i2cs::kStart);
  master_.Write(kI2dat, 0x40);
  // At 100 kHz the byte takes 90 us, so after 10 us it is still on the bus.
  master_.Advance(10us);
  master_.Write(kI2dat, 0x99);
  EXPECT_EQ(master_.Read(kI2dat), 0x40);
  WaitDone();
  Stop();
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"start write", "stop"}));
}

TEST_F(I2cMasterTest, RegistersAsFirmwareReadsThem) {
  EXPECT_EQ(master_.Read(kI2cs), 0x00);
  master_.SetBootEepromId(2);
  // The id sits in bits 3 and 4, so 2 reads as 0x10.
  EXPECT_EQ(master_.Read(kI2cs) & i2cs::kIdMask, 0x10);
  master_.Write(kI2cs, 0xFF & ~i2cs::kStop);  // ID, BERR, ACK and DONE are the chip's
  EXPECT_EQ(master_.Read(kI2cs), i2cs::kStart | i2cs::kLastRead | 0x10);
  master_.Write(kI2ctl, 0xFF);
  EXPECT_EQ(master_.Read(kI2ctl), 0x03);
  master_.Reset();
  EXPECT_EQ(master_.Read(kI2cs), 0x00);
  EXPECT_EQ(master_.Read(kI2ctl), 0x00);
}

TEST_F(I2cMasterTest, WithoutRealTimeEveryByteIsDoneAtOnce) {
  master_.SetTiming({.realTime = false});
  // No time is advanced in this test, so the part's write cycle must be zero too for the byte to
  // be in storage at the end.
  eeprom_.SetWriteCycle(0ns);
  master_.Write(kI2cs, i2cs::kStart);
  master_.Write(kI2dat, 0xA2);
  EXPECT_EQ(master_.Read(kI2cs) & (i2cs::kDone | i2cs::kAck), i2cs::kDone | i2cs::kAck);
  master_.Write(kI2dat, 0x00);
  master_.Write(kI2dat, 0x07);
  master_.Write(kI2dat, 0x42);
  master_.Write(kI2cs, i2cs::kStop);
  EXPECT_FALSE(master_.Read(kI2cs) & i2cs::kStop);
  EXPECT_EQ(storage_[0x0007], 0x42);
}

TEST_F(I2cMasterTest, AResetMidWriteProgramsNothing) {
  ASSERT_TRUE(Address(0xA2));
  ASSERT_TRUE(Send(0x00));
  ASSERT_TRUE(Send(0x09));
  ASSERT_TRUE(Send(0x33));
  master_.Reset();
  // Longer than the 5 ms write cycle, so a write begun by the reset would have finished and shown
  // up in storage.
  master_.Advance(10ms);
  EXPECT_FALSE(eeprom_.InWriteCycle());
  EXPECT_EQ(storage_[0x0009], 0xFF);
  EXPECT_TRUE(Address(0xA2)) << "the next start finds the part idle";
  Stop();
}

// The whole part written in aligned 64-byte blocks, each waited out by polling for the ACK, and
// read back in one sequential read, in emulated time: what an update at the EEPROM's own speed
// costs on the bus. The figures are the bus's, so they are exact whatever the machine's load.
TEST(I2cMasterTiming, AWholePartUpdateTakesThePartsTime) {
  struct Case {
    std::uint8_t control;
    double minSeconds, maxSeconds;
  };
  // About 134,000 bytes cross the bus, 67 for each block written and some 65,540 for the read
  // back: 3.0 s at 22.5 us each, or 12.1 s at 90 us. The 1024 write cycles of 5 ms add 5.1 s,
  // giving about 8.1 s and 17.2 s.
  for (const Case& c : {Case{i2ctl::k400Khz, 7.5, 8.5}, Case{0x00, 16.5, 18.0}}) {
    std::vector<std::uint8_t> storage;
    EepromPart eeprom(storage);
    I2cBus bus;
    bus.Attach(0x51, &eeprom);
    I2cMaster master(bus);
    master.Write(kI2ctl, c.control);
    const Picoseconds step = master.StopTime();  // every byte and stop is a whole number of these
    Picoseconds elapsed{0};
    // The only place where time advances, so `elapsed` covers the whole transfer. Steps of one
    // clock end exactly on a byte or a stop and add no rounding.
    const auto waitFor = [&](std::uint8_t bits, std::uint8_t value) {
      while ((master.Read(kI2cs) & bits) != value) {
        master.Advance(step);
        elapsed += step;
      }
    };
    const auto address = [&](std::uint8_t byte) {
      master.Write(kI2cs, i2cs::kStart);
      master.Write(kI2dat, byte);
      waitFor(i2cs::kDone, i2cs::kDone);
      return (master.Read(kI2cs) & i2cs::kAck) != 0;
    };
    const auto send = [&](std::uint8_t byte) {
      master.Write(kI2dat, byte);
      waitFor(i2cs::kDone, i2cs::kDone);
    };
    const auto stop = [&] {
      master.Write(kI2cs, master.Read(kI2cs) | i2cs::kStop);
      waitFor(i2cs::kStop, 0);
    };
    std::uint64_t polls = 0;
    for (unsigned block = 0; block < 1024; ++block) {
      // The first block is acknowledged at once; each later one polls here until the write cycle
      // of the block before it is over.
      while (!address(0xA2)) {
        ++polls;
        stop();
      }
      // The block's address is block * 64, sent high byte first: block 5 starts at 0x0140, so 0x01
      // and then 0x40 are sent.
      send(static_cast<std::uint8_t>(block >> 2));
      send(static_cast<std::uint8_t>(block << 6));
      for (unsigned i = 0; i < 64; ++i)
        send(static_cast<std::uint8_t>(block + i));
      stop();
    }
    // The last block's write cycle has to be waited out too before the part takes the read
    // address.
    while (!address(0xA2))
      stop();
    send(0);
    send(0);
    ASSERT_TRUE(address(0xA3));
    bool same = true;
    // One read more than there are bytes, as the first is the dummy; LASTRD and STOP therefore go
    // before reads 0xFFFF and 0x10000.
    for (unsigned i = 0; i <= 0x10000; ++i) {
      if (i == 0xFFFF)
        master.Write(kI2cs, master.Read(kI2cs) | i2cs::kLastRead);
      if (i == 0x10000)
        master.Write(kI2cs, master.Read(kI2cs) | i2cs::kStop);
      const std::uint8_t byte = master.Read(kI2dat);
      // Read i returns byte i - 1, written as block number plus offset, modulo 256: byte 321 is
      // offset 1 of block 5, so it holds 6.
      if (i > 0)
        same = same && byte == static_cast<std::uint8_t>(((i - 1) >> 6) + ((i - 1) & 63));
      if (i < 0x10000)
        waitFor(i2cs::kDone, i2cs::kDone);
    }
    waitFor(i2cs::kStop, 0);
    EXPECT_TRUE(same);
    // One cycle for each block: an aligned block of 64 bytes stays within one page of the part.
    EXPECT_EQ(eeprom.WriteCycles(), 1024u);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::printf("64 KiB in 64-byte blocks and read back at %s kHz: %.2f s of bus time, %llu bytes, "
                "%llu polls\n", c.control ? "400" : "100", seconds,
                static_cast<unsigned long long>(master.BytesOnBus()), static_cast<unsigned long long>(polls));
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
  }
}

}  // namespace
}  // namespace qm520emu::chip
