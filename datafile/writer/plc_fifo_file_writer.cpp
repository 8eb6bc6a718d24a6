/*
 * Writes data files: it creates them, appends to them plainly, and splits a block write into plan,
 * stage, commit and undo. PlanFifoBlock walks an existing file with FindLastBlock and chooses a
 * new staged file, a new block appended in place or a join onto the last block. StageFifoBlock
 * puts the encoded block on the disk, and CommitFifoBlock renames a stage file into place.
 * UndoFifoBlock works only from the sizes and offsets recorded in the FifoBlockWrite, which
 * carries everything the later steps need.
 */
#include "datafile/writer/plc_fifo_file_writer.h"
#include "platform/fault_point.h"
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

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
  SetFileName(path);
  return kStatusOk;
}

namespace {

// Appends `count` bytes to an open file and brings them to the disk; on failure the file is cut
// back to its former size so the blocks it already held stay readable.
StatusCode AppendBytes(platform::BinaryFile& file, const void* bytes, std::size_t count) {
  // The size before the write is the point to cut back to; if it cannot be read, the append is
  // refused before anything is written.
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
  // A missing file is made by CreateFifoFile, which also records its name.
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
constexpr std::string_view kStageSuffix = ".stage";

void StoreLe32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// When joining (`withHeader` false), only the raw data goes out, because the block's header and
// length are already in the file: 100 bytes encode to 128 as a new block and to 100 as a join.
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

// Walks the blocks of an open data file: the last whole block (its header and where its
// length lies) and where it ends. Every block is checked on the way, so nothing is appended to
// a file the reader would refuse.
struct LastBlock {
  TFifoRecordHeader header;
  std::int64_t lengthOffset = -1;
  std::uint32_t length = 0;
  std::int64_t end = 0;  // where the last whole block ends
};

StatusCode FindLastBlock(platform::BinaryFile& file, std::int64_t size, LastBlock& last) {
  return WalkFifoBlocks(file, size, [&last](std::int64_t start, const TFifoRecordHeader& header, std::uint32_t length) {
    last.header = header;
    // The length field follows the 24-byte header: a block starting at 0 with length 100 has its
    // length at 24 and ends at 128.
    last.lengthOffset = start + static_cast<std::int64_t>(kFifoRecordHeaderSize);
    last.length = length;
    last.end = last.lengthOffset + static_cast<std::int64_t>(kBlockLengthSize) + length;
  });
}

int WriteLength(platform::BinaryFile& file, std::int64_t offset, std::uint32_t length) {
  std::uint8_t len[kBlockLengthSize];
  StoreLe32(len, length);
  if (file.SeekTo(offset) != 0 || !file.Write(len, sizeof len)) return EIO;
  return 0;
}

}  // namespace

std::string FifoStagePath(const std::string& path) {
  const std::filesystem::path p(path);
  // For "dir/log.dat" this gives "dir/.log.dat.stage".
  return (p.parent_path() / ("." + p.filename().string() + std::string(kStageSuffix))).string();
}

bool IsFifoStageName(const std::string& name) {
  // The name must hold more than the dot and the suffix: ".stage" and "..stage" are rejected,
  // while ".a.stage" (8 > 7 characters) is accepted.
  return name.size() > kStageSuffix.size() + 1 && name[0] == '.' && name.ends_with(kStageSuffix);
}

StatusCode TPlcFifoFile::CutToWholeBlocks(const std::string& path, std::int64_t& cutBytes) {
  cutBytes = 0;
  platform::BinaryFile file;
  // Why the open failed is worked out afterwards: an existing file means no access, otherwise it
  // is not found.
  if (file.Open(path, OpenMode::ReadWrite) != 0) return platform::FileExists(path) ? kFifoNoAccess : kFifoFileNotFound;
  const std::int64_t size = file.Size();
  LastBlock last;
  const StatusCode status = FindLastBlock(file, size, last);
  if (status == kStatusOk) return file.Close() == 0 ? kStatusOk : kFifoWriteFailed;
  // A read that failed says nothing of the bytes after it: none go.
  if (last.lengthOffset < 0 || IsOsErrorStatus(status)) return status;
  if (file.Truncate(last.end) != 0 || file.Sync() != 0 || file.Close() != 0) return kFifoWriteFailed;
  cutBytes = size - last.end;
  return kStatusOk;
}

StatusCode TPlcFifoFile::PlanFifoBlock(const std::string& path, const TFifoRecordHeader& header, std::uint32_t length,
                                       FifoBlockPlacement placement, FifoBlockWrite& plan) const {
  plan = FifoBlockWrite{};
  plan.path = path;
  if (length > kFifoMaxBlockLength) return kFifoWriteFailed;
  // Replacing a file and appending to a missing one both go through a stage file. replaces is set
  // only for Replace, so the commit of a missing file uses a rename that does not overwrite.
  if (placement == FifoBlockPlacement::Replace || !platform::FileExists(path)) {
    plan.stagePath = FifoStagePath(path);
    plan.replaces = placement == FifoBlockPlacement::Replace;
    plan.newSize = static_cast<std::int64_t>(kFifoRecordHeaderSize + kBlockLengthSize + length);
    return kStatusOk;
  }
  platform::BinaryFile file;
  if (StatusCode status = OpenFifoFile(path, OpenMode::ReadWrite, file); status != kStatusOk) return status;
  plan.formerSize = file.Size();
  LastBlock last;
  if (StatusCode status = FindLastBlock(file, plan.formerSize, last); status != kStatusOk) return status;
  plan.newSize = plan.formerSize + static_cast<std::int64_t>(kFifoRecordHeaderSize + kBlockLengthSize + length);
  // Data that is not a whole number of records never joins, nor is joined: the records after
  // it would be read shifted.
  const bool wholeRecords = header.recordSize > 0 && last.length % header.recordSize == 0 && length % header.recordSize == 0;
  // A join needs Append, an identical header (file-spec variable and all five slots), whole
  // records on both sides and a sum within the limit; the 64-bit cast keeps that sum from
  // wrapping.
  if (placement == FifoBlockPlacement::Append && last.header == header && wholeRecords &&
      static_cast<std::uint64_t>(last.length) + length <= kFifoMaxBlockLength) {
    plan.lengthOffset = last.lengthOffset;
    plan.formerLength = last.length;
    // A join adds only data, with no header or length: joining 100 bytes to a 1000-byte file gives
    // a new size of 1100.
    plan.newSize = plan.formerSize + length;
  }
  return kStatusOk;
}

StatusCode TPlcFifoFile::StageFifoBlock(const FifoBlockWrite& plan, const TFifoRecordHeader& header, const void* data,
                                        std::uint32_t length) const {
  const bool join = plan.lengthOffset >= 0;
  const std::string bytes = EncodeBlock(header, data, length, !join);
  platform::BinaryFile file;
  if (!plan.stagePath.empty()) {
    if (file.Create(plan.stagePath) != 0) return kFifoCreateFailed;
  } else if (file.Open(plan.path, OpenMode::ReadWrite) != 0) {
    return kFifoNoAccess;
  }
  // The data first, the joined length last: the blocks already there keep their lengths until
  // the data is on the disk.
  bool written = file.SeekTo(std::max<std::int64_t>(plan.formerSize, 0)) == 0 && file.Write(bytes.data(), bytes.size());
  platform::FaultPoint("data-written");
  written = written && file.Sync() == 0;
  if (written && join)
    written = WriteLength(file, plan.lengthOffset, plan.formerLength + length) == 0 && file.Sync() == 0;
  written = file.Close() == 0 && written;
  // A stage file is found after a crash by its name.
  if (written && !plan.stagePath.empty()) written = platform::SyncFolderOf(plan.stagePath) == 0;
  if (!written) {
    // Once the file is open, every failure is first undone and then reported as kFifoWriteFailed.
    UndoFifoBlock(plan);
    return kFifoWriteFailed;
  }
  return kStatusOk;
}

StatusCode TPlcFifoFile::CommitFifoBlock(const FifoBlockWrite& plan) {
  if (!plan.stagePath.empty()) {
    // A replacing commit overwrites the old file. Otherwise the rename must not overwrite, so a
    // file that appeared under the name meanwhile makes the commit fail and leaves the stage file
    // in place.
    const int err = plan.replaces ? platform::RenameReplacingDurably(plan.stagePath, plan.path)
                                  : platform::RenameNoReplace(plan.stagePath, plan.path);
    if (err != 0) return kFifoWriteFailed;
  }
  SetFileName(plan.path);
  return kStatusOk;
}

void TPlcFifoFile::UndoFifoBlock(const FifoBlockWrite& plan) {
  if (!plan.stagePath.empty()) {
    if (platform::FileExists(plan.stagePath)) platform::DeleteFile(plan.stagePath);
    return;
  }
  platform::BinaryFile file;
  // Nothing is touched when no in-place size was recorded, when the file cannot be opened, or when
  // it has grown past this write's end, which means a later write followed.
  if (plan.formerSize < 0 || file.Open(plan.path, OpenMode::ReadWrite) != 0 || file.Size() > plan.newSize) return;
  // Cutting to formerSize drops the appended bytes. The old length is written back only for a
  // join, because a new block never changed the last block's length.
  if (file.Size() > plan.formerSize) file.Truncate(plan.formerSize);
  if (plan.lengthOffset >= 0) WriteLength(file, plan.lengthOffset, plan.formerLength);
  file.Sync();
  file.Close();
}

StatusCode TPlcFifoFile::WriteFifoBlock(const std::string& path, const TFifoRecordHeader& header, const void* data,
                                        std::uint32_t length, FifoBlockPlacement placement) {
  FifoBlockWrite plan;
  if (StatusCode status = PlanFifoBlock(path, header, length, placement, plan); status != kStatusOk) return status;
  if (StatusCode status = StageFifoBlock(plan, header, data, length); status != kStatusOk) return status;
  if (StatusCode status = CommitFifoBlock(plan); status != kStatusOk) {
    // After a failed commit the stage file is still there, and the undo removes it, so the target
    // keeps its former content.
    UndoFifoBlock(plan);
    return status;
  }
  return kStatusOk;
}
