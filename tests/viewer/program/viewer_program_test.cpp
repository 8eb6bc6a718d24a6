#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/child_process.h"
#include "platform/files.h"
#include "tests/support/stopped_group.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/data_files.h"
#include "tests/viewer/program/viewer_program_fixture.h"

// K7T_Viewer, the real program, in service mode with the real office.

using viewer_test::ViewerProgram;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// The names without extension, sorted.
std::set<std::string> Stems(const Names& names) {
  std::set<std::string> stems;
  for (const std::string& name : names) stems.insert(name.substr(0, name.rfind('.')));
  return stems;
}

}  // namespace

TEST(ViewerProgramTest, ATerminationSignalDuringAPassEndsItAfterTheFileInProgress) {
  ViewerProgram viewer;
  const Names all = {"F1.DAT", "F2.DAT", "F3.DAT", "F4.DAT", "F5.DAT", "F6.DAT", "F7.DAT", "F8.DAT"};
  for (const std::string& name : all) ASSERT_TRUE(viewer_test::WriteDataFile(viewer.Collect(name), 2, 20));
  ASSERT_TRUE(viewer.Start());
  ASSERT_TRUE(viewer.WaitFor([&] { return !ViewerProgram::Files(viewer.Reports()).empty(); })) << viewer.Diagnostics();
  const std::size_t reportedBefore = ViewerProgram::Files(viewer.Reports()).size();
  viewer.Signal(SIGTERM);
  const int status = viewer.WaitExit();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << viewer.Diagnostics();

  // The file in progress when the signal came was finished: at most one more report than were
  // there, or two when one was saved between the look and the signal.
  const Names reports = ViewerProgram::Files(viewer.Reports());
  EXPECT_LE(reports.size(), reportedBefore + 2) << "the pass went on after the signal" << viewer.Diagnostics();
  EXPECT_EQ(Stems(ViewerProgram::Files(viewer.Back())), Stems(reports)) << "each finished file is filed";
  EXPECT_EQ(viewer.Waiting().size(), all.size() - reports.size()) << "the rest wait";
  EXPECT_EQ(ViewerProgram::Files(viewer.Err()), Names{});
  EXPECT_TRUE(viewer.MessageWindows().empty()) << "a message window for a pass cut short";

  // The next start reports the rest, each once.
  ASSERT_TRUE(viewer.Start());
  ASSERT_TRUE(viewer.WaitFor([&] { return ViewerProgram::Files(viewer.Back()).size() == all.size(); }))
      << viewer.Diagnostics();
  EXPECT_EQ(ViewerProgram::Files(viewer.Back()), all);
  EXPECT_EQ(Stems(ViewerProgram::Files(viewer.Reports())), Stems(all));
  viewer.Signal(SIGTERM);
  EXPECT_NE(viewer.WaitExit(), -1);
}

TEST(ViewerProgramTest, ATerminationSignalGivesUpAHungOfficeAtTheOrdinaryCallLimit) {
  ViewerProgram viewer;
  const Names all = {"F1.DAT", "F2.DAT", "F3.DAT", "F4.DAT"};
  for (const std::string& name : all) ASSERT_TRUE(viewer_test::WriteDataFile(viewer.Collect(name), 2, 20));
  ASSERT_TRUE(viewer.Start());
  ASSERT_TRUE(viewer.WaitFor([&] { return !ViewerProgram::Files(viewer.Reports()).empty(); })) << viewer.Diagnostics();
  // The office hangs (every process group the program started is stopped: the office's, its
  // guard with it), then the signal comes. A save may take five minutes, an ordinary call half
  // a minute: the program ends within the bound only when the close shortens the call.
  std::size_t offices = 0;
  for (pid_t child : viewer.Children()) {
    if (::getpgid(child) != child) continue;  // the guard, stopped with the office's group
    ASSERT_TRUE(StopProcessGroup(child)) << viewer.Diagnostics();
    if (platform::FindGroupProcess(child, "soffice.bin") > 0) ++offices;
  }
  ASSERT_EQ(offices, 1u) << "the office runs" << viewer.Diagnostics();
  const std::size_t reportedBefore = ViewerProgram::Files(viewer.Reports()).size();
  viewer.Signal(SIGTERM);
  const int status = viewer.WaitExit();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << viewer.Diagnostics();
  const Names reports = ViewerProgram::Files(viewer.Reports());
  EXPECT_LE(reports.size(), reportedBefore + 1);
  EXPECT_EQ(Stems(ViewerProgram::Files(viewer.Back())), Stems(reports));
  EXPECT_EQ(viewer.Waiting().size(), all.size() - reports.size())
      << "the file whose office was given up waits for the next run too";
  EXPECT_EQ(ViewerProgram::Files(viewer.Err()), Names{});
}

TEST(ViewerProgramTest, AtStartItRemovesOnlyItsOwnLeftOversAndASecondViewerOnItsDataFolderEnds) {
  // A data folder outside the program folder that holds hidden files of others.
  TempDir shared;
  const std::string data = shared.Path().string() + "/";
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const struct {
    std::string name;
    bool removed;
  } hidden[] = {
      {".A.DAT." + std::to_string(ended) + "-0.part", true},  // a copy a killed run of its own left
      {".keep", false},
      {".notes", false},
      {".gitignore", false},
      {".other.tmp.12345", false},
      {".report.xlsx.swp", false},
      {".INFLIGHT.DAT", false},
      {".read-only", false},
  };
  for (const auto& h : hidden) WriteWholeFile(data + h.name, "x");
  ASSERT_EQ(::chmod((data + ".read-only").c_str(), 0444), 0);
  ViewerProgram viewer({"DATA_DIR=" + data});
  ASSERT_TRUE(viewer_test::WriteDataFile(viewer.Collect("A.DAT"), 1, 3));
  ASSERT_TRUE(viewer.Start());
  ASSERT_TRUE(viewer.WaitFor([&] { return ViewerProgram::Files(viewer.Back()) == Names{"A.DAT"}; }))
      << viewer.Diagnostics();
  for (const auto& h : hidden) EXPECT_EQ(fs::exists(data + h.name), !h.removed) << h.name;
  EXPECT_EQ(ViewerProgram::Files(viewer.Reports()), Names{"A.XLS"});

  // A second viewer, of a program folder of its own, on the same data folder ends at once.
  ViewerProgram second({"DATA_DIR=" + data});
  ASSERT_TRUE(viewer_test::WriteDataFile(second.Collect("B.DAT"), 1, 3));
  ASSERT_TRUE(second.Start());
  const int status = second.WaitExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_EQ(ViewerProgram::Files(second.Collect()), Names{"B.DAT"}) << "nothing collected";
  EXPECT_EQ(platform::ListFiles(data, "DAT"), Names{});
  viewer.Signal(SIGTERM);
  EXPECT_NE(viewer.WaitExit(), -1);
}

TEST(ViewerProgramTest, OneMessageWindowPerProgramFolderAcrossRunsKeepsAFailureInSight) {
  const std::string failed = "Fail on data formating proccess.\nFor more information, check on environment log screen";
  const std::string succeeded = "Formating data process finished successfuly";
  ViewerProgram viewer;
  // A run whose pass fails leaves its window up when it ends.
  WriteWholeFile(viewer.Collect("BAD.DAT"), "not a data file");
  ASSERT_TRUE(viewer.Start());
  ASSERT_TRUE(viewer.WaitFor([&] { return viewer.MessageWindows().size() == 1; })) << viewer.Diagnostics();
  const pid_t first = viewer.MessageWindows()[0];
  EXPECT_EQ(ViewerProgram::MessageOf(first), failed);
  viewer.Signal(SIGTERM);
  ASSERT_NE(viewer.WaitExit(), -1);
  ASSERT_EQ(viewer.MessageWindows(), std::vector<pid_t>{first});

  // The next run's pass succeeds: its window replaces that one and still shows the failure.
  ASSERT_TRUE(viewer_test::WriteDataFile(viewer.Collect("GOOD.DAT"), 1, 3));
  ASSERT_TRUE(viewer.Start());
  auto replaced = [&] {
    const std::vector<pid_t> windows = viewer.MessageWindows();
    return windows.size() == 1 && windows[0] != first;
  };
  ASSERT_TRUE(viewer.WaitFor(replaced)) << viewer.Diagnostics();
  EXPECT_EQ(ViewerProgram::MessageOf(viewer.MessageWindows()[0]), failed + "\n" + succeeded);
  viewer.Signal(SIGTERM);
  EXPECT_NE(viewer.WaitExit(), -1);
}
