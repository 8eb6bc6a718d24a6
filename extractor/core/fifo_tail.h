#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace extractor {

// The tail of a FIFO without control word: what it delivered after the last record boundary
// known for sure. Its replies are gone from the controller once answered, and with records
// longer than a request (kFifoChunk) a reply ends inside a record: a read cut short leaves the
// piece of a record whose rest the controller still holds, and a reply lost on its way (a failed
// request, a kill with a request in flight) leaves a gap in the tail. Only the FIFO's end tells
// where records begin again: the controller holds whole records, so its empty answer finds the
// read position on a record boundary.

// A place in the tail where bytes may be missing.
struct TailGap {
  enum class Kind : char {
    Reply = 'r',         // the reply to a request of `asked` bytes may be lost
    ReplyAtMost = 'a',   // a reply of at most kFifoChunk bytes may be lost, its request's length not known
    Unknown = 'u',       // any number of bytes: where the read position lay was not known
    Lost = 'l',          // the reply to a request of `asked` bytes is lost: it arrived spoiled
    // At the tail's start only: no spill said where the read position lay, and the controller
    // holds whole records, so it is taken to lie on a record boundary. The first FIFO's end
    // checks it; where no placement fits, it counts as Unknown.
    Boundary = 'b',
  };
  std::size_t at = 0;  // bytes of the tail before it
  Kind kind = Kind::Unknown;
  std::size_t asked = 0;  // Reply: the bytes its request asked for

  bool operator==(const TailGap&) const = default;
};

// The gap a reply to a request of `asked` bytes leaves where it may be lost; one of at most
// kFifoChunk bytes where that length is not known (0).
TailGap ReplyInFlight(std::size_t asked);
// The gap of a reply to a request of `asked` bytes that surely is lost.
TailGap ReplyLost(std::size_t asked);


// The most gaps a tail holds: where more arise, the bytes before the oldest ones go and its
// start counts as unknown.
constexpr std::size_t kMostTailGaps = 8;

// How a read of the FIFO ended.
enum class FifoReadEnd {
  FifoEnd,  // the empty answer
  Stopped,  // short of the FIFO's end with every reply kept (the FIFO's size read, the spill full)
  Cut,      // a failed request or a kill: the reply in flight may be lost
};

// What the end of a read makes of the bytes held since the last boundary known for sure (the
// tail held before the read, then the read's replies): the spans of whole records to write, in
// order, and from where on the bytes are held on as the new tail, with its gaps. Every other
// byte goes.
struct TailSettlement {
  std::vector<std::pair<std::size_t, std::size_t>> records;  // [first, end) of the held bytes
  std::size_t rest = 0;                                       // the new tail: the held bytes from here
  std::vector<TailGap> gaps;                                  // in the new tail
  // Bytes dropped: pieces of records a lost reply cut, placed for sure; and bytes that could not
  // be placed at all (their explanations disagree, or the read position was not known).
  std::size_t droppedCut = 0;
  std::size_t droppedUnchecked = 0;

  std::size_t RecordBytes() const;
};

// Settles `size` held bytes with the gaps `gaps` (by position), of records of `recordSize`
// bytes, at the end `end` of a read; `cut`: the gap a cut read leaves at its end (the request in
// flight). `limit`: the FIFO's size; bytes read after a gap are held until a read reaches the
// FIFO's end, but no more than that beyond the first gap.
//
// At the FIFO's end every piece between two gaps is placed wherever the lengths allow it: each
// gap lost nothing or the reply to its request (its length, or less where that reply emptied
// the FIFO, which then ended on a record boundary; a Lost gap surely lost it), and the FIFO's
// end lies on a record boundary. A Boundary gap is first taken as a boundary; where then no
// placement fits, as Unknown. The whole records of a piece that every such explanation places alike are written,
// also across a gap that every explanation finds empty; what the explanations disagree on goes.
// Short of the FIFO's end only the records before the first gap are sure: they are written,
// everything after their last boundary held.
TailSettlement SettleTail(std::size_t size, const std::vector<TailGap>& gaps, std::size_t recordSize, FifoReadEnd end,
                          const TailGap& cut, std::size_t limit);

}  // namespace extractor
