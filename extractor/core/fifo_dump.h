#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/status_code.h"

namespace extractor {

// The bookkeeping of a controller's data FIFOs as the FIFO dump window shows it: the FIFO
// header block in controller memory, whose address follows the FIFO descriptor block, and the
// write and read pointers of the FIFO memory pages.

constexpr int kFifoHeaderAddressRead = 110;  // descriptor block (108 bytes) and the address
constexpr int kFifoHeaderBlockSize = 73;
constexpr int kFifoPageRead = 0x8000;        // FIFO number of page 0
constexpr int kFifoPageAnswerSize = 5;
constexpr std::uint16_t kFifoPointerMask = 0xFDFF;
constexpr int kControllerBusy = 34;
constexpr int kFifoPageBusyLimit = 100;      // busy answers in a row before a page read gives up

// Catalog ids of what the window says when it cannot show what was asked.
constexpr StatusCode kFifoDumpNoHeaderAddress = 40470;  // "%d": bytes of the descriptor answer
constexpr StatusCode kFifoDumpAddressUnknown = 40471;   // no header address read yet
constexpr StatusCode kFifoDumpDescriptorFailed = 40472; // "%s": the read's failure
constexpr StatusCode kFifoDumpHeaderFailed = 40473;     // "%s": address, "%s": the read's failure
constexpr StatusCode kFifoDumpPageFailed = 40474;       // "%d": page, "%s": the read's failure
constexpr StatusCode kFifoDumpNoPort = 40475;           // no communication port to ask through

struct TFifoHeaderEntry {
  std::uint8_t st = 0;
  std::uint16_t sp = 0, ep = 0, wp = 0, rp = 0;
  std::uint32_t count = 0;
};

struct TFifoHeader {
  std::array<std::int16_t, 4> pages{};  // F0..F3
  std::uint8_t status = 0;
  std::int16_t b1 = 0, b2 = 0;          // last pages
  std::uint16_t wbqB1 = 0, rboB1 = 0, wbqB2 = 0, rboB2 = 0;
  std::array<TFifoHeaderEntry, 4> fifo{};
};

// The header block's 73 little-endian bytes, field by field.
TFifoHeader UnpackFifoHeader(const std::uint8_t* block);

// The nine texts of the window, in the order pages, status, last pages, pointers of B1 and of
// B2, FIFO 0 to 3.
struct TFifoHeaderTexts {
  std::string pages, status, lastPage, pointersA, pointersB;
  std::array<std::string, 4> fifo;
};
TFifoHeaderTexts FormatFifoHeader(const TFifoHeader& header);

// One line of the page list from a page's 5-byte answer.
std::string FormatFifoPage(int page, const std::uint8_t* answer);

// The header address from the 110-byte answer of a descriptor read: 0 unless the answer is
// whole (kFifoDumpNoHeaderAddress, `answered` then says how many bytes came). Needs of the
// port: int ReadFifo(int station, int fifo, char* reply, int* length).
template <class Port>
StatusCode ReadFifoHeaderAddress(Port& port, int station, std::uint16_t& address, int* answered = nullptr) {
  address = 0;
  std::array<char, kFifoHeaderAddressRead> answer{};
  int length = kFifoHeaderAddressRead;
  StatusCode status = port.ReadFifo(station, -1, answer.data(), &length);
  if (answered != nullptr) *answered = status == 0 ? length : 0;
  if (status != 0) return status;
  if (length < kFifoHeaderAddressRead) return kFifoDumpNoHeaderAddress;
  address = static_cast<std::uint16_t>(static_cast<std::uint8_t>(answer[108]) |
                                       static_cast<std::uint8_t>(answer[109]) << 8);
  return 0;
}

// Reads the header block at `address`; kFifoDumpAddressUnknown for address 0. Needs of the
// port: int ReadMemory(int station, std::uint16_t address, char* reply, int length).
template <class Port>
StatusCode ReadFifoHeader(Port& port, int station, std::uint16_t address, TFifoHeader& header) {
  if (address == 0) return kFifoDumpAddressUnknown;
  std::array<char, kFifoHeaderBlockSize> block{};
  StatusCode status = port.ReadMemory(station, address, block.data(), kFifoHeaderBlockSize);
  if (status == 0) header = UnpackFifoHeader(reinterpret_cast<const std::uint8_t*>(block.data()));
  return status;
}

// The lines of pages 0 .. pages - 1; a busy controller is asked again (up to
// kFifoPageBusyLimit times a page), any other failure ends the list and is left in `ended`
// (0 when every page was read; the page that failed is the count of lines).
template <class Port>
std::vector<std::string> ReadFifoPages(Port& port, int station, int pages, StatusCode* ended = nullptr) {
  if (ended != nullptr) *ended = 0;
  std::vector<std::string> lines;
  for (int page = 0; page < pages; ++page) {
    std::array<char, kFifoPageAnswerSize> answer{};
    StatusCode status = kControllerBusy;
    for (int tries = 0; status == kControllerBusy && tries <= kFifoPageBusyLimit; ++tries) {
      int length = kFifoPageAnswerSize;
      status = port.ReadFifo(station, kFifoPageRead + page, answer.data(), &length);
      if (status == 0 && length < kFifoPageAnswerSize) status = -1;
    }
    if (status != 0) {
      if (ended != nullptr) *ended = status;
      break;
    }
    lines.push_back(FormatFifoPage(page, reinterpret_cast<const std::uint8_t*>(answer.data())));
  }
  return lines;
}

}  // namespace extractor
