// A plain libusb program, as any host program talks to a controller: for each exchange its own
// libusb context, the controller opened by its ids, interface 0 claimed (waiting its turn while
// another program holds it), the echo command sent on pipe 0 and its reply read on pipe 2,
// released and closed. The claim is what keeps other programs out of the exchange, so the reply
// must carry this program's own byte.
// Usage: echo_client EXCHANGES SEED. Prints "exchanges N busy B" and exits with 0 when every
// exchange came back with its own byte; 1 when a libusb call failed, 3 when a reply was not the
// program's own, 2 on bad usage; one line on stderr says which.
#include <libusb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned kTimeoutMs = 3000;
constexpr unsigned char kEchoCommand = 0x01;
constexpr unsigned char kCommandEndpoint = 0x02;
constexpr unsigned char kReplyEndpoint = 0x86;
// Waiting for another program's claim, a millisecond at a time: a minute at most.
constexpr int kClaimAttempts = 60000;

enum Outcome { kOk = 0, kFailed = 1, kNotOwn = 3 };

int Fail(const char* what, int result) {
  std::fprintf(stderr, "echo_client %d: %s: %s\n", static_cast<int>(getpid()), what, libusb_error_name(result));
  return kFailed;
}

// Claims interface 0, waiting while another program holds it.
int Claim(libusb_device_handle* handle, long& busy) {
  int result = LIBUSB_ERROR_BUSY;
  for (int attempt = 0; attempt < kClaimAttempts && result == LIBUSB_ERROR_BUSY; ++attempt) {
    result = libusb_claim_interface(handle, 0);
    if (result == LIBUSB_ERROR_BUSY) {
      ++busy;
      usleep(1000);
    }
  }
  return result;
}

int Exchange(libusb_device_handle* handle, unsigned char value) {
  unsigned char packet[2] = {kEchoCommand, value};
  int transferred = 0;
  int result = libusb_bulk_transfer(handle, kCommandEndpoint, packet, sizeof packet, &transferred, kTimeoutMs);
  if (result != 0) return Fail("sending the command", result);
  unsigned char reply[64] = {};
  result = libusb_bulk_transfer(handle, kReplyEndpoint, reply, sizeof reply, &transferred, kTimeoutMs);
  if (result != 0) return Fail("reading the reply", result);
  if (transferred != 1 || reply[0] != value) {
    std::fprintf(stderr, "echo_client %d: sent %u, got %d byte(s) starting %u\n", static_cast<int>(getpid()), value,
                 transferred, reply[0]);
    return kNotOwn;
  }
  return kOk;
}

int OneExchange(unsigned char value, long& busy) {
  libusb_context* context = nullptr;
  int result = libusb_init(&context);
  if (result != 0) return Fail("libusb_init", result);
  int outcome = kOk;
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x04b4, 0x8613);
  if (handle == nullptr) {
    outcome = Fail("opening 04b4:8613", LIBUSB_ERROR_NOT_FOUND);
  } else {
    result = Claim(handle, busy);
    if (result != 0) {
      outcome = Fail("claiming interface 0", result);
    } else {
      outcome = Exchange(handle, value);
      result = libusb_release_interface(handle, 0);
      if (result != 0 && outcome == kOk) outcome = Fail("releasing interface 0", result);
    }
    libusb_close(handle);
  }
  libusb_exit(context);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: echo_client EXCHANGES SEED\n");
    return 2;
  }
  const long exchanges = std::strtol(argv[1], nullptr, 10);
  const long seed = std::strtol(argv[2], nullptr, 10);
  long busy = 0;
  for (long i = 0; i < exchanges; ++i) {
    // Each program's bytes differ from the others' at the same step.
    const auto value = static_cast<unsigned char>((seed * 31 + i * 7) & 0xFF);
    if (const int outcome = OneExchange(value, busy); outcome != kOk) return outcome;
  }
  std::printf("exchanges %ld busy %ld\n", exchanges, busy);
  return kOk;
}
