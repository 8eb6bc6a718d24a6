#pragma once
#include <cstdint>

namespace extractor {

// Private window messages of the main form. The numbers are fixed (shared with the viewer for
// the last two) and used without registration.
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
constexpr std::uint32_t MSG_OPEN_FILE = 51152;        // lParam = file name
constexpr std::uint32_t MSG_START_TICK = 51153;       // enables the one-second tick

}  // namespace extractor
