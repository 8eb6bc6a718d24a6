/*
 * Decodes the controller's 73-byte FIFO header block and a FIFO page's 5-byte answer, and turns
 * them into the text lines of the FIFO dump window. UnpackFifoHeader reads fixed little-endian
 * offsets into a TFifoHeader, which FormatFifoHeader then renders; FormatFifoPage renders one
 * page's unmasked pointers.
 */
#include "extractor/core/fifo_dump.h"

#include <cstdio>

namespace extractor {

namespace {

// Little-endian: {0x34, 0x12} gives 0x1234.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

template <class... Args>
std::string Format(const char* format, Args... args) {
  // snprintf cuts text past 159 characters and always ends the buffer with a null.
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

TFifoHeader UnpackFifoHeader(const std::uint8_t* block) {
  TFifoHeader h;
  // Offsets: page words at 0..7, status at 8, last pages at 9 and 11, pointers at 13..20, then
  // four 13-byte entries from 21, ending at 21 + 4 * 13 = 73.
  for (int i = 0; i < 4; ++i) h.pages[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(U16(block + 2 * i));
  h.status = block[8];
  h.b1 = static_cast<std::int16_t>(U16(block + 9));
  h.b2 = static_cast<std::int16_t>(U16(block + 11));
  h.wbqB1 = U16(block + 13);
  h.rboB1 = U16(block + 15);
  h.wbqB2 = U16(block + 17);
  h.rboB2 = U16(block + 19);
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* e = block + 21 + 13 * i;
    TFifoHeaderEntry& entry = h.fifo[static_cast<std::size_t>(i)];
    entry.st = e[0];
    entry.sp = U16(e + 1);
    entry.ep = U16(e + 3);
    entry.wp = U16(e + 5);
    entry.rp = U16(e + 7);
    entry.count = U32(e + 9);
  }
  return h;
}

TFifoHeaderTexts FormatFifoHeader(const TFifoHeader& h) {
  TFifoHeaderTexts t;
  t.pages = Format("F0:%d, F1:%d, F2:%d, F3:%d", h.pages[0], h.pages[1], h.pages[2], h.pages[3]);
  t.status = Format("%02Xh", h.status);
  // The last pages are signed words; printed in hexadecimal they keep their sign bits.
  int b1 = h.b1, b2 = h.b2;
  t.lastPage = Format("B1: %d, %04Xh - B2: %d, %04Xh", b1, static_cast<unsigned>(b1), b2, static_cast<unsigned>(b2));
  t.pointersA = Format("B1 > WBQ: %04X - RBO: %04Xh", h.wbqB1, h.rboB1);
  t.pointersB = Format("B2 > WBQ: %04X - RBO: %04Xh", h.wbqB2, h.rboB2);
  for (std::size_t i = 0; i < 4; ++i) {
    const TFifoHeaderEntry& e = h.fifo[i];
    // Free bytes are the pages from sp to ep at 512 bytes each, less count: sp 0x10, ep 0x12,
    // count 100 gives 924. The result is computed unsigned and read signed, so a count beyond the
    // span prints as a negative number.
    std::int32_t free = static_cast<std::int32_t>(
        static_cast<std::uint32_t>((static_cast<std::int32_t>(e.ep) - e.sp) * 512) - e.count);
    t.fifo[i] = Format("ST:%02X - SP:%04X EP:%04X - WP:%04X - RP:%04X - SP:%d", e.st, e.sp, e.ep, e.wp, e.rp, free);
  }
  return t;
}

std::string FormatFifoPage(int page, const std::uint8_t* answer) {
  // Pointers are stored masked and read as signed words: one with bit 15 set prints as eight
  // hexadecimal digits.
  int wp = static_cast<std::int16_t>(U16(answer + 1) ^ kFifoPointerMask);
  int rp = static_cast<std::int16_t>(U16(answer + 3) ^ kFifoPointerMask);
  return Format("%03d - wp:%02X, rp:%02X", page, static_cast<unsigned>(wp), static_cast<unsigned>(rp));
}

}  // namespace extractor
