#pragma once
#include <cstdint>
#include <functional>

class TMoxDataPack;

// Private thread messages of the stack to the UI thread.
constexpr std::uint32_t MSG_MOX_DONE = 49555;         // worker: an asynchronous reply
constexpr std::uint32_t MSG_MOX_MODEM_STATE = 49560;  // worker: the new modem state
constexpr std::uint32_t MSG_PORT_STATE = 49582;       // server client: the new port state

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
