#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "extractor/plc/plc_fifo_interface.h"
#include "platform/binary_file.h"
#include "shared/status_code.h"

namespace extractor {

// The spill file of a FIFO without control word: the controller lets each reply go as it
// answers it, so what a reply delivered is put here before the next request is sent, and the
// next start writes out what a killed run left. Hidden in the data folder (kFifoSpillPrefix and
// the FIFO's number), so neither the hand-over nor the viewer takes it: a first line naming the
// data file and its placement, the record description, then the data as it came.
// The spill goes once its data is safe in the data file (see TAckRecord).
constexpr const char* kFifoSpillPrefix = ".K7T_SPILL";

std::string FifoSpillPath(const std::string& dataFolder, int fifo);
// The FIFO whose spill file `name` is, or -1.
int FifoOfSpillName(const std::string& name);

class TFifoSpill {
 public:
  // A spill for the copy `copy` (its data not yet read) of the FIFO at `path`; nothing is
  // written until data comes.
  TFifoSpill(std::string path, const FifoCopy& copy);
  // The bytes at the spill's end, written (not synced): false when they could not be. After a
  // failed write the spill holds what came before and takes nothing more.
  bool Add(const std::uint8_t* bytes, std::size_t count);
  // The data bytes the spill holds.
  std::size_t Spilled() const { return spilled_; }
  void Close() { file_.Close(); }

  // The whole copy as a spill, written through a name of its own: 0, or kFifoWriteFailed.
  static StatusCode Write(const std::string& path, const FifoCopy& copy);
  // Brings the spill at `path`, which holds the first `spilled` data bytes of `copy` (or more
  // than the copy kept), to hold the copy's data exactly, adding only what it misses, so that a
  // disk with little room left still takes it. Returns the data bytes of the copy it holds
  // afterwards: `spilled` (at most the copy's) when nothing could be added.
  static std::size_t Complete(const std::string& path, const FifoCopy& copy, std::size_t spilled);
  // Reads a spill back into `copy` (path, placement, header and data); false for what is no
  // spill (a folder of its name among them). The data folder is the spill's own.
  static bool Load(const std::string& path, FifoCopy& copy);

 private:
  std::string path_;
  const FifoCopy& copy_;
  platform::BinaryFile file_;
  bool whole_ = true;
  std::size_t spilled_ = 0;
};

}  // namespace extractor
