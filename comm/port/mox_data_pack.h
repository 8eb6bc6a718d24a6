#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "comm/config/comm_config.h"
#include "comm/server/mox_packet.h"
#include "platform/sync.h"

struct TLinkStatistics;

// One pooled request, created and deleted only by the pool of TMoxThreadLayer.
//
// A posted pack belongs to the worker until the worker finishes it. A caller whose wait ran out
// (kMoxThreadTimeout) gives the request up: one the worker has not started is withdrawn and never
// runs; one it is carrying out is abandoned (the worker sends no reply) or waited for to its end.
// A pack goes back to the pool only once the worker is done with it.
class TMoxDataPack {
 public:
  static constexpr std::size_t kPackTextSize = 4096;

  TMoxDataPack() = default;
  TMoxDataPack(const TMoxDataPack&) = delete;
  TMoxDataPack& operator=(const TMoxDataPack&) = delete;

  std::int32_t reserved = 0;
  TCommConfig config{};  // commands MOX_CMD_READ_CONFIG and MOX_CMD_WRITE_CONFIG
  TMoxPacket packet{};
  platform::Event done{false};  // auto reset: the worker's reply to a waiting caller

  // The argument of the packet's pointer slot, held in the pack itself: the worker may still
  // read it after its caller gave up waiting. A configuration path (commands 0, 3, 4) or a
  // telephone number (7), NUL-terminated; command 5 checks `config`.
  std::array<char, kPackTextSize> argText{};
  // Returned by MOX_CMD_OPEN in local mode: the link layer's statistics block.
  const TLinkStatistics* statistics = nullptr;
  // The caller's reply buffer of an asynchronous transaction (UI thread only).
  char* replyBuffer = nullptr;

  // Copies `text` into argText; false when it does not fit.
  bool SetArgText(const char* text);

  // What became of a request its caller gave up on.
  enum class GivenUp {
    Finished,   // the worker finished it meanwhile: the result stands
    Withdrawn,  // it had not started and never will
    Abandoned,  // the worker runs it on and sends no reply
    Running,    // the worker runs it on and replies as usual (the caller waits on)
  };

  // UI thread, before posting: the worker holds the pack from now on.
  void HandOver();
  // Worker, when it takes the pack from its queue: true when the request is to be carried out;
  // false when its caller withdrew it (the pack is then handed back).
  bool Start();
  // UI thread, after its wait ran out. A request the worker is running is abandoned, or with
  // `waitWhileRunning` left running for the caller to wait for its reply.
  GivenUp GiveUp(bool waitWhileRunning);
  // Worker, when the command is done: replies through `reply` (run under the pack's lock, so
  // a caller giving up never races it) unless the pack was abandoned, then hands it back.
  template <class Reply>
  void Finish(Reply&& reply) {
    std::lock_guard lock(holderLock_);
    if (holder_ == Holder::Running) reply();
    holder_ = Holder::Pool;
  }
  // True while the worker holds the pack (queued, running or withdrawn but not yet dropped).
  bool HeldByWorker() const;

 private:
  enum class Holder { Pool, Queued, Running, Abandoned, Withdrawn };
  mutable std::mutex holderLock_;
  Holder holder_ = Holder::Pool;
};
