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
// A posted pack belongs to the worker until the worker finishes it. The UI thread that gives up
// waiting (kMoxThreadTimeout) abandons the pack: the worker then sends no reply and hands the pack
// back when it is done, and only then may the pool give it to another request.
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
