// A host program killed between its command packet and the reply, on the WinUSB route, as a
// lab stops a program that hangs: the next program's call, from another process, gets its own
// reply. The controller is a piped one that the programs share, each program a piped_host.exe
// with its own qmUSB.dll. The killed one leaves its mark set (in the machine's ProgramData
// folder, which every user's programs share) and the controller's named mutex abandoned, which
// Windows tells the next program that waits on it as long as some program had it open when the
// owner ended. Each program runs with a folder of its own for ProgramData, so that no mark of
// an earlier run counts; the next program then runs as the same user, as another one (its
// temporary folder elsewhere), or looking for its mark elsewhere, when only the mutex tells.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "tests/windows/support/controller_mutex_probe.h"
#include "tests/windows/support/piped_controller.h"
#include "tests/windows/support/qmusb_module.h"

namespace qm520win {
namespace {

constexpr DWORD kKilledExitCode = 9;
constexpr DWORD kHostWaitMs = 60000;

// Where a program finds its temporary folder and its marks.
struct Surroundings {
  std::string temp;
  std::string programData;
};

// A piped_host.exe, started suspended, in its surroundings.
class Host {
 public:
  Host(const std::string& pipe, int value, const Surroundings& surroundings) {
    std::string line = "\"" + ProgramFolder() + "piped_host.exe\" " + pipe + " " + std::to_string(value);
    SetEnvironmentVariableA("TEMP", surroundings.temp.c_str());
    SetEnvironmentVariableA("TMP", surroundings.temp.c_str());
    SetEnvironmentVariableA("ProgramData", surroundings.programData.c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                              &startup, &info_) != FALSE;
  }
  ~Host() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool Started() const { return started_; }
  HANDLE Process() const { return info_.hProcess; }
  void Go() const { ResumeThread(info_.hThread); }
  // The exit code, or STILL_ACTIVE when it did not end in time.
  DWORD WaitForExit() const {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(info_.hProcess, kHostWaitMs) == WAIT_OBJECT_0) GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// A fresh, empty folder under the test's temporary folder, taken away with its files.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) {
    char base[MAX_PATH + 1] = "";
    GetTempPathA(sizeof base, base);
    path_ = std::string(base) + name + "-" + std::to_string(GetCurrentProcessId());
    Empty();
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() { Empty(); }
  const std::string& Path() const { return path_; }

 private:
  void Empty() const {
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        DeleteFileA((path_ + "\\" + found.cFileName).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(path_.c_str());
  }
  std::string path_;
};

// Restores the test process's variables that Host changes.
class SavedSurroundings {
 public:
  SavedSurroundings() {
    for (const char* name : kNames) values_.push_back(Get(name));
  }
  ~SavedSurroundings() {
    for (std::size_t i = 0; i < values_.size(); ++i) SetEnvironmentVariableA(kNames[i], values_[i].c_str());
  }

 private:
  static constexpr const char* kNames[] = {"TEMP", "TMP", "ProgramData"};
  static std::string Get(const char* name) {
    char value[MAX_PATH + 1] = "";
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length < sizeof value ? std::string(value, length) : std::string();
  }
  std::vector<std::string> values_;
};

// A handle on the controller's mutex, as a program waiting for the controller holds one.
class MutexOpen {
 public:
  explicit MutexOpen(bool open) : mutex_(open ? CreateMutexA(nullptr, FALSE, kControllerMutexName) : nullptr) {}
  ~MutexOpen() {
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  MutexOpen(const MutexOpen&) = delete;
  MutexOpen& operator=(const MutexOpen&) = delete;

 private:
  HANDLE mutex_;
};

struct NextProgram {
  const char* name;
  bool sameTemp;         // the killed program's user, or another's
  bool sameMarkFolder;   // looks for its mark where the killed program left it
  bool waiting;          // had the controller's mutex open when the killed program ended
};

void PrintTo(const NextProgram& next, std::ostream* out) { *out << next.name; }

class KilledHost : public testing::TestWithParam<NextProgram> {};

TEST_P(KilledHost, TheNextProgramGetsItsOwnReply) {
  SavedSurroundings saved;
  TempFolder killedTemp("qm520-killed-host"), killedData("qm520-killed-host-data");
  TempFolder otherTemp("qm520-next-host"), otherData("qm520-next-host-data");
  const Surroundings killedOnes{killedTemp.Path(), killedData.Path()};
  const Surroundings nextOnes{GetParam().sameTemp ? killedTemp.Path() : otherTemp.Path(),
                              GetParam().sameMarkFolder ? killedData.Path() : otherData.Path()};
  const std::string pipe = "\\\\.\\pipe\\qm520-piped-controller-" + std::to_string(GetCurrentProcessId());
  PipedController controller(std::wstring(pipe.begin(), pipe.end()));
  // A program waiting for the controller keeps its mutex open. The test's own handle stands in
  // for it, so that no timing decides whether the waiter got there before the kill.
  std::optional<MutexOpen> waiter(std::in_place, GetParam().waiting);

  Host killed(pipe, 0x41, killedOnes);
  ASSERT_TRUE(killed.Started()) << "cannot start piped_host.exe: error " << GetLastError();
  std::atomic<int> packets{0};
  HANDLE killedMidExchange = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  controller.AfterTransfer([&](const CarriedTransfer& transfer) {
    if (transfer.control || transfer.pipe != qm520emu::kCommandOutEndpoint || packets++ != 0) return;
    // The packet is with the controller; the program waits for its write to end, then its reply.
    if (TerminateProcess(killed.Process(), kKilledExitCode) &&
        WaitForSingleObject(killed.Process(), kHostWaitMs) == WAIT_OBJECT_0) {
      SetEvent(killedMidExchange);
    }
  });
  killed.Go();
  const DWORD killedExit = killed.WaitForExit();
  const bool killedInTime = WaitForSingleObject(killedMidExchange, kHostWaitMs) == WAIT_OBJECT_0;
  CloseHandle(killedMidExchange);
  ASSERT_EQ(killedExit, kKilledExitCode);
  ASSERT_TRUE(killedInTime) << "the program ended before its packet";

  Host next(pipe, 0x42, nextOnes);
  ASSERT_TRUE(next.Started());
  next.Go();
  EXPECT_EQ(next.WaitForExit(), 0x42u) << "0x41 is the killed program's reply";
  EXPECT_EQ(packets, 2);
  waiter.reset();

  Host after(pipe, 0x43, nextOnes);
  ASSERT_TRUE(after.Started());
  after.Go();
  EXPECT_EQ(after.WaitForExit(), 0x43u) << "nothing is left waiting for the one after";
}

INSTANTIATE_TEST_SUITE_P(WinUsb, KilledHost,
                         testing::Values(NextProgram{"SameUser", true, true, false},
                                         NextProgram{"AnotherUser", false, true, false},
                                         NextProgram{"AnotherUserWaiting", false, true, true},
                                         NextProgram{"MarkElsewhereWaiting", false, false, true}),
                         [](const testing::TestParamInfo<NextProgram>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm520win
