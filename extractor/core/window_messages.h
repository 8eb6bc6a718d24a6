#pragma once
#include <cstdint>

#include "shared/frame_messages.h"

namespace extractor {

// Private window messages of the main form. The numbers are fixed and used without
// registration; MSG_OPEN_FILE and MSG_START_TICK are those both main forms share.
constexpr std::uint32_t MSG_MOX_DONE = 49555;        // reply of an asynchronous port request
constexpr std::uint32_t MSG_MOX_MODEM_STATE = 49560;  // modem state of the worker
constexpr std::uint32_t MSG_MOX_RESERVED = 49561;
constexpr std::uint32_t MSG_PORT_STATE = 49582;       // wParam = new port state
constexpr std::uint32_t MSG_LINK_STATE = 49583;       // wParam = link state, lParam = station
constexpr std::uint32_t MSG_OPEN_PORT = 49602;
constexpr std::uint32_t MSG_CLOSE_PORT = 49603;
constexpr std::uint32_t MSG_PORT_ONLINE = 49604;
constexpr std::uint32_t MSG_PORT_CLOSED = 49605;
constexpr std::uint32_t MSG_IGNORED = 49607;

}  // namespace extractor
