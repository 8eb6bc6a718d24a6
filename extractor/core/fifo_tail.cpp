#include "extractor/core/fifo_tail.h"

#include "extractor/plc/plc_fifo_interface.h"

namespace extractor {

TailSettlement SettleTail(std::size_t size, long unchecked, std::size_t recordSize, FifoReadEnd end,
                          std::size_t limit) {
  TailSettlement s;
  if (recordSize == 0) return s;
  const std::size_t gap = unchecked < 0 ? 0 : static_cast<std::size_t>(unchecked);
  switch (end) {
    case FifoReadEnd::FifoEnd:
      if (size % recordSize == 0) {
        s.records = size;
        return s;
      }
      // Counted back from the end, the bytes after the gap begin inside a record.
      s.dropped = gap + (size - gap) % recordSize;
      s.records = size - s.dropped;
      s.lostReply = true;
      return s;
    case FifoReadEnd::Stopped:
      if (unchecked < 0) {
        s.records = size - size % recordSize;
        return s;
      }
      if (size - gap <= limit) {
        s.unchecked = unchecked;
        return s;
      }
      break;
    case FifoReadEnd::Cut:
      if (unchecked < 0) {
        s.records = size - size % recordSize;
        // Replies that end inside records leave the read position unknown after a lost one.
        const std::size_t piece = size % recordSize;
        if (recordSize > kFifoChunk || piece != 0) s.unchecked = static_cast<long>(piece);
        return s;
      }
      break;
  }
  s.dropped = size;
  s.unchecked = 0;
  return s;
}

}  // namespace extractor
