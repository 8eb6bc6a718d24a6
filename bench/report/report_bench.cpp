// Writes a data file of 10,000 records of 8 items into a report through the report writer,
// and has the office convert the same values from a CSV file to .xls; prints both times and
// their ratio (goal: the report writer takes no longer than the conversion), then PASS or FAIL.
//
// Usage: k7t_bench_report [records [rounds]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/packed_date_time.h"
#include "datafile/plc_fifo_file_reader.h"
#include "platform/child_process.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "viewer/calc/office_limits.h"
#include "viewer/calc/xls_report.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoal = 1.0;

void Le16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Le32(std::string& out, std::uint32_t v) {
  Le16(out, static_cast<std::uint16_t>(v));
  Le16(out, static_cast<std::uint16_t>(v >> 16));
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A failed step as the viewer would log it: the catalog id, its English text and what the
// office said, when known.
void PrintFailure(int round, const char* step, StatusCode status, const std::string& reason) {
  std::printf("round %d: %s failed: %d %s%s%s\n", round, step, status, MessageText(status).c_str(),
              reason.empty() ? "" : " - ", reason.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
  InstallMessageCatalog(ViewerCatalog());
  SetMessageLanguage(1);
  const std::string dir = platform::CreatePrivateTempFolder("k7t-bench-report-");
  if (dir.empty()) return 1;

  // Record: 2 bytes, 2 words, a date-time, 2 floats, a text group of 1 (68 bytes, 8 items).
  const std::uint16_t recordSize = 2 + 4 + 4 + 8 + 50;
  std::string file(1, '\xff');
  file += static_cast<char>(5);
  Le16(file, recordSize);
  const std::uint8_t groups[5][3] = {{0, 1, 2}, {1, 1, 2}, {1, 2, 1}, {2, 1, 2}, {1, 5, 1}};
  for (const auto& g : groups) {
    file += static_cast<char>(g[0]);
    file += static_cast<char>(g[1]);
    Le16(file, g[2]);
  }
  Le32(file, static_cast<std::uint32_t>(records) * recordSize);
  std::string csv;
  for (int r = 0; r < records; ++r) {
    const int second = r % 60, minute = r / 60 % 60, hour = r / 3600 % 24;
    const float a = static_cast<float>(r) * 0.5f, b = static_cast<float>(r) / 3.0f;
    file += static_cast<char>(r % 256);
    file += static_cast<char>((r / 256) % 256);
    Le16(file, static_cast<std::uint16_t>(r));
    Le16(file, static_cast<std::uint16_t>(65535 - r));
    Le32(file, MakePackedDateTime(2014, 3, 7, hour, minute, second));
    std::uint32_t bits;
    std::memcpy(&bits, &a, 4);
    Le32(file, bits);
    std::memcpy(&bits, &b, 4);
    Le32(file, bits);
    std::string text = "Linha " + std::to_string(r);
    std::string item(1, static_cast<char>(text.size()));
    item += text;
    item.resize(50, '\0');
    file += item;

    char line[160];
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,2014-03-07 %02d:%02d:%02d,%.9g,%.9g,%s\n", r % 256, (r / 256) % 256, r,
                  65535 - r, hour, minute, second, static_cast<double>(a), static_cast<double>(b), text.c_str());
    csv += line;
  }
  const std::string dataPath = dir + "/bench.fifo";
  const std::string csvPath = dir + "/bench.csv";
  std::ofstream(dataPath, std::ios::binary) << file;
  std::ofstream(csvPath, std::ios::binary) << csv;
  const std::string templatePath = std::string(K7T_SOURCE_DIR) + "/resources/viewer/K7T_TEMPLATE.XLS";

  // Each side runs several times; the best run of each counts (the machine's other work only
  // ever slows a run down).
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  double bestReport = 1e9, bestConvert = 1e9;
  StatusCode status = kStatusOk;
  bool converted = true;
  for (int round = 0; round < rounds; ++round) {
    // The report writer: start the office, open the template, write the block, save, quit.
    auto started = Clock::now();
    TFifoRecordHeader header;
    std::vector<std::uint8_t> data;
    std::uint32_t length = 0;
    TPlcFifoFileReader reader;
    StatusCode s = reader.ReadFifoBlock(dataPath, 0, header, data, length);
    TXlsReport report;
    const char* failedStep = s == kStatusOk ? nullptr : "reading the data file";
    auto phase = Clock::now();
    if (s == kStatusOk) {
      s = report.OpenTemplate(templatePath);
      if (s != kStatusOk) failedStep = "opening the template";
    }
    const double openSeconds = Seconds(phase);
    phase = Clock::now();
    if (s == kStatusOk) {
      s = report.WriteFifoBlock("DADOS", "A1", data.data(), length, header, false);
      if (s != kStatusOk) failedStep = "writing the block";
    }
    const double writeSeconds = Seconds(phase);
    phase = Clock::now();
    // Each round saves under a name of its own: the report writer never replaces a report.
    StatusCode saved = report.SaveReport(dir + "/report" + std::to_string(round + 1) + ".xls");
    const double saveSeconds = Seconds(phase);
    const double reportSeconds = Seconds(started);
    if (s == kStatusOk && saved != kStatusOk) {
      s = saved;
      failedStep = "saving the report";
    }
    if (s != kStatusOk) {
      status = s;
      PrintFailure(round + 1, failedStep, s, report.FailureReason());
    }

    // The office alone: convert the CSV file to .xls.
    started = Clock::now();
    const std::string profile = "file://" + dir + "/profile" + std::to_string(round);
    fs::remove(dir + "/bench.xls");
    pid_t pid = platform::StartChildProcess({DefaultOfficeProgramFolder() + "/soffice",
                                             "-env:UserInstallation=" + profile, "--headless", "--norestore",
                                             "--nologo", "--convert-to", "xls", "--outdir", dir, csvPath});
    bool ok = pid > 0 && platform::WaitChildExit(pid, 600000);
    const double convertSeconds = Seconds(started);
    if (!ok) std::printf("round %d: the office's conversion did not end in time\n", round + 1);
    if (ok && !fs::exists(dir + "/bench.xls")) {
      std::printf("round %d: the office's conversion made no bench.xls\n", round + 1);
      ok = false;
    }
    if (pid > 0) platform::EndChildProcess(pid);
    converted = converted && ok;

    std::printf("round %d: report writer %.2f s (start and open %.2f, write %.2f, save and quit %.2f), "
                "conversion %.2f s\n",
                round + 1, reportSeconds, openSeconds, writeSeconds, saveSeconds, convertSeconds);
    // A failed round's time says nothing about the speed.
    if (s == kStatusOk) bestReport = std::min(bestReport, reportSeconds);
    if (ok) bestConvert = std::min(bestConvert, convertSeconds);
  }

  std::printf("records: %d (8 items each), best of %d rounds\n", records, rounds);
  std::printf("report writer (start, open, write, save, quit): %.2f s, status %d%s%s\n", bestReport, status,
              status == kStatusOk ? "" : " ", status == kStatusOk ? "" : MessageText(status).c_str());
  std::printf("office CSV to .xls conversion:                  %.2f s%s\n", bestConvert,
              converted ? "" : " (failed)");
  const double ratio = bestReport / bestConvert;
  const bool pass = status == kStatusOk && converted && ratio <= kGoal;
  const char* verdict = "ok";
  if (status != kStatusOk)
    verdict = "report failed";
  else if (!converted)
    verdict = "conversion failed";
  else if (ratio > kGoal)
    verdict = "too slow";
  std::printf("ratio report / conversion: %.2f (goal <= %.1f) %s\n", ratio, kGoal, verdict);
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("%s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}
