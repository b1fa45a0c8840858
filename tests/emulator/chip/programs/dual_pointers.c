/* A copy with both data pointers, switched with DPS as firmware for the FX2 does it. */
#include <stdint.h>

__xdata uint8_t source[64];
__xdata uint8_t target[64];
__sfr __at(0x86) DPS;

static void copy_two_pointers(void) {
  __asm
    mov 0x86, #0
    mov dptr, #_source
    inc 0x86
    mov dptr, #_target
    dec 0x86
    mov r7, #64
  00001$:
    movx a, @dptr
    inc dptr
    inc 0x86
    cpl a
    movx @dptr, a
    inc dptr
    dec 0x86
    djnz r7, 00001$
  __endasm;
}

void main(void) {
  uint8_t i;
  for (i = 0; i < 64; ++i) source[i] = (uint8_t)(i * 7 + 1);
  copy_two_pointers();
  DPS = 0;
  while (1) {
  }
}
