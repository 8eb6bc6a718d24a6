#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/driver/asc_modem_drv.h"
#include "comm/link/link_statistics.h"
#include "comm/link/mox_frame.h"
#include "comm/link/mox_frame_receiver.h"
#include "platform/clock.h"
#include "shared/status_code.h"

class TEscComm;

// The Mox link layer: one request (station, Mox command, data) becomes one frame on the line
// the configuration selects (the serial port, a dial-up modem on it, or the Ethernet channel
// the station map gives), and the reply frame is read, checked and handed back. It owns the
// per-transaction policy: connection frames and their tries and time-outs, the drain of stale
// input before every try, radio and RS-485 turn-around, the fail counter that resets a serial
// port after too many failed transactions in a row, and the link statistics.
//
// Only the worker thread uses a link layer. Every operation returns a catalog id (0 = success)
// and none lets a communication exception (EMox) out.
class TMoxLinkLayer : public TAscModemDrv {
 public:
  static constexpr std::int32_t kInitialFailCounter = 20;
  // A 255-byte frame plus up to 10 extra bytes for each of radio and RS-485; a reply after its
  // start byte.
  static constexpr int kFrameBufferSize = kMoxMaxFrameLength + 20;
  static constexpr int kReceiveAreaSize = kMoxMaxFrameLength;
  static constexpr int kMaxExtraBytes = 10;
  static constexpr std::uint32_t kDrainReadMs = 5;
  // What a modem link adds to every reply time-out of the serial line.
  static constexpr std::uint32_t kModemExtraTimeoutMs = 250;

  TMoxLinkLayer();
  ~TMoxLinkLayer() override;

  // Loads the configuration file into a fresh record, applies it and opens its transport
  // (the serial port, reopened when open, or every Ethernet channel). A failed load applies
  // and opens nothing.
  StatusCode OpenLink(const std::string& path);
  // Closes the serial port or the Ethernet channels; 0 when nothing was ever applied.
  StatusCode CloseLink();

  // One request and its reply. *length holds the request length on entry and the reply's data
  // length on success; `reply` holds at least maxReply bytes and may be `request` itself. The
  // result is 0, a controller status 1..255 or a host-side catalog id (link/link_status.h).
  //
  // A data FIFO read (IsDataFifoRead of the command and request) is sent once: it gets one
  // try, and an exception of the driver after its frame went out fails it at once, because
  // the controller moves its read position when it answers. The caller treats such a failure
  // as the failure of the whole FIFO copy. Every other request keeps its tries. A reply whose
  // length the request cannot return (MoxReplyLengthOf) fails its try with
  // kMoxResponseInconsistent; a reply that comes after its try gave up is never taken for a
  // later one's (LateReplyWindow).
  StatusCode Transaction(int station, int command, const std::uint8_t* request, int* length, std::uint8_t* reply,
                         int maxReply);

  // A caller-built whole frame (*length bytes, 6..255) and the whole reply frame: on success the
  // reply frame, start byte to checksum, is in `reply` and its length in *length. On the serial
  // port: no checks of the reply, no retry, no statistics, no fail-counter update; on Ethernet the
  // one try of every Ethernet frame. kLinkDataOverflow for a frame length outside 6..255 or a reply
  // that claims more than 250 data bytes, kLinkBufferLength for a reply frame longer than maxReply;
  // neither buffer is ever passed. -1 after a driver exception.
  StatusCode RawTransaction(const std::uint8_t* frame, int* length, std::uint8_t* reply, int maxReply);

  // The 6 bytes appended to frames for stations 0, 256, 512 and 768.
  void SetStationId(const std::uint8_t* id);
  const TMoxStationId& StationId() const { return stationId_; }
  void ClearStatistics();
  TLinkStatistics* GetStatistics() { return &statistics_; }
  std::int32_t FailCounter() const { return failCounter_; }

  // Where the layer's pauses and deadlines take their time (the system clock unless a test
  // sets one); the clock must outlive the layer or be set back.
  void SetClock(platform::Clock* clock);

 private:
  // One transaction's way to its station, chosen once from the transport: the serial line
  // (SerialLine, mox_link_layer.cpp) or the station's Ethernet channel (ChannelLine,
  // mox_link_eth.cpp). It sends the frame in the frame buffer and is the byte source of the
  // reply; it carries the tries, the reply time-out and the fail counter's reload of its way.
  //
  // A reply that comes after its try gave up on it must never be read as the reply of a later
  // frame, and nothing in a frame of this line says whose reply it is: after a try whose frame
  // went out and that read no reply of its own, the line's next frame leaves only once that
  // reply, had the station sent it late, would have come and gone (LateReplyWindow).
  class Line : public TMoxByteSource {
   public:
    int tries = 1;
    std::int32_t failReload = 0;
    bool ethernet = false;  // every failed try counts as "other"
    // How long after its frame left a late reply may still be arriving.
    std::uint32_t lateReplyMs = 0;
    std::uint32_t sentAt = 0;  // when the try's frame left
    bool replyBegun = false;   // the try found a start byte
    virtual StatusCode Send(int frameLength) = 0;
  };
  // The time after a try during which its reply may still arrive: the next frame on the line
  // waits it out, the bytes that come meanwhile dropped.
  struct LateReplyWindow {
    bool open = false;
    std::uint32_t from = 0;
    std::uint32_t span = 0;
    std::uint32_t Left(platform::Clock& clock) const {
      if (!open) return 0;
      const std::uint32_t gone = clock.Since(from);
      return gone >= span ? 0 : span - gone;
    }
  };
  class SerialLine;
  class ChannelLine;

  // One attempt of Transaction: the frame built afresh, then Transact.
  StatusCode Attempt(int station, int command, const std::uint8_t* request, int requestLength, std::uint8_t* reply,
                     int maxReply, int* length, bool sendOnce);
  // The transaction of the frame in the frame buffer on the serial line or, on Ethernet,
  // TransactEth; the reply handed over.
  StatusCode Transact(int frameLength, std::uint8_t* reply, int maxReply, int* length, bool sendOnce);
  StatusCode TransactSerial(int frameLength, bool sendOnce);
  // The tries of the frame on its line, with the statistics and the fail counter; a good
  // reply is left in the receive area. A reply whose length does not fit the request
  // (replyLength_) answers another one: kMoxResponseInconsistent, tried again.
  StatusCode TryFrame(Line& line, LateReplyWindow& window, int frameLength);
  // The time of the longest frame on the serial line at its rate, in ms.
  std::uint32_t LongestFrameMs() const;
  StatusCode SendFrame(int frameLength);
  // Reads `count` bytes one at a time, each within `readTimeoutMs`; the first failure ends it.
  StatusCode ReadCount(std::uint8_t* into, int count, int readTimeoutMs);
  // Reads and drops stale input until a 5 ms read finds silence and `pauseMs` has passed since
  // `pauseStart`, the line staying silent through the rest of the pause; false when the line did
  // not fall silent within the pause, the reply time-out and the time of one whole frame.
  bool Drain(std::uint32_t replyTimeoutMs, bool logged, std::uint32_t pauseStart = 0, std::uint32_t pauseMs = 0);
  // Waits for the transmitter to empty after a write: 0 or kMoxFrameTxTimeout.
  StatusCode WaitTransmitterEmpty();
  void PauseMs(std::int32_t ms);
  // Each transaction takes its copy of the live timing block at its start.
  void TakeTiming();
  // A modem link that is not connected: kLinkModemNotConnected.
  StatusCode CheckModemConnected() const;
  void ResetPortByFailCounter();
  // The serial port reset after a driver exception that names the port (an operating-system error,
  // kMoxWriteFailed, kMoxDriverFail, kMoxModemLinesFail); a failing reset is left to the next
  // attempt.
  void ResetPortAfter(const EMox& failure);
  void CountFailedTry(StatusCode result, bool ethernet);
  // The reply in the receive area to the caller: its data, or the whole frame with
  // `startByte` in front; kLinkBufferLength when it is longer than maxReply.
  StatusCode HandOverReply(std::uint8_t* reply, int maxReply, int* length) const;
  StatusCode HandOverFrame(std::uint8_t startByte, std::uint8_t* reply, int maxReply, int* length) const;

  // Ethernet path and raw frames (mox_link_eth.cpp, mox_link_raw.cpp). TransactEth leaves a
  // good reply in the receive area.
  StatusCode TransactEth(int frameLength);
  StatusCode RawTransact(int frameLength, std::uint8_t* reply, int maxReply, int* length);

  std::array<std::uint8_t, kFrameBufferSize> frame_{};
  // The reply as read: address, LEN, status, data, checksum (the start byte is not kept).
  std::array<std::uint8_t, kReceiveAreaSize> receive_{};
  std::int32_t failCounter_ = kInitialFailCounter;
  TLinkStatistics statistics_{};
  TMoxStationId stationId_{};
  platform::Clock* clock_;
  TMoxTimingBlock timing_{};  // the timing block as the current transaction took it
  MoxReplyLength replyLength_{};  // what a reply to the current request can hold
  LateReplyWindow serialWindow_;
  std::vector<LateReplyWindow> channelWindows_;  // by channel index
  std::uint32_t pauseStart_ = 0;  // when the serial pause before the frame began
  bool frameWritten_ = false;  // the current attempt has put its frame on the line
};
