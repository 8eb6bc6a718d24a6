/*
 * Checks SettleTail, which decides which held bytes of a FIFO tail are written as whole records,
 * which are dropped, and which stay held for a later read. DrainOf simulates a drain: it splits a
 * FIFO of numbered 300-byte records into kept reads and gaps, each gap placed at the held length
 * where it occurred, and Written decodes the written spans back to record numbers. The first test
 * reads to the FIFO's end, where all held bytes must be settled. The second stops or is cut short,
 * where only records before the first gap are written and the rest is held with its gaps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extractor/core/fifo_tail.h"
#include "tests/support/fifo_bytes.h"

// What the tail of a FIFO without control word settles to once a read reaches the FIFO's end:
// the replies a FIFO of numbered records let go, some of them lost on their way, and which
// records come out whole, each as the controller made it.

using namespace extractor;
namespace fb = fifobytes;

namespace {

constexpr std::size_t kSize = 300;  // longer than a request

// One step of the FIFO's drain: bytes read and kept, or a gap: a request in flight whose reply
// may be lost (`lost`: what the controller let go with it).
struct Step {
  // Bytes copied from the FIFO onto the held tail.
  std::size_t read = 0;
  bool gap = false;
  TailGap::Kind kind = TailGap::Kind::Reply;
  // Request length stored with the gap; 240 unless the FIFO's size cut the request short.
  std::size_t asked = 0;
  // FIFO bytes skipped at the gap; none of them reach the held bytes.
  std::size_t lost = 0;
};
// Only read is set, so this is a plain read.
Step Read(std::size_t bytes) { return {bytes}; }
Step Lost(std::size_t bytes, std::size_t asked = 240) { return {0, true, TailGap::Kind::Reply, asked, bytes}; }
// A gap that skips no FIFO bytes.
Step NothingLost(std::size_t asked = 240) { return Lost(0, asked); }
// A ReplyAtMost gap with no request length.
Step LostAtMost(std::size_t bytes) { return {0, true, TailGap::Kind::ReplyAtMost, 0, bytes}; }
// An Unknown gap that skips bytesBefore FIFO bytes before the held bytes begin.
Step UnknownStart(std::size_t bytesBefore) { return {0, true, TailGap::Kind::Unknown, 0, bytesBefore}; }

// The records the FIFO held, the held bytes and their gaps as the drain leaves them.
struct Drain {
  std::string held;
  std::vector<TailGap> gaps;
};
Drain DrainOf(const std::vector<Step>& steps, std::size_t records) {
  std::string fifo;
  // Records are kSize bytes each, so FIFO offset k lies inside record k / 300.
  for (std::uint32_t n = 0; n < records; ++n) fifo += fb::NumberedRecord(n, kSize);
  Drain d;
  std::size_t at = 0;
  for (const Step& s : steps) {
    if (s.gap) {
      // A gap sits at the held length reached so far.
      d.gaps.push_back({d.held.size(), s.kind, s.asked});
      at += s.lost;
    } else {
      d.held += fifo.substr(at, s.read);
      at += s.read;
    }
  }
  d.held += fifo.substr(at);  // the last read takes the rest, to the FIFO's end
  return d;
}

std::vector<long long> Numbers(long long first, long long last, std::vector<long long> out = {}) {
  // Appends first to last inclusive to out, so Numbers(5, 9, {0, 1, 2, 3}) gives 0 to 3 and then 5
  // to 9.
  for (long long n = first; n <= last; ++n) out.push_back(n);
  return out;
}

// The records a settlement writes, as numbers.
std::vector<long long> Written(const Drain& d, const TailSettlement& s) {
  std::string records;
  // Each span is a half-open [first, second) range of held bytes.
  for (const auto& span : s.records) records += d.held.substr(span.first, span.second - span.first);
  return fb::RecordNumbers(records, kSize);
}

}  // namespace

TEST(FifoTailTest, AtTheFifosEndEveryPieceIsPlacedWhereTheLengthsAllow) {
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::size_t records;  // the FIFO held, read to its end
    std::vector<long long> kept;
    std::size_t droppedCut, droppedUnchecked;
  } cases[] = {
      {"nothing lost", {Read(240), Read(240)}, 10, Numbers(0, 9), 0, 0},
      {"one reply lost inside a record: the two records it touches go", {Read(240), Lost(240)}, 10, Numbers(2, 9),
       360, 0},
      {"a kill before the request went out: the pieces join", {Read(240), NothingLost()}, 10, Numbers(0, 9), 0, 0},
      {"the first reply lost", {Lost(240)}, 10, Numbers(1, 9), 60, 0},
      {"a reply lost with the end of a record", {Read(1260), Lost(240)}, 10, Numbers(5, 9, {0, 1, 2, 3}), 60, 0},
      {"two replies lost far apart: each costs the records it touches",
       {Read(240), Lost(240), Read(19 * 240), Lost(240)}, 100, Numbers(18, 99, Numbers(2, 15)), 720, 0},
      {"two replies lost close together, a piece kept between them",
       {Read(240), Lost(240), Read(960), Lost(240)}, 10, Numbers(6, 9, {2, 3}), 720, 0},
      {"two replies lost one after the other", {Read(240), Lost(240), Lost(240)}, 10, Numbers(3, 9), 420, 0},
      {"three gaps, two replies lost: the lengths cannot tell which two, the pieces between them go",
       {Read(240), Lost(240), Read(960), NothingLost(), Read(480), Lost(240)}, 20, Numbers(8, 19), 480, 1440},
      {"two gaps where one reply was lost and the lengths cannot tell which: the piece between goes",
       {Read(1140), Lost(240), Read(600), NothingLost()}, 10, Numbers(7, 9, {0, 1, 2}), 360, 600},
      {"a lost reply that emptied the FIFO ended on a record boundary", {Read(840), Lost(60)}, 5, {0, 1, 3, 4}, 240, 0},
      {"a request cut short by the FIFO's size", {Read(1920), Lost(128, 128)}, 10, Numbers(7, 9, Numbers(0, 5)), 172, 0},
      {"a reply of an earlier version's spill, its length not known, that lost nothing", {Read(840), LostAtMost(0)},
       6, Numbers(0, 5), 0, 0},
      {"an unknown start: counted back from the FIFO's end", {UnknownStart(60), Read(2880)}, 10, Numbers(1, 9), 240,
       0},
      {"an unknown start before two lost replies: only the last piece can be placed",
       {UnknownStart(0), Read(240), Lost(240), Read(960), Lost(240)}, 10, Numbers(6, 9), 120, 1200},
      {"lengths that fit no explanation: only the last piece, counted back from the end",
       {Read(240), Lost(100), Read(240)}, 10, Numbers(2, 9), 260, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Example, one reply lost inside a record: 10 records are 3000 bytes; reading 240, losing
    // bytes 240 to 480 and reading the rest holds 2760 bytes with a gap at 240. Records 0 and 1
    // are both touched, so the 360 held bytes before record 2 are dropped and records 2 to 9, 2400
    // bytes, are written.
    const Drain d = DrainOf(c.steps, c.records);
    // At the FIFO's end there is no cut gap and no size limit.
    const TailSettlement s = SettleTail(d.held.size(), d.gaps, kSize, FifoReadEnd::FifoEnd, TailGap{}, SIZE_MAX);
    EXPECT_EQ(Written(d, s), c.kept);
    EXPECT_EQ(s.droppedCut, c.droppedCut);
    EXPECT_EQ(s.droppedUnchecked, c.droppedUnchecked);
    EXPECT_EQ(s.RecordBytes() + s.droppedCut + s.droppedUnchecked, d.held.size()) << "every byte written or told";
    EXPECT_EQ(s.rest, d.held.size()) << "nothing held on";
    EXPECT_TRUE(s.gaps.empty());
  }
}

TEST(FifoTailTest, ShortOfTheFifosEndOnlyTheRecordsBeforeTheFirstGapAreWritten) {
  // Passed as the gap to add when a read ends Cut; it shows up as reply(1500) or reply(0) relative
  // to the held rest.
  const TailGap cut = ReplyInFlight(240);
  const TailGap unknown{0, TailGap::Kind::Unknown, 0};
  const auto reply = [](std::size_t at, std::size_t asked = 240) { return TailGap{at, TailGap::Kind::Reply, asked}; };
  std::vector<TailGap> nine;
  for (std::size_t i = 0; i < 9; ++i) nine.push_back(reply(100 * i));
  const struct {
    const char* what;
    std::size_t size;
    std::vector<TailGap> gaps;
    std::size_t recordSize;
    FifoReadEnd end;
    // Most bytes that may be placed after a gap; 2048 in every case.
    std::size_t limit;
    std::size_t records;  // bytes written from the front
    // Bytes consumed from the front; anything past this stays held.
    std::size_t rest;
    // Gaps still held, placed relative to rest.
    std::vector<TailGap> after;
    std::size_t droppedUnchecked;
  } cases[] = {
      {"stopped inside a record", 840, {}, kSize, FifoReadEnd::Stopped, 2048, 600, 600, {}, 0},
      {"cut inside a record: the piece is held with the gap after it", 840, {}, kSize, FifoReadEnd::Cut, 2048, 600,
       600, {reply(240)}, 0},
      {"cut on a record boundary: the gap is held alone", 600, {}, kSize, FifoReadEnd::Cut, 2048, 600, 600,
       {reply(0)}, 0},
      {"cut after a gap: everything after the piece before it is held", 1500, {reply(240)}, kSize, FifoReadEnd::Cut,
       2048, 0, 0, {reply(240), reply(1500)}, 0},
      {"stopped after a gap", 1500, {reply(240)}, kSize, FifoReadEnd::Stopped, 2048, 0, 0, {reply(240)}, 0},
      {"an unknown start", 1500, {unknown}, kSize, FifoReadEnd::Stopped, 2048, 0, 0, {unknown}, 0},
      {"more than the FIFO's size read after a gap: none of it can be placed", 2400, {reply(240)}, kSize,
       FifoReadEnd::Stopped, 2048, 0, 2400, {unknown}, 2400},
      {"more gaps than a tail holds: the oldest go with the bytes before them", 900, nine, kSize, FifoReadEnd::Cut,
       2048, 0, 200,
       {unknown, reply(100), reply(200), reply(300), reply(400), reply(500), reply(600), reply(700)}, 200},
      {"records of a request's size or less: whole records a reply, no gap", 480, {}, 48, FifoReadEnd::Cut, 2048, 480,
       480, {}, 0},
  };
  // Example, the nine-gap case: gaps at 0 to 800 plus the cut gap at 900 make ten, more than the
  // eight the expected result keeps. Dropping the first 200 bytes turns the gap at 200 into an
  // Unknown start at 0 and moves the rest down by 200, ending with the cut gap at 700.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TailSettlement s = SettleTail(c.size, c.gaps, c.recordSize, c.end, cut, c.limit);
    EXPECT_EQ(s.RecordBytes(), c.records);
    // Written records form one span from the front.
    if (c.records > 0) {
      ASSERT_EQ(s.records.size(), 1u);
      EXPECT_EQ(s.records[0].first, 0u);
    }
    EXPECT_EQ(s.rest, c.rest);
    EXPECT_EQ(s.gaps, c.after);
    EXPECT_EQ(s.droppedUnchecked, c.droppedUnchecked);
    // Short of the FIFO's end, no bytes are dropped as cut.
    EXPECT_EQ(s.droppedCut, 0u);
  }
}
