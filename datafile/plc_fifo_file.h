#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/fifo_record_header.h"
#include "datafile/fifofile_status.h"
#include "platform/binary_file.h"
#include "shared/operator_port.h"

// A data file: blocks of [24-byte record header][32-bit data length L][L bytes of records],
// back to back, nothing before, between or after them. A file is valid when walking its
// blocks ends exactly at its end.
//
// The reading half (library k7t_fifofile_reader, also in the viewer) is the file name, the
// size, open, header check, block count and block read. The writing half (k7t_fifofile,
// extractor only) adds create, append and the separated-text copy.
//
// Every operation opens the file it works on and closes it before it returns, and returns a
// catalog id (0 on success) unless said otherwise. Paths are full paths.
// The most data one block can hold: what the largest FIFO delivers (65535 units of 2048 bytes).
constexpr std::uint32_t kFifoMaxBlockLength = 65535u * 2048u;

// Where WriteFifoBlock puts a block.
enum class FifoBlockPlacement {
  Replace,         // a new file holding the block; an older file of the name is replaced
  Append,          // after the file's blocks; the data joins the last block when its record
                   // description is the same and the joined block stays within its limit
  AppendNewBlock,  // after the file's blocks, always with a record description of its own
};

// One block write taken apart into its steps, so that a caller can keep a durable record of it
// between them: PlanFifoBlock, StageFifoBlock, CommitFifoBlock; UndoFifoBlock takes a planned
// write back after any of them, also in a later run. A new file is written complete under a
// hidden stage name and takes its name on commit; an existing file is appended to in place.
struct FifoBlockWrite {
  std::string path;                // the data file
  std::string stagePath;           // the new file until its commit; empty: appended in place
  bool replaces = false;           // the commit replaces a file of the name
  std::int64_t formerSize = -1;    // in place: the file's size before the block
  std::int64_t newSize = 0;        // the file's size with the block
  std::int64_t lengthOffset = -1;  // in place, joining the last block: where its length lies
  std::uint32_t formerLength = 0;  // and the length it held before
};

// A new data file is written under its stage name: hidden, in the same folder, ending in
// ".stage". A stage file that no record names is a write that never completed.
std::string FifoStagePath(const std::string& path);
bool IsFifoStageName(const std::string& name);

class TPlcFifoFile {
 public:
  using OpenMode = platform::BinaryFile::Access;

  TPlcFifoFile() = default;
  virtual ~TPlcFifoFile() = default;

  // Who is asked kFifoAskRecoverIncompleteRecord about a block whose length is not a whole
  // number of records: Yes drops the first (length mod record size) bytes, any other answer
  // keeps every byte. The question names the block (from 1), the file's name and those bytes.
  // Without an operator (the default) every byte is kept.
  void SetOperator(OperatorPort* op) { operator_ = op; }

  // The name of the last file CreateFifoFile made; callers may seed it and read it back.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }

  // --- reading half ---

  // Size in bytes, or -1 when there is no such file (not an id).
  std::int64_t GetFifoFileSize(const std::string& path) const;
  // Missing file 16494; cannot open for reading 16492; cannot open for reading and writing 16493.
  StatusCode OpenFifoFile(const std::string& path, OpenMode mode, platform::BinaryFile& handle) const;
  // Decodes 24 stored bytes and checks every field of all five group slots (also the unused
  // ones) against its limit: 16497 when one is out of range.
  static StatusCode ParseFifoRecordHeader(const std::uint8_t* raw, TFifoRecordHeader& header);
  // Number of blocks; 16495 no such file, 16496 the walk does not end exactly at the end of
  // the file (an empty file among them), 16497 a bad header. The count is 0 on failure.
  StatusCode CountFifoBlocks(const std::string& path, int& count) const;
  // Block `blockNo` (from 0): its header, its data length and a copy of its records. When the
  // length is not a whole number of records, asks question 16499 (or the answer set above); Yes
  // drops the first (length mod record size) bytes so only whole records remain. 16496 when the block is
  // missing or its data reaches past the end of the file, 16497 for a bad header or a record
  // size of 0. On failure `records` is empty and `length` 0.
  StatusCode ReadFifoBlock(const std::string& path, int blockNo, TFifoRecordHeader& header,
                           std::vector<std::uint8_t>& records, std::uint32_t& length) const;

  // --- writing half ---

  // Deletes the file first when asked (a failed delete is not reported), then creates it
  // empty: 16491 when it cannot be created.
  StatusCode CreateFifoFileHandle(const std::string& path, bool deleteFirst, platform::BinaryFile& handle) const;
  // A new file holding one header; remembers the path on success. 16491, 16490.
  StatusCode CreateFifoFile(const std::string& path, const TFifoRecordHeader& header, bool deleteFirst);
  // A header at the end of the file, creating it (and remembering its name) when it is missing.
  StatusCode AppendFifoHeader(const std::string& path, const TFifoRecordHeader& header);
  // The bytes at the end of an existing file (16494 when it is missing), on the disk before
  // it returns. A failed append is taken back: the file keeps its former size (16490).
  StatusCode AppendFifoData(const std::string& path, const void* bytes, std::size_t count);
  // Writes a block of `length` data bytes as one unit and brings it to the disk before it
  // returns: a failure leaves the file exactly as it was (a replaced file stays the old one, an
  // appended file keeps its former length and blocks). The appending placements create a
  // missing file. Remembers the path on success. 16496 or 16497 when the file to append to is
  // no valid data file, 16490 a length beyond kFifoMaxBlockLength or a failed write, 16491 the
  // file cannot be created, 16493 it cannot be opened for writing.
  StatusCode WriteFifoBlock(const std::string& path, const TFifoRecordHeader& header, const void* data,
                            std::uint32_t length, FifoBlockPlacement placement);
  // WriteFifoBlock in steps. Plan: where and how the block goes (nothing is written); the
  // failures of WriteFifoBlock for a file that cannot take it. Stage: the data on the disk
  // (a new file complete under its stage name, an appended block with the joined length),
  // taken back by itself when it fails (16490, 16491, 16493). Commit: the staged file under its
  // name (16490 when the rename fails, the file then stays staged); remembers the path.
  StatusCode PlanFifoBlock(const std::string& path, const TFifoRecordHeader& header, std::uint32_t length,
                           FifoBlockPlacement placement, FifoBlockWrite& plan) const;
  StatusCode StageFifoBlock(const FifoBlockWrite& plan, const TFifoRecordHeader& header, const void* data,
                            std::uint32_t length) const;
  StatusCode CommitFifoBlock(const FifoBlockWrite& plan);
  // Back to before the planned write: the stage file removed, an appended file cut to its
  // former size with its last block's former length. Harmless when nothing was written; a file
  // grown past the planned write's end (a later write followed) is left as it is.
  static void UndoFifoBlock(const FifoBlockWrite& plan);
  // A data file with bytes past its last whole block (an append cut short) is cut back to that
  // block; `cutBytes` tells how many went. 16496 or 16497 for a file without a whole first
  // block, 16493 when it cannot be opened for writing.
  static StatusCode CutToWholeBlocks(const std::string& path, std::int64_t& cutBytes);
  // One text line per record of a block, items joined by `separator`, each line ended by
  // CR LF, written in Windows-1252. `newCopy` replaces the text file, otherwise the lines go
  // after its end. Refused before any file is touched: 16497 a record size of 0, 16496 a
  // length that is not a whole number of records, 16490 a separator that Windows-1252 cannot
  // carry. Failures that leave no text file behind (neither a new nor an appended one): 16491
  // the file cannot be created or opened, 16490 a write fails, 16498 an item does not fit in
  // its record (the other items are still written, then the file is removed).
  StatusCode ExportFifoCsv(const TFifoRecordHeader& header, const std::uint8_t* records, std::uint32_t length,
                           const std::string& separator, const std::string& textPath, bool newCopy) const;

 private:
  std::string fileName_;
  OperatorPort* operator_ = nullptr;
};
