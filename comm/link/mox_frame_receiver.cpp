/*
 * Reads one reply frame from a byte source: hunts the start byte, reads the three-byte header,
 * bounds LEN, reads data and checksum, lets the source pause, then checks the frame.
 */
#include "comm/link/mox_frame_receiver.h"

#include "comm/link/mox_frame.h"
#include "comm/status/link_status.h"

StatusCode ReceiveMoxFrame(TMoxByteSource& source, std::span<std::uint8_t> receive) {
  int foreign = 0;
  for (;;) {
    std::uint8_t byte = 0;
    if (StatusCode result = source.StartByte(&byte); result != kStatusOk) return result;
    if (byte == kMoxStartByte) break;
    // With a limit of 2, the third byte that is not the start byte fails the hunt.
    if (++foreign > source.SkippedForeignBytes()) return kLinkStartByteError;
  }
  if (StatusCode result = source.FrameBytes(receive.data(), 3, TMoxByteSource::Part::Header); result != kStatusOk)
    return result;
  const int dataLength = receive[1];
  // Refusing LEN here keeps the read of 3 + LEN + 2 bytes inside `receive`.
  if (dataLength > kMoxMaxReplyDataLength) return kLinkDataOverflow;
  if (StatusCode result = source.FrameBytes(receive.data() + 3, dataLength + 2, TMoxByteSource::Part::Rest);
      result != kStatusOk)
    return result;
  source.FrameEnded();
  // LEN 4 gives 3 + 4 + 2 = 9 bytes checked.
  return CheckMoxReply(receive.first(static_cast<std::size_t>(dataLength) + 5));
}
