// A folder of its own for runs of a shipped program over the driver double: the program, the
// updater's two files, the shipped qmUSB.dll as qmusb_shipped.dll and the double's qmUSB.dll
// (from driver-double\ beside the test) in front of it. Removed with everything in it when the
// object ends. With a name (UTF-8, any script), the program's folder is a folder of that name
// inside it, so that a run meets the name as a user's folder; the double's record and other
// files of the test stay in the outer folder, whose name is plain ASCII.
#pragma once

#include <string>
#include <vector>

namespace qm520win {

class DoubleFolder {
 public:
  explicit DoubleFolder(const std::string& program, const std::string& name = "");
  ~DoubleFolder();
  DoubleFolder(const DoubleFolder&) = delete;
  DoubleFolder& operator=(const DoubleFolder&) = delete;

  bool Ready() const { return ready_; }
  // The program's folder (UTF-8), with its trailing backslash.
  const std::string& Path() const { return path_; }
  std::string Program() const { return path_ + program_; }
  // The outer folder, ASCII, with its trailing backslash.
  const std::string& Root() const { return root_; }
  // Where the double writes its record (QM520_DOUBLE_LOG).
  std::string LogPath() const { return root_ + "double.log"; }
  // Makes a folder inside the outer one (UTF-8 name), removed with it; its path with a
  // trailing backslash, or "" when it could not be made.
  std::string MakeFolder(const std::string& name);

 private:
  std::string program_;
  std::string root_;
  std::string path_;
  std::vector<std::string> made_;  // the folders to remove, innermost last
  bool ready_ = false;
};

}  // namespace qm520win
