// An open Ethernet channel that waits for data must not use the processor: over ten seconds
// of waiting the process's CPU time stays under 1 % of the wall time.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "comm/net/esc_comm.h"
#include "platform/tick.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;

  // The peer: a listener on the loopback address, served by a socket thread of its own.
  TMplSocket peer;
  SocketId listener = kNoSocketId;
  peer.ListenSocket(0, &listener);
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  for (int i = 0; i < 200 && !peer.GetLocalAddress(listener, address, port); ++i) platform::SleepMs(5);
  if (port == 0) {
    std::fprintf(stderr, "listener did not start\n");
    return 1;
  }

  TEscComm channel;
  channel.ip = "127.0.0.1";
  channel.port = port;
  channel.pcpsMoxTransmitTimeout = 1000;
  StatusCode connected = channel.Connect();
  if (connected != 0 || !channel.IsConnected()) {
    std::fprintf(stderr, "channel did not connect: %d\n", connected);
    return 1;
  }

  // Wait for a reply that never comes, as the link layer does, for the whole time.
  double cpu0 = CpuSeconds();
  auto wall0 = std::chrono::steady_clock::now();
  std::uint8_t reply[8];
  std::int32_t want = sizeof reply;
  StatusCode waited = channel.Receive(reply, &want, seconds * 1000);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  double cpu = CpuSeconds() - cpu0;

  std::printf("idle channel wait: result %d, wall %.3f s, cpu %.6f s, cpu/wall %.4f %%\n", waited, wall, cpu,
              100.0 * cpu / wall);
  bool ok = waited == kIdFrameReceptionTimeout && cpu < 0.01 * wall;
  std::printf("%s: CPU time %s 1 %% of wall time\n", ok ? "PASS" : "FAIL", ok ? "under" : "not under");
  return ok ? 0 : 1;
}
