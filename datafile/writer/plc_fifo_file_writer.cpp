#include "datafile/plc_fifo_file.h"
#include "platform/files.h"

#include <cerrno>

StatusCode TPlcFifoFile::CreateFifoFileHandle(const std::string& path, bool deleteFirst,
                                              platform::BinaryFile& handle) const {
  if (deleteFirst && platform::FileExists(path)) platform::DeleteFile(path);
  return handle.Create(path) == 0 ? kStatusOk : kFifoCreateFailed;
}

StatusCode TPlcFifoFile::CreateFifoFile(const std::string& path, const TFifoRecordHeader& header, bool deleteFirst) {
  platform::BinaryFile file;
  if (StatusCode status = CreateFifoFileHandle(path, deleteFirst, file); status != kStatusOk) return status;
  FifoRecordHeaderBytes raw = EncodeFifoRecordHeader(header);
  bool written = file.Write(raw.data(), raw.size());
  if (file.Close() != 0 || !written) {
    // The file was made empty by this call: a half-written header must not be taken for one.
    platform::DeleteFile(path);
    return kFifoWriteFailed;
  }
  fileName_ = path;
  return kStatusOk;
}

namespace {

// Appends `count` bytes to an open file and brings them to the disk; on failure the file is cut
// back to its former size so the blocks it already held stay readable.
StatusCode AppendBytes(platform::BinaryFile& file, const void* bytes, std::size_t count) {
  std::int64_t former = file.Size();
  if (former < 0 || file.SeekToEnd() != 0) return kFifoWriteFailed;
  if (!file.Write(bytes, count) || file.Sync() != 0) {
    file.Truncate(former);
    file.Close();
    return kFifoWriteFailed;
  }
  return file.Close() == 0 ? kStatusOk : kFifoWriteFailed;
}

}  // namespace

StatusCode TPlcFifoFile::AppendFifoHeader(const std::string& path, const TFifoRecordHeader& header) {
  if (!platform::FileExists(path)) return CreateFifoFile(path, header, true);
  platform::BinaryFile file;
  if (StatusCode status = OpenFifoFile(path, OpenMode::ReadWrite, file); status != kStatusOk) return status;
  FifoRecordHeaderBytes raw = EncodeFifoRecordHeader(header);
  return AppendBytes(file, raw.data(), raw.size());
}

StatusCode TPlcFifoFile::AppendFifoData(const std::string& path, const void* bytes, std::size_t count) {
  platform::BinaryFile file;
  if (StatusCode status = OpenFifoFile(path, OpenMode::ReadWrite, file); status != kStatusOk) return status;
  return AppendBytes(file, bytes, count);
}

namespace {

constexpr std::size_t kBlockLengthSize = 4;

void StoreLe32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string EncodeBlock(const TFifoRecordHeader& header, const void* data, std::uint32_t length, bool withHeader) {
  std::string bytes;
  bytes.reserve(kFifoRecordHeaderSize + kBlockLengthSize + length);
  if (withHeader) {
    FifoRecordHeaderBytes raw = EncodeFifoRecordHeader(header);
    bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    std::uint8_t len[kBlockLengthSize];
    StoreLe32(len, length);
    bytes.append(reinterpret_cast<const char*>(len), sizeof len);
  }
  if (length > 0) bytes.append(static_cast<const char*>(data), length);
  return bytes;
}

// The last block of an open data file: its header and where its length lies. Every block is
// checked on the way, so nothing is appended to a file the reader would refuse.
struct LastBlock {
  TFifoRecordHeader header;
  std::int64_t lengthOffset = -1;
  std::uint32_t length = 0;
};

StatusCode FindLastBlock(platform::BinaryFile& file, std::int64_t size, LastBlock& last) {
  std::int64_t position = 0;
  if (size == 0) return kFifoInvalidFile;
  while (position != size) {
    FifoRecordHeaderBytes raw;
    std::uint8_t len[kBlockLengthSize];
    if (file.SeekTo(position) != 0 || file.Read(raw.data(), raw.size()) != raw.size()) return kFifoInvalidFile;
    if (TPlcFifoFile::ParseFifoRecordHeader(raw.data(), last.header) != kStatusOk) return kFifoInvalidRecord;
    if (file.Read(len, sizeof len) != sizeof len) return kFifoInvalidFile;
    last.lengthOffset = position + static_cast<std::int64_t>(kFifoRecordHeaderSize);
    last.length = LoadLe32(len);
    position = last.lengthOffset + static_cast<std::int64_t>(kBlockLengthSize);
    if (last.length > kFifoMaxBlockLength || static_cast<std::int64_t>(last.length) > size - position)
      return kFifoInvalidFile;
    position += last.length;
  }
  return kStatusOk;
}

}  // namespace

StatusCode TPlcFifoFile::WriteFifoBlock(const std::string& path, const TFifoRecordHeader& header, const void* data,
                                        std::uint32_t length, FifoBlockPlacement placement) {
  if (length > kFifoMaxBlockLength) return kFifoWriteFailed;
  if (placement == FifoBlockPlacement::Replace || !platform::FileExists(path)) {
    // Complete under a temporary name before it takes the file's place.
    int err = platform::WriteFileAtomically(path, EncodeBlock(header, data, length, true));
    if (err != 0) return err == ENOSPC || err == EFBIG || err == EIO ? kFifoWriteFailed : kFifoCreateFailed;
    fileName_ = path;
    return kStatusOk;
  }

  platform::BinaryFile file;
  if (StatusCode status = OpenFifoFile(path, OpenMode::ReadWrite, file); status != kStatusOk) return status;
  const std::int64_t former = file.Size();
  LastBlock last;
  if (StatusCode status = FindLastBlock(file, former, last); status != kStatusOk) return status;
  const bool join = placement == FifoBlockPlacement::Append && last.header == header &&
                    static_cast<std::uint64_t>(last.length) + length <= kFifoMaxBlockLength;

  // The data first, then (when joining) the longer length: until that last write the file
  // still reads as it was, and any failure cuts it back to its former length.
  const std::string bytes = EncodeBlock(header, data, length, !join);
  bool written = file.SeekToEnd() == 0 && file.Write(bytes.data(), bytes.size()) && file.Sync() == 0;
  if (written && join) {
    std::uint8_t len[kBlockLengthSize];
    StoreLe32(len, last.length + length);
    written = file.SeekTo(last.lengthOffset) == 0 && file.Write(len, sizeof len) && file.Sync() == 0;
    if (!written) {
      StoreLe32(len, last.length);
      if (file.SeekTo(last.lengthOffset) == 0) file.Write(len, sizeof len);
    }
  }
  if (!written) {
    file.Truncate(former);
    file.Sync();
    file.Close();
    return kFifoWriteFailed;
  }
  if (file.Close() != 0) return kFifoWriteFailed;
  fileName_ = path;
  return kStatusOk;
}
