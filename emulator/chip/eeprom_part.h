#pragma once
// The board's boot EEPROM as the I2C bus sees it: a 64 KiB 24-series part with two-byte word
// addresses, such as a 24LC512 (128-byte pages, 5 ms write cycle), at I2C address 0x51.
//
// Writes: the two address bytes, then data bytes into the page buffer; the word address's low
// bits wrap within the page, so a page write of more bytes than the page holds overwrites its
// first bytes. The stop condition starts the write cycle if a data byte came; during the cycle
// the part acknowledges nothing, not even its address (firmware polls with its address until it
// does). The address counter then points after the last byte written, within the page.
// Reads: from the address counter, which runs over the whole memory and wraps from 0xFFFF to 0;
// after a byte the master does not acknowledge the part sends nothing more (SDA reads high).
// A write with only the address bytes (then a repeated start) sets the counter for a random read.
//
// The bytes live in the storage the caller owns (the controller's EEPROM content), so whatever
// loads and saves that content keeps working; it is read and written in place.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "emulator/chip/i2c_bus.h"

namespace qm520emu::chip {

struct EepromPartConfig {
  std::uint8_t address7 = 0x51;
  unsigned pageSize = 128;
  Picoseconds writeCycle = std::chrono::milliseconds(5);
};

// What a torn byte holds: given its address, the byte it held and the byte being written.
using TornByte = std::function<std::uint8_t(std::uint16_t address, std::uint8_t before, std::uint8_t written)>;

// A torn byte chosen by a seed: the same seed and address give the same byte, any of the 256.
TornByte SeededTornBytes(std::uint64_t seed);

class EepromPart final : public I2cDevice {
 public:
  // `storage` is resized to 64 KiB (new bytes 0xFF) and must outlive the part.
  EepromPart(std::vector<std::uint8_t>& storage, EepromPartConfig config = {});

  const EepromPartConfig& Config() const { return config_; }
  void SetWriteCycle(Picoseconds writeCycle) { config_.writeCycle = writeCycle; }

  // A part that is not on the bus (removed, or its lines cut) answers nothing. The board's
  // EEPROM-disconnect jumper is not this: it hides the part from the boot loader only, and
  // firmware still reaches it.
  void SetConnected(bool connected);
  bool Connected() const { return connected_; }

  bool InWriteCycle() const { return writeCycleLeft_.count() > 0; }
  std::uint16_t AddressCounter() const { return counter_; }
  std::uint64_t WriteCycles() const { return writeCycles_; }

  // Power goes away now. A write cycle under way is torn: each byte it was writing holds what
  // `torn` says. Data still being sent (no stop yet) is never programmed, since the part writes
  // only after a stop, unless `glitchedStop`: the falling supply glitches the lines into a stop
  // condition, so the bytes received so far start their write cycle and are torn as well (the
  // worst case for a cut sweep). Returns how many bytes were torn. The part then starts idle,
  // as after power-on.
  std::size_t CutPower(const TornByte& torn, bool glitchedStop = false);

  // A power cut at a chosen point of the part's write traffic, for sweeps that cut inside a
  // write. The points are its write steps, counted from 1 since the part was made: each byte
  // it acknowledges in a write (its address with the write bit, the two word-address bytes,
  // each data byte; an address it does not acknowledge, as during a write cycle, is none), and
  // each write cycle it starts. The power goes `steps` steps from now (1: at the next): right
  // after that byte reached the part (so a page still being sent is never programmed, unless
  // `glitchedStop`), or inside that write cycle, which it tears (see CutPower). From then on
  // the part answers nothing until PowerOn; PoweredOff tells the chip around it.
  void PlanCut(std::uint64_t steps, TornByte torn, bool glitchedStop = false);
  std::uint64_t WriteSteps() const { return writeSteps_; }
  bool PoweredOff() const { return poweredOff_; }
  // Power comes back after a planned cut. (An ordinary power cycle of the board leaves the part
  // as it was: its write cycle, if any, runs on.)
  void PowerOn() { poweredOff_ = false; }

  // The page writes the part started, oldest first (the latest kPageWriteLog): the step of the
  // address byte that began each, its word address, and how many data bytes it took.
  struct PageWrite {
    std::uint64_t firstStep;
    std::uint16_t address;
    std::size_t bytes;
  };
  static constexpr std::size_t kPageWriteLog = 4096;
  const std::deque<PageWrite>& PageWrites() const { return pageWrites_; }

  bool Start(bool read) override;
  bool WriteByte(std::uint8_t byte) override;
  std::uint8_t ReadByte(bool masterAck) override;
  void Stop() override;
  void Advance(Picoseconds elapsed) override;

 private:
  enum class Phase { Idle, AddressHigh, AddressLow, Data, Reading };
  struct Latched {
    std::uint16_t address;
    std::uint8_t byte;
  };

  std::uint16_t PageBase(std::uint16_t address) const;
  void StartWriteCycle();
  void FinishWriteCycle();
  // Counts a write step; true when the planned cut came with it (the power is off now).
  bool Step();
  struct PlannedCut {
    std::uint64_t stepsLeft;
    TornByte torn;
    bool glitchedStop;
  };

  std::vector<std::uint8_t>& storage_;
  EepromPartConfig config_;
  bool connected_ = true;
  Phase phase_ = Phase::Idle;
  std::uint16_t counter_ = 0;
  std::vector<Latched> pageBuffer_;  // bytes received since the address, one entry per offset
  std::vector<Latched> programming_;  // what the write cycle under way is writing
  Picoseconds writeCycleLeft_{0};
  std::uint64_t writeCycles_ = 0;
  std::uint64_t writeSteps_ = 0;
  std::uint64_t transactionStep_ = 0;    // the step of the address byte of the write under way
  std::uint16_t transactionAddress_ = 0;  // its word address
  std::optional<PlannedCut> plannedCut_;
  bool poweredOff_ = false;
  std::deque<PageWrite> pageWrites_;
};

}  // namespace qm520emu::chip
