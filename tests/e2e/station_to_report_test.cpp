/*
 * Runs one record batch from a simulated station all the way into a spreadsheet report. Forty
 * 12-byte records are queued in the station's FIFO, and the acquisition is stepped over a
 * pseudo-terminal until the data file reaches the viewer's collect folder. The viewer then runs
 * one processing pass with the office report writer. The test checks where every file ended up and
 * compares each report row field by field with the record that produced it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>

#include "datafile/packed_date_time.h"
#include "tests/extractor/sim_acquisition.h"
#include "tests/viewer/calc/saved_workbook.h"
#include "tests/viewer/processing_fixture.h"

// The whole way of a record: the extractor's acquisition cycle copies a FIFO of the simulated
// station over a pseudo-terminal into a data file and hands it over to the transfer folder; the
// viewer's pass collects it from there and writes it into a report through the real office.

namespace fs = std::filesystem;

namespace {

constexpr int kStation = 1;
constexpr int kRecords = 40;
// This must equal the bytes Records() emits per record: a 4-byte date-time, a 2-byte value, a
// 4-byte float and two single bytes.
constexpr int kRecordSize = 4 + 2 + 4 + 2;

// Record r: 14/12/2026 10:00:r, 16-bit r * 1000, number r / 4, bytes r % 2 and 200.
simframe::Bytes Records() {
  simframe::Bytes out;
  // Writes the lowest byte first. For r = 39, r * 1000 = 39000 still fits the 2 bytes (at most
  // 65535), and r / 4 = 9.75 goes in as its float bit pattern.
  auto put = [&](std::uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  };
  for (int r = 0; r < kRecords; ++r) {
    put(MakePackedDateTime(2026, 12, 14, 10, 0, r), 4);
    put(static_cast<std::uint32_t>(r * 1000), 2);
    put(std::bit_cast<std::uint32_t>(static_cast<float>(r) / 4), 4);
    out.push_back(static_cast<std::uint8_t>(r % 2));
    out.push_back(200);
  }
  return out;
}

class StationToReport : public ::testing::Test, public viewer_test::ProcessingFixture {
 protected:
  // Runs even after a failed assertion, so the pseudo-terminal and cycle are always closed.
  void TearDown() override { acquisition.Close(); }

  SimStation station{kStation};
  SimAcquisition acquisition;
};

}  // namespace

TEST_F(StationToReport, EveryRecordTheStationLetGoIsARowOfTheReport) {
  SimFifo fifo;
  fifo.sizeUnits = 2;
  fifo.description = SimRecordDescription(0, {{1, 2, 1}, {1, 1, 1}, {2, 1, 1}, {0, 1, 2}});
  fifo.fileSpec = "E2E.DAT;1;100";
  fifo.controlWord = 100;
  fifo.requestWhenReady = true;
  station.SetFifo(0, fifo);
  // AddRecords returns the bytes the FIFO took: 40 * 12 = 480.
  ASSERT_EQ(station.AddRecords(0, Records()), static_cast<std::size_t>(kRecords * kRecordSize));

  const std::string extractorDir = root.Path().string() + "/extractor/";
  fs::create_directories(extractorDir);
  ASSERT_NO_FATAL_FAILURE(acquisition.Open(station, kStation, SimAcquisition::Transport::Pty, extractorDir));
  acquisition.env.AutoMove = true;
  acquisition.env.ViewerDir = env.SearchFolder;
  // The acquisition runs one step at a time, at most 40 times, until the file appears.
  // ASSERT_NO_FATAL_FAILURE stops the test at once if a step fails.
  for (int t = 0; t < 40 && !fs::exists(Collect("E2E.DAT")); ++t) ASSERT_NO_FATAL_FAILURE(acquisition.Run(1));
  ASSERT_TRUE(fs::exists(Collect("E2E.DAT"))) << "handed over to the viewer's collect folder";
  // The station dropped all 480 bytes and holds none, so the copy was acknowledged.
  EXPECT_EQ(station.Dropped(0).size(), static_cast<std::size_t>(kRecords * kRecordSize)) << "acknowledged";
  EXPECT_EQ(station.FifoCounts(0).heldBytes, 0u);
  EXPECT_EQ(Files(acquisition.cycle.ProcessedFolder()), std::vector<std::string>{"E2E.DAT"});

  // The report template must be in env.Dir before the viewer starts.
  fs::copy_file(std::string(K7T_SOURCE_DIR) + "/resources/viewer/K7T_TEMPLATE.XLS", env.Dir + "K7T_TEMPLATE.XLS");
  // With DelSearchFile set, the pass must empty the search folder and leave the data file in
  // BackDir.
  env.DelSearchFile = true;
  Start(viewer::MakeOfficeReportWriter());
  RunPass();
  ASSERT_EQ(processing->LastPass().size(), 1u);
  EXPECT_EQ(processing->LastPass()[0].status, 0);
  EXPECT_EQ(Files(env.SearchFolder), std::vector<std::string>{});
  EXPECT_EQ(Files(env.ReportDir), std::vector<std::string>{"E2E.XLS"});
  EXPECT_EQ(Files(env.BackDir), std::vector<std::string>{"E2E.DAT"});

  SavedWorkbook& saved = SavedWorkbook::Shared();
  ASSERT_TRUE(saved.Open(Report("E2E.XLS")));
  for (int r = 0; r < kRecords; ++r) {
    SCOPED_TRACE(r);
    const int row = r + 1;
    // Seconds are zero-padded to two digits: r = 5 reads "10:00:05".
    EXPECT_EQ(saved.Cell("DADOS", row, 1).text, "14/12/2026 10:00:" + std::string(r < 10 ? "0" : "") + std::to_string(r));
    EXPECT_EQ(saved.Cell("DADOS", row, 2).number, r * 1000);
    EXPECT_EQ(saved.Cell("DADOS", row, 3).number, r / 4.0);
    EXPECT_EQ(saved.Cell("DADOS", row, 4).number, r % 2);
    EXPECT_EQ(saved.Cell("DADOS", row, 5).number, 200);
  }
  // The row after the last record is empty, so the report holds no extra rows.
  EXPECT_EQ(saved.Cell("DADOS", kRecords + 1, 1).kind, SavedCell::kEmpty);
}
