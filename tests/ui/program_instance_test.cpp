// Each program runs once per program folder: the second start says why and ends, without
// waiting for anybody.
#include "shared/program_instance.h"

#include <gtest/gtest.h>


#include "platform/file_lock.h"
#include "platform/message_box.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

namespace mb = platform::mb;

namespace {

// Each test gets a fresh temporary folder and recorded message boxes. SetUp picks language 1,
// whose texts are the English strings expected below.
class ProgramInstance : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageLanguage(1); }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }
  TempDir dir;
  // Built from dir, which is declared first and so is constructed first. The trailing slash
  // matters, because the lock file name is appended straight after it, as ".K7T_Viewer.lock" in
  // the second test.
  std::string folder = dir.Path().string() + "/";
  ScriptedMessageBox boxes;
};

}  // namespace

TEST_F(ProgramInstance, TheSecondCopyOnAFolderSaysSoAndEnds) {
  const struct {
    const CatalogTable& catalog;
    const char* program;
  } programs[] = {{ViewerCatalog(), "K7T_Viewer"}, {ExtractorCatalog(), "K7T_Extractor"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    InstallMessageCatalog(p.catalog);
    const std::size_t before = boxes.Boxes().size();
    platform::FileLock first;
    // This lock stays held to the end of the loop body, so the second attempt on the same folder
    // and program finds it taken.
    ASSERT_TRUE(TakeProgramFolderLock(first, folder, p.program));
    EXPECT_EQ(boxes.Boxes().size(), before) << "the first copy runs without a word";

    platform::FileLock second;
    // Stderr is captured so the refusal can be compared. The same text must also appear in exactly
    // one new box, with kNoAnswer set and kTaskModal clear.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(TakeProgramFolderLock(second, folder, p.program));
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string text = std::string(p.program) + " is already running from the folder " + folder;
    EXPECT_EQ(said, text + "\n");
    ASSERT_EQ(boxes.Boxes().size(), before + 1);
    EXPECT_EQ(boxes.Boxes().back().text, text);
    EXPECT_NE(boxes.Boxes().back().style & mb::kNoAnswer, 0u) << "nobody may be there to answer";
    EXPECT_EQ(boxes.Boxes().back().style & mb::kTaskModal, 0u);
    EXPECT_FALSE(second.Held());
  }
  // Each program has a lock of its own: the viewer and the extractor share a program folder.
  EXPECT_NE(ProgramLockPath(folder, "K7T_Viewer"), ProgramLockPath(folder, "K7T_Extractor"));
}

TEST_F(ProgramInstance, AFolderWhereNoLockFileCanBeMadeStopsTheStart) {
  InstallMessageCatalog(ViewerCatalog());
  platform::FileLock lock;
  testing::internal::CaptureStderr();
  // The folder "gone/" is never created, so no lock file can be made. The start is refused with a
  // stderr line and a box that waits for no answer.
  EXPECT_FALSE(TakeProgramFolderLock(lock, folder + "gone/", "K7T_Viewer"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("K7T_Viewer cannot make its lock file " + folder + "gone/.K7T_Viewer.lock"), std::string::npos)
      << said;
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].style & mb::kNoAnswer, 0u);
}
