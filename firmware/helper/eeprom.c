/* The EEPROM over the FX2's I2C master, as the chip's manual describes the master: START and
 * the address byte, DONE and ACK after each byte; for reads a dummy read of I2DAT clocks in the
 * first byte, LASTRD before reading the next-to-last, STOP before reading the last. */
#include "eeprom.h"

#include "fx2_registers.h"

#define ADDRESS_WRITE ((uint8_t)(EEPROM_I2C_ADDRESS << 1))
#define ADDRESS_READ ((uint8_t)(ADDRESS_WRITE | 1))

/* Timer 0 counts CLKOUT/12: at the 48 MHz the helper runs at, 4000 counts are 1 ms. */
#define MS_RELOAD (0x10000 - 4000)

static void ms_timer_restart(void) {
  TR0 = 0;
  TH0 = (uint8_t)(MS_RELOAD >> 8);
  TL0 = (uint8_t)MS_RELOAD;
  TF0 = 0;
  TR0 = 1;
}

static void ms_timer_start(void) {
  TMOD = (TMOD & 0xF0) | 0x01; /* 16-bit timer, not gated */
  CKCON &= ~CKCON_T0M;
  ms_timer_restart();
}

/* 1 when another millisecond has passed. */
static uint8_t ms_timer_tick(void) {
  if (!TF0)
    return 0;
  ms_timer_restart();
  return 1;
}

/* 1 when the byte on the bus completed; 0 on a bus error. */
static uint8_t wait_done(void) {
  uint8_t status;
  do {
    status = I2CS;
    if (status & I2CS_BERR)
      return 0;
  } while (!(status & I2CS_DONE));
  return 1;
}

static void stop(void) {
  I2CS = I2CS_STOP;
  while (I2CS & I2CS_STOP)
    ;
}

void eeprom_release_bus(void) { stop(); }

/* A start (or repeated start) and the address byte; a part that does not acknowledge gets a stop. */
static uint8_t start(uint8_t address_byte) {
  I2CS = I2CS_START;
  I2DAT = address_byte;
  if (wait_done() && (I2CS & I2CS_ACK))
    return 1;
  stop();
  return 0;
}

static uint8_t send(uint8_t byte) {
  I2DAT = byte;
  return wait_done() && (I2CS & I2CS_ACK);
}

/* During its write cycle the part acknowledges nothing, not even its address: keep asking until
 * it does, for up to the poll bound. */
static uint8_t start_polling(uint8_t address_byte) {
  uint8_t ms = 0;
  ms_timer_start();
  for (;;) {
    if (start(address_byte))
      return 1;
    if (ms_timer_tick() && ++ms > EEPROM_ACK_POLL_MS)
      return 0;
  }
}

/* Selects the part for writing and sends the word address. */
static uint8_t select(uint16_t address) {
  if (!start_polling(ADDRESS_WRITE))
    return 0;
  if (send((uint8_t)(address >> 8)) && send((uint8_t)address))
    return 1;
  stop();
  return 0;
}

/* The byte on the bus is clocked while the code works: each loop does what it can before it
 * waits for DONE, so that the bus idles only for the few instructions from DONE to the next
 * access of I2DAT. */
uint8_t eeprom_read(uint16_t address, volatile __xdata uint8_t *buffer, uint8_t n) {
  volatile __xdata uint8_t *to = buffer;
  uint8_t left = n;
  if (n == 0)
    return 1;
  if (!select(address) || !start(ADDRESS_READ))
    return 0;
  if (n == 1)
    I2CS = I2CS_LASTRD;
  (void)I2DAT; /* clocks in the first byte */
  while (left) {
    uint8_t status;
    /* Before reading the next-to-last byte LASTRD, before the last STOP as well. */
    uint8_t control = left == 2 ? I2CS_LASTRD : left == 1 ? (uint8_t)(I2CS_LASTRD | I2CS_STOP) : 0;
    do {
      status = I2CS;
      if (status & I2CS_BERR) {
        stop();
        return 0;
      }
    } while (!(status & I2CS_DONE));
    if (control)
      I2CS = control;
    *to = I2DAT;
    ++to;
    --left;
  }
  while (I2CS & I2CS_STOP)
    ;
  return 1;
}

/* One page write, then the part's write cycle waited out by polling for its acknowledge. */
static uint8_t write_within_page(uint16_t address, volatile __xdata const uint8_t *buffer, uint8_t n) {
  uint8_t byte;
  if (!select(address))
    return 0;
  /* Each byte is fetched while the one before it is on the bus. */
  byte = *buffer;
  while (n) {
    uint8_t status;
    I2DAT = byte;
    ++buffer;
    if (--n)
      byte = *buffer;
    do {
      status = I2CS;
    } while (!(status & (I2CS_DONE | I2CS_BERR)));
    if ((status & I2CS_BERR) || !(I2CS & I2CS_ACK)) {
      stop();
      return 0;
    }
  }
  stop();
  if (!start_polling(ADDRESS_WRITE))
    return 0;
  stop(); /* an address alone starts no write cycle */
  return 1;
}

uint8_t eeprom_write(uint16_t address, volatile __xdata const uint8_t *buffer, uint8_t n) {
  while (n) {
    uint8_t room = (uint8_t)(EEPROM_PAGE_SIZE - (address & (EEPROM_PAGE_SIZE - 1)));
    uint8_t piece = n < room ? n : room;
    if (!write_within_page(address, buffer, piece))
      return 0;
    address += piece;
    buffer += piece;
    n -= piece;
  }
  return 1;
}
