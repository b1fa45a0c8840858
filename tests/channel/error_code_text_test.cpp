// The text of a driver error code, "Error code = N": written and read back, other texts
// refused, and the Python binding's writer and reader agreeing with these.
#include "channel/error_code_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::vector<DWORD> kCodes = {0, ERROR_FILE_NOT_FOUND, ERROR_GEN_FAILURE, ERROR_SEM_TIMEOUT, ERROR_BUSY,
                                   ERROR_DEVICE_NOT_CONNECTED, 0xFFFFFFFFu};

// Texts that hold no code of their own, each with why.
const std::vector<std::pair<std::string, const char*>> kOtherTexts = {
    {"", "empty"},
    {"Error code = ", "no digits"},
    {"Error code =170", "no space before the digits"},
    {"error code = 170", "another case"},
    {" Error code = 170", "a space before"},
    {"Error code = 170 ", "a space after"},
    {"Error code = 17a", "not a number"},
    {"Error code = -1", "a sign"},
    {"Error code = +1", "a sign"},
    {"Error code = 4294967296", "over 32 bits"},
    {"Error code = 12345678901", "more digits than 32 bits have"},
    {"Failed to open USB port!!!\nError code = 170: another program is using the controller.",
     "the code within a longer text"},
};

TEST(ErrorCodeText, ReadsBackEveryCodeItWrites) {
  EXPECT_EQ(ErrorCodeText(ERROR_BUSY), "Error code = 170");
  for (const DWORD code : kCodes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ErrorCodeIn(ErrorCodeText(code)), code);
  }
  EXPECT_EQ(ErrorCodeIn("Error code = 007"), 7u) << "leading zeros are still the number";
}

TEST(ErrorCodeText, ReadsNoCodeFromAnyOtherText) {
  for (const auto& [text, why] : kOtherTexts) {
    SCOPED_TRACE(why);
    EXPECT_EQ(ErrorCodeIn(text), std::nullopt) << text;
  }
}

std::string Hex(const std::string& text) {
  std::string hex;
  char digits[3];
  for (const unsigned char c : text) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    hex += digits;
  }
  return hex;
}

// The Python binding reads library messages with its own copy of the format: both sides must
// write the same text for each code and read the same code (or none) from each text.
TEST(ErrorCodeText, ThePythonBindingWritesAndReadsTheSame) {
  char folder[] = "/tmp/qm520-error-code-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string in = std::string(folder) + "/in", out = std::string(folder) + "/out";
  std::vector<std::string> expected;
  {
    std::ofstream cases(in);
    for (const DWORD code : kCodes) {
      cases << "code " << code << "\n";
      expected.push_back(ErrorCodeText(code));
    }
    std::vector<std::string> texts;
    for (const DWORD code : kCodes) texts.push_back(ErrorCodeText(code));
    for (const auto& other : kOtherTexts) texts.push_back(other.first);
    for (const std::string& text : texts) {
      cases << "text " << Hex(text) << "\n";
      const auto code = ErrorCodeIn(text);
      expected.push_back(code ? std::to_string(*code) : "none");
    }
  }
  const std::string command = std::string(QM520_PYTHON) + " " + QM520_ERROR_CODE_SCRIPT + " " +
                              QM520_PYTHON_PACKAGE + " <" + in + " >" + out;
  const int status = std::system(command.c_str());
  std::ifstream answers(out);
  std::vector<std::string> answered;
  for (std::string line; std::getline(answers, line);) answered.push_back(line);
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(folder);
  ASSERT_EQ(status, 0) << command;
  EXPECT_EQ(answered, expected);
}

}  // namespace
