#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_pty.h"
#include "tests/support/sim/sim_frame.h"

class SimStation;

// A serial line from a host to a simulated station that lets bytes through no faster than a real
// one: a byte takes ten bit times (8N1), and one byte is on the wire at a time whichever way it
// goes (one pair of wires, as on RS-485). The host gets each reply byte once its time on the
// wire is over, one by one, without the buffering a real port may add.
//
// The host's side is a pseudo-terminal published as K7T_COM<com> while the line lives. The far
// end is the station itself: it answers a request the moment the request's last byte is through,
// and its reply goes on the wire right behind it, so the line's timing depends on nothing but
// the bytes (the station neither waits for a thread of its own nor adds a turnaround). Bytes the
// host sends while its side is set to another rate arrive garbled: the station never gets them.
//
// The line runs on a thread of its own, at real-time priority where the system allows it, so
// that a busy machine delays the host's work but not the line's.
//
// The station's faults (SimFault) spoil its replies on the wire as they do on its own transports;
// a late reply leaves its delay after its request is through.
//
// The line notes every exchange: a request starts with the first byte the host sends after the
// last exchange got reply bytes.
class PacedLine {
 public:
  using Clock = std::chrono::steady_clock;

  struct Exchange {
    simframe::Bytes request;   // as the host sent it
    Clock::time_point sent{};  // its first byte reached the line
    std::size_t replyBytes = 0;
    Clock::time_point answered{};  // the last reply byte reached the host
  };

  // `station` must outlive the line.
  PacedLine(SimStation& station, int baud, int com);
  ~PacedLine();
  PacedLine(const PacedLine&) = delete;
  PacedLine& operator=(const PacedLine&) = delete;

  // The host's device (published as K7T_COM<com>).
  const std::string& Device() const { return pty_.SlavePath(); }
  int Baud() const { return baud_; }
  // The time one byte takes on the wire.
  double ByteSeconds() const { return 10.0 / baud_; }
  // The wire time of exchanges [first, end): every byte of their requests and replies.
  double WireSeconds(const std::vector<Exchange>& exchanges, std::size_t first, std::size_t end) const;
  // False when the line's thread could not have real-time priority.
  bool RealTime() const { return realTime_; }

  std::vector<Exchange> Exchanges() const;
  // Bytes dropped because the host's side was set to another rate.
  std::size_t Garbled() const;

 private:
  struct Pending {
    std::uint8_t byte;
    Clock::time_point due;
  };
  void Run();
  int HostRate() const;
  void Take(Clock::time_point now);
  void Deliver();

  SimStation& station_;
  const int baud_;
  const Clock::duration byteTime_;
  RawPty pty_;
  int stop_[2] = {-1, -1};
  bool realTime_ = false;
  // Line thread only.
  Clock::time_point lineFree_{};
  simframe::FrameReader requests_;
  std::vector<Pending> toHost_;  // reply bytes on their way, index `next_` the next one
  std::size_t next_ = 0;
  // Shared with the readers of the notes.
  mutable std::mutex mutex_;
  std::vector<Exchange> exchanges_;
  bool replied_ = true;
  std::size_t garbled_ = 0;
  std::thread thread_;
};
