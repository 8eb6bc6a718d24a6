/*
 * Carries a station's answers onto a wire for any transport. WireReply reshapes a reply frame the
 * way a scripted fault says. Deliver traces the bytes and sends them whole, late or one at a time.
 * Received feeds incoming bytes into a stream's FrameReader and answers each whole frame through
 * the station's AnswerOnLine. Before new bytes are added, a partial frame older than the resync
 * silence is dropped, so stale bytes never join a new frame.
 */
#include "tests/support/sim/sim_link.h"

namespace {

// Silence after which a half-received frame is given up.
constexpr auto kResync = std::chrono::milliseconds(100);

}  // namespace

simframe::Bytes WireReply(const SimAnswer& a) {
  using K = SimFault::Kind;
  simframe::Bytes reply = a.reply;
  // An empty reply (an unaddressed or silenced station) and an answer without a fault go out as
  // they are; fault kinds that only shape timing fall through the switch unchanged.
  if (reply.empty() || !a.fault) return reply;
  switch (a.fault->kind) {
    case K::Junk: {
      static constexpr std::uint8_t kNoise[] = {0x00, 0xFF, 0xA5, 0x5B, 0x13};
      simframe::Bytes junk;
      for (int i = 0; i < a.fault->count; ++i) junk.push_back(kNoise[i % 5]);
      reply.insert(reply.begin(), junk.begin(), junk.end());
      break;
    }
    case K::Cut:
      // Half the frame, rounded down: a 9-byte reply loses all but its first 4 bytes, so the
      // receiver waits for characters that never come.
      reply.resize(reply.size() / 2);
      break;
    case K::Len251:
      // Keeps start byte, address and status but claims 251 data bytes, then zero-fills to 4 + 251
      // + 2 = 257 bytes, more than a reply may carry.
      reply.assign({simframe::kStart, reply[1], 251, reply[3]});
      reply.resize(4 + 251 + 2, 0);
      break;
    case K::BadChecksum:  // the checksum goes low byte first
      reply[reply.size() - 2] ^= static_cast<std::uint8_t>(a.fault->flip & 0xFF);
      reply.back() ^= static_cast<std::uint8_t>(a.fault->flip >> 8);
      break;
    default:
      break;
  }
  return reply;
}

bool SimLink::Deliver(const SimAnswer& a, const std::function<bool(const std::uint8_t*, std::size_t)>& send) {
  auto out = [&](const simframe::Bytes& b) {
    if (b.empty()) return;
    station_.Trace().Add(channel_, '>', b.data(), b.size());
    send(b.data(), b.size());
  };
  using K = SimFault::Kind;
  if (a.fault && a.fault->kind == K::Close) {
    station_.Trace().Note(channel_, "closes the connection");
    return false;
  }
  if (a.reply.empty()) {
    if (a.addressed) station_.Trace().Note(channel_, "no answer");
    return true;
  }
  const simframe::Bytes reply = WireReply(a);
  // Without a fault the switch is given K::Status, which takes the default branch and sends the
  // frame at once.
  switch (a.fault ? a.fault->kind : K::Status) {
    case K::Late:
      // When the pause fails the answer is not sent, but the connection stays open.
      if (!Pause(a.fault->delayMs)) return true;
      break;
    case K::Trickle:
      for (std::size_t i = 0; i < reply.size(); ++i) {
        // The pause comes between bytes and not before the first; a failed pause stops mid-frame
        // and leaves the rest unsent.
        if (i > 0 && !Pause(a.fault->delayMs)) return true;
        out(simframe::Bytes{reply[i]});
      }
      return true;
    default:
      break;
  }
  out(reply);
  return true;
}

bool SimLink::Received(Stream& s, const std::uint8_t* bytes, std::size_t count,
                       const std::function<bool(const std::uint8_t*, std::size_t)>& send) {
  auto now = std::chrono::steady_clock::now();
  // Only a partial frame is aged: if more than 100 ms passed since the last bytes, its start is
  // forgotten before the new bytes are fed.
  if (s.reader.Partial() && now - s.last > kResync) {
    station_.Trace().Note(channel_, "gives up a frame cut short");
    s.reader.Reset();
  }
  s.last = now;
  station_.Trace().Add(channel_, '<', bytes, count);
  s.reader.Feed(bytes, count);
  simframe::Bytes frame;
  while (s.reader.Next(frame)) {
    if (!Deliver(station_.AnswerOnLine(frame), send)) return false;
  }
  return true;
}
