// Serial driver benchmark over a pseudo-terminal pair:
//  (a) an open port waiting for data uses no CPU (CPU time under 1% of wall time over 10 s);
//  (b) bytes through TAscDrv move at least 0.9 of the rate of a plain read/write loop over the
//      same pair, both measured in this run.
// Usage: k7t_serial_bench [idle seconds] [MiB per round]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "comm/driver/asc_drv.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCom = 200;
constexpr std::size_t kChunk = 4096;
constexpr int kRounds = 15;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Pty {
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
      std::perror("openpty");
      std::exit(2);
    }
    path = name;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    setenv(("K7T_COM" + std::to_string(kCom)).c_str(), path.c_str(), 1);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
};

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
double PlainReceive(Pty& pty, std::size_t total) {
  int fd = pty.slave;
  std::vector<char> buf(kChunk);
  auto start = Clock::now();
  std::thread far = FarWriter(pty.master, total);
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
double PlainSend(Pty& pty, std::size_t total) {
  int fd = pty.slave;
  std::vector<char> buf(kChunk, 'y');
  auto start = Clock::now();
  std::thread far = FarReader(pty.master, total);
  for (std::size_t sent = 0; sent < total; sent += kChunk) WriteAll(fd, buf.data(), std::min(kChunk, total - sent));
  far.join();
  return static_cast<double>(total) / Seconds(start);
}

double DriverReceive(TAscDrv& drv, Pty& pty, std::size_t total) {
  std::vector<char> buf(kChunk);
  auto start = Clock::now();
  std::thread far = FarWriter(pty.master, total);
  std::size_t got = 0;
  while (got < total) {
    std::int32_t count = static_cast<std::int32_t>(std::min(kChunk, total - got));
    drv.ReadBytes(buf.data(), &count);
    got += static_cast<std::size_t>(count);
  }
  far.join();
  return static_cast<double>(total) / Seconds(start);
}
double DriverSend(TAscDrv& drv, Pty& pty, std::size_t total) {
  std::vector<char> buf(kChunk, 'y');
  auto start = Clock::now();
  std::thread far = FarReader(pty.master, total);
  for (std::size_t sent = 0; sent < total;) {
    std::int32_t count = static_cast<std::int32_t>(std::min(kChunk, total - sent));
    drv.WriteBytes(buf.data(), &count);
    sent += static_cast<std::size_t>(count);
  }
  far.join();
  return static_cast<double>(total) / Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const std::size_t total = (argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 4) << 20;
  Pty pty;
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
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
