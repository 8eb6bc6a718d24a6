/*
 * Checks the viewer's message catalog against a table of expected entries. Each entry must exist,
 * carry the expected box kind and hold three language texts separated by "||". Where an English
 * text is given, ExpectFixedCatalogId checks the entry's fixed number and English text, and the
 * constant that must equal that number. It also checks the program-name entry and that code 40020
 * has no entry at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "tests/support/fixed_catalog_id.h"
#include "viewer/core/processing.h"
#include "viewer/core/viewer_settings.h"

// Every text the settings, the processing and the main form show is in the viewer's catalog in
// the three languages, with the box kind it is shown with, and under its fixed number with its
// fixed English text where it has them.
TEST(ViewerCoreCatalog, EveryTextIsThereInThreeLanguages) {
  // The viewer's catalog stays installed for this test only and is replaced by an empty one at the
  // end.
  InstallMessageCatalog(ViewerCatalog());
  using viewer::TStateMachine;
  using viewer::TViewerProcessing;
  const struct {
    StatusCode number;
    int kind;
    const char* english;  // null for the viewer's own texts, whose number is its name
    // The constant the code uses for this entry, checked to equal number; left empty where the
    // code names no constant for it.
    std::optional<StatusCode> named = std::nullopt;
  } entries[] = {
      {0, mkNone, "Function executed successfully"},
      {40012, mkError, "Fail to create data folder", viewer::kIdDataDirNotCreated},
      {40013, mkError, "Fail to create report folder", viewer::kIdReportDirNotCreated},
      {40014, mkError, "Fail to create not processed data folder", viewer::kIdErrDirNotCreated},
      {40015, mkError, "Fail to create backup folder for processed data", viewer::kIdBackDirNotCreated},
      {40018, mkWarning, "When operating as service, the files on collect folder must be deleted",
       viewer::kIdServiceNeedsDelete},
      {40019, mkError, "Invalid configuration file", viewer::kIdInvalidSettingsFile},
      {40016, mkWarning, "Collect data folder not found", TViewerProcessing::kIdCollectDirMissing},
      {40017, mkInformation, "No files for processing", TViewerProcessing::kIdNoFiles},
      {40204, mkError, "Fail to execute command", TViewerProcessing::kIdCommandFailed},
      {TViewerProcessing::kIdFolderNotSet, mkError, nullptr},
      {TViewerProcessing::kIdOfficeStopped, mkError, nullptr},
      {40053, mkWarning, "State not processed", TStateMachine::kIdNotProcessed},
      {45200, mkWarning, "State machine in invalid condition.\nProcessing disabled.",
       TStateMachine::kIdInvalidCondition},
      {TStateMachine::kIdStepFailed, mkError, nullptr},
      {45201, mkNone, "...Step %02d"},
      {45210, mkNone, "...Validating environment"},
      {45211, mkNone, "...Searching files for processing"},
      {45212, mkNone, "...Processing collected files"},
      {45213, mkNone, "Processing cycle finished. Waiting..."},
      {45230, mkNone, "Data collect folder not found"},
      {45231, mkNone, "Processing file: %s"},
      {45232, mkNone, "%s, - File: %s"},
      {45233, mkNone, "Fail to move %s to Pending Folder"},
      {45234, mkNone, "Formating data process finished successfuly"},
      {45235, mkNone, "Fail on data formating proccess.\nFor more information, check on environment log screen"},
      {45236, mkNone, "Data formating proccess ended."},
      {45237, mkNone, "Data processing directory not found.\nApplication will be shutdown."},
      {45242, mkNone, nullptr},
      {45243, mkNone, nullptr},
      {45244, mkNone, nullptr},
      {45245, mkNone, nullptr},
      {45246, mkNone, nullptr},
      {45247, mkNone, nullptr},
      {45248, mkNone, nullptr},
      {45249, mkNone, nullptr},
      {45250, mkNone, nullptr},
      {45251, mkNone, "K7T application not found"},
      {45252, mkNone, "Sending collected files %s"},
      {45253, mkNone, "Fail to copy file %s from collect folder"},
      {45254, mkNone, "Fail to copy file %s from collect folder.\nPress Ok to continue"},
      {45255, mkNone, "Spreadsheet application not found"},
      {45256, mkNone, "Data Log"},
      {45257, mkNone, nullptr},
      {45258, mkNone, nullptr},
      {45259, mkNone, nullptr},
      {45280, mkNone, "Operation Status:"},
      {45290, mkNone, "Environment opened successfully"},
      {45300, mkYesNo2, "Selected file already exists.\nDo you want to overwrite it?"},
  };
  for (const auto& e : entries) {
    auto text = LookupCatalogEntry(e.number);
    ASSERT_TRUE(text.has_value()) << e.number;
    EXPECT_EQ(GetMessageKind(*text), e.kind) << e.number << " " << *text;
    // Three languages need two "||" separators. The second is searched for after the first; if the
    // first is missing, second stays npos and the check fails.
    std::size_t first = text->find("||");
    std::size_t second = first == std::string::npos ? first : text->find("||", first + 2);
    EXPECT_NE(second, std::string::npos) << e.number << " needs Portuguese, English and Spanish: " << *text;
    // Entries without an English text are only checked for existence, kind and languages.
    if (e.english) ExpectFixedCatalogId({e.number, e.english, e.named});
  }
  // The program-name entry is the bare name, with no kind prefix and no language separators.
  EXPECT_EQ(*LookupCatalogEntry(viewer::kIdProgramName), "K7T_Viewer");
  // A default collect folder that cannot be made is told by the missing-entry warning with its code.
  EXPECT_EQ(viewer::kIdCollectDirNotCreated, 40020);
  EXPECT_FALSE(LookupCatalogEntry(40020).has_value());
  // Installing a null, zero-length catalog removes the one installed above.
  InstallMessageCatalog({nullptr, 0});
}
