/*
 * Reads data files for the viewer and the extractor. OpenFifoFile opens them, and
 * ParseFifoRecordHeader decodes and range-checks headers. Walking and reading blocks is left to a
 * TFifoBlockReader, which is bound to an open file, its size and the incomplete-record question
 * built by DropIncomplete. CountFifoBlocks and ReadFifoBlock bind a reader of their own, while
 * OpenFifoBlocks binds the caller's reader and leaves it holding the file.
 */
#include "datafile/plc_fifo_file_reader.h"

#include "datafile/fifo_block_reader.h"
#include "platform/files.h"

std::int64_t TPlcFifoFileReader::GetFifoFileSize(const std::string& path) const { return platform::FileSizeOf(path); }

StatusCode TPlcFifoFileReader::OpenFifoFile(const std::string& path, OpenMode mode, platform::BinaryFile& handle) const {
  if (!platform::FileExists(path)) return kFifoFileNotFound;
  // The read-only open comes first, so a file that exists but cannot be read gives
  // kFifoOpenFailed; only then is a read-write open tried, and its failure means kFifoNoAccess.
  if (handle.Open(path, OpenMode::Read) != 0) return kFifoOpenFailed;
  if (mode == OpenMode::ReadWrite) {
    handle.Close();
    if (handle.Open(path, OpenMode::ReadWrite) != 0) return kFifoNoAccess;
  }
  return kStatusOk;
}

StatusCode TPlcFifoFileReader::ParseFifoRecordHeader(const std::uint8_t* raw, TFifoRecordHeader& header) {
  header.fileSpecVar = raw[0];
  header.groupCount = raw[1];
  header.recordSize = LoadLe16(raw + 2);
  // Validity is gathered instead of returned early, so every slot is still decoded into `header`
  // even when the result is kFifoInvalidRecord.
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

StatusCode TPlcFifoFileReader::CountFifoBlocks(const std::string& path, int& count) const {
  TFifoBlockReader blocks;
  return OpenFifoBlocks(path, blocks, count);
}

StatusCode TPlcFifoFileReader::ReadFifoBlock(const std::string& path, int blockNo, TFifoRecordHeader& header,
                                             std::vector<std::uint8_t>& records, std::uint32_t& length) const {
  records.clear();
  length = 0;
  platform::BinaryFile file;
  if (StatusCode status = OpenFifoFile(path, OpenMode::Read, file); status != kStatusOk) return status;
  const std::int64_t size = file.Size();
  TFifoBlockReader blocks;
  // Here the size comes from the open handle, while OpenFifoBlocks asks the file system before
  // opening; so a missing file here yields kFifoFileNotFound from OpenFifoFile rather than
  // kFifoSizeUnknown.
  blocks.Bind(std::move(file), size, DropIncomplete(path));
  return blocks.ReadBlock(blockNo, header, records, length);
}

StatusCode TPlcFifoFileReader::OpenFifoBlocks(const std::string& path, TFifoBlockReader& blocks, int& count) const {
  count = 0;
  const std::int64_t size = GetFifoFileSize(path);
  if (size < 0) return kFifoSizeUnknown;
  platform::BinaryFile file;
  if (StatusCode status = OpenFifoFile(path, OpenMode::Read, file); status != kStatusOk) return status;
  blocks.Bind(std::move(file), size, DropIncomplete(path));
  return blocks.Walk(count);
}

TFifoBlockReader::DropIncomplete TPlcFifoFileReader::DropIncomplete(const std::string& path) const {
  return [path, op = operator_](int blockNo, std::uint32_t incomplete) {
    if (op == nullptr) return false;
    // For a path with no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path
    // is used as the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return op->Ask(kFifoAskRecoverIncompleteRecord, {std::to_string(blockNo + 1), name, std::to_string(incomplete)}) ==
           mrYes;
  };
}
