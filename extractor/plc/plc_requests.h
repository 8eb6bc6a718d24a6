#pragma once
#include <cstdint>

namespace extractor {

// The controller requests that the acquisition program makes, all synchronous, each returning
// a catalog id (0 = success, 1..254 a controller status, else a host-side failure). In the
// program the communication port answers them (TComPortRequests); tests put a scripted
// controller in its place to steer every answer.
class TPlcRequests {
 public:
  virtual ~TPlcRequests() = default;
  // One Mox transaction; `length` = request bytes in, reply bytes out.
  virtual int Request(int station, int moxCommand, const void* request, int* length, char* reply,
                      int maxReplyLength) = 0;
  // Mox 0x98; 0 when the station answers.
  virtual int Probe(int station) = 0;
  // Mox 0x86; `length` = bytes wanted (1..249) in, bytes received out; FIFO -1 reads the
  // FIFO descriptor block.
  virtual int ReadFifo(int station, int fifo, char* reply, int* length) = 0;
  virtual int ReadIntMemories(int station, int firstItem, int itemCount, std::int16_t* buffer) = 0;
  virtual int WriteIntMemories(int station, int firstItem, int itemCount, const std::int16_t* data) = 0;
};

}  // namespace extractor
