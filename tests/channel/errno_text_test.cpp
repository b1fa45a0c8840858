// The text of a system error number, from any number of threads at once.
#include "platform/usb_common/errno_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ErrnoText, IsTheSystemsTextOfTheNumber) {
  const std::vector<int> numbers = {EACCES, ENOENT, EBUSY, ENODEV, EIO, 0};
  for (const int number : numbers) EXPECT_EQ(ErrnoText(number), std::strerror(number)) << number;
  EXPECT_NE(ErrnoText(123456).find("123456"), std::string::npos) << "an unknown number names itself";
}

// Each thread asks for its own number again and again while the others ask for theirs: every
// answer must be its own number's text, never another thread's.
TEST(ErrnoText, EachThreadGetsTheTextOfItsOwnNumber) {
  const std::vector<int> numbers = {EACCES, ENOENT, EBUSY, ENODEV, EIO, EPERM, 123456, 654321};
  std::vector<std::string> expected;
  for (const int number : numbers) expected.push_back(ErrnoText(number));
  std::vector<int> wrong(numbers.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 2000; ++round) {
        if (ErrnoText(numbers[i]) != expected[i]) ++wrong[i];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(wrong[i], 0) << numbers[i];
}

}  // namespace
