/* The FX2 registers the test firmwares use, at the addresses the chip's technical reference
 * manual gives. */
#ifndef FX2_REGS_H
#define FX2_REGS_H

#include <stdint.h>

/* Volatile, because the chip changes these behind the code: a loop polling I2CS_DONE must read the
   register anew on each pass. */
#define XREG(addr) (*(volatile __xdata uint8_t *)(addr))

#define CPUCS XREG(0xE600)
#define REVCTL XREG(0xE60B)
#define XAUTODAT1 XREG(0xE67B)
#define XAUTODAT2 XREG(0xE67C)
#define I2CS XREG(0xE678)
/* Access has side effects: a write shifts a byte out, and a read also starts the next one, hence
   the discarded first read. */
#define I2DAT XREG(0xE679)
#define I2CTL XREG(0xE67A)
#define USBIE XREG(0xE65C)
#define EPIE XREG(0xE65E)
#define EPIRQ XREG(0xE65F)
#define USBIRQ XREG(0xE65D)
#define USBCS XREG(0xE680)
#define EP0BCH XREG(0xE68A)
#define EP0BCL XREG(0xE68B)
#define EP0CS XREG(0xE6A0)
#define SUDPTRH XREG(0xE6B3)
#define SUDPTRL XREG(0xE6B4)
/* A pointer, unlike the XREG names, so it is indexed: SETUPDAT[1] is the request byte. */
#define SETUPDAT ((volatile __xdata uint8_t *)0xE6B8)
#define EP0BUF ((volatile __xdata uint8_t *)0xE740)
#define EP2BCH XREG(0xE690)
#define EP2BCL XREG(0xE691)
#define EP6BCH XREG(0xE698)
#define EP6BCL XREG(0xE699)
#define EP2CS XREG(0xE6A3)
#define EP6CS XREG(0xE6A5)
#define EP2FIFOBUF ((volatile __xdata uint8_t *)0xF000)
#define EP6FIFOBUF ((volatile __xdata uint8_t *)0xF800)
#define EPCS_EMPTY 0x04
#define EPCS_FULL 0x08
#define EP_SKIP 0x80

#define CPUCS_48MHZ 0x10
#define USBCS_RENUM 0x02
#define USBCS_DISCON 0x08
/* USBIRQ bits clear by writing 1, so assign a single mask; |= would also clear other pending
   requests. */
#define USBIRQ_SUDAV 0x01
#define USBIRQ_URES 0x10
#define USBIRQ_HSGRANT 0x20
#define EP0CS_HSNAK 0x80
#define EP0CS_BUSY 0x02
#define EP0CS_STALL 0x01
#define I2CS_START 0x80
#define I2CS_STOP 0x40
#define I2CS_LASTRD 0x20
#define I2CS_BERR 0x04
#define I2CS_ACK 0x02
#define I2CS_DONE 0x01
#define I2CTL_400KHZ 0x01

__sfr __at(0x87) PCON;
__sfr __at(0x9A) AUTOPTRH1;
__sfr __at(0x9B) AUTOPTRL1;
__sfr __at(0x9D) AUTOPTRH2;
__sfr __at(0x9E) AUTOPTRL2;
__sfr __at(0xAF) AUTOPTRSETUP;
__sfr __at(0x91) EXIF;
__sfr __at(0xE8) EIE;
/* A bit address, 0xA8 + 7, so it does not clash with AUTOPTRSETUP's byte address 0xAF. */
__sbit __at(0xAF) EA;

/* Cleared by writing 0, unlike the USBIRQ bits, and before them, or a new request could be lost. */
#define EXIF_USBINT 0x10
#define EIE_EUSB 0x01

#endif
