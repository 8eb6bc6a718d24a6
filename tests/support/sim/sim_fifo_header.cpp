// The simulated station's FIFO header block and page pointers: the bookkeeping a controller
// keeps of its FIFO memory, which the extractor's FIFO dump window reads.
//
// The FIFOs lie one after the other in pages of kFifoPageSize bytes, FIFO 0 from page 0, each
// over its size (1024 words: four pages). A FIFO's held bytes fill its pages from the first:
// a page's write pointer is how many of them lie in it, its read pointer how many of those
// were handed out. Every call here runs under the station's lock.

#include <algorithm>

#include "tests/support/sim/sim_station.h"

using simframe::Bytes;

namespace {

constexpr std::size_t kHeaderSize = 73;
constexpr std::size_t kEntryAt = 21;
constexpr std::size_t kEntrySize = 13;
constexpr int kPointerMask = 0xFDFF;
constexpr int kStatusInvalid = 6;

void Put16(std::uint8_t* at, int v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bytes of `count` that lie in page `index` of a run that starts at a page boundary.
int InPage(std::size_t count, int index) {
  const std::size_t from = static_cast<std::size_t>(index) * SimStation::kFifoPageSize;
  return static_cast<int>(std::min<std::size_t>(count > from ? count - from : 0, SimStation::kFifoPageSize));
}

}  // namespace

int SimStation::Pages(std::size_t fifo) const {
  return fifos_[fifo].used ? fifos_[fifo].setup.sizeUnits * 2048 / kFifoPageSize : 0;
}

int SimStation::FirstPage(std::size_t fifo) const {
  int page = 0;
  for (std::size_t i = 0; i < fifo; ++i) page += Pages(i);
  return page;
}

void SimStation::PutFifoHeader() {
  Bytes h(kHeaderSize, 0);
  for (std::size_t i = 0; i < fifos_.size(); ++i) {
    const Fifo& f = fifos_[i];
    Put16(&h[2 * i], Pages(i));
    if (!f.used) continue;
    const int first = FirstPage(i);
    std::uint8_t* e = &h[kEntryAt + kEntrySize * i];
    e[0] = 1;  // in use
    Put16(e + 1, first);
    Put16(e + 3, first + Pages(i));
    Put16(e + 5, first + static_cast<int>(f.held.size() / kFifoPageSize));
    Put16(e + 7, first + static_cast<int>(f.readPosition / kFifoPageSize));
    Put32(e + 9, static_cast<std::uint32_t>(f.held.size()));
  }
  std::copy(h.begin(), h.end(), memory_.begin() + kFifoHeaderAddress);
}

int SimStation::ReadFifoPage(int page, Bytes& out) const {
  for (std::size_t i = 0; i < fifos_.size(); ++i) {
    const int index = page - FirstPage(i);
    if (!fifos_[i].used || index < 0 || index >= Pages(i)) continue;
    const Fifo& f = fifos_[i];
    out.assign(5, 0);
    Put16(&out[1], InPage(f.held.size(), index) ^ kPointerMask);
    Put16(&out[3], InPage(f.readPosition, index) ^ kPointerMask);
    return 0;
  }
  return kStatusInvalid;  // beyond the FIFO memory
}
