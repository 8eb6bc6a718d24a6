#pragma once
#include <cstdint>
#include <functional>

class TMoxDataPack;

// A message from the communication stack to the UI thread: MSG_MOX_MODEM_STATE (param = the
// modem state), MSG_PORT_STATE (param = the port state) or MSG_MOX_DONE (pack = the reply).
struct TUiMessage {
  std::uint32_t msg = 0;
  std::int32_t param = 0;
  TMoxDataPack* pack = nullptr;
};

// Posts a message to the UI thread; called on the worker or a socket thread, so it must only
// queue the message (the extractor's main form wires it to its window-message posting). The
// UI thread hands each message back to TMplComPort::HandleUiMessage.
using TUiPoster = std::function<void(const TUiMessage&)>;
