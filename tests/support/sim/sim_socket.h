#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

// Loopback sockets of the simulated peers, non-blocking and close-on-exec.

// A TCP (SOCK_STREAM) or UDP (SOCK_DGRAM) socket bound to 127.0.0.1:port (0: the system picks
// one; `bound` tells which), a TCP one listening. Throws when the port cannot be had.
int SimLoopbackSocket(int type, std::uint16_t port, std::uint16_t& bound);

// Sends all bytes, to `to` when given (UDP); false when the peer is gone or takes nothing for
// two seconds.
bool SimSendAll(int fd, const std::uint8_t* bytes, std::size_t count, const sockaddr_in* to = nullptr);
