#include "datafile/plc_fifo_file.h"
#include "platform/files.h"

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
