// The main form's dialog actions, each opening its dialog on the program's port and station
// (a simulated station on a pseudo-terminal).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "comm/config/comm_config_file.h"
#include "comm/forms/fm_mox_cfg.h"
#include "comm/port/mpl_com_port.h"
#include "extractor/core/glob_env.h"
#include "extractor/forms/fm_com_test_form.h"
#include "extractor/forms/fm_fifo_debug.h"
#include "extractor/forms/fm_ld_file_mac.h"
#include "extractor/forms/fm_options.h"
#include "extractor/forms/main_form.h"
#include "extractor/forms/zorv_mox_port.h"
#include "platform/message_box.h"
#include "platform/qt/termination.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/ini_file.h"
#include "shared/message_catalog.h"
#include "shared/script_file.h"
#include "shared/ui/speed_button.h"
#include "tests/support/env_var.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/sim/sim_station.h"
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
    station.ServePty(86);
    TScriptFile file;
    file.Lines() = {"[MAIN_SESSION]", "M_STATION=2", "M_COM_AUTO_OPEN=1", "M_MOX_CONFIG_FILE=MoxConfig.psf",
                    "[APPLICATION_SESSION]", "VIEWER_DIR=" + dir.File("transfer") + "/", "AUTO_PROCCESS=0",
                    "ENA_MAC=1", "ENA_FDUMP=1", "ENA_CFG=1"};
    ASSERT_EQ(file.SaveToScriptFile(dir.File("Extractor0409.kvf")), 0);
    WriteWholeFile(Config(), "[PC_PORT_SESSION]\npcpsPort=86\npcpsBaud=9600\npcpsMoxRespTmo=300\npcpsMoxConexTmo=200\n");
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
    FreeGlobEnv();
  }
  std::string Config() const { return dir.File("MoxConfig.psf"); }
  int StoredBaud() const {
    IniFile ini;
    IniFile::Load(Config(), ini);
    return ini.ReadInteger("PC_PORT_SESSION", "pcpsBaud", 0);
  }
  static bool PortReady(TFmMain& form) {
    return form.Env->ComPort != nullptr && form.Env->ComPort->PortState() == PORT_READY;
  }

  // Runs `action` and hands the modal dialog it opens to `look`, which closes it.
  template <class Dialog>
  bool WithModal(QAction* action, const std::function<void(Dialog&)>& look) {
    // The form enables these actions while the station answers.
    action->setVisible(true);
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
  SimStation station{2};
};

}  // namespace

TEST_F(DialogActionsTest, FifoDumpIsOneWindowARun) {
  TFmMain form({});
  QCoreApplication::processEvents();
  ASSERT_TRUE(PortReady(form));
  simframe::Bytes descriptor(110, 0);
  descriptor[108] = 0x00;
  descriptor[109] = 0x20;
  station.SetDescriptor(descriptor);
  station.SetMemory(0x2000 + 8, simframe::Bytes{0x5A});
  form.acTest->trigger();
  auto* first = form.findChild<TfmFifoDebug*>();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->edFOStatus->text(), "5Ah");
  first->close();
  form.acTest->trigger();
  EXPECT_EQ(form.findChildren<TfmFifoDebug*>().size(), 1);
  EXPECT_TRUE(first->isVisible());
}

TEST_F(DialogActionsTest, ParameterValuesReachTheStationThroughTheProgramsPort) {
  TFmMain form({});
  QCoreApplication::processEvents();
  ASSERT_TRUE(PortReady(form));
  WriteWholeFile(dir.File("P.MAC"), "[OUTPUT_SESSION_0]\r\nCtrlId=2\r\nVarType=1\r\nVarNumber=40\r\nSetValue=-9\r\n");
  boxes.Answer(platform::mb::kIdYes);
  EXPECT_TRUE(WithModal<TFmLdFileMAC>(form.acMacFile, [this](TFmLdFileMAC& dialog) {
    dialog.ChooseFile = [this](QWidget*, const QString&, const QString& folder, const QString&) {
      EXPECT_EQ(folder.toStdString(), GlobEnv()->Dir);  // starts in the program folder
      return QString::fromStdString(dir.File("P.MAC"));
    };
    dialog.Cbox_FileNameClick();
    dialog.BtLoadFile->click();
    dialog.BtCpOk->click();
  }));
  EXPECT_EQ(station.Int(40), -9);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text, "All data sent to controller");
}

TEST_F(DialogActionsTest, CommunicationTestHoldsTheMachineAndTheKeepAliveOff) {
  TFmMain form({});
  QCoreApplication::processEvents();
  ASSERT_TRUE(PortReady(form));
  TZorvMoxPort* supervisor = form.Env->PortSupervisor;
  ASSERT_NE(supervisor, nullptr);
  ASSERT_TRUE(supervisor->KeepAliveOn);
  form.Machine->SetEnabled(true);
  bool heldOff = false;
  EXPECT_TRUE(WithModal<TFmComTest>(form.acComTest, [&](TFmComTest& dialog) {
    heldOff = !form.Machine->Enabled() && !supervisor->KeepAliveOn;
    EXPECT_EQ(dialog.CbStation->itemText(0), "Address 002");  // the program's station
    dialog.SbConnect->click();
    EXPECT_EQ(dialog.Statistics().sendFailures, 0);
    dialog.BtClose->click();
  }));
  EXPECT_TRUE(heldOff);
  EXPECT_TRUE(form.Machine->Enabled());
  EXPECT_TRUE(supervisor->KeepAliveOn);
}

TEST_F(DialogActionsTest, CommunicationSetupWritesTheFileAndReopensThePort) {
  TFmMain form({});
  QCoreApplication::processEvents();
  ASSERT_TRUE(PortReady(form));
  form.Machine->SetEnabled(true);
  // Cancelled: the file stays as it was.
  EXPECT_TRUE(WithModal<TFmMoxCfg>(form.acPcComCfg, [](TFmMoxCfg& dialog) {
    dialog.CbBaud->setCurrentText("19200");
    dialog.BtCancel->click();
  }));
  EXPECT_EQ(StoredBaud(), 9600);
  bool heldOff = false;
  EXPECT_TRUE(WithModal<TFmMoxCfg>(form.acPcComCfg, [&](TFmMoxCfg& dialog) {
    heldOff = !form.Machine->Enabled();
    dialog.edFrameTmo->setText("400");
    dialog.BtOk->click();
  }));
  EXPECT_TRUE(heldOff);
  EXPECT_TRUE(form.Machine->Enabled());
  IniFile ini;
  IniFile::Load(Config(), ini);
  EXPECT_EQ(ini.ReadInteger("PC_PORT_SESSION", "pcpsMoxRespTmo", 0), 400);
  EXPECT_TRUE(PortReady(form));  // closed and opened again on the new file
  EXPECT_TRUE(boxes.Boxes().empty());
}

// A file the load refuses: the dialog still opens, on what the file holds, so that the
// operator mends the one bad value; the channel and the station linked to it stay in the file.
TEST_F(DialogActionsTest, CommunicationSetupMendsARefusedFile) {
  TFmMain form({});
  QCoreApplication::processEvents();
  ASSERT_TRUE(PortReady(form));
  WriteWholeFile(Config(),
                 "[CHANNEL_00]\nIP=10.0.0.7\n[PLC_ID]\n002=0\n[PC_PORT_SESSION]\npcpsPort=86\npcpsBaud=19200\n"
                 "pcpsMoxRespTmo=300\npcpsMoxConexTmo=200\nMAX_DATA_FRAME_LEN=7\n");
  EXPECT_TRUE(WithModal<TFmMoxCfg>(form.acPcComCfg, [](TFmMoxCfg& dialog) {
    EXPECT_EQ(dialog.CbBaud->currentText(), "19200");
    EXPECT_EQ(dialog.edFrameTmo->text(), "300");
    EXPECT_EQ(dialog.edMaxPack->text(), "7");
    dialog.edMaxPack->setText("200");
    dialog.BtOk->click();
    if (dialog.isVisible()) dialog.BtCancel->click();  // refused: the test fails, it does not hang
  }));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, MessageText(kCfgInvalidFrameLength)) << "the refused read, shown first";
  IniFile ini;
  ASSERT_EQ(IniFile::Load(Config(), ini), 0);
  EXPECT_EQ(ini.ReadInteger("PC_PORT_SESSION", "MAX_DATA_FRAME_LEN", 0), 200);
  EXPECT_EQ(ini.ReadInteger("PC_PORT_SESSION", "pcpsBaud", 0), 19200);
  EXPECT_EQ(ini.ReadInteger("PC_PORT_SESSION", "pcpsMoxRespTmo", 0), 300);
  EXPECT_EQ(ini.ReadString("CHANNEL_00", "IP", ""), "10.0.0.7");
  EXPECT_EQ(ini.ReadInteger("PLC_ID", "002", -1), 0);
}

TEST_F(DialogActionsTest, OptionsStoreTheStationAndReopenThePort) {
  TFmMain form({});
  QCoreApplication::processEvents();
  ASSERT_TRUE(PortReady(form));
  EXPECT_TRUE(WithModal<TfmOptions>(form.acOptions, [](TfmOptions& dialog) {
    dialog.edId->setText("9");
    dialog.btCancel->click();
  }));
  EXPECT_EQ(form.Env->Station, 2);
  EXPECT_TRUE(PortReady(form));
  // Confirmed on a port where nobody listens: the port is reopened there and fails.
  EXPECT_TRUE(WithModal<TfmOptions>(form.acOptions, [](TfmOptions& dialog) {
    dialog.edId->setText("7");
    dialog.cbComPort->setCurrentIndex(86);  // COM87
    dialog.btOk->click();
  }));
  EXPECT_EQ(form.Env->Station, 7);
  IniFile ini;
  IniFile::Load(Config(), ini);
  EXPECT_EQ(ini.ReadInteger("PC_PORT_SESSION", "pcpsPort", 0), 87);
  EXPECT_FALSE(PortReady(form));
}

namespace {

// Runs `then` once the active modal window is a `Dialog` (the action's own, or one it opened).
template <class Dialog>
void WhenOpen(const std::function<void(Dialog&)>& then) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, then]() {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll->stop();
    poll->deleteLater();
    then(*dialog);
  });
  poll->start(0);
}

void Terminate() { ::raise(SIGTERM); }

}  // namespace

// A termination signal (the program's handler closes the form, as main() installs it) while a
// modal dialog is open: the dialog is ended first, or ends its work, the port outlives the
// action, and then the form closes as its window does.
TEST_F(DialogActionsTest, CloseFromOutsideEndsTheOpenDialogFirst) {
  WriteWholeFile(dir.File("P.MAC"), "[OUTPUT_SESSION_0]\r\nCtrlId=2\r\nVarType=1\r\nVarNumber=40\r\nSetValue=1\r\n"
                                    "[OUTPUT_SESSION_1]\r\nCtrlId=2\r\nVarType=1\r\nVarNumber=41\r\nSetValue=2\r\n"
                                    "[OUTPUT_SESSION_2]\r\nCtrlId=2\r\nVarType=1\r\nVarNumber=42\r\nSetValue=3\r\n");
  const struct Case {
    const char* name;
    QAction* TFmMain::*action;
    std::function<void()> open;  // what happens once the action has opened its dialog
    std::function<void(TFmMain&)> after;
  } cases[] = {
      {"options", &TFmMain::acOptions, [] { WhenOpen<TfmOptions>([](TfmOptions&) { Terminate(); }); }, nullptr},
      {"options under the communication setup",
       &TFmMain::acOptions,
       [] {
         WhenOpen<TfmOptions>([](TfmOptions& options) {
           WhenOpen<TFmMoxCfg>([](TFmMoxCfg&) { Terminate(); });
           options.btAdvanced->click();
         });
       },
       nullptr},
      {"communication setup", &TFmMain::acPcComCfg, [] { WhenOpen<TFmMoxCfg>([](TFmMoxCfg&) { Terminate(); }); },
       nullptr},
      {"communication test", &TFmMain::acComTest, [] { WhenOpen<TFmComTest>([](TFmComTest&) { Terminate(); }); },
       nullptr},
      {"communication test running",
       &TFmMain::acComTest,
       [] {
         WhenOpen<TFmComTest>([](TFmComTest& dialog) {
           // The signal comes while the test loop sends its frames through the port.
           QTimer::singleShot(50, &dialog, [&dialog] {
             EXPECT_TRUE(dialog.Testing());
             Terminate();
           });
           dialog.SbInicia->click();
         });
       },
       nullptr},
      {"parameter file", &TFmMain::acMacFile, [] { WhenOpen<TFmLdFileMAC>([](TFmLdFileMAC&) { Terminate(); }); },
       nullptr},
      {"parameter file sending",
       &TFmMain::acMacFile,
       [this] {
         WhenOpen<TFmLdFileMAC>([this](TFmLdFileMAC& dialog) {
           dialog.ChooseFile = [this](QWidget*, const QString&, const QString&, const QString&) {
             return QString::fromStdString(dir.File("P.MAC"));
           };
           dialog.Cbox_FileNameClick();
           boxes.Answer(platform::mb::kIdYes);
           // Comes between the items of the transfer.
           QTimer::singleShot(0, &dialog, [&dialog] {
             EXPECT_TRUE(dialog.Sending());
             Terminate();
           });
           dialog.BtLoadFile->click();
         });
       },
       [this](TFmMain&) {
         // The transfer under way is never cut.
         EXPECT_EQ(station.Int(40), 1);
         EXPECT_EQ(station.Int(42), 3);
       }},
      // Any other modal window: the file dialog of the separated-text tool button.
      {"file dialog", &TFmMain::ToolButton5, [] { WhenOpen<QFileDialog>([](QFileDialog&) { Terminate(); }); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlobEnv()->LangId = 0x0409;  // the form of the case before took the environment with it
    GlobEnv()->LangSlot = 1;
    auto* form = new TFmMain({});
    QCoreApplication::processEvents();
    ASSERT_TRUE(PortReady(*form));
    platform::OnTerminationRequest(form, [form] { form->close(); });
    form->show();
    QAction* action = form->*(c.action);
    action->setVisible(true);
    action->setEnabled(true);
    c.open();
    // A dialog that is never ended would hold the action forever: fail instead of hanging.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [&c] {
      std::fprintf(stderr, "%s: the dialog was still open 60 s after the termination signal\n", c.name);
      std::_Exit(1);
    });
    stuck.start(60000);
    action->trigger();
    stuck.stop();
    // The dialog has ended and its action is over; nothing was freed under it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->Env->PortSupervisor, nullptr);
    for (int i = 0; i < 1000 && form->isVisible(); ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Env->PortSupervisor, nullptr);
    EXPECT_EQ(form->Env->ComPort, nullptr);
    if (c.after) c.after(*form);
    delete form;
  }
}
