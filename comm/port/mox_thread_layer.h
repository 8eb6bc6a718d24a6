#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "comm/config/comm_config.h"
#include "comm/port/mox_data_pack.h"
#include "comm/port/mox_packet.h"
#include "comm/port/mox_shared_config.h"
#include "comm/port/ui_poster.h"
#include "shared/status_code.h"

class TMoxThread;
class TMoxServerApi;
struct TLinkStatistics;

// The UI-thread front end of the communication stack: fills one pooled request pack per
// request, posts it to the worker thread and, for a synchronous request, waits for the
// worker's result. Requests are issued on one thread (the UI thread), one at a time; the pool
// holds 30 packs made once, so a request allocates nothing.
class TMoxThreadLayer {
 public:
  static constexpr int kPoolSize = 30;
  static constexpr std::int32_t kWaitMarginMs = 4000;

  using ReplyHandler = std::function<int(const TMoxPacket& packet, void* form)>;
  using ReadHandler = std::function<int(const TMoxPacket& packet, std::uint32_t tag0, std::uint32_t tag1)>;

  explicit TMoxThreadLayer(TUiPoster poster = {});
  // The worker must already be gone.
  virtual ~TMoxThreadLayer();
  TMoxThreadLayer(const TMoxThreadLayer&) = delete;
  TMoxThreadLayer& operator=(const TMoxThreadLayer&) = delete;

  // A modem state change of the worker, on the UI thread; nothing here.
  virtual void ModemStateChanged(int modemState);

  // Asynchronous reply slots (DispatchReply).
  ReplyHandler OnReply;
  ReadHandler OnReadR;
  ReadHandler OnReadM;
  ReadHandler OnReadD;

  // pcpsMoxRespTmo of the worker's live configuration.
  std::int32_t GetRespTmo() const;
  // MAX_DATA_FRAME_LEN of the worker's live configuration.
  std::int32_t GetMaxDataFrameLen() const;

  int OpenLink(const char* path);
  int CloseLink();
  // Fills `config` from the file. On a failure `config` holds what the file holds: the keys
  // the load read, defaults for the others (all defaults when the file could not be read).
  int ReadCommConfig(const char* path, TCommConfig* config);
  int WriteCommConfig(const char* path, const TCommConfig* config);
  bool ModemInUse();
  // One Mox transaction; `length` holds the request length in and the reply length out.
  int Transaction(int station, int moxCommand, const void* request, int* length, char* reply,
                  int maxReplyLength, int async);
  // Posts `pack` with `command` and, when synchronous, waits for its result.
  int PostRequest(TMoxCommand command, TMoxDataPack* pack, int async);
  // Hands an asynchronous reply (MSG_MOX_DONE) to its slot and releases the pack.
  int DispatchReply(TMoxDataPack* pack, void* form);

  // The pool. AcquirePack throws EMox 19091 when no pack is free.
  TMoxDataPack* AcquirePack();
  void ReleasePack(TMoxDataPack* pack);
  void SetPoolSize(int n);

  // The wait of a synchronous request for the given timing block, in ms: the reply time-out
  // times the tries (plus the server's time-out in server mode) plus the margin, or four
  // margins when nothing is loaded yet; clamped, never wrapped.
  static std::uint32_t RequestWaitMs(const TMoxTimingBlock& timing, bool serverMode,
                                     std::int32_t marginMs = kWaitMarginMs);
  // The margin of every wait beyond the worker's own time-outs.
  void SetWaitMargin(std::int32_t ms) { waitMarginMs_ = ms; }

  // The statistics block returned by the last successful open (null in server mode).
  const TLinkStatistics* Statistics() const { return statistics_; }
  int StartError() const { return startError_; }
  std::uint32_t LastSequence() const { return sequence_; }
  bool HasWorker() const { return worker_ != nullptr; }

 protected:
  // Starts the worker (null server client: local mode); the start error becomes its result.
  void StartWorker(TMoxServerApi* server);
  // Ends the worker and waits for it.
  void StopWorker();
  bool WorkerInServerMode() const;
  const TUiPoster& UiPoster() const { return poster_; }

 private:
  using PackList = std::array<TMoxDataPack*, kPoolSize>;
  // One synchronous request on a pack of its own: `fill` prepares the pack and returns 0 (or
  // the failure that stops the request), `take` reads the reply (on success); a pool failure
  // becomes its id.
  template <class Fill, class Take>
  int RunRequest(TMoxCommand command, Fill&& fill, Take&& take);
  TMoxDataPack* TakePack(PackList& list);
  void PutPack(PackList& list, TMoxDataPack* pack);
  void DeletePacks(PackList& list);

  int poolSize_ = 0;
  std::uint32_t sequence_ = 0;
  PackList free_{};
  PackList busy_{};
  const TLinkStatistics* statistics_ = nullptr;
  std::uint32_t replyThreadId_ = 0;
  std::int32_t waitMarginMs_ = kWaitMarginMs;
  int startError_ = -1;
  TUiPoster poster_;
  TMoxSharedConfig shared_;
  std::unique_ptr<TMoxThread> worker_;
};
