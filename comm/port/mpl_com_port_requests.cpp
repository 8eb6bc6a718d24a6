/*
 * Implements the port's controller requests on top of the thread layer's Transaction. Each
 * operation funnels into Request, which checks the station and port state, turns a thrown EMox
 * into a catalog id, and updates the station's link state and the answered counter from the
 * result. The variable and memory helpers build request bodies of a little-endian 16-bit item or
 * address, a count byte and any write data, then check the reply length. TransferVariables and
 * ReadMemory split large transfers into chunks sized from the configured frame length.
 * Asynchronous calls return 0 once queued and leave reply lengths unchecked.
 */
#include "comm/port/mpl_com_port.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "comm/config/comm_config_file.h"
#include "comm/driver/emox.h"
#include "comm/link/mox_frame.h"
#include "comm/port/port_chunking.h"
#include "comm/server/mox_server_api.h"

namespace {

// Writes the low 16 bits little-endian: 0x1234 gives 0x34 then 0x12, and higher bits are dropped,
// so -1 becomes 0xFF 0xFF.
void PutWord(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

int TMplComPort::Request(int station, int moxCommand, const void* request, int* length, char* reply,
                         int maxReplyLength, int async) {
  // The station check comes before the port check, so a bad station reports kLinkInvalidStation
  // even on a port that is not ready.
  if (station < 0 || station > kMoxMaxStation) return kLinkInvalidStation;
  if (portState_ != PORT_READY) return kMoxServerNotActive;
  int result;
  try {
    result = Transaction(station, moxCommand, request, length, reply, maxReplyLength, async);
  } catch (const EMox& failure) {
    // A thrown failure becomes a status just like a returned one, so the link handling below
    // treats both alike.
    result = StatusOfException(failure);
  }
  if (result == 0) {
    // A queued asynchronous request has no answer yet, so neither the link state nor the counter
    // changes.
    if (async) return 0;
    SetPlcState(station, LINK_UP);
    ++answered_;
    return 0;
  }
  // A link-down status marks only this station, while a server that stopped serving puts the whole
  // port in error and drops the connection.
  if (IsLinkDownStatus(result)) {
    SetPlcState(station, LINK_DOWN);
  } else if (serverMode_ && result == kMoxServerNotActive) {
    SetPortState(PORT_ERROR);
    if (server_) server_->Disconnect();
  }
  // Results 1 to 254 count as an answer from the station: its link is up and the request is
  // counted, but the result still goes back to the caller.
  if (result >= 1 && result <= 254) {
    SetPlcState(station, LINK_UP);
    ++answered_;
  }
  return result;
}

int TMplComPort::SubCommand(int station, int subCommand, const std::uint8_t* payload, char* reply, int* length,
                            int async) {
  // One sub-command byte plus up to 255 payload bytes, since the payload's count is a single byte.
  std::array<std::uint8_t, 1 + 255> data{};
  int count = payload != nullptr ? payload[0] : 0;
  int dataLength = 0;
  // A negative sub-command sends the payload alone, with no leading sub-command byte, so a payload
  // is then required.
  if (subCommand < 0) {
    if (payload == nullptr) return kMoxInvalidCommand;
  } else {
    data[0] = static_cast<std::uint8_t>(subCommand);
    dataLength = 1;
  }
  if (count > 0) std::memcpy(data.data() + dataLength, payload + 1, static_cast<std::size_t>(count));
  dataLength += count;
  // Example: sub-command 5 with payload {2, 0x0A, 0x0B} sends 05 0A 0B with dataLength 3, and the
  // caller's *length limits the reply.
  int maxReply = length != nullptr ? *length : 0;
  int result = Request(station, kMoxSubCommand, data.data(), &dataLength, reply, maxReply, async);
  if (length != nullptr) *length = dataLength;
  return result;
}

int TMplComPort::Probe(int station) {
  int result = ProbeStatus(station);
  return result == kPlcInvalidCommand ? 0 : result;
}

int TMplComPort::ProbeStation(int station, int) { return Probe(station); }

int TMplComPort::ProbeStatus(int station, int) {
  // A probe sends no data, allows no reply bytes and is always synchronous.
  int length = 0;
  return Request(station, kMoxProbe, nullptr, &length, nullptr, 0, 0);
}

int TMplComPort::ReadFifo(int station, int fifo, char* reply, int* length, int async) {
  if (length == nullptr) return kMoxNullPackage;
  int wanted = *length;
  if (wanted == 0) return 0;
  // A negative count, or a count at or above kMoxMaxReplyDataLength, is refused before anything is
  // sent.
  if (wanted < 0 || wanted >= kMoxMaxReplyDataLength) return kLinkDataOverflow;
  std::uint8_t request[4];
  // The body is the FIFO number, then the byte count, each as a little-endian word.
  PutWord(request, fifo);
  PutWord(request + 2, wanted);
  int requestLength = 4;
  int result = Request(station, kMoxReadFifo, request, &requestLength, reply, wanted, async);
  // Only a synchronous success replaces *length with the received count.
  if (result == 0 && !async) *length = requestLength;
  return result;
}

int TMplComPort::ReadVariables(int station, int type, int firstItem, int itemCount, char* reply, int replyBytes,
                               int async) {
  if (replyBytes == 0 || itemCount == 0) return 0;
  int itemSize = VariableItemSize(type);
  if (itemSize == 0) return kMoxInvalidVariableType;
  if (itemCount < 0 || itemCount * itemSize >= kMoxMaxReplyDataLength) return kLinkDataOverflow;
  std::uint8_t request[3];
  PutWord(request, firstItem);
  request[2] = static_cast<std::uint8_t>(itemCount);
  int length = 3;
  // The type is added to the base command, so types 0 to 3 select four consecutive Mox commands.
  int result = Request(station, kMoxReadVariables + type, request, &length, reply, replyBytes, async);
  // A synchronous reply must be exactly replyBytes long; any other length is refused even when the
  // request succeeded.
  if (result == 0 && !async && length != replyBytes) return kMoxResponseInconsistent;
  return result;
}

int TMplComPort::WriteVariables(int station, int type, int firstItem, int itemCount, const char* data,
                                int dataBytes, int async) {
  if (dataBytes == 0 || itemCount == 0) return 0;
  int itemSize = VariableItemSize(type);
  if (itemSize == 0) return kMoxInvalidVariableType;
  int bytes = itemCount * itemSize;
  // The 3 header bytes plus at most 246 item bytes fill 249: 123 int memories (246 bytes) fit, 124
  // do not, and dataBytes must match exactly.
  if (itemCount < 0 || bytes < 1 || bytes > 246 || dataBytes != bytes) return kLinkDataOverflow;
  if (data == nullptr) return kMoxNullPackage;
  std::array<std::uint8_t, 3 + 246> request{};
  PutWord(request.data(), firstItem);
  request[2] = static_cast<std::uint8_t>(itemCount);
  std::memcpy(request.data() + 3, data, static_cast<std::size_t>(bytes));
  int length = 3 + bytes;
  int result = Request(station, kMoxWriteVariables + type, request.data(), &length, nullptr, 0, async);
  // A write expects an empty reply, so any reply data is reported as inconsistent.
  if (result == 0 && !async && length != 0) return kMoxResponseInconsistent;
  return result;
}

int TMplComPort::TransferVariables(int station, int type, int firstItem, int itemCount, void* buffer, bool write,
                                   int async) {
  if (itemCount <= 0) return 0;
  int itemSize = VariableItemSize(type);
  if (itemSize == 0) return kMoxInvalidVariableType;
  // The chunk size needs the worker's frame length, so without a worker the start error is
  // returned.
  if (!HasWorker()) return StartError();
  // With a frame length of 200 and int memories, a write chunk holds (200 - 3) / 2 = 98 items and
  // a read chunk 100.
  int chunk = VariableChunkItems(GetMaxDataFrameLen(), itemSize, write);
  if (chunk == 0) return kCfgInvalidFrameLength;
  auto* bytes = static_cast<char*>(buffer);
  for (int left = itemCount; left > 0;) {
    int n = std::min(left, chunk);
    int result = write ? WriteVariables(station, type, firstItem, n, bytes, n * itemSize, async)
                       : ReadVariables(station, type, firstItem, n, bytes, n * itemSize, async);
    // Stops at the first failing chunk; the chunks before it have already gone to the station.
    if (result != 0) return result;
    bytes += n * itemSize;
    firstItem += n;
    left -= n;
  }
  return 0;
}

int TMplComPort::ReadIntMemories(int station, int firstItem, int itemCount, std::int16_t* buffer, int async) {
  return TransferVariables(station, kVarIntMemories, firstItem, itemCount, buffer, false, async);
}

int TMplComPort::WriteContacts(int station, int firstItem, int itemCount, const char* data, int async) {
  // The const_cast only fits the shared void* parameter; with write true the buffer is only copied
  // from.
  return TransferVariables(station, kVarContacts, firstItem, itemCount, const_cast<char*>(data), true, async);
}

int TMplComPort::WriteIntMemories(int station, int firstItem, int itemCount, const std::int16_t* data, int async) {
  return TransferVariables(station, kVarIntMemories, firstItem, itemCount, const_cast<std::int16_t*>(data), true,
                           async);
}

int TMplComPort::WriteRealMemories(int station, int firstItem, int itemCount, const std::int32_t* data, int async) {
  return TransferVariables(station, kVarRealMemories, firstItem, itemCount, const_cast<std::int32_t*>(data), true,
                           async);
}

int TMplComPort::ReadMemory(int station, std::uint16_t address, char* reply, int length, int async) {
  if (length == 0) return 0;
  if (length < 0) return kLinkDataOverflow;
  if (!HasWorker()) return StartError();
  // A memory chunk may use the whole frame length because the reply carries only the memory bytes.
  int chunk = MemoryChunkBytes(GetMaxDataFrameLen());
  if (chunk == 0) return kCfgInvalidFrameLength;
  for (int left = length; left > 0;) {
    int n = std::min(left, chunk);
    std::uint8_t request[3];
    PutWord(request, address);
    request[2] = static_cast<std::uint8_t>(n);
    int replyLength = 3;
    int result = Request(station, kMoxReadMemory, request, &replyLength, reply, n, async);
    // Each synchronous chunk must come back at exactly its requested size.
    if (result == 0 && !async && replyLength != n) return kMoxResponseInconsistent;
    if (result != 0) return result;
    reply += n;
    // The address wraps modulo 65536: 0xFFF0 plus 32 continues at 0x0010.
    address = static_cast<std::uint16_t>(address + n);
    left -= n;
  }
  return 0;
}
