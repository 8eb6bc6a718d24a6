#pragma once
#include <cstdint>

// The state of a dial-up modem on the serial port, as the modem driver reports it.
enum TModemState : std::int32_t {
  MODEM_NONE = 0,
  MODEM_IDLE = 1,
  MODEM_HANGING_UP = 2,
  MODEM_DIALLING = 3,
  MODEM_CONNECTED = 4,
  MODEM_WAITING_CALL = 5,
  MODEM_ANSWERING = 6,
  MODEM_FAILED = 7,
};
