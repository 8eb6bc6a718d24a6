// Serial driver benchmark over a pseudo-terminal pair:
//  (a) an open port waiting for data uses no CPU (CPU time under 1% of wall time over 10 s);
//  (b) bytes through TAscDrv move at least 0.9 of the rate of a plain read/write loop over the
//      same pair, both measured in this run;
//  (c) the link layer's receive on a line paced at 115200 baud (paced_line.h), where bytes
//      arrive one by one as on a real line: FIFO reads of 240 bytes through TMoxLinkLayer
//      against a plain reader of the same replies (poll, then read all that waits); read() and
//      poll() calls of the reading thread and its CPU time per received byte, the medians of
//      rounds in which both take turns. Measured for comparison; no goal.
// Usage: k7t_serial_bench [idle seconds] [MiB per round]
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/paced_line.h"
#include "comm/driver/asc_drv.h"
#include "comm/link/mox_link_layer.h"
#include "tests/support/raw_pty.h"
#include "tests/support/sim/sim_station.h"

// The build links this program with --wrap=read and --wrap=poll, so every read() and poll() of
// its own code and of the libraries linked into it passes here and is counted per thread.
namespace {
thread_local long tReads = 0;
thread_local long tPolls = 0;
}  // namespace

extern "C" {
ssize_t __real_read(int fd, void* buffer, size_t count);
int __real_poll(pollfd* fds, nfds_t count, int timeoutMs);
ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  ++tReads;
  return __real_read(fd, buffer, count);
}
int __wrap_poll(pollfd* fds, nfds_t count, int timeoutMs) {
  ++tPolls;
  return __real_poll(fds, count, timeoutMs);
}
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCom = 200;
constexpr int kLinkCom = 204;
constexpr int kStation = 5;
constexpr int kPacedBaud = 115200;
constexpr std::uint16_t kFifoChunk = 240;
constexpr int kLinkRounds = 7;
constexpr int kLinkReads = 15;  // a round: 15 reads, about 0.35 s at 115200 baud
constexpr std::size_t kChunk = 4096;
constexpr int kRounds = 15;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else {
      pollfd q{fd, POLLOUT, 0};
      poll(&q, 1, 100);
    }
  }
}

// The far end: sends `total` bytes into the master, or drains `total` bytes from it.
std::thread FarWriter(int master, std::size_t total) {
  return std::thread([=] {
    std::vector<char> block(kChunk, 'x');
    for (std::size_t sent = 0; sent < total; sent += kChunk) WriteAll(master, block.data(), std::min(kChunk, total - sent));
  });
}
std::thread FarReader(int master, std::size_t total) {
  return std::thread([=] {
    std::vector<char> block(kChunk);
    std::size_t got = 0;
    while (got < total) {
      pollfd q{master, POLLIN, 0};
      poll(&q, 1, 100);
      ssize_t r = read(master, block.data(), block.size());
      if (r > 0) got += static_cast<std::size_t>(r);
    }
  });
}

// Plain loops on the slave descriptor of the pair, made non-blocking.
double PlainReceive(RawPty& pty, std::size_t total) {
  int fd = pty.Slave();
  std::vector<char> buf(kChunk);
  auto start = Clock::now();
  std::thread far = FarWriter(pty.Master(), total);
  std::size_t got = 0;
  while (got < total) {
    pollfd q{fd, POLLIN, 0};
    poll(&q, 1, 1000);
    ssize_t r = read(fd, buf.data(), std::min(kChunk, total - got));
    if (r > 0) got += static_cast<std::size_t>(r);
  }
  far.join();
  return static_cast<double>(total) / Seconds(start);
}
double PlainSend(RawPty& pty, std::size_t total) {
  int fd = pty.Slave();
  std::vector<char> buf(kChunk, 'y');
  auto start = Clock::now();
  std::thread far = FarReader(pty.Master(), total);
  for (std::size_t sent = 0; sent < total; sent += kChunk) WriteAll(fd, buf.data(), std::min(kChunk, total - sent));
  far.join();
  return static_cast<double>(total) / Seconds(start);
}

double DriverReceive(TAscDrv& drv, RawPty& pty, std::size_t total) {
  std::vector<char> buf(kChunk);
  auto start = Clock::now();
  std::thread far = FarWriter(pty.Master(), total);
  std::size_t got = 0;
  while (got < total) {
    std::int32_t count = static_cast<std::int32_t>(std::min(kChunk, total - got));
    drv.ReadBytes(buf.data(), &count);
    got += static_cast<std::size_t>(count);
  }
  far.join();
  return static_cast<double>(total) / Seconds(start);
}
double DriverSend(TAscDrv& drv, RawPty& pty, std::size_t total) {
  std::vector<char> buf(kChunk, 'y');
  auto start = Clock::now();
  std::thread far = FarReader(pty.Master(), total);
  for (std::size_t sent = 0; sent < total;) {
    std::int32_t count = static_cast<std::int32_t>(std::min(kChunk, total - sent));
    drv.WriteBytes(buf.data(), &count);
    sent += static_cast<std::size_t>(count);
  }
  far.join();
  return static_cast<double>(total) / Seconds(start);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What the reading thread spent on the replies of a run of FIFO reads, per reply byte.
struct ReceiveCost {
  double reads = 0;
  double polls = 0;
  double cpuUs = 0;
  bool ok = false;
};

// Counts this thread's calls and CPU while `run` goes; bytes from the line's exchanges it added.
template <typename Run>
ReceiveCost Cost(const PacedLine& line, Run run) {
  ReceiveCost c;
  const std::size_t before = line.Exchanges().size();
  const long reads = tReads, polls = tPolls;
  const double cpu = ThreadCpuSeconds();
  c.ok = run();
  const double cpuUsed = ThreadCpuSeconds() - cpu;
  std::size_t bytes = 0;
  const auto exchanges = line.Exchanges();
  for (std::size_t i = before; i < exchanges.size(); ++i) bytes += exchanges[i].replyBytes;
  const double b = bytes > 0 ? static_cast<double>(bytes) : 1;
  c.reads = static_cast<double>(tReads - reads) / b;
  c.polls = static_cast<double>(tPolls - polls) / b;
  c.cpuUs = 1e6 * cpuUsed / b;
  return c;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The medians over rounds.
void PrintCosts(const char* who, const std::vector<ReceiveCost>& rounds) {
  std::vector<double> reads, polls, cpu;
  for (const ReceiveCost& c : rounds) {
    reads.push_back(c.reads);
    polls.push_back(c.polls);
    cpu.push_back(c.cpuUs);
  }
  std::printf("  %s: %.2f read calls and %.2f polls per reply byte, CPU %.2f us per reply byte\n", who, Median(reads),
              Median(polls), Median(cpu));
}

// A whole reply frame (start byte, address, LEN, status, data, checksum): poll, then read all
// that waits.
bool PlainReply(int fd) {
  std::uint8_t buf[512];
  std::size_t got = 0, total = 6;
  while (got < total) {
    pollfd q{fd, POLLIN, 0};
    if (poll(&q, 1, 3000) <= 0) return false;
    ssize_t n = read(fd, buf + got, total - got);
    if (n <= 0) continue;
    got += static_cast<std::size_t>(n);
    if (got >= 3) total = 6 + buf[2];
  }
  return true;
}

// (c): rounds of the same FIFO reads through the link layer and through a plain reader, taking
// turns so that the machine's load falls on both alike.
bool LinkReceive(int reads, int rounds) {
  SimStation station(kStation);
  SimFifo fifo;
  fifo.sizeUnits = 32;  // 64 KiB
  fifo.description = SimRecordDescription(255, {{1, 2, 2}});  // 8-byte records, 30 to a request
  station.SetFifo(0, fifo);
  station.AddRecords(0, simframe::Bytes(static_cast<std::size_t>(2 * reads * rounds) * kFifoChunk, 0x55));
  PacedLine line(station, kPacedBaud, kLinkCom);
  const std::uint8_t request[4] = {0, 0, kFifoChunk & 0xFF, kFifoChunk >> 8};
  const std::string config =
      (std::filesystem::temp_directory_path() / ("k7t-serial-bench-" + std::to_string(getpid()) + ".PSF")).string();
  std::ofstream(config) << "[PC_PORT_SESSION]\npcpsPort=" << kLinkCom << "\npcpsBaud=" << kPacedBaud << "\n";
  simframe::Bytes frame = {simframe::kStart, kStation,  sizeof request, 0x86,
                           request[0],        request[1], request[2],     request[3]};
  const std::uint16_t sum = simframe::Checksum(frame.data() + 1, frame.size() - 1);
  frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(sum >> 8));

  // Each opens the line for its run only, as one port is opened by one reader.
  auto viaLink = [&] {
    TMoxLinkLayer layer;
    if (layer.OpenLink(config) != 0) return ReceiveCost{};
    const ReceiveCost c = Cost(line, [&] {
      for (int i = 0; i < reads; ++i) {
        std::uint8_t reply[256];
        int length = sizeof request;
        if (layer.Transaction(kStation, 0x86, request, &length, reply, sizeof reply) != 0 || length != kFifoChunk)
          return false;
      }
      return true;
    });
    layer.CloseLink();
    return c;
  };
  auto viaPlain = [&] {
    const int fd = open(line.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    tcsetattr(fd, TCSANOW, &t);
    const ReceiveCost c = Cost(line, [&] {
      for (int i = 0; i < reads; ++i) {
        if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()) || !PlainReply(fd))
          return false;
      }
      return true;
    });
    close(fd);
    return c;
  };
  std::vector<ReceiveCost> link, plain;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      link.push_back(viaLink());
      plain.push_back(viaPlain());
    } else {
      plain.push_back(viaPlain());
      link.push_back(viaLink());
    }
    ok = ok && link.back().ok && plain.back().ok;
  }
  std::filesystem::remove(config);

  std::printf("link layer receive on a line paced at %d baud, %d rounds of %d FIFO reads of %d bytes each way "
              "(medians; measured, no goal):\n",
              kPacedBaud, rounds, reads, kFifoChunk);
  PrintCosts("TMoxLinkLayer (drain, send, receive)", link);
  PrintCosts("plain reader (poll, then read what waits)", plain);
  if (!ok) std::printf("  a FIFO read FAILED\n");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::size_t total = (argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 4) << 20;
  RawPty pty(kCom);
  fcntl(pty.Slave(), F_SETFL, fcntl(pty.Slave(), F_GETFL) | O_NONBLOCK);  // for the plain loops
  bool ok = true;

  // (a) Idle: one read that waits the whole time for a byte that never comes.
  {
    TAscDrv drv;
    drv.SetPortNumber(kCom);
    drv.Open();
    drv.SetReadWriteTimeouts(static_cast<int>(idleSeconds * 1000), -1);
    char byte;
    std::int32_t one = 1;
    double cpu0 = CpuSeconds();
    auto start = Clock::now();
    int status = drv.ReadBytes(&byte, &one);
    double wall = Seconds(start);
    double cpu = CpuSeconds() - cpu0;
    double share = 100.0 * cpu / wall;
    std::printf("idle wait: %.2f s wall, %.4f s CPU, %.3f%% of wall (limit 1%%), status %d\n", wall, cpu, share, status);
    ok = ok && share < 1.0;
  }

  // (b) Throughput: plain loop and driver take turns on the same pair, round after round, so
  // that the load of the machine falls on both alike; the medians are compared.
  std::vector<double> plainIn, plainOut, drvIn, drvOut;
  TAscDrv drv;
  drv.SetPortNumber(kCom);
  drv.SetBaud(115200);
  drv.Open();
  drv.SetReadWriteTimeouts(5000, 5000);
  for (int round = 0; round < kRounds; ++round) {
    // Who goes first changes from round to round.
    if (round % 2 == 0) {
      plainIn.push_back(PlainReceive(pty, total));
      drvIn.push_back(DriverReceive(drv, pty, total));
      plainOut.push_back(PlainSend(pty, total));
      drvOut.push_back(DriverSend(drv, pty, total));
    } else {
      drvIn.push_back(DriverReceive(drv, pty, total));
      plainIn.push_back(PlainReceive(pty, total));
      drvOut.push_back(DriverSend(drv, pty, total));
      plainOut.push_back(PlainSend(pty, total));
    }
  }
  drv.Close();
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  // Each round's two runs follow each other closely, so their ratio cancels most of what
  // other programs on the machine do; the median of those ratios is the figure.
  std::vector<double> ratioIn, ratioOut;
  for (int i = 0; i < kRounds; ++i) {
    ratioIn.push_back(drvIn[i] / plainIn[i]);
    ratioOut.push_back(drvOut[i] / plainOut[i]);
  }
  auto mb = [](double bps) { return bps / (1 << 20); };
  const double rIn = median(ratioIn), rOut = median(ratioOut);
  std::printf("receive: plain %.1f MiB/s, TAscDrv %.1f MiB/s (medians), median ratio %.3f (limit 0.9)\n",
              mb(median(plainIn)), mb(median(drvIn)), rIn);
  std::printf("send:    plain %.1f MiB/s, TAscDrv %.1f MiB/s (medians), median ratio %.3f (limit 0.9)\n",
              mb(median(plainOut)), mb(median(drvOut)), rOut);
  ok = ok && rIn >= 0.9 && rOut >= 0.9;

  // (c) One-byte reads: figures only, but the reads must succeed.
  ok = LinkReceive(kLinkReads, kLinkRounds) && ok;
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
