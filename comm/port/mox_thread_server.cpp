#include <algorithm>
#include <exception>

#include "comm/config/comm_config_file.h"
#include "comm/port/mox_thread.h"
#include "comm/port/mox_thread_way.h"
#include "comm/server/mox_server_api.h"
#include "comm/status/port_status.h"

namespace {

// Socket results of the server exchange are reported shifted, out of the socket thread's range
// into the worker's own.
constexpr StatusCode kSocketResultFirst = 16000;
constexpr StatusCode kSocketResultLast = 16999;
constexpr StatusCode kSocketResultShift = 3000;

bool IsForwardedCommand(std::int32_t command) {
  return command == MOX_CMD_OPEN || command == MOX_CMD_CLOSE || command == MOX_CMD_TRANSACTION ||
         command == MOX_CMD_REOPEN || command == MOX_CMD_CLOSE_LINK;
}

StatusCode ShiftSocketResult(StatusCode result) {
  return result >= kSocketResultFirst && result <= kSocketResultLast ? result + kSocketResultShift : result;
}

}  // namespace

// Server mode: the configuration commands run here, on a configuration of the worker's own; the
// link commands go to the Mox communication server as whole packets once their local part
// succeeded. No line is driven here.
class TMoxThread::ServerExchange final : public TMoxThread::Way {
 public:
  ServerExchange(TMoxThread& worker, TMoxServerApi& server) : Way(worker), server_(server) {}

  int Carry(TMoxDataPack& pack) override { return ForwardToServer(pack); }

 private:
  int ForwardToServer(TMoxDataPack& pack);
  int ExecuteServerCommand(TMoxDataPack& pack);
  StatusCode LoadConfig(const std::string& path, TCommConfig& config) override {
    return LoadCommConfigFile(path, config);
  }
  const TCommConfig& LiveConfig() const override { return live_; }

  TMoxServerApi& server_;
  TCommConfig live_{};  // the configuration last opened
};

std::unique_ptr<TMoxThread::Way> TMoxThread::MakeServerExchange() {
  return std::make_unique<ServerExchange>(*this, *server_);
}

int TMoxThread::ServerExchange::ExecuteServerCommand(TMoxDataPack& pack) {
  TMoxPacket& packet = pack.packet;
  switch (packet.command) {
    case MOX_CMD_OPEN: {
      // Loaded into a fresh record: a failed load leaves the live configuration as it was.
      worker_.configPath_ = pack.argText.data();
      TCommConfig loaded{};
      StatusCode result = LoadConfig(worker_.configPath_, loaded);
      if (result == 0) {
        live_ = loaded;
        worker_.shared_.Publish(loaded);
      }
      packet.timing = TimingBlockOf(live_);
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

int TMoxThread::ServerExchange::ForwardToServer(TMoxDataPack& pack) {
  TMoxPacket& packet = pack.packet;
  StatusCode result = RunCommand([&] { return ExecuteServerCommand(pack); });
  if (result == 0 && IsForwardedCommand(packet.command)) {
    auto timeoutMs = static_cast<std::uint32_t>(std::max(packet.timing.M_SERVER_TMO, 0));
    try {
      result = server_.ExchangePacket(packet, timeoutMs);
      if (result == 0) result = packet.result;
    } catch (const std::exception&) {
      result = kMoxServerNotActive;
    }
  }
  return ShiftSocketResult(result);
}
