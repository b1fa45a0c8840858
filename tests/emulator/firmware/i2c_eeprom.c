/* Test firmware: reaches the board's EEPROM (two-byte addresses, at I2C address 0x51) through the
 * I2C master at 400 kHz.
 *   0xC0 OUT: up to 64 bytes written at wValue as one page write, then polled for the end of
 *             the write cycle (the part acknowledges nothing until then)
 *   0xC1 IN:  wLength bytes (at most 64) read from wValue
 *   0xC2 IN:  two bytes: how many polls the last write took, low byte first
 *   anything else, or a part that did not acknowledge: stalled */
#include "ep0_common.h"

#define EEPROM_WRITE 0xA2
#define EEPROM_READ 0xA3

static uint16_t polls;

static void wait_done(void) {
  while (!(I2CS & I2CS_DONE)) {
  }
}

static void wait_stopped(void) {
  while (I2CS & I2CS_STOP) {
  }
}

/* START and the address byte; whether the part acknowledged. */
static __bit start(uint8_t address) {
  I2CS |= I2CS_START;
  I2DAT = address;
  wait_done();
  return (I2CS & I2CS_ACK) != 0;
}

static __bit send(uint8_t byte) {
  I2DAT = byte;
  wait_done();
  return (I2CS & I2CS_ACK) != 0;
}

static void stop(void) {
  I2CS |= I2CS_STOP;
  wait_stopped();
}

static __bit write_page(uint16_t at, uint8_t n) {
  uint8_t i;
  if (!start(EEPROM_WRITE) || !send(at >> 8) || !send((uint8_t)at)) {
    stop();
    return 0;
  }
  for (i = 0; i < n; ++i) {
    if (!send(EP0BUF[i])) {
      stop();
      return 0;
    }
  }
  stop();
  /* The write cycle: the part answers its address again once it is over. */
  polls = 0;
  for (;;) {
    __bit acked = start(EEPROM_WRITE);
    stop();
    if (acked) return 1;
    ++polls;
  }
}

static __bit read_into_ep0(uint16_t at, uint8_t n) {
  uint8_t i;
  if (!start(EEPROM_WRITE) || !send(at >> 8) || !send((uint8_t)at) || !start(EEPROM_READ)) {
    stop();
    return 0;
  }
  if (n == 1) I2CS |= I2CS_LASTRD;
  (void)I2DAT; /* starts the first byte */
  for (i = 0; i < n; ++i) {
    wait_done();
    if (i + 2 == n) I2CS |= I2CS_LASTRD;
    if (i + 1 == n) I2CS |= I2CS_STOP;
    EP0BUF[i] = I2DAT;
  }
  wait_stopped();
  return 1;
}

static void handle_setup(void) {
  uint8_t type = SETUPDAT[0], request = SETUPDAT[1];
  uint16_t at = setup_word(2), length = setup_word(6);
  if (type == 0x40 && request == 0xC0 && length > 0 && length <= 64) {
    uint8_t n = ep0_receive();
    if (write_page(at, n)) ep0_ack();
    else ep0_stall();
  } else if (type == 0xC0 && request == 0xC1 && length > 0 && length <= 64) {
    if (read_into_ep0(at, (uint8_t)length)) {
      ep0_send((uint8_t)length);
      ep0_ack();
    } else {
      ep0_stall();
    }
  } else if (type == 0xC0 && request == 0xC2) {
    EP0BUF[0] = (uint8_t)polls;
    EP0BUF[1] = polls >> 8;
    ep0_send(length < 2 ? (uint8_t)length : 2);
    ep0_ack();
  } else {
    ep0_stall();
  }
}

static __bit poll_work(void) { return 0; }
static const uint8_t endpoint_interrupts = 0;

void main(void) {
  I2CTL = I2CTL_400KHZ;
  serve_forever(0);
}
