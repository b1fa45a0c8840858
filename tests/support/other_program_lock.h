// Another program's view of a controller's lock, a flock on its device node: take it as any
// program may, to keep the controller busy or to see whether someone holds it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

class OtherProgramLock {
 public:
  // The first emulated controller's node by default.
  explicit OtherProgramLock(const std::string& node = "/dev/bus/usb/001/002") {
    fd_ = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~OtherProgramLock() {
    if (fd_ >= 0) close(fd_);
  }
  OtherProgramLock(const OtherProgramLock&) = delete;
  OtherProgramLock& operator=(const OtherProgramLock&) = delete;

  bool Opened() const { return fd_ >= 0; }
  // Takes the lock if nobody holds it.
  bool TryTake() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void Release() { flock(fd_, LOCK_UN); }

 private:
  int fd_ = -1;
};
