// k7t_sim_station: one simulated controller station with two FIFOs that fill with records every
// few seconds, served on a pseudo-terminal (a COM port for the extractor) or on a TCP or UDP
// port of 127.0.0.1, so that the extractor can be tried without a controller. See
// docs/sim_station.md.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim/sim_station.h"

namespace {

std::atomic<bool> g_stop{false};

// A record's items before the flags that fill a longer record: time stamp, counter and a
// number (FIFO 0) or four flags (FIFO 1).
constexpr int kFirstItemsSize = 10;
constexpr int kLongestRecord = 512;
constexpr int kMostItems = 255;  // items of one group

void OnSignal(int) { g_stop = true; }

struct Options {
  enum class Transport { Pty, Tcp, Udp } transport = Transport::Pty;
  int com = 1;
  int port = 1001;
  int station = 1;
  int everySeconds = 5;
  int records = 3;
  int baud = 0;
  std::string specs[2] = {"SIMA.DAT;3;100", "SIMB.DAT"};
  int recordSizes[2] = {kFirstItemsSize, kFirstItemsSize};
  int lateMs = 0;      // FIFO reads answered this late, now and then
  int lateOneIn = 8;
  int noiseOneIn = 0;  // a noisy line: each fault with chance 1/noiseOneIn
  std::vector<std::string> checkFolders;
};

void Usage() {
  std::fprintf(stderr,
               "usage: k7t_sim_station [--com N | --tcp PORT | --udp PORT] [--station ADDRESS]\n"
               "                       [--every SECONDS] [--records N] [--baud RATE]\n"
               "                       [--fifo0 ENTRY] [--fifo1 ENTRY] [--record0 BYTES] [--record1 BYTES]\n"
               "  --com N        serve on a pseudo-terminal published as COMN (default COM1)\n"
               "  --tcp PORT     serve on TCP 127.0.0.1:PORT (0: any free port)\n"
               "  --udp PORT     serve on UDP 127.0.0.1:PORT\n"
               "  --station A    station address 1..1023 (default 1)\n"
               "  --every S      add records every S seconds (default 5)\n"
               "  --records N    records added to each FIFO each time (default 3)\n"
               "  --baud RATE    pseudo-terminal: answer only at this baud rate (default: any)\n"
               "  --fifo0 ENTRY  FIFO 0's file entry \"name;mode;control word\" (default SIMA.DAT;3;100)\n"
               "  --fifo1 ENTRY  FIFO 1's file entry (default SIMB.DAT, no control word)\n"
               "  --record0 BYTES, --record1 BYTES\n"
               "                 a FIFO's record size, 10 to 512 (default 10): flags holding the\n"
               "                 counter's low byte fill the record past its first items\n"
               "  --late MS      FIFO reads (descriptor reads among them) answered MS late, one in\n"
               "                 --late-one-in N (default 8)\n"
               "  --noise N      a noisy line: requests ignored, replies lost, spoiled or cut, FIFO\n"
               "                 reads busy or answered 1.5 s late, each one in N\n"
               "  --check FOLDER at the end, each FIFO's records in the data files of FOLDER (again\n"
               "                 for more folders) counted against those made: copied, lost,\n"
               "                 doubled, never made\n");
}

bool Number(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    bool ok = false;
    if (a == "--com") {
      o.transport = Options::Transport::Pty;
      ok = Number(v, 1, 256, o.com);
    } else if (a == "--tcp" || a == "--udp") {
      o.transport = a == "--tcp" ? Options::Transport::Tcp : Options::Transport::Udp;
      ok = Number(v, 0, 65535, o.port);
    } else if (a == "--station") {
      ok = Number(v, 1, 1023, o.station);
    } else if (a == "--every") {
      ok = Number(v, 1, 3600, o.everySeconds);
    } else if (a == "--records") {
      ok = Number(v, 1, 100, o.records);
    } else if (a == "--baud") {
      ok = Number(v, 300, 115200, o.baud);
    } else if (a == "--fifo0" || a == "--fifo1") {
      o.specs[a.back() - '0'] = v;
      ok = !o.specs[a.back() - '0'].empty();
    } else if (a == "--record0" || a == "--record1") {
      ok = Number(v, kFirstItemsSize, kLongestRecord, o.recordSizes[a.back() - '0']);
    } else if (a == "--late") {
      ok = Number(v, 1, 60000, o.lateMs);
    } else if (a == "--late-one-in") {
      ok = Number(v, 1, 1000, o.lateOneIn);
    } else if (a == "--noise") {
      ok = Number(v, 2, 1000, o.noiseOneIn);
    } else if (a == "--check") {
      o.checkFolders.emplace_back(v);
      ok = true;
    }
    if (!ok) return false;
  }
  return true;
}

void Put16(simframe::Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(simframe::Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The controller's packed time stamp: seconds in bits 0-5 up to years since 2000 in bits 26-31.
std::uint32_t PackedNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<std::uint32_t>(tm.tm_sec) | static_cast<std::uint32_t>(tm.tm_min) << 6 |
         static_cast<std::uint32_t>(tm.tm_hour) << 12 | static_cast<std::uint32_t>(tm.tm_mday - 1) << 17 |
         static_cast<std::uint32_t>(tm.tm_mon) << 22 | static_cast<std::uint32_t>(tm.tm_year - 100) << 26;
}

// Flags holding the counter's low byte, up to the record's size: a record read shifted shows
// in them.
void Fill(simframe::Bytes& b, int n, int size) {
  b.resize(static_cast<std::size_t>(size), static_cast<std::uint8_t>(n & 0xFF));
}

// FIFO 0: time stamp, 16-bit counter, a value (10 bytes), handed over with a control word.
simframe::Bytes RecordA(int n, int size) {
  simframe::Bytes b;
  Put32(b, PackedNow());
  Put16(b, n);
  float value = 20.0f + static_cast<float>(n % 50) / 10.0f;
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Put32(b, bits);
  Fill(b, n, size);
  return b;
}

// FIFO 1: time stamp, 16-bit counter, four flags (10 bytes), read without handshake.
simframe::Bytes RecordB(int n, int size) {
  simframe::Bytes b;
  Put32(b, PackedNow());
  Put16(b, n);
  for (int f = 0; f < 4; ++f) b.push_back(static_cast<std::uint8_t>((n >> f) & 1));
  Fill(b, n, size);
  return b;
}

// The first items, then groups of flags up to `size` bytes.
std::vector<SimItemGroup> Items(std::vector<SimItemGroup> first, int size) {
  for (int left = size - kFirstItemsSize; left > 0; left -= kMostItems)
    first.push_back({0, 1, std::min(left, kMostItems)});
  return first;
}

// The control word a file entry names in its third field, or -1.
int ControlWordOf(const std::string& spec) {
  const auto first = spec.find(';');
  const auto second = first == std::string::npos ? first : spec.find(';', first + 1);
  int word = -1;
  if (second == std::string::npos || !Number(spec.c_str() + second + 1, 0, 0xFFFF, word)) return -1;
  return word;
}

// Items the viewer's report shows: date-time (1, 2), 16-bit integer (1, 1), number (2, 1),
// byte (0, 1). A FIFO with a control word asks for a copy whenever records wait.
void SetUpFifos(SimStation& s, const Options& o) {
  SimFifo a;
  a.sizeUnits = 4;
  a.description = SimRecordDescription(0, Items({{1, 2, 1}, {1, 1, 1}, {2, 1, 1}}, o.recordSizes[0]));
  SimFifo b;
  b.sizeUnits = 4;
  b.description = SimRecordDescription(1, Items({{1, 2, 1}, {1, 1, 1}, {0, 1, 4}}, o.recordSizes[1]));
  SimFifo* fifos[] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    fifos[i]->fileSpec = o.specs[i];
    fifos[i]->controlWord = ControlWordOf(o.specs[i]);
    fifos[i]->requestWhenReady = fifos[i]->controlWord >= 0;
    s.SetFifo(i, *fifos[i]);
  }
}

// The faults of the line the options ask for, each with a seed of its own.
void AddFaults(SimStation& s, const Options& o) {
  constexpr int kFifoRead = 0x86;
  std::uint32_t seed = 11;
  if (o.lateMs > 0) s.AddFault(SimFault::Late(o.lateMs).On(kFifoRead).OneIn(o.lateOneIn, seed++));
  if (o.noiseOneIn == 0) return;
  const SimFault noise[] = {SimFault::Silence(),    SimFault::LoseReply(),           SimFault::BadChecksum(),
                            SimFault::Cut(),        SimFault::Busy(),                SimFault::Late(1500).On(kFifoRead)};
  for (const SimFault& f : noise) s.AddFault(f.OneIn(o.noiseOneIn, seed++));
}

// Every record made, by its bytes, in the order made.
struct Made {
  std::vector<simframe::Bytes> records;
  std::map<simframe::Bytes, std::size_t> index;
  void Add(const simframe::Bytes& record) {
    index.emplace(record, records.size());
    records.push_back(record);
  }
};

bool DataFileOf(const std::filesystem::path& file, const std::string& spec) {
  std::string stem = spec.substr(0, spec.find(';'));
  stem = std::filesystem::path(stem).stem().string();
  const std::string name = file.filename().string();
  auto upper = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  return upper(name).rfind(upper(stem), 0) == 0 && upper(file.extension().string()) == ".DAT" &&
         name.size() > stem.size() && (std::isdigit(static_cast<unsigned char>(name[stem.size()])) || name[stem.size()] == '.');
}

// FIFO i's records in the data files of the folders, counted against the records made.
void Check(const SimStation& s, int fifo, const Options& o, const Made& made) {
  const std::size_t size = static_cast<std::size_t>(o.recordSizes[fifo]);
  std::vector<int> seen(made.records.size(), 0);
  std::size_t copied = 0, neverMade = 0, pieces = 0, files = 0;
  for (const std::string& folder : o.checkFolders) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file() || !DataFileOf(it->path(), o.specs[fifo])) continue;
      ++files;
      std::ifstream in(it->path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Blocks: 24-byte record description, 32-bit length, data.
      std::size_t at = 0;
      while (at + 28 <= bytes.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + 24);
        const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
        if (at + 28 + length > bytes.size()) break;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + at + 28);
        std::size_t r = 0;
        for (; r + size <= length; r += size, ++copied) {
          const auto found = made.index.find(simframe::Bytes(data + r, data + r + size));
          if (found == made.index.end()) ++neverMade;
          else ++seen[found->second];
        }
        if (r != length) ++pieces;
        at += 28 + length;
      }
      if (at != bytes.size()) ++pieces;
    }
  }
  // The records the station still holds are the last ones made: not lost, only not copied yet.
  const SimFifoCounts c = s.FifoCounts(fifo);
  const std::size_t held = c.Records(c.heldBytes);
  std::size_t lost = 0, doubled = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] > 1) doubled += static_cast<std::size_t>(seen[i] - 1);
    if (seen[i] == 0 && i + held < seen.size()) ++lost;
  }
  std::printf("FIFO %d check: %zu records made, %zu held by the station, %zu copied in %zu data files: "
              "%zu lost, %zu doubled, %zu never made, %zu pieces of records or blocks\n",
              fifo, made.records.size(), held, copied, files, lost, doubled, neverMade, pieces);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    Usage();
    return 2;
  }
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  SimStation station(o.station);
  station.SetLineBaud(o.baud);
  SetUpFifos(station, o);
  AddFaults(station, o);
  Made made[2];
  try {
    switch (o.transport) {
      case Options::Transport::Pty: {
        std::string path = station.ServePty(o.com);
        std::printf("Station %d on %s\nFor the extractor, set:\n  export K7T_COM%d=%s\n", o.station, path.c_str(), o.com,
                    path.c_str());
        break;
      }
      case Options::Transport::Tcp:
        std::printf("Station %d on TCP 127.0.0.1:%u\n", o.station, station.ServeTcp(static_cast<std::uint16_t>(o.port)));
        break;
      case Options::Transport::Udp:
        std::printf("Station %d on UDP 127.0.0.1:%u\n", o.station, station.ServeUdp(static_cast<std::uint16_t>(o.port)));
        break;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "k7t_sim_station: %s\n", e.what());
    return 1;
  }
  for (int i = 0; i < 2; ++i) {
    const int word = ControlWordOf(o.specs[i]);
    std::printf("FIFO %d: %s, %s, records of %d bytes; ", i, o.specs[i].c_str(),
                word < 0 ? "no control word" : ("control word M" + std::to_string(word)).c_str(), o.recordSizes[i]);
  }
  std::printf("Ctrl+C ends.\n");
  std::fflush(stdout);

  int counter = 0;
  auto next = std::chrono::steady_clock::now();
  while (!g_stop) {
    if (std::chrono::steady_clock::now() >= next) {
      for (int i = 0; i < o.records; ++i, ++counter) {
        const simframe::Bytes records[] = {RecordA(counter, o.recordSizes[0]), RecordB(counter, o.recordSizes[1])};
        for (int f = 0; f < 2; ++f)
          if (station.AddRecords(f, records[f]) == records[f].size()) made[f].Add(records[f]);
      }
      // A FIFO with a control word has its copies taken, one without is read.
      for (int i = 0; i < 2; ++i) {
        const SimFifoCounts c = station.FifoCounts(i);
        std::printf("FIFO %d: %zu records held, %zu ", i, c.Records(c.heldBytes), c.Records(c.droppedBytes));
        if (ControlWordOf(o.specs[i]) >= 0) std::printf("copied, control word %d", station.ControlWord(i));
        else std::printf("read");
        std::printf(i == 0 ? "; " : "\n");
      }
      std::fflush(stdout);
      next += std::chrono::seconds(o.everySeconds);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!o.checkFolders.empty())
    for (int i = 0; i < 2; ++i) Check(station, i, o, made[i]);
  return 0;
}
