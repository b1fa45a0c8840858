/* Integer arithmetic of every width, signed and unsigned: what sdcc makes of it exercises ADD,
   ADDC, SUBB, MUL, DIV, the rotates and the flags they leave. Results go to external RAM. */
#include <stdint.h>

__xdata uint8_t out8[64];
__xdata uint16_t out16[32];
__xdata uint32_t out32[24];
__xdata int16_t outs[16];

static uint32_t seed = 12345;
static uint32_t next(void) { seed = seed * 1103515245UL + 12345UL; return seed; }

void main(void) {
  uint8_t i;
  for (i = 0; i < 64; ++i) {
    uint8_t a = (uint8_t)next(), b = (uint8_t)(next() >> 8) | 1;
    out8[i] = (uint8_t)(a * b + a / b - (a % b) + (a << (i & 7)) + (b >> (i & 3)));
  }
  for (i = 0; i < 32; ++i) {
    uint16_t a = (uint16_t)next(), b = (uint16_t)(next() >> 16) | 1;
    out16[i] = a * b + a / b + (a % b) - (uint16_t)(a ^ b) + (a > b ? 7 : 3);
  }
  for (i = 0; i < 24; ++i) {
    uint32_t a = next(), b = (next() >> (i & 15)) | 1;
    out32[i] = a * b + a / b - (a % b) + (a >> (i & 31)) + (b << (i & 7));
  }
  for (i = 0; i < 16; ++i) {
    int16_t a = (int16_t)next(), b = (int16_t)(next() >> 3) | 1;
    outs[i] = (int16_t)(a / b + a % b - (a < b) + (a >> 2));
  }
  while (1) {
  }
}
