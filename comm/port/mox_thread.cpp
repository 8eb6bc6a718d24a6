/*
 * Runs the per-port worker thread. The constructor starts Execute, which builds the request Way
 * (LocalLink when no server client was given, ServerExchange otherwise), sets the start event and
 * then loops on the message queue. Each MSG_MOX_REQUEST is claimed with Start, carried out by the
 * Way's Carry and ended by Reply. Between requests, the Way's IdleWaitMs bounds the queue wait,
 * and its Idle runs on every wake-up. LocalLink maps each command to its link-layer call and sends
 * the configuration commands to the shared ExecuteConfigCommand.
 */
#include "comm/port/mox_thread.h"

#include <algorithm>
#include <exception>

#include "comm/config/comm_config_file.h"
#include "comm/link/mox_link_layer.h"
#include "comm/port/mox_thread_way.h"
#include "comm/status/port_status.h"
#include "platform/fault_point.h"

// Local mode: the worker's own link layer, with the serial port, the modem and the Ethernet
// channels, runs every command.
class TMoxThread::LocalLink final : public TMoxThread::Way {
 public:
  // The link layer reports modem changes through this callback, and PostModemState forwards only
  // the state to the UI thread.
  explicit LocalLink(TMoxThread& worker) : Way(worker), link_(std::make_unique<TMoxLinkLayer>()) {
    link_->OnModemStateChange = [&worker](TAscModemDrv* driver, int state) { worker.PostModemState(driver, state); };
  }
  // This runs on the worker thread, because Execute destroys way_ before the thread returns, so
  // the line is closed by the same thread that drove it.
  ~LocalLink() override { link_->CloseLink(); }

  int Carry(TMoxDataPack& pack) override {
    return RunCommand([&] { return ExecuteCommand(pack); });
  }
  // Sleeps until the modem's answer poll is due; never polls.
  std::uint32_t IdleWaitMs() const override { return link_->ModemTimerWaitMs(); }
  void Idle() override {
    try {
      link_->ServiceModemTimer();
    } catch (const std::exception&) {
      // The poll sets the modem state itself on a failure of the line.
    }
  }

 private:
  int ExecuteCommand(TMoxDataPack& pack);
  // The timing block the UI thread sent with the request replaces the live configuration's timing,
  // so each line command runs with the caller's time-outs.
  void ApplyTiming(const TMoxDataPack& pack) { SetTimingBlock(link_->LiveConfig(), pack.packet.timing); }
  int OpenLayer(const char* path, TMoxDataPack& pack);
  StatusCode LoadConfig(const std::string& path, TCommConfig& config) override {
    return link_->LoadCommConfig(path, config);
  }
  const TCommConfig& LiveConfig() const override { return link_->LiveConfig(); }

  std::unique_ptr<TMoxLinkLayer> link_;
};

TMoxThread::TMoxThread(TMoxServerApi* server, TMoxSharedConfig& shared, TUiPoster poster)
    : server_(server), shared_(shared), poster_(std::move(poster)) {
  thread_ = std::thread([this] { Execute(); });
  // A start slower than kStartWaitMs only records kMoxThreadStartFailed; the thread is not stopped
  // and may still come up later.
  if (!startEvent_.Wait(kStartWaitMs)) startError_ = kMoxThreadStartFailed;
}

TMoxThread::~TMoxThread() { Terminate(); }

bool TMoxThread::PostRequest(TMoxDataPack* pack) {
  // Once terminated_ is set, the worker leaves its loop at the next check, so a pack posted after
  // that could stay unserved.
  if (terminated_) return false;
  queue_.Post({MSG_MOX_REQUEST, pack});
  return true;
}

void TMoxThread::Terminate() {
  // The flag is set before the quit message so that the woken worker sees it at its loop check;
  // the quit message itself only ends the wait.
  terminated_ = true;
  queue_.Post({MSG_MOX_QUIT, nullptr});
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<TMoxThread::Way> TMoxThread::MakeLocalLink() { return std::make_unique<LocalLink>(*this); }

void TMoxThread::Execute() {
  way_ = IsServerMode() ? MakeServerExchange() : MakeLocalLink();
  // The queue exists with the object, so nothing posted from now on is lost.
  startEvent_.Set();

  while (!terminated_) {
    TMoxThreadMessage message;
    // A timed-out wait, the quit message and a request without a pack all go straight to Idle;
    // terminated_ is read again only after Idle.
    if (queue_.Wait(message, way_->IdleWaitMs()) && message.msg == MSG_MOX_REQUEST && message.pack != nullptr)
      HandleRequest(message);
    way_->Idle();
  }
  way_.reset();
}

void TMoxThread::HandleRequest(const TMoxThreadMessage& message) {
  TMoxDataPack& pack = *message.pack;
  if (!pack.Start()) return;  // its caller gave up before its turn
  pack.packet.result = way_->Carry(pack);
  Reply(pack);
}

void TMoxThread::Reply(TMoxDataPack& pack) {
  // The notice goes to the pack's Finish. A synchronous caller wakes on done. An asynchronous
  // reply reaches the UI thread as MSG_MOX_DONE carrying the pack, and it is dropped when no
  // poster was given.
  pack.Finish([this, &pack] {
    if (pack.packet.async == 0)
      pack.done.Set();
    else if (poster_)
      poster_({MSG_MOX_DONE, 0, &pack});
  });
}

void TMoxThread::PostModemState(TAscModemDrv*, int state) {
  if (poster_) poster_({MSG_MOX_MODEM_STATE, state, nullptr});
}

int TMoxThread::Way::ExecuteConfigCommand(TMoxDataPack& pack) {
  const char* path = pack.argText.data();
  switch (pack.packet.command) {
    // The file is loaded into the pack's config, but the timing sent back is the live
    // configuration's, not the file's.
    case MOX_CMD_READ_CONFIG: {
      StatusCode result = LoadConfig(path, pack.config);
      pack.packet.timing = TimingBlockOf(LiveConfig());
      return result;
    }
    case MOX_CMD_WRITE_CONFIG:
      platform::HoldPoint("config-save");
      return SaveCommConfigFile(path, pack.config);
    default:
      return CheckCommConfig(pack.config);
  }
}

int TMoxThread::LocalLink::OpenLayer(const char* path, TMoxDataPack& pack) {
  StatusCode result = link_->OpenLink(path);
  // Only a successful open publishes to the values the UI thread reads; the timing and statistics
  // go back in the pack either way.
  if (result == 0) worker_.shared_.Publish(link_->LiveConfig());
  pack.packet.timing = TimingBlockOf(link_->LiveConfig());
  pack.statistics = link_->GetStatistics();
  return result;
}

int TMoxThread::LocalLink::ExecuteCommand(TMoxDataPack& pack) {
  TMoxPacket& packet = pack.packet;
  const char* text = pack.argText.data();
  switch (packet.command) {
    case MOX_CMD_OPEN:
      // The path is kept even when the open fails, so a later MOX_CMD_REOPEN retries the same
      // file.
      worker_.configPath_ = text;
      return OpenLayer(text, pack);
    case MOX_CMD_CLOSE:
    case MOX_CMD_CLOSE_LINK:
      return link_->CloseLink();
    case MOX_CMD_TRANSACTION: {
      ApplyTiming(pack);
      // Both lengths are clamped into 0..kMoxPacketDataSize; for example, a dataLength of -5 sends
      // 0 bytes. The request and the reply share packet.data, and dataLength changes only on
      // success.
      int length = std::clamp(packet.dataLength, 0, kMoxPacketDataSize);
      int maxReply = std::clamp(packet.maxReplyLength, 0, kMoxPacketDataSize);
      StatusCode result = link_->Transaction(packet.station, packet.moxCommand & 0xFF, packet.data, &length,
                                             packet.data, maxReply);
      if (result == 0) packet.dataLength = length;
      return result;
    }
    case MOX_CMD_READ_CONFIG:
    case MOX_CMD_WRITE_CONFIG:
    case MOX_CMD_CHECK_CONFIG:
      return ExecuteConfigCommand(pack);
    case MOX_CMD_RESET_PORT:
      link_->ResetPort();
      return 0;
    case MOX_CMD_DIAL:
      ApplyTiming(pack);
      return link_->Dial(text);
    case MOX_CMD_HANG_UP:
      ApplyTiming(pack);
      return link_->HangUp();
    case MOX_CMD_MODEM_CHECK:
      ApplyTiming(pack);
      return link_->CheckModem();
    case MOX_CMD_MODEM_RESET:
      ApplyTiming(pack);
      return link_->ResetModem();
    case MOX_CMD_MODEM_POLL: {
      ApplyTiming(pack);
      bool connected = false;
      StatusCode result = link_->PollModem(&connected);
      packet.parameter = connected ? 1 : 0;
      return result;
    }
    case MOX_CMD_GET_RTS:
      packet.parameter = link_->RtsState() ? 1 : 0;
      return 0;
    case MOX_CMD_SET_RTS:
      link_->SetRts(packet.parameter != 0);
      return 0;
    case MOX_CMD_GET_MODEM_STATE:
      packet.parameter = link_->ModemState();
      return 0;
    case MOX_CMD_SET_MODEM_STATE:
      return link_->SetModemState(packet.parameter);
    case MOX_CMD_AUTO_ANSWER:
      return link_->SetAutoAnswer(packet.parameter != 0);
    case MOX_CMD_CLEAR_STATISTICS:
      link_->ClearStatistics();
      return 0;
    case MOX_CMD_REOPEN:
      // Without an earlier MOX_CMD_OPEN there is no path to reopen.
      if (worker_.configPath_.empty()) return kMoxServerCommandFailed;
      return OpenLayer(worker_.configPath_.c_str(), pack);
    case MOX_CMD_RAW_FRAME: {
      ApplyTiming(pack);
      int length = std::clamp(packet.dataLength, 0, kMoxPacketDataSize);
      // Unlike a transaction, this reply may fill the whole data area, because maxReplyLength is
      // not used.
      StatusCode result = link_->RawTransaction(packet.data, &length, packet.data, kMoxPacketDataSize);
      if (result == 0) packet.dataLength = length;
      return result;
    }
    case MOX_CMD_SET_STATION_ID:
      link_->SetStationId(packet.data);
      return 0;
    default:
      return kMoxInvalidCommand;
  }
}
