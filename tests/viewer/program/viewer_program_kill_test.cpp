/*
 * Kills the viewer through a fault point right after it publishes a report or copies a collected
 * file, starts it again, and checks that each of three data files is backed up and reported
 * exactly once, with the collect, data and error folders left empty apart from the lock.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"
#include "tests/viewer/data_files.h"
#include "tests/viewer/program/viewer_program_fixture.h"

using viewer_test::ViewerProgram;
using Names = std::vector<std::string>;

TEST(ViewerProgramKillTest, KilledRightAfterAReportOrACollectCopyAndStartedAgainItReportsEachDataFileOnce) {
  const struct {
    const char* faultPoint;
    bool collectElsewhere;  // the collect folder on another file system: collecting copies
  } cases[] = {
      {"report-published:1", false},
      {"collect-copied:1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faultPoint);
    // elsewhere is declared before viewer, so the viewer and its program are destroyed before that
    // folder goes.
    std::unique_ptr<TempDir> elsewhere;
    std::vector<std::string> settings;
    if (c.collectElsewhere) {
      TempDir probe;
      const std::string other = OtherFileSystemParent(probe.Path());
      // The copy case needs a folder on another file system; where none is found the case is
      // skipped.
      if (other.empty()) continue;
      elsewhere = std::make_unique<TempDir>(other);
      settings.push_back("SEARCH_FOLDER=" + elsewhere->Path().string() + "/");
    }
    ViewerProgram viewer(settings);
    const std::string collect = elsewhere ? elsewhere->Path().string() + "/" : viewer.Collect();
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) ASSERT_TRUE(viewer_test::WriteDataFile(collect + name, 1, 3));
    {
      // The fault point is scoped to the first Start only, so the second run starts without it.
      EnvVar fault("K7T_FAULT_POINT", c.faultPoint);
      ASSERT_TRUE(viewer.Start());
    }
    const int killed = viewer.WaitExit();
    // The first run must end by SIGKILL from the fault point, not by an ordinary exit.
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "status " << killed << viewer.Diagnostics();

    ASSERT_TRUE(viewer.Start());
    const Names data = {"A.DAT", "B.DAT", "C.DAT"};
    ASSERT_TRUE(viewer.WaitFor([&] {
      return ViewerProgram::Files(viewer.Back()) == data &&
             ViewerProgram::Files(viewer.Data()) == Names{ViewerProgram::kLockFile};
    })) << viewer.Diagnostics();
    EXPECT_EQ(ViewerProgram::Files(viewer.Reports()), (Names{"A.XLS", "B.XLS", "C.XLS"}))
        << "one report each, nothing left hidden";
    EXPECT_EQ(ViewerProgram::Files(collect), Names{}) << "no claim is left";
    // (nor a record nor a partial copy in the data folder, which holds the program's lock alone)
    EXPECT_EQ(ViewerProgram::Files(viewer.Err()), Names{});
    viewer.Signal(SIGTERM);
    viewer.WaitExit();
  }
}
