#pragma once
#include <cstdint>
#include <mutex>

#include "comm/config/comm_config.h"
#include "comm/port/mox_packet.h"
#include "platform/sync.h"

struct TLinkStatistics;

// One pooled request, created and deleted only by the pool of TMoxThreadLayer.
//
// A posted pack belongs to the worker until the worker finishes it. The UI thread that gives up
// waiting (19094) abandons the pack: the worker then sends no reply and hands the pack back when
// it is done, and only then may the pool give it to another request.
class TMoxDataPack {
 public:
  TMoxDataPack() = default;
  TMoxDataPack(const TMoxDataPack&) = delete;
  TMoxDataPack& operator=(const TMoxDataPack&) = delete;

  std::int32_t reserved = 0;
  TCommConfig config{};  // commands MOX_CMD_READ_CONFIG and MOX_CMD_WRITE_CONFIG
  TMoxPacket packet{};
  platform::Event done{false};  // auto reset: the worker's reply to a waiting caller

  // What the packet's pointer slots mean in this process.
  const char* argText = nullptr;                // configuration path (0, 3, 4), phone number (7)
  const TCommConfig* argConfig = nullptr;       // record to check (5); the live record after 0 in server mode
  char* replyBuffer = nullptr;                  // the caller's reply buffer (2)
  const TLinkStatistics* statistics = nullptr;  // returned by MOX_CMD_OPEN (null in server mode)

  // UI thread, before posting: the worker holds the pack from now on.
  void HandOver();
  // UI thread, after its wait ran out: true when the worker still holds the pack (it is then
  // abandoned); false when the worker finished meanwhile and the result stands.
  bool Abandon();
  // Worker, when the command is done: replies through `reply` (run under the pack's lock, so
  // an abandoning caller never races it) unless the pack was abandoned, then hands it back.
  template <class Reply>
  void Finish(Reply&& reply) {
    std::lock_guard lock(holderLock_);
    if (holder_ == Holder::Worker) reply();
    holder_ = Holder::Pool;
  }
  // True while the worker holds the pack.
  bool HeldByWorker() const;

 private:
  enum class Holder { Pool, Worker, Abandoned };
  mutable std::mutex holderLock_;
  Holder holder_ = Holder::Pool;
};
