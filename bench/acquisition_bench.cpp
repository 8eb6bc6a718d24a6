// The extractor's acquisition on a serial line, as a user runs it: the main form of K7T_Extractor
// (offscreen) with its one-second cycle, its port, worker and link layer, and the installed
// settings (5 ms pause before each request), against the simulated station behind a paced line
// (paced_line.h) at 9600, 38400 and 115200 baud, 8N1.
//
// Measured: the copy of a 64 KiB FIFO in 240-byte requests, from the first byte of its first
// FIFO read to the last byte of the reply to its acknowledgement (0 into the control word). The
// figure is the wire time of those very requests and replies over the time they took: the
// fraction of the line's payload rate that the program reaches. The same request frames sent by
// a bare client through a fresh line, each as soon as the last reply is through, give the
// reference. Goals: at least 0.93 at 9600, 0.90 at 38400 and 0.75 at 115200 baud.
//
// The form's baud search is left out (it happens once a run, before any copy, and tries 9600 to
// 38400 only): the form starts with the station's rate taken as found.
//
// Then a noisy line at 19200 baud: rounds of 30 records of 72 bytes, each copied as the controller
// asks for it, while requests go unanswered, replies are spoiled or cut, FIFO reads are busy and
// replies come 1.5 s late (after the 800 ms reply time-out). Measured: the time a round takes from
// its records to their acknowledgement; the records in the data file are counted against those
// made: none lost, doubled or never made is the goal.
//
// Then the CPU of a K7T_Extractor process, idle with acquisition on and nothing to read: under
// 1 % of one core.
//
// With --without-control-word the FIFO has no control word and records of RECORD bytes (8, or
// longer than a request: 300): each reply then goes into the FIFO's spill and is synced before
// the next request, and the copy is measured up to the last reply that brought data.
//
// Usage: k7t_acquisition_bench [--baud RATE]... [--kib-9600 N] [--noisy ROUNDS] [--idle SECONDS]
//                              [--extractor PATH] [--without-control-word RECORD]
//   --baud: the rates to measure (default 9600, 38400 and 115200);
//   --kib-9600: the FIFO's size at 9600 baud, in KiB (default 16, so that the run takes seconds
//     rather than minutes; 64 at the other rates);
//   --noisy: rounds on the noisy line (default 12; 0 leaves it out);
//   --idle: how long the idle program is watched (default 20; 0 leaves it out).
// K7T_BENCH_DUMP=1 prints every exchange of the form's runs (request bytes, reply length).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/paced_line.h"
#include "extractor/core/glob_env.h"
#include "extractor/core/language.h"
#include "extractor/forms/main_form.h"
#include "platform/child_process.h"
#include "resources/catalogs.h"
#include "shared/message_catalog.h"
#include "shared/script_file.h"
#include "shared/ui/frame_application.h"
#include "tests/support/env_var.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/sim/sim_station.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStation = 1;
constexpr int kControlWord = 100;
constexpr int kHostCom = 91;
constexpr int kIdleCom = 89;
constexpr double kIdleCpuGoal = 0.01;
constexpr std::uint8_t kFifoRead = 0x86;
constexpr std::uint8_t kWriteM = 0x95;
constexpr int kDescriptorFifo = 0xFFFF;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The rates measured and the fraction of the line's payload rate each must reach. At 115200 baud
// the installed 5 ms pause before each request alone holds a copy near 0.8.
struct RateGoal {
  int baud;
  double goal;
};
constexpr RateGoal kGoals[] = {{9600, 0.93}, {38400, 0.90}, {115200, 0.75}};

const RateGoal* GoalOf(int baud) {
  for (const RateGoal& g : kGoals)
    if (g.baud == baud) return &g;
  return nullptr;
}

int U16(const simframe::Bytes& d, std::size_t at) { return d[at] | (d[at + 1] << 8); }

// 0: FIFO 0 has a control word and records of 8 bytes; else it has none, and records of this size.
std::size_t gRecordWithoutControlWord = 0;

// The FIFO's bytes: `bytes`, whole records.
std::size_t FifoBytes(std::size_t bytes) {
  return gRecordWithoutControlWord == 0 ? bytes : bytes - bytes % gRecordWithoutControlWord;
}

// The station with FIFO 0 full: FifoBytes(bytes) of records, a control word asking to be copied
// (or none).
void FillStation(SimStation& station, std::size_t bytes) {
  bytes = FifoBytes(bytes);
  SimFifo fifo;
  fifo.sizeUnits = static_cast<int>((bytes + 2047) / 2048);
  if (gRecordWithoutControlWord > 8) {
    fifo.description = SimRecordDescription(0, {{3, 0, 1}, {0, 1, 255}, {0, 1, 41}});
    fifo.fileSpec = "BENCH.DAT;2";
  } else {
    fifo.description = SimRecordDescription(0, {{3, 0, 2}});
    fifo.fileSpec = gRecordWithoutControlWord == 0 ? "BENCH.DAT;1;" + std::to_string(kControlWord) : "BENCH.DAT;2";
  }
  if (gRecordWithoutControlWord == 0) {
    fifo.controlWord = kControlWord;
    fifo.requestWhenReady = true;
  }
  station.SetFifo(0, fifo);
  simframe::Bytes records(bytes);
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = static_cast<std::uint8_t>(i * 13);
  station.AddRecords(0, records);
}

// What one copy took on the line.
struct Copy {
  std::string failure;  // empty: complete
  std::size_t requests = 0;
  double elapsed = 0;
  double wire = 0;
  std::vector<simframe::Bytes> frames;
  bool realTime = false;  // the line ran at real-time priority
  double Fraction() const { return elapsed > 0 ? wire / elapsed : 0; }
  double BeyondWireMs() const { return requests > 0 ? 1000 * (elapsed - wire) / static_cast<double>(requests) : 0; }
};

// The exchanges [first, end) of a line as a copy.
Copy Measure(const PacedLine& line, const std::vector<PacedLine::Exchange>& exchanges, std::size_t first,
             std::size_t end) {
  Copy c;
  c.requests = end - first;
  c.elapsed = Seconds(exchanges[end - 1].answered - exchanges[first].sent);
  c.wire = line.WireSeconds(exchanges, first, end);
  c.realTime = line.RealTime();
  for (std::size_t i = first; i < end; ++i) c.frames.push_back(exchanges[i].request);
  return c;
}

// The copy among a program's exchanges: from its first data FIFO read to the reply to the
// acknowledgement that follows.
Copy FindCopy(const PacedLine& line, const std::vector<PacedLine::Exchange>& exchanges) {
  std::size_t first = exchanges.size(), end = 0;  // end 0: no acknowledgement
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    simframe::Request r;
    if (!simframe::ParseRequest(exchanges[i].request, r)) continue;
    if (first == exchanges.size()) {
      if (r.command == kFifoRead && r.data.size() == 4 && U16(r.data, 0) != kDescriptorFifo) first = i;
    } else if (gRecordWithoutControlWord != 0) {
      // Without control word: up to the last reply that brought data.
      if (r.command == kFifoRead && r.data.size() == 4 && U16(r.data, 0) == 0 && exchanges[i].replyBytes > 6) end = i + 1;
    } else if (r.command == kWriteM && r.data.size() == 5 && U16(r.data, 0) == kControlWord && r.data[2] == 1 &&
               U16(r.data, 3) == 0) {
      end = i + 1;
      break;
    }
  }
  if (std::getenv("K7T_BENCH_DUMP")) {
    for (const auto& e : exchanges) {
      std::printf("  >");
      for (auto b : e.request) std::printf(" %02X", b);
      std::printf(" | %zu\n", e.replyBytes);
    }
  }
  Copy c;
  if (first == exchanges.size()) c.failure = "no FIFO read on the line";
  else if (end == 0) c.failure = "no acknowledgement on the line";
  else if (exchanges[end - 1].replyBytes < 6) c.failure = "the acknowledgement got no whole reply";
  if (!c.failure.empty()) return c;
  return Measure(line, exchanges, first, end);
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The installed communication configuration with the bench's port and rate.
std::string CommConfig(int com, int baud) {
  return "[PC_SERVER_SESSION]\nM_USE_MOX_SERVER=0\n\n[PC_PORT_SESSION]\npcpsPort=" + std::to_string(com) +
         "\npcpsBaud=" + std::to_string(baud) + "\npcpsDataBits=8\npcpsParity=0\npcpsStopBits=1\npcpsTCP=0\n";
}

// The installed settings, with a transfer folder of the run's own.
bool WriteSettings(const fs::path& file, const fs::path& folder) {
  TScriptFile settings;
  settings.Lines() = {"[MAIN_SESSION]",
                      "M_STATION=" + std::to_string(kStation),
                      "M_MOX_CONFIG_FILE=MoxConfig.psf",
                      "M_COM_AUTO_OPEN=1",
                      "M_COM_AUTO_REOPEN=1",
                      "[APPLICATION_SESSION]",
                      "LOG_MODE=0",
                      "AUTO_MOVE=1",
                      "AUTO_CYCLE=1",
                      "AUTO_CYCLE_TMO=1",
                      "AUTO_PROCCESS=1",
                      "GEN_CSV=0",
                      "VIEWER_DIR=" + (folder / "transfer").string() + "/",
                      "LANGUAGE=1"};
  fs::create_directories(folder / "transfer");
  return settings.SaveToScriptFile(file.string()) == 0;
}

// The main form copies the station's FIFO; the run ends once the acknowledgement is through.
Copy ProgramCopy(int baud, std::size_t fifoBytes, const fs::path& folder, ScriptedMessageBox& boxes) {
  fs::create_directories(folder);
  SimStation station(kStation);
  FillStation(station, fifoBytes);
  PacedLine line(station, baud, kHostCom);
  WriteText(folder / "MoxConfig.psf", CommConfig(kHostCom, baud));
  Copy c;
  if (!WriteSettings(folder / "Extractor0409.kvf", folder)) {
    c.failure = "settings not written";
    return c;
  }
  EnvVar programDir("K7T_PROGRAM_DIR", folder.string());
  extractor::SelectLanguage(*extractor::GlobEnv());
  const std::size_t boxesBefore = boxes.Boxes().size();
  // Ticks of the cycle before the copy (online, wait start, FIFO list, handshake) and the copy
  // itself at a generous two times its wire time.
  const auto limit = std::chrono::seconds(60) + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(fifoBytes * 2 * 10.0 / baud));
  bool acknowledged = false;
  {
    extractor::TFmMain form({(folder / "Extractor0409.kvf").string()});
    if (form.StartStatus != kStatusOk) {
      c.failure = "the form did not start";
      return c;
    }
    form.Cycle->BaudFound = true;
    form.show();
    std::thread watcher([&] {
      const auto deadline = Clock::now() + limit;
      while (Clock::now() < deadline && !acknowledged) {
        const auto writes = station.ControlWordWrites(0);
        acknowledged = gRecordWithoutControlWord != 0
                           ? station.Dropped(0).size() == FifoBytes(fifoBytes) && station.FifoCounts(0).heldBytes == 0
                           : std::find(writes.begin(), writes.end(), 0) != writes.end();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // Time for the acknowledgement's reply to cross the line.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    watcher.join();
  }
  if (!acknowledged) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    c.failure = "no acknowledgement within " + std::to_string(seconds) + " s";
  } else if (station.Dropped(0).size() != FifoBytes(fifoBytes)) {
    c.failure = "the station let go of " + std::to_string(station.Dropped(0).size()) + " bytes";
  } else if (boxes.Boxes().size() != boxesBefore) {
    c.failure = "a message box: " + boxes.Boxes().back().text;
  } else if (line.Garbled() != 0) {
    c.failure = std::to_string(line.Garbled()) + " bytes sent at another rate";
  }
  if (!c.failure.empty()) return c;
  return FindCopy(line, line.Exchanges());
}

// The noisy line: each fault strikes a request with chance 1/kNoiseOneIn, the same noise for the
// same seeds.
constexpr int kNoisyBaud = 19200;
constexpr int kNoisyRecord = 72;
constexpr int kNoisyRecords = 30;
constexpr int kNoiseOneIn = 100;

struct Noisy {
  std::string failure;  // empty: every round acknowledged in time
  int rounds = 0;
  double elapsed = 0;   // the rounds, from each one's records to their acknowledgement
  std::vector<double> roundSeconds;
  std::size_t requests = 0;
  std::size_t made = 0, copied = 0, lost = 0, doubled = 0, neverMade = 0;
};

Noisy NoisyCopy(int rounds, const fs::path& folder, ScriptedMessageBox& boxes) {
  fs::create_directories(folder);
  SimStation station(kStation);
  SimFifo fifo;
  fifo.sizeUnits = 4;
  fifo.description = SimRecordDescription(0, {{3, 0, kNoisyRecord / 4}});
  fifo.fileSpec = "NOISY.DAT;2;" + std::to_string(kControlWord);
  fifo.controlWord = kControlWord;
  fifo.requestWhenReady = true;
  station.SetFifo(0, fifo);
  std::uint32_t seed = 3;
  for (const SimFault& f : {SimFault::Silence(), SimFault::BadChecksum(), SimFault::Cut(), SimFault::Busy(),
                            SimFault::Late(1500)})
    station.AddFault(f.OneIn(kNoiseOneIn, seed++));
  PacedLine line(station, kNoisyBaud, kHostCom);
  WriteText(folder / "MoxConfig.psf", CommConfig(kHostCom, kNoisyBaud) + "pcpsMoxRespTmo=800\n");
  Noisy n;
  if (!WriteSettings(folder / "Extractor0409.kvf", folder)) {
    n.failure = "settings not written";
    return n;
  }
  EnvVar programDir("K7T_PROGRAM_DIR", folder.string());
  extractor::SelectLanguage(*extractor::GlobEnv());
  const std::size_t boxesBefore = boxes.Boxes().size();
  std::vector<std::string> made;
  bool timedOut = false;
  {
    extractor::TFmMain form({(folder / "Extractor0409.kvf").string()});
    if (form.StartStatus != kStatusOk) {
      n.failure = "the form did not start";
      return n;
    }
    form.Cycle->BaudFound = true;
    form.show();
    std::thread watcher([&] {
      std::uint32_t next = 0;
      for (int r = 0; r < rounds && !timedOut; ++r) {
        simframe::Bytes records;
        for (int i = 0; i < kNoisyRecords; ++i) {
          made.push_back(fifobytes::NumberedRecord(next++, kNoisyRecord));
          records.insert(records.end(), made.back().begin(), made.back().end());
        }
        const auto begun = Clock::now();
        station.AddRecords(0, records);
        const std::size_t target = made.size() * kNoisyRecord;
        while (station.Dropped(0).size() < target) {
          if (Clock::now() - begun > std::chrono::seconds(120)) {
            timedOut = true;
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        n.roundSeconds.push_back(Seconds(Clock::now() - begun));
      }
      QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    watcher.join();
  }
  n.rounds = static_cast<int>(n.roundSeconds.size());
  for (double r : n.roundSeconds) n.elapsed += r;
  n.requests = station.Requests().size();
  // Every record once, in order: the data file against the records made.
  // The data files in the data folder and those handed over to the transfer folder.
  std::map<long long, int> seen;
  bool wholeBlocks = true;
  for (const fs::path& dir : {folder / "DATA", folder / "transfer"}) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind("NOISY", 0) != 0 || it->path().extension() != ".DAT") continue;
      std::ifstream in(it->path(), std::ios::binary);
      const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bool whole = false;
      for (const std::string& block : fifobytes::BlockData(file, &whole))
        for (long long number : fifobytes::RecordNumbers(block, kNoisyRecord)) {
          ++n.copied;
          if (number < 0 || number >= static_cast<long long>(made.size())) ++n.neverMade;
          else ++seen[number];
        }
      wholeBlocks = wholeBlocks && whole;
    }
  }
  n.made = made.size();
  for (std::size_t i = 0; i < made.size(); ++i) {
    const int times = seen.count(static_cast<long long>(i)) != 0 ? seen[static_cast<long long>(i)] : 0;
    if (times == 0) ++n.lost;
    if (times > 1) n.doubled += static_cast<std::size_t>(times - 1);
  }
  if (timedOut) n.failure = "a round was not acknowledged within 120 s";
  else if (!wholeBlocks) n.failure = "a data file does not end with a whole block";
  else if (boxes.Boxes().size() != boxesBefore) n.failure = "a message box: " + boxes.Boxes().back().text;
  else if (n.lost + n.doubled + n.neverMade != 0) n.failure = "records lost, doubled or never made";
  return n;
}

// Reads one reply frame (start byte, address, LEN, status, data, two checksum bytes).
bool ReadReply(int fd) {
  std::uint8_t buf[512];
  std::size_t got = 0, total = 6;
  while (got < total) {
    pollfd q{fd, POLLIN, 0};
    if (poll(&q, 1, 3000) <= 0) return false;
    ssize_t n = read(fd, buf + got, sizeof buf - got);
    if (n <= 0) continue;
    got += static_cast<std::size_t>(n);
    if (got >= 3) total = 6 + buf[2];
  }
  return got == total && buf[0] == simframe::kStart;
}

// The same request frames sent back to back through a fresh line to a station holding the same FIFO.
Copy BareCopy(int baud, std::size_t fifoBytes, const std::vector<simframe::Bytes>& frames) {
  SimStation station(kStation);
  FillStation(station, fifoBytes);
  PacedLine line(station, baud, kHostCom);
  Copy c;
  const int fd = open(line.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetspeed(&t, baud == 9600 ? B9600 : baud == 38400 ? B38400 : B115200);
  tcsetattr(fd, TCSANOW, &t);
  for (const simframe::Bytes& frame : frames) {
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()) || !ReadReply(fd)) {
      c.failure = "the bare client got no reply";
      break;
    }
  }
  close(fd);
  if (!c.failure.empty()) return c;
  const auto exchanges = line.Exchanges();
  if (exchanges.size() != frames.size()) {
    c.failure = "the line saw " + std::to_string(exchanges.size()) + " exchanges";
    return c;
  }
  return Measure(line, exchanges, 0, exchanges.size());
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

bool IdleCpu(const std::string& program, const fs::path& folder, int seconds, double& share) {
  fs::create_directories(folder);
  SimStation station(kStation);
  SimFifo fifo;
  fifo.description = SimRecordDescription(0, {{3, 0, 2}});
  fifo.fileSpec = "IDLE.DAT;2;100";
  fifo.controlWord = 100;
  fifo.requestWhenReady = true;
  station.SetFifo(0, fifo);
  station.ServePty(kIdleCom);  // K7T_COM89 for the child
  WriteText(folder / "MoxConfig.psf", "[PC_PORT_SESSION]\npcpsPort=" + std::to_string(kIdleCom) + "\npcpsBaud=9600\n");
  if (!WriteSettings(folder / "Extractor0409.kvf", folder)) return false;
  EnvVar programDir("K7T_PROGRAM_DIR", folder.string());
  pid_t pid = platform::StartChildProcess({program, (folder / "Extractor0409.kvf").string()});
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

double LoadAverage() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> rates;
  int kib9600 = 16;
  int idleSeconds = 20;
  int noisyRounds = 12;
  std::string program = K7T_EXTRACTOR;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--baud") rates.push_back(std::atoi(argv[i + 1]));
    else if (option == "--kib-9600") kib9600 = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--idle") idleSeconds = std::atoi(argv[i + 1]);
    else if (option == "--noisy") noisyRounds = std::max(0, std::atoi(argv[i + 1]));
    else if (option == "--extractor") program = argv[i + 1];
    else if (option == "--without-control-word") gRecordWithoutControlWord = std::max(1, std::atoi(argv[i + 1]));
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (rates.empty())
    for (const RateGoal& g : kGoals) rates.push_back(g.baud);
  for (int baud : rates) {
    if (GoalOf(baud) == nullptr) {
      std::fprintf(stderr, "--baud: 9600, 38400 or 115200\n");
      return 2;
    }
  }

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("LANG", "en_US.UTF-8", 1);
  int qtArgc = 1;
  FrameApplication app(qtArgc, argv);
  InstallMessageCatalog(ExtractorCatalog());
  // A box would wait for an operator: every one is answered and makes the run fail.
  ScriptedMessageBox boxes;

  const std::string folder = platform::CreatePrivateTempFolder("k7t-bench-");
  if (folder.empty()) return 1;
  std::printf("acquisition on a paced serial line (8N1, one byte on the wire at a time), installed settings "
              "(5 ms pause before each request); load average %.2f\n",
              LoadAverage());
  bool ok = true;
  for (int baud : rates) {
    const std::size_t fifoBytes = (baud == 9600 ? static_cast<std::size_t>(kib9600) : 64) * 1024;
    const fs::path runFolder = fs::path(folder) / std::to_string(baud);
    const Copy form = ProgramCopy(baud, fifoBytes, runFolder, boxes);
    if (gRecordWithoutControlWord != 0)
      std::printf("%6d baud, %zu bytes of %zu-byte records in 240-byte requests, without control word:\n", baud,
                  FifoBytes(fifoBytes), gRecordWithoutControlWord);
    else
      std::printf("%6d baud, %zu KiB FIFO in 240-byte requests:\n", baud, fifoBytes / 1024);
    if (!form.failure.empty()) {
      std::printf("  K7T_Extractor main form: %s  FAIL\n", form.failure.c_str());
      ok = false;
      continue;
    }
    const double goal = GoalOf(baud)->goal;
    const bool pass = form.Fraction() >= goal;
    std::printf("  K7T_Extractor main form: %zu requests, wire time %.2f s, took %.2f s: %.3f of the line's payload "
                "rate (goal >= %.2f), %.2f ms per request beyond the wire time  %s\n",
                form.requests, form.wire, form.elapsed, form.Fraction(), goal, form.BeyondWireMs(),
                pass ? "ok" : "too slow");
    ok = ok && pass;
    const Copy bare = BareCopy(baud, fifoBytes, form.frames);
    if (!bare.failure.empty()) {
      std::printf("  bare client: %s  FAIL\n", bare.failure.c_str());
      ok = false;
      continue;
    }
    std::printf("  bare client, the same requests back to back: took %.2f s: %.3f of the line's payload rate "
                "(reference), %.2f ms per request beyond the wire time\n",
                bare.elapsed, bare.Fraction(), bare.BeyondWireMs());
    if (!form.realTime || !bare.realTime)
      std::printf("  (the line ran at normal priority: the machine's load delays the line too)\n");
  }
  if (noisyRounds > 0) {
    const Noisy n = NoisyCopy(noisyRounds, fs::path(folder) / "noisy", boxes);
    std::vector<double> sorted = n.roundSeconds;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    std::printf("noisy line, %d baud, 800 ms reply time-out, each of 5 faults one request in %d: %d rounds of %d "
                "records of %d bytes, %zu requests, %.1f s, %.2f s a round (median %.2f, longest %.2f); "
                "records made %zu, copied %zu: lost %zu, doubled %zu, never made %zu  %s\n",
                kNoisyBaud, kNoiseOneIn, n.rounds, kNoisyRecords, kNoisyRecord, n.requests, n.elapsed,
                n.rounds > 0 ? n.elapsed / n.rounds : 0.0, median, sorted.empty() ? 0.0 : sorted.back(), n.made,
                n.copied, n.lost, n.doubled, n.neverMade, n.failure.empty() ? "ok" : n.failure.c_str());
    ok = ok && n.failure.empty();
  }
  if (idleSeconds > 0) {
    double share = 0;
    const bool idleRan = IdleCpu(program, fs::path(folder) / "idle", idleSeconds, share);
    const bool idlePass = idleRan && share < kIdleCpuGoal;
    std::printf("idle CPU goal: under %.0f %% of one core %s\n", 100 * kIdleCpuGoal,
                idlePass ? "ok" : (idleRan ? "too high" : "NOT RUN"));
    ok = ok && idlePass;
  }
  std::printf("load average at the end %.2f\n", LoadAverage());
  std::error_code ec;
  fs::remove_all(folder, ec);
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
