// A whole acquisition of a 64 KiB FIFO (probe, descriptor, file entry, control-word
// handshake, the read, the acknowledgement, the data file synced) against the simulated station
// over loopback TCP and over a pseudo-terminal, against the link-level floor measured in the same
// run: the number of requests times the median time of a probe. Goal: at most 1.2 times the floor.
// Then the CPU of K7T_Extractor, idle with acquisition on and nothing to read: under 1 % of one core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/port/mpl_com_port.h"
#include "extractor/core/acquisition_cycle.h"
#include "extractor/core/acquisition_states.h"
#include "extractor/plc/com_port_requests.h"
#include "platform/child_process.h"
#include "shared/script_file.h"
#include "tests/support/sim/sim_station.h"

using namespace extractor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStation = 1;
constexpr std::size_t kFifoBytes = 64 * 1024;
constexpr double kRatioGoal = 1.2;
constexpr double kIdleCpuGoal = 0.01;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class BenchHost : public TAcquisitionHost {
 public:
  explicit BenchHost(TPlcRequests& port) : port_(port) {}
  void SetStatusText(int, const std::string&) override {}
  void SetFooterText(const std::string&) override {}
  void EnableAction(CycleAction, bool) override {}
  bool AcquireChecked() const override { return true; }
  void SetAcquireChecked(bool) override {}
  TPlcRequests* ReadyPort() override { return &port_; }
  StatusCode SearchBaudRate(int&, int) override { return 0; }
  void ProcessMessages() override {}
  LogMemo* Memo() override { return nullptr; }

 private:
  TPlcRequests& port_;
};

struct Result {
  double wall = 0;
  std::size_t requests = 0;
  double medianProbe = 0;
  bool complete = false;
};

Result RunOnce(bool tcp, const std::string& folder) {
  Result r;
  SimStation station(kStation);
  SimFifo fifo;
  fifo.sizeUnits = static_cast<int>(kFifoBytes / 2048);
  fifo.description = SimRecordDescription(0, {{3, 0, 2}});
  fifo.fileSpec = "BENCH.DAT;1;100";
  fifo.controlWord = 100;
  fifo.requestWhenReady = true;
  station.SetFifo(0, fifo);
  std::string config = "[PC_SERVER_SESSION]\nM_USE_MOX_SERVER=0\n";
  if (tcp) {
    config += "[CHANNEL_00]\nIP=127.0.0.1\nPORT=" + std::to_string(station.ServeTcp()) +
              "\n[PLC_ID]\n001=0\n[PC_PORT_SESSION]\npcpsTCP=1\n";
  } else {
    station.ServePty(88);
    config += "[PC_PORT_SESSION]\npcpsPort=88\npcpsBaud=115200\n";
  }
  const std::string configPath = folder + "/MoxConfig.psf";
  std::ofstream(configPath) << config;
  TMplComPort port(configPath.c_str());
  if (port.OpenComm(configPath.c_str()) != 0) return r;
  TComPortRequests requests(port);

  // The floor: the median time of a request that carries nothing.
  std::vector<double> probes;
  for (int i = 0; i < 101; ++i) {
    auto t0 = Clock::now();
    if (requests.Probe(kStation) != 0) return r;
    probes.push_back(Seconds(Clock::now() - t0));
  }
  std::nth_element(probes.begin(), probes.begin() + 50, probes.end());
  r.medianProbe = probes[50];

  simframe::Bytes records(kFifoBytes);
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<std::uint8_t>(i * 13);
  station.AddRecords(0, records);

  TGlobEnv env;
  env.Dir = folder + "/";
  env.Station = kStation;
  env.AutoMove = false;
  BenchHost host(requests);
  TStateMachine machine(kAcquisitionStateCount);
  TAcquisitionCycle cycle(env, host, machine);
  cycle.BaudFound = true;
  InstallAcquisitionStates(machine, cycle);
  cycle.Prepare();

  station.ClearRequests();
  // Ticks back to back: the one-second pace of the program is left out, the work is measured.
  auto t0 = Clock::now();
  for (int i = 0; i < 100 && machine.Current() != ACQ_CYCLE_END; ++i) machine.Step();
  r.wall = Seconds(Clock::now() - t0);
  r.requests = station.Requests().size();
  r.complete = machine.Current() == ACQ_CYCLE_END && station.Dropped(0).size() == kFifoBytes;
  return r;
}

// CPU seconds of a process from /proc/<pid>/stat (user + system).
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool IdleCpu(const std::string& program, const std::string& folder, int seconds, double& share) {
  SimStation station(kStation);
  SimFifo fifo;
  fifo.description = SimRecordDescription(0, {{3, 0, 2}});
  fifo.fileSpec = "IDLE.DAT;2;100";
  fifo.controlWord = 100;
  fifo.requestWhenReady = true;
  station.SetFifo(0, fifo);
  station.ServePty(89);  // K7T_COM89 for the child
  std::ofstream(folder + "/MoxConfig.psf") << "[PC_PORT_SESSION]\npcpsPort=89\npcpsBaud=9600\n";
  TScriptFile settings;
  settings.Lines() = {"[MAIN_SESSION]", "M_STATION=1", "M_MOX_CONFIG_FILE=MoxConfig.psf", "M_COM_AUTO_OPEN=1",
                      "[APPLICATION_SESSION]", "AUTO_PROCCESS=1", "VIEWER_DIR=" + folder + "/transfer/"};
  if (settings.SaveToScriptFile(folder + "/Extractor0409.kvf") != 0) return false;
  ::setenv("K7T_PROGRAM_DIR", folder.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("LANG", "en_US.UTF-8", 1);
  pid_t pid = platform::StartChildProcess({program, folder + "/Extractor0409.kvf"});
  if (pid <= 0) return false;
  // Settled: the port open, the station probed, the cycle waiting on the control word.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double cpu0 = ProcessCpu(pid);
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = ProcessCpu(pid) - cpu0;
  const double wall = Seconds(Clock::now() - t0);
  const bool running = platform::ChildIsRunning(pid);
  const std::size_t requests = station.Requests().size();
  platform::EndChildProcess(pid);
  share = cpu / wall;
  std::printf("idle K7T_Extractor: %zu requests answered by the station, cpu %.3f s over %.1f s = %.3f %% of one core\n",
              requests, cpu, wall, 100.0 * share);
  return running && cpu0 >= 0 && requests > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : K7T_EXTRACTOR;
  const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::string folder = platform::CreatePrivateTempFolder("k7t-bench-");
  if (folder.empty()) return 1;
  bool ok = true;
  for (bool tcp : {true, false}) {
    const fs::path sub = fs::path(folder) / (tcp ? "tcp" : "pty");
    fs::create_directories(sub);
    Result r = RunOnce(tcp, sub.string());
    const double floor = static_cast<double>(r.requests) * r.medianProbe;
    const double ratio = floor > 0 ? r.wall / floor : 0;
    const bool pass = r.complete && ratio > 0 && ratio <= kRatioGoal;
    std::printf("64 KiB FIFO over %s: %zu requests in %.3f s, median probe %.3f ms, floor %.3f s, ratio %.2f (goal <= %.1f) %s\n",
                tcp ? "loopback TCP" : "a pseudo-terminal", r.requests, r.wall, 1000 * r.medianProbe, floor, ratio,
                kRatioGoal, pass ? "ok" : (r.complete ? "too slow" : "INCOMPLETE"));
    ok = ok && pass;
  }
  double share = 0;
  const fs::path idle = fs::path(folder) / "idle";
  fs::create_directories(idle);
  const bool idleRan = IdleCpu(program, idle.string(), idleSeconds, share);
  const bool idlePass = idleRan && share < kIdleCpuGoal;
  std::printf("idle CPU goal: under %.0f %% of one core %s\n", 100 * kIdleCpuGoal,
              idlePass ? "ok" : (idleRan ? "too high" : "NOT RUN"));
  ok = ok && idlePass;
  fs::remove_all(folder);
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
