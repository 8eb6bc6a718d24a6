#pragma once
#include <cstdint>

// The far end of a fuzzed TCP peer: a listener on 127.0.0.1 at a port the system picks.
namespace fuzz {

struct LoopbackListener {
  int fd = -1;
  std::uint16_t port = 0;
};

// Opens the listener; aborts when none can be opened, as no input could reach the target.
LoopbackListener OpenLoopbackListener();

// Accepts one connection with Nagle's delay off, so each piece leaves as it is sent; -1 on failure.
int AcceptNoDelay(int listener);

}  // namespace fuzz
