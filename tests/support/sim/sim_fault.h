#pragma once
#include <cstdint>

// One scripted misbehaviour of a simulated station, for the next request (or the next `times`
// requests) that it matches, or for some of them at random. Build one with the factories and
// narrow it with On/Times/OneIn:
//   station.AddFault(SimFault::Status(34).On(0x86).Times(50));   // 50 busy FIFO reads
//   station.AddFault(SimFault::Cut().On(0x86).OneIn(7, 42));      // about one FIFO reply in 7 cut
struct SimFault {
  enum class Kind {
    Silence,      // the request is ignored: no answer, nothing done
    LoseReply,    // the request is carried out but its reply never leaves
    Junk,         // `count` noise bytes (never 0x5A) before the reply
    Cut,          // only the first half of the reply frame
    Len251,       // a reply whose LEN byte says 251, followed by 253 bytes
    BadChecksum,  // the reply with the `flip` bits of its checksum turned over
    Status,       // a reply with `status` and no data; nothing done
    Late,         // the reply after `delayMs`
    Trickle,      // the reply byte by byte, `delayMs` between two bytes
    Close,        // TCP: the connection is closed instead of answered (the request is not carried out)
  };

  Kind kind = Kind::Silence;
  int command = -1;   // only requests with this command code (address bits removed); -1: any
  int fifo = -1;      // FIFO reads: only those of this FIFO (its number, the request's first word); -1: any
  int skip = 0;       // matching requests it lets pass before it spoils one
  int times = 1;      // how many matching requests it spoils
  int status = 0;     // Status
  int delayMs = 0;    // Late, Trickle
  int count = 0;      // Junk
  std::uint16_t flip = 0;  // BadChecksum: 0x00FF spoils the low byte (sent first), 0xFF00 the high one
  int oneIn = 0;      // a noisy line: spoils each matching request with chance 1/oneIn, for good
  std::uint32_t noise = 1;  // the line's pseudo-random state (a seed), kept by the station

  static SimFault Silence() { return {Kind::Silence}; }
  static SimFault LoseReply() { return {Kind::LoseReply}; }
  static SimFault Junk(int bytes) { SimFault f{Kind::Junk}; f.count = bytes; return f; }
  static SimFault Cut() { return {Kind::Cut}; }
  static SimFault Len251() { return {Kind::Len251}; }
  static SimFault BadChecksum(std::uint16_t flip = 0xFF00) { SimFault f{Kind::BadChecksum}; f.flip = flip; return f; }
  static SimFault Status(int s) { SimFault f{Kind::Status}; f.status = s; return f; }
  static SimFault Late(int ms) { SimFault f{Kind::Late}; f.delayMs = ms; return f; }
  static SimFault Trickle(int gapMs) { SimFault f{Kind::Trickle}; f.delayMs = gapMs; return f; }
  static SimFault Close() { return {Kind::Close}; }
  // "Resource busy" for FIFO reads.
  static SimFault Busy() { return Status(34).On(0x86); }

  SimFault On(int commandCode) const { SimFault f = *this; f.command = commandCode; return f; }
  // Data reads of FIFO `number` alone (command 0x86).
  SimFault OnFifo(int number) const { SimFault f = On(0x86); f.fifo = number; return f; }
  SimFault After(int requests) const { SimFault f = *this; f.skip = requests; return f; }
  SimFault Times(int n) const { SimFault f = *this; f.times = n; return f; }
  SimFault OneIn(int n, std::uint32_t seed) const { SimFault f = *this; f.oneIn = n; f.noise = seed; return f; }
};
