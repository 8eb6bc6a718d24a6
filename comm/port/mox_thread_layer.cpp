#include "comm/port/mox_thread_layer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "comm/config/comm_config_file.h"
#include "comm/driver/emox.h"
#include "comm/port/mox_thread.h"
#include "comm/status/link_status.h"
#include "comm/status/port_status.h"
#include "platform/fault_point.h"
#include "platform/tick.h"

TMoxThreadLayer::TMoxThreadLayer(TUiPoster poster) : poster_(std::move(poster)) { SetPoolSize(kPoolSize); }

TMoxThreadLayer::~TMoxThreadLayer() {
  StopWorker();
  SetPoolSize(0);
}

void TMoxThreadLayer::ModemStateChanged(int) {}

std::int32_t TMoxThreadLayer::GetRespTmo() const { return shared_.Timing().pcpsMoxRespTmo; }

std::int32_t TMoxThreadLayer::GetMaxDataFrameLen() const { return shared_.MaxDataFrameLen(); }

void TMoxThreadLayer::StartWorker(TMoxServerApi* server) {
  StopWorker();
  worker_ = std::make_unique<TMoxThread>(server, shared_, poster_);
  startError_ = worker_->StartError();
}

void TMoxThreadLayer::StopWorker() {
  worker_.reset();
  startError_ = -1;
}

bool TMoxThreadLayer::WorkerInServerMode() const { return worker_ != nullptr && worker_->IsServerMode(); }

std::uint32_t TMoxThreadLayer::RequestWaitMs(const TMoxTimingBlock& timing, bool serverMode, std::int32_t marginMs) {
  // Computed wide and clamped: a large M_SERVER_TMO or retry count must not wrap into a short wait.
  auto positive = [](std::int32_t v) { return static_cast<std::int64_t>(std::max(v, 0)); };
  std::int64_t wait = positive(timing.pcpsMoxRespTmo) * positive(timing.pcpsMoxComRetry);
  if (serverMode) wait += positive(timing.M_SERVER_TMO);
  std::int64_t margin = std::max(marginMs, 0);
  wait = wait == 0 ? 4 * margin : wait + margin;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(wait, std::numeric_limits<std::int32_t>::max()));
}

int TMoxThreadLayer::PostRequest(TMoxCommand command, TMoxDataPack* pack, int async) {
  if (startError_ != 0) {
    if (async) ReleasePack(pack);
    return startError_;
  }
  TMoxPacket& packet = pack->packet;
  packet.size = kMoxPacketSize;
  packet.sequence = ++sequence_;
  packet.command = command;
  packet.async = async;
  packet.result = kMoxNotProcessed;
  packet.abandoned = 0;
  packet.replyThreadId = replyThreadId_;
  packet.argument = 0;
  packet.resultPointer = 0;
  packet.timing = shared_.Timing();
  pack->statistics = nullptr;

  pack->HandOver();
  if (!worker_->PostRequest(pack)) {
    pack->Finish([] {});
    if (async) ReleasePack(pack);
    return OsErrorStatus(ECANCELED);
  }
  if (async) return 0;
  if (pack->done.Wait(RequestWaitMs(packet.timing, worker_->IsServerMode(), waitMarginMs_))) return packet.result;
  // Given up. A request the worker has not started never runs. One it runs is left to it, but a
  // configuration write is waited for: written after its caller went on, the file would undo
  // what the caller did next (a configuration put back, another write). Tests order the worker
  // against the give-up at the two hold points.
  platform::HoldPoint("request-wait-over");
  const TMoxDataPack::GivenUp fate = pack->GiveUp(command == MOX_CMD_WRITE_CONFIG);
  platform::HoldPoint("request-given-up");
  switch (fate) {
    case TMoxDataPack::GivenUp::Finished:
      return packet.result;
    case TMoxDataPack::GivenUp::Running:
      pack->done.Wait(platform::kInfinite);
      return packet.result;
    default:
      return kMoxThreadTimeout;
  }
}

template <class Fill, class Take>
int TMoxThreadLayer::RunRequest(TMoxCommand command, Fill&& fill, Take&& take) {
  try {
    TMoxDataPack* pack = AcquirePack();
    int result = fill(*pack);
    if (result == 0) result = PostRequest(command, pack, 0);
    if (result == 0) take(*pack);
    ReleasePack(pack);
    return result;
  } catch (const EMox& failure) {
    return failure.Ident;
  }
}

namespace {

int SetPath(TMoxDataPack& pack, const char* path) { return pack.SetArgText(path) ? 0 : kCfgFileNotAccessible; }

}  // namespace

int TMoxThreadLayer::OpenLink(const char* path) {
  return RunRequest(
      MOX_CMD_OPEN, [&](TMoxDataPack& pack) { return SetPath(pack, path); },
      [this](TMoxDataPack& pack) {
        shared_.SetTiming(pack.packet.timing);
        statistics_ = pack.statistics;
      });
}

int TMoxThreadLayer::CloseLink() {
  return RunRequest(MOX_CMD_CLOSE, [](TMoxDataPack&) { return 0; }, [](TMoxDataPack&) {});
}

int TMoxThreadLayer::ReadCommConfig(const char* path, TCommConfig* config) {
  if (config == nullptr) return kMoxNullPackage;
  // A failed read still hands out what the file holds (the keys read, defaults for the rest;
  // all defaults when there is no file to read), so that a dialog can mend the file.
  *config = DefaultCommConfig();
  try {
    TMoxDataPack* pack = AcquirePack();
    pack->config = *config;
    int result = SetPath(*pack, path);
    if (result == 0) result = PostRequest(MOX_CMD_READ_CONFIG, pack, 0);
    // A pack the worker still holds (the wait ran out) is not read.
    if (!pack->HeldByWorker()) {
      *config = pack->config;
      if (result == 0) shared_.SetTiming(TimingBlockOf(pack->config));
    }
    ReleasePack(pack);
    return result;
  } catch (const EMox& failure) {
    return failure.Ident;
  }
}

int TMoxThreadLayer::WriteCommConfig(const char* path, const TCommConfig* config) {
  if (config == nullptr) return kMoxNullPackage;
  return RunRequest(
      MOX_CMD_WRITE_CONFIG,
      [&](TMoxDataPack& pack) {
        pack.config = *config;
        return SetPath(pack, path);
      },
      [](TMoxDataPack&) {});
}

bool TMoxThreadLayer::ModemInUse() {
  if (WorkerInServerMode()) return false;
  bool inUse = false;
  RunRequest(
      MOX_CMD_GET_MODEM_STATE, [](TMoxDataPack&) { return 0; },
      [&](TMoxDataPack& pack) { inUse = pack.packet.parameter != 0; });
  return inUse;
}

int TMoxThreadLayer::Transaction(int station, int moxCommand, const void* request, int* length, char* reply,
                                 int maxReplyLength, int async) {
  int requestLength = length != nullptr ? *length : 0;
  if (requestLength < 0 || requestLength > kMoxPacketDataSize) return kLinkDataOverflow;
  if (requestLength > 0 && request == nullptr) return kMoxNullPackage;

  TMoxDataPack* pack = AcquirePack();
  TMoxPacket& packet = pack->packet;
  packet.station = station;
  packet.moxCommand = moxCommand;
  packet.maxReplyLength = maxReplyLength;
  packet.dataLength = requestLength;
  if (requestLength > 0) std::memcpy(packet.data, request, static_cast<std::size_t>(requestLength));
  packet.asyncTag0 = 0;
  packet.asyncTag1 = 0;
  if (async && requestLength >= 2) packet.asyncTag0 = packet.data[0] | (packet.data[1] << 8);
  if (async && requestLength > 2) packet.asyncTag1 = packet.data[2];
  pack->replyBuffer = reply;

  int result = PostRequest(MOX_CMD_TRANSACTION, pack, async);
  if (async && result == 0) return 0;  // DispatchReply releases the pack
  if (result == 0) {
    int replyLength = packet.dataLength;
    if (replyLength < 0 || replyLength > kMoxPacketDataSize || replyLength > std::max(maxReplyLength, 0)) {
      result = kLinkBufferLength;
    } else if (replyLength > 0 && reply == nullptr) {
      result = kMoxNullPackage;
    } else {
      if (replyLength > 0) std::memcpy(reply, packet.data, static_cast<std::size_t>(replyLength));
      if (length != nullptr) *length = replyLength;
    }
  }
  // A failed post of an asynchronous request has released the pack already.
  if (!async) ReleasePack(pack);
  return result;
}

int TMoxThreadLayer::DispatchReply(TMoxDataPack* pack, void* form) {
  const TMoxPacket& packet = pack->packet;
  int result = -1;
  switch (packet.moxCommand & 0xFF) {
    case 0x90:
      if (OnReadR) result = OnReadR(packet, packet.asyncTag0, packet.asyncTag1);
      break;
    case 0x91:
      if (OnReadM) result = OnReadM(packet, packet.asyncTag0, packet.asyncTag1);
      break;
    case 0x92:
      if (OnReadD) result = OnReadD(packet, packet.asyncTag0, packet.asyncTag1);
      break;
    default:
      if (OnReply) result = OnReply(packet, form);
      break;
  }
  ReleasePack(pack);
  return result;
}

TMoxDataPack* TMoxThreadLayer::AcquirePack() {
  TMoxDataPack* pack = TakePack(free_);
  pack->done.Reset();
  // Nothing of the last request carries over: its lengths (a failed reply leaves the request's
  // length) would otherwise be checked against this request's reply.
  TMoxPacket& packet = pack->packet;
  packet.station = 0;
  packet.moxCommand = 0;
  packet.maxReplyLength = 0;
  packet.dataLength = 0;
  packet.parameter = 0;
  packet.asyncTag0 = 0;
  packet.asyncTag1 = 0;
  PutPack(busy_, pack);
  return pack;
}

void TMoxThreadLayer::ReleasePack(TMoxDataPack* pack) {
  auto end = busy_.begin() + poolSize_;
  auto entry = std::find(busy_.begin(), end, pack);
  if (pack == nullptr || entry == end) throw EMox(kMoxNoPackAvailable, 0);
  *entry = nullptr;
  PutPack(free_, pack);
}

TMoxDataPack* TMoxThreadLayer::TakePack(PackList& list) {
  // A pack given up on a time-out waits in the free list until the worker has handed it back.
  for (auto& entry : list) {
    if (entry != nullptr && !entry->HeldByWorker()) {
      TMoxDataPack* pack = entry;
      entry = nullptr;
      return pack;
    }
  }
  throw EMox(kMoxNoPackAvailable, 0);
}

void TMoxThreadLayer::PutPack(PackList& list, TMoxDataPack* pack) {
  auto entry = std::find(list.begin(), list.end(), nullptr);
  if (entry == list.end()) throw EMox(kMoxPoolListFull, 0);
  *entry = pack;
}

void TMoxThreadLayer::DeletePacks(PackList& list) {
  for (auto& entry : list) {
    if (entry == nullptr) continue;
    entry->packet.abandoned = 1;
    delete entry;
    entry = nullptr;
  }
}

void TMoxThreadLayer::SetPoolSize(int n) {
  DeletePacks(free_);
  DeletePacks(busy_);
  poolSize_ = std::clamp(n, 0, kPoolSize);
  for (int i = 0; i < poolSize_; ++i) free_[static_cast<std::size_t>(i)] = new TMoxDataPack;
}
