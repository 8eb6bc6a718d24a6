#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/config/comm_config.h"
#include "platform/clock.h"
#include "tests/comm/serial_fixture.h"

// Rigs for the link layer's tests: a station on the far end of a pty pair that answers each
// request frame from a script, and a clock that the test steers.

// One answer of the scripted station: the bytes it sends (none: silence), after a pause, and
// with a pause between bytes (a trickled reply).
struct StationAnswer {
  std::string bytes;
  int delayMs = 0;
  int gapMs = 0;
  bool hangUp = false;  // instead of answering, the station hangs up its end of the line for good
};

// A reply frame, checksum summed here by the frame's rule.
std::string ReplyFrame(std::uint8_t address, std::uint8_t status, const std::string& data = {});
// `frame` with the `flip` bits of its checksum turned over: 0x00FF spoils the low byte, which
// is sent first, 0xFF00 the high one.
std::string WithSpoiledChecksum(std::string frame, std::uint16_t flip);

// Reads whole request frames from the far end of a line (a pty's master or a connected socket;
// bytes before a start byte are kept apart as extra bytes) and answers each with the next
// scripted answer; once the script is used up, with an empty success.
class ScriptedStation {
 public:
  // `hangUp` ends the far side of the line (default: shuts the socket down).
  ScriptedStation(int fd, ByteTrace& trace, std::function<void()> hangUp = {});
  explicit ScriptedStation(PtyPair& pty) : ScriptedStation(pty.Master(), pty.Trace(), [&pty] { pty.HangUpFar(); }) {}
  ~ScriptedStation();

  void Queue(StationAnswer answer);
  std::vector<std::string> Requests() const;
  std::string ExtraBytes() const;
  int AnswersSent() const { return answersSent_; }

 private:
  void Run();
  void Write(const std::string& bytes);

  int fd_;
  ByteTrace& trace_;
  std::function<void()> hangUp_;
  mutable std::mutex mutex_;
  std::deque<StationAnswer> script_;
  std::vector<std::string> requests_;
  std::string extra_;
  std::atomic<int> answersSent_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A clock that moves only when the test lets it: `step` ms on every reading, and by every sleep,
// which is recorded instead of slept. Used by one thread.
class StepClock final : public platform::Clock {
 public:
  std::uint32_t Now() override { return now += step; }
  void Sleep(std::uint32_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
  std::uint32_t now = 1000;
  std::uint32_t step = 0;
  std::vector<std::uint32_t> sleeps;
};

// A serial configuration on COM`port` at 115200 baud with short time-outs: connection frames
// 2 tries, others 3; reply time-out 300 ms, 200 ms between characters.
TCommConfig SerialLinkConfig(int port);
