#pragma once
#include <string>

namespace platform {

// An exclusive lock on a file, held while the object holds it. The kernel releases it when the
// process ends in any way (a kill -9 included), so it never outlives its holder and never
// needs clearing by hand; programs started from here do not inherit it. The file itself stays.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on `path` (made when missing) without waiting: 0 when it is held now,
  // EWOULDBLOCK when another holder has it, else the errno of making or opening the file.
  int TryLock(const std::string& path);
  void Unlock();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
