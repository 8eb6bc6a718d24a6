#include "comm/port/mox_thread.h"

#include <algorithm>
#include <exception>

#include "comm/driver/emox.h"
#include "comm/link/mox_link_layer.h"
#include "comm/status/port_status.h"

TMoxThread::TMoxThread(TMoxServerApi* server, TMoxSharedConfig& shared, TUiPoster poster)
    : server_(server), shared_(shared), poster_(std::move(poster)) {
  thread_ = std::thread([this] { Execute(); });
  if (!startEvent_.Wait(kStartWaitMs)) startError_ = kMoxThreadStartFailed;
}

TMoxThread::~TMoxThread() { Terminate(); }

bool TMoxThread::PostRequest(TMoxDataPack* pack) {
  if (terminated_) return false;
  queue_.Post({MSG_MOX_REQUEST, pack});
  return true;
}

void TMoxThread::Terminate() {
  terminated_ = true;
  queue_.Post({MSG_MOX_QUIT, nullptr});
  if (thread_.joinable()) thread_.join();
}

void TMoxThread::Execute() {
  int startResult = IsServerMode() ? ServerStartup() : 0;
  link_ = std::make_unique<TMoxLinkLayer>();
  link_->OnModemStateChange = [this](TAscModemDrv* driver, int state) { PostModemState(driver, state); };
  // The queue exists with the object, so nothing posted from now on is lost.
  if (startResult != 0) startError_ = startResult;
  startEvent_.Set();

  while (!terminated_) {
    // Sleeps until a request arrives or the modem's answer poll is due; never polls.
    TMoxThreadMessage message;
    if (queue_.Wait(message, link_->ModemTimerWaitMs()) && message.msg == MSG_MOX_REQUEST &&
        message.pack != nullptr) {
      if (IsServerMode())
        ForwardToServer(message);
      else
        HandleRequest(message);
    }
    try {
      link_->ServiceModemTimer();
    } catch (const std::exception&) {
      // The poll sets the modem state itself on a failure of the line.
    }
  }

  if (IsServerMode()) ServerShutdown();
  link_->CloseLink();
  link_.reset();
}

void TMoxThread::HandleRequest(const TMoxThreadMessage& message) {
  TMoxDataPack& pack = *message.pack;
  pack.packet.result = RunCommand(pack);
  Reply(pack);
}

int TMoxThread::RunCommand(TMoxDataPack& pack) {
  // A command that throws still gets its reply at once, with the failure's catalog id.
  try {
    return IsServerMode() ? ExecuteServerCommand(pack) : ExecuteCommand(pack);
  } catch (const EMox& failure) {
    return StatusOfException(failure);
  } catch (const std::exception&) {
    return kMoxNotProcessed;
  }
}

void TMoxThread::Reply(TMoxDataPack& pack) {
  pack.Finish([this, &pack] {
    if (pack.packet.async == 0)
      pack.done.Set();
    else if (poster_)
      poster_({MSG_MOX_DONE, 0, &pack});
  });
}

void TMoxThread::ApplyTiming(const TMoxDataPack& pack) { SetTimingBlock(link_->LiveConfig(), pack.packet.timing); }

int TMoxThread::OpenLayer(const char* path, TMoxDataPack& pack) {
  StatusCode result = link_->OpenLink(path);
  if (result == 0) shared_.Publish(link_->LiveConfig());
  pack.packet.timing = TimingBlockOf(link_->LiveConfig());
  pack.statistics = link_->GetStatistics();
  return result;
}

int TMoxThread::ExecuteCommand(TMoxDataPack& pack) {
  TMoxPacket& packet = pack.packet;
  const char* text = pack.argText.data();
  switch (packet.command) {
    case MOX_CMD_OPEN:
      configPath_ = text;
      return OpenLayer(text, pack);
    case MOX_CMD_CLOSE:
    case MOX_CMD_CLOSE_LINK:
      return link_->CloseLink();
    case MOX_CMD_TRANSACTION: {
      ApplyTiming(pack);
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
      if (configPath_.empty()) return kMoxServerCommandFailed;
      return OpenLayer(configPath_.c_str(), pack);
    case MOX_CMD_RAW_FRAME: {
      ApplyTiming(pack);
      int length = std::clamp(packet.dataLength, 0, kMoxPacketDataSize);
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

int TMoxThread::ExecuteConfigCommand(TMoxDataPack& pack) {
  const char* path = pack.argText.data();
  switch (pack.packet.command) {
    case MOX_CMD_READ_CONFIG: {
      StatusCode result = link_->LoadCommConfig(path, pack.config);
      pack.packet.timing = TimingBlockOf(link_->LiveConfig());
      return result;
    }
    case MOX_CMD_WRITE_CONFIG:
      return link_->SaveCommConfig(path, pack.config);
    default:
      return link_->CheckCommConfig(pack.config);
  }
}

void TMoxThread::PostModemState(TAscModemDrv*, int state) {
  if (poster_) poster_({MSG_MOX_MODEM_STATE, state, nullptr});
}
