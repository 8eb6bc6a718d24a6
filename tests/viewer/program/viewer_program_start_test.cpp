#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/viewer/program/viewer_program_fixture.h"

// K7T_Viewer, the real program: what its start takes and what it refuses.

using viewer_test::ViewerProgram;

TEST(ViewerProgramStart, ADataFolderThatIsTheProgramFolderIsHeldByTheProgramsOwnLock) {
  // Named as written relative to the program folder and in full.
  ViewerProgram relative({"DATA_DIR=."});
  ViewerProgram absolute;
  absolute.WriteSettings({"DATA_DIR=" + absolute.ProgramFolder()});
  for (ViewerProgram* viewer : {&relative, &absolute}) ASSERT_TRUE(viewer->Start());
  for (ViewerProgram* viewer : {&relative, &absolute}) {
    SCOPED_TRACE(viewer->ProgramFolder());
    EXPECT_TRUE(viewer->WaitRunning()) << viewer->Diagnostics();
    viewer->Signal(SIGTERM);
    const int status = viewer->WaitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << viewer->Diagnostics();
  }
}
