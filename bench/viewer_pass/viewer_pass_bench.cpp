// One processing pass of the viewer over 20 data files of 1,000 records of 8 items (collect,
// report through one office, file), against the office converting the same data from 20 CSV
// files to .xls, one `soffice --headless --convert-to xls` each. Prints both times and their
// ratio; goal: the pass takes at most a fifth of the conversions.
//
// Usage: k7t_bench_viewer_pass [files [records]]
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
#include "shared/message_catalog.h"
#include "tests/viewer/data_files.h"
#include "viewer/calc/office_limits.h"
#include "viewer/core/processing.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kGoal = 0.2;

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

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
  InstallMessageCatalog(ViewerCatalog());
  const std::string dir = platform::CreatePrivateTempFolder("k7t-bench-pass-");
  if (dir.empty()) return 1;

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
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "D%02d", i);
    if (!viewer_test::WriteDataFile(env.SearchFolder + name + ".DAT", 1, records)) return 1;
    csvFiles.push_back(dir + "/csv/" + name + ".csv");
    std::ofstream(csvFiles.back(), std::ios::binary) << CsvOf(records, 0);
  }

  // The pass: the four states, one step each.
  viewer::TStateMachine machine(10);
  viewer::TViewerProcessing processing(env, machine, nullptr, {});
  processing.AddStates();
  auto started = Clock::now();
  for (int i = 0; i < 4; ++i) machine.Step();
  const double passSeconds = Seconds(started);
  int processed = 0;
  for (const auto& outcome : processing.LastPass()) processed += outcome.status == 0 ? 1 : 0;

  // The office alone, one conversion per file.
  started = Clock::now();
  int converted = 0;
  for (std::size_t i = 0; i < csvFiles.size(); ++i) {
    const std::string profile = "file://" + dir + "/profile" + std::to_string(i);
    pid_t pid = platform::StartChildProcess({DefaultOfficeProgramFolder() + "/soffice",
                                             "-env:UserInstallation=" + profile, "--headless", "--norestore",
                                             "--nologo", "--convert-to", "xls", "--outdir", dir + "/csv",
                                             csvFiles[i]});
    bool ok = pid > 0 && platform::WaitChildExit(pid, 600000);
    if (pid > 0) platform::EndChildProcess(pid);
    const std::string xls = csvFiles[i].substr(0, csvFiles[i].size() - 4) + ".xls";
    if (ok && fs::exists(xls)) ++converted;
  }
  const double convertSeconds = Seconds(started);

  const double ratio = passSeconds / convertSeconds;
  std::printf("data files: %d of %d records, 8 items each\n", files, records);
  std::printf("viewer pass (collect, %d reports through one office, file): %.2f s, %d of %d processed\n", files,
              passSeconds, processed, files);
  std::printf("office CSV to .xls conversions (%d runs):                 %.2f s, %d of %d converted\n", files,
              convertSeconds, converted, files);
  std::printf("ratio pass / conversions: %.3f (goal <= %.1f)\n", ratio, kGoal);
  const bool pass = processed == files && converted == files && ratio <= kGoal;
  std::printf("%s\n", pass ? "PASS" : "FAIL");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return pass ? 0 : 1;
}
