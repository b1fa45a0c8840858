// A folder of its own for runs of a shipped program over the driver double: the program, the
// updater's two files, the shipped qmUSB.dll as qmusb_shipped.dll and the double's qmUSB.dll
// (from driver-double\ beside the test) in front of it. Removed with everything in it when the
// object ends.
#pragma once

#include <string>

namespace qm520win {

class DoubleFolder {
 public:
  explicit DoubleFolder(const std::string& program);
  ~DoubleFolder();
  DoubleFolder(const DoubleFolder&) = delete;
  DoubleFolder& operator=(const DoubleFolder&) = delete;

  bool Ready() const { return ready_; }
  // With its trailing backslash.
  const std::string& Path() const { return path_; }
  std::string Program() const { return path_ + program_; }
  // Where the double writes its record (QM520_DOUBLE_LOG).
  std::string LogPath() const { return path_ + "double.log"; }

 private:
  std::string program_;
  std::string path_;
  bool ready_ = false;
};

}  // namespace qm520win
