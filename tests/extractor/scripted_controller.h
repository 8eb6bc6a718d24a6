/*
 * Serves the acquisition's requests from memory. Each call is appended to `calls` before `Fault`
 * is asked, so a faulted call still shows in Count. Request answers 0x8E from `identification` and
 * 0x9E from `setup`, keeps the data of each 0x9D, and returns 6 for any other command. ReadFifo
 * with FIFO -1 copies the descriptor; otherwise it pops bytes from that FIFO's queue. SetFifo,
 * SetText and Fill build this state ahead of the calls.
 */
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extractor/plc/plc_requests.h"
#include "tests/support/fifo_bytes.h"

// A controller held in memory that answers the acquisition's requests: integer memories, the
// FIFO descriptor, four FIFOs and the setup records. `Fault` may answer a request in its place.
class ScriptedController : public extractor::TPlcRequests {
 public:
  struct Call {
    std::string op;  // "request", "probe", "fifo", "read", "write"
    int station;
    int a;  // command, FIFO number or first word
    int b;  // bytes or words
  };

  // Byte 3 holds the FIFO count, bytes 4+2i hold FIFO i's size low byte first, and a 24-byte
  // header starts at 12+24i, so FIFO 3's header ends at byte 108.
  std::array<std::uint8_t, 108> descriptor{};
  int descriptorLength = 108;
  std::map<int, std::int16_t> memory;
  std::array<std::deque<std::uint8_t>, 4> fifos;
  std::vector<std::uint8_t> identification = std::vector<std::uint8_t>(64);
  std::vector<std::uint8_t> setup = std::vector<std::uint8_t>(176);
  std::vector<std::vector<std::uint8_t>> written;  // data of every 0x9D request
  std::vector<Call> calls;
  int probeStatus = 0;
  // Returns a status to answer a call with instead of serving it, or -1 to serve it.
  std::function<int(const Call&)> Fault;

  // FIFO i: its size in 1024-word units, record description and file entry.
  void SetFifo(int i, std::uint16_t sizeUnits, const std::string& header, std::uint8_t textVar,
               const std::string& spec) {
    // Keeps the count at the highest FIFO set plus one: setting FIFO 2 and then FIFO 0 leaves 3.
    descriptor[3] = static_cast<std::uint8_t>(std::max<int>(descriptor[3], i + 1));
    descriptor[4 + 2 * i] = static_cast<std::uint8_t>(sizeUnits);
    descriptor[5 + 2 * i] = static_cast<std::uint8_t>(sizeUnits >> 8);
    std::string h = header;
    // The header's first byte is replaced by the text variable's number; 255 sets no text. The
    // header needs at least 24 characters, since 24 bytes are copied.
    h[0] = static_cast<char>(textVar);
    std::memcpy(descriptor.data() + 12 + 24 * i, h.data(), 24);
    if (textVar != 255) SetText(textVar, spec);
  }
  // Text variable n of 50 bytes: length byte, characters, NUL.
  void SetText(int n, const std::string& text, int lengthByte = -1) {
    std::array<std::uint8_t, 50> bytes{};
    // A `lengthByte` of 0 or more replaces the real length, so a test can give a length that
    // disagrees with the text.
    bytes[0] = static_cast<std::uint8_t>(lengthByte >= 0 ? lengthByte : static_cast<int>(text.size()));
    std::memcpy(bytes.data() + 1, text.data(), std::min<std::size_t>(text.size(), 49));
    // Variables are stacked downward from word 3000: n=0 takes words 2975 to 2999, and n=1 takes
    // 2950 to 2974. Each word holds two bytes, low byte first.
    const int start = 3000 - (n + 1) * 25;
    for (int w = 0; w < 25; ++w)
      memory[start + w] = static_cast<std::int16_t>(bytes[2 * w] | (bytes[2 * w + 1] << 8));
  }
  void Fill(int fifo, const std::string& bytes) { fifos[fifo].insert(fifos[fifo].end(), bytes.begin(), bytes.end()); }

  int Request(int station, int command, const void* request, int* length, char* reply, int maxReply) override {
    Call call{"request", station, command, *length};
    calls.push_back(call);
    if (int f = Faulted(call); f >= 0) return f;
    if (command == 0x8E) return Answer(identification, reply, length, maxReply);
    if (command == 0x9E) return Answer(setup, reply, length, maxReply);
    if (command == 0x9D) {
      const auto* p = static_cast<const std::uint8_t*>(request);
      written.emplace_back(p, p + *length);
      *length = 0;
      return 0;
    }
    return 6;
  }
  int Probe(int station) override {
    Call call{"probe", station, 0, 0};
    calls.push_back(call);
    if (int f = Faulted(call); f >= 0) return f;
    return probeStatus;
  }
  int ReadFifo(int station, int fifo, char* reply, int* length) override {
    Call call{"fifo", station, fifo, *length};
    calls.push_back(call);
    if (int f = Faulted(call); f >= 0) return f;
    if (fifo == -1) {
      *length = std::min(*length, descriptorLength);
      std::memcpy(reply, descriptor.data(), static_cast<std::size_t>(*length));
      return 0;
    }
    auto& q = fifos[static_cast<std::size_t>(fifo)];
    // Returns at most what is queued; an empty FIFO answers status 0 with length 0.
    int n = std::min<int>(*length, static_cast<int>(q.size()));
    for (int i = 0; i < n; ++i) {
      reply[i] = static_cast<char>(q.front());
      q.pop_front();
    }
    *length = n;
    return 0;
  }
  int ReadIntMemories(int station, int first, int count, std::int16_t* buffer) override {
    Call call{"read", station, first, count};
    calls.push_back(call);
    if (int f = Faulted(call); f >= 0) return f;
    // Checking with count first keeps unset words out of the map; they read as 0.
    for (int i = 0; i < count; ++i) buffer[i] = memory.count(first + i) ? memory[first + i] : 0;
    return 0;
  }
  int WriteIntMemories(int station, int first, int count, const std::int16_t* data) override {
    Call call{"write", station, first, count};
    calls.push_back(call);
    if (int f = Faulted(call); f >= 0) return f;
    for (int i = 0; i < count; ++i) memory[first + i] = data[i];
    return 0;
  }

  int Count(const std::string& op) const {
    int n = 0;
    for (const Call& c : calls) n += c.op == op;
    return n;
  }

 private:
  int Faulted(const Call& call) { return Fault ? Fault(call) : -1; }
  static int Answer(const std::vector<std::uint8_t>& data, char* reply, int* length, int maxReply) {
    // The caller's `*length` is ignored; the reply is capped only by `maxReply`.
    int n = std::min<int>(maxReply, static_cast<int>(data.size()));
    std::memcpy(reply, data.data(), static_cast<std::size_t>(n));
    *length = n;
    return 0;
  }
};
