#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "comm/config/comm_config.h"

// The request record of the communication stack: the unit of work of the worker thread and,
// byte for byte, the record exchanged with the Mox communication server. Little-endian, fields
// back to back, 376 bytes.

// The worker command of a packet.
enum TMoxCommand : std::int32_t {
  MOX_CMD_OPEN = 0,
  MOX_CMD_CLOSE = 1,
  MOX_CMD_TRANSACTION = 2,
  MOX_CMD_READ_CONFIG = 3,
  MOX_CMD_WRITE_CONFIG = 4,
  MOX_CMD_CHECK_CONFIG = 5,
  MOX_CMD_RESET_PORT = 6,
  MOX_CMD_DIAL = 7,
  MOX_CMD_HANG_UP = 8,
  MOX_CMD_MODEM_CHECK = 9,
  MOX_CMD_MODEM_RESET = 10,
  MOX_CMD_MODEM_POLL = 11,
  MOX_CMD_GET_RTS = 12,
  MOX_CMD_SET_RTS = 13,
  MOX_CMD_GET_MODEM_STATE = 14,
  MOX_CMD_SET_MODEM_STATE = 15,
  MOX_CMD_AUTO_ANSWER = 16,
  MOX_CMD_CLEAR_STATISTICS = 17,
  MOX_CMD_REOPEN = 18,
  MOX_CMD_CLOSE_LINK = 19,
  MOX_CMD_RAW_FRAME = 20,
  MOX_CMD_SET_STATION_ID = 21,
};

constexpr std::int32_t kMoxPacketSize = 376;
constexpr std::int32_t kMoxPacketDataSize = 264;

struct TMoxPacket {
  std::int32_t size;            // always kMoxPacketSize
  std::int32_t command;         // a TMoxCommand
  std::uint32_t sequence;       // per thread layer, the first request is 1
  std::int32_t async;           // 0: the caller waits
  std::int32_t result;          // preset to kMoxNotProcessed, then the command's catalog id
  std::int32_t abandoned;       // 1: the pack was given up; no reply
  std::uint32_t replyThreadId;  // 0: the reply goes to the main window
  // The two pointer slots of the record are 32 bits wide and cannot hold a pointer of this
  // process; the pack carries the pointers (TMoxDataPack) and these slots stay 0 on the wire.
  std::uint32_t argument;
  std::uint32_t resultPointer;
  TMoxTimingBlock timing;       // the first 44 bytes of TCommConfig
  std::int32_t station;         // 0..1023
  std::int32_t moxCommand;      // low byte used
  std::int32_t maxReplyLength;
  std::int32_t dataLength;      // request bytes in, reply bytes out
  std::int32_t parameter;       // argument or result of commands 11-16
  std::int32_t reserved;
  std::uint32_t asyncTag0;      // first two request bytes (asynchronous transactions)
  std::uint32_t asyncTag1;      // third request byte, when there is one
  std::uint8_t data[kMoxPacketDataSize];
};

// The record crosses the wire to the server as it lies in memory.
static_assert(std::endian::native == std::endian::little);
static_assert(std::is_trivially_copyable_v<TMoxPacket> && std::is_standard_layout_v<TMoxPacket>);
static_assert(sizeof(TMoxPacket) == kMoxPacketSize);
static_assert(offsetof(TMoxPacket, size) == 0);
static_assert(offsetof(TMoxPacket, command) == 4);
static_assert(offsetof(TMoxPacket, sequence) == 8);
static_assert(offsetof(TMoxPacket, async) == 12);
static_assert(offsetof(TMoxPacket, result) == 16);
static_assert(offsetof(TMoxPacket, abandoned) == 20);
static_assert(offsetof(TMoxPacket, replyThreadId) == 24);
static_assert(offsetof(TMoxPacket, argument) == 28);
static_assert(offsetof(TMoxPacket, resultPointer) == 32);
static_assert(offsetof(TMoxPacket, timing) == 36);
static_assert(offsetof(TMoxPacket, station) == 80);
static_assert(offsetof(TMoxPacket, moxCommand) == 84);
static_assert(offsetof(TMoxPacket, maxReplyLength) == 88);
static_assert(offsetof(TMoxPacket, dataLength) == 92);
static_assert(offsetof(TMoxPacket, parameter) == 96);
static_assert(offsetof(TMoxPacket, reserved) == 100);
static_assert(offsetof(TMoxPacket, asyncTag0) == 104);
static_assert(offsetof(TMoxPacket, asyncTag1) == 108);
static_assert(offsetof(TMoxPacket, data) == 112);
