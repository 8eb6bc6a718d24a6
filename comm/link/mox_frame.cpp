/*
 * Builds Mox request frames and checks Mox reply frames as pure functions over caller-owned
 * buffers, with no state of their own. BuildMoxFrame writes a request, MoxReplyLengthOf gives the
 * data lengths its reply may carry, and ParseMoxReplyFrame checks the reply by handing everything
 * after the start byte to CheckMoxReply, which in turn uses MoxChecksum.
 */
#include "comm/link/mox_frame.h"

#include <algorithm>

#include "comm/status/link_status.h"

std::uint16_t MoxChecksum(std::span<const std::uint8_t> bytes) {
  std::uint16_t sum = 0;
  // The cast keeps the sum modulo 65536, so carries past 16 bits are dropped before the
  // complement.
  for (std::uint8_t b : bytes) sum = static_cast<std::uint16_t>(sum + b);
  return static_cast<std::uint16_t>(sum ^ 0xFFFF);
}

StatusCode BuildMoxFrame(int station, int command, std::span<const std::uint8_t> data,
                         const TMoxStationId& stationId, std::span<std::uint8_t> frame, int* frameLength) {
  const std::uint8_t address = static_cast<std::uint8_t>(station & 0xFF);
  // Station bits 8-9 travel in bits 5-6 of the command byte; for station 300 with command 0x82,
  // address is 44 and the command byte is 0x82 | 0x20 = 0xA2.
  const std::uint8_t commandByte = static_cast<std::uint8_t>((command & 0xFF) | (((station >> 8) & 3) << 5));
  const std::size_t dataLength = data.size();
  const bool withId = address == 0;
  // Address 0 covers stations 0, 256, 512 and 768, whose data field also carries the 6-byte
  // station id, so 6 fewer data bytes fit.
  const std::size_t overflowAt = withId ? 250 : 256;
  if (dataLength >= overflowAt) return kLinkDataOverflow;
  const std::size_t fieldLength = dataLength + (withId ? kMoxStationIdLength : 0);
  const std::size_t total = fieldLength + kMoxFrameOverhead;
  // Both checks come before any write, so a refused frame leaves `frame` untouched.
  if (total > static_cast<std::size_t>(kMoxMaxFrameLength) || frame.size() < total) return kLinkBufferLength;

  frame[0] = kMoxStartByte;
  frame[1] = address;
  frame[2] = static_cast<std::uint8_t>(fieldLength);
  frame[3] = commandByte;
  std::copy(data.begin(), data.end(), frame.begin() + 4);
  if (withId) std::copy(stationId.begin(), stationId.end(), frame.begin() + 4 + static_cast<std::ptrdiff_t>(dataLength));
  // The sum covers address, LEN, command and the whole data field, station id included, but not
  // the start byte; it is stored low byte first.
  const std::uint16_t sum = MoxChecksum(frame.subspan(1, 3 + fieldLength));
  frame[4 + fieldLength] = static_cast<std::uint8_t>(sum & 0xFF);
  frame[5 + fieldLength] = static_cast<std::uint8_t>(sum >> 8);
  *frameLength = static_cast<int>(total);
  return kStatusOk;
}

bool IsMoxConnectionFrame(std::span<const std::uint8_t> frame) {
  if (frame.size() < 4) return false;
  const int code = MoxCommandCode(frame[3]);
  if (code == kMoxProbe) return true;
  // Sub-command 0 is the first data byte, so LEN must be at least 1 and that byte must be present.
  return code == kMoxSubCommand && frame[2] >= 1 && frame.size() > 4 && frame[4] == 0;
}

bool IsDataFifoRead(int command, std::span<const std::uint8_t> data) {
  if (MoxCommandCode(static_cast<std::uint8_t>(command)) != kMoxReadFifo) return false;
  if (data.size() < 2) return true;
  return static_cast<std::uint16_t>(data[0] | (data[1] << 8)) != kMoxFifoDescriptor;
}

MoxReplyLength MoxReplyLengthOf(int command, std::span<const std::uint8_t> data) {
  constexpr int kIdentificationLength = 64;
  constexpr int kSetupRecordMost = 176;
  const int code = MoxCommandCode(static_cast<std::uint8_t>(command));
  const auto exactly = [](int n) { return MoxReplyLength{n, n}; };
  if (code >= kMoxReadVariables && code < kMoxReadVariables + 4) {
    constexpr int kItemSizes[] = {1, 2, 4, 4};
    // Byte 2 of the request data is the item count; the reply carries count times the item size of
    // the variable type.
    if (data.size() >= 3) return exactly(data[2] * kItemSizes[code - kMoxReadVariables]);
  } else if (code >= kMoxWriteVariables && code < kMoxWriteVariables + 4) {
    return exactly(0);
  }
  switch (code) {
    case kMoxReadMemory:
      if (data.size() >= 3) return exactly(data[2]);
      break;
    case kMoxReadFifo:
      // Bytes 2-3 are a little-endian byte count, capped at 250; any length up to it is accepted.
      if (data.size() >= 4) return {0, std::min<int>(data[2] | (data[3] << 8), kMoxMaxReplyDataLength)};
      break;
    case kMoxProbe:
    case kMoxWriteSetup:
      return exactly(0);
    case kMoxReadIdentification:
      return {0, kIdentificationLength};
    case kMoxReadSetup:
      return {0, kSetupRecordMost};
    default:
      break;
  }
  return {};
}

StatusCode CheckMoxReply(std::span<const std::uint8_t> body) {
  // A body shorter than its LEN claims is an incomplete reply, reported as a character time-out.
  if (body.size() < 5 || body.size() < static_cast<std::size_t>(body[1]) + 5) return kLinkCharTimeout;
  const std::size_t length = body[1];
  const std::uint16_t sum = MoxChecksum(body.first(3 + length));
  const std::uint16_t received = static_cast<std::uint16_t>(body[3 + length] | (body[4 + length] << 8));
  if (sum != received) return kLinkCrcError;
  const std::uint8_t status = body[2];
  if (status >= 0x80 && status <= 0x9F) return kLinkCommandFrame;
  return status;
}

StatusCode ParseMoxReplyFrame(std::span<const std::uint8_t> frame, int* dataOffset, int* dataLength) {
  if (frame.empty() || frame[0] != kMoxStartByte) return kLinkStartByteError;
  if (frame.size() < 4) return kLinkCharTimeout;
  const int length = frame[2];
  if (length > kMoxMaxReplyDataLength) return kLinkDataOverflow;
  if (frame.size() < static_cast<std::size_t>(length + kMoxFrameOverhead)) return kLinkCharTimeout;
  // The body passed on is address, LEN, status, data and the two checksum bytes, which is LEN + 5
  // bytes.
  StatusCode result = CheckMoxReply(frame.subspan(1, static_cast<std::size_t>(length) + 5));
  if (result == kStatusOk) {
    *dataOffset = 4;
    *dataLength = length;
  }
  return result;
}
