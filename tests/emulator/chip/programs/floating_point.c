/* Floating point from sdcc's library: long chains of shifts, compares and multi-byte arithmetic. */
#include <stdint.h>

__xdata float results[16];
__xdata int32_t rounded[16];

void main(void) {
  uint8_t i;
  float x = 1.5f;
  for (i = 0; i < 16; ++i) {
    x = x * 1.25f - 0.375f / (i + 1);
    results[i] = x;
    rounded[i] = (int32_t)(x * 1000.0f);
  }
  while (1) {
  }
}
