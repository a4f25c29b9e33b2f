#pragma once

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Owns a file descriptor; closed once, by close() or on destruction.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Waits for the exclusive lock of the open file (a folder too), which every other descriptor of
  // it, in this process or another, honours; held until this descriptor is closed.
  bool lock() const {
    int locked = ::flock(fd_, LOCK_EX);
    while (locked != 0 && errno == EINTR) locked = ::flock(fd_, LOCK_EX);
    return locked == 0;
  }
  // Closes now, so that a failed close (a deferred write error) can be seen.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace platform
