#include "datafile/fifo_block_reader.h"

#include "datafile/fifofile_status.h"
#include "datafile/plc_fifo_file_reader.h"

namespace {

constexpr std::size_t kLengthSize = 4;
constexpr std::int64_t kBlockHead = static_cast<std::int64_t>(kFifoRecordHeaderSize + kLengthSize);

// Reads the 32-bit block length at the current position; false when fewer bytes remain.
bool ReadLength(platform::BinaryFile& file, std::uint32_t& length) {
  std::uint8_t raw[kLengthSize];
  if (file.Read(raw, kLengthSize) != kLengthSize) return false;
  length = LoadLe32(raw);
  return true;
}

// The header and the length of the block at the current position: kFifoInvalidFile when
// either comes up short, kFifoInvalidRecord for a header out of its limits.
StatusCode ReadBlockHead(platform::BinaryFile& file, TFifoRecordHeader& header, std::uint32_t& length) {
  FifoRecordHeaderBytes raw;
  if (file.Read(raw.data(), raw.size()) != raw.size()) return kFifoInvalidFile;
  if (TPlcFifoFileReader::ParseFifoRecordHeader(raw.data(), header) != kStatusOk) return kFifoInvalidRecord;
  return ReadLength(file, length) ? kStatusOk : kFifoInvalidFile;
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
    if (file.SeekTo(position) != 0) return kFifoInvalidFile;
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

std::int64_t TFifoBlockReader::BlockStart(int blockNo) {
  if (!starts_.empty()) return static_cast<std::size_t>(blockNo) < starts_.size() ? starts_[blockNo] : -1;
  // Not walked: the blocks before it are passed by their lengths, their headers unchecked.
  std::int64_t position = 0;
  for (int n = 0; n < blockNo; ++n) {
    std::uint32_t length = 0;
    if (file_.SeekTo(position + static_cast<std::int64_t>(kFifoRecordHeaderSize)) != 0 || !ReadLength(file_, length))
      return -1;
    position += kBlockHead;
    if (static_cast<std::int64_t>(length) > size_ - position) return -1;
    position += length;
  }
  return position;
}

StatusCode TFifoBlockReader::ReadBlock(int blockNo, TFifoRecordHeader& header, std::vector<std::uint8_t>& records,
                                       std::uint32_t& length) {
  records.clear();
  length = 0;
  if (size_ < 0 || blockNo < 0) return kFifoInvalidFile;
  std::int64_t position = BlockStart(blockNo);
  if (position < 0 || file_.SeekTo(position) != 0) return kFifoInvalidFile;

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
  if (file_.SeekTo(position) != 0) return kFifoInvalidFile;
  std::vector<std::uint8_t> data(blockLength);
  if (file_.Read(data.data(), data.size()) != data.size()) return kFifoInvalidFile;
  records = std::move(data);
  length = blockLength;
  return kStatusOk;
}
