/*
 * Declares the synchronous TPlcRequests that talks to one TMplComPort, which it holds by
 * reference. The port must outlive this object, and Port() hands it back for callers that need the
 * port itself.
 */
#pragma once
#include "extractor/plc/plc_requests.h"

class TMplComPort;

namespace extractor {

// The controller requests of the acquisition, made synchronously through the communication port.
class TComPortRequests : public TPlcRequests {
 public:
  explicit TComPortRequests(TMplComPort& port) : port_(port) {}

  int Request(int station, int moxCommand, const void* request, int* length, char* reply,
              int maxReplyLength) override;
  int Probe(int station) override;
  int ReadFifo(int station, int fifo, char* reply, int* length) override;
  int ReadIntMemories(int station, int firstItem, int itemCount, std::int16_t* buffer) override;
  int WriteIntMemories(int station, int firstItem, int itemCount, const std::int16_t* data) override;

  TMplComPort& Port() { return port_; }

 private:
  // A reference, so this object never owns, opens or closes the port.
  TMplComPort& port_;
};

}  // namespace extractor
