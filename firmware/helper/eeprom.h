/* The board's boot EEPROM over the FX2's I2C master: a 24-series part at I2C address 0x51 with
 * two-byte word addresses and 128-byte pages (a 64 KiB part such as a 24LC512 or 24AA512; parts
 * with 64-byte pages, such as a 24LC256, are served correctly as long as no write crosses one of
 * their pages, which 64-byte aligned blocks never do). */
#ifndef QM520_HELPER_EEPROM_H
#define QM520_HELPER_EEPROM_H

#include <stdint.h>

#define EEPROM_I2C_ADDRESS 0x51
#define EEPROM_ADDRESS_BYTES 2
#define EEPROM_PAGE_SIZE 128
/* The longest a write cycle may take before the part counts as not answering. */
#define EEPROM_ACK_POLL_MS 20

/* Lets go of any transfer left on the bus (the CPU reset does not stop the I2C master). */
void eeprom_release_bus(void);
/* n bytes (1..64) from `address`; 0 when the part does not answer. */
uint8_t eeprom_read(uint16_t address, volatile __xdata uint8_t *buffer, uint8_t n);
/* n bytes (1..128) to `address`, split at page boundaries; returns once the part has finished
 * programming every byte, 0 when it did not answer or did not finish within the poll bound. */
uint8_t eeprom_write(uint16_t address, volatile __xdata const uint8_t *buffer, uint8_t n);

#endif
