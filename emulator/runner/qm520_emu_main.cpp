// qm520-emu: attaches emulated controllers to a program and runs it.
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/runner/child_environment.h"
#include "emulator/runner/runner_options.h"
#include "emulator/runner/running_emulators.h"
#include "emulator/stand_in_firmware.h"
#include "emulator/runner/saved_eeprom.h"

extern char** environ;

namespace {

using qm520emu::Emulator;
using qm520emu::RunnerOptions;

// Reads a file the runner was given, at most limit + 1 bytes (so that a longer one is seen).
// A missing file is no error (content stays empty); anything but a regular file, or a file that
// cannot be read, is one line on stderr and false.
bool ReadGivenFile(const std::string& path, std::size_t limit, std::optional<std::vector<std::uint8_t>>& content) {
  // The caller passes the same optional for the EEPROM file and then for the user area file, so a
  // missing second file must not leave the first one's bytes in it.
  content.reset();
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return true;
    std::fprintf(stderr, "qm520-emu: cannot use %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    std::fprintf(stderr, "qm520-emu: %s is not a regular file\n", path.c_str());
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "qm520-emu: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // Starts one byte over the limit and shrinks to what was read: with limit 8, a 20-byte file
  // gives 9 bytes, enough to show it is too long. An empty file gives an empty vector, which
  // differs from the unset optional of a missing file.
  content.emplace(limit + 1);
  content->resize(std::fread(content->data(), 1, content->size(), file));
  // Read before fclose, after which the stream may not be touched.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) std::fprintf(stderr, "qm520-emu: cannot read %s\n", path.c_str());
  return !failed;
}

// One refusal of a given file, on stderr.
bool Refused(const std::optional<std::string>& error) {
  if (error) std::fprintf(stderr, "qm520-emu: %s\n", error->c_str());
  return error.has_value();
}

// Writes content to path; one line on stderr when it cannot.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& content) {
  errno = 0;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  bool written = out != nullptr && std::fwrite(content.data(), 1, content.size(), out) == content.size();
  const int writeError = errno;
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (written) return true;
  const int reason = writeError != 0 ? writeError : errno;
  std::fprintf(stderr, "qm520-emu: cannot write %s: %s\n", path.c_str(),
               reason != 0 ? std::strerror(reason) : "the write did not complete");
  return false;
}

// Follows the shell's convention for a program ended by a signal: SIGKILL (9) gives 137.
int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// The signals the runner takes synchronously, blocked before umockdev starts its thread.
sigset_t BlockHandledSignals() {
  sigset_t handled;
  sigemptyset(&handled);
  for (const int signal : {SIGCHLD, SIGUSR1, SIGUSR2, SIGINT, SIGTERM, SIGHUP}) sigaddset(&handled, signal);
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);
  return handled;
}

// The controllers' configuration from the options, the EEPROM and its user area read from the
// given file and the one beside it; false (after one line on stderr) when either is refused.
bool ConfigureControllers(const RunnerOptions& options, qm520emu::ControllerConfig& config,
                          std::optional<std::array<std::uint8_t, 8>>& userArea) {
  config.firmwareMajor = options.firmwareMajor;
  config.firmwareMinor = options.firmwareMinor;
  config.eepromDisconnected = options.eepromDisconnected;
  config.timing = options.timing;
  if (!options.eepromFile) return true;
  std::optional<std::vector<std::uint8_t>> content;
  if (!ReadGivenFile(*options.eepromFile, qm520emu::kEepromSize, content) ||
      Refused(qm520emu::EepromFromFile(*options.eepromFile, content, config.eeprom)))
    return false;
  const std::string userFile = qm520emu::UserAreaFile(*options.eepromFile);
  return ReadGivenFile(userFile, 8, content) && !Refused(qm520emu::UserAreaFromFile(userFile, content, userArea));
}

// Arms the faults the options ask for (on every controller, or the one --faulty-controller
// names) and gives each the user area.
void PrepareControllers(Emulator& emulator, const RunnerOptions& options,
                        const std::optional<std::array<std::uint8_t, 8>>& userArea) {
  for (int i = 0; i < emulator.ControllerCount(); ++i) {
    auto& controller = emulator.controller(i);
    const bool faulty = !options.faultyController || *options.faultyController == i;
    if (faulty) {
      for (const auto& fault : options.faults)
        controller.ArmFault(fault.fault, fault.target, options.faultCount, options.faultAfter);
      if (options.corruptEepromAt) controller.CorruptEepromReadAt(options.corruptEepromAt);
      if (options.unplugAfter) controller.UnplugAfter(*options.unplugAfter);
      if (options.cutInWrite)
        controller.CutPowerInEepromWrite(*options.cutInWrite, qm520emu::SeededTornEepromBytes(options.tornSeed),
                                         options.glitchedStop);
    }
    if (userArea) controller.SetUserEeprom(*userArea);
    if (options.verbose)
      std::fprintf(stderr, "qm520-emu: controller %d at %04x:%04x, firmware %u.%u\n", i, controller.VendorId(),
                   controller.ProductId(), controller.DeviceId() >> 8, controller.DeviceId() & 0xFF);
  }
}

// The program's environment: this one's, with the emulated bus and the runner's preload.
std::vector<std::string> ProgramEnvironment(const RunnerOptions& options, const Emulator& emulator) {
  // Without the runner's preload, programs started at once may fail to watch for uevents.
  std::string why;
  const auto ownPreload = qm520emu::FindRunnerPreload(qm520emu::RunnerFolder(), why);
  if (options.verbose) {
    if (ownPreload) std::fprintf(stderr, "qm520-emu: preloading %s\n", ownPreload->c_str());
    else std::fprintf(stderr, "qm520-emu: %s: programs started at once may fail to open the controllers\n", why.c_str());
  }
  std::vector<std::string> current;
  for (char** entry = environ; *entry; ++entry) current.emplace_back(*entry);
  return qm520emu::ChildEnvironment(current, ownPreload, emulator.RootDir());
}

// Starts the program with no signal blocked. Its exit status when it cannot be started (as a
// shell gives it: 127 for a program not found, 126 for one found but not runnable), after one
// line on stderr.
std::optional<int> StartProgram(std::vector<std::string> command, std::vector<std::string> env, pid_t& child) {
  std::vector<char*> envp, childArgv;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  for (auto& arg : command) childArgv.push_back(arg.data());
  childArgv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int spawned = posix_spawnp(&child, childArgv[0], nullptr, &attributes, childArgv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (spawned == 0) return std::nullopt;
  std::fprintf(stderr, "qm520-emu: cannot run %s: %s\n", childArgv[0], std::strerror(spawned));
  return spawned == ENOENT ? 127 : 126;
}

// Serves the runner's signals until the program ends: SIGUSR1 power-cycles the controllers,
// SIGUSR2 unplugs or replugs them, the others go on to the program. Its exit status.
int ServeUntilProgramEnds(Emulator& emulator, pid_t child, const sigset_t& handled,
                          std::optional<qm520emu::RunningEmulatorNote>& note) {
  for (;;) {
    siginfo_t info;
    const int signal = sigwaitinfo(&handled, &info);
    if (signal < 0) continue;
    if (signal == SIGCHLD) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) return ExitStatusOf(status);
    } else if (signal == SIGUSR1) {
      for (int i = 0; i < emulator.ControllerCount(); ++i) emulator.controller(i).PowerCycle();
      std::fprintf(stderr, "qm520-emu: controllers power-cycled\n");
      if (note) note->PowerCycled();
    } else if (signal == SIGUSR2) {
      for (int i = 0; i < emulator.ControllerCount(); ++i) {
        auto& controller = emulator.controller(i);
        controller.Plugged() ? controller.Unplug() : controller.Replug();
      }
      std::fprintf(stderr, "qm520-emu: controllers %s\n", emulator.controller(0).Plugged() ? "plugged in" : "unplugged");
    } else {
      kill(child, signal);  // the program decides how to end
    }
  }
}

// What a --cut-in-write sweep needs: the steps of the run, and where its last page write began.
void ReportEepromWrites(Emulator& emulator) {
  for (int i = 0; i < emulator.ControllerCount(); ++i) {
    const auto& controller = emulator.controller(i);
    const auto pages = controller.EepromPageWrites();
    std::fprintf(stderr, "qm520-emu: controller %d: %llu EEPROM write steps", i,
                 static_cast<unsigned long long>(controller.EepromWriteSteps()));
    if (!pages.empty())
      std::fprintf(stderr, "; the last page write began at step %llu (address 0x%04x, %zu byte%s)",
                   static_cast<unsigned long long>(pages.back().firstStep), pages.back().address, pages.back().bytes,
                   pages.back().bytes == 1 ? "" : "s");
    std::fprintf(stderr, "\n");
  }
}

// Writes the first controller's EEPROM (the user area beside it) and RAM where the options
// ask; false when a file could not be written.
bool SaveControllerState(const RunnerOptions& options, Emulator& emulator) {
  bool written = true;
  if (options.eepromFile) {
    const auto user = emulator.controller(0).UserEeprom();
    written = WriteFile(*options.eepromFile, emulator.controller(0).Eeprom()) &&
              WriteFile(qm520emu::UserAreaFile(*options.eepromFile), std::vector<std::uint8_t>(user.begin(), user.end()));
  }
  if (options.ramOutFile) written = WriteFile(*options.ramOutFile, emulator.controller(0).Ram()) && written;
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  if (const auto exitCode = qm520emu::ParseRunnerOptions(argc, argv, options)) return *exitCode;
  if (options.powerCycle) return qm520emu::PowerCycleRunningEmulators();
  if (options.writeImageFile) {
    const auto image = qm520emu::MakeControllerImage(
        {0x04B4, 0x8613, options.firmwareMajor, options.firmwareMinor, options.imageSize});
    return WriteFile(*options.writeImageFile, image) ? 0 : 1;
  }

  const sigset_t handled = BlockHandledSignals();
  qm520emu::ControllerConfig config;
  std::optional<std::array<std::uint8_t, 8>> userArea;
  if (!ConfigureControllers(options, config, userArea)) return 2;
  Emulator emulator(options.controllers, config);
  PrepareControllers(emulator, options, userArea);
  std::vector<std::string> env = ProgramEnvironment(options, emulator);

  // A note of this runner, before the program starts (it may power-cycle its controllers at once).
  std::string why;
  std::optional<qm520emu::RunningEmulatorNote> note;
  if (const auto folder = qm520emu::RunningEmulatorsFolder(why)) note.emplace(*folder, options.command);
  else if (options.verbose) std::fprintf(stderr, "qm520-emu: %s: qm520-emu --power-cycle cannot find this runner\n", why.c_str());

  pid_t child = 0;
  if (const auto failed = StartProgram(options.command, std::move(env), child)) return *failed;
  int exitCode = ServeUntilProgramEnds(emulator, child, handled, note);
  if (options.verbose) ReportEepromWrites(emulator);
  if (!SaveControllerState(options, emulator) && exitCode == 0) exitCode = 1;
  return exitCode;
}
