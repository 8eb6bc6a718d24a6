#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/fifo_record_header.h"
#include "platform/binary_file.h"
#include "shared/status_code.h"

// Walks the blocks of an open data file of `size` bytes from its start, each checked on the way,
// and gives `visit` where each whole block starts, its header and its data length:
// kFifoInvalidFile when the walk does not end exactly at the end of the file (an empty file
// among them), kFifoInvalidRecord for a bad header; a read that fails is its errno as an
// OsErrorStatus, never a file cut short.
using FifoBlockVisit = std::function<void(std::int64_t start, const TFifoRecordHeader& header, std::uint32_t length)>;
StatusCode WalkFifoBlocks(platform::BinaryFile& file, std::int64_t size, const FifoBlockVisit& visit);

// One data file held open while its blocks are read in turn: the file is opened and walked once,
// not again for every block. Made by TPlcFifoFileReader::OpenFifoBlocks (or bound to a file
// there for one ReadFifoBlock); its blocks come from the file as it was when opened.
class TFifoBlockReader {
 public:
  // Whether the first `extraBytes` of block `blockNo` go, its length not being a whole number
  // of records.
  using DropIncomplete = std::function<bool(int blockNo, std::uint32_t extraBytes)>;

  TFifoBlockReader() = default;
  TFifoBlockReader(TFifoBlockReader&&) noexcept = default;
  TFifoBlockReader& operator=(TFifoBlockReader&&) noexcept = default;

  // Reads from `file` (open for reading, `size` bytes long); nothing is walked yet.
  void Bind(platform::BinaryFile file, std::int64_t size, DropIncomplete dropIncomplete);

  // Walks every block and remembers where each starts: kFifoInvalidFile when the walk does not
  // end exactly at the end of the file, kFifoInvalidRecord for a bad header, a read's error
  // as WalkFifoBlocks; `count` 0 then.
  StatusCode Walk(int& count);

  // Block `blockNo` (from 0), with the checks and the question of ReadFifoBlock. Before a walk
  // the blocks before it are skipped by their lengths alone.
  StatusCode ReadBlock(int blockNo, TFifoRecordHeader& header, std::vector<std::uint8_t>& records,
                       std::uint32_t& length);

  // Ends the reading; the destructor does the same.
  void Close() { file_.Close(); }

 private:
  // Where block `blockNo` starts: kFifoInvalidFile when the file has no such block, or the
  // error of a read that failed.
  StatusCode BlockStart(int blockNo, std::int64_t& position);

  platform::BinaryFile file_;
  std::int64_t size_ = -1;
  DropIncomplete dropIncomplete_;
  std::vector<std::int64_t> starts_;  // filled by a successful walk
};
