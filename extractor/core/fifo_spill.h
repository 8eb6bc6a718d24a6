#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "extractor/core/fifo_tail.h"
#include "extractor/plc/plc_fifo_interface.h"
#include "platform/binary_file.h"
#include "shared/status_code.h"

namespace extractor {

// The spill file of a FIFO without control word: the controller lets each reply go as it
// answers it, so what a reply delivered is put here before the next request is sent, and the
// next start takes up what a killed run left. Hidden in the data folder (kFifoSpillPrefix and
// the FIFO's number), so neither the hand-over nor the viewer takes it.
//
// It holds what the FIFO holds beyond its data file (HeldCopy): records read but not yet
// written, then the FIFO's tail (fifo_tail.h). While a read runs it says so: the tail held
// before the read and the replies after it, the last one perhaps lost by a kill. The records go
// from it once they are safe in the data file (see TAckRecord); the file goes once it holds
// nothing.
constexpr const char* kFifoSpillPrefix = ".K7T_SPILL";

std::string FifoSpillPath(const std::string& dataFolder, int fifo);
// The FIFO whose spill file `name` is, or -1.
int FifoOfSpillName(const std::string& name);

// What a FIFO without control word holds beyond its data file, in memory and in its spill.
struct HeldCopy {
  // The data file's name, placement and record description; data: the records to write, then
  // the tail.
  FifoCopy copy;
  std::size_t records = 0;    // bytes at the front of copy.data: whole records to write
  std::vector<TailGap> gaps;  // in the tail, by position, where bytes may be missing
  // (Loaded from a spill) a read was under way, and a request of it was in flight: its reply may
  // be lost. `asked`: that request's length; 0 where the spill does not say it.
  bool reading = false;
  bool asking = false;
  std::size_t asked = 0;
  // (Loaded, reading) the bytes of copy.data the read held, where the spill says: a power cut
  // may have left a piece of a reply beyond them, or fewer.
  std::size_t readHolds = SIZE_MAX;
  // The spill: its bytes before copy.data (written or dropped), and how many bytes of copy.data
  // it holds; the rest exists in memory only.
  std::size_t spillSkip = 0;
  std::size_t spilled = 0;

  std::size_t TailSize() const { return copy.data.size() - records; }
  // Nothing held, and the read position known to lie on a record boundary.
  bool Empty() const { return copy.data.empty() && gaps.empty(); }
};

// A read's spill: the tail held before it (copy.held bytes at the front of copy.data), then
// what each reply delivered.
class TFifoSpill {
 public:
  TFifoSpill(std::string path, const FifoCopy& copy, std::vector<TailGap> gaps);
  // Before the first request: a spill holding a tail (any, of records longer than a request)
  // says that a read is under way. A spill that cannot say so is removed: the tail is then in
  // memory only.
  void Begin();
  // Before each request of records longer than a request: the spill says that one of `length`
  // bytes is in flight, until Add keeps its reply, so that a kill meanwhile counts as a reply
  // lost and one between a reply kept and the next request as none. False when it cannot say
  // so: no request is made.
  bool Asking(std::size_t length);
  // The bytes at the spill's end, written (not synced): false when they could not be. After a
  // failed write the spill holds what came before and takes nothing more.
  bool Add(const std::uint8_t* bytes, std::size_t count);
  // The bytes of copy.data (the tail, then the replies) the spill holds.
  std::size_t Spilled() const { return spilled_; }
  // The spill's bytes before them.
  std::size_t Skip() const { return skip_; }
  void Close() { file_.Close(); }

  // The spill at `path`, which holds held.spillSkip bytes and then the first held.spilled bytes
  // of held.copy.data, brought to hold `held` exactly, adding only what it misses so that a disk
  // with little room left still takes it; written anew where it holds none of it. Removed when
  // nothing is held. held.spillSkip and held.spilled say what it holds afterwards.
  static void Keep(const std::string& path, HeldCopy& held);
  // The records the spill holds are safe in their data file: they go from it, and the spill
  // with them when nothing else is left. A spill of a read under way (or of an earlier version)
  // goes whole. `held`, when given, is the FIFO's state in memory, kept in step.
  static void Written(const std::string& path, HeldCopy* held = nullptr);
  // `copy`'s data, all of it records to write, as a spill written through a name of its own: 0,
  // or kFifoWriteFailed.
  static StatusCode Write(const std::string& path, const FifoCopy& copy);
  // Reads a spill back (its data after the bytes it skips); false for what is no spill (a folder
  // of its name among them). The data folder is the spill's own.
  static bool Load(const std::string& path, HeldCopy& held);

 private:
  // Creates the spill of the read, holding the tail: false when it cannot.
  bool Open();
  // Writes the mark of the read's state in place, with the length of the request in flight.
  bool Mark(char mark, std::size_t asked);
  // Brings the spill to the disk; false (and nothing more taken) when it cannot be.
  bool Synced();

  std::string path_;
  const FifoCopy& copy_;
  std::vector<TailGap> gaps_;
  platform::BinaryFile file_;
  bool whole_ = true;
  std::size_t skip_ = 0;
  std::size_t spilled_ = 0;
};

}  // namespace extractor
