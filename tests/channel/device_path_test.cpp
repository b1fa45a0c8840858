/*
 * Checks how a link name becomes a device path in a buffer of fixed size, and what a caller sees
 * when the name is too long. BuildDevicePath puts a four-character prefix before the name and
 * returns false if the result does not fit; OpenDriver turns such a name into a failed open. The
 * last test pins the byte layout of three request records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "channel/driver_channel.h"

namespace {

TEST(DevicePath, LongestNameFitsWithItsTerminator) {
  // Four prefix characters, 59 of the name and the terminator make 64, which fills the buffer
  // exactly; one more character is refused below.
  const std::string name(59, 'n');
  char path[kDevicePathSize];
  // A non-zero filler, so a zero found later must have been written by the call.
  std::memset(path, 0x55, sizeof path);
  ASSERT_TRUE(BuildDevicePath(name.c_str(), path));
  EXPECT_EQ(std::string(path), "\\\\.\\" + name);
  EXPECT_EQ(path[kDevicePathSize - 1], '\0');
}

TEST(DevicePath, NameOfSixtyCharactersDoesNotFit) {
  const std::string name(60, 'n');
  char path[kDevicePathSize];
  EXPECT_FALSE(BuildDevicePath(name.c_str(), path));
}

TEST(DevicePath, BytesAfterTheNameAreZero) {
  char path[kDevicePathSize];
  std::memset(path, 0x55, sizeof path);
  ASSERT_TRUE(BuildDevicePath(kDefaultLinkName, path));
  EXPECT_STREQ(path, "\\\\.\\2qm5s-0");
  // Starts at the terminator itself, so that byte is checked too.
  for (std::size_t i = std::strlen(path); i < kDevicePathSize; ++i) EXPECT_EQ(path[i], '\0') << i;
}

TEST(OpenDriver, NameTooLongForThePathIsAMissingLink) {
  // Starts from null so that INVALID_HANDLE_VALUE can only come from the failed open.
  g_hDriver = nullptr;
  EXPECT_FALSE(OpenDriver(std::string(60, 'n').c_str()));
  EXPECT_EQ(g_hDriver, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The records as bytes: fields little-endian at their offsets, whatever the compiler does.
TEST(DriverRecords, FieldsAreLittleEndianAtTheirOffsets) {
  VendorRequestIn vendor{};
  vendor.bRequest = 0xA0;
  vendor.wValue = 0xE600;
  vendor.wIndex = 0x1234;
  vendor.wLength = 1;
  vendor.direction = 0;
  vendor.bData = 1;
  unsigned char bytes[sizeof vendor];
  std::memcpy(bytes, &vendor, sizeof vendor);
  // wValue 0xE600 starts at offset 2 as 00 E6, and direction and bData are the last two bytes.
  const unsigned char expected[] = {0xA0, 0, 0x00, 0xE6, 0x34, 0x12, 0x01, 0x00, 0x00, 0x01};
  EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof expected));

  VendorOrClassRequest request{};
  request.direction = 1;
  request.requestType = 2;
  request.recepient = 0;
  request.request = 0xA2;
  request.value = 0x0102;
  request.index = 0xBEEF;
  unsigned char requestBytes[sizeof request];
  std::memcpy(requestBytes, &request, sizeof request);
  const unsigned char expectedRequest[] = {1, 2, 0, 0, 0xA2, 0, 0x02, 0x01, 0xEF, 0xBE};
  EXPECT_EQ(0, std::memcmp(requestBytes, expectedRequest, sizeof expectedRequest));

  const BulkPipe pipe{0x01020304};
  unsigned char pipeBytes[sizeof pipe];
  std::memcpy(pipeBytes, &pipe, sizeof pipe);
  const unsigned char expectedPipe[] = {4, 3, 2, 1};
  EXPECT_EQ(0, std::memcmp(pipeBytes, expectedPipe, sizeof expectedPipe));
}

}  // namespace
