/*
 * Checks the Win32 calls as implemented on Linux: the last error of each thread, the refusal of
 * paths and handles that are no device links, and the module path with its truncation rules.
 * Several tests set a known last error before a call, so that the code read afterwards must come
 * from that call.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/win32/win32.h"

namespace {

// readlink adds no terminator, so the string is built from the returned length; a failure gives an
// empty string.
std::string ProgramPath() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

TEST(LastError, BelongsToEachThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenByOtherThread = 0;
  std::thread other([&] {
    SetLastError(ERROR_SEM_TIMEOUT);
    seenByOtherThread = GetLastError();
  });
  // The other thread has finished before this one reads its error again, so a shared value would
  // show up as ERROR_SEM_TIMEOUT.
  other.join();
  EXPECT_EQ(seenByOtherThread, ERROR_SEM_TIMEOUT);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(CreateFile, OpensOnlyDeviceLinks) {
  // The third path has a valid link name behind the wrong prefix.
  for (const char* path : {"COM1", "/dev/bus/usb/001/002", "\\\\?\\2qm5s-0", ""}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << path;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << path;
  }
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

TEST(Handles, ThatWereNeverOpenedAreRefused) {
  // Its address is a non-null pointer to readable memory, which still must not pass for a handle.
  int notALink = 0;
  for (HANDLE handle : {static_cast<HANDLE>(&notALink), INVALID_HANDLE_VALUE, HANDLE{nullptr}}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD record = 0;  // a bulk pipe record for pipe 0
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(handle, 0x22204E, &record, sizeof record, nullptr, 0, &returned,
                                 nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

TEST(ModuleFileName, OfTheProgramIsItsExecutable) {
  char path[MAX_PATH] = {};
  const std::string expected = ProgramPath();
  ASSERT_FALSE(expected.empty());
  // Makes sure the path and its terminator fit, so truncation plays no part here.
  ASSERT_LT(expected.size(), sizeof path);
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof path), expected.size());
  EXPECT_EQ(path, expected);
}

TEST(ModuleFileName, TruncatesAsWindowsDoes) {
  const std::string expected = ProgramPath();
  ASSERT_GT(expected.size(), 4u);
  char path[MAX_PATH];
  SetLastError(ERROR_SUCCESS);
  // A size of 5 holds four characters and the terminator, and the return value is the buffer size,
  // not the four characters copied.
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, 5), 5u);
  EXPECT_EQ(std::string(path), expected.substr(0, 4));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // With room for the characters but not the terminator, the last character is lost. This call and
  // the next return the same number, so the return value alone does not reveal the truncation.
  const auto exact = static_cast<DWORD>(expected.size());
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, exact), exact) << "no room for the terminator";
  EXPECT_EQ(std::string(path), expected.substr(0, expected.size() - 1));
  EXPECT_EQ(GetModuleFileNameA(nullptr, path, exact + 1), exact);
  EXPECT_EQ(std::string(path), expected);
}

TEST(ModuleFileName, OfALoadedLibraryIsItsPath) {
  // RTLD_NOLOAD gives a handle only if the library is already loaded; it still takes a reference,
  // which dlclose returns.
  void* libusb = dlopen("libusb-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(libusb, nullptr) << "the driver stand-in links libusb";
  char path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(libusb, path, sizeof path), 0u);
  EXPECT_NE(std::string(path).find("libusb-1.0.so"), std::string::npos) << path;
  dlclose(libusb);

  // A null name gives a handle to the main program, which must lead to the same path as a null
  // module.
  void* program = dlopen(nullptr, RTLD_NOW);
  ASSERT_GT(GetModuleFileNameA(program, path, sizeof path), 0u);
  EXPECT_EQ(path, ProgramPath());
}

}  // namespace
