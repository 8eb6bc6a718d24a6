#pragma once
#include <cstddef>

namespace extractor {

// The tail of a FIFO without control word: what it delivered after the last record boundary
// known for sure. Its replies are gone from the controller once answered, and with records
// longer than a request (kFifoChunk) a reply ends inside a record: a read cut short leaves the
// piece of a record whose rest the controller still holds, and a reply lost on its way (a failed
// request, a kill) leaves a gap of at most kFifoChunk bytes, less than a record. Only the FIFO's
// end tells where records begin again: the controller holds whole records, so its empty answer
// finds the read position on a record boundary.

// How a read of the FIFO ended.
enum class FifoReadEnd {
  FifoEnd,  // the empty answer
  Stopped,  // short of the FIFO's end with every reply kept (the FIFO's size read, the spill full)
  Cut,      // a failed request or a kill: the reply in flight may be lost
};

// What the end of a read makes of the `size` bytes held since the last boundary known for sure
// (the tail held before the read, then the read's replies), of records of `recordSize` bytes:
// the bytes at the front that go, the whole records after them to be written, and the rest,
// held on as the tail.
struct TailSettlement {
  std::size_t dropped = 0;
  std::size_t records = 0;
  // In the rest: where a reply may be missing (its bytes before are a piece of a record, those
  // after it cannot be placed yet); -1 none: the rest is the piece of one record.
  long unchecked = -1;
  // The dropped bytes did not add up to whole records with the read that reached the FIFO's end
  // (a reply was lost between); otherwise they could not be checked at all.
  bool lostReply = false;
};

// `unchecked`: where a reply may be missing in the held bytes, -1 none. `limit`: the FIFO's
// size, the most a read takes; bytes read after a possible gap are held until a read reaches
// the FIFO's end, but no more than that beyond the gap.
//
// At the FIFO's end the held bytes join into whole records when their length adds up to whole
// records: one gap, shorter than a record, never lets it; else the bytes before the gap go, and
// after it those up to the first whole record counted back from the end. A read stopped short
// keeps what it cannot place (the piece of a record, or all after a possible gap); a read cut by
// a possible gap writes the whole records before it and holds the piece after them, unchecked;
// a second possible gap before a read reaches the FIFO's end leaves no way to place what lies
// between: it goes, and the read position counts as unknown (unchecked 0, nothing held).
TailSettlement SettleTail(std::size_t size, long unchecked, std::size_t recordSize, FifoReadEnd end,
                          std::size_t limit);

}  // namespace extractor
