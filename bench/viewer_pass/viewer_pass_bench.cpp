// One processing pass of the viewer over 20 data files of 8-item records (collect, report
// through one office, file) against the office converting the same data on its own: one
// `soffice --headless --convert-to xls` run with the 20 files as CSV files all at once, as a
// user runs it (a fresh profile). Goal: the pass takes no longer than that conversion, at 1,000
// and at 65,000 records a file. For comparison the same conversion is also timed with the
// profile the viewer gives its own office, which spares the office the work of a first start:
// that ratio shows what the pass costs beyond the office's own conversion, and has no goal.
// Prints the times and the ratios and ends with PASS or FAIL (non-zero exit status).
//
// Usage: k7t_bench_viewer_pass [records [files [rounds]]]
//   without arguments both sizes, 1,000 records (best of three rounds) and 65,000 records (one
//   round), are measured with 20 files each; a count of records measures that size alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/viewer/data_files.h"
#include "viewer/calc/office_limits.h"
#include "viewer/calc/office_profile.h"
#include "viewer/core/processing.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoal = 1.0;
// Sizes up to this many records a file are measured in three rounds by default, larger ones in one.
constexpr int kFewRecords = 10000;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The records of viewer_test::EightItemRecords as CSV lines.
std::string CsvOf(int records, int block) {
  std::string csv;
  char line[200];
  for (int r = 0; r < records; ++r) {
    const int minutes = 8 * 60 + r;
    std::snprintf(line, sizeof line, "2026-12-13 %02d:%02d:00,%d,%d,42,%.9g,%.9g,1.5,%d\n", (minutes / 60) % 24,
                  minutes % 60, block * 1000 + r, r % 7, static_cast<double>(static_cast<float>(r) / 2),
                  -static_cast<double>(r), block);
    csv += line;
  }
  return csv;
}

// The two conversions: with a fresh profile, and with the profile the viewer's office starts with.
constexpr int kConversions = 2;
const char* const kConversionNames[kConversions] = {"fresh profile", "the viewer's profile"};
constexpr int kGoalConversion = 0;  // the goal is set against the conversion as a user runs it

struct Round {
  double pass = 0;
  double convert[kConversions] = {};
  int processed = 0;
  int converted[kConversions] = {};
  std::vector<std::string> failures;  // each file the pass did not process, and why
};

// One soffice run converting every CSV file into `outdir`; its time and how many it converted.
void Convert(const std::string& profile, const std::vector<std::string>& csvFiles, const std::string& outdir,
             double& seconds, int& converted) {
  fs::create_directories(outdir);
  std::vector<std::string> command = {DefaultOfficeProgramFolder() + "/soffice",
                                      "-env:UserInstallation=file://" + profile,
                                      "--headless",
                                      "--norestore",
                                      "--nologo",
                                      "--convert-to",
                                      "xls",
                                      "--outdir",
                                      outdir};
  command.insert(command.end(), csvFiles.begin(), csvFiles.end());
  const auto started = Clock::now();
  pid_t pid = platform::StartChildProcess(command);
  const bool exited = pid > 0 && platform::WaitChildExit(pid, 1800000);
  seconds = Seconds(started);
  if (pid > 0) platform::EndChildProcess(pid);
  for (const std::string& file : csvFiles)
    if (exited && fs::exists(outdir + "/" + fs::path(file).stem().string() + ".xls")) ++converted;
}

// The pass and the office's batch conversion of `files` fresh files of `records` records.
Round OneRound(int files, int records) {
  Round round;
  const std::string dir = platform::CreatePrivateTempFolder("k7t-bench-pass-");
  if (dir.empty()) return round;
  struct Removal {
    std::string dir;
    ~Removal() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } removal{dir};

  viewer::TGlobEnv env;
  env.Dir = dir + "/prog/";
  env.SearchFolder = dir + "/in/";
  env.ReportDir = dir + "/reports/";
  env.DataDir = dir + "/prog/DATA";
  env.ErrDir = dir + "/prog/ERR";
  env.BackDir = dir + "/prog/BACK";
  env.FileType = "DAT";
  env.TemplateFile = "K7T_TEMPLATE.XLS";
  env.KeepDataFile = true;
  env.DelSearchFile = true;
  env.ServiceMode = true;  // unattended: no boxes
  for (int d = 0; d < viewer::kSheetSlots; ++d) {
    env.SheetName[d] = "DADOS";
    env.SheetICel[d] = "A1";
    env.EnaSheet[d] = true;
  }
  for (const std::string& f : {env.SearchFolder, env.ReportDir, env.DataDir, env.ErrDir, env.BackDir}) {
    fs::create_directories(f);
  }
  fs::create_directories(dir + "/csv");
  fs::copy_file(std::string(K7T_SOURCE_DIR) + "/resources/viewer/K7T_TEMPLATE.XLS", env.Dir + env.TemplateFile);
  std::vector<std::string> csvFiles;
  const std::string csv = CsvOf(records, 0);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "D%02d", i);
    if (!viewer_test::WriteDataFile(env.SearchFolder + name + ".DAT", 1, records)) return round;
    csvFiles.push_back(dir + "/csv/" + name + ".csv");
    std::ofstream(csvFiles.back(), std::ios::binary) << csv;
  }

  // The pass: the four states, one step each.
  viewer::TStateMachine machine(10);
  viewer::TViewerProcessing processing(env, machine, nullptr, {});
  processing.AddStates();
  auto started = Clock::now();
  for (int i = 0; i < 4; ++i) machine.Step();
  round.pass = Seconds(started);
  for (const auto& outcome : processing.LastPass()) {
    if (outcome.status == 0) {
      ++round.processed;
      continue;
    }
    round.failures.push_back(outcome.name + ": " + std::to_string(outcome.status) + " " +
                             MessageText(outcome.status) + (outcome.reason.empty() ? "" : " - " + outcome.reason));
  }

  // The office alone: one run converting every file, with each profile.
  Convert(dir + "/profile", csvFiles, dir + "/xls-fresh", round.convert[0], round.converted[0]);
  const bool prepared = WriteOfficeProfile(dir + "/profile-viewer", DefaultOfficeProgramFolder());
  if (prepared) Convert(dir + "/profile-viewer", csvFiles, dir + "/xls-viewer", round.convert[1], round.converted[1]);
  return round;
}

// Rounds of pass and conversion; the best time of each side counts (the machine's other work
// only ever slows a run down). True when everything went through and the pass met its goal.
bool MeasureSize(int files, int records, int rounds) {
  std::printf("%d data files of %d records, 8 items each, best of %d round%s:\n", files, records, rounds,
              rounds == 1 ? "" : "s");
  double passSeconds = 1e9;
  double convertSeconds[kConversions] = {1e9, 1e9};
  bool complete = true;
  for (int r = 0; r < rounds; ++r) {
    const Round round = OneRound(files, records);
    std::printf("  round %d: pass %.2f s (%d of %d processed), conversions %.2f s and %.2f s (%d and %d of %d)\n", r + 1,
                round.pass, round.processed, files, round.convert[0], round.convert[1], round.converted[0],
                round.converted[1], files);
    for (const std::string& failure : round.failures) std::printf("    not processed: %s\n", failure.c_str());
    complete = complete && round.processed == files && round.converted[0] == files && round.converted[1] == files;
    passSeconds = std::min(passSeconds, round.pass);
    for (int c = 0; c < kConversions; ++c) convertSeconds[c] = std::min(convertSeconds[c], round.convert[c]);
  }

  std::printf("  viewer pass (collect, %d reports through one office, file): %7.2f s\n", files, passSeconds);
  bool pass = complete;
  for (int c = 0; c < kConversions; ++c) {
    const double ratio = passSeconds / convertSeconds[c];
    std::printf("  office converting the %d CSV files in one run, %-22s %7.2f s, ratio %.3f", files,
                (std::string(kConversionNames[c]) + ":").c_str(), convertSeconds[c], ratio);
    if (c == kGoalConversion) {
      std::printf(" (goal <= %.1f) %s\n", kGoal, ratio <= kGoal ? "ok" : "too slow");
      pass = pass && ratio <= kGoal;
    } else {
      std::printf(" (no goal)\n");
    }
  }
  if (!complete) std::printf("  INCOMPLETE: not every file was processed and converted\n");
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {1000, 65000};
  if (argc > 1) sizes = {std::max(1, std::atoi(argv[1]))};
  const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 0;
  InstallMessageCatalog(ViewerCatalog());
  SetMessageLanguage(1);
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  std::printf("load average %.2f\n", load);
  bool ok = true;
  for (int records : sizes) {
    const int roundsOfSize = rounds > 0 ? rounds : records <= kFewRecords ? 3 : 1;
    ok = MeasureSize(files, records, roundsOfSize) && ok;
  }
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
