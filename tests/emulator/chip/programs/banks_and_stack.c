/* Functions on their own register banks (__using), reentrant recursion on the stack, critical
   sections (which save and restore EA through the stack), long shifts and comparisons. */
#include <stdint.h>

__xdata uint32_t out[32];
__xdata uint8_t depth_seen[8];

static uint8_t on_bank1(uint8_t x) __using(1) { return (uint8_t)(x * 5 + 3); }
static uint8_t on_bank2(uint8_t x) __using(2) { return (uint8_t)(on_bank1(x) ^ 0xA5); }

static uint16_t ackermann_small(uint8_t m, uint16_t n) __reentrant {
  if (m == 0) return n + 1;
  if (n == 0) return ackermann_small(m - 1, 1);
  return ackermann_small(m - 1, ackermann_small(m, n - 1));
}

void main(void) {
  uint8_t i;
  uint32_t mix = 0x12345678UL;
  for (i = 0; i < 32; ++i) {
    __critical {
      mix = (mix << 3) ^ (mix >> 7) ^ on_bank2(i);
    }
    out[i] = mix + (mix > 0x80000000UL ? 1 : 0) + ((int32_t)mix >> (i & 15));
  }
  for (i = 0; i < 4; ++i) depth_seen[i] = (uint8_t)ackermann_small(i < 2 ? i : 2, i);
  while (1) {
  }
}
