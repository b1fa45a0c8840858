// SFR addresses of the FX2's 8051 and the bits of them the core acts on (names as the chip's
// technical reference manual gives them).
#pragma once

#include <cstdint>

namespace qm520emu::chip::sfr {

inline constexpr std::uint8_t kIoa = 0x80, kSp = 0x81, kDpl0 = 0x82, kDph0 = 0x83, kDpl1 = 0x84,
                              kDph1 = 0x85, kDps = 0x86, kPcon = 0x87, kTcon = 0x88, kTmod = 0x89,
                              kTl0 = 0x8A, kTl1 = 0x8B, kTh0 = 0x8C, kTh1 = 0x8D, kCkcon = 0x8E,
                              kIob = 0x90, kExif = 0x91, kMpage = 0x92, kScon0 = 0x98,
                              kSbuf0 = 0x99, kAutoptrh1 = 0x9A, kAutoptrl1 = 0x9B,
                              kAutoptrh2 = 0x9D, kAutoptrl2 = 0x9E, kIoc = 0xA0, kInt2clr = 0xA1,
                              kInt4clr = 0xA2, kIe = 0xA8, kAutoptrsetup = 0xAF, kIod = 0xB0,
                              kIoe = 0xB1, kOea = 0xB2, kOeb = 0xB3, kOec = 0xB4, kOed = 0xB5,
                              kOee = 0xB6, kIp = 0xB8, kScon1 = 0xC0, kSbuf1 = 0xC1,
                              kT2con = 0xC8, kRcap2l = 0xCA, kRcap2h = 0xCB, kTl2 = 0xCC,
                              kTh2 = 0xCD, kPsw = 0xD0, kEicon = 0xD8, kAcc = 0xE0, kEie = 0xE8,
                              kB = 0xF0, kEip = 0xF8;

// PSW
inline constexpr std::uint8_t kCy = 0x80, kAc = 0x40, kOv = 0x04, kParity = 0x01, kBankBits = 0x18;
// PCON
inline constexpr std::uint8_t kIdle = 0x01;
// TCON
inline constexpr std::uint8_t kTf1 = 0x80, kTr1 = 0x40, kTf0 = 0x20, kTr0 = 0x10, kIe1 = 0x08,
                              kIe0 = 0x02;
// SCONx
inline constexpr std::uint8_t kTi = 0x02, kRi = 0x01;
// T2CON
inline constexpr std::uint8_t kTf2 = 0x80, kExf2 = 0x40, kRclk = 0x20, kTclk = 0x10, kTr2 = 0x04,
                              kCt2 = 0x02, kCpRl2 = 0x01;
// CKCON: timer clocks (CLKOUT/4 when set, CLKOUT/12 when clear) and the MOVX stretch.
inline constexpr std::uint8_t kT2m = 0x20, kT1m = 0x10, kT0m = 0x08, kStretch = 0x07;
// EXIF
inline constexpr std::uint8_t kIe5 = 0x80, kIe4 = 0x40, kI2cint = 0x20, kUsbint = 0x10;
// EICON
inline constexpr std::uint8_t kEresi = 0x20, kResi = 0x10, kInt6 = 0x08;
// AUTOPTRSETUP
inline constexpr std::uint8_t kAptr2inc = 0x04, kAptr1inc = 0x02, kAptren = 0x01;

}  // namespace qm520emu::chip::sfr
