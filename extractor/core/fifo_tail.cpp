#include "extractor/core/fifo_tail.h"

#include <algorithm>

#include "extractor/plc/plc_fifo_interface.h"

namespace extractor {

namespace {

// Where in a record (0 to recordSize - 1) a piece of the tail may begin, one flag an offset.
using Offsets = std::vector<char>;

bool Any(const Offsets& offsets) { return std::find(offsets.begin(), offsets.end(), 1) != offsets.end(); }

// The bytes a reply of unknown length may have held, less than a record: more is any offset.
std::size_t AtMostSpan(std::size_t recordSize) { return std::min<std::size_t>(kFifoChunk, recordSize - 1); }

// The offsets after `gap` when it begins at offset y: nothing lost; the reply its request asked
// for; or less, where that reply emptied the FIFO, which then ended on a record boundary.
void MarkAfter(const TailGap& gap, std::size_t y, std::size_t recordSize, Offsets& out, std::vector<int>& ranges) {
  switch (gap.kind) {
    case TailGap::Kind::Reply:
    case TailGap::Kind::Lost: {
      // A lost reply that emptied the FIFO (at a boundary) held less, down to nothing.
      if (gap.kind == TailGap::Kind::Reply) out[y] = 1;
      out[(y + gap.asked) % recordSize] = 1;
      const std::size_t toBoundary = (recordSize - y) % recordSize;
      if (toBoundary < gap.asked) out[0] = 1;
      break;
    }
    case TailGap::Kind::ReplyAtMost: {
      // [y, y + span] round the record.
      const std::size_t end = y + AtMostSpan(recordSize) + 1;
      ++ranges[y];
      if (end <= recordSize) {
        --ranges[end];
      } else {
        --ranges[recordSize];
        ++ranges[0];
        --ranges[end - recordSize];
      }
      break;
    }
    case TailGap::Kind::Unknown:
    case TailGap::Kind::Boundary:
      std::fill(out.begin(), out.end(), 1);
      break;
  }
}

// Forward: where the piece after `gap` may begin, from where the piece before it (of `length`
// bytes) may begin.
Offsets After(const Offsets& before, std::size_t length, const TailGap& gap, std::size_t recordSize) {
  Offsets out(recordSize, 0);
  std::vector<int> ranges(recordSize + 1, 0);
  for (std::size_t x = 0; x < recordSize; ++x) {
    if (before[x]) MarkAfter(gap, (x + length) % recordSize, recordSize, out, ranges);
  }
  int open = 0;
  for (std::size_t x = 0; x < recordSize; ++x) {
    open += ranges[x];
    if (open > 0) out[x] = 1;
  }
  return out;
}

// Backward: where the piece before `gap` (of `length` bytes) may begin so that the piece after
// it may begin at one of `after`.
Offsets Before(const Offsets& after, std::size_t length, const TailGap& gap, std::size_t recordSize) {
  Offsets out(recordSize, 0);
  if (!Any(after)) return out;
  // How many offsets of `after` lie before each offset, to ask for a span at once.
  std::vector<int> counted(2 * recordSize + 1, 0);
  for (std::size_t x = 0; x < 2 * recordSize; ++x) counted[x + 1] = counted[x] + after[x % recordSize];
  for (std::size_t x = 0; x < recordSize; ++x) {
    const std::size_t y = (x + length) % recordSize;
    bool reaches = false;
    switch (gap.kind) {
      case TailGap::Kind::Reply:
      case TailGap::Kind::Lost: {
        const std::size_t toBoundary = (recordSize - y) % recordSize;
        reaches = (gap.kind == TailGap::Kind::Reply && after[y]) || after[(y + gap.asked) % recordSize] ||
                  (toBoundary < gap.asked && after[0]);
        break;
      }
      case TailGap::Kind::ReplyAtMost:
        reaches = counted[y + AtMostSpan(recordSize) + 1] - counted[y] > 0;
        break;
      case TailGap::Kind::Unknown:
      case TailGap::Kind::Boundary:
        reaches = true;
        break;
    }
    out[x] = reaches ? 1 : 0;
  }
  return out;
}

// The one offset of `offsets`, or -1 when there are none or several.
long Single(const Offsets& offsets) {
  long found = -1;
  for (std::size_t x = 0; x < offsets.size(); ++x) {
    if (!offsets[x]) continue;
    if (found >= 0) return -1;
    found = static_cast<long>(x);
  }
  return found;
}

// Whether a gap that begins at offset y inside a record and leaves the next piece at the same
// offset surely lost nothing: no other length it may have lost is a whole number of records.
bool SurelyEmpty(const TailGap& gap, std::size_t recordSize) {
  switch (gap.kind) {
    case TailGap::Kind::Reply:
      return gap.asked % recordSize != 0;
    case TailGap::Kind::ReplyAtMost:
      return kFifoChunk < recordSize;
    case TailGap::Kind::Lost:
    case TailGap::Kind::Unknown:
    case TailGap::Kind::Boundary:
      break;
  }
  return false;
}

struct Piece {
  std::size_t first = 0;
  std::size_t length = 0;
};

// Adds the whole records of a run of held bytes placed for sure (beginning at offset `offset`
// in a record) to `s`; its other bytes are pieces of records cut by what is missing beside it.
void TakeRun(std::size_t first, std::size_t length, std::size_t offset, std::size_t recordSize, TailSettlement& s) {
  const std::size_t lead = (recordSize - offset) % recordSize;
  const std::size_t whole = length > lead ? (length - lead) / recordSize * recordSize : 0;
  if (whole > 0) {
    const std::size_t from = first + lead;
    if (!s.records.empty() && s.records.back().second == from) s.records.back().second = from + whole;
    else s.records.emplace_back(from, from + whole);
  }
  s.droppedCut += length - whole;
}

// False when no explanation fits the lengths.
bool SettleAtFifoEnd(std::size_t size, const std::vector<TailGap>& gaps, std::size_t recordSize, TailSettlement& s) {
  std::vector<Piece> pieces;
  std::size_t from = 0;
  for (const TailGap& gap : gaps) {
    pieces.push_back({from, gap.at - from});
    from = gap.at;
  }
  pieces.push_back({from, size - from});
  const std::size_t count = pieces.size();
  // gaps[i - 1] lies before pieces[i].
  std::vector<Offsets> forward(count), backward(count);
  forward[0] = Offsets(recordSize, 0);
  forward[0][0] = 1;
  for (std::size_t i = 1; i < count; ++i)
    forward[i] = After(forward[i - 1], pieces[i - 1].length, gaps[i - 1], recordSize);
  backward[count - 1] = Offsets(recordSize, 0);
  backward[count - 1][(recordSize - pieces.back().length % recordSize) % recordSize] = 1;
  for (std::size_t i = count - 1; i > 0; --i)
    backward[i - 1] = Before(backward[i], pieces[i - 1].length, gaps[i - 1], recordSize);
  std::vector<long> placed(count, -1);
  bool explained = false;
  for (std::size_t i = 0; i < count; ++i) {
    Offsets both(recordSize, 0);
    for (std::size_t x = 0; x < recordSize; ++x) both[x] = forward[i][x] && backward[i][x];
    explained = explained || Any(both);
    placed[i] = Single(both);
  }
  if (!explained) {
    // No way for the lengths to add up: only the FIFO's end places the last piece.
    std::fill(placed.begin(), placed.end(), -1);
    placed.back() = Single(backward.back());
  }
  // Runs of pieces placed for sure, joined across gaps that surely lost nothing.
  bool open = false;
  std::size_t runFirst = 0, runLength = 0, runOffset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (placed[i] < 0) {
      if (open) TakeRun(runFirst, runLength, runOffset, recordSize, s);
      open = false;
      s.droppedUnchecked += pieces[i].length;
      continue;
    }
    const auto offset = static_cast<std::size_t>(placed[i]);
    if (open) {
      const std::size_t end = (runOffset + runLength) % recordSize;
      if (end == offset && (end == 0 || SurelyEmpty(gaps[i - 1], recordSize))) {
        runLength += pieces[i].length;
        continue;
      }
      TakeRun(runFirst, runLength, runOffset, recordSize, s);
    }
    open = true;
    runFirst = pieces[i].first;
    runLength = pieces[i].length;
    runOffset = offset;
  }
  if (open) TakeRun(runFirst, runLength, runOffset, recordSize, s);
  s.rest = size;
  return explained;
}

// Short of the FIFO's end: the whole records before the first gap go to be written, the rest is
// held with its gaps (and the cut's), within the limits.
void SettleShortOfEnd(std::size_t size, const std::vector<TailGap>& gaps, std::size_t recordSize, FifoReadEnd end,
                      const TailGap& cut, std::size_t limit, TailSettlement& s) {
  const std::size_t first = gaps.empty() ? size : gaps.front().at;
  const std::size_t whole = first - first % recordSize;
  if (whole > 0) s.records.emplace_back(0, whole);
  s.rest = whole;
  for (TailGap gap : gaps) {
    gap.at -= whole;
    s.gaps.push_back(gap);
  }
  const std::size_t held = size - whole;
  // With records longer than a request the replies end inside records: after a lost one the
  // read position is not known. Whole records a request leave it on a boundary.
  if (end == FifoReadEnd::Cut && (!s.gaps.empty() || recordSize > kFifoChunk || held != 0)) {
    TailGap gap = cut;
    gap.at = held;
    s.gaps.push_back(gap);
  }
  if (s.gaps.size() > kMostTailGaps) {
    // The oldest gaps go with the bytes before them: from there the read position is unknown.
    const TailGap& from = s.gaps[s.gaps.size() - kMostTailGaps];
    const std::size_t drop = from.at;
    s.droppedUnchecked += drop;
    s.rest += drop;
    s.gaps.erase(s.gaps.begin(), s.gaps.end() - static_cast<std::ptrdiff_t>(kMostTailGaps));
    for (TailGap& gap : s.gaps) gap.at -= drop;
    s.gaps.front() = TailGap{0, TailGap::Kind::Unknown, 0};
  }
  const std::size_t kept = size - s.rest;
  if (!s.gaps.empty() && kept - s.gaps.front().at > limit) {
    // More than the FIFO holds read after a gap without reaching its end: none of it can be
    // placed any more.
    s.droppedUnchecked += kept;
    s.rest = size;
    s.gaps = {TailGap{0, TailGap::Kind::Unknown, 0}};
  }
}

}  // namespace

TailGap ReplyLost(std::size_t asked) { return TailGap{0, TailGap::Kind::Lost, asked}; }

TailGap ReplyInFlight(std::size_t asked) {
  return asked > 0 ? TailGap{0, TailGap::Kind::Reply, asked} : TailGap{0, TailGap::Kind::ReplyAtMost, 0};
}

std::size_t TailSettlement::RecordBytes() const {
  std::size_t bytes = 0;
  for (const auto& span : records) bytes += span.second - span.first;
  return bytes;
}

TailSettlement SettleTail(std::size_t size, const std::vector<TailGap>& gaps, std::size_t recordSize, FifoReadEnd end,
                          const TailGap& cut, std::size_t limit) {
  TailSettlement s;
  std::vector<TailGap> sorted = gaps;
  for (TailGap& gap : sorted) gap.at = std::min(gap.at, size);
  std::stable_sort(sorted.begin(), sorted.end(), [](const TailGap& a, const TailGap& b) { return a.at < b.at; });
  if (recordSize == 0) {
    s.gaps = sorted;
    return s;
  }
  if (end != FifoReadEnd::FifoEnd) {
    SettleShortOfEnd(size, sorted, recordSize, end, cut, limit, s);
    return s;
  }
  // A start taken to lie on a boundary: first as one, then, where no placement fits, as unknown.
  const auto boundary = [](const TailGap& gap) { return gap.kind == TailGap::Kind::Boundary; };
  if (std::any_of(sorted.begin(), sorted.end(), boundary)) {
    std::vector<TailGap> taken = sorted;
    std::erase_if(taken, boundary);
    if (SettleAtFifoEnd(size, taken, recordSize, s)) return s;
    s = TailSettlement{};
  }
  SettleAtFifoEnd(size, sorted, recordSize, s);
  return s;
}

}  // namespace extractor
