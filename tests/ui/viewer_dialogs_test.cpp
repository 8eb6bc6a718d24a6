// The viewer's options dialog and the record view of its Debug tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <functional>

#include "tests/ui/viewer_fixture.h"
#include "tests/viewer/data_files.h"
#include "viewer/forms/debug_page.h"
#include "viewer/forms/options_dialog.h"

using namespace viewer;

namespace {

// Runs `use` on the options dialog once acPropertiesExecute has it open; `use` closes it.
void WithOptionsDialog(TFmMain& form, std::function<void(TfmOptions&)> use) {
  QTimer::singleShot(0, &form, [use] {
    auto* dialog = qobject_cast<TfmOptions*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    use(*dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  form.acPropertiesExecute();
}

}  // namespace

TEST_F(ViewerFormTest, OptionsDialogShowsAndStoresTheSettingsInUse) {
  WriteSettings("Viewer0409.kvf", {"FILE_TYPE=DAT", "SHEET_NAME2=TERCEIRA", "ENA_SHEET1=0"});
  TFmMain form({}, StubSurroundings());
  Deliver();
  form.MachineTimer->stop();
  form.Machine->Step();  // leaves the first state, so that a restart shows
  ASSERT_NE(form.Machine->Current(), 0);

  WithOptionsDialog(form, [this](TfmOptions& options) {
    EXPECT_EQ(options.windowTitle(), "Grelvo configuration");
    EXPECT_EQ(options.cbServiceMode->text(), "Use as service");
    EXPECT_EQ(options.edDColeta->text().toStdString(), collect);
    EXPECT_EQ(options.edType->text(), "DAT");
    EXPECT_EQ(options.edSheet[2]->text(), "TERCEIRA");
    EXPECT_FALSE(options.cbEnaFifo[1]->isChecked());
    EXPECT_TRUE(options.cbKeepFile->isChecked());
    EXPECT_FALSE(options.cbDebug->isVisible());

    options.edDColeta->setText(QString::fromStdString(dir.File("Novo/In")));  // a path keeps its case
    options.edType->setText("csv");
    options.edICel[0]->setText("c5");
    options.cbEnaFifo[1]->setChecked(true);
    options.cbServiceMode->setChecked(true);
    options.cbDelSearch->setChecked(true);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(options.Label11, &doubleClick);
    EXPECT_TRUE(options.cbDebug->isVisibleTo(&options));
    options.cbDebug->setChecked(true);
    options.BitBtn1->click();
    EXPECT_FALSE(options.isVisible());
  });
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(form.Env->SearchFolder, dir.File("Novo/In") + "/");
  EXPECT_EQ(form.Env->FileType, "CSV");
  EXPECT_EQ(form.Env->SheetICel[0], "C5");
  EXPECT_TRUE(form.Env->EnaSheet[1]);
  EXPECT_TRUE(form.Env->ServiceMode);
  EXPECT_TRUE(form.Env->DebugMode);
  // Service mode switched on: the machine starts a new pass and New cycle goes.
  EXPECT_EQ(form.Machine->Current(), 0);
  EXPECT_TRUE(form.Machine->Entered());
  EXPECT_FALSE(form.acNewCycle->isVisible());
  EXPECT_TRUE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.tsDebug)));

  // Confirming again without ticking the hidden box switches debug mode off.
  WithOptionsDialog(form, [](TfmOptions& options) {
    EXPECT_FALSE(options.cbDebug->isChecked());
    options.BitBtn1->click();
  });
  EXPECT_FALSE(form.Env->DebugMode);
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.tsDebug)));
}

TEST_F(ViewerFormTest, OptionsDialogCancelAndRefusalChangeNothing) {
  WriteSettings("Viewer0409.kvf");
  TFmMain form({}, StubSurroundings());
  Deliver();
  const TGlobEnv before = *form.Env;

  // Service mode without deleting the collected files is refused and the dialog stays open.
  WithOptionsDialog(form, [this](TfmOptions& options) {
    options.cbDelSearch->setChecked(false);
    options.cbServiceMode->setChecked(true);
    options.edType->setText("XYZ");
    options.BitBtn1->click();
    EXPECT_TRUE(options.isVisible());
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"When operating as service, the files on collect folder must be deleted"});
    options.BitBtn2->click();  // Cancel
    EXPECT_FALSE(options.isVisible());
  });
  EXPECT_FALSE(form.Env->ServiceMode);
  EXPECT_EQ(form.Env->FileType, before.FileType);
  EXPECT_EQ(form.Env->DelSearchFile, before.DelSearchFile);
  EXPECT_TRUE(form.acNewCycle->isVisible());

  // The data folder as collect folder, however it is written, is refused too.
  const std::string typed = dir.File("collect") + "/../DATA/.";
  WithOptionsDialog(form, [&](TfmOptions& options) {
    options.edDColeta->setText(QString::fromStdString(typed));
    options.edType->setText("XYZ");
    options.BitBtn1->click();
    EXPECT_TRUE(options.isVisible());
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().text, "The folder DATA_DIR (" + dir.File("DATA") + ") is the folder SEARCH_FOLDER (" +
                                             typed + "/): processing would take its own files again. "
                                             "Choose folders apart");
    options.BitBtn2->click();
  });
  EXPECT_EQ(form.Env->SearchFolder, before.SearchFolder);
  EXPECT_EQ(form.Env->FileType, before.FileType);

  // One that holds the data folder is taken: only its own files are collected.
  const std::size_t boxesBefore = boxes.Boxes().size();
  WithOptionsDialog(form, [&](TfmOptions& options) {
    options.edDColeta->setText(QString::fromStdString(dir.Path().string()));
    options.BitBtn1->click();
    EXPECT_FALSE(options.isVisible());
  });
  EXPECT_EQ(boxes.Boxes().size(), boxesBefore);
  EXPECT_EQ(form.Env->SearchFolder, dir.Path().string() + "/");
}

// The Debug tab steps through the records of a data file written by the program's own writer:
// three records of eight items in each of two blocks.
TEST_F(ViewerFormTest, DebugViewShowsEachRecordDecodedAndEachBlockInTurn) {
  WriteSettings("Viewer0409.kvf");
  const std::string path = dir.File("line1.DAT");
  ASSERT_TRUE(viewer_test::WriteDataFile(path, 2, 3));
  TFmMain form({}, StubSurroundings());
  Deliver();
  form.MachineTimer->stop();
  TDebugPage& page = *form.tsDebug;

  auto column = [&page] {
    std::vector<std::string> texts;
    for (int row = 0; row < page.sg->rowCount(); ++row) {
      const QTableWidgetItem* item = page.sg->item(row, 1);
      texts.push_back(item != nullptr ? item->text().toStdString() : "");
    }
    return texts;
  };
  // Each step checks what the view shows, presses a button and posts the next step; a posted
  // call is handled by the view's next wait, after it has drawn the record.
  struct Step {
    const char* record;
    std::vector<std::string> items;  // empty: not looked at
    std::function<void()> press;
  };
  const std::vector<Step> steps = {
      {"0", {"13/12/2026 08:00:00", "0", "0", "42", "0", "0", "1.5", "0"}, [&page] { page.btNext->click(); }},
      {"1", {"13/12/2026 08:01:00", "1", "1", "42", "0.5", "-1", "1.5", "0"}, [&page] { page.btNext->click(); }},
      {"2", {}, [&page] { page.btNext->click(); }},  // the last record: Next stays
      {"2", {}, [&page] {
         page.edStep->setText("2");
         page.BitBtn1->click();
       }},
      {"0", {}, [&page] { page.btDebugInit->click(); }},  // Exit: the second block follows
      {"0", {"13/12/2026 08:00:00", "1000", "0", "42", "0", "0", "1.5", "1"}, [&page] {
         page.edOffset->setText("1000");  // outside the block: nothing is read there
         page.btNext->click();           // still two records a step
       }},
      {"2", std::vector<std::string>(8, "Fail to convert data"), [&page] { page.btDebugInit->click(); }},
  };
  std::size_t done = 0;
  std::function<void()> run = [&] {
    ASSERT_LT(done, steps.size());
    const Step& step = steps[done++];
    SCOPED_TRACE(done);
    EXPECT_TRUE(form.DebugViewActive());
    EXPECT_EQ(page.lbRecNo->text().toStdString(), step.record);
    if (!step.items.empty()) {
      EXPECT_EQ(column(), step.items);
    }
    EXPECT_TRUE(page.btNext->isEnabled());
    step.press();
    if (done < steps.size()) QMetaObject::invokeMethod(&form, run, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(&form, run, Qt::QueuedConnection);
  EXPECT_EQ(form.DebugViewFile(path), 0);
  EXPECT_EQ(done, steps.size());
  EXPECT_FALSE(form.DebugViewActive());
  EXPECT_FALSE(page.btNext->isEnabled());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(std::filesystem::exists(path));  // the view never touches the file
}

TEST_F(ViewerFormTest, DebugViewOfABrokenFileShowsItsStatus) {
  WriteSettings("Viewer0409.kvf");
  const std::string path = dir.File("broken.DAT");
  WriteWholeFile(path, "not a data file at all");
  TFmMain form({}, StubSurroundings());
  Deliver();
  form.MachineTimer->stop();
  EXPECT_EQ(form.DebugViewFile(path), 16496);
  EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(ViewerFormTest, ClosingDuringTheDebugViewLeavesItFirst) {
  WriteSettings("Viewer0409.kvf");
  const std::string path = dir.File("line1.DAT");
  ASSERT_TRUE(viewer_test::WriteDataFile(path, 2, 3));
  TFmMain form({}, StubSurroundings());
  Deliver();
  form.MachineTimer->stop();
  QMetaObject::invokeMethod(&form, [&form] { form.AcEndExecute(); }, Qt::QueuedConnection);
  EXPECT_EQ(form.DebugViewFile(path), 0);
  EXPECT_TRUE(form.isVisible());  // the close follows once the view has returned
  Deliver();
  EXPECT_FALSE(form.isVisible());
}
