#include "comm/port/mox_thread.h"

#include <algorithm>
#include <exception>

#include "comm/config/comm_config.h"
#include "comm/link/mox_link_layer.h"
#include "comm/server/mox_server_api.h"
#include "comm/status/port_status.h"

namespace {

bool IsForwardedCommand(std::int32_t command) {
  return command == MOX_CMD_OPEN || command == MOX_CMD_CLOSE || command == MOX_CMD_TRANSACTION ||
         command == MOX_CMD_REOPEN || command == MOX_CMD_CLOSE_LINK;
}

// Socket results of the server exchange (16000..16999) are reported 3000 higher.
StatusCode ShiftSocketResult(StatusCode result) {
  return result >= 16000 && result <= 16999 ? result + 3000 : result;
}

}  // namespace

int TMoxThread::ExecuteServerCommand(TMoxDataPack& pack) {
  TMoxPacket& packet = pack.packet;
  switch (packet.command) {
    case MOX_CMD_OPEN: {
      // Loaded into a fresh record: a failed load leaves the live configuration as it was.
      configPath_ = pack.argText.data();
      TCommConfig loaded{};
      StatusCode result = link_->LoadCommConfig(configPath_, loaded);
      if (result == 0) {
        link_->LiveConfig() = loaded;
        shared_.Publish(loaded);
      }
      packet.timing = TimingBlockOf(link_->LiveConfig());
      pack.statistics = nullptr;
      return result;
    }
    case MOX_CMD_CLOSE:
    case MOX_CMD_TRANSACTION:
    case MOX_CMD_REOPEN:
    case MOX_CMD_CLOSE_LINK:
      return 0;
    case MOX_CMD_READ_CONFIG:
    case MOX_CMD_WRITE_CONFIG:
    case MOX_CMD_CHECK_CONFIG:
      return ExecuteConfigCommand(pack);
    default:
      return kMoxInvalidCommand;
  }
}

void TMoxThread::ForwardToServer(const TMoxThreadMessage& message) {
  TMoxDataPack& pack = *message.pack;
  TMoxPacket& packet = pack.packet;
  StatusCode result = RunCommand(pack);
  if (result == 0 && IsForwardedCommand(packet.command)) {
    auto timeoutMs = static_cast<std::uint32_t>(std::max(packet.timing.M_SERVER_TMO, 0));
    try {
      result = server_->ExchangePacket(packet, timeoutMs);
      if (result == 0) result = packet.result;
    } catch (const std::exception&) {
      result = kMoxServerNotActive;
    }
  }
  packet.result = ShiftSocketResult(result);
  Reply(pack);
}
