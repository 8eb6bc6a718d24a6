#pragma once
#include <cstdint>
#include <span>

#include "shared/status_code.h"

// Where the bytes of a reply frame come from: the serial driver's reads or an Ethernet
// channel's receive. Each source maps its own time-outs and line failures to catalog ids.
class TMoxByteSource {
 public:
  enum class Part {
    Header,  // address, LEN and status
    Rest,    // the data and the checksum
  };

  virtual ~TMoxByteSource() = default;

  // The next byte where a frame should start, within the reply time-out.
  virtual StatusCode StartByte(std::uint8_t* byte) = 0;
  // `count` bytes of the frame after its start byte.
  virtual StatusCode FrameBytes(std::uint8_t* into, int count, Part part) = 0;
  // How many bytes other than the start byte are skipped before the hunt gives kLinkStartByteError.
  virtual int SkippedForeignBytes() const = 0;
  // A whole frame is in, before it is checked: the line's turn-around pause.
  virtual void FrameEnded() {}
};

// Reads one reply frame from `source`: hunts its start byte, reads the header, refuses a LEN above
// 250 with kLinkDataOverflow, reads data and checksum and checks them (CheckMoxReply). The frame
// after its start byte lands in `receive` (address, LEN, status, data, checksum; at least 255
// bytes). The result is the reply's status (0 = success) or the first failure.
StatusCode ReceiveMoxFrame(TMoxByteSource& source, std::span<std::uint8_t> receive);
