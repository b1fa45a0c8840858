/* Bit variables, the bit-addressable RAM, BCD arithmetic with DA, SWAP, XCHD, XCH and the
   register banks, partly in assembly where C gives no way to them. */
#include <stdint.h>

__bit flag_a, flag_b, flag_c;
__data __at(0x20) uint8_t bits_byte;
__xdata uint8_t out[64];
__xdata uint8_t bcd_out[32];

static uint8_t bcd_add(uint8_t a, uint8_t b) {
  (void)b;
  a;
  __asm
    mov a, dpl
    add a, _bcd_add_PARM_2
    da a
    mov dpl, a
  __endasm;
  return a; /* unused: the result is in DPL */
}

static uint8_t nibble_mix(uint8_t x) {
  x;
  __asm
    mov a, dpl
    swap a
    mov r0, #0x30
    mov @r0, #0x5a
    xchd a, @r0
    xch a, r2
    mov a, r2
    rl a
    rrc a
    mov dpl, a
  __endasm;
  return x;
}

static uint8_t in_bank2(uint8_t x) {
  x;
  __asm
    push psw
    mov psw, #0x10
    mov r7, dpl
    mov a, r7
    cpl a
    mov r6, a
    pop psw
    mov dpl, 0x16
  __endasm;
  return x;
}

void main(void) {
  uint8_t i, acc = 0, bcd = 0;
  for (i = 0; i < 64; ++i) {
    flag_a = i & 1;
    flag_b = (i >> 1) & 1;
    flag_c = flag_a ^ flag_b;
    bits_byte = i;
    acc += (flag_c ? 3 : 5) + (bits_byte & 0x80 ? 1 : 0);
    out[i] = acc ^ nibble_mix(i) ^ in_bank2(i);
  }
  for (i = 0; i < 32; ++i) {
    bcd = bcd_add(bcd, (uint8_t)((i % 10) | ((i / 10) << 4)));
    bcd_out[i] = bcd;
  }
  while (1) {
  }
}
