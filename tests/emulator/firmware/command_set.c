/* Test firmware: a controller as the library meets it, on the chip's core. Booted from an 0xC2
 * image it stays on the bus (RENUM set, no DISCON) and serves descriptors of its own through
 * SUDPTR: 04b4:8613, device id 0x0703, three strings (language 0x0409), one interface with the
 * four bulk endpoints of pipes 0 to 3 (EP2 OUT, EP4 OUT, EP6 IN, EP8 IN). Each command packet on
 * EP2 gets its reply on EP6:
 *   0x05 (query): the 8-byte information block, firmware version 7.3 in bytes 6 and 7
 *   0x01 (echo):  the byte sent
 *   anything else: 0x11 (not supported) */
#include "ep0_common.h"

__code __at(0x1000) const uint8_t device_descriptor[18] = {
    18, 1, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64, 0xB4, 0x04, 0x13, 0x86, 0x03, 0x07, 1, 2, 3, 1};

__code __at(0x1020) const uint8_t config_descriptor[46] = {
    9, 2, 46, 0, 1, 1, 0, 0x80, 50,
    9, 4, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0,
    7, 5, 0x02, 2, 0x00, 0x02, 0,
    7, 5, 0x04, 2, 0x00, 0x02, 0,
    7, 5, 0x86, 2, 0x00, 0x02, 0,
    7, 5, 0x88, 2, 0x00, 0x02, 0};

__code __at(0x1060) const uint8_t languages[4] = {4, 3, 0x09, 0x04};
/* "QM520 tests" */
__code __at(0x1070) const uint8_t manufacturer[24] = {
    24, 3, 'Q', 0, 'M', 0, '5', 0, '2', 0, '0', 0, ' ', 0, 't', 0, 'e', 0, 's', 0, 't', 0, 's', 0};
/* "Contrôleur": one letter outside ASCII */
__code __at(0x10A0) const uint8_t product[22] = {
    22, 3, 'C', 0, 'o', 0, 'n', 0, 't', 0, 'r', 0, 0xF4, 0, 'l', 0, 'e', 0, 'u', 0, 'r', 0};
/* "0001" */
__code __at(0x10C0) const uint8_t serial[10] = {10, 3, '0', 0, '0', 0, '0', 0, '1', 0};

static const uint8_t endpoint_interrupts = 0x50; /* EP2 (a packet came), EP6 (one went) */

static __bit poll_work(void) {
  uint8_t command, i, n = 1;
  if ((EP2CS & EPCS_EMPTY) || (EP6CS & EPCS_FULL)) return 0;
  command = EP2FIFOBUF[0];
  if (command == 0x05) {
    for (i = 0; i < 6; ++i) EP6FIFOBUF[i] = 0;
    EP6FIFOBUF[6] = 7;
    EP6FIFOBUF[7] = 3;
    n = 8;
  } else if (command == 0x01 && (EP2BCH << 8 | EP2BCL) >= 2) {
    EP6FIFOBUF[0] = EP2FIFOBUF[1];
  } else {
    EP6FIFOBUF[0] = 0x11;
  }
  EP6BCH = 0;
  EP6BCL = n;
  EP2BCL = EP_SKIP; /* EP2 takes the next packet */
  return 1;
}

static void serve_descriptor(const uint8_t __code *descriptor) {
  SUDPTRH = (uint8_t)((uint16_t)descriptor >> 8);
  SUDPTRL = (uint8_t)(uint16_t)descriptor;
  ep0_ack();
}

static void handle_setup(void) {
  uint8_t type = SETUPDAT[0], request = SETUPDAT[1], kind = SETUPDAT[3], index = SETUPDAT[2];
  if (type == 0x80 && request == 6 && kind == 1) {
    serve_descriptor(device_descriptor);
  } else if (type == 0x80 && request == 6 && kind == 2) {
    serve_descriptor(config_descriptor);
  } else if (type == 0x80 && request == 6 && kind == 3 && index == 0) {
    serve_descriptor(languages);
  } else if (type == 0x80 && request == 6 && kind == 3 && index == 1) {
    serve_descriptor(manufacturer);
  } else if (type == 0x80 && request == 6 && kind == 3 && index == 2) {
    serve_descriptor(product);
  } else if (type == 0x80 && request == 6 && kind == 3 && index == 3) {
    serve_descriptor(serial);
  } else if (type == 0x00 && request == 9 && SETUPDAT[2] <= 1) {
    ep0_ack(); /* SET_CONFIGURATION */
  } else {
    ep0_stall();
  }
}

void main(void) {
  EP2BCL = EP_SKIP; /* armed for the host's first packet */
  serve_forever(0);
}
