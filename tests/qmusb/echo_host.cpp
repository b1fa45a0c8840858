// A host program that echoes from several threads at once, each thread its own values, and
// checks that every call succeeds with its own value back. Run two of them under one
// emulator to see programs take turns too. Usage: echo_host TAG THREADS CALLS (TAG 0 or 1).
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "qmusb/qmusb.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: echo_host TAG THREADS CALLS\n");
    return 2;
  }
  const int tag = std::atoi(argv[1]) & 1;
  const int threads = std::atoi(argv[2]);
  const int calls = std::atoi(argv[3]);
  if (threads < 1 || threads > 8 || calls < 1) return 2;

  std::vector<int> failures(threads, 0), mixed(threads, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i) {
        // The low byte names the program, the thread and the call: no two threads share one.
        int value = tag << 7 | t << 4 | (i & 0x0F);
        if (value == 0x0D || value == 0x11) value ^= 0x02;  // status bytes, not echoes
        std::int16_t echo = -1;
        if (qmEcho(static_cast<std::int16_t>(value), &echo) != QMUSB_OK) ++failures[t];
        else if (echo != value) ++mixed[t];
      }
    });
  }
  for (auto& worker : workers) worker.join();
  int failed = 0, wrong = 0;
  for (int t = 0; t < threads; ++t) {
    failed += failures[t];
    wrong += mixed[t];
  }
  std::printf("echo host %d: %d calls, %d failed, %d with another caller's reply\n", tag,
              threads * calls, failed, wrong);
  return failed == 0 && wrong == 0 ? 0 : 1;
}
