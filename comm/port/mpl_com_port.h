#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comm/port/mox_thread_layer.h"
#include "comm/port/ui_poster.h"
#include "comm/status/port_status.h"

class TMoxServerApi;

enum TPortState : std::int32_t {
  PORT_UNDEFINED = 0,
  PORT_CLOSED = 1,
  PORT_ERROR = 2,
  PORT_WAITING = 3,  // open, waiting for a modem connection
  PORT_READY = 4,    // requests allowed
};

enum TLinkState : std::int32_t {
  LINK_UNDEFINED = 0,
  LINK_FAILED = 1,
  LINK_DOWN = 2,  // the last request failed on the link
  LINK_UP = 3,    // the last request was answered
};

// Variable types of ReadVariables, WriteVariables and TransferVariables.
constexpr int kVarContacts = 0;      // R, 1 byte an item
constexpr int kVarIntMemories = 1;   // M, 2 bytes
constexpr int kVarRealMemories = 2;  // D, 4 bytes
constexpr int kVarLongMemories = 3;  // L, 4 bytes

// The communication port: the one class of the communication stack that the acquisition
// program creates and calls. It reads from the configuration file whether it drives the line
// itself or talks through the Mox communication server, starts the worker thread, and offers
// the controller requests as synchronous operations that return catalog ids. It keeps the
// port state and a link state per station and reports their changes through its handler
// slots, which always run on the UI thread.
//
// Every operation runs on the UI thread. Changes that arise on other threads (modem state,
// server connection) arrive through the UI poster given at construction; the UI thread hands
// each posted message back to HandleUiMessage.
class TMplComPort : public TMoxThreadLayer {
 public:
  static constexpr int kStations = 1024;

  // Runs InitLink; its result becomes the last error.
  explicit TMplComPort(const char* configPath, TUiPoster poster = {});
  // Ends the worker and waits for it, then deletes the server client and the pool.
  ~TMplComPort() override;

  // Handler slots, empty at creation; they run on the UI thread.
  std::function<void(TMplComPort* port)> OnReady;
  std::function<void(TMplComPort* port)> OnLost;
  std::function<void(TMplComPort* port, int portState)> OnState;
  std::function<void(TMplComPort* port, int station, int linkState)> OnPlcState;
  std::function<void(TMplComPort* port, int station)> OnPlcFound;

  int OpenComm(const char* configPath);
  int CloseComm();
  void SetPortState(int portState);

  // One Mox transaction; `length` = request bytes in, reply bytes out.
  int Request(int station, int moxCommand, const void* request, int* length, char* reply,
              int maxReplyLength, int async = 0);
  // Mox 0x8C; `payload` = count byte + bytes; `length` = maximum reply in, reply bytes out.
  int SubCommand(int station, int subCommand, const std::uint8_t* payload, char* reply, int* length,
                 int async = 0);
  // Mox 0x98; kPlcInvalidCommand (a station that does not know the probe still answers) counts
  // as 0.
  int Probe(int station);
  int ProbeStation(int station, int unused = 0);
  // Mox 0x98; the raw result.
  int ProbeStatus(int station, int unused = 0);
  // Mox 0x86; `length` = bytes wanted (1..249) in, bytes received out. FIFO -1 (0xFFFF) reads
  // the FIFO descriptor block. A data FIFO read is never retried below the caller: the
  // controller moves its read position when it answers.
  int ReadFifo(int station, int fifo, char* reply, int* length, int async = 0);
  int ReadVariables(int station, int type, int firstItem, int itemCount, char* reply, int replyBytes,
                    int async = 0);
  int WriteVariables(int station, int type, int firstItem, int itemCount, const char* data,
                     int dataBytes, int async = 0);
  // Any number of items, in chunks of MAX_DATA_FRAME_LEN.
  int TransferVariables(int station, int type, int firstItem, int itemCount, void* buffer, bool write,
                        int async = 0);
  int ReadIntMemories(int station, int firstItem, int itemCount, std::int16_t* buffer, int async = 0);
  int WriteContacts(int station, int firstItem, int itemCount, const char* data, int async = 0);
  int WriteIntMemories(int station, int firstItem, int itemCount, const std::int16_t* data, int async = 0);
  int WriteRealMemories(int station, int firstItem, int itemCount, const std::int32_t* data, int async = 0);
  // Mox 0x82, in chunks of MAX_DATA_FRAME_LEN bytes.
  int ReadMemory(int station, std::uint16_t address, char* reply, int length, int async = 0);

  // Maps a modem state to a port state (UI thread).
  void ModemStateChanged(int modemState) override;
  // The server client's state handler; runs on the client's socket thread and only posts.
  void ServerStateChanged(int serverState);
  // A message posted through the UI poster: MSG_MOX_MODEM_STATE, MSG_PORT_STATE, MSG_MOX_DONE.
  // `form` is handed to OnReply of an asynchronous reply. False for any other message.
  bool HandleUiMessage(const TUiMessage& message, void* form = nullptr);

  int PortState() const { return portState_; }
  int LastError() const { return lastError_; }
  // The catalog text of LastError in the current language; a missing device is named by its
  // path. Empty while there is no failure.
  std::string LastErrorText() const;
  int AnsweredRequests() const { return answered_; }
  int LinkState(int station) const;
  bool IsServerMode() const { return serverMode_; }
  TMoxServerApi* ServerClient() const { return server_.get(); }
  const std::string& ConfigPath() const { return configPath_; }

 private:
  int InitLink(const char* configPath);
  void SetPlcState(int station, int linkState);

  bool serverMode_ = false;
  std::array<std::uint8_t, kStations> found_{};
  std::atomic<int> lastError_{-1};  // also written by the server client's socket thread
  std::string missingDevice_;       // the device path of the last open that found none
  int answered_ = 0;
  int portState_ = PORT_UNDEFINED;
  std::array<std::int32_t, kStations> linkStates_{};
  std::unique_ptr<TMoxServerApi> server_;
  // The client as the socket thread's state handler sees it: set once, before the client's
  // thread can report anything, and never written again (server_ is, by the destructor).
  TMoxServerApi* stateClient_ = nullptr;
  std::string configPath_;
};
