// The main form's dialog actions, each opening its dialog on the program's port and station.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "extractor/core/glob_env.h"
#include "extractor/forms/fm_com_test.h"
#include "extractor/forms/fm_fifo_debug.h"
#include "extractor/forms/fm_ld_file_mac.h"
#include "extractor/forms/main_form.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/script_file.h"
#include "tests/support/env_var.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

using namespace extractor;

namespace {

class DialogActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    GlobEnv()->LangId = 0x0409;
    GlobEnv()->LangSlot = 1;
    SetMessageLanguage(1);
    TScriptFile file;
    file.Lines() = {"[MAIN_SESSION]", "M_STATION=2", "M_COM_AUTO_OPEN=0", "[APPLICATION_SESSION]",
                    "VIEWER_DIR=" + dir.File("transfer") + "/", "ENA_MAC=1", "ENA_FDUMP=1"};
    ASSERT_EQ(file.SaveToScriptFile(dir.File("Extractor0409.kvf")), 0);
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
    FreeGlobEnv();
  }

  // Runs `action` and hands the modal dialog it opens to `look`, which closes it.
  template <class Dialog>
  bool WithModal(QAction* action, const std::function<void(Dialog&)>& look) {
    // The form enables these actions while the station answers.
    action->setEnabled(true);
    bool seen = false;
    // Waits for the dialog to run modal: its construction may already hand out events.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || seen) return;
      seen = true;
      poll.stop();
      look(*dialog);
    });
    poll.start(0);
    action->trigger();
    return seen;
  }

  TempDir dir;
  EnvVar programDir{"K7T_PROGRAM_DIR", dir.Path().string()};
  EnvVar home{"HOME", dir.Path().string()};
  ScriptedMessageBox boxes;
};

}  // namespace

TEST_F(DialogActionsTest, FifoDumpIsOneWindowARun) {
  TFmMain form({});
  ASSERT_EQ(form.StartStatus, 0);
  form.acTest->trigger();
  auto* first = form.findChild<TfmFifoDebug*>();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  first->close();
  form.acTest->trigger();
  EXPECT_EQ(form.findChildren<TfmFifoDebug*>().size(), 1);
  EXPECT_TRUE(first->isVisible());
}

TEST_F(DialogActionsTest, ParameterFileWithoutAPortSaysSo) {
  TFmMain form({});
  ASSERT_EQ(form.StartStatus, 0);
  EXPECT_TRUE(WithModal<TFmLdFileMAC>(form.acMacFile, [this](TFmLdFileMAC& dialog) {
    WriteWholeFile(dir.File("P.MAC"), "[OUTPUT_SESSION_0]\r\nVarType=1\r\nVarNumber=0\r\n");
    dialog.ChooseFile = [this](QWidget*, const QString&, const QString& folder, const QString&) {
      EXPECT_EQ(folder.toStdString(), GlobEnv()->Dir);  // starts in the program folder
      return QString::fromStdString(dir.File("P.MAC"));
    };
    dialog.Cbox_FileNameClick();
    dialog.BtLoadFile->click();
    dialog.BtCpOk->click();
  }));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Communication to controller not ready");
}

TEST_F(DialogActionsTest, CommunicationTestHoldsTheMachineOffMeanwhile) {
  TFmMain form({});
  ASSERT_EQ(form.StartStatus, 0);
  ASSERT_NE(form.Machine, nullptr);
  form.Machine->SetEnabled(true);
  bool heldOff = false;
  EXPECT_TRUE(WithModal<TFmComTest>(form.acComTest, [&](TFmComTest& dialog) {
    heldOff = !form.Machine->Enabled();
    EXPECT_EQ(dialog.CbStation->itemText(0), "Address 002");  // the program's station
    dialog.BtClose->click();
  }));
  EXPECT_TRUE(heldOff);
  EXPECT_TRUE(form.Machine->Enabled());
}
