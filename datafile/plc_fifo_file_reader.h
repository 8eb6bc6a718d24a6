#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/fifo_block_reader.h"
#include "datafile/fifo_record_header.h"
#include "datafile/fifofile_status.h"
#include "platform/binary_file.h"
#include "shared/operator_port.h"

// A data file: blocks of [24-byte record header][32-bit data length L][L bytes of records],
// back to back, nothing before, between or after them. A file is valid when walking its
// blocks ends exactly at its end.
//
// This is the reading half (library k7t_fifofile_reader, also in the viewer); the writing half
// (datafile/writer/plc_fifo_file_writer.h, extractor only) adds create, append and the
// separated-text copy.
//
// Every operation opens the file it works on and closes it before it returns (but for
// OpenFifoBlocks, whose TFifoBlockReader keeps it open), and returns a catalog id (0 on
// success) unless said otherwise. Paths are full paths. A read of the file that fails is its
// errno as an OsErrorStatus, never a file cut short.

// The most data one block can hold: what the largest FIFO delivers (65535 units of 2048 bytes).
constexpr std::uint32_t kFifoMaxBlockLength = 65535u * 2048u;

class TPlcFifoFileReader {
 public:
  using OpenMode = platform::BinaryFile::Access;

  TPlcFifoFileReader() = default;
  virtual ~TPlcFifoFileReader() = default;

  // Who is asked kFifoAskRecoverIncompleteRecord about a block whose length is not a whole
  // number of records: Yes drops the first (length mod record size) bytes, any other answer
  // keeps every byte. The question names the block (from 1), the file's name and those bytes.
  // Without an operator (the default) every byte is kept.
  void SetOperator(OperatorPort* op) { operator_ = op; }

  // The name of the last file CreateFifoFile made; callers may seed it and read it back.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }

  // Size in bytes, or -1 when there is no such file (not an id).
  std::int64_t GetFifoFileSize(const std::string& path) const;
  // kFifoFileNotFound for a missing file, kFifoOpenFailed when it cannot be opened for reading,
  // kFifoNoAccess when it cannot be opened for reading and writing.
  StatusCode OpenFifoFile(const std::string& path, OpenMode mode, platform::BinaryFile& handle) const;
  // Decodes 24 stored bytes and checks every field of all five group slots (also the unused
  // ones) against its limit: kFifoInvalidRecord when one is out of range.
  static StatusCode ParseFifoRecordHeader(const std::uint8_t* raw, TFifoRecordHeader& header);
  // Number of blocks; kFifoSizeUnknown no such file, kFifoInvalidFile the walk does not end
  // exactly at the end of the file (an empty file among them), kFifoInvalidRecord a bad header.
  // The count is 0 on failure.
  StatusCode CountFifoBlocks(const std::string& path, int& count) const;
  // Block `blockNo` (from 0): its header, its data length and a copy of its records. When the
  // length is not a whole number of records, asks the operator set above
  // kFifoAskRecoverIncompleteRecord; Yes drops the first (length mod record size) bytes so only whole
  // records remain. kFifoInvalidFile when the block is missing or its data reaches past the end
  // of the file, kFifoInvalidRecord for a bad header or a record size of 0. On failure
  // `records` is empty and `length` 0.
  StatusCode ReadFifoBlock(const std::string& path, int blockNo, TFifoRecordHeader& header,
                           std::vector<std::uint8_t>& records, std::uint32_t& length) const;
  // The file opened once for reading all its blocks in turn: CountFifoBlocks's failures and
  // count; `blocks` then reads each block as ReadFifoBlock does, the operator's question
  // included.
  StatusCode OpenFifoBlocks(const std::string& path, TFifoBlockReader& blocks, int& count) const;

 private:
  // The question of an incomplete record for the blocks of `path`.
  TFifoBlockReader::DropIncomplete DropIncomplete(const std::string& path) const;

  std::string fileName_;
  OperatorPort* operator_ = nullptr;
};
