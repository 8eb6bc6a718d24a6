#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "comm/link/mox_frame.h"
#include "extractor/core/ack_record.h"
#include "extractor/core/fifo_spill.h"
#include "extractor/plc/data_file_names.h"
#include "platform/child_process.h"
#include "shared/ini_file.h"
#include "shared/script_file.h"
#include "tests/extractor/recording_host.h"
#include "tests/support/env_var.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/sim/sim_station.h"
#include "tests/support/temp_dir.h"

// K7T_Extractor, the real program, killed with SIGKILL at chosen points of its work
// (K7T_FAULT_POINT) and at random moments, and started again each time against the same
// simulated station and data folder. In the end the data files hold exactly the records the
// station let go, each once and in order, and every one of them reads.

namespace fs = std::filesystem;

namespace {

constexpr int kStation = 1;
constexpr int kRecordSize = 8;
constexpr int kCom = 86;
constexpr int kControlWord = 100;  // FIFO i's control word is M(100 + i)
constexpr int kFifosWithControlWord = 2;  // FIFO 2 has none
constexpr std::size_t kRecordsInAReply = 240 / kRecordSize;
constexpr unsigned kExitBoundMs = 60000;

using Clock = std::chrono::steady_clock;

class ExtractorCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpFifos();
    station.ServePty(kCom);
    WriteWholeFile(Dir() + "MoxConfig.psf", "[PC_PORT_SESSION]\npcpsPort=" + std::to_string(kCom) + "\npcpsBaud=9600\n");
    ASSERT_NO_FATAL_FAILURE(WriteSettings({"AUTO_MOVE=0"}));
  }
  virtual void SetUpFifos() {
    // FIFO 0 appends to CRA.DAT (its blocks join), FIFO 1 makes a new numbered file each time,
    // FIFO 2 appends to CRC.DAT without a control word.
    const char* specs[] = {"CRA.DAT;2;100", "CRB.DAT;3;101", "CRC.DAT;2"};
    for (int i = 0; i < 3; ++i) {
      SimFifo fifo;
      fifo.sizeUnits = 2;
      fifo.description = SimRecordDescription(i, {{3, 0, 2}});
      fifo.fileSpec = specs[i];
      if (i < kFifosWithControlWord) {
        fifo.controlWord = kControlWord + i;
        fifo.requestWhenReady = true;
      }
      station.SetFifo(i, fifo);
    }
  }
  // Unattended: acquisition on by itself, a new cycle right after each, with `more` keys of
  // the application section.
  void WriteSettings(const std::vector<std::string>& more) {
    TScriptFile settings;
    settings.Lines() = {"[MAIN_SESSION]", "M_STATION=1", "M_MOX_CONFIG_FILE=MoxConfig.psf", "M_COM_AUTO_OPEN=1",
                        "[APPLICATION_SESSION]", "AUTO_PROCCESS=1", "AUTO_CYCLE=1", "AUTO_CYCLE_TMO=1", "LOG_MODE=1"};
    settings.Lines().insert(settings.Lines().end(), more.begin(), more.end());
    ASSERT_EQ(settings.SaveToScriptFile(Dir() + "Extractor0409.kvf"), 0);
  }
  void TearDown() override {
    if (pid > 0) platform::EndChildProcess(pid);
  }

  std::string Dir() const { return dir.Path().string() + "/"; }
  std::string DataFolder() const { return Dir() + "DATA/"; }

  void Start(const std::string& faultPoint) {
    if (faultPoint.empty()) ::unsetenv("K7T_FAULT_POINT");
    else ::setenv("K7T_FAULT_POINT", faultPoint.c_str(), 1);
    // K7T_EXTRACTOR_UNDER_TEST: another build of the program, an installed one.
    const char* program = std::getenv("K7T_EXTRACTOR_UNDER_TEST");
    pid = platform::StartChildProcess({program != nullptr ? program : K7T_EXTRACTOR, Dir() + "Extractor0409.kvf"});
    ::unsetenv("K7T_FAULT_POINT");
    ASSERT_GT(pid, 0);
  }
  // Records for a FIFO, numbered on; those a full FIFO does not take are made again next time.
  void Add(int fifo, int count) {
    simframe::Bytes out;
    auto& n = next[static_cast<std::size_t>(fifo)];
    for (int i = 0; i < count; ++i) {
      const std::uint32_t seq = n + static_cast<std::uint32_t>(i) + 1000000u * static_cast<std::uint32_t>(fifo);
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(seq >> (8 * b)));
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(~seq >> (8 * b)));
    }
    n += static_cast<std::uint32_t>(station.AddRecords(fifo, out) / kRecordSize);
  }
  void Feed() {
    for (int i = 0; i < static_cast<int>(next.size()); ++i) Add(i, 1 + static_cast<int>(rng() % 40));
  }
  // Waits for the program to end, feeding the station meanwhile when asked; its end status.
  int WaitForEnd(unsigned boundMs, bool feed = true) {
    const auto until = Clock::now() + std::chrono::milliseconds(boundMs);
    int status = 0;
    while (Clock::now() < until) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      if (feed && rng() % 10 == 0) Feed();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "K7T_Extractor did not end" << Diagnostics();
    return -1;
  }
  // A last run, asked to end only once its cycle runs (CycleRuns): a request to end that comes
  // while it starts up finds it unable to answer.
  void StartLastRun() {
    station.ClearRequests();
    Start("");
  }
  // The last run has read a FIFO or the FIFO descriptor.
  bool CycleRuns() const {
    const std::vector<SimRequest> requests = station.Requests();
    return std::any_of(requests.begin(), requests.end(), [](const SimRequest& r) { return r.command == kMoxReadFifo; });
  }
  // Anything but "PROC/" and the acknowledgement record waits in the data folder.
  bool DataWaits() const {
    for (const auto& e : fs::directory_iterator(DataFolder())) {
      const std::string name = e.path().filename().string();
      if (name != "PROC" && name != extractor::kAckRecordName) return true;
    }
    return false;
  }
  // No FIFO holds records, and no copy is open.
  bool StationEmpty() const {
    for (int i = 0; i < static_cast<int>(next.size()); ++i) {
      if (station.FifoCounts(i).heldBytes > 0 || (i < fifosWithControlWord && CopyOpen(station.ControlWord(i))))
        return false;
    }
    return true;
  }
  // Lets the running program work until `done`, calling `nudge` every 20 ms meanwhile; false
  // when the bound passed first or the program ended by itself.
  bool RunUntil(const std::function<bool()>& done, const std::function<void()>& nudge) {
    const auto bound = Clock::now() + std::chrono::milliseconds(kExitBoundMs);
    while (!done() && Clock::now() < bound) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        ADD_FAILURE() << "K7T_Extractor ended by itself, status " << status << Diagnostics();
        return false;
      }
      nudge();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  // A cycle waits on each FIFO's control word in turn until the controller asks for a copy
  // there. While `more` says something is left to collect, the FIFO the cycle waits on gets a
  // record when it holds none; once nothing is left, nothing is added, so a settled station stays
  // settled. True when it got one.
  bool FeedTheFifoWaitedOn(const std::function<bool()>& more) {
    const std::vector<SimRequest> requests = station.Requests();
    const int fifo = FifoWaitedOn(requests);
    if (fifo < 0 || station.FifoCounts(fifo).heldBytes > 0) return false;
    const std::int16_t word = station.ControlWord(fifo);
    if (word == -20 || CopyOpen(word) || !more()) return false;
    // What was looked at is what the cycle saw: the station took no request meanwhile.
    if (station.Requests().size() != requests.size()) return false;
    Add(fifo, 1);
    return true;
  }
  // The FIFO whose control word the program's last request (probes aside) read, or -1 when that
  // request was another.
  int FifoWaitedOn(const std::vector<SimRequest>& requests) const {
    for (auto r = requests.rbegin(); r != requests.rend(); ++r) {
      if (r->command == kMoxProbe) continue;
      if (r->command != kMoxReadVariables + static_cast<int>(SimMemory::M) || r->data.size() != 3) return -1;
      const int item = r->data[0] | (r->data[1] << 8);
      for (int i = 0; i < static_cast<int>(next.size()); ++i)
        if (item == kControlWord + i) return i;
      return -1;
    }
    return -1;
  }
  static bool CopyOpen(std::int16_t word) { return word >= -4 && word <= -1; }
  void Kill() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }

  // The data bytes of the data files of a name (the numbered ones in their order).
  simframe::Bytes DataOf(const std::string& stem) {
    std::vector<std::pair<int, std::string>> files;
    for (const auto& e : fs::directory_iterator(DataFolder())) {
      const std::string name = e.path().filename().string();
      if (name.rfind(stem, 0) != 0 || e.path().extension() != ".DAT") continue;
      const std::string number = name.substr(stem.size(), name.size() - stem.size() - 4);
      files.emplace_back(number.empty() ? -1 : std::stoi(number), name);
    }
    std::sort(files.begin(), files.end());
    simframe::Bytes out;
    for (const auto& f : files) {
      const std::vector<std::uint8_t> data = DataFileBytes(DataFolder() + f.second);
      out.insert(out.end(), data.begin(), data.end());
    }
    return out;
  }

  // For a failure's message: what each FIFO holds and its control word, the end of the
  // program's log and what a sanitizer reported of it (its output goes nowhere else).
  std::string Diagnostics() {
    std::string out = "\nstation:";
    for (int i = 0; i < static_cast<int>(next.size()); ++i) {
      out += " FIFO " + std::to_string(i) + ": " + std::to_string(station.FifoCounts(i).heldBytes) + " bytes held";
      if (i < fifosWithControlWord) out += ", word " + std::to_string(station.ControlWord(i));
      out += ";";
    }
    const std::string log = fs::exists(Dir() + "EXTRACTOR.LOG") ? ReadWholeFile(Dir() + "EXTRACTOR.LOG") : std::string();
    out += "\nthe log's end:\n" + (log.size() > 4000 ? log.substr(log.size() - 4000) : log);
    for (const auto& e : fs::directory_iterator(dir.Path()))
      if (e.path().filename().string().rfind("sanitizer.", 0) == 0) out += "\n" + ReadWholeFile(e.path().string());
    return out;
  }

  TempDir dir;
  ScriptedMessageBox boxes;
  SimStation station{kStation};
  EnvVar programDir{"K7T_PROGRAM_DIR", dir.Path().string()};
  // The transfer folder it makes by default lies in the home folder.
  EnvVar home{"HOME", dir.Path().string()};
  EnvVar display{"QT_QPA_PLATFORM", "offscreen"};
  EnvVar language{"LANG", "en_US.UTF-8"};
  EnvVar sanitizerLog{"ASAN_OPTIONS", std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                                          ":log_path=" + dir.Path().string() + "/sanitizer"};
  // A fast pace: whole cycles in a fraction of a second.
  EnvVar pace{"K7T_TICK_MS", "20"};
  pid_t pid = -1;
  int fifosWithControlWord = kFifosWithControlWord;  // FIFOs 0 to this - 1 have one
  std::mt19937 rng{20141214};
  std::array<std::uint32_t, 3> next{};
};

}  // namespace

TEST_F(ExtractorCrashTest, KilledAtAnyPointItLosesNothingAndDoublesNothing) {
  // Each kill at its point, the next run started at once: it settles what the killed one left.
  // Pass n of a point is its n-th time in that run; FIFO 0 writes first in a cycle, FIFO 1
  // second, FIFO 2 (no control word) third. What each kill leaves is checked, so each row is the
  // case it names.
  enum Entry { kNone, kIntent, kOnDisk };
  const struct {
    const char* point;
    const char* what;
    int fifo;
    Entry entry;  // the record's entry for the FIFO's control word
    bool staged;  // a new data file waits under its stage name
    bool open;    // the copy is still open in the station
  } kills[] = {
      {"fifo-read:3", "during a FIFO read", 0, kNone, false, true},
      {"data-written:1", "a new file written, not yet synced", 0, kNone, true, true},
      {"on-disk:1", "a new file on the disk, not yet under its name nor acknowledged", 0, kOnDisk, true, true},
      {"data-written:1", "an append written, not yet synced", 0, kIntent, false, true},
      {"data-synced:1", "an append synced with its joined length, not yet on the record", 0, kIntent, false, true},
      {"on-disk:1", "an append on the disk, not yet acknowledged", 0, kOnDisk, false, true},
      {"data-written:2", "a numbered file written, not yet synced", 1, kNone, true, true},
      {"on-disk:2", "a numbered file on the disk, not yet under its name nor acknowledged", 1, kOnDisk, true, true},
      {"acknowledged:1", "after the acknowledgement of an append", 0, kOnDisk, false, false},
      {"acknowledged:2", "after the acknowledgement of a numbered file", 1, kOnDisk, false, false},
      {"spilled:2", "without a control word, between two replies the controller let go", 2, kNone, false, false},
  };
  Add(0, 100);  // FIFO 0 needs more than three requests
  Add(1, 10);
  Add(2, 100);
  for (const auto& k : kills) {
    SCOPED_TRACE(std::string(k.point) + ": " + k.what);
    ASSERT_NO_FATAL_FAILURE(Start(k.point));
    const int status = WaitForEnd(kExitBoundMs);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status << Diagnostics();
    extractor::TAckRecord record(DataFolder());
    ASSERT_TRUE(record.Load());
    const extractor::AckEntry* entry = record.Find(kStation, 100 + k.fifo);
    EXPECT_EQ(entry == nullptr ? kNone : entry->state == extractor::AckState::OnDisk ? kOnDisk : kIntent, k.entry);
    bool staged = false;
    for (const auto& e : fs::directory_iterator(DataFolder())) staged = staged || IsFifoStageName(e.path().filename().string());
    EXPECT_EQ(staged, k.staged);
    if (k.fifo < kFifosWithControlWord) {
      const std::int16_t word = station.ControlWord(k.fifo);
      EXPECT_EQ(CopyOpen(word), k.open) << word;
      continue;
    }
    // What the station let go is in the data file or in the spill, up to the last reply.
    extractor::HeldCopy spilled;
    ASSERT_TRUE(extractor::TFifoSpill::Load(extractor::FifoSpillPath(DataFolder(), k.fifo), spilled));
    simframe::Bytes kept = DataOf("CRC");
    kept.insert(kept.end(), spilled.copy.data.begin(), spilled.copy.data.end());
    EXPECT_TRUE(kept == station.Dropped(k.fifo)) << "a reply the station let go was lost";
  }
  // Then at random moments, many times in a row.
  constexpr int kRandomKills = 24;
  std::uniform_int_distribution<int> moment(20, 700);
  for (int run = 0; run < kRandomKills; ++run) {
    ASSERT_NO_FATAL_FAILURE(Start(""));
    const auto until = Clock::now() + std::chrono::milliseconds(moment(rng));
    while (Clock::now() < until) {
      if (rng() % 10 == 0) Feed();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
  }
  // A last run collects what is left and ends as asked.
  ASSERT_NO_FATAL_FAILURE(StartLastRun());
  auto settled = [&] { return CycleRuns() && StationEmpty(); };
  auto nudge = [&] { FeedTheFifoWaitedOn([&] { return !StationEmpty(); }); };
  ASSERT_TRUE(RunUntil(settled, nudge)) << "the station still holds records" << Diagnostics();
  ::kill(pid, SIGTERM);
  const int status = WaitForEnd(kExitBoundMs, false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics();

  const char* stems[] = {"CRA", "CRB"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(stems[i]);
    const simframe::Bytes kept = DataOf(stems[i]);
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(next[static_cast<std::size_t>(i)]) * kRecordSize)
        << "records lost or doubled";
    EXPECT_TRUE(kept == station.Dropped(i)) << "the data files differ from what the station let go";
  }
  // Without a control word a kill may lose the reply in flight, no more: what the station let
  // go, in order, each once, with gaps of at most one reply, at most one a random kill.
  {
    SCOPED_TRACE("CRC");
    auto records = [](const simframe::Bytes& bytes) {
      std::vector<std::uint64_t> out;
      for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        std::uint64_t record = 0;
        for (int b = 0; b < kRecordSize; ++b) record |= std::uint64_t{bytes[at + b]} << (8 * b);
        out.push_back(record);
      }
      return out;
    };
    const std::vector<std::uint64_t> kept = records(DataOf("CRC"));
    const std::vector<std::uint64_t> dropped = records(station.Dropped(2));
    std::size_t at = 0, gaps = 0;
    for (const std::uint64_t record : kept) {
      const std::size_t from = at;
      while (at < dropped.size() && dropped[at] != record) ++at;
      ASSERT_LT(at, dropped.size()) << "a record kept out of order, twice or never let go";
      EXPECT_LE(at - from, kRecordsInAReply) << "more than one reply lost at once";
      gaps += at > from;
      ++at;
    }
    EXPECT_LE(dropped.size() - at, kRecordsInAReply);
    EXPECT_LE(gaps + (at < dropped.size()), static_cast<std::size_t>(kRandomKills)) << "more replies lost than kills";
    EXPECT_GT(kept.size(), 0u);
  }
  // Nothing half done is left: no stage file, spill, nor anything in flight in the record.
  for (const auto& e : fs::directory_iterator(DataFolder())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name[0] != '.' || name == extractor::kAckRecordName) << name;
  }
  extractor::TAckRecord record(DataFolder());
  EXPECT_TRUE(record.Load());
  EXPECT_TRUE(record.Entries().empty());
}

TEST_F(ExtractorCrashTest, ABaudSearchKilledWhileItsRateStandsInTheFileLeavesTheOperatorsRate) {
  // The operator's rate is one the station does not hear; the search writes each of its own
  // rates into the communication file, the operator's file kept in the backup meanwhile.
  const std::string config = Dir() + "MoxConfig.psf";
  const std::string backup = Dir() + "MoxConfig.bak";
  const std::string operators = "[PC_PORT_SESSION]\npcpsPort=" + std::to_string(kCom) +
                                "\npcpsBaud=4800\npcpsMoxRespTmo=100\npcpsMoxConexTmo=50\npcpsMoxComRetry=1\n";
  WriteWholeFile(config, operators);
  station.SetLineBaud(19200);
  auto storedBaud = [](const std::string& path) {
    IniFile ini;
    IniFile::Load(path, ini);
    return ini.ReadInteger("PC_PORT_SESSION", "pcpsBaud", 0);
  };
  // Killed twice in a row with the search's first rate in the file: each next start puts the
  // operator's file back before it reads it, so each search keeps that file in its backup.
  for (int kill = 1; kill <= 2; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_NO_FATAL_FAILURE(Start("baud-written:1"));
    const int status = WaitForEnd(kExitBoundMs, false);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status << Diagnostics();
    EXPECT_EQ(storedBaud(config), 9600) << "the search's rate stands in the file";
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_EQ(ReadWholeFile(backup), operators);
  }
  // A last run finds the station's rate and collects every record once.
  Add(0, 30);
  Add(1, 10);
  Add(2, 30);
  ASSERT_NO_FATAL_FAILURE(StartLastRun());
  auto settled = [&] { return CycleRuns() && StationEmpty(); };
  auto nudge = [&] { FeedTheFifoWaitedOn([&] { return !StationEmpty(); }); };
  ASSERT_TRUE(RunUntil(settled, nudge)) << "the station still holds records" << Diagnostics();
  ::kill(pid, SIGTERM);
  const int status = WaitForEnd(kExitBoundMs, false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics();
  EXPECT_EQ(storedBaud(config), 19200);
  EXPECT_FALSE(fs::exists(backup));
  const char* stems[] = {"CRA", "CRB", "CRC"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(stems[i]);
    const simframe::Bytes kept = DataOf(stems[i]);
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(next[static_cast<std::size_t>(i)]) * kRecordSize)
        << "records lost or doubled";
    EXPECT_TRUE(kept == station.Dropped(i)) << "the data files differ from what the station let go";
  }
}

TEST_F(ExtractorCrashTest, AnEndWhileAFifoWithoutControlWordCanKeepNothingLosesOneReplyAtMost) {
  // The spill and the data file of FIFO 2 take nothing (folders in their places, as on a full
  // disk): what a reply delivered exists in memory only, so the read ends with it.
  fs::create_directories(DataFolder());
  const std::vector<std::string> blocked = {DataFolder() + ".K7T_SPILL2", DataFolder() + ".CRC.DAT.stage"};
  for (const std::string& folder : blocked) {
    fs::create_directories(folder);
    WriteWholeFile(folder + "/in the way", "");
  }
  Add(0, 5);
  Add(1, 5);
  Add(2, 100);
  auto logged = [&](const std::string& text) {
    const std::string log = fs::exists(Dir() + "EXTRACTOR.LOG") ? ReadWholeFile(Dir() + "EXTRACTOR.LOG") : "";
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  };
  const std::string heldLine = "FIFO 2: 240 bytes read kept in memory until they can be written";
  const struct {
    const char* how;
    bool kill;
  } ends[] = {{"killed once the records are held", true}, {"asked to end (SIGTERM) while they are held", false}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.how);
    const std::size_t letGo = station.Dropped(2).size();
    if (end.kill) {
      ASSERT_NO_FATAL_FAILURE(Start("held:1"));
      const int status = WaitForEnd(kExitBoundMs, false);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status << Diagnostics();
    } else {
      const std::size_t heldBefore = logged(heldLine);
      ASSERT_NO_FATAL_FAILURE(StartLastRun());
      ASSERT_TRUE(RunUntil([&] { return logged(heldLine) > heldBefore; },
                           [&] { FeedTheFifoWaitedOn([] { return true; }); }))
          << Diagnostics();
      ::kill(pid, SIGTERM);
      const int status = WaitForEnd(kExitBoundMs, false);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics();
      EXPECT_EQ(logged("FIFO 2: 30 records that could not be written lost at the end"), 1u) << Diagnostics();
    }
    // One reply let go, the rest still in the station.
    EXPECT_EQ(station.Dropped(2).size() - letGo, kRecordsInAReply * kRecordSize);
    EXPECT_FALSE(fs::exists(DataFolder() + "CRC.DAT"));
  }
  // The disk takes them again: a last run collects the rest.
  for (const std::string& folder : blocked) fs::remove_all(folder);
  ASSERT_NO_FATAL_FAILURE(StartLastRun());
  auto nudge = [&] { FeedTheFifoWaitedOn([&] { return !StationEmpty(); }); };
  ASSERT_TRUE(RunUntil([&] { return CycleRuns() && StationEmpty(); }, nudge)) << Diagnostics();
  ::kill(pid, SIGTERM);
  const int status = WaitForEnd(kExitBoundMs, false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics();
  const simframe::Bytes dropped = station.Dropped(2);
  ASSERT_EQ(dropped.size(), 100u * kRecordSize);
  const simframe::Bytes rest(dropped.begin() + 2 * kRecordsInAReply * kRecordSize, dropped.end());
  EXPECT_TRUE(DataOf("CRC") == rest) << "more than the one reply of each end lost";
  EXPECT_FALSE(fs::exists(extractor::FifoSpillPath(DataFolder(), 2)));
}

TEST_F(ExtractorCrashTest, AHandOverKilledAtEachStepHandsEveryRecordOverOnce) {
  // The hand-over at the end of each cycle, into a transfer folder nobody collects from.
  const std::string transfer = Dir() + "transfer/";
  fs::create_directories(transfer);
  ASSERT_NO_FATAL_FAILURE(WriteSettings({"AUTO_MOVE=1", "VIEWER_DIR=" + transfer}));
  Add(0, 10);
  Add(1, 10);
  auto killAt = [&](const std::string& point) {
    SCOPED_TRACE(point);
    ASSERT_NO_FATAL_FAILURE(Start(point));
    const int status = WaitForEnd(kExitBoundMs);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status << Diagnostics();
  };
  // Killed once the hand-over has copied a data file that is appended to, with a control word
  // (CRA.DAT) or without (CRC.DAT); the files come in the order the file system lists them.
  std::string waiting;
  int waitingFifo = -1;
  for (int pass = 1; waiting.empty(); ++pass) {
    ASSERT_LE(pass, 6) << "no kill left a data file that is appended to copied and waiting" << Diagnostics();
    ASSERT_NO_FATAL_FAILURE(killAt("handover-copied:" + std::to_string(pass)));
    const struct {
      const char* name;
      int fifo;
    } appended[] = {{"CRA.DAT", 0}, {"CRC.DAT", 2}};
    for (const auto& file : appended) {
      if (fs::exists(DataFolder() + "." + file.name + ".handover") && fs::exists(DataFolder() + file.name)) {
        waiting = file.name;
        waitingFifo = file.fifo;
      }
    }
  }
  // A run without the hand-over joins the FIFO's next records to that file's last block, which
  // rewrites the block's length near the start of the file.
  {
    SCOPED_TRACE(waiting + " joined");
    const std::string copied = ReadWholeFile(DataFolder() + waiting);
    ASSERT_NO_FATAL_FAILURE(WriteSettings({"AUTO_MOVE=0", "VIEWER_DIR=" + transfer}));
    // Records to join: the nudge below feeds only FIFOs with a control word, and the random
    // feeding of the runs before may have left this FIFO empty.
    Add(waitingFifo, 5);
    ASSERT_NO_FATAL_FAILURE(StartLastRun());
    auto joined = [&] {
      const std::string now = ReadWholeFile(DataFolder() + waiting);
      return now.size() > copied.size() && now.compare(0, copied.size(), copied) != 0;
    };
    ASSERT_TRUE(RunUntil(joined, [&] { FeedTheFifoWaitedOn([] { return true; }); })) << Diagnostics();
    ::kill(pid, SIGTERM);
    const int status = WaitForEnd(kExitBoundMs, false);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics();
  }
  ASSERT_NO_FATAL_FAILURE(WriteSettings({"AUTO_MOVE=1", "VIEWER_DIR=" + transfer}));
  for (const char* point : {"handover-filed:1", "handover-published:1", "handover-filed:2"})
    ASSERT_NO_FATAL_FAILURE(killAt(point));
  // Killed once more, and a file stands in the transfer folder's place while the next run
  // appends to the data files: acquisition goes on, nobody is asked, the log says why.
  ASSERT_NO_FATAL_FAILURE(Start("handover-copied:1"));
  const int killed = WaitForEnd(kExitBoundMs);
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "status " << killed << Diagnostics();
  fs::rename(Dir() + "transfer", Dir() + "away");
  WriteWholeFile(Dir() + "transfer", "a file in the folder's place");
  ASSERT_NO_FATAL_FAILURE(StartLastRun());
  const std::size_t letBefore = station.Dropped(0).size() + station.Dropped(1).size();
  auto failedAndGoesOn = [&] {
    const std::string log = fs::exists(Dir() + "EXTRACTOR.LOG") ? ReadWholeFile(Dir() + "EXTRACTOR.LOG") : "";
    return log.find("Fail to move file to transfer drive") != std::string::npos &&
           station.Dropped(0).size() + station.Dropped(1).size() >= letBefore + 4 * kRecordSize;
  };
  ASSERT_TRUE(RunUntil(failedAndGoesOn, [&] { FeedTheFifoWaitedOn([] { return true; }); })) << Diagnostics();
  fs::remove(Dir() + "transfer");
  fs::rename(Dir() + "away", Dir() + "transfer");
  // The folder back, the same run hands over what is left: the station empty, nothing waiting
  // in the data folder.
  auto settled = [&] { return CycleRuns() && StationEmpty() && !DataWaits(); };
  // The hand-over comes at the end of a cycle: the cycle is fed past each FIFO while records or
  // data files are left.
  auto nudge = [&] { FeedTheFifoWaitedOn([&] { return !StationEmpty() || DataWaits(); }); };
  const bool drained = RunUntil(settled, nudge);
  std::string left;
  for (const auto& e : fs::directory_iterator(DataFolder())) left += " " + e.path().filename().string();
  ASSERT_TRUE(drained) << "records or data files left:" << left << Diagnostics();
  ::kill(pid, SIGTERM);
  const int status = WaitForEnd(kExitBoundMs, false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics();

  // Each record the station let go is in the transfer folder once (the numbered names say
  // nothing of the order), and nothing is left staged there. Without a control word a reply
  // the program refuses is gone: there, each record handed over is one let go, once.
  const char* stems[] = {"CRA", "CRB", "CRC"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(stems[i]);
    std::vector<std::uint64_t> handedOver;
    for (const auto& e : fs::directory_iterator(transfer)) {
      const std::string name = e.path().filename().string();
      EXPECT_NE(name[0], '.') << "left staged: " << name;
      if (name.rfind(stems[i], 0) != 0) continue;
      const std::vector<std::uint8_t> data = DataFileBytes(e.path().string());
      for (std::size_t at = 0; at + kRecordSize <= data.size(); at += kRecordSize) {
        std::uint64_t record = 0;
        for (int b = 0; b < kRecordSize; ++b) record |= std::uint64_t{data[at + b]} << (8 * b);
        handedOver.push_back(record);
      }
    }
    std::vector<std::uint64_t> dropped;
    const simframe::Bytes let = station.Dropped(i);
    for (std::size_t at = 0; at + kRecordSize <= let.size(); at += kRecordSize) {
      std::uint64_t record = 0;
      for (int b = 0; b < kRecordSize; ++b) record |= std::uint64_t{let[at + b]} << (8 * b);
      dropped.push_back(record);
    }
    std::sort(handedOver.begin(), handedOver.end());
    std::sort(dropped.begin(), dropped.end());
    if (i == kFifosWithControlWord) {
      EXPECT_TRUE(std::adjacent_find(handedOver.begin(), handedOver.end()) == handedOver.end()) << "records doubled";
      EXPECT_TRUE(std::includes(dropped.begin(), dropped.end(), handedOver.begin(), handedOver.end()))
          << "records handed over that the station did not let go";
      continue;
    }
    EXPECT_EQ(handedOver.size(), dropped.size()) << "records lost or doubled";
    EXPECT_TRUE(handedOver == dropped) << "the transfer folder differs from what the station let go";
  }
}

TEST_F(ExtractorCrashTest, KilledBeforeTheSeparatedTextCopyEachDataFileIsHandedOverWithAWholeCopy) {
  // Copies on, handed over at the end of each cycle and at start, into a transfer folder nobody
  // collects from.
  const std::string transfer = Dir() + "transfer/";
  fs::create_directories(transfer);
  ASSERT_NO_FATAL_FAILURE(WriteSettings({"AUTO_MOVE=1", "VIEWER_DIR=" + transfer, "GEN_CSV=1", "CSV_SEP=;"}));
  Add(0, 10);
  Add(1, 10);
  Add(2, 10);
  // Each kill leaves a data file written (perhaps not yet under its name, or acknowledged) whose
  // copy is not made, or made before its last block; the next run hands it over at start.
  for (const char* point : {"on-disk:1", "file-logged:1", "acknowledged:1", "on-disk:2", "file-logged:2",
                            "acknowledged:2", "file-logged:3"}) {
    SCOPED_TRACE(point);
    ASSERT_NO_FATAL_FAILURE(Start(point));
    const int status = WaitForEnd(kExitBoundMs);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status << Diagnostics();
  }
  // A last run hands over what is left: the station empty, nothing waiting in the data folder.
  ASSERT_NO_FATAL_FAILURE(StartLastRun());
  auto settled = [&] { return CycleRuns() && StationEmpty() && !DataWaits(); };
  auto nudge = [&] { FeedTheFifoWaitedOn([&] { return !StationEmpty() || DataWaits(); }); };
  ASSERT_TRUE(RunUntil(settled, nudge)) << Diagnostics();
  ::kill(pid, SIGTERM);
  const int status = WaitForEnd(kExitBoundMs, false);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics();

  // Each data file handed over has its copy beside it, a line for each of its records.
  auto records = [](const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint64_t> out;
    for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
      std::uint64_t record = 0;
      for (int b = 0; b < kRecordSize; ++b) record |= std::uint64_t{bytes[at + b]} << (8 * b);
      out.push_back(record);
    }
    return out;
  };
  std::map<std::string, std::vector<std::uint64_t>> handedOver;  // by stem: CRA, CRB, CRC
  for (const auto& e : fs::directory_iterator(transfer)) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name[0], '.') << "left staged: " << name;
    if (e.path().extension() != ".DAT") continue;
    const std::vector<std::uint64_t> kept = records(DataFileBytes(e.path().string()));
    std::string lines;
    for (const std::uint64_t record : kept) {
      lines += std::to_string(static_cast<std::int32_t>(record)) + ";" +
               std::to_string(static_cast<std::int32_t>(record >> 32)) + "\r\n";
    }
    const std::string copy = extractor::CsvCopyPath(e.path().string());
    EXPECT_TRUE(fs::exists(copy)) << "no copy beside " << name;
    if (fs::exists(copy)) {
      EXPECT_EQ(ReadWholeFile(copy), lines) << name;
    }
    auto& all = handedOver[name.substr(0, 3)];
    all.insert(all.end(), kept.begin(), kept.end());
  }
  // Every record the station let go handed over once; without a control word a reply the
  // program refused is gone: there, each record handed over is one let go, once.
  const char* stems[] = {"CRA", "CRB", "CRC"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(stems[i]);
    std::vector<std::uint64_t> kept = handedOver[stems[i]];
    const simframe::Bytes let = station.Dropped(i);
    std::vector<std::uint64_t> dropped = records(let);
    std::sort(kept.begin(), kept.end());
    std::sort(dropped.begin(), dropped.end());
    if (i == kFifosWithControlWord) {
      EXPECT_TRUE(std::adjacent_find(kept.begin(), kept.end()) == kept.end()) << "records doubled";
      EXPECT_TRUE(std::includes(dropped.begin(), dropped.end(), kept.begin(), kept.end()))
          << "records handed over that the station did not let go";
      continue;
    }
    EXPECT_TRUE(kept == dropped) << kept.size() << " records handed over, " << dropped.size() << " let go";
  }
}

namespace {

// FIFO 0 alone, without control word, of records longer than a request: the replies to its
// 240-byte requests end inside records. Its descriptor says half the size the station holds, so
// that a read stops at the FIFO's size inside a record.
class ExtractorCrashLongRecordsTest : public ExtractorCrashTest {
 protected:
  static constexpr std::size_t kLong = 300;

  void SetUpFifos() override { SetUpFifo(2, 1); }
  // The station's FIFO of `units`, its descriptor saying `described`.
  void SetUpFifo(int units, std::uint8_t described) {
    SimFifo fifo;
    fifo.sizeUnits = units;
    fifo.description = SimRecordDescription(0, {{3, 0, 1}, {0, 1, 255}, {0, 1, 41}});
    fifo.fileSpec = "LONG.DAT;2";
    station.SetFifo(0, fifo);
    simframe::Bytes descriptor = station.DescriptorBlock();
    descriptor[4] = described;
    station.SetDescriptor(descriptor);
    fifosWithControlWord = 0;
  }
  // The fault points of a round, for its trace.
  static std::string Named(const std::vector<const char*>& kills) {
    std::string names;
    for (const char* kill : kills) names += std::string(kill) + " ";
    return names;
  }
  // The program killed at each of `kills` in turn, run after run, then a run that collects the
  // rest and is asked to end.
  void DrainKilledAt(const std::vector<const char*>& kills) {
    for (const char* kill : kills) {
      ASSERT_NO_FATAL_FAILURE(Start(kill));
      const int status = WaitForEnd(kExitBoundMs, false);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status << Diagnostics();
    }
    ASSERT_NO_FATAL_FAILURE(StartLastRun());
    ASSERT_TRUE(RunUntil([&] { return Settled(); }, [] {})) << Diagnostics();
    ::kill(pid, SIGTERM);
    const int status = WaitForEnd(kExitBoundMs, false);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << Diagnostics();
  }
  // Every record kept is one the station let go, each once and in order.
  void ExpectKeptAsLetGo() {
    const std::vector<long long> kept = Kept();
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()) && std::adjacent_find(kept.begin(), kept.end()) == kept.end() &&
                (kept.empty() || kept.front() >= 0))
        << "records doubled, out of order or not as the station made them";
    const simframe::Bytes dropped = station.Dropped(0);
    const std::vector<long long> letGo = fifobytes::RecordNumbers(std::string(dropped.begin(), dropped.end()), kLong);
    EXPECT_TRUE(std::includes(letGo.begin(), letGo.end(), kept.begin(), kept.end()));
  }
  // Numbered records into the station.
  void AddRecords(std::uint32_t count) {
    simframe::Bytes records;
    for (std::uint32_t r = 0; r < count; ++r) {
      const std::string record = fifobytes::NumberedRecord(made++, kLong);
      records.insert(records.end(), record.begin(), record.end());
    }
    ASSERT_EQ(station.AddRecords(0, records), records.size());
  }
  // The station holds nothing, and the FIFO's spill says that nothing is held and where the
  // read position lies: the last read reached the FIFO's end and what it brought is written.
  bool Settled() const {
    extractor::HeldCopy held;
    return station.FifoCounts(0).heldBytes == 0 &&
           extractor::TFifoSpill::Load(extractor::FifoSpillPath(DataFolder(), 0), held) && !held.reading &&
           held.copy.data.empty() && held.gaps.empty();
  }
  // The record numbers of the data file, each block checked to hold whole records.
  std::vector<long long> Kept() {
    const fifobytes::DataFileRecords records = fifobytes::RecordsOfDataFile(ReadWholeFile(DataFolder() + "LONG.DAT"), kLong);
    EXPECT_TRUE(records.wholeRecords) << "a block that is no whole number of records";
    EXPECT_TRUE(records.wholeBlocks);
    return records.numbers;
  }

  std::uint32_t made = 0;
};

}  // namespace

TEST_F(ExtractorCrashLongRecordsTest, KilledBetweenTheRepliesOfARecordItWritesWholeRecordsOnly) {
  // Each round: ten records (3000 bytes, read in two copies of at most 2048 bytes), the program
  // killed at the points given, run after run, then a run that collects the rest and is asked to
  // end. A kill costs at most the record it cut and those of the reply in flight; where no reply
  // was lost (no request was in flight), the piece held before the kill joins the rest read after
  // it.
  const struct {
    std::vector<const char*> kills;
    std::size_t lost;  // records of the round missing from the data file
  } rounds[] = {
      {{}, 0},                         // the read position becomes known
      {{"fifo-read:2"}, 2},            // bytes 240-480 lost: record 0 cut, record 1's first 180 bytes lost
      {{"spilled:1"}, 0},              // killed after the first reply, held in the spill
      {{"spilled:2"}, 0},              // the first record written at start, the piece of the second joined
      {{"fifo-read:4"}, 2},            // bytes 720-960 lost: records 2 and 3
      {{"committed:1"}, 0},            // six records written, the piece of the seventh still in the spill
      {{"fifo-read:1"}, 1},            // the first reply lost: record 0
      {{"spilled:1", "fifo-read:2"}, 2},  // the first kill lost nothing: records 1 and 2 go with the second
      {{"fifo-read:2", "fifo-read:2"}, 4},  // a second reply lost before the first piece was checked:
                                            // records 0 and 1 with the first, 2 and 3 with the second
      // Bytes 1200-1440 lost after four whole records: the spill holds the gap alone once they are
      // written, and a kill after their write keeps it, so the next start still knows that the
      // read position lies inside record 4.
      {{"fifo-read:6"}, 1},
      {{"fifo-read:6", "committed:1"}, 1},
      {{"fifo-read:6", "on-disk:1"}, 1},
      // And a reply lost in the next read (bytes 2160-2400): the piece between the two gaps (records
      // 5 and 6) cannot be placed, the lengths allowing either gap to have lost its reply; taken
      // to start on a boundary it would be written shifted.
      {{"fifo-read:6", "committed:1", "fifo-read:4"}, 4},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE("killed at: " + Named(round.kills));
    const std::uint32_t first = made;
    ASSERT_NO_FATAL_FAILURE(AddRecords(10));
    ASSERT_NO_FATAL_FAILURE(DrainKilledAt(round.kills));
    const std::vector<long long> kept = Kept();
    const auto ofTheRound = std::count_if(kept.begin(), kept.end(), [&](long long n) { return n >= first; });
    EXPECT_EQ(10 - ofTheRound, static_cast<std::ptrdiff_t>(round.lost)) << Diagnostics();
  }
  ExpectKeptAsLetGo();
}

namespace {

// The same FIFO, its size as the station holds it: a backlog of a hundred records (30000
// bytes) is drained in one read, unless a kill cuts it.
class ExtractorCrashBacklogTest : public ExtractorCrashLongRecordsTest {
 protected:
  void SetUpFifos() override { SetUpFifo(16, 16); }
};

}  // namespace

TEST_F(ExtractorCrashBacklogTest, KillsThatFollowEachOtherWhileABacklogDrainsCostOnlyTheRecordsOfTheLostReplies) {
  // Power that fails again and again while the program drains a backlog: each kill at the fault
  // point fifo-read loses the reply in flight (240 bytes), one at spilled loses nothing. The
  // pieces read between the kills are placed once a read reaches the FIFO's end, and only the
  // records the lost replies touch are missing.
  const struct {
    std::vector<const char*> kills;
    std::set<long long> lost;  // records of the round missing from the data file
  } rounds[] = {
      {{}, {}},  // the read position becomes known
      // Bytes 240-480 (records 0 and 1) and, 19 replies on, bytes 5040-5280 (records 16 and 17).
      {{"fifo-read:2", "fifo-read:20"}, {0, 1, 16, 17}},
      // Bytes 240-480 (records 0 and 1); one reply kept; three kept, the fourth (bytes
      // 1440-1680: records 4 and 5) lost.
      {{"fifo-read:2", "spilled:1", "fifo-read:4"}, {0, 1, 4, 5}},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE("killed at: " + Named(round.kills));
    const std::uint32_t first = made;
    ASSERT_NO_FATAL_FAILURE(AddRecords(100));
    ASSERT_NO_FATAL_FAILURE(DrainKilledAt(round.kills));
    std::set<long long> missing;
    for (long long n = 0; n < 100; ++n) missing.insert(n);
    for (long long n : Kept()) missing.erase(n - first);
    EXPECT_EQ(missing, round.lost) << Diagnostics();
  }
  ExpectKeptAsLetGo();
}

TEST_F(ExtractorCrashBacklogTest, AFreshDataFolderWithABacklogLosesOnlyTheRecordsOfTheLostReplies) {
  // A first start (a data folder without the FIFO's spill) with a hundred records waiting: the
  // FIFO is taken to start on a record boundary, as the controller writes whole records, and
  // the drain's end checks that. Kills while it drains cost only the records the lost replies
  // touch. Each round in a fresh data folder.
  const struct {
    std::vector<const char*> kills;
    std::set<long long> lost;  // records of the round missing from the data file
  } rounds[] = {
      {{"fifo-read:2"}, {0, 1}},    // bytes 240-480
      {{"fifo-read:10"}, {7}},      // bytes 2160-2400
      {{"fifo-read:40"}, {31}},     // bytes 9360-9600
      {{"fifo-read:2", "spilled:1", "fifo-read:4"}, {0, 1, 4, 5}},  // and bytes 1440-1680
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE("killed at: " + Named(round.kills));
    fs::remove_all(DataFolder());
    const std::uint32_t first = made;
    ASSERT_NO_FATAL_FAILURE(AddRecords(100));
    ASSERT_NO_FATAL_FAILURE(DrainKilledAt(round.kills));
    std::set<long long> missing;
    for (long long n = 0; n < 100; ++n) missing.insert(n);
    for (long long n : Kept()) missing.erase(n - first);
    EXPECT_EQ(missing, round.lost) << Diagnostics();
    ExpectKeptAsLetGo();
  }
}

TEST_F(ExtractorCrashBacklogTest, ARequestTheStationNeverReadAndASpoiledReplyCostOnlyTheSpoiledRepliesRecords) {
  // No kill: while a backlog drains, FIFO 0's 3rd data request gets no reply (or the station's
  // own status), and its 33rd reply arrives with a bad checksum, the station having let its 240
  // bytes go. The request never carried out lost nothing, so the spoiled reply (bytes 7440-7680)
  // costs records 24 and 25 alone.
  ASSERT_NO_FATAL_FAILURE(AddRecords(100));
  ASSERT_NO_FATAL_FAILURE(DrainKilledAt({}));
  const struct {
    const char* what;
    SimFault first;
  } rounds[] = {
      {"no reply", SimFault::Silence()},
      {"the station's own status", SimFault::Status(5)},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.what);
    const std::uint32_t first = made;
    ASSERT_NO_FATAL_FAILURE(AddRecords(100));
    station.AddFault(round.first.OnFifo(0).After(2));
    // It does not see the 3rd request, which the first fault takes.
    station.AddFault(SimFault::BadChecksum().OnFifo(0).After(31));
    ASSERT_NO_FATAL_FAILURE(DrainKilledAt({}));
    std::set<long long> missing;
    for (long long n = 0; n < 100; ++n) missing.insert(n);
    for (long long n : Kept()) missing.erase(n - first);
    EXPECT_EQ(missing, (std::set<long long>{24, 25})) << Diagnostics();
  }
  ExpectKeptAsLetGo();
}
