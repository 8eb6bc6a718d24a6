#include "extractor/core/acquisition_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "datafile/writer/plc_fifo_file_writer.h"
#include "extractor/core/acquisition_states.h"
#include "extractor/core/data_handover.h"
#include "extractor/core/fifo_spill.h"
#include "platform/file_faults.h"
#include "platform/system_info.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/extractor/recording_host.h"
#include "tests/extractor/scripted_controller.h"
#include "tests/support/file_seam.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

using namespace extractor;
namespace fb = fifobytes;

namespace {

constexpr int kRecordSize = 8;
const std::string kHeader = fb::Header(1, kRecordSize, {{3, 0, 2}});

// The record description of FIFO i as its data file holds it: with its text variable.
std::string Stored(int fifo) {
  std::string h = kHeader;
  h[0] = static_cast<char>(fifo);
  return h;
}

// A controller that keeps its side of the control-word handshake: it asks to start (-21) while
// it has records, answers -10 with -20, keeps the FIFO number it is given, drops the records
// delivered since the last acknowledgement on 0 and delivers them again on 1.
class HandshakingController : public ScriptedController {
 public:
  static constexpr int kControlBase = 100;
  std::array<std::deque<std::uint8_t>, 4> inFlight;
  std::array<std::vector<std::uint32_t>, 4> committed;  // records the PC acknowledged with 0
  std::map<int, std::int16_t> lastWrite;               // the PC's last write, by word
  // Called after a request was served: a status to answer with instead (a lost reply), or -1.
  std::function<int(const Call&)> AfterServe;
  // Asks to start again after every acknowledgement, also with nothing to deliver, so that a
  // FIFO without records never holds up the FIFOs after it.
  bool alwaysReady = false;
  // Bytes that the next FIFO data reply carries behind what the FIFO delivered, as the reply to
  // another request taken for it would: never part of the FIFO.
  std::string foreignInNextReply;

  void AddRecords(int fifo, int count) {
    for (int i = 0; i < count; ++i) {
      const std::uint32_t seq = next_[fifo]++ + 1000000u * static_cast<std::uint32_t>(fifo);
      Fill(fifo, fb::Le32(seq) + fb::Le32(~seq));
    }
    RequestStart(fifo);
  }
  std::uint32_t Produced(int fifo) const { return next_[static_cast<std::size_t>(fifo)]; }
  void RequestStart(int fifo) {
    const int word = memory[kControlBase + fifo];
    if (word == 0 || word == 1) memory[kControlBase + fifo] = -21;
  }

  int ReadFifo(int station, int fifo, char* reply, int* length) override {
    const int asked = *length;
    int st = ScriptedController::ReadFifo(station, fifo, reply, length);
    if (st == 0 && fifo >= 0)
      inFlight[static_cast<std::size_t>(fifo)].insert(inFlight[static_cast<std::size_t>(fifo)].end(), reply, reply + *length);
    if (st == 0 && fifo >= 0 && !foreignInNextReply.empty() && *length + static_cast<int>(foreignInNextReply.size()) <= asked) {
      std::memcpy(reply + *length, foreignInNextReply.data(), foreignInNextReply.size());
      *length += static_cast<int>(foreignInNextReply.size());
      foreignInNextReply.clear();
    }
    return Lost({"fifo", station, fifo, *length}, st);
  }
  int WriteIntMemories(int station, int first, int count, const std::int16_t* data) override {
    int st = ScriptedController::WriteIntMemories(station, first, count, data);
    if (st != 0) return st;
    lastWrite[first] = data[0];
    const int fifo = first - kControlBase;
    if (fifo >= 0 && fifo < 4) {
      auto& flight = inFlight[static_cast<std::size_t>(fifo)];
      if (data[0] == -10) memory[first] = -20;
      if (data[0] == 0) {
        for (std::size_t i = 0; i + kRecordSize <= flight.size(); i += kRecordSize)
          committed[static_cast<std::size_t>(fifo)].push_back(flight[i] | flight[i + 1] << 8 | flight[i + 2] << 16 |
                                                              static_cast<std::uint32_t>(flight[i + 3]) << 24);
        flight.clear();
        if (alwaysReady || !fifos[static_cast<std::size_t>(fifo)].empty()) memory[first] = -21;
      }
      if (data[0] == 1) {
        fifos[static_cast<std::size_t>(fifo)].insert(fifos[static_cast<std::size_t>(fifo)].begin(), flight.begin(), flight.end());
        flight.clear();
        memory[first] = -21;
      }
    }
    return Lost({"write", station, first, count}, st);
  }

 private:
  int Lost(const Call& call, int st) {
    if (st != 0 || !AfterServe) return st;
    const int lost = AfterServe(call);
    return lost >= 0 ? lost : st;
  }
  std::array<std::uint32_t, 4> next_{};
};


class AcquisitionCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
    env.Dir = dir.Path().string() + "/";
    env.Station = 1;
    env.AutoProcess = false;
    env.AutoMove = false;
    env.ViewerDir = dir.Path().string() + "/transfer/";
    host.port = &plc;
    InstallAcquisitionStates(machine, cycle);
    cycle.Prepare();
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }

  // FIFO i: 4 units, records of 8 bytes, appended to LOGi.DAT, control word 100 + i.
  void AddFifo(int i, const std::string& spec = "") {
    plc.SetFifo(i, 4, kHeader, static_cast<std::uint8_t>(i),
                spec.empty() ? "LOG" + std::to_string(i) + ".DAT;2;" + std::to_string(100 + i) : spec);
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(machine.Step(), 0);
  }
  // Steps until the machine is in `state` (at most `limit` ticks); false when it never gets there.
  bool RunTo(int state, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (machine.Current() == state) return true;
      if (machine.Step() != 0) return false;
    }
    return machine.Current() == state;
  }
  // Ticks on; whenever the cycle parks in ACQ_ERROR the operator switches acquisition off and on.
  void RunClearingErrors(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      Tick();
      if (machine.Current() != ACQ_ERROR) continue;
      host.checked = false;
      Tick();
      host.checked = true;
    }
  }
  std::vector<std::uint32_t> RecordsIn(const std::string& name) {
    std::vector<std::uint32_t> out;
    const std::vector<std::uint8_t> data = DataFileBytes(cycle.DataFolder() + name);
    for (std::size_t i = 0; i + kRecordSize <= data.size(); i += kRecordSize) out.push_back(LoadLe32(data.data() + i));
    return out;
  }


  TempDir dir;
  ScriptedMessageBox boxes;
  TGlobEnv env;
  HandshakingController plc;
  RecordingHost host;
  TStateMachine machine{kAcquisitionStateCount};
  TAcquisitionCycle cycle{env, host, machine};
};

}  // namespace

TEST_F(AcquisitionCycleTest, PortNotReadyStaysOnlineAndProbesEveryTickOnceReady) {
  host.ready = false;
  Tick(3);
  EXPECT_EQ(machine.Current(), ACQ_ONLINE);
  EXPECT_EQ(host.panels[0], "Application OFFLINE");
  EXPECT_TRUE(host.MemoHas("Invalid communication port"));
  EXPECT_FALSE(host.enabled[CycleAction::Acquire]);
  EXPECT_TRUE(host.enabled[CycleAction::MoveData]);
  // Ready later: the baud search runs on the next tick and finds 19200.
  host.ready = true;
  Tick();
  EXPECT_EQ(host.searches, 1);
  EXPECT_TRUE(cycle.BaudFound);
  EXPECT_EQ(host.panels[1], "Baudrate: 19200");
  EXPECT_EQ(host.panels[0], "Application ONLINE");
  EXPECT_EQ(machine.Current(), ACQ_WAIT_START);
}

TEST_F(AcquisitionCycleTest, APortThatFailedToOpenIsLoggedWithWhatWentWrong) {
  host.ready = false;
  host.portFailure = "The communication port's device /dev/ttyS6 does not exist";
  Tick(2);
  EXPECT_EQ(machine.Current(), ACQ_ONLINE);
  EXPECT_TRUE(host.MemoHas(host.portFailure));
  EXPECT_FALSE(host.MemoHas("Invalid communication port"));
}

TEST_F(AcquisitionCycleTest, ReadyOnEntryProbesEverySixteenthTick) {
  cycle.BaudFound = true;
  plc.probeStatus = 19105;
  Tick(33);
  EXPECT_EQ(plc.Count("probe"), 3);  // ticks 1, 17 and 33
  EXPECT_EQ(host.panels[2], "State 01");
  plc.probeStatus = 0;
  Tick(16);
  EXPECT_EQ(machine.Current(), ACQ_WAIT_START);
}

TEST_F(AcquisitionCycleTest, AutomaticStartHappensOncePerRun) {
  env.AutoProcess = true;
  ASSERT_TRUE(RunTo(ACQ_WAIT_START));
  Tick();
  EXPECT_TRUE(host.checked);
  EXPECT_EQ(machine.Current(), ACQ_FIFO_INFO);
  // The operator switches it off; the next wait for the start does not switch it on again.
  host.checked = false;
  ASSERT_TRUE(RunTo(ACQ_ONLINE));
  ASSERT_TRUE(RunTo(ACQ_WAIT_START));
  Tick(3);
  EXPECT_FALSE(host.checked);
  EXPECT_EQ(machine.Current(), ACQ_WAIT_START);
  EXPECT_TRUE(host.enabled[CycleAction::Acquire]);
}

TEST_F(AcquisitionCycleTest, ControlWordHandshake) {
  AddFifo(0);
  AddFifo(1);
  AddFifo(2);
  // A copy found open (-3, -4) that this cycle did not open is never read on: 1 makes the controller
  // deliver it again. One found open where this run read the last copy answered (0 or 1) is the
  // controller's own new copy, from its start: it is read.
  struct Case {
    int fifoIndex;
    std::int16_t read;
    std::int16_t written;  // what this tick wrote, or the word as it was
    int next;
    std::optional<std::int16_t> earlier = std::nullopt;  // the word as the tick before read it
  } cases[] = {{0, -21, -10, ACQ_HANDSHAKE}, {0, -30, -10, ACQ_HANDSHAKE}, {2, -3, 1, ACQ_HANDSHAKE},
               {3, -4, 1, ACQ_HANDSHAKE},    {0, 0, 0, ACQ_HANDSHAKE},     {0, 1, 1, ACQ_HANDSHAKE},
               {0, -10, -10, ACQ_HANDSHAKE}, {0, -1, -1, ACQ_FIFO_READ, 0}, {1, -2, -2, ACQ_FIFO_READ, 1}};
  host.checked = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    SCOPED_TRACE(c.earlier ? "after " + std::to_string(*c.earlier) : "first read");
    cycle.FifoIndex = c.fifoIndex;
    cycle.ControlWord = 100 + c.fifoIndex;
    TStateMachine one(kAcquisitionStateCount);
    TAcquisitionCycle probe(env, host, one);
    probe.Prepare();
    probe.FifoIndex = c.fifoIndex;
    probe.ControlWord = cycle.ControlWord;
    if (c.earlier) {
      plc.memory[cycle.ControlWord] = *c.earlier;
      ASSERT_EQ(probe.StateFifoHandshake(ACQ_FIFO_INFO), -1);
      plc.lastWrite.clear();
    }
    plc.memory[cycle.ControlWord] = c.read;
    const int next = probe.StateFifoHandshake(ACQ_FIFO_INFO);
    EXPECT_EQ(next == -1 ? ACQ_HANDSHAKE : next, c.next);
    EXPECT_EQ(plc.lastWrite.count(cycle.ControlWord) != 0 ? plc.lastWrite[cycle.ControlWord] : plc.memory[cycle.ControlWord],
              c.written);
    plc.lastWrite.clear();
  }
  // -20 with FIFO index 3, the last one with an answer, writes -4 and reads the copy; index 4
  // or more writes nothing.
  plc.memory[103] = -20;
  TStateMachine one(kAcquisitionStateCount);
  TAcquisitionCycle probe(env, host, one);
  probe.Prepare();
  probe.FifoIndex = 3;
  probe.ControlWord = 103;
  EXPECT_EQ(probe.StateFifoHandshake(0), -1);
  EXPECT_EQ(plc.memory[103], -4);
  EXPECT_EQ(probe.StateFifoHandshake(0), ACQ_FIFO_READ);
  probe.FifoIndex = 4;
  plc.memory[103] = -20;
  const int writes = plc.Count("write");
  EXPECT_EQ(probe.StateFifoHandshake(0), -1);
  EXPECT_EQ(plc.Count("write"), writes);
  // Acquisition switched off: back online.
  host.checked = false;
  EXPECT_EQ(probe.StateFifoHandshake(0), ACQ_ONLINE);
}

TEST_F(AcquisitionCycleTest, WholeCycleWithTwoFifos) {
  AddFifo(0);
  AddFifo(1);
  plc.AddRecords(0, 100);
  plc.AddRecords(1, 7);
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_EQ(RecordsIn("LOG0.DAT"), plc.committed[0]);
  EXPECT_EQ(RecordsIn("LOG1.DAT"), plc.committed[1]);
  EXPECT_EQ(plc.committed[0].size(), 100u);
  EXPECT_EQ(plc.committed[1].size(), 7u);
  EXPECT_EQ(plc.memory[100], 0);
  EXPECT_EQ(plc.memory[101], 0);
  EXPECT_TRUE(host.MemoHas("Processing FIFO number: 1"));
  EXPECT_TRUE(host.MemoHas("Created or Modified file: LOG1.DAT"));
  EXPECT_EQ(host.footer, "... 56 bytes collected");
  EXPECT_GT(host.pumped, 0);
  EXPECT_FALSE(host.enabled[CycleAction::MoveData]);
}

TEST_F(AcquisitionCycleTest, FailedReadIsAcknowledgedOneAndTheCycleGoesOn) {
  AddFifo(0, "LOG0.DAT;1;100");  // replace mode: an old file must survive the failed read
  AddFifo(1);
  plc.alwaysReady = true;
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  std::filesystem::create_directories(cycle.DataFolder());
  const std::string old = fb::Block(Stored(0), std::string(16, 'o'));
  WriteWholeFile(cycle.DataFolder() + "LOG0.DAT", old);
  plc.AddRecords(0, 100);
  plc.AddRecords(1, 3);
  int reads = 0;
  plc.Fault = [&](const ScriptedController::Call& call) {
    return call.op == "fifo" && call.a == 0 && ++reads == 2 ? 19105 : -1;
  };
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_EQ(plc.lastWrite[100], 1);  // the controller delivers it again
  EXPECT_TRUE(plc.committed[0].empty());
  EXPECT_EQ(plc.fifos[0].size(), 800u);
  EXPECT_EQ(ReadWholeFile(cycle.DataFolder() + "LOG0.DAT"), old);
  EXPECT_EQ(RecordsIn("LOG1.DAT").size(), 3u);  // the next FIFO is read all the same
  // The automatic cycle tries it again, now whole.
  ASSERT_TRUE(RunTo(ACQ_ONLINE));
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_EQ(plc.committed[0].size(), 100u);
  EXPECT_EQ(RecordsIn("LOG0.DAT"), plc.committed[0]);
}

TEST_F(AcquisitionCycleTest, AFifoThatFailsThreeCyclesInARowParksOrWithTheAutomaticCycleStartsAgain) {
  for (const bool autoCycle : {false, true}) {
    SCOPED_TRACE(autoCycle ? "automatic cycle" : "cycles started by the operator");
    plc = HandshakingController();
    std::filesystem::remove(cycle.DataFolder() + "LOG0.DAT");
    AddFifo(0);
    plc.alwaysReady = true;
    env.AutoCycle = autoCycle;
    env.AutoCycleTmo = 1;
    host.memo.clear();
    // Which cycles' reads of FIFO 0 fail: two, a success, then three.
    const std::vector<bool> fails = {true, true, false, true, true, true};
    std::size_t cycleNo = 0;
    plc.Fault = [&](const ScriptedController::Call& call) {
      return call.op == "fifo" && call.a == 0 && cycleNo < fails.size() && fails[cycleNo] ? 19105 : -1;
    };
    host.checked = true;
    for (; cycleNo < fails.size(); ++cycleNo) {
      SCOPED_TRACE(cycleNo);
      plc.AddRecords(0, 2);
      const bool last = cycleNo + 1 == fails.size();
      ASSERT_TRUE(RunTo(last && !autoCycle ? ACQ_ERROR : ACQ_CYCLE_END));
      if (last) break;
      if (!autoCycle) {  // the operator starts the next cycle
        host.checked = false;
        Tick();
        host.checked = true;
      }
      ASSERT_TRUE(RunTo(ACQ_ONLINE));
    }
    EXPECT_EQ(RecordsIn("LOG0.DAT"), plc.committed[0]);
    EXPECT_EQ(plc.committed[0].size(), 6u);  // the records of the first three cycles
    if (!autoCycle) {
      EXPECT_TRUE(host.MemoHas("FIFO 0 failed in 3 cycles in a row: acquisition suspended"));
      Tick(3);
      EXPECT_EQ(machine.Current(), ACQ_ERROR);
      host.checked = false;
      Tick();
      continue;
    }
    // Nobody needs to switch it off and on: the status shows the error state while it waits.
    EXPECT_TRUE(host.MemoHas("FIFO 0 failed in 3 cycles in a row: the cycle ends, a new one starts in 1 s"));
    Tick();
    EXPECT_EQ(host.panels[2], "State 10");
    ASSERT_TRUE(RunTo(ACQ_ONLINE));
    // Still failing: the wait after the next such end is twice as long.
    plc.Fault = [](const ScriptedController::Call& call) { return call.op == "fifo" && call.a == 0 ? 19105 : -1; };
    for (int again = 0; again < kFifoFailuresToPark; ++again) {
      ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
      int ticks = 0;
      for (; machine.Current() == ACQ_CYCLE_END && ticks < 100; ++ticks) Tick();
      EXPECT_EQ(ticks, again + 1 < kFifoFailuresToPark ? 2 : 3);
    }
    EXPECT_TRUE(host.MemoHas("FIFO 0 failed in 3 cycles in a row: the cycle ends, a new one starts in 2 s"));
    // The line quietens: everything waiting arrives, once.
    plc.Fault = nullptr;
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    EXPECT_EQ(plc.committed[0].size(), 12u);
    EXPECT_EQ(RecordsIn("LOG0.DAT"), plc.committed[0]);
    host.checked = false;
    Tick();
  }
}

TEST_F(AcquisitionCycleTest, AFailedStepOfAFifoLetsTheCycleGoOnToTheNextFifo) {
  // The request of FIFO 0 that fails once, in the first cycle only.
  const struct {
    const char* what;
    ScriptedController::Call call;
  } cases[] = {
      {"its file specification", {"read", 1, 3000 - 25, 25}},
      {"reading its control word", {"read", 1, 100, 1}},
      {"writing its control word", {"write", 1, 100, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plc = HandshakingController();
    AddFifo(0);
    AddFifo(1);
    plc.alwaysReady = true;
    env.AutoCycle = true;
    env.AutoCycleTmo = 1;
    plc.AddRecords(0, 4);
    plc.AddRecords(1, 3);
    bool failed = false;
    plc.Fault = [&](const ScriptedController::Call& call) {
      if (failed || call.op != c.call.op || call.a != c.call.a || call.b != c.call.b) return -1;
      failed = true;
      return 19105;
    };
    ASSERT_TRUE(RunTo(ACQ_ONLINE));
    host.checked = true;
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    EXPECT_TRUE(failed);
    EXPECT_EQ(plc.committed[1].size(), 3u);  // the next FIFO is read all the same
    EXPECT_TRUE(plc.committed[0].empty());
    // The next cycle copies FIFO 0 whole.
    ASSERT_TRUE(RunTo(ACQ_ONLINE));
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    EXPECT_EQ(plc.committed[0].size(), 4u);
  }
}

TEST_F(AcquisitionCycleTest, FailuresWhileAFifoWaitsForDataNeverAddUp) {
  AddFifo(0);
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  plc.memory[100] = 0;  // the last copy was taken; nothing new
  bool fail = false;
  plc.Fault = [&](const ScriptedController::Call& call) {
    return fail && call.op == "read" && call.a == 100 ? 19105 : -1;
  };
  host.checked = true;
  // More failed reads of the control word than park a FIFO, each after a good read of its 0.
  for (int round = 0; round < kFifoFailuresToPark + 1; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(RunTo(ACQ_HANDSHAKE));
    Tick(2);
    fail = true;
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    fail = false;
    ASSERT_TRUE(RunTo(ACQ_ONLINE));
  }
  plc.AddRecords(0, 2);
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_EQ(plc.committed[0].size(), 2u);
}

// A copy that reads more bytes than the controller holds (a reply to another request taken for
// one of its FIFO's), or a controller that holds a piece of a record: the copy fails. Nothing of
// it is written, the control word gets 1 and the controller offers the records again.
struct MisalignedCopy {
  const char* what;
  int records;
  std::string piece;    // bytes of a record after the records
  std::string foreign;  // bytes in the first reply that the FIFO never held
};

void PrintTo(const MisalignedCopy& c, std::ostream* out) { *out << c.what; }

class MisalignedCopyTest : public AcquisitionCycleTest, public ::testing::WithParamInterface<MisalignedCopy> {};

TEST_P(MisalignedCopyTest, IsWrittenNowhereAndOfferedAgain) {
  const MisalignedCopy& c = GetParam();
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  AddFifo(0);
  plc.AddRecords(0, c.records);
  plc.Fill(0, c.piece);
  plc.foreignInNextReply = c.foreign;
  const std::uint32_t made = plc.Produced(0);
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_FIFO_READ));
  ASSERT_TRUE(RunTo(ACQ_FIFO_INFO));
  EXPECT_TRUE(host.MemoHas("FIFO Align data error"));
  EXPECT_EQ(plc.lastWrite[100], kControlFailed);
  EXPECT_TRUE(plc.committed[0].empty());
  EXPECT_FALSE(std::filesystem::exists(cycle.DataFolder() + "LOG0.DAT"));
  EXPECT_TRUE(cycle.Acks.Entries().empty());
  if (!c.piece.empty()) return;
  // Offered again and copied whole: each record once.
  ASSERT_TRUE(RunTo(ACQ_FIFO_READ));
  ASSERT_TRUE(RunTo(ACQ_FIFO_INFO));
  EXPECT_EQ(plc.lastWrite[100], kControlCopied);
  EXPECT_EQ(plc.committed[0].size(), made);
  EXPECT_EQ(DataFileBytes(cycle.DataFolder() + "LOG0.DAT").size(), made * kRecordSize);
  const std::vector<std::uint32_t> records = RecordsIn("LOG0.DAT");
  for (std::uint32_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i], i);
}

INSTANTIATE_TEST_SUITE_P(Copies, MisalignedCopyTest,
                         ::testing::Values(MisalignedCopy{"ForeignReply", 5, "", std::string(108, '\x5A')},
                                           MisalignedCopy{"PieceOfARecord", 1, std::string(4, 'x'), ""}),
                         [](const ::testing::TestParamInfo<MisalignedCopy>& p) { return std::string(p.param.what); });

TEST_F(AcquisitionCycleTest, AFifoThatDeliversNothingLeavesNoDataFile) {
  env.GenCsv = true;
  env.CsvSep = ";";
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  // FIFO 0, without control word, makes a numbered file of each copy; an earlier run left three
  // of its records in its spill, and it holds none by now. FIFO 1 opens copies with nothing in them.
  AddFifo(0, "D.DAT;3");
  AddFifo(1, "E.DAT;3;101");
  FifoCopy left;
  const std::string description = Stored(0);
  ASSERT_EQ(TPlcFifoFileReader::ParseFifoRecordHeader(reinterpret_cast<const std::uint8_t*>(description.data()), left.header), 0);
  left.path = cycle.DataFolder() + "D.DAT";
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::string record = fb::Le32(i) + fb::Le32(~i);
    left.data.insert(left.data.end(), record.begin(), record.end());
  }
  ASSERT_EQ(TFifoSpill::Write(FifoSpillPath(cycle.DataFolder(), 0), left), 0);
  cycle.Prepare();
  plc.alwaysReady = true;
  plc.RequestStart(1);
  host.checked = true;
  for (int cycleNo = 0; cycleNo < 3; ++cycleNo) {
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    ASSERT_TRUE(RunTo(ACQ_ONLINE));
  }
  EXPECT_EQ(plc.lastWrite[101], 0);  // the empty copies are acknowledged
  // The spill's records with their copy, and no data file without records nor a copy of one.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(cycle.DataFolder()))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"D.DAT", "D.csv"}));
  EXPECT_EQ(RecordsIn("D.DAT"), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(ReadWholeFile(cycle.DataFolder() + "D.csv"), "0;-1\r\n1;-2\r\n2;-3\r\n");
}

TEST_F(AcquisitionCycleTest, AnAcknowledgementThatCouldNotBeWrittenSurvivesARestart) {
  AddFifo(0);
  plc.AddRecords(0, 5);
  plc.Fault = [](const ScriptedController::Call& call) {
    return call.op == "write" && call.a == 100 && call.b == 1 ? 19094 : -1;
  };
  // Only the acknowledgement fails: let the handshake writes through.
  plc.memory[100] = -1;
  cycle.OpenedCopies.insert({1, 100});
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_EQ(RecordsIn("LOG0.DAT").size(), 5u);  // the data is safe on the disk
  EXPECT_EQ(plc.memory[100], -1);
  EXPECT_TRUE(plc.committed[0].empty());

  // The program ends here; the next run finds the copy open and the record holding it as safe.
  plc.Fault = nullptr;
  TStateMachine machine2(kAcquisitionStateCount);
  TAcquisitionCycle restarted(env, host, machine2);
  InstallAcquisitionStates(machine2, restarted);
  restarted.Prepare();
  for (int t = 0; t < 50 && plc.committed[0].empty(); ++t) ASSERT_EQ(machine2.Step(), 0);
  EXPECT_EQ(plc.lastWrite[100], 0);
  EXPECT_EQ(plc.committed[0], RecordsIn("LOG0.DAT"));
  EXPECT_EQ(plc.committed[0].size(), 5u);
  EXPECT_TRUE(restarted.Acks.Entries().empty());
}

TEST_F(AcquisitionCycleTest, AnAcknowledgementRecordThatCannotBeReadAtStartIsToldAndNeverTakenAsEmpty) {
  AddFifo(0);
  plc.AddRecords(0, 5);
  // A run acknowledged nothing: the copy is safe in the data file and open at the controller.
  plc.Fault = [](const ScriptedController::Call& call) {
    return call.op == "write" && call.a == 100 && call.b == 1 ? 19094 : -1;
  };
  plc.memory[100] = -1;
  cycle.OpenedCopies.insert({1, 100});
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  ASSERT_EQ(RecordsIn("LOG0.DAT").size(), 5u);
  plc.Fault = nullptr;
  const std::string record = cycle.DataFolder() + kAckRecordName;
  const std::string recorded = ReadWholeFile(record);

  // The next run's first reads of the record fail (a disk answering with an error).
  FileSeam seam;
  seam.Arm({platform::FileOp::Read, "/" + std::string(kAckRecordName), EIO});
  seam.Arm({platform::FileOp::Read, "/" + std::string(kAckRecordName), EIO});
  host.memo.clear();
  TStateMachine machine2(kAcquisitionStateCount);
  TAcquisitionCycle restarted(env, host, machine2);
  InstallAcquisitionStates(machine2, restarted);
  restarted.Prepare();
  const std::string told = "Acknowledgement record " + record + " could not be read (" +
                           platform::SystemErrorText(EIO) + "): no FIFO is read till it can be";
  EXPECT_TRUE(host.MemoHas(told)) << host.MemoLines();
  EXPECT_FALSE(host.MemoHas("taken as empty"));
  EXPECT_EQ(ReadWholeFile(record), recorded) << "never written over";
  // Read again before the cycle would start (failing once more), told once.
  for (int t = 0; t < 20 && machine2.Current() != ACQ_FIFO_INFO; ++t) ASSERT_EQ(machine2.Step(), 0);
  EXPECT_EQ(std::count_if(host.memo.begin(), host.memo.end(),
                          [&told](const std::string& line) { return line.find(told) != std::string::npos; }),
            1);

  // Read at last: the copy the record holds as safe is answered 0, its records written once.
  for (int t = 0; t < 50 && plc.committed[0].empty(); ++t) ASSERT_EQ(machine2.Step(), 0);
  EXPECT_EQ(plc.lastWrite[100], 0);
  EXPECT_EQ(plc.committed[0].size(), 5u);
  EXPECT_EQ(RecordsIn("LOG0.DAT"), plc.committed[0]);
}

TEST_F(AcquisitionCycleTest, AutomaticCycleRestartsAfterItsCountdown) {
  AddFifo(0, "LOG0.DAT;2");  // no control word: read at once
  env.AutoCycle = true;
  env.AutoCycleTmo = 5;
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  int ticks = 0;
  while (machine.Current() == ACQ_CYCLE_END && ticks < 100) {
    Tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 6);
  EXPECT_TRUE(host.MemoHas("Timming to new acquistion process"));
}

TEST_F(AcquisitionCycleTest, EndOfTheListHandsTheFilesOver) {
  AddFifo(0, "LOG0.DAT;1");
  plc.Fill(0, std::string(16, 'd'));
  env.AutoMove = true;
  std::filesystem::create_directories(env.ViewerDir);
  // The viewer has not collected the file of the cycle before: it stays, and nobody is asked.
  WriteWholeFile(env.ViewerDir + "LOG0.DAT", "earlier");
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_EQ(ReadWholeFile(env.ViewerDir + "LOG0.DAT"), "earlier");
  EXPECT_EQ(ReadWholeFile(env.ViewerDir + "LOG00.DAT"), fb::Block(Stored(0), std::string(16, 'd')));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(host.MemoHas("File will be saved with name LOG00.DAT"));
  EXPECT_TRUE(std::filesystem::exists(cycle.ProcessedFolder() + "LOG0.DAT"));
  EXPECT_FALSE(std::filesystem::exists(cycle.DataFolder() + "LOG0.DAT"));
}

TEST_F(AcquisitionCycleTest, ATransferFolderAwayNeverStopsTheCycleAndTheFilesFollowOnceItIsBack) {
  AddFifo(0);  // appended, with control word
  plc.alwaysReady = true;
  env.AutoMove = true;
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  const std::string transfer = dir.Path().string() + "/transfer";
  WriteWholeFile(transfer, "a file in the folder's place");
  host.checked = true;
  for (int cycleNo = 0; cycleNo < 4; ++cycleNo) {
    SCOPED_TRACE(cycleNo);
    plc.AddRecords(0, 3);
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    ASSERT_TRUE(RunTo(ACQ_ONLINE));
  }
  // Acquisition went on, nobody was asked, and the memo says what failed and why.
  EXPECT_EQ(plc.committed[0].size(), 12u);
  EXPECT_EQ(RecordsIn("LOG0.DAT"), plc.committed[0]);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(host.MemoHas("Fail to move file to transfer drive: LOG0.DAT: Not a directory"));

  std::filesystem::remove(transfer);
  std::filesystem::create_directories(env.ViewerDir);
  for (int cycleNo = 0; cycleNo < 2; ++cycleNo) {
    plc.AddRecords(0, 3);
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    ASSERT_TRUE(RunTo(ACQ_ONLINE));
  }
  // Every record is in the transfer folder once: the file of the folder's absence, then the next.
  std::vector<std::uint32_t> handedOver = RecordsIn("../transfer/LOG0.DAT");
  EXPECT_EQ(handedOver.size(), 15u);
  const std::vector<std::uint32_t> next = RecordsIn("../transfer/LOG00.DAT");
  handedOver.insert(handedOver.end(), next.begin(), next.end());
  EXPECT_EQ(handedOver, plc.committed[0]);
  EXPECT_TRUE(PendingDataFiles(cycle.DataFolder()).empty());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(AcquisitionCycleTest, NothingLostNothingTwiceUnderFaults) {
  for (int i = 0; i < 2; ++i) AddFifo(i);
  plc.alwaysReady = true;
  std::mt19937 random(12345);
  // Failures before a request is served (lost requests, busy answers) and after (lost replies).
  plc.Fault = [&](const ScriptedController::Call& call) {
    if (call.op == "probe") return -1;
    const unsigned roll = random() % 100;
    if (roll < 4) return 19105;
    if (roll < 8 && call.op == "fifo") return 34;
    return -1;
  };
  plc.AfterServe = [&](const ScriptedController::Call&) { return random() % 100 < 3 ? 19094 : -1; };
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  host.checked = true;
  for (int round = 0; round < 40; ++round) {
    plc.AddRecords(0, static_cast<int>(random() % 300));
    plc.AddRecords(1, static_cast<int>(random() % 40));
    RunClearingErrors(400);
  }
  // The faults stop; whatever was left is collected.
  plc.Fault = nullptr;
  plc.AfterServe = nullptr;
  RunClearingErrors(400);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::uint32_t> kept = RecordsIn("LOG" + std::to_string(i) + ".DAT");
    std::set<std::uint32_t> unique(kept.begin(), kept.end());
    EXPECT_EQ(unique.size(), kept.size()) << "a record was written twice";
    // Every record the controller made is in the file, in order.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t s = 0; s < kept.size(); ++s) expected.push_back(s + 1000000u * static_cast<std::uint32_t>(i));
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(kept.size(), plc.Produced(i)) << "a record was lost";
    EXPECT_EQ(kept, plc.committed[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(plc.fifos[static_cast<std::size_t>(i)].empty());
    EXPECT_TRUE(plc.inFlight[static_cast<std::size_t>(i)].empty());
  }
}

TEST_F(AcquisitionCycleTest, SeparatedTextCopyOfTheFileWrittenAndTheLog) {
  env.LogMode = true;
  env.GenCsv = true;
  env.CsvSep = ";";
  LogReset();
  // A copy cut short by a kill of an earlier run goes at start.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  const std::string cutShort = cycle.DataFolder() + ".D0.csv." + std::to_string(ended) + "-0.part";
  WriteWholeFile(cutShort, "0;-1\r\n");
  cycle.Prepare();
  EXPECT_FALSE(std::filesystem::exists(cutShort));
  AddFifo(0, "D.DAT;3;100");  // numbered: D.DAT is there, so the copy goes to D0.DAT
  std::filesystem::create_directories(cycle.DataFolder());
  WriteWholeFile(cycle.DataFolder() + "D.DAT", fb::Block(Stored(0), std::string(8, 'o')));
  plc.AddRecords(0, 2);
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_EQ(RecordsIn("D0.DAT").size(), 2u);
  const std::string csv = ReadWholeFile(cycle.DataFolder() + "D0.csv");
  EXPECT_EQ(csv, "0;-1\r\n1;-2\r\n");
  EXPECT_FALSE(std::filesystem::exists(cycle.DataFolder() + "D.csv"));
  EXPECT_TRUE(host.MemoHas("Created .CSV file: D0.csv"));
  const std::string log = ReadWholeFile(env.Dir + "EXTRACTOR.LOG");
  EXPECT_NE(log.find("K7T Extractor: Data Log"), std::string::npos);
  EXPECT_NE(log.find("Created or Modified file: D0.DAT"), std::string::npos);
  LogReset();

  // Handed over, the copy goes with its data file, under the data file's numbered name.
  std::filesystem::create_directories(env.ViewerDir);
  WriteWholeFile(env.ViewerDir + "D0.DAT", "not collected yet");
  MoveDataToTransfer(cycle.DataFolder(), env.ViewerDir, host.Operator(), HandOverMode::Unattended, &host);
  EXPECT_EQ(ReadWholeFile(env.ViewerDir + "D00.csv"), csv);
  EXPECT_EQ(ReadWholeFile(env.ViewerDir + "D00.DAT"), ReadWholeFile(cycle.ProcessedFolder() + "D0.DAT"));
  EXPECT_FALSE(std::filesystem::exists(env.ViewerDir + "D0.csv"));
  EXPECT_TRUE(std::filesystem::exists(env.ViewerDir + "D.DAT"));
  EXPECT_FALSE(std::filesystem::exists(env.ViewerDir + "D.csv"));
  EXPECT_TRUE(std::filesystem::exists(cycle.ProcessedFolder() + "D0.csv"));
}

TEST_F(AcquisitionCycleTest, RunningByItselfACopyThatFailsIsLoggedNotShown) {
  env.GenCsv = true;
  env.CsvSep = ";";
  env.AutoProcess = true;
  AddFifo(0);
  plc.AddRecords(0, 2);
  std::filesystem::create_directories(cycle.DataFolder() + "LOG0.csv");  // a folder in the copy's place
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_EQ(plc.committed[0].size(), 2u);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(host.MemoHas("Fail write file data"));
}

TEST_F(AcquisitionCycleTest, ACopyThatCannotBeMadeIsToldOnceTillItIsMade) {
  AddFifo(0);  // appended, with control word
  plc.alwaysReady = true;
  env.LogMode = true;
  env.GenCsv = true;
  env.CsvSep = ";";
  env.AutoMove = true;
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  LogReset();
  cycle.Prepare();
  const std::string copy = cycle.DataFolder() + "LOG0.csv";
  const std::string transfer = dir.Path().string() + "/transfer";
  std::filesystem::create_directories(copy);  // a folder in the copy's place
  const std::string told =
      "The .CSV copy of LOG0.DAT could not be made (Fail write file data): the data file waits for the next transfer";
  auto toldIn = [&](const std::vector<std::string>& lines, const std::string* what = nullptr) {
    const std::string& text = what != nullptr ? *what : told;
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  // And the cycle's own copy after each write, named, once too; never the bare reason.
  const std::string cycleTold = "The .CSV copy of LOG0.DAT after its write could not be made (Fail write file data)";
  auto bare = [&](const std::vector<std::string>& lines) {
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.ends_with("Fail write file data"); });
  };
  auto logLines = [&] {
    std::vector<std::string> lines;
    std::istringstream log(ReadWholeFile(env.Dir + "EXTRACTOR.LOG"));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  };
  host.checked = true;
  auto cycles = [&](int n) {
    for (int i = 0; i < n; ++i) {
      plc.AddRecords(0, 2);
      ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
      ASSERT_TRUE(RunTo(ACQ_ONLINE));
    }
  };
  // Held back at every cycle's end while the data file grows, told once.
  ASSERT_NO_FATAL_FAILURE(cycles(4));
  EXPECT_EQ(toldIn(host.memo), 1);
  EXPECT_EQ(toldIn(logLines()), 1);
  EXPECT_EQ(toldIn(host.memo, &cycleTold), 1);
  EXPECT_EQ(toldIn(logLines(), &cycleTold), 1);
  EXPECT_EQ(bare(host.memo) + bare(logLines()), 0);
  EXPECT_FALSE(std::filesystem::exists(transfer + "/LOG0.DAT"));

  // The copy is made, but the transfer folder is away: the data file still waits.
  std::filesystem::remove(copy);
  WriteWholeFile(transfer, "a file in the folder's place");
  ASSERT_NO_FATAL_FAILURE(cycles(1));
  ASSERT_TRUE(std::filesystem::is_regular_file(copy));
  EXPECT_TRUE(host.MemoHas("Fail to move file to transfer drive: LOG0.DAT"));

  // Once made, a copy that fails again is news, told once more.
  std::filesystem::remove(copy);
  std::filesystem::create_directories(copy);
  std::filesystem::remove(transfer);
  std::filesystem::create_directories(transfer);
  ASSERT_NO_FATAL_FAILURE(cycles(3));
  EXPECT_EQ(toldIn(host.memo), 2);
  EXPECT_EQ(toldIn(logLines()), 2);
  EXPECT_EQ(toldIn(host.memo, &cycleTold), 2);
  EXPECT_EQ(toldIn(logLines(), &cycleTold), 2);
  EXPECT_EQ(bare(host.memo) + bare(logLines()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(transfer));

  // The copy goes with every record the station let go.
  std::filesystem::remove(copy);
  ASSERT_NO_FATAL_FAILURE(cycles(1));
  EXPECT_EQ(RecordsIn("../transfer/LOG0.DAT"), plc.committed[0]);
  EXPECT_EQ(plc.committed[0].size(), 18u);
  EXPECT_TRUE(std::filesystem::exists(transfer + "/LOG0.csv"));
  EXPECT_EQ(toldIn(host.memo), 2);
  EXPECT_TRUE(boxes.Boxes().empty());
  LogReset();
}

TEST_F(AcquisitionCycleTest, TheHandOverTakesTheCyclesCopyOnlyWhileItsDataFileAndSeparatorAreUnchanged) {
  AddFifo(0);  // appended, with control word
  plc.alwaysReady = true;
  env.CsvSep = ";";
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  std::filesystem::create_directories(env.ViewerDir);
  host.checked = true;
  auto cycleWith = [&](int records, bool csv, bool move) {
    env.GenCsv = csv;
    env.AutoMove = move;
    if (records > 0) plc.AddRecords(0, records);
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    ASSERT_TRUE(RunTo(ACQ_ONLINE));
  };
  auto lines = [](std::uint32_t first, std::uint32_t count) {
    std::string out;
    for (std::uint32_t seq = first; seq < first + count; ++seq)
      out += std::to_string(seq) + ";" + std::to_string(-static_cast<std::int64_t>(seq) - 1) + "\r\n";
    return out;
  };
  // Handed over at the end of the cycle that wrote it: the copy goes as the cycle made it.
  ASSERT_NO_FATAL_FAILURE(cycleWith(2, true, true));
  EXPECT_EQ(std::count_if(host.memo.begin(), host.memo.end(),
                          [](const std::string& line) { return line.find("Created .CSV file: LOG0.csv") != std::string::npos; }),
            1);
  EXPECT_EQ(ReadWholeFile(env.ViewerDir + "LOG0.csv"), lines(0, 2));

  // Appended while no copy is made (switched off in Options), then handed over with the copies
  // on: the copy the cycle made before the append is made anew.
  ASSERT_NO_FATAL_FAILURE(cycleWith(2, true, false));
  ASSERT_NO_FATAL_FAILURE(cycleWith(3, false, false));
  ASSERT_NO_FATAL_FAILURE(cycleWith(0, true, true));
  EXPECT_EQ(RecordsIn("../transfer/LOG00.DAT"), (std::vector<std::uint32_t>{2, 3, 4, 5, 6}));
  EXPECT_EQ(ReadWholeFile(env.ViewerDir + "LOG00.csv"), lines(2, 5));
  EXPECT_TRUE(PendingDataFiles(cycle.DataFolder()).empty());

  // Copied with ";", then the operator chooses "," in Options: the copy is made anew with it.
  ASSERT_NO_FATAL_FAILURE(cycleWith(2, true, false));
  ASSERT_EQ(ReadWholeFile(cycle.DataFolder() + "LOG0.csv"), lines(7, 2));
  env.CsvSep = ",";
  ASSERT_NO_FATAL_FAILURE(cycleWith(0, true, true));
  EXPECT_EQ(RecordsIn("../transfer/LOG01.DAT"), (std::vector<std::uint32_t>{7, 8}));
  EXPECT_EQ(ReadWholeFile(env.ViewerDir + "LOG01.csv"), "7,-8\r\n8,-9\r\n");
  EXPECT_TRUE(PendingDataFiles(cycle.DataFolder()).empty());
}

TEST_F(AcquisitionCycleTest, HeldRecordsWrittenAtTheEndGetTheirSeparatedTextCopy) {
  env.GenCsv = true;
  env.CsvSep = ";";
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  AddFifo(0, "LOG0.DAT;2");  // no control word
  plc.AddRecords(0, 3);
  // The data file cannot be made in the cycle: its stage name is taken by a folder.
  const std::string stage = cycle.DataFolder() + ".LOG0.DAT.stage";
  std::filesystem::create_directories(stage);
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  ASSERT_EQ(cycle.HeldCopies.size(), 1u);
  // The disk takes them again by the end.
  std::filesystem::remove(stage);
  cycle.Finish();
  EXPECT_EQ(RecordsIn("LOG0.DAT"), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(ReadWholeFile(cycle.DataFolder() + "LOG0.csv"), "0;-1\r\n1;-2\r\n2;-3\r\n");
  EXPECT_TRUE(host.MemoHas("Created .CSV file: LOG0.csv"));
}

TEST_F(AcquisitionCycleTest, DataFileNamedLikeItsCopyKeepsItsRecords) {
  env.GenCsv = true;
  env.CsvSep = ";";
  // A name from the controller that another file of the data folder has (a data file's copy, a
  // data file holding the copy's name, the processed folder) goes to a free name, logged, in
  // every cycle; no file replaces another and no FIFO stops on it.
  const struct {
    const char* what;
    std::vector<std::string> specs;  // FIFO i's file entry
    std::vector<std::string> files;  // the data file FIFO i's records are in
    const char* logged;              // the line that tells the name given instead
  } cases[] = {
      {"its own copy's name", {"LOG.csv;2;100"}, {"LOG.csv"}, nullptr},
      {"another FIFO's copy's name", {"REP.DAT;2;100", "REP.csv;2;101"}, {"REP.DAT", "REP0.csv"},
       "FIFO 1: the data file name REP.csv clashes with another file of the data folder (a data file, its .csv copy or "
       "a folder): the data goes to REP0.csv"},
      {"its copy's name held by another FIFO's data file", {"REP.csv;2;100", "REP.DAT;2;101"}, {"REP.csv", "REP0.DAT"},
       "FIFO 1: the data file name REP.DAT clashes"},
      {"the processed folder's name", {"PROC;2;100"}, {"PROC0"}, "FIFO 0: the data file name PROC clashes"},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const auto& c = cases[row];
    SCOPED_TRACE(c.what);
    env.Dir = dir.Path().string() + "/" + std::to_string(row) + "/";
    std::filesystem::create_directories(env.Dir);
    cycle.Prepare();
    plc = HandshakingController();
    host.memo.clear();
    for (std::size_t i = 0; i < c.specs.size(); ++i) AddFifo(static_cast<int>(i), c.specs[i]);
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < c.specs.size(); ++i) plc.AddRecords(static_cast<int>(i), 2);
      host.checked = true;
      ASSERT_TRUE(RunTo(ACQ_WAIT_START));
      ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
      host.checked = false;
      Tick();
    }
    for (std::size_t i = 0; i < c.specs.size(); ++i) {
      // Acknowledged and still a data file; the copy goes beside it.
      EXPECT_EQ(plc.committed[i].size(), 4u);
      EXPECT_EQ(RecordsIn(c.files[i]), plc.committed[i]);
      std::string lines;
      for (const std::uint32_t seq : plc.committed[i])
        lines += std::to_string(seq) + ";" + std::to_string(-static_cast<std::int64_t>(seq) - 1) + "\r\n";
      EXPECT_EQ(ReadWholeFile(CsvCopyPath(cycle.DataFolder() + c.files[i])), lines);
      EXPECT_TRUE(host.MemoHas("Created .CSV file: " + std::filesystem::path(CsvCopyPath(c.files[i])).string()));
    }
    EXPECT_EQ(host.MemoHas(c.logged != nullptr ? c.logged : "clashes"), c.logged != nullptr);
  }
}

TEST_F(AcquisitionCycleTest, ACopyLeftOpenByAnEarlierRunIsDeliveredAgainWhole) {
  AddFifo(0);
  plc.AddRecords(0, 100);
  // An earlier run opened the copy and read 37 records of it before it ended.
  plc.memory[100] = -1;
  char chunk[37 * kRecordSize];
  int length = sizeof chunk;
  ASSERT_EQ(plc.ReadFifo(1, 0, chunk, &length), 0);
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_TRUE(host.MemoHas("FIFO 0: open copy not read on, answered with 1"));
  std::vector<std::uint32_t> all(100);
  for (std::uint32_t i = 0; i < 100; ++i) all[i] = i;
  EXPECT_EQ(plc.committed[0], all);
  EXPECT_EQ(RecordsIn("LOG0.DAT"), all);
}

TEST_F(AcquisitionCycleTest, BytesPastTheLastWholeBlockAreCutOffBeforeAnAppend) {
  AddFifo(0);
  std::filesystem::create_directories(cycle.DataFolder());
  // An append cut short by a crash, with no record of it.
  WriteWholeFile(cycle.DataFolder() + "LOG0.DAT", fb::Block(Stored(0), std::string(16, 'o')) + "junk!");
  plc.AddRecords(0, 3);
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_TRUE(host.MemoHas("Data file LOG0.DAT: 5 bytes after its last whole block were cut off"));
  std::string records;
  for (std::uint32_t i = 0; i < 3; ++i) records += fb::Le32(i) + fb::Le32(~i);
  EXPECT_EQ(ReadWholeFile(cycle.DataFolder() + "LOG0.DAT"), fb::Block(Stored(0), std::string(16, 'o') + records));
  EXPECT_EQ(plc.committed[0].size(), 3u);
}

TEST_F(AcquisitionCycleTest, WithoutControlWordTheRecordsReadAreKeptUntilWritten) {
  AddFifo(0, "LOG0.DAT;2");
  plc.AddRecords(0, 100);
  // The third request fails: the 60 records of the first two are gone from the controller.
  int reads = 0;
  plc.Fault = [&](const ScriptedController::Call& call) {
    return call.op == "fifo" && call.a == 0 && ++reads == 3 ? 19105 : -1;
  };
  // And the data file cannot be made this time: its stage name is taken by a folder.
  const std::string stage = cycle.DataFolder() + ".LOG0.DAT.stage";
  std::filesystem::create_directories(stage);
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_TRUE(host.MemoHas("FIFO 0: 480 bytes read kept in memory until they can be written"));
  EXPECT_FALSE(std::filesystem::exists(cycle.DataFolder() + "LOG0.DAT"));
  EXPECT_EQ(plc.fifos[0].size(), 40u * kRecordSize);
  // The program ends with the disk still refusing them: they wait in their spill file.
  cycle.Finish();
  EXPECT_TRUE(host.MemoHas("FIFO 0: 60 records that could not be written kept for the next start"));
  EXPECT_TRUE(std::filesystem::exists(cycle.DataFolder() + ".K7T_SPILL0"));

  // The next run writes them before the FIFO is read again.
  std::filesystem::remove(stage);
  TStateMachine machine2(kAcquisitionStateCount);
  TAcquisitionCycle restarted(env, host, machine2);
  InstallAcquisitionStates(machine2, restarted);
  restarted.Prepare();
  ASSERT_EQ(restarted.HeldCopies.size(), 1u);
  for (int t = 0; t < 200 && !plc.fifos[0].empty(); ++t) ASSERT_EQ(machine2.Step(), 0);
  std::vector<std::uint32_t> all(100);
  for (std::uint32_t i = 0; i < 100; ++i) all[i] = i;
  EXPECT_EQ(RecordsIn("LOG0.DAT"), all);
  EXPECT_TRUE(restarted.HeldCopies.empty());
  EXPECT_FALSE(std::filesystem::exists(cycle.DataFolder() + ".K7T_SPILL0"));

  // At a clean end held records are written when the disk takes them again; those that neither
  // the data file nor their spill takes are logged as lost.
  const struct {
    const char* what;
    bool diskBack;
    const char* memo;
  } ends[] = {
      {"the disk takes them again", true, "Created or Modified file: LOG0.DAT"},
      {"neither the data file nor the spill takes them", false,
       "FIFO 0: 10 records that could not be written lost at the end"},
  };
  plc.Fault = [&](const ScriptedController::Call& call) {
    return call.op == "fifo" && call.a == 0 && plc.fifos[0].empty() ? 19105 : -1;
  };
  std::filesystem::rename(cycle.DataFolder() + "LOG0.DAT", cycle.DataFolder() + "LOG0.OLD");
  for (const auto& end : ends) {
    SCOPED_TRACE(end.what);
    std::filesystem::remove(cycle.DataFolder() + "LOG0.DAT");
    host.memo.clear();
    plc.AddRecords(0, 10);
    std::filesystem::create_directories(stage);
    std::filesystem::create_directories(cycle.DataFolder() + ".K7T_SPILL0");
    for (int t = 0; t < 200 && restarted.HeldCopies.empty(); ++t) ASSERT_EQ(machine2.Step(), 0);
    ASSERT_EQ(restarted.HeldCopies.size(), 1u);
    if (end.diskBack) {
      std::filesystem::remove(stage);
      std::filesystem::remove(cycle.DataFolder() + ".K7T_SPILL0");
    }
    restarted.Finish();
    EXPECT_TRUE(host.MemoHas(end.memo));
    EXPECT_EQ(RecordsIn("LOG0.DAT").size(), end.diskBack ? 10u : 0u);
    EXPECT_EQ(restarted.HeldCopies.empty(), end.diskBack);
  }
}

TEST_F(AcquisitionCycleTest, WithoutControlWordAFullDiskEndsTheReadAtTheReplyItDoesNotTake) {
  AddFifo(0, "LOG0.DAT;2");
  plc.AddRecords(0, 100);  // 30 records a reply
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  host.checked = true;
  std::vector<std::uint32_t> all(100);
  for (std::uint32_t i = 0; i < 100; ++i) all[i] = i;
  {
    // A disk with room for the spill's first two replies, and no room for the data file.
    FileSizeLimit full(700);
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    // The third reply ended the read: it alone exists in memory only, the rest waits in the
    // controller.
    EXPECT_TRUE(host.MemoHas("FIFO 0: 720 bytes read kept in memory until they can be written"));
    EXPECT_EQ(plc.fifos[0].size(), 10u * kRecordSize);
    HeldCopy spilled;
    ASSERT_TRUE(TFifoSpill::Load(cycle.DataFolder() + ".K7T_SPILL0", spilled));
    EXPECT_EQ(spilled.copy.data.size(), 60u * kRecordSize);
    // While they are held the FIFO is not read.
    ASSERT_TRUE(RunTo(ACQ_ONLINE));
    ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
    EXPECT_EQ(plc.fifos[0].size(), 10u * kRecordSize);
    // The program ends with the disk still full: the one reply the spill never took is lost.
    cycle.Finish();
    EXPECT_TRUE(host.MemoHas("FIFO 0: 60 records that could not be written kept for the next start"));
    EXPECT_TRUE(host.MemoHas("FIFO 0: 30 records that could not be written lost at the end"));
  }
  // The next run writes what the spill kept, then reads the rest.
  TStateMachine machine2(kAcquisitionStateCount);
  TAcquisitionCycle restarted(env, host, machine2);
  InstallAcquisitionStates(machine2, restarted);
  restarted.Prepare();
  for (int t = 0; t < 200 && !plc.fifos[0].empty(); ++t) ASSERT_EQ(machine2.Step(), 0);
  std::vector<std::uint32_t> kept(all.begin(), all.begin() + 60);
  kept.insert(kept.end(), all.begin() + 90, all.end());
  EXPECT_EQ(RecordsIn("LOG0.DAT"), kept);
  EXPECT_TRUE(restarted.HeldCopies.empty());
  EXPECT_FALSE(std::filesystem::exists(cycle.DataFolder() + ".K7T_SPILL0"));
}

TEST_F(AcquisitionCycleTest, WithoutControlWordALostReplyNeverShiftsTheRecordsAfterIt) {
  // Records of 72 bytes, which do not divide the 240 bytes a request may ask for.
  constexpr int kSize = 72;
  const std::string header72 = fb::Header(1, kSize, {{3, 0, 18}});
  plc.SetFifo(0, 4, header72, 0, "LOG0.DAT;2");
  for (int r = 0; r < 10; ++r) plc.Fill(0, std::string(kSize, static_cast<char>('A' + r)));
  // The second data reply is lost on its way: the controller has let its records go.
  int reads = 0;
  plc.AfterServe = [&](const ScriptedController::Call& call) {
    return call.op == "fifo" && call.a == 0 && ++reads == 2 ? 19105 : -1;
  };
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  ASSERT_TRUE(RunTo(ACQ_ONLINE));
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_TRUE(plc.fifos[0].empty());
  for (const ScriptedController::Call& call : plc.calls) {
    if (call.op == "fifo" && call.a == 0) {
      EXPECT_EQ(call.b, 3 * kSize);
    }
  }
  // Whole records only, each as the controller held it: the three of the lost reply are missing.
  const std::vector<std::uint8_t> data = DataFileBytes(cycle.DataFolder() + "LOG0.DAT");
  std::string kept;
  ASSERT_EQ(data.size() % kSize, 0u);
  for (std::size_t at = 0; at < data.size(); at += kSize) {
    EXPECT_EQ(std::string(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + kSize)),
              std::string(kSize, static_cast<char>(data[at])));
    kept += static_cast<char>(data[at]);
  }
  EXPECT_EQ(kept, "ABCGHIJ");
}

TEST_F(AcquisitionCycleTest, WithoutControlWordRecordsLongerThanARequestAreWrittenWhole) {
  // Records of 300 bytes: each request asks for 240, so replies end inside records. The piece of
  // the record a read cut is held and joined with the rest the next read brings; a reply lost
  // between never lets the lengths add up to whole records, and the cut record goes with the
  // bytes up to the next whole one, logged. Every block holds whole records, each as the
  // controller made it. A start that finds no spill of the FIFO does not know where its read
  // position lies (an earlier version may have left it inside a record): what it reads is
  // placed once a read reaches the FIFO's end.
  constexpr std::size_t kSize = 300;
  const std::string header = fb::Header(3, kSize, {{3, 0, 1}, {0, 0, 255}, {0, 0, 41}});
  auto numbers = [](long long first, long long last, std::vector<long long> out = {}) {
    for (long long n = first; n <= last; ++n) out.push_back(n);
    return out;
  };
  const struct {
    const char* what;
    std::uint16_t units;           // the FIFO's size, 1024 words a unit
    std::uint32_t rounds;          // of ten records each, every one read till the FIFO is empty
    std::set<int> failed;          // FIFO data requests (from 1) that fail, the controller untouched
    std::set<int> lost;            // those whose reply is lost once the controller let it go
    std::vector<long long> kept;   // the records in the data file
    std::vector<std::string> memo; // the lines that tell what was dropped
    std::size_t cut = 0;           // bytes of a cut record's rest the controller holds first
    bool known = true;             // the position known: the FIFO was read empty first
    std::uint32_t perRound = 10;   // records a round
  } cases[] = {
      {"a request fails inside a record", 4, 1, {2}, {}, numbers(0, 9), {}},
      {"the copy stops at the FIFO's size inside a record", 1, 2, {}, {}, numbers(0, 19), {}},
      {"a reply is lost inside a record", 4, 1, {}, {2}, numbers(2, 9),
       {"FIFO 0: a reply lost on its way cut a record: 360 bytes dropped"}},
      {"a reply is lost with the rest of a record", 4, 1, {}, {5}, {0, 1, 2, 4, 5, 6, 7, 8, 9},
       {"FIFO 0: a reply lost on its way cut a record: 60 bytes dropped"}},
      {"a second reply is lost before a read reaches the FIFO's end", 4, 1, {}, {2, 4}, numbers(4, 9),
       {"FIFO 0: a reply lost on its way cut a record: 720 bytes dropped"}},
      {"two replies are lost far apart before a read reaches the FIFO's end", 64, 1, {}, {2, 21},
       numbers(17, 99, numbers(2, 15)), {"FIFO 0: a reply lost on its way cut a record: 420 bytes dropped"}, 0, true,
       100},
      // Bytes 240-480 and 2640-2880: the records between are placed, and what follows them up to
      // the FIFO's end (the cut rest of record 7, the last 120 bytes of record 9) goes.
      {"two replies are lost, the second near the FIFO's end", 4, 1, {}, {2, 12}, numbers(2, 7),
       {"FIFO 0: a reply lost on its way cut a record: 720 bytes dropped"}},
      {"a start without a spill, the read position inside a record, the first read cut short by the FIFO's size", 1, 1,
       {}, {}, numbers(0, 9), {"FIFO 0: a reply lost on its way cut a record: 60 bytes dropped"}, 60, false},
  };
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const auto& c = cases[row];
    SCOPED_TRACE(c.what);
    env.Dir = dir.Path().string() + "/long" + std::to_string(row) + "/";
    std::filesystem::create_directories(env.Dir);
    plc = HandshakingController();
    plc.SetFifo(0, c.units, header, 0, "LONG.DAT;2");
    host.memo.clear();
    int request = 0;
    plc.Fault = [&](const ScriptedController::Call& call) {
      if (call.op != "fifo" || call.a != 0) return -1;
      ++request;
      return c.failed.count(request) != 0 ? 19105 : -1;
    };
    plc.AfterServe = [&](const ScriptedController::Call& call) {
      return call.op == "fifo" && call.a == 0 && c.lost.count(request) != 0 ? 19105 : -1;
    };
    TStateMachine machine2(kAcquisitionStateCount);
    TAcquisitionCycle fresh(env, host, machine2);
    InstallAcquisitionStates(machine2, fresh);
    fresh.Prepare();
    host.checked = true;
    if (c.known) {
      for (int t = 0; t < 100 && fresh.ReadPositionKnown.empty(); ++t) ASSERT_EQ(machine2.Step(), 0);
      ASSERT_EQ(fresh.ReadPositionKnown.count(0), 1u);
    }
    request = 0;
    plc.Fill(0, std::string(c.cut, 'x'));
    std::uint32_t made = 0;
    for (std::uint32_t round = 0; round < c.rounds; ++round) {
      for (std::uint32_t r = 0; r < c.perRound; ++r) plc.Fill(0, fb::NumberedRecord(made++, kSize));
      // Cycle after cycle till the FIFO is empty and nothing is held.
      for (int t = 0; t < 400 && !(plc.fifos[0].empty() && fresh.HeldCopies.empty() && machine2.Current() == ACQ_CYCLE_END); ++t)
        ASSERT_EQ(machine2.Step(), 0);
      ASSERT_TRUE(plc.fifos[0].empty());
      ASSERT_TRUE(fresh.HeldCopies.empty());
    }
    const fb::DataFileRecords kept = fb::RecordsOfDataFile(ReadWholeFile(fresh.DataFolder() + "LONG.DAT"), kSize);
    EXPECT_TRUE(kept.wholeBlocks);
    EXPECT_TRUE(kept.wholeRecords) << "a block that is no whole number of records";
    EXPECT_EQ(kept.numbers, c.kept);
    for (const std::string& line : c.memo) EXPECT_TRUE(host.MemoHas(line)) << line << host.MemoLines();
    EXPECT_EQ(host.MemoHas("dropped"), !c.memo.empty());
    host.checked = false;
  }
}

TEST_F(AcquisitionCycleTest, WithoutControlWordTheSpillIsOnTheDiskBeforeEachRequestAndBeforeTheWritesEnd) {
  // What reached the file system, in order, while FIFO 0 (300-byte records, without control
  // word) is read: a power cut may come anywhere. Every request goes out with the spill on the
  // disk (each reply before it synced, and the mark of the request in flight), and every line of
  // the acknowledgement record, the write's end ("R") among them, is written with the spill's
  // last change on the disk: a change written in place synced, a new name's folder synced.
  constexpr std::size_t kSize = 300;
  plc.SetFifo(0, 4, fb::Header(3, kSize, {{3, 0, 1}, {0, 0, 255}, {0, 0, 41}}), 0, "LONG.DAT;2");
  const std::string spill = cycle.DataFolder() + ".K7T_SPILL0";
  const std::string acks = cycle.DataFolder() + kAckRecordName;
  std::vector<std::string> trace;
  platform::SetFileTrace([&](const std::string& line) { trace.push_back(line); });
  plc.Fault = [&](const ScriptedController::Call& call) {
    if (call.op == "fifo" && call.a == 0) trace.push_back("request");
    return -1;
  };
  // The second read loses a reply: its spill holds a gap across the write.
  int reads = 0;
  plc.AfterServe = [&](const ScriptedController::Call& call) {
    return call.op == "fifo" && call.a == 0 && ++reads == 7 ? 19105 : -1;
  };
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  host.checked = true;
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t r = 0; r < 4; ++r) plc.Fill(0, fb::NumberedRecord(static_cast<std::uint32_t>(4 * round + r), kSize));
    for (int t = 0; t < 400 && !(plc.fifos[0].empty() && cycle.HeldCopies.empty() && machine.Current() == ACQ_CYCLE_END); ++t)
      ASSERT_EQ(machine.Step(), 0);
  }
  platform::SetFileTrace(nullptr);
  const std::string folder = cycle.DataFolder().substr(0, cycle.DataFolder().size() - 1);
  // Whether a line is the call `op` on the spill (its path, or a new name given it).
  const auto onSpill = [&](const std::string& line, const std::string& op) {
    if (line.rfind(op + " ", 0) != 0) return false;
    const std::string rest = line.substr(op.size() + 1);
    return rest == spill || rest.rfind(spill + " ", 0) == 0 || (rest.size() > spill.size() && rest.ends_with(" " + spill));
  };
  bool written = false, named = false;  // a change of the spill not yet on the disk
  int requests = 0, ackLines = 0;
  for (const std::string& line : trace) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find(" -> "), std::string::npos);
    if (onSpill(line, "write")) written = true;
    if (onSpill(line, "fsync")) written = false;
    if (onSpill(line, "rename") || onSpill(line, "renamenoreplace") || onSpill(line, "unlink")) named = true;
    if (line == "fsync " + folder || line == "fsync " + cycle.DataFolder()) named = false;
    if (line == "request") {
      ++requests;
      EXPECT_FALSE(written || named) << "a request went out with the spill's last change in memory only";
    }
    if (line.rfind("write " + acks + " ", 0) == 0) {
      ++ackLines;
      EXPECT_FALSE(written || named) << "the acknowledgement record went ahead of the spill";
    }
  }
  EXPECT_GT(requests, 10);
  EXPECT_GT(ackLines, 0);
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [&](const std::string& line) { return onSpill(line, "fsync"); }));
}

TEST_F(AcquisitionCycleTest, ASpillAnEarlierVersionOrAPowerCutLeftIsTakenUp) {
  // Spills of earlier versions of six records of 300 bytes, and spills of a read a power cut
  // left with more or fewer bytes than the read held: what the controller still holds is read
  // on and joined with them where the lengths allow it, never shifted.
  constexpr std::size_t kSize = 300;
  std::string header = fb::Header(3, kSize, {{3, 0, 1}, {0, 0, 255}, {0, 0, 41}});
  std::string description = header;
  description[0] = 0;
  std::string records;
  for (std::uint32_t n = 0; n < 6; ++n) records += fb::NumberedRecord(n, kSize);
  const auto version2 = [&](const char* state, std::size_t toWrite, const char* unchecked) {
    return std::string("K7T spill 2\t") + state + "\t0000000000\t" + std::string(10 - std::to_string(toWrite).size(), '0') +
           std::to_string(toWrite) + "\t" + unchecked + "\t1\tLONG.DAT\n" + description;
  };
  // A read under way, holding `holds` bytes as its head says.
  const auto reading = [&](const char* mark, std::size_t holds) {
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, "\t0000000000\t%010zu\t", holds);
    std::string gaps = "0";
    for (int i = 0; i < 8; ++i) gaps += "00000000-00";
    return std::string("K7T spill 4\t") + mark + numbers + gaps + "\t1\tLONG.DAT\n" + description;
  };
  const struct {
    const char* what;
    std::string spill;
    std::size_t controllerFrom;  // the controller still holds the records' bytes from here
    std::vector<long long> kept;
    const char* dropped;  // the line that tells what went, or none
  } cases[] = {
      {"version 1: a read a kill cut inside the third record; the two whole records are written, the piece joins",
       "K7T spill 1\t1\tLONG.DAT\n" + description + records.substr(0, 840), 840, {0, 1, 2, 3, 4, 5}, nullptr},
      {"version 2: two records to write and the piece of the third held", version2("H", 600, "-0000000001") +
       records.substr(0, 840), 840, {0, 1, 2, 3, 4, 5}, nullptr},
      {"version 2: a read cut with a request in flight whose reply was lost", version2("Q", 0, "-0000000001") +
       records.substr(0, 840), 1080, {0, 1, 4, 5}, "FIFO 0: a reply lost on its way cut a record: 360 bytes dropped"},
      {"version 2: a piece held before bytes that may be missing, of a length it does not say",
       version2("H", 0, "+0000000240") + records.substr(600, 240), 1080, {4, 5},
       "FIFO 0: a reply lost on its way cut a record: 360 bytes dropped"},
      {"version 2: a gap that lost fewer bytes than a request asks for (a read that asked for the rest of the "
       "FIFO's size)",
       version2("H", 0, "+0000000840") + records.substr(0, 840), 960, {0, 1, 4, 5},
       "FIFO 0: a reply lost on its way cut a record: 480 bytes dropped"},
      {"a power cut with a request in flight left a piece of its reply after the bytes the read held",
       reading("Q240", 840) + records.substr(0, 900), 1080, {0, 1, 4, 5},
       "FIFO 0: a reply lost on its way cut a record: 360 bytes dropped"},
      {"a power cut left fewer bytes than the read held: its last reply was not yet synced",
       reading("R000", 1080) + records.substr(0, 840), 1080, {0, 1, 4, 5},
       "FIFO 0: a reply lost on its way cut a record: 360 bytes dropped"},
  };
  for (std::size_t row = 0; row < std::size(cases); ++row) {
    const auto& c = cases[row];
    SCOPED_TRACE(c.what);
    env.Dir = dir.Path().string() + "/earlier" + std::to_string(row) + "/";
    plc = HandshakingController();
    plc.SetFifo(0, 4, header, 0, "LONG.DAT;2");
    host.memo.clear();
    TStateMachine machine2(kAcquisitionStateCount);
    TAcquisitionCycle restarted(env, host, machine2);
    std::filesystem::create_directories(restarted.DataFolder());
    WriteWholeFile(restarted.DataFolder() + ".K7T_SPILL0", c.spill);
    plc.Fill(0, records.substr(c.controllerFrom));
    InstallAcquisitionStates(machine2, restarted);
    restarted.Prepare();
    host.checked = true;
    for (int t = 0; t < 100 && !(plc.fifos[0].empty() && restarted.HeldCopies.empty()); ++t)
      ASSERT_EQ(machine2.Step(), 0);
    const fb::DataFileRecords kept = fb::RecordsOfDataFile(ReadWholeFile(restarted.DataFolder() + "LONG.DAT"), kSize);
    EXPECT_TRUE(kept.wholeBlocks);
    EXPECT_TRUE(kept.wholeRecords) << "a block that is no whole number of records";
    EXPECT_EQ(kept.numbers, c.kept);
    if (c.dropped != nullptr) EXPECT_TRUE(host.MemoHas(c.dropped)) << host.MemoLines();
    else EXPECT_FALSE(host.MemoHas("dropped")) << host.MemoLines();
    host.checked = false;
  }
}

TEST_F(AcquisitionCycleTest, FilesLeftWaitingAreHandedOverFirstAndNeverReplaced) {
  AddFifo(0, "LOG0.DAT;1");  // replace mode
  env.AutoMove = true;
  env.AutoCycle = true;
  env.AutoCycleTmo = 1;
  std::filesystem::create_directories(env.ViewerDir);
  const std::string waiting = fb::Block(Stored(0), std::string(8, 'w'));
  WriteWholeFile(cycle.DataFolder() + "LOG0.DAT", waiting);
  plc.Fill(0, std::string(16, 'd'));
  // Left by an earlier run: handed over before the FIFO is read.
  bool handedOverFirst = false;
  host.OnPump = [&] { handedOverFirst = ReadWholeFile(env.ViewerDir + "LOG0.DAT") == waiting; };
  host.checked = true;
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_TRUE(handedOverFirst);
  EXPECT_EQ(ReadWholeFile(env.ViewerDir + "LOG00.DAT"), fb::Block(Stored(0), std::string(16, 'd')));
  host.OnPump = nullptr;

  // A file that cannot be handed over (no transfer folder) is not replaced: the FIFO waits.
  std::filesystem::remove_all(env.ViewerDir);
  WriteWholeFile(cycle.DataFolder() + "LOG0.DAT", waiting);
  plc.Fill(0, std::string(24, 'n'));
  ASSERT_TRUE(RunTo(ACQ_ONLINE));
  ASSERT_TRUE(RunTo(ACQ_CYCLE_END));
  EXPECT_TRUE(host.MemoHas("FIFO file already exists"));
  EXPECT_EQ(ReadWholeFile(cycle.DataFolder() + "LOG0.DAT"), waiting);
  EXPECT_EQ(plc.fifos[0].size(), 24u);
}
