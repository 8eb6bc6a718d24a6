/*
 * Reads and writes the settings container. FileHeader builds and inspects the fixed 272-byte
 * header byte by byte, and TFileMannager drives one file at a time through it. A write collects
 * the header and payload in pending_ and hands them to platform::WriteFileAtomically in
 * FinishWrite. A read opens the file, checks the header's length, checksum, class and type, and
 * leaves the handle at the payload for ReadPayload. header_ keeps the last built or read header,
 * and CloseFileHandle resets both the read handle and any unfinished write.
 */
#include "shared/file_mannager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "shared/catalog_messages.h"

namespace {

// Offsets and widths of the five text fields, taken pairwise; the last field ends at 112 + 32 =
// 144, the template's size.
constexpr std::size_t kTextOffsets[] = {0, 16, 32, 48, 112};
constexpr std::size_t kTextFields[] = {16, 16, 16, 16, 32};

// The NUL-terminated text at `offset` of the template, never reading past its end.
std::string_view TemplateText(const HeaderTemplate& headerTemplate, std::size_t offset) {
  const char* start = reinterpret_cast<const char*>(headerTemplate.data()) + offset;
  // Every offset used is below 144, so room is at least 32; strnlen keeps an unterminated text
  // from running past the template.
  std::size_t room = headerTemplate.size() - offset;
  return std::string_view(start, strnlen(start, room));
}

// These errors mean no space, quota or an I/O failure and map to a write failure; any other error
// counts as a failure to create.
bool IsWriteShortage(int err) { return err == ENOSPC || err == EFBIG || err == EIO || err == EDQUOT; }

}  // namespace

FileHeader FileHeader::Build(const HeaderTemplate& headerTemplate, std::string_view type, std::int32_t user1,
                             std::int32_t user2, std::int32_t fileClass) {
  FileHeader h;
  for (std::size_t i = 0; i < std::size(kTextOffsets); ++i)
    h.SetText(kTextOffsets[i], kTextFields[i], TemplateText(headerTemplate, kTextOffsets[i]));
  h.SetText(kTypeOffset, kTypeField, type);
  // Build starts from an all-zero header, so the gaps between fields stay zero and enter the
  // checksum as zeros.
  h.bytes_[kEofMarkOffset] = 0x1A;
  h.SetInt32At(kUser1Offset, user1);
  h.SetInt32At(kUser2Offset, user2);
  h.SetInt32At(kClassOffset, fileClass);
  // Set last, after every other field; it covers bytes 0-267 only, so storing it does not change
  // the sum.
  h.SetInt32At(kChecksumOffset, static_cast<std::int32_t>(h.ComputeChecksum()));
  return h;
}

std::uint32_t FileHeader::ComputeChecksum() const {
  std::uint32_t sum = 0;
  // For example, a header whose only nonzero bytes are 10, 13 and 0x1A sums to 49; the largest sum
  // is 268 * 255 = 68340, well inside uint32.
  for (std::size_t i = 0; i < kChecksumOffset; ++i) sum += bytes_[i];
  return sum;
}

bool FileHeader::HasType(std::string_view type) const {
  // The expected field is built by the same SetText, so the compare includes the "\n\r" prefix and
  // zero padding, is case-sensitive, and cuts a longer given type to 31 bytes.
  FileHeader expected;
  expected.SetText(kTypeOffset, kTypeField, type);
  return std::memcmp(bytes_.data() + kTypeOffset, expected.bytes_.data() + kTypeOffset, kTypeField) == 0;
}

std::int32_t FileHeader::Int32At(std::size_t offset) const {
  // Little-endian, for example bytes 01 02 00 00 give 513.
  std::uint32_t v = static_cast<std::uint32_t>(bytes_[offset]) | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8 |
                    static_cast<std::uint32_t>(bytes_[offset + 2]) << 16 |
                    static_cast<std::uint32_t>(bytes_[offset + 3]) << 24;
  return static_cast<std::int32_t>(v);
}

void FileHeader::SetInt32At(std::size_t offset, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes_[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// "\n\r" and the text, cut to what the field holds; the rest of the field stays zero.
void FileHeader::SetText(std::size_t offset, std::size_t field, std::string_view text) {
  std::memset(bytes_.data() + offset, 0, field);
  bytes_[offset] = '\n';
  bytes_[offset + 1] = '\r';
  std::size_t room = field - 2;
  // A 16-byte text field keeps 13 characters; the 33-byte type field keeps 31 (kMaxTypeLength) and
  // has no trailing NUL when full.
  if (field != kTypeField) room -= 1;  // text fields keep their NUL; the type may fill its field
  std::memcpy(bytes_.data() + offset + 2, text.data(), std::min(text.size(), room));
}

TFileMannager::TFileMannager(const HeaderTemplate& headerTemplate) : template_(headerTemplate) {}

TFileMannager::~TFileMannager() { CloseFileHandle(); }

StatusCode TFileMannager::CreateWithHeader(const std::string& fileName, std::string_view type, std::int32_t user1,
                                           std::int32_t user2, std::int32_t fileClass, bool /*deleteFirst*/) {
  // Checked first, so an oversized type leaves any open file and header_ untouched.
  if (type.size() > FileHeader::kMaxTypeLength) return kStBadTypeString;
  CloseFileHandle();
  // header_ is replaced before the name checks, so it holds the new header even when those checks
  // fail.
  header_ = FileHeader::Build(template_, type, user1, user2, fileClass);

  std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  // A name without a folder part is checked against the current folder.
  if (fileName.empty() || platform::DirectoryExists(fileName) ||
      !platform::DirectoryExists(folder.empty() ? std::string(".") : folder.string()))
    return kStFileCreateFailed;

  writing_ = true;
  writeTarget_ = fileName;
  // The header goes first; WritePayload appends the payload after it.
  pending_.assign(reinterpret_cast<const char*>(header_.Bytes()), FileHeader::kSize);
  return kStatusOk;
}

StatusCode TFileMannager::WritePayload(const void* buffer, int count) {
  if (!writing_) return kStFileNotOpen;
  if (count < 0) return kStFileWriteFailed;
  pending_.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
  return kStatusOk;
}

StatusCode TFileMannager::FinishWrite() {
  if (!writing_) return kStFileNotOpen;
  int err = platform::WriteFileAtomically(writeTarget_, pending_);
  writing_ = false;
  // The write state is dropped whether or not the platform write succeeded, so a retry needs a new
  // CreateWithHeader.
  pending_.clear();
  if (err == 0) return kStatusOk;
  return IsWriteShortage(err) ? kStFileWriteFailed : kStFileCreateFailed;
}

StatusCode TFileMannager::OpenAndCheck(const std::string& fileName, std::int32_t expectedClass, std::uint16_t openMode,
                                       std::string_view expectedType) {
  CloseFileHandle();
  if (!platform::FileExists(fileName)) {
    SetMessageParam(0, fileName);
    return kStFileNotFound;
  }
  // Stored once the file exists, even when a later check fails.
  fileName_ = fileName;
  if (reading_.Open(fileName, platform::BinaryFile::Access::Read) != 0) return kStFileOpenFailed;

  // Cleared so that header_ holds only this file's bytes after the read.
  header_ = FileHeader();
  if (reading_.Read(header_.Bytes(), FileHeader::kSize) != FileHeader::kSize) return CloseOnError(kStFileTooShort);
  if (header_.StoredChecksum() != 0 && header_.StoredChecksum() != header_.ComputeChecksum())
    return CloseOnError(kStBadChecksum);
  // A class of zero on either side matches any class.
  if (header_.FileClass() != 0 && expectedClass != 0 && header_.FileClass() != expectedClass)
    return CloseOnError(kStWrongFileClass);
  if (!expectedType.empty() && !header_.HasType(expectedType)) return CloseOnError(kStBadTypeString);

  // The reopen happens after the checks and loses the read position; a mode with neither write bit
  // reopens the file read-only.
  if (openMode != 0) {
    using Access = platform::BinaryFile::Access;
    bool write = (openMode & (fmOpenWrite | fmOpenReadWrite)) != 0;
    reading_.Close();
    if (reading_.Open(fileName, write ? Access::ReadWrite : Access::Read) != 0) return kStFileAccessDenied;
  }
  // Both branches end at byte 272, the start of the payload.
  if (reading_.SeekTo(FileHeader::kSize) != 0) return CloseOnError(kStFileOpenFailed);
  return kStatusOk;
}

StatusCode TFileMannager::ReadPayload(void* buffer, int bufferLength) {
  if (!reading_.IsOpen()) return kStFileNotOpen;
  // The size of the file that is open, not of whatever the name names by now.
  int size = OpenPayloadSize();
  if (size < 0) return kStFileNotOpen;
  // For example, a 300-byte file has a 28-byte payload, so a 20-byte buffer gives
  // kStBufferTooSmall.
  if (bufferLength < size) return kStBufferTooSmall;
  auto wanted = static_cast<std::size_t>(size);
  // An empty payload reads nothing and succeeds.
  if (wanted > 0 && reading_.Read(buffer, wanted) != wanted) return kStFileReadFailed;
  return kStatusOk;
}

int TFileMannager::OpenPayloadSize() const {
  std::int64_t size = reading_.IsOpen() ? reading_.Size() : -1;
  if (size < 0) return -1;
  // Capped at INT_MAX for very large files; a 272-byte file gives 0.
  return static_cast<int>(std::min<std::int64_t>(size - static_cast<std::int64_t>(FileHeader::kSize), INT_MAX));
}

int TFileMannager::PayloadSize(const std::string& fileName) {
  std::int64_t size = platform::FileSizeOf(fileName);
  if (size < 0) return -1;
  return static_cast<int>(std::min<std::int64_t>(size - static_cast<std::int64_t>(FileHeader::kSize), INT_MAX));
}

StatusCode TFileMannager::CloseFileHandle() {
  reading_.Close();
  writing_ = false;
  pending_.clear();
  return kStatusOk;
}

StatusCode TFileMannager::CloseOnError(StatusCode status) {
  if (status != kStatusOk && IsOpen()) CloseFileHandle();
  return status;
}
