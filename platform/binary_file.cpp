/*
 * Wraps one POSIX file descriptor, -1 while closed, behind calls that return errno values. Open
 * and Create first close whatever was held. Read and Write loop over partial transfers and retry
 * on EINTR. Moves take the descriptor and leave -1 behind, so only one object closes it.
 */
#include "platform/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/file_calls.h"
#include "platform/files.h"

namespace platform {

std::int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file gives that file's size; a folder or
  // device gives -1.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

int RenameReplacing(const std::string& from, const std::string& to) { return RenameReplacingDurably(from, to); }

BinaryFile::~BinaryFile() { Close(); }

BinaryFile::BinaryFile(BinaryFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int BinaryFile::Open(const std::string& path, Access access) {
  Close();
  int flags = (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  fd_ = ::open(path.c_str(), flags);
  if (fd_ < 0) return errno;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    // st stays zeroed when fstat fails, so that case gives EINVAL, as does any other file that is
    // neither regular nor a folder.
    int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    Close();
    return err;
  }
  return 0;
}

int BinaryFile::Create(const std::string& path) {
  Close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd_ < 0 ? errno : 0;
}

std::size_t BinaryFile::Read(void* buffer, std::size_t count) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  // Each call resets the error. Example: asking for 100 bytes with 40 left gives 40, then a read
  // of 0 ends the loop with ReadError 0.
  readError_ = fd_ < 0 ? EBADF : 0;
  while (fd_ >= 0 && done < count) {
    ssize_t n = sys::Read(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError_ = errno;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool BinaryFile::Write(const void* bytes, std::size_t count) {
  const auto* p = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (fd_ >= 0 && done < count) {
    ssize_t n = sys::Write(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, so the loop cannot spin; a count of 0 gives true even
    // on a closed file.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return done == count;
}

std::int64_t BinaryFile::Position() const {
  if (fd_ < 0) return -1;
  return static_cast<std::int64_t>(::lseek(fd_, 0, SEEK_CUR));
}

std::int64_t BinaryFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

int BinaryFile::SeekTo(std::int64_t position) {
  if (fd_ < 0) return EBADF;
  if (position < 0) return EINVAL;
  return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? errno : 0;
}

int BinaryFile::SeekToEnd() {
  if (fd_ < 0) return EBADF;
  return ::lseek(fd_, 0, SEEK_END) < 0 ? errno : 0;
}

int BinaryFile::Truncate(std::int64_t size) {
  if (fd_ < 0) return EBADF;
  if (size < 0) return EINVAL;
  return ::ftruncate(fd_, static_cast<off_t>(size)) != 0 ? errno : 0;
}

int BinaryFile::Sync() {
  if (fd_ < 0) return EBADF;
  return sys::Fsync(fd_) != 0 ? errno : 0;
}

int BinaryFile::Close() {
  if (fd_ < 0) return 0;
  // fd_ is cleared before close runs, so the object counts as closed even when close reports an
  // error.
  int fd = std::exchange(fd_, -1);
  return ::close(fd) != 0 ? errno : 0;
}

}  // namespace platform
