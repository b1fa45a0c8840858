#include "emulator/uevent_broadcast.h"

#include <arpa/inet.h>
#include <glob.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace qm520emu {
namespace {

// The header udev puts before the properties of a uevent it passes on ("libudev" messages);
// libudev's monitor checks its magic and filters on the two hashes.
struct MonitorHeader {
  char prefix[8];
  std::uint32_t magic;
  std::uint32_t headerSize;
  std::uint32_t propertiesOffset;
  std::uint32_t propertiesLength;
  std::uint32_t subsystemHash;
  std::uint32_t devtypeHash;
  std::uint32_t tagBloomHigh;
  std::uint32_t tagBloomLow;
};

// MurmurHash2 with seed 0, as libudev hashes the subsystem and the device type for its filter.
std::uint32_t FilterHash(const std::string& text) {
  constexpr std::uint32_t kM = 0x5bd1e995;
  std::size_t length = text.size();
  std::uint32_t hash = static_cast<std::uint32_t>(length);
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (; length >= 4; data += 4, length -= 4) {
    std::uint32_t k;
    std::memcpy(&k, data, 4);
    k *= kM;
    k ^= k >> 24;
    k *= kM;
    hash = hash * kM ^ k;
  }
  switch (length) {
    case 3: hash ^= static_cast<std::uint32_t>(data[2]) << 16; [[fallthrough]];
    case 2: hash ^= static_cast<std::uint32_t>(data[1]) << 8; [[fallthrough]];
    case 1: hash ^= data[0]; hash *= kM;
  }
  hash ^= hash >> 13;
  hash *= kM;
  hash ^= hash >> 15;
  return hash;
}

std::string ValueOf(const std::vector<std::string>& properties, const std::string& key) {
  for (const auto& property : properties) {
    if (property.rfind(key + "=", 0) == 0) return property.substr(key.size() + 1);
  }
  return {};
}

}  // namespace

void BroadcastUevent(const std::string& rootDir, const std::string& action, const std::vector<std::string>& properties) {
  static std::atomic<unsigned> sequence{1};
  std::string body = "ACTION=" + action + '\0';
  for (const auto& property : properties) body += property + '\0';
  body += "SEQNUM=" + std::to_string(sequence++) + '\0';

  MonitorHeader header{};
  std::memcpy(header.prefix, "libudev", 8);
  header.magic = htonl(0xfeedcafe);
  header.headerSize = sizeof header;
  header.propertiesOffset = sizeof header;
  header.propertiesLength = static_cast<std::uint32_t>(body.size());
  header.subsystemHash = htonl(FilterHash(ValueOf(properties, "SUBSYSTEM")));
  header.devtypeHash = htonl(FilterHash(ValueOf(properties, "DEVTYPE")));
  std::string message(reinterpret_cast<const char*>(&header), sizeof header);
  message += body;

  // The monitors' sockets, as umockdev names them (the runner's preload adds -<pid>-<n>).
  glob_t found{};
  if (glob((rootDir + "/event[0-9]*").c_str(), 0, nullptr, &found) != 0) {
    globfree(&found);
    return;
  }
  const int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  for (std::size_t i = 0; sender >= 0 && i < found.gl_pathc; ++i) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(found.gl_pathv[i]) >= sizeof address.sun_path) continue;
    std::strcpy(address.sun_path, found.gl_pathv[i]);
    // A socket whose program is gone refuses; the others still get theirs.
    sendto(sender, message.data(), message.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
  }
  if (sender >= 0) close(sender);
  globfree(&found);
}

}  // namespace qm520emu
