#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "shared/status_code.h"

// The Mox frame, as pure functions. A request frame is
//   0x5A, address (station bits 0-7), LEN, command (code OR station bits 8-9 in bits 5-6),
//   LEN data bytes (for stations 0, 256, 512, 768 ending in the 6-byte station id),
//   checksum low byte, checksum high byte;
// a reply frame has the status in place of the command and at most 250 data bytes. The
// checksum is the 16-bit sum of address, LEN, command or status and data, complemented.

constexpr std::uint8_t kMoxStartByte = 0x5A;
constexpr int kMoxMaxFrameLength = 255;      // a whole frame, start byte to checksum
constexpr int kMoxFrameOverhead = 6;         // start, address, LEN, command, checksum
constexpr int kMoxMaxReplyDataLength = 250;
constexpr int kMoxStationIdLength = 6;
constexpr int kMoxMaxStation = 1023;

// Mox command codes the system sends.
constexpr std::uint8_t kMoxReadMemory = 0x82;
constexpr std::uint8_t kMoxReadFifo = 0x86;
constexpr std::uint8_t kMoxSubCommand = 0x8C;
constexpr std::uint8_t kMoxReadIdentification = 0x8E;
constexpr std::uint8_t kMoxReadVariables = 0x90;   // + type 0..3 (R, M, D, L)
constexpr std::uint8_t kMoxWriteVariables = 0x94;  // + type 0..3
constexpr std::uint8_t kMoxProbe = 0x98;
constexpr std::uint8_t kMoxWriteSetup = 0x9D;
constexpr std::uint8_t kMoxReadSetup = 0x9E;
constexpr std::uint16_t kMoxFifoDescriptor = 0xFFFF;  // FIFO number of the descriptor block

using TMoxStationId = std::array<std::uint8_t, kMoxStationIdLength>;

// The complemented 16-bit sum of `bytes`.
std::uint16_t MoxChecksum(std::span<const std::uint8_t> bytes);

// Builds the request frame of `data` to `station` into `frame` and sets *frameLength; `data` must
// not lie in `frame`. kLinkDataOverflow when the data field cannot be carried at all,
// kLinkBufferLength when the frame would pass 255 bytes (station id included) or `frame`; `frame`
// is then unchanged.
StatusCode BuildMoxFrame(int station, int command, std::span<const std::uint8_t> data,
                         const TMoxStationId& stationId, std::span<std::uint8_t> frame, int* frameLength);

// The command code of a frame's command byte, without the station bits.
constexpr int MoxCommandCode(std::uint8_t commandByte) { return commandByte & 0x9F; }
// The station a frame is addressed to, from its address and command bytes.
constexpr int MoxFrameStation(std::uint8_t address, std::uint8_t commandByte) {
  return ((commandByte >> 5) & 3) * 256 + address;
}

// A connection frame (shorter tries and time-out): the probe, or the sub-command frame of
// sub-command 0. `frame` is a whole request frame of `length` bytes.
bool IsMoxConnectionFrame(std::span<const std::uint8_t> frame);

// A read of a data FIFO (0x86 of any FIFO but the descriptor block). The controller moves its
// read position when it answers, so such a request is never sent twice: a repeat after a
// spoiled reply would return the next chunk while the spoiled one is gone. A 0x86 request too
// short to name its FIFO counts as one.
bool IsDataFifoRead(int command, std::span<const std::uint8_t> data);

// The data lengths a successful reply to a request can have, by its command and request data: a
// memory or variable read the bytes it asks for, a write, probe or setup write none, a FIFO read
// up to the bytes it asks for, the identification up to 64 bytes, the setup record up to 176;
// a request that does not say (a sub-command, data too short to name a count) any up to 250.
// A reply outside them answers some other request.
struct MoxReplyLength {
  int least = 0;
  int most = kMoxMaxReplyDataLength;
  bool Fits(int length) const { return length >= least && length <= most; }
};
MoxReplyLength MoxReplyLengthOf(int command, std::span<const std::uint8_t> data);

// The parts of a reply frame after its start byte: address, LEN, status, data, checksum.
struct MoxReplyHeader {
  std::uint8_t address;
  std::uint8_t length;
  std::uint8_t status;
};

// The result of a complete reply (`body` = address, LEN, status, LEN data bytes, checksum):
// kLinkCrcError for a wrong checksum, kLinkCommandFrame for a status 0x80..0x9F (another master's
// command frame), otherwise the status (0 = success); kLinkCharTimeout when `body` holds fewer than
// LEN + 5 bytes.
StatusCode CheckMoxReply(std::span<const std::uint8_t> body);

// A whole reply frame (start byte first) in `frame`: kLinkStartByteError when it does not start
// with 0x5A, kLinkDataOverflow for LEN above 250, kLinkCharTimeout when `frame` holds fewer bytes
// than the frame claims, else CheckMoxReply. On success *dataOffset and *dataLength locate the data
// inside `frame`.
StatusCode ParseMoxReplyFrame(std::span<const std::uint8_t> frame, int* dataOffset, int* dataLength);
