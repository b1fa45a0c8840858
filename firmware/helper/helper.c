/* The QM520-USB's EEPROM helper: loaded into the FX2's RAM through 0xA0, it reads and writes the
 * board's boot EEPROM for the host with vendor request 0xA2, and never leaves the bus.
 *
 * Vendor requests other than 0xA0 reach firmware only with USBCS.RENUM set, so the helper sets
 * it, without DISCON: the device stays on the bus with its address, and from then on the helper
 * answers the standard requests itself, with the descriptors the host already holds (the chip's
 * default device, with the ids the EEPROM's header gave it at power-on). Everything runs by
 * polling; no interrupt is enabled. */
#include <stdint.h>

#include "eeprom.h"
#include "fx2_registers.h"

#define HELPER_VERSION_MAJOR 1
#define HELPER_VERSION_MINOR 0
#define EEPROM_REQUEST 0xA2
#define IDENTITY_REQUEST 0xB0
#define LARGEST_TRANSFER 4096

#define TYPE_IN 0x80
#define TYPE_MASK 0x60
#define TYPE_STANDARD 0x00
#define TYPE_VENDOR 0x40
#define RECIPIENT_MASK 0x1F

enum {
  GET_STATUS = 0, CLEAR_FEATURE = 1, GET_DESCRIPTOR = 6, GET_CONFIGURATION = 8,
  SET_CONFIGURATION = 9, GET_INTERFACE = 10, SET_INTERFACE = 11
};
#define ENDPOINT_HALT 0

/* The chip's default device: vendor-specific class, 64-byte EP0, no strings. Bytes 8..13 (the
 * ids) are filled in from the EEPROM's header. */
static __code const uint8_t device_descriptor[18] = {
  18, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 64, 0xB4, 0x04, 0x13, 0x86, 0x01, 0xA0, 0, 0, 0, 1};
/* Its one configuration: one interface, bulk OUT 2 and 4, bulk IN 6 and 8, 512 bytes each. */
#define CONFIG_LENGTH (9 + 9 + 4 * 7)
static __code const uint8_t config_descriptor[CONFIG_LENGTH] = {
  9, 0x02, CONFIG_LENGTH, 0, 1, 1, 0, 0x80, 50,
  9, 0x04, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0,
  7, 0x05, 0x02, 0x02, 0x00, 0x02, 0,
  7, 0x05, 0x04, 0x02, 0x00, 0x02, 0,
  7, 0x05, 0x86, 0x02, 0x00, 0x02, 0,
  7, 0x05, 0x88, 0x02, 0x00, 0x02, 0};

/* What the identity request returns; see docs/behaviour.md. */
#define IDENTITY_LENGTH 24
static __code const uint8_t identity[IDENTITY_LENGTH] = {
  'Q', 'M', '5', '2', '0', '-', 'U', 'S', 'B', ' ', 'h', 'e', 'l', 'p', 'e', 'r',
  HELPER_VERSION_MAJOR, HELPER_VERSION_MINOR,
  (uint8_t)LARGEST_TRANSFER, (uint8_t)(LARGEST_TRANSFER >> 8),
  (uint8_t)EEPROM_PAGE_SIZE, (uint8_t)(EEPROM_PAGE_SIZE >> 8),
  EEPROM_I2C_ADDRESS, EEPROM_ADDRESS_BYTES};

static __xdata uint8_t ids[6];
static uint8_t configuration;

static uint16_t setup_word(uint8_t offset) {
  return (uint16_t)(SETUPDAT[offset] | (uint16_t)SETUPDAT[offset + 1] << 8);
}

/* The stall, with the status handshake released as well, so nothing of this request waits on. */
static void stall(void) { EP0CS = EPCS_STALL | EP0CS_HSNAK; }

/* The status stage: the request is done. */
static void acknowledge(void) { EP0CS = EP0CS_HSNAK; }

/* A new SETUP ends the request under way, as the host has moved on. */
static uint8_t new_setup(void) { return (USBIRQ & USBIRQ_SUDAV) != 0; }

/* Waits until EP0BUF is the firmware's again; 0 when a new SETUP came first. */
static uint8_t wait_ep0_free(void) {
  while (EP0CS & EP0CS_BUSY) {
    if (new_setup())
      return 0;
  }
  return 1;
}

/* Sends the `n` bytes in EP0BUF (one packet, shorter than 64 or all the host asked for). */
static void reply(uint8_t n) {
  uint16_t asked = setup_word(6);
  if (n > asked)
    n = (uint8_t)asked;
  EP0BCH = 0;
  EP0BCL = n;
  acknowledge();
}

static void reply_from_code(__code const uint8_t *source, uint8_t n) {
  uint8_t i;
  for (i = 0; i < n; ++i)
    EP0BUF[i] = source[i];
}

static void reply_two(uint8_t first) {
  EP0BUF[0] = first;
  EP0BUF[1] = 0;
  reply(2);
}

/* The control register of an endpoint the configuration has; 0 for endpoint 0 or one it lacks. */
static volatile __xdata uint8_t *endpoint_cs(uint8_t endpoint) {
  switch (endpoint) {
    case 0x02: return &EP2CS;
    case 0x04: return &EP4CS;
    case 0x86: return &EP6CS;
    case 0x88: return &EP8CS;
    default: return 0;
  }
}

static uint8_t is_endpoint0(uint8_t endpoint) { return (endpoint & 0x7F) == 0; }

/* Halt cleared: the stall goes and the data toggle starts again from DATA0. */
static void clear_halt(uint8_t endpoint, volatile __xdata uint8_t *cs) {
  *cs &= ~EPCS_STALL;
  TOGCTL = (uint8_t)((endpoint & 0x0F) | ((endpoint & 0x80) ? TOGCTL_IO : 0));
  TOGCTL = (uint8_t)((endpoint & 0x0F) | ((endpoint & 0x80) ? TOGCTL_IO : 0) | TOGCTL_RESET);
}

static void standard_request(void) {
  uint8_t type = SETUPDAT[0];
  uint8_t recipient = type & RECIPIENT_MASK;
  uint8_t endpoint = SETUPDAT[4];
  volatile __xdata uint8_t *cs;
  switch (SETUPDAT[1]) {
    case GET_DESCRIPTOR:
      if (type != TYPE_IN)
        break;
      if (SETUPDAT[3] == 1) {
        uint8_t i;
        reply_from_code(device_descriptor, sizeof device_descriptor);
        for (i = 0; i < sizeof ids; ++i)
          EP0BUF[8 + i] = ids[i];
        reply(sizeof device_descriptor);
        return;
      }
      if (SETUPDAT[3] == 2 && SETUPDAT[2] == 0) {
        reply_from_code(config_descriptor, sizeof config_descriptor);
        reply(sizeof config_descriptor);
        return;
      }
      break;
    case GET_STATUS:
      if (!(type & TYPE_IN))
        break;
      if (recipient == 0 || (recipient == 1 && configuration && SETUPDAT[4] == 0)) {
        reply_two(0); /* bus-powered, no remote wakeup; interfaces have no status */
        return;
      }
      if (recipient == 2) {
        if (is_endpoint0(endpoint)) {
          reply_two(0);
          return;
        }
        cs = endpoint_cs(endpoint);
        if (cs && configuration) {
          reply_two((*cs & EPCS_STALL) ? 1 : 0);
          return;
        }
      }
      break;
    case CLEAR_FEATURE:
      if (type != 0x02 || setup_word(2) != ENDPOINT_HALT)
        break;
      if (is_endpoint0(endpoint)) {
        acknowledge();
        return;
      }
      cs = endpoint_cs(endpoint);
      if (cs && configuration) {
        clear_halt(endpoint, cs);
        acknowledge();
        return;
      }
      break;
    case GET_CONFIGURATION:
      if (type != TYPE_IN)
        break;
      EP0BUF[0] = configuration;
      reply(1);
      return;
    case SET_CONFIGURATION:
      if (type != 0x00 || setup_word(2) > 1)
        break;
      configuration = SETUPDAT[2];
      acknowledge();
      return;
    case GET_INTERFACE:
      if (type != (TYPE_IN | 0x01) || !configuration || SETUPDAT[4] != 0)
        break;
      EP0BUF[0] = 0;
      reply(1);
      return;
    case SET_INTERFACE:
      if (type != 0x01 || !configuration || SETUPDAT[4] != 0 || setup_word(2) != 0)
        break;
      acknowledge();
      return;
    default:
      break;
  }
  stall();
}

/* 0xA2 IN: wLength bytes from EEPROM address wValue, one 64-byte packet at a time. */
static void eeprom_in(void) {
  uint16_t address = setup_word(2);
  uint16_t left = setup_word(6);
  while (left) {
    uint8_t n = left > EP0_PACKET_SIZE ? EP0_PACKET_SIZE : (uint8_t)left;
    if (!wait_ep0_free())
      return;
    if (!eeprom_read(address, EP0BUF, n)) {
      stall();
      return;
    }
    EP0BCH = 0;
    EP0BCL = n;
    address += n;
    left -= n;
  }
  acknowledge();
}

/* 0xA2 OUT: the packets gathered into whole pages of the part (one write cycle a page, none
 * crossing a page) and each page written once it is full or the data ends. The status stage
 * waits until the last byte is programmed, so a write the part did not take stalls this request. */
static __xdata uint8_t page[EEPROM_PAGE_SIZE];

static void eeprom_out(void) {
  uint16_t address = setup_word(2);
  uint16_t left = setup_word(6);
  uint16_t page_address = address;
  uint8_t held = 0;
  while (left) {
    uint8_t n, i;
    volatile __xdata uint8_t *from;
    EP0BCL = 0; /* arms EP0 for the next OUT packet */
    if (!wait_ep0_free())
      return;
    n = EP0BCL;
    if (n > left)
      n = (uint8_t)left;
    if (n == 0) {
      stall();
      return;
    }
    left -= n;
    from = EP0BUF;
    while (n) {
      /* What fits in the page under way, copied in one tight loop. */
      uint8_t room = (uint8_t)(EEPROM_PAGE_SIZE - (address & (EEPROM_PAGE_SIZE - 1)));
      uint8_t piece = n < room ? n : room;
      volatile __xdata uint8_t *to = page + held;
      n -= piece;
      held += piece;
      address += piece;
      for (i = piece; i; --i) {
        *to = *from;
        ++to;
        ++from;
      }
      if ((address & (EEPROM_PAGE_SIZE - 1)) == 0 || (left == 0 && n == 0)) {
        if (!eeprom_write(page_address, page, held)) {
          stall();
          return;
        }
        page_address = address;
        held = 0;
      }
    }
  }
  acknowledge();
}

static void vendor_request(void) {
  uint8_t type = SETUPDAT[0];
  switch (SETUPDAT[1]) {
    case EEPROM_REQUEST:
      if ((type & RECIPIENT_MASK) != 0 || setup_word(6) > LARGEST_TRANSFER)
        break;
      if (type & TYPE_IN)
        eeprom_in();
      else
        eeprom_out();
      return;
    case IDENTITY_REQUEST:
      if (type != (TYPE_IN | TYPE_VENDOR))
        break;
      reply_from_code(identity, sizeof identity);
      reply(sizeof identity);
      return;
    default:
      break;
  }
  stall();
}

/* The ids the chip's default device took from the EEPROM at power-on: a C0 or C2 header's, or
 * the chip's own without one. */
static void read_ids(void) {
  __xdata uint8_t header[7];
  uint8_t i;
  for (i = 0; i < sizeof ids; ++i)
    ids[i] = device_descriptor[8 + i];
  if (!eeprom_read(0, header, sizeof header))
    return;
  if (header[0] != 0xC0 && header[0] != 0xC2)
    return;
  for (i = 0; i < sizeof ids; ++i)
    ids[i] = header[1 + i];
}

/* Runs before the C start-up code clears and initialises memory: the host sends its next
 * request right after releasing the CPU, and that request must already reach the helper. */
unsigned char _sdcc_external_startup(void) {
  USBCS |= USBCS_RENUM;
  CPUCS = (CPUCS & ~CPUCS_CLKSPD_MASK) | CPUCS_CLKSPD_48MHZ;
  return 0; /* go on with the start-up code */
}

void main(void) {
  eeprom_release_bus();
  read_ids();
  for (;;) {
    if (!new_setup())
      continue;
    USBIRQ = USBIRQ_SUDAV;
    if ((SETUPDAT[0] & TYPE_MASK) == TYPE_STANDARD)
      standard_request();
    else if ((SETUPDAT[0] & TYPE_MASK) == TYPE_VENDOR)
      vendor_request();
    else
      stall();
  }
}
