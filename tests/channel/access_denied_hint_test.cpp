/*
 * Checks that a hint object reports on its first call only, in one line that names the node and
 * the udev rules file, by capturing its output in a temporary file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/usb/access_denied_hint.h"

namespace {

std::string Contents(std::FILE* file) {
  // The position stands after the written text, so reading must restart at the beginning.
  std::rewind(file);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, file)) text += buffer;
  return text;
}

TEST(AccessDeniedHint, NamesTheNodeAndTheUdevRuleOnce) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  ezusb::AccessDeniedHint hint;
  EXPECT_TRUE(hint.Report("/dev/bus/usb/001/002", sink));
  EXPECT_FALSE(hint.Report("/dev/bus/usb/001/003", sink));
  const std::string text = Contents(sink);
  std::fclose(sink);
  EXPECT_NE(text.find("/dev/bus/usb/001/002"), std::string::npos) << text;
  EXPECT_NE(text.find("packaging/60-qm520-usb.rules"), std::string::npos) << text;
  EXPECT_EQ(text.find("/dev/bus/usb/001/003"), std::string::npos) << text;
  // The first newline found must also be the last character.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
}

}  // namespace
