/*
 * Builds the setup that lets a started program reach the emulated devices: it locates the runner's
 * own preload library on disk, then rewrites a list of environment entries. The folder from
 * RunnerFolder goes into FindRunnerPreload, and that result, which may be empty, goes into
 * ChildEnvironment. The functions keep no state between calls.
 */
#include "emulator/runner/child_environment.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace qm520emu {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUmockdevPreload = "libumockdev-preload.so.0";

// Takes the error_code overload so that a missing or unreachable candidate counts as false instead
// of throwing.
bool IsRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

std::string RunnerFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

std::optional<std::string> FindRunnerPreload(const std::string& runnerFolder, std::string& why) {
  const fs::path folder(runnerFolder);
  for (const fs::path& candidate : {folder / QM520EMU_PRELOAD_NAME, folder / QM520EMU_BINDIR_TO_PRIVATE / QM520EMU_PRELOAD_NAME}) {
    if (!IsRegularFile(candidate)) continue;
    // Normalising folds the ".." of a relative private folder: /opt/bin/../lib/x.so becomes
    // /opt/lib/x.so. The path is made absolute because the child may run in another directory.
    const std::string path = fs::absolute(candidate.lexically_normal()).string();
    // The loader splits LD_PRELOAD at spaces and colons.
    if (path.find_first_of(" :") != std::string::npos) {
      why = path + " cannot go into LD_PRELOAD (a space or a colon in its path)";
      return std::nullopt;
    }
    return path;
  }
  why = std::string("no ") + QM520EMU_PRELOAD_NAME + " beside the runner or in " +
        (folder / QM520EMU_BINDIR_TO_PRIVATE).lexically_normal().string();
  return std::nullopt;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& environment,
                                          const std::optional<std::string>& ownPreload,
                                          const std::string& rootDir) {
  std::vector<std::string> env;
  // Ours first: its bind() must be found before umockdev's.
  std::string preload = ownPreload ? *ownPreload + ":" + kUmockdevPreload : kUmockdevPreload;
  for (const std::string& entry : environment) {
    if (entry.rfind("LD_PRELOAD=", 0) == 0) {
      // 11 is the length of "LD_PRELOAD=". An inherited a.so ends up last, after umockdev's
      // library; an empty value adds nothing, so no stray colon appears.
      if (entry.size() > 11) preload += ":" + entry.substr(11);
    } else if (entry.rfind("UMOCKDEV_DIR=", 0) != 0 && entry.rfind("QM520_EMU_PID=", 0) != 0) {
      env.push_back(entry);
    }
  }
  env.push_back("LD_PRELOAD=" + preload);
  env.push_back("UMOCKDEV_DIR=" + rootDir);
  // `qm520-emu --power-cycle` run by the program reaches this runner (not an outer one).
  env.push_back("QM520_EMU_PID=" + std::to_string(getpid()));
  return env;
}

}  // namespace qm520emu
