#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "comm/port/mox_data_pack.h"
#include "comm/port/mox_shared_config.h"
#include "comm/port/ui_poster.h"
#include "platform/sync.h"
#include "platform/thread_queue.h"
#include "shared/status_code.h"

class TAscModemDrv;
class TMoxServerApi;

// The private thread message of a request: UI thread to worker, with its pack.
constexpr std::uint32_t MSG_MOX_REQUEST = 49554;

// A message of the worker's queue: MSG_MOX_REQUEST with its pack, or the request to end.
struct TMoxThreadMessage {
  std::uint32_t msg = 0;
  TMoxDataPack* pack = nullptr;
};

// The communication worker: one per port. In local mode it owns the Mox link layer and with it
// the serial port, the modem and the Ethernet channels, and runs every worker command itself;
// in server mode it runs the configuration commands itself and forwards the link commands as
// whole packets to the Mox communication server. It serves one request at a time.
//
// Idle, it sleeps on its queue and, while the modem's answer poll runs, until the poll is due.
class TMoxThread {
 public:
  static constexpr std::uint32_t kStartWaitMs = 2000;
  static constexpr std::uint32_t MSG_MOX_QUIT = 0;

  // Starts the thread and waits for it to come up (start error kMoxThreadStartFailed when it does
  // not within kStartWaitMs). `server` null: local mode; the mode is fixed for the thread's life.
  // The worker publishes its configuration values into `shared` and posts modem state changes and
  // asynchronous replies through `poster`.
  TMoxThread(TMoxServerApi* server, TMoxSharedConfig& shared, TUiPoster poster);
  // Ends the thread and waits for it.
  ~TMoxThread();
  TMoxThread(const TMoxThread&) = delete;
  TMoxThread& operator=(const TMoxThread&) = delete;

  bool IsServerMode() const { return server_ != nullptr; }
  int StartError() const { return startError_; }
  // Posts MSG_MOX_REQUEST with the pack; false once the thread is ending.
  bool PostRequest(TMoxDataPack* pack);
  // Asks the thread to end and waits for it.
  void Terminate();

 private:
  // How a request is carried out, chosen once when the thread starts: on the worker's own link
  // layer (LocalLink, mox_thread.cpp) or through the Mox communication server (ServerExchange,
  // mox_thread_server.cpp). The base is in mox_thread_way.h.
  class Way;
  class LocalLink;
  class ServerExchange;
  std::unique_ptr<Way> MakeLocalLink();
  std::unique_ptr<Way> MakeServerExchange();

  void Execute();
  // Serves one request on the way chosen and replies.
  void HandleRequest(const TMoxThreadMessage& message);
  void Reply(TMoxDataPack& pack);
  void PostModemState(TAscModemDrv* driver, int state);

  TMoxServerApi* server_;
  std::string configPath_;
  platform::Event startEvent_{true};
  std::unique_ptr<Way> way_;
  std::atomic<int> startError_{0};
  TMoxSharedConfig& shared_;
  TUiPoster poster_;
  platform::ThreadQueue<TMoxThreadMessage> queue_;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};
