#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/temp_dir.h"
#include "tests/support/without_privileges.h"
#include "tests/viewer/data_files.h"
#include "tests/viewer/fake_report_writer.h"
#include "tests/viewer/processing_fixture.h"
#include "viewer/core/processing.h"

using namespace viewer;
using namespace viewer_test;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

class ExactlyOnceTest : public ::testing::Test, public ProcessingFixture {
 protected:
  ExactlyOnceTest() { env.DelSearchFile = true; }
  void Start() { ProcessingFixture::Start(std::make_unique<FakeWriter>(office)); }
  // Empties every folder of the fixture.
  void Clear() {
    for (const std::string& f : {env.SearchFolder, env.ReportDir, env.DataDir, env.ErrDir, env.BackDir}) {
      fs::remove_all(f);
      fs::create_directories(f);
    }
  }
  // Runs `body` in a child process that the fault point `point` kills; false when it was not.
  static bool KilledAt(const char* point, const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("K7T_FAULT_POINT", point, 1);
      body();
      ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  FakeOffice office;
};

// A pid that no process has: a child that has ended and was reaped.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

}  // namespace

TEST_F(ExactlyOnceTest, APassKilledAtAnyStepReportsEachDataFileOnceWhenRunAgain) {
  const struct {
    const char* faultPoint;
    bool collectElsewhere;  // the collect folder on another file system: collecting copies
    bool collectAway = false;  // and away (unmounted) during the first pass after the kill
  } cases[] = {
      {"collect-claimed:1", false},  {"collect-claimed:1", true},   {"collect-claimed:2", true},
      {"collect-claimed:1", true, true},
      {"collect-copied:1", true},    {"collect-copied:2", true},    {"report-recorded:1", false},
      {"report-recorded:2", false},  {"report-published:1", false}, {"report-published:2", false},
      {"data-filed:1", false},       {"data-filed:2", false},
  };
  const std::string searchFolder = env.SearchFolder;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.faultPoint) + (c.collectElsewhere ? ", collect folder elsewhere" : "") +
                 (c.collectAway ? " and away" : ""));
    env.SearchFolder = searchFolder;
    if (c.collectElsewhere && !CollectOnAnotherFileSystem()) continue;
    Clear();
    ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
    ASSERT_TRUE(WriteDataFile(Collect("B.DAT"), 2, 4));
    const std::string a = ReadWholeFile(Collect("A.DAT"));
    const std::string b = ReadWholeFile(Collect("B.DAT"));
    ASSERT_TRUE(KilledAt(c.faultPoint, [this] {
      Start();
      RunPass();
    })) << "the pass was not cut short";

    Start();  // the program started again
    if (c.collectAway) {
      // Its claim waits for the collect folder.
      const std::string away = env.SearchFolder.substr(0, env.SearchFolder.size() - 1) + ".away";
      fs::rename(env.SearchFolder, away);
      RunPass();
      fs::rename(away, env.SearchFolder);
    }
    RunPass();
    EXPECT_EQ(Files(env.ReportDir), (Names{"A.XLS", "B.XLS"})) << "one report each, nothing left hidden";
    EXPECT_EQ(Files(env.BackDir), (Names{"A.DAT", "B.DAT"}));
    EXPECT_EQ(ReadWholeFile(Back("A.DAT")), a);
    EXPECT_EQ(ReadWholeFile(Back("B.DAT")), b);
    EXPECT_EQ(Files(env.DataDir), Names{}) << "no record and no partial copy is left";
    EXPECT_EQ(Files(env.SearchFolder), Names{}) << "no claim is left";
    EXPECT_EQ(Files(env.ErrDir), Names{});
    EXPECT_EQ(processing->LastPassStatus(), 0);
  }
}

TEST_F(ExactlyOnceTest, TwoCollectorsOfOneCollectFolderTakeEachFileOnce) {
  constexpr int kFiles = 200;
  const std::string searchFolder = env.SearchFolder;
  for (const bool otherFileSystem : {false, true}) {
    SCOPED_TRACE(otherFileSystem ? "collect folder elsewhere" : "one file system");
    env.SearchFolder = searchFolder;
    if (otherFileSystem && !CollectOnAnotherFileSystem()) continue;
    Clear();
    std::set<std::string> all;
    for (int n = 0; n < kFiles; ++n) {
      const std::string name = "F" + std::to_string(1000 + n) + ".DAT";
      WriteWholeFile(Collect(name), name);
      all.insert(name);
    }
    const std::string dataFolders[] = {root.File("one"), root.File("two")};
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> collectors;
    for (const std::string& folder : dataFolders) {
      fs::create_directories(folder);
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(go[1]);
        char start = 0;
        // Both start together: each takes what the other has not taken.
        const bool started = ::read(go[0], &start, 1) == 0;
        env.DataDir = folder;
        Start();
        processing->TransferCollectedFiles(env.SearchFolder, env.FileType, folder);
        ::_exit(started ? 0 : 1);
      }
      ASSERT_GT(child, 0);
      collectors.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);  // the start
    for (pid_t child : collectors) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::multiset<std::string> taken;
    for (const std::string& folder : dataFolders) {
      for (const std::string& name : Files(folder)) {
        EXPECT_EQ(ReadWholeFile(folder + "/" + name), name) << "taken whole under its own name";
        taken.insert(name);
      }
      fs::remove_all(folder);
    }
    EXPECT_EQ(taken, std::multiset<std::string>(all.begin(), all.end())) << "every file once, nothing hidden";
    EXPECT_EQ(Files(env.SearchFolder), Names{});
  }
}

TEST_F(ExactlyOnceTest, ACollectedFileThatCannotBeDeletedIsReportedOnceAndFailsThePass) {
  env.ServiceMode = true;
  WriteWholeFile(env.Dir + "K7TMessager", "");
  ASSERT_TRUE(WriteDataFile(Collect("A.DAT"), 1, 3));
  RunWithoutPrivileges(root.Path(), [this] {
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0555), 0);
    Start();
    RunPass();
    EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"});
    EXPECT_EQ(Files(env.BackDir), Names{"A.DAT"});
    EXPECT_TRUE(memo.Holds("The collected file A.DAT cannot be deleted from the collect folder; it is not "
                           "collected again: Permission denied"));
    EXPECT_NE(processing->LastPassStatus(), 0) << "the pass failed";
    ASSERT_EQ(calls.started.size(), 1u);
    EXPECT_EQ(calls.started[0][2],
              "Fail on data formating proccess.\nFor more information, check on environment log screen");

    // Later passes, also after a restart, neither collect nor report it again, nor say it
    // again; they fail while it stays.
    const std::size_t memoLines = memo.lines.size();
    RunPass();
    Start();
    RunPass();
    EXPECT_EQ(office.reports.size(), 1u);
    EXPECT_EQ(Files(env.ReportDir), Names{"A.XLS"});
    EXPECT_EQ(Files(env.DataDir), Names{".A.DAT.uncollected"}) << "what remembers it";
    EXPECT_NE(machine->StatusOf(2), 0);
    for (std::size_t i = memoLines; i < memo.lines.size(); ++i) {
      EXPECT_EQ(memo.lines[i].find("A.DAT"), std::string::npos) << memo.lines[i];
    }
    // Once it may be deleted, it goes, still without a second report.
    ASSERT_EQ(::chmod(env.SearchFolder.c_str(), 0755), 0);
    RunPass();
    EXPECT_EQ(Files(env.SearchFolder), Names{});
    EXPECT_EQ(Files(env.DataDir), Names{});
    EXPECT_EQ(office.reports.size(), 1u);
    EXPECT_EQ(machine->StatusOf(2), 0);
  });
}

TEST_F(ExactlyOnceTest, AtStartOnlyTheTemporaryFilesOfThisProgramsEndedProcessesAreRemoved) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string alive = std::to_string(::getppid());
  const struct {
    std::string path;
    bool removed;
  } cases[] = {
      // Copies cut short by a kill.
      {Data(".B.DAT." + dead + "-0.part"), true},
      {Report(".A.XLS." + dead + "-2.part"), true},
      {Back(".A.DAT." + dead + "-1.part"), true},
      {Err(".A.DAT." + dead + "-1.part"), true},
      // What belongs to a program still running, or to no program of ours.
      {Report(".B.XLS." + alive + "-0.part"), false},
      {Data(".C.DAT." + alive + "-0.part"), false},
      {Data(".keep"), false},
      {Data(".notes"), false},
      {Data(".gitignore"), false},
      {Data(".other.tmp.12345"), false},
      {Data(".report.xlsx.swp"), false},
      {Data(".INFLIGHT.DAT"), false},  // a writer's file in flight
      {Data(".A.DAT.Xq3bZ9"), false},  // a writer's temporary copy
      {Data(".read-only"), false},
      {Report(".notes"), false},
  };
  for (const auto& c : cases) WriteWholeFile(c.path, "x");
  ASSERT_EQ(::chmod(Data(".read-only").c_str(), 0444), 0);
  Start();
  RunPass();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
}
