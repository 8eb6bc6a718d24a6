#include "datafile/plc_fifo_file.h"
#include "platform/files.h"

namespace {

constexpr std::size_t kLengthSize = 4;

// Reads the 32-bit block length at the current position; false when fewer bytes remain.
bool ReadLength(platform::BinaryFile& file, std::uint32_t& length) {
  std::uint8_t raw[kLengthSize];
  if (file.Read(raw, kLengthSize) != kLengthSize) return false;
  length = LoadLe32(raw);
  return true;
}

}  // namespace

std::int64_t TPlcFifoFile::GetFifoFileSize(const std::string& path) const { return platform::FileSizeOf(path); }

StatusCode TPlcFifoFile::OpenFifoFile(const std::string& path, OpenMode mode, platform::BinaryFile& handle) const {
  if (!platform::FileExists(path)) return kFifoFileNotFound;
  if (handle.Open(path, OpenMode::Read) != 0) return kFifoOpenFailed;
  if (mode == OpenMode::ReadWrite) {
    handle.Close();
    if (handle.Open(path, OpenMode::ReadWrite) != 0) return kFifoNoAccess;
  }
  return kStatusOk;
}

StatusCode TPlcFifoFile::ParseFifoRecordHeader(const std::uint8_t* raw, TFifoRecordHeader& header) {
  header.fileSpecVar = raw[0];
  header.groupCount = raw[1];
  header.recordSize = LoadLe16(raw + 2);
  bool valid = header.groupCount <= kFifoMaxGroupCount && header.recordSize <= kFifoMaxRecordSize;
  for (std::size_t g = 0; g < kFifoGroupSlots; ++g) {
    auto& group = header.groups[g];
    group.type = raw[4 + 4 * g];
    group.subtype = raw[5 + 4 * g];
    group.count = LoadLe16(raw + 6 + 4 * g);
    valid = valid && group.type < kFifoTypeLimit && group.subtype < kFifoSubtypeLimit &&
            group.count <= kFifoMaxItemCount;
  }
  return valid ? kStatusOk : kFifoInvalidRecord;
}

StatusCode TPlcFifoFile::CountFifoBlocks(const std::string& path, int& count) const {
  count = 0;
  std::int64_t size = GetFifoFileSize(path);
  if (size < 0) return kFifoSizeUnknown;
  platform::BinaryFile file;
  if (StatusCode status = OpenFifoFile(path, OpenMode::Read, file); status != kStatusOk) return status;

  StatusCode status = kStatusOk;
  int blocks = 0;
  std::int64_t position = 0;
  do {
    FifoRecordHeaderBytes raw;
    TFifoRecordHeader header;
    std::uint32_t length = 0;
    if (file.Read(raw.data(), raw.size()) != raw.size()) {
      status = kFifoInvalidFile;
    } else if (ParseFifoRecordHeader(raw.data(), header) != kStatusOk) {
      status = kFifoInvalidRecord;
    } else if (!ReadLength(file, length)) {
      status = kFifoInvalidFile;
    } else {
      position += static_cast<std::int64_t>(kFifoRecordHeaderSize + kLengthSize);
      // A length past the end of the file or beyond what a FIFO delivers is no block of a data file.
      if (length > kFifoMaxBlockLength || static_cast<std::int64_t>(length) > size - position ||
          file.SeekTo(position + length) != 0) {
        status = kFifoInvalidFile;
      } else {
        position += length;
        ++blocks;
      }
    }
  } while (status == kStatusOk && position != size);

  file.Close();
  if (status == kStatusOk) count = blocks;
  return status;
}

StatusCode TPlcFifoFile::ReadFifoBlock(const std::string& path, int blockNo, TFifoRecordHeader& header,
                                       std::vector<std::uint8_t>& records, std::uint32_t& length) const {
  records.clear();
  length = 0;
  platform::BinaryFile file;
  if (StatusCode status = OpenFifoFile(path, OpenMode::Read, file); status != kStatusOk) return status;
  const std::int64_t size = file.Size();
  if (size < 0 || blockNo < 0) return kFifoInvalidFile;

  // Skip the blocks before the one asked for; their headers are not checked.
  std::int64_t position = 0;
  std::uint32_t blockLength = 0;
  for (int n = 0; n < blockNo; ++n) {
    if (file.SeekTo(position + static_cast<std::int64_t>(kFifoRecordHeaderSize)) != 0 ||
        !ReadLength(file, blockLength)) {
      return kFifoInvalidFile;
    }
    position += static_cast<std::int64_t>(kFifoRecordHeaderSize + kLengthSize);
    if (static_cast<std::int64_t>(blockLength) > size - position) return kFifoInvalidFile;
    position += blockLength;
  }
  if (file.SeekTo(position) != 0) return kFifoInvalidFile;

  FifoRecordHeaderBytes raw;
  if (file.Read(raw.data(), raw.size()) != raw.size()) return kFifoInvalidFile;
  if (ParseFifoRecordHeader(raw.data(), header) != kStatusOk) return kFifoInvalidRecord;
  if (!ReadLength(file, blockLength)) return kFifoInvalidFile;
  position += static_cast<std::int64_t>(kFifoRecordHeaderSize + kLengthSize);
  // Found before anything is allocated: the data can neither reach past the end of the file
  // nor be longer than a FIFO delivers.
  if (blockLength > kFifoMaxBlockLength || static_cast<std::int64_t>(blockLength) > size - position)
    return kFifoInvalidFile;
  // Without a record size the data cannot be split into records.
  if (header.recordSize == 0) return kFifoInvalidRecord;

  std::uint32_t incomplete = blockLength % header.recordSize;
  const auto dropIncomplete = [&] {
    if (operator_ == nullptr) return false;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return operator_->Ask(kFifoAskRecoverIncompleteRecord,
                          {std::to_string(blockNo + 1), name, std::to_string(incomplete)}) == mrYes;
  };
  if (incomplete != 0 && dropIncomplete()) {
    // Keep the whole records at the end of the block.
    position += incomplete;
    blockLength -= incomplete;
    if (file.SeekTo(position) != 0) return kFifoInvalidFile;
  }

  std::vector<std::uint8_t> data(blockLength);
  if (file.Read(data.data(), data.size()) != data.size()) return kFifoInvalidFile;
  file.Close();
  records = std::move(data);
  length = blockLength;
  return kStatusOk;
}
