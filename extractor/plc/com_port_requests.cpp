/*
 * Forwards each TPlcRequests call to the communication port with its arguments unchanged. Calls
 * whose port method takes a trailing argument pass 0 for it, and Probe passes none. The port's
 * status code is returned as it is.
 */
#include "extractor/plc/com_port_requests.h"

#include "comm/port/mpl_com_port.h"

namespace extractor {

int TComPortRequests::Request(int station, int moxCommand, const void* request, int* length, char* reply,
                              int maxReplyLength) {
  return port_.Request(station, moxCommand, request, length, reply, maxReplyLength, 0);
}

int TComPortRequests::Probe(int station) { return port_.Probe(station); }

// The caller's length pointer goes straight to the port.
int TComPortRequests::ReadFifo(int station, int fifo, char* reply, int* length) {
  return port_.ReadFifo(station, fifo, reply, length, 0);
}

int TComPortRequests::ReadIntMemories(int station, int firstItem, int itemCount, std::int16_t* buffer) {
  return port_.ReadIntMemories(station, firstItem, itemCount, buffer, 0);
}

int TComPortRequests::WriteIntMemories(int station, int firstItem, int itemCount, const std::int16_t* data) {
  return port_.WriteIntMemories(station, firstItem, itemCount, data, 0);
}

}  // namespace extractor
