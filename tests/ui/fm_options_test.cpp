/*
 * Exercises the extractor options dialog TfmOptions, which shows the global environment (GlobEnv)
 * together with the communication config file. On Confirm it validates, writes the file, stores
 * the environment and calls ReopenPort. A refused value, a failed write or Cancel leaves both the
 * environment and the file as they were, with no reopen. Advanced opens TFmMoxCfg modally on the
 * dialog's working copy, which reaches the file only through Confirm. A missing file leaves only
 * Cancel; a faulty one is named in the dialog and can be mended through Advanced.
 */
#include "extractor/forms/fm_options.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "comm/config/comm_config_file.h"
#include "comm/forms/fm_mox_cfg.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/ui/radio_group.h"
#include "tests/support/scripted_message_box.h"
#include "tests/ui/sim_port_fixture.h"

using namespace extractor;

namespace {

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
    // The simulated port must open; its config path is the file the dialog reads and writes.
    ASSERT_EQ(sim.OpenStatus(), 0);
    TGlobEnv* env = GlobEnv();
    env->ComPort = &sim.Port();
    env->MoxConfigPath = sim.ConfigPath();
    // Known values whose display and storage the tests check; before and configText snapshot them
    // for NothingChanged.
    env->ViewerDir = "/srv/transfer/";
    env->Station = -1;
    env->AutoCycle = true;
    env->AutoCycleTmo = 60;
    env->GenCsv = false;
    env->CsvSep = ";";
    before = *env;
    configText = ReadWholeFile(sim.ConfigPath());
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
    FreeGlobEnv();
  }

  // The environment's settings as the dialog may change them.
  static std::string Settings(const TGlobEnv& e) {
    // Joins the fields with separators so a change in any one alters the string; flags print as
    // digits.
    return e.ViewerDir + "|" + std::to_string(e.AutoMove) + std::to_string(e.AutoProcess) +
           std::to_string(e.AutoCycle) + std::to_string(e.LogMode) + std::to_string(e.GenCsv) + "|" +
           std::to_string(e.AutoCycleTmo) + "|" + e.CsvSep + "|" + std::to_string(e.Station);
  }
  std::unique_ptr<TfmOptions> Open() {
    auto form = std::make_unique<TfmOptions>(nullptr, "/opt/k7t/Extractor0409.kvf");
    // Counts each call instead of reopening a real port.
    form->ReopenPort = [this]() { ++reopened; };
    return form;
  }
  bool NothingChanged() const {
    // Both the environment's settings and the config file's exact text must match the snapshots.
    return Settings(*GlobEnv()) == Settings(before) && ReadWholeFile(sim.ConfigPath()) == configText;
  }

  SimPortFixture sim;
  ScriptedMessageBox boxes;
  TGlobEnv before;
  std::string configText;
  int reopened = 0;
};

}  // namespace

TEST_F(OptionsDialogTest, ShowsTheEnvironmentAndTheConfiguration) {
  auto form = Open();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(form->windowTitle(), "Extractor Setup");
  EXPECT_EQ(form->edDViewer->text(), "/srv/transfer/");
  EXPECT_EQ(form->edAcTmo->text(), "60");
  // The period edit follows auto cycle (on), the separator edit follows the CSV flag (off).
  EXPECT_TRUE(form->edAcTmo->isEnabled());
  EXPECT_FALSE(form->edSep->isEnabled());
  // One entry per port, 256 in all; the fixture's file holds port 41, shown as COM41.
  EXPECT_EQ(form->cbComPort->count(), 256);
  EXPECT_EQ(form->cbComPort->currentText(), "COM41");
  EXPECT_TRUE(form->cbComPort->isEnabled());
  EXPECT_EQ(form->edId->text(), "0");  // no station yet
  EXPECT_TRUE(form->btOk->isEnabled());
  EXPECT_TRUE(form->btAdvanced->isEnabled());
}

TEST_F(OptionsDialogTest, CancelChangesNothing) {
  auto form = Open();
  form->edId->setText("7");
  form->cbComPort->setCurrentIndex(2);
  form->edDViewer->setText("/elsewhere");
  form->btCancel->click();
  EXPECT_TRUE(NothingChanged());
  // Cancel never calls ReopenPort.
  EXPECT_EQ(reopened, 0);
}

TEST_F(OptionsDialogTest, ARefusedValueLeavesEverything) {
  struct Case {
    const char* name;
    void (*edit)(TfmOptions&);
    std::string box;
  } cases[] = {
      {"period 4", [](TfmOptions& f) { f.edAcTmo->setText("4"); }, "Intervalo de tempo para auto ciclo inválido"},
      {"period no number with the cycle off",
       [](TfmOptions& f) {
         f.cbAutoCycle->setChecked(false);
         // The period is still checked when auto cycle is off.
         f.edAcTmo->setText("X");
       },
       "Intervalo de tempo para auto ciclo inválido"},
      {"copy without separator and a bad period",
       [](TfmOptions& f) {
         // Two faults at once yield one box, and it names the separator.
         f.cbSep->setChecked(true);
         f.edSep->clear();
         f.edAcTmo->setText("1");
       },
       "String separadora de variáveis para o arquivo .CSV não definida"},
      {"station 300", [](TfmOptions& f) { f.edId->setText("300"); }, "Invalid device station Id."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMessageBox local;
    auto form = Open();
    form->show();
    // Valid edits made before the refused one must also be discarded.
    form->edDViewer->setText("/new/place");
    form->cbComPort->setCurrentIndex(4);
    c.edit(*form);
    form->btOk->click();
    // Exactly one box per refusal, and the dialog stays open.
    ASSERT_EQ(local.Boxes().size(), 1u);
    EXPECT_EQ(local.Boxes()[0].text, c.box);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(NothingChanged());
    EXPECT_EQ(reopened, 0);
  }
}

TEST_F(OptionsDialogTest, ConfirmStoresWritesAndReopens) {
  auto form = Open();
  form->edDViewer->setText("/new/place");
  form->edId->setText("7");
  form->cbComPort->setCurrentIndex(4);
  form->cbSep->setChecked(true);
  form->edSep->setText("|");
  form->btOk->click();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  TGlobEnv* env = GlobEnv();
  // A trailing slash is added to the viewer directory.
  EXPECT_EQ(env->ViewerDir, "/new/place/");
  EXPECT_EQ(env->Station, 7);
  EXPECT_TRUE(env->GenCsv);
  EXPECT_EQ(env->CsvSep, "|");
  TCommConfig written{};
  EXPECT_EQ(LoadCommConfigFile(sim.ConfigPath(), written), 0);
  // Combo index 4 is written as port 5.
  EXPECT_EQ(written.pcpsPort, 5);
  EXPECT_EQ(reopened, 1);

  // Confirming without a change still writes and reopens.
  auto again = Open();
  again->btOk->click();
  EXPECT_EQ(reopened, 2);
}

TEST_F(OptionsDialogTest, APortTypedIntoThePortBoxIsTakenOrRefused) {
  struct Case {
    const char* typed;
    int port;  // written; 0: refused
  } cases[] = {{"COM7", 7}, {"com12", 12}, {"3", 3}, {"COM300", 0}, {"LPT1", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case restores the file and the environment so one case's writes cannot reach the next.
    WriteWholeFile(sim.ConfigPath(), configText);
    *GlobEnv() = before;
    ScriptedMessageBox local;
    const int reopenedBefore = reopened;
    auto form = Open();
    form->cbComPort->setEditText(QString::fromLatin1(c.typed));
    form->btOk->click();
    TCommConfig written{};
    LoadCommConfigFile(sim.ConfigPath(), written);
    if (c.port != 0) {
      EXPECT_TRUE(local.Boxes().empty());
      EXPECT_EQ(written.pcpsPort, c.port);
      EXPECT_EQ(reopened, reopenedBefore + 1);
    } else {
      ASSERT_EQ(local.Boxes().size(), 1u);
      EXPECT_EQ(local.Boxes()[0].text, "Invalid communication port");
      EXPECT_TRUE(NothingChanged());
      EXPECT_EQ(reopened, reopenedBefore);
    }
  }
}

TEST_F(OptionsDialogTest, AFailedWriteStoresNothing) {
  auto form = Open();
  form->edId->setText("9");
  // The file goes away after the dialog has read it, so the write on Confirm fails.
  std::filesystem::remove(sim.ConfigPath());
  form->btOk->click();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, MessageText(kCfgSaveFileNotFound));
  // The environment is stored only after a successful write, so station stays -1 despite the edit
  // to 9.
  EXPECT_EQ(GlobEnv()->Station, -1);
  EXPECT_EQ(reopened, 0);
}

TEST_F(OptionsDialogTest, WithoutAConfigurationOnlyCancelIsLeft) {
  // Points at a file that does not exist.
  GlobEnv()->MoxConfigPath = sim.ConfigPath() + ".missing";
  auto form = Open();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(form->lbConfigFault->text().toStdString(), MessageText(kCfgFileNotAccessible));
  EXPECT_FALSE(form->lbConfigFault->isHidden());
  EXPECT_EQ(form->edDViewer->text(), "/srv/transfer/");  // not from that file
  // Without a readable file, Confirm, Advanced and the station edit are all disabled.
  EXPECT_FALSE(form->btOk->isEnabled());
  EXPECT_FALSE(form->btAdvanced->isEnabled());
  EXPECT_FALSE(form->edId->isEnabled());
}

TEST_F(OptionsDialogTest, AConfigurationFileWithFaultsIsNamedAndMendedHere) {
  struct Case {
    const char* name;
    std::string from, to;  // replaced in the fixture's file
    StatusCode fault;
  } cases[] = {
      {"a rate no line has", "pcpsBaud=9600", "pcpsBaud=14400", kCfgInvalidBaud},
      {"a port out of range", "pcpsPort=41", "pcpsPort=0", kMoxInvalidPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string broken = configText;
    // Substitutes one value in the fixture's text; the from text must occur in that file for find
    // to succeed.
    broken.replace(broken.find(c.from), c.from.size(), c.to);
    WriteWholeFile(sim.ConfigPath(), broken);
    *GlobEnv() = before;
    ScriptedMessageBox local;
    auto form = Open();
    EXPECT_TRUE(local.Boxes().empty());  // told in the dialog, nothing to close first
    EXPECT_EQ(form->lbConfigFault->text().toStdString(), MessageText(c.fault));
    EXPECT_FALSE(form->lbConfigFault->isHidden());
    EXPECT_EQ(form->edDViewer->text(), "/srv/transfer/");
    EXPECT_EQ(form->edAcTmo->text(), "60");
    // A readable but faulty file still allows Confirm and Advanced.
    EXPECT_TRUE(form->btOk->isEnabled());
    EXPECT_TRUE(form->btAdvanced->isEnabled());

    // Confirmed unmended, the file is not written back broken.
    form->btOk->click();
    // Confirm reports the same fault in one box and leaves the file byte-identical to the broken
    // text.
    ASSERT_EQ(local.Boxes().size(), 1u);
    EXPECT_EQ(local.Boxes()[0].text, MessageText(c.fault));
    EXPECT_EQ(ReadWholeFile(sim.ConfigPath()), broken);

    // The configuration dialog opens on what could be read and mends it; Confirm writes it.
    QTimer::singleShot(0, [] {
      auto* advanced = qobject_cast<TFmMoxCfg*>(QApplication::activeModalWidget());
      ASSERT_NE(advanced, nullptr);
      advanced->CbPort->setCurrentIndex(4);  // COM5
      advanced->CbBaud->setCurrentIndex(advanced->CbBaud->findText("19200"));
      advanced->BtOk->click();
      // A refused Confirm leaves the dialog open; rejecting it lets click() return instead of
      // blocking the test.
      if (advanced->isVisible()) {
        ADD_FAILURE() << "the configuration dialog refused the mended values";
        advanced->reject();
      }
    });
    form->btAdvanced->click();
    form->btOk->click();
    // Still only the box from the unmended Confirm; the mended Confirm raised none.
    EXPECT_EQ(local.Boxes().size(), 1u);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    TCommConfig written{};
    EXPECT_EQ(LoadCommConfigFile(sim.ConfigPath(), written), 0);
    EXPECT_EQ(written.pcpsBaud, 19200);
    EXPECT_EQ(written.pcpsPort, 5);
    EXPECT_EQ(written.pcpsMoxRespTmo, 300);  // what could be read stays
  }
}

TEST_F(OptionsDialogTest, TheAdvancedDialogEditsTheWorkingCopy) {
  auto form = Open();
  QTimer::singleShot(0, [] {
    auto* advanced = qobject_cast<TFmMoxCfg*>(QApplication::activeModalWidget());
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->rgEth->ItemCount(), 1);  // no Mox-server choice here
    advanced->rgCat->SetItemIndex(kCatEthernet);
    advanced->BtOk->click();
  });
  form->btAdvanced->click();
  // Advanced returned with the Ethernet category in the working copy, and the port combo is
  // disabled for it.
  EXPECT_EQ(form->WorkingCopy().pcpsTCP, 1);
  EXPECT_FALSE(form->cbComPort->isEnabled());
  EXPECT_EQ(ReadWholeFile(sim.ConfigPath()), configText);  // written only by Confirm
  form->btOk->click();
  TCommConfig written{};
  LoadCommConfigFile(sim.ConfigPath(), written);
  EXPECT_EQ(written.pcpsTCP, 1);
}

TEST_F(OptionsDialogTest, WithoutAPortTheFileIsUsedDirectly) {
  // With no port object, Confirm still writes the file.
  GlobEnv()->ComPort = nullptr;
  auto form = Open();
  EXPECT_TRUE(form->btOk->isEnabled());
  // Index 6 is written as port 7.
  form->cbComPort->setCurrentIndex(6);
  form->btOk->click();
  TCommConfig written{};
  EXPECT_EQ(LoadCommConfigFile(sim.ConfigPath(), written), 0);
  EXPECT_EQ(written.pcpsPort, 7);
}
