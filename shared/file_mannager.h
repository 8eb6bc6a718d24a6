#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/binary_file.h"
#include "shared/settings_status.h"

// The settings container: a 272-byte header that names the file's type and class and carries
// a byte-sum checksum, followed by a payload whose meaning belongs to the caller.

// The first 144 bytes of a header whose text fields hold the creator's texts, NUL-terminated,
// at the offsets of the header's text fields.
constexpr std::size_t kHeaderTemplateSize = 144;
using HeaderTemplate = std::array<std::uint8_t, kHeaderTemplateSize>;

// Layout, integers little-endian:
//   0, 16, 32, 48 (16 bytes each)  texts 1-4: "\n\r", the template's text, NUL, zeros
//   64 (48)                        zero
//   112 (32)                       text 5, as texts 1-4
//   144 (33)                       "\n\r" and the type string (at most 31 characters), zeros
//   177                            0x1A
//   180, 184                       first and second user value (int32)
//   188                            file class (int32)
//   268                            checksum: the sum of bytes 0-267 as unsigned bytes (uint32)
class FileHeader {
 public:
  static constexpr std::size_t kSize = 272;
  static constexpr std::size_t kTypeOffset = 144;
  static constexpr std::size_t kTypeField = 33;
  static constexpr std::size_t kMaxTypeLength = 31;
  static constexpr std::size_t kEofMarkOffset = 177;
  static constexpr std::size_t kUser1Offset = 180;
  static constexpr std::size_t kUser2Offset = 184;
  static constexpr std::size_t kClassOffset = 188;
  static constexpr std::size_t kChecksumOffset = 268;

  // All zero.
  FileHeader() = default;
  // A complete header with its checksum; `type` must be at most kMaxTypeLength bytes long.
  static FileHeader Build(const HeaderTemplate& headerTemplate, std::string_view type, std::int32_t user1,
                          std::int32_t user2, std::int32_t fileClass);

  std::uint32_t ComputeChecksum() const;
  std::uint32_t StoredChecksum() const { return static_cast<std::uint32_t>(Int32At(kChecksumOffset)); }
  std::int32_t FileClass() const { return Int32At(kClassOffset); }
  std::int32_t UserValue1() const { return Int32At(kUser1Offset); }
  std::int32_t UserValue2() const { return Int32At(kUser2Offset); }
  // True when the type field holds exactly what Build writes for `type`.
  bool HasType(std::string_view type) const;

  std::uint8_t* Bytes() { return bytes_.data(); }
  const std::uint8_t* Bytes() const { return bytes_.data(); }

 private:
  std::int32_t Int32At(std::size_t offset) const;
  void SetInt32At(std::size_t offset, std::int32_t value);
  void SetText(std::size_t offset, std::size_t field, std::string_view text);

  std::array<std::uint8_t, kSize> bytes_{};
};

// Open modes for OpenAndCheck: 0 keeps the read-only handle; a mode that asks for write
// access reopens the file for reading and writing (share flags have no meaning here).
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;

// Reads and writes one container file at a time.
//
// Writing is CreateWithHeader, WritePayload any number of times, FinishWrite, CloseFileHandle.
// The new content is collected and put in place whole by FinishWrite (temporary file in the
// same folder, flushed, renamed over the old one), so a write that fails or is abandoned
// leaves the previous file as it was.
//
// Reading is OpenAndCheck, OpenPayloadSize (to size the buffer), ReadPayload, CloseFileHandle.
class TFileMannager {
 public:
  explicit TFileMannager(const HeaderTemplate& headerTemplate);
  ~TFileMannager();
  TFileMannager(const TFileMannager&) = delete;
  TFileMannager& operator=(const TFileMannager&) = delete;

  // Builds a new header and starts a write of `fileName`. `deleteFirst` is accepted for
  // callers that ask for a fresh file; the old file is always replaced whole, and only by
  // FinishWrite. kStBadTypeString for a type string of 32 or more characters,
  // kStFileCreateFailed when the file's folder does not exist or the name is a folder. The
  // file name field is not changed.
  StatusCode CreateWithHeader(const std::string& fileName, std::string_view type, std::int32_t user1,
                              std::int32_t user2, std::int32_t fileClass, bool deleteFirst);
  // Appends count bytes to the write started by CreateWithHeader. kStFileNotOpen when none is
  // started.
  StatusCode WritePayload(const void* buffer, int count);
  // Puts the header and payload in place of the old file. kStFileNotOpen when no write is
  // started, kStFileCreateFailed when the file cannot be created, kStFileWriteFailed when it
  // cannot be written whole.
  StatusCode FinishWrite();

  // Opens an existing file and checks its header; the position is then at the payload.
  // kStFileNotFound ("@0@" = the name) when it does not exist, kStFileOpenFailed when it
  // cannot be opened, kStFileTooShort when it is shorter than a header, kStBadChecksum on a
  // wrong checksum (a stored checksum of 0 is not checked), kStWrongFileClass when both
  // classes are nonzero and differ, kStBadTypeString when `expectedType` is given and the
  // header names another type, kStFileAccessDenied when the reopen with `openMode` fails.
  StatusCode OpenAndCheck(const std::string& fileName, std::int32_t expectedClass, std::uint16_t openMode,
                          std::string_view expectedType = {});
  // Reads the whole payload. kStFileNotOpen when no file is open or it is no longer found,
  // kStBufferTooSmall when the buffer is smaller than the payload, kStFileReadFailed when
  // fewer bytes could be read.
  StatusCode ReadPayload(void* buffer, int bufferLength);

  // File size minus the header, or -1 when the file is not found.
  static int PayloadSize(const std::string& fileName);
  // The same for the file open for reading, -1 when none is open; what ReadPayload reads.
  int OpenPayloadSize() const;

  // Closes an open file; a write that was not finished is dropped. Always 0.
  StatusCode CloseFileHandle();
  // Closes the file when status is nonzero; returns status.
  StatusCode CloseOnError(StatusCode status);

  bool IsOpen() const { return reading_.IsOpen() || writing_; }
  const FileHeader& Header() const { return header_; }
  // The name given to the last OpenAndCheck whose file existed.
  const std::string& FileName() const { return fileName_; }

 private:
  HeaderTemplate template_;
  FileHeader header_;
  std::string fileName_;
  platform::BinaryFile reading_;
  bool writing_ = false;
  std::string writeTarget_;
  std::string pending_;  // header and payload of the write under way
};
