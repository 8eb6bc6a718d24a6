#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/viewer/data_files.h"
#include "tests/viewer/program/viewer_program_fixture.h"

using viewer_test::ViewerProgram;
using Names = std::vector<std::string>;

TEST(ViewerProgramTest, InServiceModeItReportsACollectedFileAndEndsOnATerminationSignal) {
  ViewerProgram viewer;
  ASSERT_TRUE(viewer_test::WriteDataFile(viewer.Collect("A.DAT"), 1, 3));
  ASSERT_TRUE(viewer.Start());
  ASSERT_TRUE(viewer.WaitFor([&] { return ViewerProgram::Files(viewer.Back()) == Names{"A.DAT"}; }))
      << viewer.Diagnostics();
  EXPECT_EQ(ViewerProgram::Files(viewer.Reports()), Names{"A.XLS"});
  viewer.Signal(SIGTERM);
  const int status = viewer.WaitExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << viewer.Diagnostics();
}
