// What the FX2's 8051 core sees of the chip around it, and what that chip may do to the core.
//
// The core owns its registers, the 256 bytes of internal RAM and the SFRs of the 8051 and its
// FX2 additions (ACC, B, PSW, SP, both data pointers and DPS, MPAGE, the ports IOA..IOE and
// OEA..OEE as plain registers, timers 0/1/2, both serial ports, IE/IP/EXIF/EIE/EIP/EICON, PCON,
// CKCON, the autopointers with AUTOPTRSETUP). Everything else goes through ChipBus: the single
// 64 KiB memory (on the FX2 code and data are one memory: 16 KiB of RAM at 0x0000..0x3FFF,
// 512 bytes at 0xE000..0xE1FF, the registers from 0xE600, the endpoint buffers) and the SFRs
// the core does not own (INT2CLR, INT4CLR, EP2468STAT, GPIF..., whatever the chip adds).
//
// The chip drives the core from one thread: the core calls the bus from inside Core::Run, and
// the chip calls ChipCore between slices or from inside a bus call. Nothing here locks.
#pragma once

#include <cstdint>

namespace qm520emu::chip {

// The memory map and the chip's registers as the core reaches them.
class ChipBus {
 public:
  virtual ~ChipBus() = default;

  // An opcode or operand byte, and MOVC. The FX2's autovectoring belongs here: with
  // INTSETUP.AV2EN the byte at 0x0045 (the low address byte of the LJMP at the INT2 vector)
  // reads as INT2IVEC, with AV4EN the byte at 0x0055 as INT4IVEC. What a fetch outside the
  // code RAM returns is the memory map's to decide. (autovector.h gives the substitution.)
  virtual std::uint8_t FetchCode(std::uint16_t address) = 0;

  // MOVX (both forms; @Ri goes out with MPAGE as the high byte). The core itself serves
  // XAUTODAT1/XAUTODAT2 (0xE67B/0xE67C) while AUTOPTRSETUP.APTREN is set, by reading or
  // writing here at the autopointer's address.
  virtual std::uint8_t ReadXdata(std::uint16_t address) = 0;
  virtual void WriteXdata(std::uint16_t address, std::uint8_t value) = 0;

  // Direct access to an SFR (0x80..0xFF) the core does not own, and the writes of INT2CLR and
  // INT4CLR after the core has cleared EXIF's flag for them. ReadSfr is also used for the
  // read half of a read-modify-write instruction (ANL/ORL/XRL/INC/DEC/DJNZ/CPL/JBC/SETB/CLR on
  // a bit, MOV bit,C), as on the 8051.
  virtual std::uint8_t ReadSfr(std::uint8_t address) = 0;
  virtual void WriteSfr(std::uint8_t address, std::uint8_t value) = 0;
};

// Interrupt requests the chip's peripherals raise. The ones the core generates itself (timers
// 0/1/2, serial ports 0/1) are not here.
enum class InterruptRequest : std::uint8_t {
  kExternal0,  // INT0#: sets TCON.IE0 (vector 0x0003)
  kExternal1,  // INT1#: sets TCON.IE1 (vector 0x0013)
  kUsb,        // INT2, the USB core: sets EXIF.USBINT (bit 4; vector 0x0043, enable EIE.EUSB)
  kI2c,        // INT3, the I2C master: sets EXIF.I2CINT (bit 5; vector 0x004B, enable EIE.EI2C)
  kExternal4,  // INT4, FIFO/GPIF or the pin: sets EXIF.IE4 (bit 6; vector 0x0053, EIE.EX4)
  kExternal5,  // INT5#: sets EXIF.IE5 (bit 7; vector 0x005B, enable EIE.EX5)
  kResume,     // WAKEUP#/USB resume: sets EICON.RESI (bit 4; vector 0x0033, enable EICON.ERESI)
};

// What the chip's peripherals may do to the core.
class ChipCore {
 public:
  virtual ~ChipCore() = default;

  // Latches the request's flag (the edge the peripheral's hardware gives the core); firmware
  // clears it as on the chip. A peripheral with several sources behind one request (USBIRQ
  // behind INT2) raises it for each newly pending enabled source, and again when firmware clears
  // one source while others stay pending, as the FX2's interrupt logic does. A request the code
  // has enabled ends PCON.IDLE (the core takes the interrupt); a masked one only stays latched.
  virtual void RaiseInterrupt(InterruptRequest request) = 0;

  // CPU cycles (four clocks each) since the core was made: the time base of the peripherals'
  // own timing (an I2C byte, an EEPROM write cycle). Cycles keep counting while the core idles.
  virtual std::uint64_t Cycles() const = 0;

  // The CPU clock CPUCS selects (12, 24 or 48 MHz); the memory map sets it on a CPUCS write.
  virtual std::uint32_t ClockHz() const = 0;
  virtual void SetClockHz(std::uint32_t hz) = 0;

  // Emulated time since the core was made, in picoseconds: the cycles at the clocks that ran them.
  virtual std::uint64_t ElapsedPicoseconds() const = 0;
};

// FX2 XDATA addresses the core and the chip both name.
inline constexpr std::uint16_t kXautodat1 = 0xE67B;
inline constexpr std::uint16_t kXautodat2 = 0xE67C;

}  // namespace qm520emu::chip
