/*
 * Tests the about panel reached through the installed about-box hook: what its labels show under
 * each program's catalog, the logo read from the program folder, the fixed layout of the version
 * texts, and its captions in the three language slots. The fixture installs the extractor catalog,
 * language slot 1 and the hook in SetUp, and undoes all three in TearDown. It also points
 * K7T_PROGRAM_DIR at a fresh folder and records message boxes, so each test can check that no box
 * appeared.
 */
#include "shared/ui/about_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include "k7t/build_info.h"
#include "platform/message_box.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/ui/frame_actions.h"
#include "tests/support/env_var.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/foreign_text_fixture.h"

namespace {

class AboutPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
    InstallAboutBox(ShowAboutPanel);  // as both programs do at start
  }
  void TearDown() override {
    InstallAboutBox(nullptr);
    // An empty catalog table, so that no text of this fixture's catalog is left for the next test.
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }

  // Runs the about action and reads the panel while it is shown; closes it with its button.
  struct Shown {
    QString product, version, building, release, comments, copyright, url;
    bool logo = false;
    int result = 0;
  };
  Shown RunAboutAction() {
    Shown shown;
    // ShowAboutBox runs the panel modally and returns only when it closes, so the reading is
    // queued as a zero timer that fires inside the panel's own event loop. If no modal panel is
    // active at that moment, the timer just returns and the fields keep their defaults.
    QTimer::singleShot(0, [&shown]() {
      auto* panel = qobject_cast<TfmAboutPanel*>(QApplication::activeModalWidget());
      if (panel == nullptr) return;
      shown.product = panel->LbProductName->text();
      shown.version = panel->LbVersion->text();
      shown.building = panel->LbBuilding->text();
      shown.release = panel->LbRelease->text();
      shown.comments = panel->LbComments->text();
      shown.copyright = panel->LbCopyright->text();
      shown.url = panel->UrlLabel->text();
      shown.logo = !panel->AppLogo->pixmap().isNull();
      // Connected before the click, so the code that finished delivers is captured; the click on
      // Button1 then ends the modal loop.
      QObject::connect(panel, &QDialog::finished, [&shown](int result) { shown.result = result; });
      panel->Button1->click();
    });
    ShowAboutBox(nullptr);
    return shown;
  }

  TempDir dir;
  EnvVar programDir{"K7T_PROGRAM_DIR", dir.Path().string()};
  ScriptedMessageBox boxes;
};

}  // namespace

TEST_F(AboutPanelTest, ShowsTheBuildAndTheProgram) {
  Shown shown = RunAboutAction();
  EXPECT_EQ(shown.product, "K7T EXTRACTOR");
  // %02d pads the patch number to two digits and the trailing blank is part of the text, e.g. 1, 2
  // and 3 give "1.2.03 ".
  EXPECT_EQ(shown.version, QString::asprintf("%d.%d.%02d ", K7T_VERSION_MAJOR, K7T_VERSION_MINOR, K7T_VERSION_PATCH));
  EXPECT_EQ(shown.building, K7T_BUILD_NUMBER);
  EXPECT_EQ(shown.release, " " K7T_RELEASE_DATE);
  EXPECT_EQ(shown.comments, "Extraction data module");
  EXPECT_FALSE(shown.copyright.isEmpty());
  EXPECT_EQ(shown.url, QString::fromStdString(MessageText(63022)));
  EXPECT_FALSE(shown.logo);  // no logo file in the program folder
  // Closing through Button1 ends the panel with the kIdYes result.
  EXPECT_EQ(shown.result, platform::mb::kIdYes);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(AboutPanelTest, TheViewerShowsItsOwnProduct) {
  InstallMessageCatalog(ViewerCatalog());
  Shown shown = RunAboutAction();
  EXPECT_EQ(shown.product, "K7T VIEWER");
  EXPECT_EQ(shown.comments, "Viewer data module");
  EXPECT_EQ(shown.building, K7T_BUILD_NUMBER);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(AboutPanelTest, VersionTextsHaveTheirFixedLayout) {
  // "major.minor.patch" with two digits of patch and a blank after it; the release date is led
  // by a blank.
  EXPECT_TRUE(AboutVersionText().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d\\d $"))));
  EXPECT_TRUE(AboutReleaseText().startsWith(' '));
  EXPECT_FALSE(AboutBuildText().contains(' '));
}

TEST_F(AboutPanelTest, ShowsTheLogoOfTheProgramFolder) {
  QImage logo(16, 16, QImage::Format_RGB32);
  logo.fill(Qt::blue);
  // The panel looks for this file name in the program folder, which the fixture points at dir.
  ASSERT_TRUE(logo.save(QString::fromStdString(dir.File("ExtractorAbout.BMP")), "BMP"));
  EXPECT_TRUE(RunAboutAction().logo);
  // Not a picture: the image stays empty and nothing is shown.
  WriteWholeFile(dir.File("ExtractorAbout.BMP"), "no picture");
  EXPECT_FALSE(RunAboutAction().logo);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The build paints each program's logo beside the program, under the name its catalog gives.
TEST_F(AboutPanelTest, EachProgramShowsTheLogoTheBuildMade) {
  struct Case {
    const CatalogTable& (*catalog)();
    const char* programFolder;
  } cases[] = {{ExtractorCatalog, K7T_BINARY_DIR "/extractor/forms"}, {ViewerCatalog, K7T_BINARY_DIR "/viewer/forms"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programFolder);
    InstallMessageCatalog(c.catalog());
    // Overrides the fixture's program folder for this pass only; the EnvVar is rebuilt on each
    // pass of the loop.
    EnvVar folder{"K7T_PROGRAM_DIR", c.programFolder};
    // The file name comes from message 63001 of the catalog just installed, so each program is
    // checked against its own file.
    QImage logo(QString::fromUtf8(c.programFolder) + "/" + QString::fromStdString(MessageText(63001)));
    EXPECT_EQ(logo.width(), 160) << "as wide as the logo area";
    EXPECT_TRUE(RunAboutAction().logo);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(AboutPanelTest, TranslatedCaptionsHiddenCreditsAndLink) {
  struct Case {
    int slot;
    const char* caption;
    const char* version;
    const char* page;
    const char* close;
  } cases[] = {{0, "Informações do produto", "Versão:", "Ambiente", "Fecha"},
               {1, "Product Info", "Version:", "Environment", "Close"},
               {2, "Información del producto", "Versión:", "Entorno", "Cerrar"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    SetMessageLanguage(c.slot);
    // Built directly rather than through the about action, so its captions can be read without a
    // modal loop; the slot set just before decides them.
    TfmAboutPanel panel(nullptr);
    EXPECT_EQ(panel.windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(panel.PageControl1->tabText(0), QString::fromUtf8(c.page));
    bool labelFound = false;
    for (QLabel* label : panel.tbEnv->findChildren<QLabel*>())
      labelFound = labelFound || label->text() == QString::fromUtf8(c.version);
    EXPECT_TRUE(labelFound);
    EXPECT_EQ(panel.Button1->text(), c.close);
    // Expects no caption that ForeignCaptions flags for this slot.
    EXPECT_EQ(ForeignCaptions(&panel, ExtractorCatalog(), c.slot), std::vector<std::string>{});
    // The thanks page exists in the tab widget but is kept hidden.
    EXPECT_FALSE(panel.PageControl1->isTabVisible(panel.PageControl1->indexOf(panel.tsThanks)));
    // The link label lies at or past the right edge, outside the visible area of the panel.
    EXPECT_GE(panel.UrlLabel->geometry().left(), panel.width());
    // The size is the same 574x280 in every language.
    EXPECT_EQ(panel.size(), QSize(574, 280));
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}
