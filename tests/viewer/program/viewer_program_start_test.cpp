/*
 * Starts the viewer with settings its start must refuse and checks that each run ends with status
 * 1, writes its reason as a whole line on standard error and collects, reports and makes nothing.
 * A second test sets the data folder to the program folder, relative and absolute, and checks that
 * the program runs and ends with 0 on SIGTERM.
 */
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/viewer/data_files.h"
#include "tests/viewer/program/viewer_program_fixture.h"

// K7T_Viewer, the real program, started without a display anybody sees: what its start refuses
// and what it takes.

using viewer_test::ViewerProgram;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

TEST(ViewerProgramStart, ARefusedStartSaysWhyOnItsStandardErrorAndEndsByItself) {
  const std::string loop = ": processing would take its own files again. Choose folders apart";
  struct Case {
    const char* what;
    std::unique_ptr<ViewerProgram> viewer;
    std::string said;
  };
  std::vector<Case> cases;
  {
    auto viewer = std::make_unique<ViewerProgram>();
    const std::string settings = viewer->ProgramFolder() + "Viewer0409.kvf";
    // The constructor has written the settings file; removing it gives the missing-settings case.
    fs::remove(settings);
    cases.push_back({"no settings file", std::move(viewer), " File " + settings + " was not found"});
  }
  {
    // The collect folder is a link to the back-up folder the start would make.
    auto viewer = std::make_unique<ViewerProgram>();
    // The back-up folder is removed first, so it exists at the end only if the refused start made
    // it.
    fs::remove(viewer->Back());
    const std::string link = viewer->ProgramFolder() + "LINK";
    fs::create_directory_symlink(viewer->Back(), link);
    viewer->WriteSettings({"SEARCH_FOLDER=" + link});
    const std::string back = viewer->Back();
    cases.push_back({"a collect folder that is the back-up folder", std::move(viewer),
                     "The folder BACK_DIR (" + back.substr(0, back.size() - 1) + ") is the folder SEARCH_FOLDER (" +
                         link + "/)" + loop});
  }
  {
    // SUB does not exist, so making SUB/DATA under the program folder fails with "No such file or
    // directory".
    auto viewer = std::make_unique<ViewerProgram>(std::vector<std::string>{"DATA_DIR=SUB/DATA"});
    const std::string said =
        "The folder DATA_DIR (" + viewer->ProgramFolder() + "SUB/DATA) cannot be made: No such file or directory";
    cases.push_back({"a data folder that cannot be made", std::move(viewer), said});
  }
  // All three are started before any is waited on, so the runs go on side by side.
  for (Case& c : cases) {
    ASSERT_TRUE(viewer_test::WriteDataFile(c.viewer->Collect("A.DAT"), 1, 3));
    ASSERT_TRUE(c.viewer->StartKeepingStandardError()) << c.what;
  }
  // Each ends by itself, its box closed by itself: nobody may be there to answer it.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = c.viewer->WaitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << c.viewer->Diagnostics();
    // The leading newline lets a reason on the very first line of standard error match the
    // whole-line search as well.
    const std::string said = "\n" + c.viewer->StandardError();
    EXPECT_NE(said.find("\n" + c.said + "\n"), std::string::npos) << said;
    EXPECT_EQ(ViewerProgram::Files(c.viewer->Reports()), Names{});
    EXPECT_EQ(ViewerProgram::Files(c.viewer->Collect()), Names{"A.DAT"}) << "nothing collected";
  }
  // cases[1] is the case whose collect folder links to the back-up folder.
  EXPECT_FALSE(fs::exists(cases[1].viewer->Back())) << "the refused settings make no folder";
}

TEST(ViewerProgramStart, ADataFolderThatIsTheProgramFolderIsHeldByTheProgramsOwnLock) {
  // Named as written relative to the program folder and in full.
  ViewerProgram relative({"DATA_DIR=."});
  ViewerProgram absolute;
  absolute.WriteSettings({"DATA_DIR=" + absolute.ProgramFolder()});
  // Both are started before either is waited on, so the two run at the same time.
  for (ViewerProgram* viewer : {&relative, &absolute}) ASSERT_TRUE(viewer->Start());
  for (ViewerProgram* viewer : {&relative, &absolute}) {
    SCOPED_TRACE(viewer->ProgramFolder());
    EXPECT_TRUE(viewer->WaitRunning()) << viewer->Diagnostics();
    viewer->Signal(SIGTERM);
    const int status = viewer->WaitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << viewer->Diagnostics();
  }
}
