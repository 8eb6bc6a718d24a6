#include "datafile/fifo_block_reader.h"

#include "datafile/fifofile_status.h"
#include "datafile/plc_fifo_file_reader.h"

namespace {

constexpr std::size_t kLengthSize = 4;
constexpr std::int64_t kBlockHead = static_cast<std::int64_t>(kFifoRecordHeaderSize + kLengthSize);

// `count` bytes at the current position: kFifoInvalidFile when fewer remain; a read that fails
// is its error (OsErrorStatus), never a file cut short.
StatusCode ReadExactly(platform::BinaryFile& file, void* buffer, std::size_t count) {
  if (file.Read(buffer, count) == count) return kStatusOk;
  return file.ReadError() != 0 ? OsErrorStatus(file.ReadError()) : kFifoInvalidFile;
}

StatusCode SeekStatus(int err) { return err != 0 ? OsErrorStatus(err) : kStatusOk; }

// The 32-bit block length at the current position, as ReadExactly.
StatusCode ReadLength(platform::BinaryFile& file, std::uint32_t& length) {
  std::uint8_t raw[kLengthSize];
  if (StatusCode status = ReadExactly(file, raw, kLengthSize); status != kStatusOk) return status;
  length = LoadLe32(raw);
  return kStatusOk;
}

// The header and the length of the block at the current position: ReadExactly's failures,
// kFifoInvalidRecord for a header out of its limits.
StatusCode ReadBlockHead(platform::BinaryFile& file, TFifoRecordHeader& header, std::uint32_t& length) {
  FifoRecordHeaderBytes raw;
  if (StatusCode status = ReadExactly(file, raw.data(), raw.size()); status != kStatusOk) return status;
  if (TPlcFifoFileReader::ParseFifoRecordHeader(raw.data(), header) != kStatusOk) return kFifoInvalidRecord;
  return ReadLength(file, length);
}

// The data of a block can neither reach past the end of the file nor be longer than a FIFO
// delivers; found before anything is allocated.
bool DataFits(std::uint32_t length, std::int64_t dataStart, std::int64_t size) {
  return length <= kFifoMaxBlockLength && static_cast<std::int64_t>(length) <= size - dataStart;
}

}  // namespace

void TFifoBlockReader::Bind(platform::BinaryFile file, std::int64_t size, DropIncomplete dropIncomplete) {
  file_ = std::move(file);
  size_ = size;
  dropIncomplete_ = std::move(dropIncomplete);
  starts_.clear();
}

StatusCode WalkFifoBlocks(platform::BinaryFile& file, std::int64_t size, const FifoBlockVisit& visit) {
  std::int64_t position = 0;
  do {
    TFifoRecordHeader header;
    std::uint32_t length = 0;
    if (StatusCode status = SeekStatus(file.SeekTo(position)); status != kStatusOk) return status;
    if (StatusCode status = ReadBlockHead(file, header, length); status != kStatusOk) return status;
    if (!DataFits(length, position + kBlockHead, size)) return kFifoInvalidFile;
    visit(position, header, length);
    position += kBlockHead + length;
  } while (position != size);
  return kStatusOk;
}

StatusCode TFifoBlockReader::Walk(int& count) {
  count = 0;
  std::vector<std::int64_t> starts;
  starts_.clear();
  const StatusCode status = WalkFifoBlocks(
      file_, size_, [&starts](std::int64_t start, const TFifoRecordHeader&, std::uint32_t) { starts.push_back(start); });
  if (status != kStatusOk) return status;
  starts_ = std::move(starts);
  count = static_cast<int>(starts_.size());
  return kStatusOk;
}

StatusCode TFifoBlockReader::BlockStart(int blockNo, std::int64_t& position) {
  position = 0;
  if (!starts_.empty()) {
    if (static_cast<std::size_t>(blockNo) >= starts_.size()) return kFifoInvalidFile;
    position = starts_[blockNo];
    return kStatusOk;
  }
  // Not walked: the blocks before it are passed by their lengths, their headers unchecked.
  for (int n = 0; n < blockNo; ++n) {
    std::uint32_t length = 0;
    StatusCode status = SeekStatus(file_.SeekTo(position + static_cast<std::int64_t>(kFifoRecordHeaderSize)));
    if (status == kStatusOk) status = ReadLength(file_, length);
    if (status != kStatusOk) return status;
    position += kBlockHead;
    if (static_cast<std::int64_t>(length) > size_ - position) return kFifoInvalidFile;
    position += length;
  }
  return kStatusOk;
}

StatusCode TFifoBlockReader::ReadBlock(int blockNo, TFifoRecordHeader& header, std::vector<std::uint8_t>& records,
                                       std::uint32_t& length) {
  records.clear();
  length = 0;
  if (size_ < 0 || blockNo < 0) return kFifoInvalidFile;
  std::int64_t position = 0;
  if (StatusCode status = BlockStart(blockNo, position); status != kStatusOk) return status;
  if (StatusCode status = SeekStatus(file_.SeekTo(position)); status != kStatusOk) return status;

  std::uint32_t blockLength = 0;
  if (StatusCode status = ReadBlockHead(file_, header, blockLength); status != kStatusOk) return status;
  position += kBlockHead;
  if (!DataFits(blockLength, position, size_)) return kFifoInvalidFile;
  // Without a record size the data cannot be split into records.
  if (header.recordSize == 0) return kFifoInvalidRecord;

  const std::uint32_t incomplete = blockLength % header.recordSize;
  if (incomplete != 0 && dropIncomplete_ && dropIncomplete_(blockNo, incomplete)) {
    // Keep the whole records at the end of the block.
    position += incomplete;
    blockLength -= incomplete;
  }
  if (StatusCode status = SeekStatus(file_.SeekTo(position)); status != kStatusOk) return status;
  std::vector<std::uint8_t> data(blockLength);
  if (StatusCode status = ReadExactly(file_, data.data(), data.size()); status != kStatusOk) return status;
  records = std::move(data);
  length = blockLength;
  return kStatusOk;
}
