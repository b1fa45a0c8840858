/* Code-memory tables (MOVC), a switch that becomes a jump table (JMP @A+DPTR), function
   pointers, recursion on the stack, string and memory functions of the library. */
#include <stdint.h>
#include <string.h>

__code const uint8_t table[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
__xdata uint8_t out[128];
__xdata char text[32];

typedef uint8_t (*op_t)(uint8_t);
static uint8_t twice(uint8_t x) { return x + x; }
static uint8_t invert(uint8_t x) { return (uint8_t)~x; }
static uint8_t rotate(uint8_t x) { return (uint8_t)(x << 3 | x >> 5); }
static op_t ops[3] = {twice, invert, rotate};

static uint8_t pick(uint8_t n) {
  switch (n) {
    case 0: return 11;
    case 1: return 22;
    case 2: return 33;
    case 3: return 44;
    case 4: return 55;
    case 5: return 66;
    case 6: return 77;
    case 7: return 88;
    default: return 99;
  }
}

static uint16_t fib(uint8_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

void main(void) {
  uint8_t i;
  for (i = 0; i < 64; ++i) out[i] = table[i & 15] + pick(i & 15) + ops[i % 3](i);
  for (i = 0; i < 12; ++i) {
    uint16_t f = fib(i);
    out[64 + 2 * i] = (uint8_t)f;
    out[65 + 2 * i] = (uint8_t)(f >> 8);
  }
  strcpy(text, "FX2 core under test");
  memmove(text + 4, text, 10);
  out[100] = (uint8_t)strlen(text);
  out[101] = (uint8_t)memcmp(text, "FX2 FX2 core", 12);
  while (1) {
  }
}
