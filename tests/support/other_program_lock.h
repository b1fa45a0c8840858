// Another program's view of a controller's lock file: take it as any program may, to keep
// the controller busy or to see whether someone holds it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class OtherProgramLock {
 public:
  // The first emulated controller's lock file, in the folder the emulator chose.
  explicit OtherProgramLock(const std::string& name = "qm520-usb-1-1.lock") {
    const char* folder = std::getenv("QM520_USB_LOCK_DIR");
    const std::string path = std::string(folder ? folder : "") + "/" + name;
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  }
  ~OtherProgramLock() {
    if (fd_ >= 0) close(fd_);
  }
  OtherProgramLock(const OtherProgramLock&) = delete;
  OtherProgramLock& operator=(const OtherProgramLock&) = delete;

  // Takes the lock if nobody holds it.
  bool TryTake() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void Release() { flock(fd_, LOCK_UN); }

 private:
  int fd_ = -1;
};
