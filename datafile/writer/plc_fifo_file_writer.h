#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "datafile/plc_fifo_file_reader.h"

// The writing half of the data-file format (library k7t_fifofile, extractor only): create,
// append, block writes in steps and the separated-text copy, over the reading half. Failures
// are the catalog ids of datafile/fifofile_status.h.

// Where WriteFifoBlock puts a block.
enum class FifoBlockPlacement {
  Replace,         // a new file holding the block; an older file of the name is replaced
  Append,          // after the file's blocks; the data joins the last block when its record
                   // description is the same, both are whole numbers of records and the joined
                   // block stays within its limit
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

class TPlcFifoFile : public TPlcFifoFileReader {
 public:
  // Deletes the file first when asked (a failed delete is not reported), then creates it
  // empty: kFifoCreateFailed when it cannot be created.
  StatusCode CreateFifoFileHandle(const std::string& path, bool deleteFirst, platform::BinaryFile& handle) const;
  // A new file holding one header; remembers the path on success. kFifoCreateFailed,
  // kFifoWriteFailed.
  StatusCode CreateFifoFile(const std::string& path, const TFifoRecordHeader& header, bool deleteFirst);
  // A header at the end of the file, creating it (and remembering its name) when it is missing.
  StatusCode AppendFifoHeader(const std::string& path, const TFifoRecordHeader& header);
  // The bytes at the end of an existing file (kFifoFileNotFound when it is missing), on the
  // disk before it returns. A failed append is taken back: the file keeps its former size
  // (kFifoWriteFailed).
  StatusCode AppendFifoData(const std::string& path, const void* bytes, std::size_t count);
  // Writes a block of `length` data bytes as one unit and brings it to the disk before it
  // returns: a failure leaves the file exactly as it was (a replaced file stays the old one, an
  // appended file keeps its former length and blocks). The appending placements create a
  // missing file. Remembers the path on success. kFifoInvalidFile or kFifoInvalidRecord when
  // the file to append to is no valid data file, kFifoWriteFailed a length beyond
  // kFifoMaxBlockLength or a failed write, kFifoCreateFailed the file cannot be created,
  // kFifoNoAccess it cannot be opened for writing.
  StatusCode WriteFifoBlock(const std::string& path, const TFifoRecordHeader& header, const void* data,
                            std::uint32_t length, FifoBlockPlacement placement);
  // WriteFifoBlock in steps. Plan: where and how the block goes (nothing is written); the
  // failures of WriteFifoBlock for a file that cannot take it. Stage: the data on the disk
  // (a new file complete under its stage name, an appended block with the joined length),
  // taken back by itself when it fails (kFifoWriteFailed, kFifoCreateFailed, kFifoNoAccess).
  // Commit: the staged file under its name (kFifoWriteFailed when the rename fails, the file
  // then stays staged); remembers the path.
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
  // block; `cutBytes` tells how many went. kFifoInvalidFile or kFifoInvalidRecord for a file
  // without a whole first block, kFifoNoAccess when it cannot be opened for writing; a read
  // that fails is its error (OsErrorStatus) and cuts nothing.
  static StatusCode CutToWholeBlocks(const std::string& path, std::int64_t& cutBytes);
  // The lines of FormatFifoCsv (datafile/writer/fifo_csv.h) written to a text file: `newCopy`
  // replaces it (through a name of its own beside it), otherwise the lines go after its end.
  // Its refusals touch no file. Failures that leave no text file behind (neither a new nor an
  // appended one): kFifoCreateFailed the file cannot be created or opened, kFifoWriteFailed a
  // write fails, kFifoInvalidFieldValue an item does not fit in its record.
  StatusCode ExportFifoCsv(const TFifoRecordHeader& header, const std::uint8_t* records, std::uint32_t length,
                           const std::string& separator, const std::string& textPath, bool newCopy) const;
};
