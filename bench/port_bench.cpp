// Communication port benchmark against the simulated station, in one run:
//  (a) request overhead: median probe through TMplComPort (pool, worker, link layer, channel)
//      over loopback TCP against a raw socket round trip to the same station; at most 100 us more;
//  (b) serial probe: median probe through TMplComPort over a pseudo-terminal against the drain
//      floor (5 ms of silence before every try); at most 1 ms above it;
//  both in several rounds, each with its own medians; the goal holds for the median round, so a
//  slow wake-up or a burst of other work on the machine does not decide it;
//  (c) FIFO copy: bytes per second of reading a 64 KiB FIFO in 240-byte requests, over loopback
//      TCP and over a pseudo-terminal (printed);
//  (d) idle: an open port (serial and Ethernet, worker running) uses under 1% of wall time as CPU.
// The pause the configuration may set before every transaction is left out (set to 0).
// Usage: k7t_port_bench [probes] [idle seconds] [rounds]  (probes over all rounds, default 2000 and 7)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/link/mox_link_layer.h"
#include "comm/port/mpl_com_port.h"
#include "tests/support/raw_pty.h"
#include "tests/support/sim/sim_station.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStation = 5;
constexpr int kCom = 201;
constexpr int kIdleCom = 202;
constexpr std::size_t kFifoBytes = 64 * 1024;
constexpr int kFifoChunk = 240;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }
double Micros(Clock::time_point since) { return Seconds(since) * 1e6; }

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A folder for the configuration files, removed at the end.
struct ConfigDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("k7t-port-bench-" + std::to_string(getpid()));
  ConfigDir() { std::filesystem::create_directories(path); }
  ~ConfigDir() { std::filesystem::remove_all(path); }
  std::string Write(const std::string& name, const std::string& text) const {
    std::string file = (path / name).string();
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
};

const char* const kTiming = "pcpsMoxRespTmo=2000\r\npcpsMoxConexTmo=2000\r\n";
// The configured pause before every transaction (5 ms unless set) is the operator's choice and
// comes on top of what is measured here; the figures are taken without it.
const char* const kNoPause = "pcpsDlyStartTransmition=0\r\n";

std::string SerialConfig(int com) {
  return std::string("[PC_PORT_SESSION]\r\n") + kTiming + kNoPause + "pcpsRespThreadTmo=5000\r\npcpsPort=" + std::to_string(com) +
         "\r\npcpsBaud=115200\r\n";
}

std::string TcpConfig(std::uint16_t port) {
  char key[8];
  std::snprintf(key, sizeof key, "%03d", kStation);
  return "[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=" + std::to_string(port) + "\r\n" + kTiming + "[PLC_ID]\r\n" + key +
         "=0\r\n[PC_PORT_SESSION]\r\n" + kTiming + kNoPause + "pcpsRespThreadTmo=5000\r\npcpsTCP=1\r\n";
}

std::unique_ptr<TMplComPort> OpenPort(const std::string& config) {
  auto port = std::make_unique<TMplComPort>(config.c_str());
  int result = port->OpenComm(config.c_str());
  if (result != 0 || port->PortState() != PORT_READY) {
    std::printf("port did not open: %d (state %d)\n", result, port->PortState());
    std::exit(2);
  }
  return port;
}

// A plain TCP client of the station: the probe frame out, its 6-byte reply in.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::perror("connect");
      std::exit(2);
    }
  }
  ~RawClient() { close(fd_); }
  bool Probe() {
    const std::uint8_t frame[] = {0x5A, kStation, 0x00, 0x98, 0x62, 0xFF};
    if (write(fd_, frame, sizeof frame) != static_cast<ssize_t>(sizeof frame)) return false;
    std::uint8_t reply[6];
    std::size_t got = 0;
    while (got < sizeof reply) {
      pollfd q{fd_, POLLIN, 0};
      if (poll(&q, 1, 2000) <= 0) return false;
      ssize_t n = read(fd_, reply + got, sizeof reply - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return reply[0] == 0x5A && reply[3] == 0;
  }

 private:
  int fd_ = -1;
};

void FillFifo(SimStation& station) {
  SimFifo fifo;
  fifo.sizeUnits = static_cast<int>(kFifoBytes / 2048);
  fifo.description = SimRecordDescription(255, {{1, 2, 2}});  // 8-byte records, 30 to a request
  station.SetFifo(0, fifo);
  simframe::Bytes records(kFifoBytes);
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<std::uint8_t>(i);
  station.AddRecords(0, records);
}

// Reads the whole FIFO in 240-byte requests; bytes per second, 0 on a failure or a short copy.
double CopyFifo(TMplComPort& port, SimStation& station) {
  FillFifo(station);
  auto start = Clock::now();
  std::size_t copied = 0;
  for (;;) {
    char chunk[kFifoChunk];
    int length = kFifoChunk;
    if (port.ReadFifo(kStation, 0, chunk, &length) != 0) return 0;
    if (length == 0) break;
    copied += static_cast<std::size_t>(length);
  }
  double rate = static_cast<double>(copied) / Seconds(start);
  return copied == kFifoBytes ? rate : 0;
}

// CPU share of the process while `port` stays open and idle for `seconds`.
double IdleShare(double seconds) {
  double cpu0 = CpuSeconds();
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return 100.0 * (CpuSeconds() - cpu0) / Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  const int probes = std::max(11 * rounds, argc > 1 ? std::atoi(argv[1]) : 2000) / rounds;
  const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  ConfigDir dir;
  bool ok = true;

  // (a) Request overhead over loopback TCP: port and raw client take turns, probe by probe.
  {
    SimStation station(kStation);
    std::uint16_t tcp = station.ServeTcp();
    auto port = OpenPort(dir.Write("tcp.PSF", TcpConfig(tcp)));
    RawClient raw(tcp);
    std::vector<double> viaPort, viaRaw, overheads;
    for (int round = 0; round < rounds; ++round) {
      std::vector<double> roundPort, roundRaw;
      for (int i = 0; i < probes; ++i) {
        auto t0 = Clock::now();
        if (port->Probe(kStation) != 0) ok = false;
        roundPort.push_back(Micros(t0));
        auto t1 = Clock::now();
        if (!raw.Probe()) ok = false;
        roundRaw.push_back(Micros(t1));
      }
      overheads.push_back(Median(roundPort) - Median(roundRaw));
      viaPort.insert(viaPort.end(), roundPort.begin(), roundPort.end());
      viaRaw.insert(viaRaw.end(), roundRaw.begin(), roundRaw.end());
    }
    std::printf("TCP probe overhead by round (us):");
    for (double o : overheads) std::printf(" %.1f", o);
    const double overhead = Median(overheads);
    std::printf("\nTCP probe: TMplComPort %.1f us, raw socket %.1f us (medians of %d), overhead %.1f us in the median "
                "of %d rounds (goal <= 100 us) %s\n",
                Median(viaPort), Median(viaRaw), probes * rounds, overhead, rounds,
                overhead <= 100.0 ? "ok" : "too high");
    ok = ok && overhead <= 100.0;

    // Where the overhead lies: the request layer and worker alone (a request that touches no
    // line), and the link layer with its Ethernet channel alone, on this thread.
    std::vector<double> viaWorker, viaLink;
    TMoxLinkLayer link;
    if (link.OpenLink(dir.Write("link.PSF", TcpConfig(tcp))) != 0) ok = false;
    for (int i = 0; i < probes * rounds; ++i) {
      auto t0 = Clock::now();
      TMoxDataPack* pack = port->AcquirePack();
      port->PostRequest(MOX_CMD_CLEAR_STATISTICS, pack, 0);
      port->ReleasePack(pack);
      viaWorker.push_back(Micros(t0));
      auto t1 = Clock::now();
      int length = 0;
      std::uint8_t reply[8];
      if (link.Transaction(kStation, 0x98, nullptr, &length, reply, 0) != 0) ok = false;
      viaLink.push_back(Micros(t1));
    }
    link.CloseLink();
    std::printf("  of which: pool and worker round trip %.1f us; link layer and Ethernet channel alone %.1f us "
                "(%.1f us above the raw socket)\n",
                Median(viaWorker), Median(viaLink), Median(viaLink) - Median(viaRaw));

    double rate = CopyFifo(*port, station);
    std::printf("TCP FIFO copy: 64 KiB in 240-byte requests at %.0f bytes/s\n", rate);
    ok = ok && rate > 0;
  }

  // (b) Serial probe over a pseudo-terminal, against the drain floor.
  {
    SimStation station(kStation);
    station.ServePty(kCom);
    auto port = OpenPort(dir.Write("pty.PSF", SerialConfig(kCom)));
    const int serialProbes = std::max(11, probes / 10);
    std::vector<double> times, above;
    for (int round = 0; round < rounds; ++round) {
      std::vector<double> roundTimes;
      for (int i = 0; i < serialProbes; ++i) {
        auto t0 = Clock::now();
        if (port->Probe(kStation) != 0) ok = false;
        roundTimes.push_back(Micros(t0) / 1000.0);
      }
      above.push_back(Median(roundTimes) - 5.0);
      times.insert(times.end(), roundTimes.begin(), roundTimes.end());
    }
    std::printf("serial probe above the drain floor by round (ms):");
    for (double a : above) std::printf(" %.2f", a);
    const double median = Median(above);
    std::printf("\nserial probe: %.2f ms (median of %d), drain floor 5 ms, %.2f ms above it in the median of %d rounds "
                "(goal <= 1 ms) %s\n",
                Median(times), serialProbes * rounds, median, rounds, median <= 1.0 ? "ok" : "too high");
    ok = ok && median <= 1.0;

    double rate = CopyFifo(*port, station);
    std::printf("serial FIFO copy: 64 KiB in 240-byte requests at %.0f bytes/s\n", rate);
    ok = ok && rate > 0;
  }

  // (d) Idle open ports: a pseudo-terminal nobody writes to, and a channel connected to a
  // listener that never sends.
  {
    RawPty pty(kIdleCom);
    auto port = OpenPort(dir.Write("idle-pty.PSF", SerialConfig(kIdleCom)));
    double share = IdleShare(idleSeconds);
    std::printf("idle serial port: %.3f%% CPU of wall over %.0f s (goal < 1%%)\n", share, idleSeconds);
    ok = ok && share < 1.0;
    port.reset();
  }
  {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 4);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    auto port = OpenPort(dir.Write("idle-tcp.PSF", TcpConfig(ntohs(a.sin_port))));
    double share = IdleShare(idleSeconds);
    std::printf("idle Ethernet port: %.3f%% CPU of wall over %.0f s (goal < 1%%)\n", share, idleSeconds);
    ok = ok && share < 1.0;
    port.reset();
    close(listener);
  }

  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
