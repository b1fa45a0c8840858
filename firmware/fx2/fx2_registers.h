/* The FX2 registers our firmware uses (the EEPROM helper, the emulator's test firmware), at
 * the addresses the chip's technical reference manual gives. Only documented registers: the
 * firmware runs on a real FX2 as written. */
#ifndef QM520_FX2_REGISTERS_H
#define QM520_FX2_REGISTERS_H

#include <stdint.h>

#define FX2_XREG(address) (*(volatile __xdata uint8_t *)(address))

/* Clock: CPUCS.CLKSPD (bits 4..3) 00 12 MHz, 01 24 MHz, 10 48 MHz. */
#define CPUCS FX2_XREG(0xE600)
#define CPUCS_CLKSPD_MASK 0x18
#define CPUCS_CLKSPD_48MHZ 0x10
#define REVCTL FX2_XREG(0xE60B)

/* The I2C master. */
#define I2CS FX2_XREG(0xE678)
#define I2DAT FX2_XREG(0xE679)
#define I2CTL FX2_XREG(0xE67A)
#define I2CS_START 0x80
#define I2CS_STOP 0x40
#define I2CS_LASTRD 0x20
#define I2CS_BERR 0x04
#define I2CS_ACK 0x02
#define I2CS_DONE 0x01
#define I2CTL_400KHZ 0x01

/* USB control and endpoint 0. */
#define USBIE FX2_XREG(0xE65C)
#define USBIRQ FX2_XREG(0xE65D)
#define USBIRQ_SUDAV 0x01
#define USBIRQ_URES 0x10
#define USBIRQ_HSGRANT 0x20
#define USBCS FX2_XREG(0xE680)
#define USBCS_RENUM 0x02
#define USBCS_DISCON 0x08
#define TOGCTL FX2_XREG(0xE683)
#define TOGCTL_IO 0x10
#define TOGCTL_RESET 0x20
#define EP0BCH FX2_XREG(0xE68A)
#define EP0BCL FX2_XREG(0xE68B)
#define EP0CS FX2_XREG(0xE6A0)
#define EP2CS FX2_XREG(0xE6A3)
#define EP4CS FX2_XREG(0xE6A4)
#define EP6CS FX2_XREG(0xE6A5)
#define EP8CS FX2_XREG(0xE6A6)
#define EPCS_STALL 0x01
#define EPCS_EMPTY 0x04
#define EPCS_FULL 0x08
#define EP0CS_HSNAK 0x80
#define EP0CS_BUSY 0x02
#define SUDPTRH FX2_XREG(0xE6B3)
#define SUDPTRL FX2_XREG(0xE6B4)
#define SETUPDAT ((volatile __xdata uint8_t *)0xE6B8)
#define EP0BUF ((volatile __xdata uint8_t *)0xE740)
#define EP0_PACKET_SIZE 64

/* The bulk endpoints 2 (OUT) and 6 (IN), and their interrupts. */
#define EPIE FX2_XREG(0xE65E)
#define EPIRQ FX2_XREG(0xE65F)
#define EP2BCH FX2_XREG(0xE690)
#define EP2BCL FX2_XREG(0xE691)
#define EP6BCH FX2_XREG(0xE698)
#define EP6BCL FX2_XREG(0xE699)
#define EP_SKIP 0x80
#define EP2FIFOBUF ((volatile __xdata uint8_t *)0xF000)
#define EP6FIFOBUF ((volatile __xdata uint8_t *)0xF800)

/* The autopointers: XAUTODAT1/2 read or write the byte at AUTOPTR1/2 and step it. */
#define XAUTODAT1 FX2_XREG(0xE67B)
#define XAUTODAT2 FX2_XREG(0xE67C)
__sfr __at(0x9A) AUTOPTRH1;
__sfr __at(0x9B) AUTOPTRL1;
__sfr __at(0x9D) AUTOPTRH2;
__sfr __at(0x9E) AUTOPTRL2;
__sfr __at(0xAF) AUTOPTRSETUP;

/* Timer 0 (SFRs). */
__sfr __at(0x89) TMOD;
__sfr __at(0x8A) TL0;
__sfr __at(0x8C) TH0;
__sfr __at(0x8E) CKCON;
__sbit __at(0x8C) TR0;
__sbit __at(0x8D) TF0;
#define CKCON_T0M 0x08

/* Interrupts (SFRs). */
__sfr __at(0x87) PCON;
__sfr __at(0x91) EXIF;
__sfr __at(0xE8) EIE;
__sbit __at(0xAF) EA;
#define EXIF_USBINT 0x10
#define EIE_EUSB 0x01

#endif
