/* Test firmware: sets RENUM, leaves the bus and comes back (DISCON), as code that serves its own
 * descriptors would, but leaves every request unanswered. How it waits is chosen when it is
 * built (-DWAIT=...):
 *   WAIT_JUMP  a jump to itself (sjmp $), interrupts off: SUDAV wakes nothing
 *   WAIT_IDLE  PCON.IDLE, interrupts off
 *   WAIT_BUSY  a loop that keeps counting, never idle, interrupts off
 *   WAIT_ISR   a jump to itself, the USB interrupt on: it takes SUDAV and forgets it */
#include "fx2_registers.h"

#define WAIT_JUMP 0
#define WAIT_IDLE 1
#define WAIT_BUSY 2
#define WAIT_ISR 3
#ifndef WAIT
#error "WAIT must be given"
#endif

static volatile uint8_t requests_seen, spins;

void usb_isr(void) __interrupt(8) {
  EXIF &= ~EXIF_USBINT;
  if (USBIRQ & USBIRQ_SUDAV) ++requests_seen;
  USBIRQ = 0xFF;
}

void main(void) {
  uint16_t i;
  CPUCS = CPUCS_CLKSPD_48MHZ;
#if WAIT == WAIT_ISR
  USBIE = USBIRQ_SUDAV | USBIRQ_URES;
  EIE |= EIE_EUSB;
  EA = 1;
#endif
  USBCS |= USBCS_DISCON | USBCS_RENUM;
  for (i = 0; i < 20000; ++i) { /* a few ms off the bus */
  }
  USBCS &= ~USBCS_DISCON;
#if WAIT == WAIT_JUMP || WAIT == WAIT_ISR
  for (;;) {
  }
#elif WAIT == WAIT_IDLE
  for (;;) PCON |= 0x01;
#else
  for (;;) ++spins;
#endif
}
