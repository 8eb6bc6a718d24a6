#include <gtest/gtest.h>

#include <string>

#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "viewer/core/processing.h"
#include "viewer/core/viewer_settings.h"

// Every text the settings and the processing show is in the viewer's catalog in the three
// languages, with the box kind it is shown with.
TEST(ViewerCoreCatalog, EveryTextIsThereInThreeLanguages) {
  InstallMessageCatalog(ViewerCatalog());
  const struct {
    StatusCode id;
    int kind;
  } entries[] = {
      {0, mkNone},
      {viewer::kIdDataDirNotCreated, mkError},
      {viewer::kIdReportDirNotCreated, mkError},
      {viewer::kIdErrDirNotCreated, mkError},
      {viewer::kIdBackDirNotCreated, mkError},
      {viewer::kIdServiceNeedsDelete, mkWarning},
      {viewer::kIdInvalidSettingsFile, mkError},
      {viewer::TViewerProcessing::kIdCollectDirMissing, mkWarning},
      {viewer::TViewerProcessing::kIdNoFiles, mkInformation},
      {viewer::TViewerProcessing::kIdCommandFailed, mkError},
      {viewer::TViewerProcessing::kIdFolderNotSet, mkError},
      {viewer::TViewerProcessing::kIdOfficeStopped, mkError},
      {viewer::TStateMachine::kIdNotProcessed, mkWarning},
      {viewer::TStateMachine::kIdInvalidCondition, mkWarning},
      {viewer::TStateMachine::kIdStepFailed, mkError},
      {45201, mkNone}, {45210, mkNone}, {45211, mkNone}, {45212, mkNone}, {45213, mkNone}, {45230, mkNone}, {45231, mkNone}, {45232, mkNone},
      {45233, mkNone}, {45234, mkNone}, {45235, mkNone}, {45236, mkNone}, {45237, mkNone}, {45242, mkNone}, {45243, mkNone}, {45244, mkNone},
      {45245, mkNone}, {45246, mkNone},
      {45250, mkNone}, {45251, mkNone}, {45252, mkNone}, {45253, mkNone}, {45254, mkNone}, {45255, mkNone},
  };
  for (const auto& e : entries) {
    auto text = LookupCatalogEntry(e.id);
    ASSERT_TRUE(text.has_value()) << e.id;
    EXPECT_EQ(GetMessageKind(*text), e.kind) << e.id << " " << *text;
    std::size_t first = text->find("||");
    std::size_t second = first == std::string::npos ? first : text->find("||", first + 2);
    EXPECT_NE(second, std::string::npos) << e.id << " needs Portuguese, English and Spanish: " << *text;
  }
  EXPECT_EQ(*LookupCatalogEntry(viewer::kIdProgramName), "K7T_Viewer");
  InstallMessageCatalog({nullptr, 0});
}
