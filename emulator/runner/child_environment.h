// The environment of the program the runner starts: umockdev's preload and the testbed's folder,
// with the runner's own preload library ahead of umockdev's.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm520emu {

// The runner's preload library (uevent_socket_preload.c): beside the runner in the build tree,
// or in the private folder of an install (runnerFolder/<relative folder given at build time>).
// Nothing when it is not found or its path cannot go into LD_PRELOAD (a space or a colon in
// it); `why` then says which.
std::optional<std::string> FindRunnerPreload(const std::string& runnerFolder, std::string& why);

// The folder of the running program's file.
std::string RunnerFolder();

// `environment` (NAME=VALUE entries) with LD_PRELOAD starting with `ownPreload` (when given) and
// umockdev's library, then whatever LD_PRELOAD held, UMOCKDEV_DIR set to rootDir and
// QM520_EMU_PID to this process's id.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& environment,
                                          const std::optional<std::string>& ownPreload,
                                          const std::string& rootDir);

}  // namespace qm520emu
