/*
 * Exercises the FIFO dump helpers against ScriptedPort, which replays the descriptor, memory and
 * page replies each test sets. The header block is unpacked into TFifoHeader and then formatted
 * into display texts. Its address is first taken from the FIFO descriptor, and the header is then
 * read from controller memory at that address. Page listing reads one page after another, retrying
 * busy replies up to a limit and stopping at the first failure.
 */
#include "extractor/core/fifo_dump.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace extractor;

namespace {

// Answers FIFO and memory reads from scripted bytes and results.
struct ScriptedPort {
  std::vector<std::uint8_t> descriptor;
  int descriptorResult = 0;
  std::map<std::uint16_t, std::vector<std::uint8_t>> memory;
  std::map<int, std::deque<int>> pageResults;  // page -> results in order (then 0)
  std::map<int, std::vector<std::uint8_t>> pages;
  int pageReads = 0;

  // Fifo -1 asks for the descriptor, cut to the caller's *length; any other value reads page fifo
  // - kFifoPageRead.
  int ReadFifo(int station, int fifo, char* reply, int* length) {
    if (fifo == -1) {
      if (descriptorResult != 0) return descriptorResult;
      int n = std::min<int>(*length, static_cast<int>(descriptor.size()));
      std::copy(descriptor.begin(), descriptor.begin() + n, reply);
      *length = n;
      return 0;
    }
    // Counts every page attempt, busy and failed ones included.
    ++pageReads;
    int page = fifo - kFifoPageRead;
    auto& results = pageResults[page];
    // An exhausted queue means success, so a page reads normally after its scripted results.
    if (!results.empty()) {
      int r = results.front();
      results.pop_front();
      if (r != 0) return r;
    }
    auto it = pages.find(page);
    // A page that was not scripted answers 21.
    if (it == pages.end()) return 21;
    std::copy(it->second.begin(), it->second.end(), reply);
    *length = static_cast<int>(it->second.size());
    return 0;
  }
  int ReadMemory(int station, std::uint16_t address, char* reply, int length) {
    auto it = memory.find(address);
    if (it == memory.end()) return 21;
    // Copies exactly length bytes, so a stored block must be at least that long.
    std::copy(it->second.begin(), it->second.begin() + length, reply);
    return 0;
  }
};

// Fields are 16-bit little-endian; -1 and -2 are stored as 0xFFFF and 0xFFFE.
std::vector<std::uint8_t> HeaderBlock() {
  std::vector<std::uint8_t> b(kFifoHeaderBlockSize, 0);
  auto put16 = [&b](int at, int v) {
    b[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
    b[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(0, 3);
  put16(2, -1);
  put16(4, 0x7FFF);
  put16(6, 0);
  b[8] = 0xA5;
  put16(9, 2);
  put16(11, -2);
  put16(13, 0x1234);
  put16(15, 0xABCD);
  put16(17, 1);
  put16(19, 0xFFFF);
  // FIFO 1: ST 1, SP 0x10, EP 0x20, WP 0x15, RP 0x12, count 100; FIFO 2: EP below SP.
  b[21 + 13] = 1;
  put16(21 + 13 + 1, 0x10);
  put16(21 + 13 + 3, 0x20);
  put16(21 + 13 + 5, 0x15);
  put16(21 + 13 + 7, 0x12);
  b[21 + 13 + 9] = 100;
  put16(21 + 26 + 1, 0x20);
  put16(21 + 26 + 3, 0x10);
  return b;
}

}  // namespace

TEST(FifoDump, HeaderTexts) {
  TFifoHeaderTexts t = FormatFifoHeader(UnpackFifoHeader(HeaderBlock().data()));
  // Page words are shown as signed 16-bit values.
  EXPECT_EQ(t.pages, "F0:3, F1:-1, F2:32767, F3:0");
  EXPECT_EQ(t.status, "A5h");
  // The hex of a negative last page is sign-extended to 32 bits.
  EXPECT_EQ(t.lastPage, "B1: 2, 0002h - B2: -2, FFFFFFFEh");
  EXPECT_EQ(t.pointersA, "B1 > WBQ: 1234 - RBO: ABCDh");
  EXPECT_EQ(t.pointersB, "B2 > WBQ: 0001 - RBO: FFFFh");
  EXPECT_EQ(t.fifo[0], "ST:00 - SP:0000 EP:0000 - WP:0000 - RP:0000 - SP:0");
  EXPECT_EQ(t.fifo[1], "ST:01 - SP:0010 EP:0020 - WP:0015 - RP:0012 - SP:8092");
  EXPECT_EQ(t.fifo[2], "ST:00 - SP:0020 EP:0010 - WP:0000 - RP:0000 - SP:-8192");
}

TEST(FifoDump, HeaderAddressFollowsTheDescriptor) {
  ScriptedPort port;
  port.descriptor.assign(110, 0);
  port.descriptor[108] = 0x34;
  port.descriptor[109] = 0x12;
  port.memory[0x1234] = HeaderBlock();
  std::uint16_t address = 7;
  ASSERT_EQ(ReadFifoHeaderAddress(port, 1, address), 0);
  // The address is the little-endian word in descriptor bytes 108 and 109.
  EXPECT_EQ(address, 0x1234);
  TFifoHeader header;
  ASSERT_EQ(ReadFifoHeader(port, 1, address, header), 0);
  EXPECT_EQ(header.status, 0xA5);

  // A descriptor without the address, or none at all, leaves no address; refresh then does nothing.
  port.descriptor.resize(108);
  int answered = 0;
  // With 108 bytes the address word is missing; answered reports how many bytes came back, and the
  // address is reset to 0.
  EXPECT_EQ(ReadFifoHeaderAddress(port, 1, address, &answered), kFifoDumpNoHeaderAddress);
  EXPECT_EQ(answered, 108);
  EXPECT_EQ(address, 0);
  port.descriptorResult = 19110;
  // A failing descriptor read returns the port's result unchanged.
  EXPECT_EQ(ReadFifoHeaderAddress(port, 1, address), 19110);
  // Address 0 counts as unknown.
  EXPECT_EQ(ReadFifoHeader(port, 1, 0, header), kFifoDumpAddressUnknown);
}

TEST(FifoDump, PagePointers) {
  struct Case {
    std::uint16_t stored;
    const char* shown;
  } cases[] = {{0xFDFF, "00"}, {0x0000, "FFFFFDFF"}, {0xFDFE, "01"}};
  for (const Case& c : cases) {
    ScriptedPort port;
    // Page reply: one byte, the stored write pointer, then read-pointer bytes 0xFF 0xFD, which
    // show as rp:00.
    port.pages[0] = {0, static_cast<std::uint8_t>(c.stored), static_cast<std::uint8_t>(c.stored >> 8), 0xFF, 0xFD};
    // Each line is the three-digit page number with its pointers in hex; the three cases give 00,
    // 01 and FFFFFDFF for write pointers 0xFDFF, 0xFDFE and 0.
    EXPECT_EQ(ReadFifoPages(port, 1, 1), std::vector<std::string>{std::string("000 - wp:") + c.shown + ", rp:00"});
  }
}

TEST(FifoDump, PageListRetriesABusyControllerAndEndsOnAFailure) {
  ScriptedPort port;
  for (int page = 0; page < 3; ++page) port.pages[page] = {0, 0xFF, 0xFD, 0xFF, 0xFD};
  // Page 1 is busy twice and then answers.
  port.pageResults[1] = {kControllerBusy, kControllerBusy};
  StatusCode ended = -1;
  EXPECT_EQ(ReadFifoPages(port, 1, 3, &ended).size(), 3u);
  EXPECT_EQ(ended, 0);
  // Three pages plus two retries of page 1 make five reads.
  EXPECT_EQ(port.pageReads, 5);
  EXPECT_TRUE(ReadFifoPages(port, 1, 0).empty());
  // The busy results were used up, so this run reads pages 0 to 2 at once; page 3 was not scripted
  // and ends the list with its 21.
  EXPECT_EQ(ReadFifoPages(port, 1, 5, &ended).size(), 3u);  // page 3 fails: the list ends
  EXPECT_EQ(ended, 21);

  ScriptedPort busy;
  busy.pages[0] = {0, 0xFF, 0xFD, 0xFF, 0xFD};
  busy.pageResults[0] = std::deque<int>(kFifoPageBusyLimit + 5, kControllerBusy);
  EXPECT_TRUE(ReadFifoPages(busy, 1, 1).empty());
  // One first read plus kFifoPageBusyLimit retries, then a page that stays busy ends the list
  // without an entry.
  EXPECT_EQ(busy.pageReads, kFifoPageBusyLimit + 1);
}
