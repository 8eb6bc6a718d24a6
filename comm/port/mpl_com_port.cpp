/*
 * Drives one communication port on top of TMoxThreadLayer. InitLink reads the configuration to
 * choose local or server mode, builds the server client when the server keys are usable and starts
 * the worker; OpenComm and CloseComm then open and close the link. portState_ changes only through
 * SetPortState, which fires the callbacks. Modem and server state changes reach it as UI messages
 * handled by HandleUiMessage. The per-station link states and the last failure are kept for
 * callers and LastErrorText.
 */
#include "comm/port/mpl_com_port.h"

#include "comm/config/comm_config_file.h"
#include "comm/driver/modem_state.h"
#include "comm/net/ip_address.h"
#include "comm/server/mox_server_api.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "shared/catalog_messages.h"

namespace {

// The device path of the serial line that a configuration file names.
std::string DeviceOfConfig(const char* configPath) {
  TCommConfig config;
  ClearCommConfig(config);
  LoadCommConfigFile(configPath != nullptr ? configPath : "", config);
  return platform::ComDevicePath(LinePortNumber(config));
}

}  // namespace

TMplComPort::TMplComPort(const char* configPath, TUiPoster poster) : TMoxThreadLayer(std::move(poster)) {
  lastError_ = InitLink(configPath);
}

TMplComPort::~TMplComPort() {
  // The worker may still talk to the server client: it goes first.
  StopWorker();
  server_.reset();
}

int TMplComPort::InitLink(const char* configPath) {
  serverMode_ = false;
  found_.fill(0);
  linkStates_.fill(LINK_UNDEFINED);
  std::string path = configPath != nullptr ? configPath : "";
  // A missing file returns before any worker starts, so the base's start error stays -1 and every
  // later request fails with it.
  if (!platform::FileExists(path)) return kCfgSaveFileNotFound;

  // Only the server keys count here: whatever else the load finds wrong is the worker's to
  // report when the link opens.
  TCommConfig config;
  ClearCommConfig(config);
  LoadCommConfigFile(path, config);
  serverMode_ = config.M_USE_MOX_SERVER != 0;
  StatusCode failure = 0;
  if (serverMode_) {
    std::string host;
    std::uint32_t ip = 0;
    if (config.M_SERVER_PORT < 1 || config.M_SERVER_PORT > 65535) {
      failure = kCfgServerPortMissing;  // never cut to another port
    } else if (config.M_SERVER_IPADD[0] != '\0') {
      failure = ParseIpAddress(config.M_SERVER_IPADD, &ip);
    } else {
      host = config.M_SERVER_HOST_NAME;
      if (host.empty()) failure = kMoxServerHostInvalid;
    }
    // With a bad server key no client is built, so the worker below starts in local mode while
    // serverMode_ stays set; OpenComm then fails with kMoxServerSocketOpen.
    if (failure == 0) {
      server_ = std::make_unique<TMoxServerApi>();
      stateClient_ = server_.get();
      server_->OnStateChange = [this](TServerState state) { ServerStateChanged(state); };
      server_->HostName = host;
      server_->IpAddress = ip;
      server_->Port = static_cast<std::uint16_t>(config.M_SERVER_PORT);
    }
  }
  StartWorker(server_.get());
  return failure != 0 ? failure : StartError();
}

int TMplComPort::OpenComm(const char* configPath) {
  int result;
  if (!serverMode_) {
    result = OpenLink(configPath);
    // A nonzero modem state from GET_MODEM_STATE means a modem is in use, so the port waits for
    // its connection instead of becoming ready.
    if (result == 0) SetPortState(ModemInUse() ? PORT_WAITING : PORT_READY);
  } else if (!server_) {
    result = kMoxServerSocketOpen;
  } else {
    // The port state follows the server connection (ServerStateChanged).
    result = server_->Connect();
    if (result == 0) result = OpenLink(configPath);
  }
  if (result != 0) {
    lastError_ = result;
    // The device path is read from the file now, so that LastErrorText can fill its message
    // parameter.
    if (result == kMoxDeviceMissing) missingDevice_ = DeviceOfConfig(configPath);
    SetPortState(PORT_ERROR);
  } else {
    configPath_ = configPath != nullptr ? configPath : "";
  }
  return result;
}

std::string TMplComPort::LastErrorText() const {
  const int failure = lastError_;
  if (failure == 0) return {};
  if (failure == kMoxDeviceMissing) SetMessageParam(0, missingDevice_);
  return MessageText(failure);
}

int TMplComPort::CloseComm() {
  int result = CloseLink();
  // In server mode, the result of the disconnect replaces that of the link close.
  if (serverMode_ && server_) result = server_->Disconnect();
  SetPortState(result == 0 ? PORT_CLOSED : PORT_ERROR);
  return result;
}

void TMplComPort::SetPortState(int portState) {
  if (portState == portState_) return;
  int previous = portState_;
  portState_ = portState;
  // Leaving READY marks every found station undefined and then reports the loss, before OnReady
  // and OnState for the new state.
  if (previous == PORT_READY) {
    for (int station = 0; station < kStations; ++station)
      if (found_[static_cast<std::size_t>(station)] != 0) SetPlcState(station, LINK_UNDEFINED);
    if (OnLost) OnLost(this);
  }
  if (portState == PORT_READY && OnReady) OnReady(this);
  if (OnState) OnState(this, portState);
}

void TMplComPort::SetPlcState(int station, int linkState) {
  // Station 0 is rejected here, though LinkState accepts it. The state is stored even when
  // unchanged, but the callbacks fire only on a change.
  if (station < 1 || station >= kStations) return;
  auto index = static_cast<std::size_t>(station);
  bool changed = linkStates_[index] != linkState;
  linkStates_[index] = linkState;
  if (!changed || !OnPlcState) return;
  OnPlcState(this, station, linkState);
  // OnPlcFound fires once per station, the first time it comes up, because found_ is cleared only
  // by InitLink.
  if (linkState == LINK_UP && found_[index] == 0) {
    found_[index] = 1;
    if (OnPlcFound) OnPlcFound(this, station);
  }
}

int TMplComPort::LinkState(int station) const {
  if (station < 0 || station >= kStations) return LINK_UNDEFINED;
  return linkStates_[static_cast<std::size_t>(station)];
}

void TMplComPort::ModemStateChanged(int modemState) {
  switch (modemState) {
    case MODEM_IDLE:
    case MODEM_HANGING_UP:
    case MODEM_DIALLING:
    case MODEM_WAITING_CALL:
    case MODEM_ANSWERING:
      SetPortState(PORT_WAITING);
      break;
    case MODEM_CONNECTED:
      SetPortState(PORT_READY);
      break;
    case MODEM_FAILED:
      SetPortState(PORT_ERROR);
      break;
    default:
      break;
  }
}

void TMplComPort::ServerStateChanged(int serverState) {
  int portState;
  switch (serverState) {
    case SERVER_DISCONNECTED:
      portState = PORT_CLOSED;
      break;
    case SERVER_CONNECTED:
      portState = PORT_READY;
      break;
    case SERVER_FAILED:
      // The failure is stored now, so LastErrorText reports the client's connect error, or
      // kMoxServerSocketOpen when there is no client.
      lastError_ = stateClient_ != nullptr ? stateClient_->ConnectError() : kMoxServerSocketOpen;
      portState = PORT_ERROR;
      break;
    default:
      return;
  }
  // The state is not applied here but posted; HandleUiMessage applies it through SetPortState, and
  // without a poster the change is lost.
  if (UiPoster()) UiPoster()({MSG_PORT_STATE, portState, nullptr});
}

bool TMplComPort::HandleUiMessage(const TUiMessage& message, void* form) {
  switch (message.msg) {
    case MSG_MOX_MODEM_STATE:
      // A change that was under way when the port closed does not reopen it.
      if (portState_ != PORT_CLOSED && portState_ != PORT_UNDEFINED) ModemStateChanged(message.param);
      return true;
    case MSG_PORT_STATE:
      SetPortState(message.param);
      return true;
    case MSG_MOX_DONE:
      // DispatchReply releases the pack back to the pool after its handler runs.
      if (message.pack != nullptr) DispatchReply(message.pack, form);
      return true;
    default:
      return false;
  }
}
