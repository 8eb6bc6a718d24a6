#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Size in bytes of the regular file at `path`, or -1 when there is no such file.
std::int64_t FileSizeOf(const std::string& path);

// Renames `from` to `to` in one step, replacing a file of that name, as RenameReplacingDurably.
// 0 or errno.
int RenameReplacing(const std::string& from, const std::string& to);

// An open file for byte-exact reading and writing. Closed by its destructor; Close() reports
// what the destructor would swallow. Every call that can fail returns 0 or an errno value.
class BinaryFile {
 public:
  enum class Access { Read, ReadWrite };

  BinaryFile() = default;
  ~BinaryFile();
  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Opens an existing file.
  int Open(const std::string& path, Access access);
  // Creates the file, or empties it when it exists, and opens it for reading and writing.
  int Create(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to `count` bytes; fewer only at the end of the file or on an error, which
  // ReadError() then tells apart.
  std::size_t Read(void* buffer, std::size_t count);
  // The errno of the read that cut the last Read short; 0 when it met the end of the file.
  int ReadError() const { return readError_; }
  // True when all `count` bytes were written.
  bool Write(const void* bytes, std::size_t count);

  std::int64_t Position() const;  // -1 on failure
  std::int64_t Size() const;      // -1 on failure
  int SeekTo(std::int64_t position);
  int SeekToEnd();
  // Cuts the file to `size` bytes (used to take back a failed append).
  int Truncate(std::int64_t size);
  // Brings the written bytes to the disk.
  int Sync();
  // Closes the file; the first failure of the close is returned. Closing a closed file is 0.
  int Close();

 private:
  int fd_ = -1;
  int readError_ = 0;
};

}  // namespace platform
