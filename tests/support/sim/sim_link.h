#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/sim/sim_station.h"
#include "tests/support/sim/sim_thread.h"

// One transport of a simulated station, served on a thread of its own. Written with plain
// system calls, apart from the platform layer that the production code uses, so that neither
// hides a fault of the other.
class SimLink : public SimThread {
 public:
  // The pseudo-terminal's slave device, or "127.0.0.1:port".
  const std::string& Name() const { return name_; }
  std::uint16_t Port() const { return port_; }
  // TCP: while on, nothing listens on the port. Returns once it holds.
  virtual void Refuse(bool refuse) {}

 protected:
  SimLink(SimStation& station, std::string channel) : station_(station), channel_(std::move(channel)) {}

  // Sends an answer the way its fault says. `send` writes bytes and returns false when they
  // could not go. Returns false when the connection must be closed instead (fault Close).
  bool Deliver(const SimAnswer& answer, const std::function<bool(const std::uint8_t*, std::size_t)>& send);
  // A byte stream's frames in the making. A frame left unfinished when the line falls silent
  // is given up, as a controller's receiver does.
  struct Stream {
    simframe::FrameReader reader;
    std::chrono::steady_clock::time_point last{};
  };
  // Answers every whole frame that `bytes` completes on a stream; false as Deliver.
  bool Received(Stream& stream, const std::uint8_t* bytes, std::size_t count,
                const std::function<bool(const std::uint8_t*, std::size_t)>& send);

  SimStation& station_;
  std::string channel_;
  std::string name_;
  std::uint16_t port_ = 0;
};

std::unique_ptr<SimLink> MakePtyLink(SimStation& station, int comNumber);
std::unique_ptr<SimLink> MakeTcpLink(SimStation& station, std::uint16_t port);
std::unique_ptr<SimLink> MakeUdpLink(SimStation& station, std::uint16_t port);
