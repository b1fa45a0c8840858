/* Test firmware: leaves the bus and comes back as 1209:0001 with descriptors of its own, served
 * through SUDPTR (GET_DESCRIPTOR of the device, the configuration and strings 0 to 2; the serial
 * number it names, string 4, stalls; SET_CONFIGURATION), answers vendor requests over endpoint 0 and echoes the bulk pipe EP2 on
 * EP6, reversed.
 *   0xB0 IN:  wLength bytes (any length, 64-byte packets), byte i = wValue + i
 *   0xB1 OUT: up to 64 bytes, kept
 *   0xB2 IN:  the count of the bytes kept, then the bytes
 *   0xB3 IN:  what the code reads of the chip: the bus resets and high-speed grants counted,
 *             USBCS, I2CS's ID bits, REVCTL after 0xFF was written to it
 *   0xB4 IN:  wLength - 2 bytes (wLength 2 to 64) of the configuration descriptor copied into
 *             EP0BUF by the autopointers (XAUTODAT1 to XAUTODAT2; wValue 1: the second one does
 *             not move), then how far each moved
 *   0xB5 OUT: the device descriptor's bcdDevice low byte becomes wValue's (code RAM is data
 *             memory too): the device serves another descriptor from the next enumeration on
 *   0xB6 OUT: taken, then the code answers nothing more: it waits in a jump to itself (the USB
 *             interrupt still takes SUDAV), so that no later enumeration ends
 *   anything else: stalled */
#include "ep0_common.h"

__code __at(0x1000) const uint8_t device_descriptor[18] = {
    18, 1, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64, 0x09, 0x12, 0x01, 0x00, 0x34, 0x12, 1, 2, 4, 1};

/* One interface with a bulk pair: EP2 OUT and EP6 IN. */
__code __at(0x1020) const uint8_t config_descriptor[32] = {
    9, 2, 32, 0, 1, 1, 0, 0x80, 50,
    9, 4, 0, 0, 2, 0xFF, 0, 0, 0,
    7, 5, 0x02, 2, 0x00, 0x02, 0,
    7, 5, 0x86, 2, 0x00, 0x02, 0};

/* The strings, at even addresses as SUDPTR needs them: US English; "QM520 test bench";
 * "µ-controller test" (one letter beyond ASCII). */
__code __at(0x1040) const uint8_t string0[4] = {4, 3, 0x09, 0x04};
__code __at(0x1044) const uint8_t string1[34] = {34, 3, 'Q', 0, 'M', 0, '5', 0, '2', 0, '0', 0, ' ', 0, 't', 0,
                                                 'e', 0, 's', 0, 't', 0, ' ', 0, 'b', 0, 'e', 0, 'n', 0, 'c', 0, 'h', 0};
__code __at(0x1066) const uint8_t string2[36] = {36, 3, 0xB5, 0, '-', 0, 'c', 0, 'o', 0, 'n', 0, 't', 0, 'r', 0, 'o', 0,
                                                 'l', 0, 'l', 0, 'e', 0, 'r', 0, ' ', 0, 't', 0, 'e', 0, 's', 0, 't', 0};
static __code const uint8_t *__code const strings[3] = {string0, string1, string2};

static const uint8_t endpoint_interrupts = 0x50; /* EP2 (a packet came), EP6 (one went) */

/* The bulk pipes: each packet on EP2 comes back on EP6 with its bytes in reverse order, once
 * EP6 has room. */
static __bit poll_work(void) {
  uint16_t n, i;
  if ((EP2CS & EPCS_EMPTY) || (EP6CS & EPCS_FULL)) return 0;
  n = EP2BCH << 8 | EP2BCL;
  for (i = 0; i < n; ++i) EP6FIFOBUF[i] = EP2FIFOBUF[n - 1 - i];
  EP6BCH = n >> 8;
  EP6BCL = (uint8_t)n;
  EP2BCL = EP_SKIP; /* EP2 takes the next packet */
  return 1;
}

static __xdata uint8_t kept[64];
static uint8_t kept_count;

static void send_pattern(uint8_t seed, uint16_t length) {
  uint16_t sent = 0;
  while (sent < length) {
    uint8_t n = length - sent > 64 ? 64 : (uint8_t)(length - sent);
    uint8_t i;
    for (i = 0; i < n; ++i) EP0BUF[i] = (uint8_t)(seed + sent + i);
    ep0_send(n);
    sent += n;
  }
}

static void send_chip_state(uint16_t length) {
  EP0BUF[0] = bus_resets;
  EP0BUF[1] = high_speed_grants;
  EP0BUF[2] = USBCS;
  EP0BUF[3] = I2CS & 0x18;
  REVCTL = 0xFF;
  EP0BUF[4] = REVCTL;
  REVCTL = 0;
  ep0_send(length < 5 ? (uint8_t)length : 5);
}

static void send_through_autopointers(uint8_t fixed_second, uint8_t n) {
  uint8_t i;
  AUTOPTRSETUP = fixed_second ? 0x03 : 0x07; /* APTREN, APTR1INC, and APTR2INC unless fixed */
  AUTOPTRH1 = (uint8_t)((uint16_t)config_descriptor >> 8);
  AUTOPTRL1 = (uint8_t)(uint16_t)config_descriptor;
  AUTOPTRH2 = 0xE7; /* EP0BUF */
  AUTOPTRL2 = 0x40;
  for (i = 0; i < n; ++i) XAUTODAT2 = XAUTODAT1;
  EP0BUF[n] = AUTOPTRL1 - (uint8_t)(uint16_t)config_descriptor;
  EP0BUF[n + 1] = AUTOPTRL2 - 0x40;
  ep0_send(n + 2);
}

static void handle_setup(void) {
  uint8_t type = SETUPDAT[0], request = SETUPDAT[1];
  uint16_t length = setup_word(6);
  uint8_t i;
  if (type == 0x80 && request == 6 && SETUPDAT[3] == 1) {
    SUDPTRH = (uint8_t)((uint16_t)device_descriptor >> 8);
    SUDPTRL = (uint8_t)(uint16_t)device_descriptor;
    ep0_ack();
  } else if (type == 0x80 && request == 6 && SETUPDAT[3] == 2) {
    SUDPTRH = (uint8_t)((uint16_t)config_descriptor >> 8);
    SUDPTRL = (uint8_t)(uint16_t)config_descriptor;
    ep0_ack();
  } else if (type == 0x80 && request == 6 && SETUPDAT[3] == 3 && SETUPDAT[2] < 3) {
    SUDPTRH = (uint8_t)((uint16_t)strings[SETUPDAT[2]] >> 8);
    SUDPTRL = (uint8_t)(uint16_t)strings[SETUPDAT[2]];
    ep0_ack();
  } else if (type == 0x00 && request == 9 && SETUPDAT[2] <= 1) {
    ep0_ack(); /* SET_CONFIGURATION */
  } else if (type == 0xC0 && request == 0xB0) {
    send_pattern(SETUPDAT[2], length);
    ep0_ack();
  } else if (type == 0x40 && request == 0xB1 && length <= 64) {
    kept_count = length ? ep0_receive() : 0;
    for (i = 0; i < kept_count; ++i) kept[i] = EP0BUF[i];
    ep0_ack();
  } else if (type == 0xC0 && request == 0xB2) {
    EP0BUF[0] = kept_count;
    for (i = 0; i < kept_count; ++i) EP0BUF[i + 1] = kept[i];
    ep0_send(length < kept_count + 1u ? (uint8_t)length : kept_count + 1);
    ep0_ack();
  } else if (type == 0xC0 && request == 0xB3) {
    send_chip_state(length);
    ep0_ack();
  } else if (type == 0xC0 && request == 0xB4 && length >= 2 && length <= 64) {
    send_through_autopointers(SETUPDAT[2] & 1, (uint8_t)length - 2);
    ep0_ack();
  } else if (type == 0x40 && request == 0xB5 && length == 0) {
    *(__xdata uint8_t *)((uint16_t)device_descriptor + 12) = SETUPDAT[2];
    ep0_ack();
  } else if (type == 0x40 && request == 0xB6 && length == 0) {
    ep0_ack();
    for (;;) {
    }
  } else {
    ep0_stall();
  }
}

void main(void) {
  EP2BCL = EP_SKIP; /* armed for the host's first packet */
  serve_forever(1);
}
