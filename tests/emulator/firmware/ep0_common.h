/* What both test firmwares share: RENUM set at start (with `renumerate`, off the bus and back
 * with DISCON, so that the host enumerates the code's own descriptors), SUDAV taken by the USB
 * interrupt and the request handled in the main loop, which idles the CPU (PCON.IDLE) between
 * requests; the bus resets (URES) and high-speed grants (HSGRANT) counted. */
#ifndef EP0_COMMON_H
#define EP0_COMMON_H

#include "fx2_registers.h"

static volatile __bit setup_pending;
static volatile uint8_t bus_resets, high_speed_grants;

/* SUDAV marks a request; an endpoint's interrupt only wakes the main loop, which looks at the
 * endpoints itself. */
void usb_isr(void) __interrupt(8) {
  EXIF &= ~EXIF_USBINT;
  if (USBIRQ & USBIRQ_SUDAV) {
    USBIRQ = USBIRQ_SUDAV;
    setup_pending = 1;
  }
  if (USBIRQ & USBIRQ_URES) {
    USBIRQ = USBIRQ_URES;
    ++bus_resets;
  }
  if (USBIRQ & USBIRQ_HSGRANT) {
    USBIRQ = USBIRQ_HSGRANT;
    ++high_speed_grants;
  }
  EPIRQ = 0xFF;
}

static uint16_t setup_word(uint8_t at) { return SETUPDAT[at] | (uint16_t)SETUPDAT[at + 1] << 8; }

static void ep0_ack(void) { EP0CS |= EP0CS_HSNAK; }
static void ep0_stall(void) { EP0CS |= EPCS_STALL; }

/* Sends `n` bytes (at most 64) already in EP0BUF as one IN packet. */
static void ep0_send(uint8_t n) {
  EP0BCH = 0;
  EP0BCL = n;
  while (EP0CS & EP0CS_BUSY) {
  }
}

/* Arms EP0 for one OUT packet and returns its length once it came. */
static uint8_t ep0_receive(void) {
  EP0BCL = 0;
  while (EP0CS & EP0CS_BUSY) {
  }
  return EP0BCL;
}

static void handle_setup(void);
/* Work of the firmware's own between requests; the loop looks again instead of idling while
 * there was any. */
static __bit poll_work(void);
/* The endpoint interrupts (EPIE) that should wake the loop. */
static const uint8_t endpoint_interrupts;

static void serve_forever(__bit renumerate) {
  CPUCS = CPUCS_CLKSPD_48MHZ;
  USBIE = USBIRQ_SUDAV | USBIRQ_URES | USBIRQ_HSGRANT;
  EPIE = endpoint_interrupts;
  EIE |= EIE_EUSB;
  EA = 1;
  if (renumerate) {
    uint16_t i;
    USBCS |= USBCS_DISCON | USBCS_RENUM;
    for (i = 0; i < 20000; ++i) { /* a few ms off the bus */
    }
    USBCS &= ~USBCS_DISCON;
  } else {
    USBCS |= USBCS_RENUM; /* from now on the requests come to this code, nothing re-enumerates */
  }
  for (;;) {
    EA = 0;
    if (setup_pending) {
      setup_pending = 0;
      EA = 1;
      handle_setup();
    } else if (poll_work()) {
      EA = 1;
    } else {
      EA = 1;       /* an interrupt waits for the next instruction, */
      PCON |= 0x01; /* which idles the CPU until it comes */
    }
  }
}

#endif
