#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>

#include "datafile/writer/plc_fifo_file_writer.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/extractor/sim_acquisition.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/sim/sim_station.h"
#include "tests/support/temp_dir.h"

// Whole acquisition cycles through the communication port against the simulated station, over
// a pseudo-terminal and over loopback TCP, with the link spoiled on the way: every record the
// station let go is in a data file, once, in order.

using namespace extractor;

namespace {

constexpr int kStation = 1;
constexpr int kRecordSize = 8;
constexpr int kMoxReadFifo = 0x86;
constexpr int kMoxWriteM = 0x95;
constexpr int kMoxReadM = 0x91;
constexpr std::uint32_t kNoiseSeed = 7;

using Transport = SimAcquisition::Transport;

class AcquisitionSimTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
    for (int i = 0; i < 2; ++i) {
      SimFifo fifo = Fifo(i);
      fifo.requestWhenReady = true;
      station.SetFifo(i, fifo);
    }
    ASSERT_NO_FATAL_FAILURE(acquisition.Open(station, kStation, GetParam(), dir.Path().string() + "/"));
  }
  void TearDown() override {
    acquisition.Close();
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }

  // FIFO i appends to SIMi.DAT, control word 100 + i.
  static SimFifo Fifo(int i) {
    SimFifo fifo;
    fifo.sizeUnits = 2;
    fifo.description = SimRecordDescription(i, {{3, 0, 2}});
    fifo.fileSpec = "SIM" + std::to_string(i) + ".DAT;2;" + std::to_string(100 + i);
    fifo.controlWord = 100 + i;
    return fifo;
  }
  simframe::Bytes MakeRecords(int fifo, int count) {
    simframe::Bytes out;
    for (int i = 0; i < count; ++i) {
      const std::uint32_t seq = next[static_cast<std::size_t>(fifo)]++ + 1000000u * static_cast<std::uint32_t>(fifo);
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(seq >> (8 * b)));
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(~seq >> (8 * b)));
    }
    return out;
  }
  // Records for a FIFO; those a full FIFO does not take are made again next time.
  void Add(int fifo, int count) {
    const std::size_t taken = station.AddRecords(fifo, MakeRecords(fifo, count));
    next[static_cast<std::size_t>(fifo)] -= static_cast<std::uint32_t>(count - static_cast<int>(taken / kRecordSize));
  }
  void Run(int ticks) { ASSERT_NO_FATAL_FAILURE(acquisition.Run(ticks)); }
  simframe::Bytes DataOf(const std::string& name) { return DataFileBytes(cycle.DataFolder() + name); }
  // Each FIFO's data file holds every record made for it, in order, and the station holds none.
  void ExpectEveryRecordKeptOnce() {
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const simframe::Bytes kept = DataOf("SIM" + std::to_string(i) + ".DAT");
      EXPECT_EQ(kept.size(), static_cast<std::size_t>(next[static_cast<std::size_t>(i)]) * kRecordSize)
          << "records lost";
      EXPECT_TRUE(kept == station.Dropped(i)) << "the data files differ from what the station let go";
      EXPECT_EQ(station.FifoCounts(i).heldBytes, 0u);
    }
  }

  TempDir dir;
  ScriptedMessageBox boxes;
  SimStation station{kStation};
  SimAcquisition acquisition;
  RecordingHost& host = acquisition.host;
  TAcquisitionCycle& cycle = acquisition.cycle;
  std::array<std::uint32_t, 2> next{};
};

}  // namespace

TEST_P(AcquisitionSimTest, WholeCycleCopiesBothFifos) {
  station.AddRecords(0, MakeRecords(0, 300));
  station.AddRecords(1, MakeRecords(1, 20));
  Run(20);
  EXPECT_EQ(DataOf("SIM0.DAT"), station.Dropped(0));
  EXPECT_EQ(DataOf("SIM1.DAT"), station.Dropped(1));
  EXPECT_EQ(station.Dropped(0).size(), 300u * kRecordSize);
  EXPECT_EQ(station.Dropped(1).size(), 20u * kRecordSize);
  // The handshake as the station saw it: the FIFO's number, then 0 for the copy.
  const std::vector<std::int16_t> writes = station.ControlWordWrites(0);
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[0], -1);
  EXPECT_EQ(writes[1], 0);
  EXPECT_EQ(station.ControlWordWrites(1)[0], -2);
}

TEST_P(AcquisitionSimTest, NothingLostNothingTwiceUnderLinkFaults) {
  std::mt19937 random(4242);
  std::vector<SimFault> faults = {SimFault::LoseReply().On(kMoxReadFifo), SimFault::Cut().On(kMoxReadFifo),
                                  SimFault::BadChecksum().On(kMoxReadFifo), SimFault::Silence().On(kMoxReadFifo),
                                  SimFault::Busy().Times(3),                SimFault::Busy().Times(60),
                                  SimFault::LoseReply().On(kMoxWriteM),     SimFault::Silence().On(kMoxWriteM),
                                  SimFault::Junk(5).On(kMoxReadM),          SimFault::Len251().On(kMoxReadFifo)};
  if (GetParam() == Transport::Tcp) faults.push_back(SimFault::Close().On(kMoxReadFifo));
  // A fault for the next request in some rounds, and one in the middle of a FIFO read in others.
  std::optional<SimFault> armed;
  host.OnPump = [&] {
    if (armed && random() % 3 == 0) {
      station.AddFault(*armed);
      armed.reset();
    }
  };
  for (int round = 0; round < 16; ++round) {
    for (int i = 0; i < 2; ++i) Add(i, static_cast<int>(random() % (i == 0 ? 200 : 40)));
    const SimFault& fault = faults[random() % faults.size()];
    if (round % 2 == 0) station.AddFault(fault);
    else armed = fault;
    Run(6);
  }
  host.OnPump = nullptr;
  station.ClearFaults();
  Run(40);
  // The faults did strike: reads were given up and delivered again.
  EXPECT_GT(station.FifoCounts(0).redeliveredBytes + station.FifoCounts(1).redeliveredBytes, 0u);
  ExpectEveryRecordKeptOnce();
}

TEST_P(AcquisitionSimTest, NoisyLineDeliversEveryRecordOnceWithoutStopping) {
  // About one spoiled reply in every eight FIFO requests, the descriptor reads among them: a
  // copy that meets one is answered 1 and read again in the next cycle, which the unattended run
  // starts by itself. (At this rate a FIFO may fail three cycles in a row now and then, which
  // parks the run by design; this line of noise is one where none does.)
  station.AddFault(SimFault::BadChecksum().On(kMoxReadFifo).OneIn(16, kNoiseSeed));
  station.AddFault(SimFault::Cut().On(kMoxReadFifo).OneIn(16, kNoiseSeed + 1));
  int parked = 0;
  auto tick = [&] {
    ASSERT_EQ(acquisition.machine.Step(), 0);
    parked += acquisition.machine.Current() == ACQ_ERROR;
  };
  for (int round = 0; round < 12; ++round) {
    for (int i = 0; i < 2; ++i) Add(i, 1 + (5 * round + 3 * i) % 8);
    for (int t = 0; t < 15; ++t) ASSERT_NO_FATAL_FAILURE(tick());
  }
  // Until both are empty. The cycle waits on each FIFO's control word in turn, so an empty FIFO
  // it waits on gets a record while the other still holds some.
  auto held = [&](int i) { return station.FifoCounts(i).heldBytes; };
  for (int t = 0; t < 3000 && (held(0) > 0 || held(1) > 0); ++t) {
    const int waitedOn = cycle.FifoIndex;
    if (acquisition.machine.Current() == ACQ_HANDSHAKE && waitedOn < 2 && held(waitedOn) == 0) Add(waitedOn, 1);
    ASSERT_NO_FATAL_FAILURE(tick());
  }
  EXPECT_EQ(parked, 0) << "the run stopped";
  // The noise struck: copies were answered 1 and delivered again.
  std::size_t failedCopies = 0;
  for (int i = 0; i < 2; ++i) failedCopies += std::ranges::count(station.ControlWordWrites(i), kControlFailed);
  EXPECT_GE(failedCopies, 3u);
  EXPECT_GT(station.FifoCounts(0).redeliveredBytes + station.FifoCounts(1).redeliveredBytes, 0u);
  ExpectEveryRecordKeptOnce();
}

TEST_P(AcquisitionSimTest, CopiesTheControllerOpensItselfAreRead) {
  // A controller program that never asks with -20: it writes -(i + 1) itself once the host has
  // read the last copy answered.
  for (int i = 0; i < 2; ++i) {
    SimFifo fifo = Fifo(i);
    fifo.opensItself = true;
    station.SetFifo(i, fifo);
  }
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 2; ++i) Add(i, 20 + 7 * round);
    Run(12);
  }
  // Until both are empty: the FIFO the cycle waits on gets a record while the other holds some.
  auto held = [&](int i) { return station.FifoCounts(i).heldBytes; };
  for (int t = 0; t < 2000 && (held(0) > 0 || held(1) > 0); ++t) {
    const int waitedOn = cycle.FifoIndex;
    if (acquisition.machine.Current() == ACQ_HANDSHAKE && waitedOn < 2 && held(waitedOn) == 0) Add(waitedOn, 1);
    Run(1);
  }
  ExpectEveryRecordKeptOnce();
  // Each copy read and answered 0: none settled with 1 for being opened by the controller.
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::int16_t> writes = station.ControlWordWrites(i);
    EXPECT_FALSE(writes.empty());
    EXPECT_EQ(std::ranges::count(writes, kControlCopied), static_cast<std::ptrdiff_t>(writes.size())) << i;
  }
}

TEST_P(AcquisitionSimTest, LongRecordsWithoutControlWordAreWrittenWholeUnderLinkFaults) {
  // FIFO 0 without control word, of 300-byte records: the replies to its 240-byte requests end
  // inside records. A reply spoiled on the link after the station let it go cuts a record: that
  // record and those the lost reply held go, no more; a request the station never carried out
  // loses nothing. Every block holds whole records, each as the station made it, once.
  constexpr std::size_t kLong = 300;
  constexpr std::uint32_t kRecordsARound = 6;
  SimFifo fifo;
  fifo.sizeUnits = 2;
  fifo.description = SimRecordDescription(0, {{3, 0, 1}, {0, 1, 255}, {0, 1, 41}});
  fifo.fileSpec = "LONG.DAT;2";
  station.SetFifo(0, fifo);
  SimFifo other = Fifo(1);  // read at once too, so that no cycle waits on a control word
  other.controlWord = -1;
  other.fileSpec = "SIM1.DAT;2";
  station.SetFifo(1, other);
  // The first cycles find the FIFO empty: its read position is known.
  for (int t = 0; t < 50 && cycle.ReadPositionKnown.count(0) == 0; ++t) Run(1);
  ASSERT_EQ(cycle.ReadPositionKnown.count(0), 1u);
  // Each round's records begin on a boundary: request n asks for bytes 240(n - 1) to 240n.
  const struct {
    SimFault fault;
    int request;       // the request of FIFO 0's read (from 1) it spoils
    std::size_t lost;  // the records that go with it
  } rounds[] = {
      {SimFault::LoseReply(), 2, 2},    // the first record cut, the second's first 180 bytes lost
      {SimFault::Silence(), 2, 0},      // the piece of the first record joins the rest
      {SimFault::Cut(), 4, 2},          // records 2 and 3
      {SimFault::BadChecksum(), 3, 2},  // records 1 and 2
      {SimFault::Silence(), 5, 0},
      {SimFault::LoseReply(), 6, 1},    // bytes 1200 to 1440: record 4 from its start
  };
  std::uint32_t made = 0;
  for (const auto& round : rounds) {
    SCOPED_TRACE("round from record " + std::to_string(made));
    const std::uint32_t first = made;
    simframe::Bytes records;
    for (std::uint32_t r = 0; r < kRecordsARound; ++r) {
      const std::string record = fifobytes::NumberedRecord(made++, kLong);
      records.insert(records.end(), record.begin(), record.end());
    }
    int request = 0;
    host.OnPump = [&] {
      if (cycle.FifoIndex == 0 && ++request + 1 == round.request) station.AddFault(SimFault(round.fault).On(kMoxReadFifo));
    };
    if (round.request == 1) station.AddFault(SimFault(round.fault).On(kMoxReadFifo));
    ASSERT_EQ(station.AddRecords(0, records), records.size());
    // Till the station holds none of them and the program holds nothing of them.
    for (int t = 0; t < 200 && (station.FifoCounts(0).heldBytes > 0 || !cycle.HeldCopies.empty()); ++t) Run(1);
    host.OnPump = nullptr;
    ASSERT_EQ(station.FifoCounts(0).heldBytes, 0u);
    ASSERT_TRUE(cycle.HeldCopies.empty());
    const fifobytes::DataFileRecords written =
        fifobytes::RecordsOfDataFile(ReadWholeFile(cycle.DataFolder() + "LONG.DAT"), kLong);
    EXPECT_TRUE(written.wholeRecords) << "a block that is no whole number of records";
    EXPECT_TRUE(written.wholeBlocks);
    const std::vector<long long>& kept = written.numbers;
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()) && std::adjacent_find(kept.begin(), kept.end()) == kept.end() &&
                (kept.empty() || kept.front() >= 0))
        << "records doubled, out of order or not as the station made them";
    const auto fromThisRound = std::count_if(kept.begin(), kept.end(), [&](long long n) { return n >= first; });
    EXPECT_EQ(static_cast<std::ptrdiff_t>(kRecordsARound) - fromThisRound, static_cast<std::ptrdiff_t>(round.lost))
        << "records lost";
  }
  EXPECT_GT(station.FifoCounts(0).droppedBytes, 0u);
}

TEST_P(AcquisitionSimTest, AFailedRequestLosesWhatItsTrySawAndNoMore) {
  // FIFO 0 without control word, of 300-byte records, drains a backlog of 40 (120 requests of
  // 240 bytes would not fit: the FIFO holds 16384 bytes). One request fails without the station
  // having read (no reply, or its own status), and 30 requests later a reply arrives spoiled: the
  // station let its 240 bytes go. The spoiled reply's gap is that reply and the other one is
  // none, so only the two records the spoiled reply touches go, however the two gaps lie.
  constexpr std::size_t kLong = 300;
  constexpr std::uint32_t kBacklog = 40;
  SimFifo fifo;
  fifo.sizeUnits = 8;
  fifo.description = SimRecordDescription(0, {{3, 0, 1}, {0, 1, 255}, {0, 1, 41}});
  fifo.fileSpec = "LONG.DAT;2";
  station.SetFifo(0, fifo);
  SimFifo other = Fifo(1);
  other.controlWord = -1;
  other.fileSpec = "SIM1.DAT;2";
  station.SetFifo(1, other);
  for (int t = 0; t < 50 && cycle.ReadPositionKnown.count(0) == 0; ++t) Run(1);
  ASSERT_EQ(cycle.ReadPositionKnown.count(0), 1u);
  const struct {
    const char* what;
    SimFault first;  // at FIFO 0's 3rd request of the round; the 33rd gets a bad checksum
  } rounds[] = {
      {"no reply", SimFault::Silence()},
      {"the station's own status", SimFault::Status(5)},
  };
  std::uint32_t made = 0;
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.what);
    const std::uint32_t first = made;
    simframe::Bytes records;
    for (std::uint32_t r = 0; r < kBacklog; ++r) {
      const std::string record = fifobytes::NumberedRecord(made++, kLong);
      records.insert(records.end(), record.begin(), record.end());
    }
    // Request n (from 1) asks, when nothing was lost before it, for bytes 240(n - 1) to 240n;
    // the failed one asks for nothing the station lets go, so the spoiled 33rd holds bytes
    // 7440-7680: records 24 and 25.
    int request = 0;
    host.OnPump = [&] {
      if (cycle.FifoIndex != 0) return;
      ++request;
      if (request + 1 == 3) station.AddFault(SimFault(round.first).On(kMoxReadFifo));
      if (request + 1 == 33) station.AddFault(SimFault::BadChecksum().On(kMoxReadFifo));
    };
    ASSERT_EQ(station.AddRecords(0, records), records.size());
    for (int t = 0; t < 300 && (station.FifoCounts(0).heldBytes > 0 || !cycle.HeldCopies.empty()); ++t) Run(1);
    host.OnPump = nullptr;
    ASSERT_EQ(station.FifoCounts(0).heldBytes, 0u);
    ASSERT_TRUE(cycle.HeldCopies.empty());
    const fifobytes::DataFileRecords written =
        fifobytes::RecordsOfDataFile(ReadWholeFile(cycle.DataFolder() + "LONG.DAT"), kLong);
    EXPECT_TRUE(written.wholeRecords) << "a block that is no whole number of records";
    EXPECT_TRUE(written.wholeBlocks);
    std::set<long long> missing;
    for (std::uint32_t n = first; n < made; ++n) missing.insert(n - first);
    for (long long n : written.numbers) missing.erase(n - first);
    EXPECT_EQ(missing, (std::set<long long>{24, 25})) << host.MemoLines();
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, AcquisitionSimTest, ::testing::Values(Transport::Pty, Transport::Tcp),
                         [](const ::testing::TestParamInfo<Transport>& param) {
                           return param.param == Transport::Pty ? "Pty" : "Tcp";
                         });
