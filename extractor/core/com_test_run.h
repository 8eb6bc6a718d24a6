#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "shared/status_code.h"

namespace extractor {

// The communication test: write frames (sub-command 0 with a filler payload) and read frames
// (memory reads from address 0) to the listed stations, with counters and failure shares.

constexpr int kNoStation = 16000;       // an entry that names no station
constexpr int kMaxTestFrame = 249;
constexpr int kMaxRandomFrame = 248;
constexpr std::uint8_t kTestFiller = 0xA5;
constexpr int kStatusNotSupported = 6;  // a station that knows no sub-command 0 still answers

struct TComTestStats {
  int sent = 0;             // write frames and probes
  int received = 0;         // read frames
  int sendFailures = 0;
  int receiveFailures = 0;
  float sendPercent = 0;    // sendFailures / sent × 100
  float receivePercent = 0;
  void Reset() { *this = {}; }
  void UpdatePercentages();
};

// "12.50", or empty when no frame was counted.
std::string FailurePercentText(int failures, int frames);

// The station of a list entry ("Address 007" in any language): the text after its first
// blank as a decimal number, kNoStation when there is none.
int StationOfEntry(const std::string& entry);

// The next frame length from the length and step edits: the length kept to 1..249, then the
// step (when above 0) added, wrapping past 249 to 1.
int NextFrameLength(const std::string& lengthText, const std::string& stepText);

// The last write and read results logged in this program run (across dialogs).
struct TLoggedResults {
  int write = 0;
  int read = 0;
};
TLoggedResults& LoggedTestResults();

// One write frame of n data bytes: the sub-command byte 0 and n - 1 filler bytes. A station
// that answers "not supported" has answered: 0. Needs of the port:
//   int SubCommand(int station, int subCommand, const std::uint8_t* payload, char* reply, int* length)
template <class Port>
int WriteTestFrame(Port& port, int station, int n) {
  std::array<std::uint8_t, 1 + kMaxTestFrame> payload{};
  n = n < 1 ? 1 : n > kMaxTestFrame ? kMaxTestFrame : n;
  payload[0] = static_cast<std::uint8_t>(n - 1);
  for (int i = 1; i < n; ++i) payload[static_cast<std::size_t>(i)] = kTestFiller;
  int replyLength = 0;
  int result = port.SubCommand(station, 0, payload.data(), nullptr, &replyLength);
  return result == kStatusNotSupported ? 0 : result;
}

// One read frame of n bytes from memory address 0. Needs of the port:
//   int ReadMemory(int station, std::uint16_t address, char* reply, int length)
template <class Port>
int ReadTestFrame(Port& port, int station, int n) {
  std::array<char, 260> buffer{};
  n = n < 1 ? 1 : n > kMaxTestFrame ? kMaxTestFrame : n;
  return port.ReadMemory(station, 0, buffer.data(), n);
}

}  // namespace extractor
