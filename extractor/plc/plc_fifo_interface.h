#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datafile/writer/plc_fifo_file_writer.h"
#include "extractor/plc/fifo_file_spec.h"
#include "extractor/plc/plc_requests.h"

namespace extractor {

// The controller's FIFO descriptor block, the answer of a read of FIFO -1 (108 bytes).
constexpr int kFifoDescriptorSize = 108;
constexpr int kMaxFifos = 4;
constexpr int kFifoSizeUnit = 2048;   // bytes per unit of a FIFO's size
constexpr int kFifoChunk = 240;       // bytes one FIFO read asks for (at most, in whole records,
                                      // for a FIFO without control word)
constexpr int kFifoBusyLimit = 50;    // busy answers in a row that are retried
constexpr int kFifoSpecLength = 50;   // bytes of a FIFO's file-entry text variable

// A FIFO copy taken apart, for a caller that keeps a record of its writes: where the data goes
// and what the read delivered.
// What the try of a failed FIFO data request saw (a data request is sent once).
enum class FifoRequestSeen {
  Nothing,        // no reply: the controller may have carried the read out, its reply lost, or not
  SpoiledReply,   // a reply that arrived spoiled: the controller carried the read out
  StationStatus,  // the controller's own status (busy, an error): it read nothing
};
// What a failed request's result `status` says its try saw.
FifoRequestSeen SeenByFailedRequest(StatusCode status);

struct FifoCopy {
  TFifoRecordHeader header;
  std::string path;  // the data file
  FifoBlockPlacement placement = FifoBlockPlacement::Replace;
  int controlWord = -1;  // as the file entry names it; -1 none
  std::int64_t cutBytes = 0;  // bytes past the last whole block cut off the data file first
  // The file entry's name when another file of the extractor has it in the folder
  // (DataFileNameTaken): the data file then takes the first free numbered name.
  std::string takenName;
  std::vector<std::uint8_t> data;
  // Bytes at the front of `data` held from earlier reads (the tail of a FIFO without control
  // word): a read keeps them and adds its own after them.
  std::size_t held = 0;
  // The read ended on the FIFO's empty answer: the controller's read position is at the FIFO's
  // end, which is a record boundary.
  bool reachedEnd = false;
  // The bytes the read's last request asked for: a read that failed may have lost its reply.
  std::size_t asked = 0;
  // A read that failed: what its last request's try saw (FifoRequestSeen).
  FifoRequestSeen seen = FifoRequestSeen::Nothing;
};

// One controller's FIFOs: reads the descriptor block at construction, then a FIFO's file
// entry, and copies a FIFO into its data file.
//
// A copy reads the whole FIFO into memory first and only then writes its data file, in one
// unit that is on the disk before the copy returns: a read that fails or is cut short leaves
// the data folder exactly as it was, so the controller may deliver the same data again. A FIFO
// that delivers nothing writes nothing: no data file holds a block without records.
class TPlcFifoInterface : public TPlcFifoFile {
 public:
  // Reads the descriptor block; its result is Status(). kFifoShortDescriptor for an answer
  // shorter than the block, kFifoBadCount for a FIFO count above 4; the FIFO count is then 0.
  TPlcFifoInterface(TPlcRequests& port, int station);

  StatusCode Status() const { return status_; }
  int FifoCount() const { return fifoCount_; }
  int RecordSize(int fifo) const { return recordSizes_[static_cast<std::size_t>(fifo)]; }
  // Size of FIFO i in bytes.
  std::uint32_t FifoCapacity(int fifo) const;
  const std::array<std::uint8_t, kFifoDescriptorSize>& Descriptor() const { return descriptor_; }

  // Reads and parses the file entry of FIFO `fifo`; an empty name becomes the remembered file
  // name without its folder. kFifoBadNumber for a FIFO number outside the count,
  // kFifoNoFileName for no text variable, kFifoBadTextVariable for a variable beyond the text
  // area, kPlcIllegalDataValue for a bad length byte, the ids of ParseFifoFileSpec and of the
  // port.
  StatusCode GetFifoFileSpec(int fifo, std::string& name, int& controlWord, int& mode);

  // Copies FIFO `fifo` into its data file in `folder` (ending in '/'); on success `folder`
  // becomes the file's name without folder and the remembered name the file's path (for an
  // empty FIFO `folder` becomes empty: no file was written).
  // kFifoMisaligned is a success with data that is not a whole number of records (kept all the
  // same).
  StatusCode ReadFifoToFile(int fifo, std::string& folder);

  // ReadFifoToFile in steps. Prepare: the checks, the file entry and the data file of the
  // copy, nothing read; a data file to append to is cut back to its last whole block, one
  // without a whole first block refused (kFifoInvalidFile, kFifoInvalidRecord). Read: the FIFO
  // into copy.data after its copy.held bytes, each request asking for kFifoChunk bytes; for a
  // copy without control word (copy.controlWord -1), whose replies the controller lets go as it
  // answers them, the most whole records that fit in kFifoChunk (kFifoChunk for a larger
  // record, whose replies then cut records), so that a reply lost on its way leaves the
  // controller's read position between two records, and never more than the FIFO's size leaves
  // room for beside what the read took. The read ends at the first empty answer
  // (copy.reachedEnd), where OnData refuses what a request delivered, or (without control word)
  // where the read took the FIFO's size; after a failure the data holds what was read before it.
  StatusCode PrepareFifoCopy(int fifo, const std::string& folder, FifoCopy& copy);
  StatusCode ReadFifoData(int fifo, FifoCopy& copy);

  // Called after every FIFO read request with the bytes it delivered.
  std::function<void(int bytes)> OnReadProgress;
  // Called before every FIFO data request with the bytes it asks for; false ends the read
  // there, nothing asked.
  std::function<bool(std::size_t length)> OnRequest;
  // Called with the data a request delivered once it is part of the copy, before the next
  // request is sent; false when it cannot be kept beyond memory: the read ends there, and what
  // the FIFO holds after it stays in the controller for a later read.
  std::function<bool(const std::uint8_t* bytes, std::size_t count)> OnData;
  // Lets the application handle its pending messages between two requests.
  std::function<void()> ProcessMessages;
  // The separated-text copy of each data file is made beside it: a data file never takes a name
  // that copy has (DataFileNameTaken).
  bool CsvCopies = false;

 private:
  StatusCode ChooseTarget(const std::string& folder, const FifoFileSpec& spec, FifoCopy& copy) const;

  std::array<int, kMaxFifos> recordSizes_{};
  std::array<std::uint8_t, kFifoDescriptorSize> descriptor_{};
  StatusCode status_ = 0;
  int fifoCount_ = 0;
  int station_;
  TPlcRequests& port_;
  FifoFileSpec lastSpec_;
};

}  // namespace extractor
