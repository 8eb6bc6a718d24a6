/*
 * Tests the extractor's main form from construction to close. It covers translated actions and
 * lamps, the settings file chosen by language or by command line and written back on close, start
 * failures, the tick that steps the acquisition machine, the footer layout, and the order in which
 * a close shuts the port first. The fixture installs the extractor catalog and English (id 0x0409,
 * slot 1), gives the program a fresh folder as both K7T_PROGRAM_DIR and HOME, and records each
 * message box. Each test writes the settings file the form reads; TearDown frees the global
 * environment the form uses.
 */
#include "extractor/forms/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "comm/port/mpl_com_port.h"
#include "extractor/core/acquisition_states.h"
#include "platform/message_box.h"
#include "platform/qt/termination.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/event_log.h"
#include "shared/ini_database.h"
#include "shared/message_catalog.h"
#include "shared/script_file.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/status_bar.h"
#include "shared/ui/traffic_light.h"
#include "tests/support/env_var.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/foreign_text_fixture.h"

using namespace extractor;

namespace {

const std::vector<std::string> kPlainSettings = {
    "[MAIN_SESSION]", "M_WIN_LEFT=40", "M_WIN_TOP=30", "M_WIN_WIDTH=700", "M_WIN_HEIGHT=400", "M_STATION=2",
    "M_COM_AUTO_OPEN=0", "M_MOX_CONFIG_FILE=MoxConfig.psf", "[APPLICATION_SESSION]", "VIEWER_DIR=/srv/transfer/"};

// A program folder of its own, the program's real catalog and a scripted user at the boxes.
class ExtractorMainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    UseLanguage(0x0409, 1);
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
    FreeGlobEnv();
  }

  // The form takes its language from the environment's id and slot, and the texts come from
  // SetMessageLanguage; the three are set together so that they agree before a form is built.
  void UseLanguage(std::uint16_t langId, int slot) {
    GlobEnv()->LangId = langId;
    GlobEnv()->LangSlot = slot;
    SetMessageLanguage(slot);
  }

  // The default name the form looks for is Extractor, then the language id in four hex digits,
  // then .kvf; another name is read only when the command line gives it.
  std::string WriteSettings(const std::string& name, const std::vector<std::string>& lines = kPlainSettings) {
    TScriptFile file;
    file.Lines() = lines;
    EXPECT_EQ(file.SaveToScriptFile(dir.File(name)), 0);
    // A communication configuration, so that the port is created (the settings leave it closed).
    WriteWholeFile(dir.File("MoxConfig.psf"), "[PC_PORT_SESSION]\npcpsPort=1\n");
    return dir.File(name);
  }

  // Reads a key back through TIniDataBase, giving "<missing>" for an absent key and "<unreadable>"
  // when the store's status is non-zero.
  std::string Stored(const std::string& path, const char* section, const char* key) {
    TIniDataBase store(path);
    return store.Status() == 0 ? store.Ini().ReadString(section, key, "<missing>") : "<unreadable>";
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }

  TempDir dir;
  EnvVar programDir{"K7T_PROGRAM_DIR", dir.Path().string()};
  EnvVar home{"HOME", dir.Path().string()};
  ScriptedMessageBox boxes;
};

}  // namespace

TEST_F(ExtractorMainFormTest, BuildsWithTranslatedActionsAndGreyLamps) {
  WriteSettings("Extractor0409.kvf");
  // With an empty argument list, the form reads the default settings file from the program folder.
  TFmMain form({});
  ASSERT_EQ(form.StartStatus, 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(form.windowTitle(), "K7T_EXTRACTOR");

  struct Caption {
    QAction* action;
    const char* text;
    bool visible;
    bool enabled;
  };
  // Each entry gives the action, its English caption, whether it is shown and whether it is
  // enabled.
  for (Caption c : {Caption{form.AcNew, "New..", false, true}, Caption{form.AcOpen, "Open...", false, true},
                    Caption{form.AcSave, "Save...", false, true}, Caption{form.AcSaveAs, "Save as...", false, true},
                    Caption{form.AcPreview, "Print preview", false, true}, Caption{form.AcPrint, "Print", false, true},
                    Caption{form.AcEnd, "Close Application", true, true},
                    Caption{form.acOptions, "Properties", true, true},
                    Caption{form.acPcComCfg, "Communication setup", false, false},
                    Caption{form.acComTest, "Communication test", true, true},
                    Caption{form.acReport, "Generate Report", true, true},
                    Caption{form.acMacFile, "Send Parameters", false, false},
                    Caption{form.acTest, "FIFO Dump", false, true}, Caption{form.acMoveData, "Move data", true, true},
                    Caption{form.acAcquire, "Get Data", true, false}, Caption{form.AcHelp, "Help", false, true},
                    Caption{form.AcInfo, "About", true, true},
                    Caption{form.AcZorvWeb, "http://www.zorvvantora.com.br", true, true},
                    Caption{form.AcMail, "Contact Zorv Vantora", true, true},
                    Caption{form.AcRestoreApp, "Show Application", true, true}}) {
    ASSERT_NE(c.action, nullptr);
    SCOPED_TRACE(c.action->objectName().toStdString());
    EXPECT_EQ(c.action->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(c.action->isVisible(), c.visible);
    // A hidden action cannot be triggered; its own enabled state shows once it is shown.
    if (c.visible) {
      EXPECT_EQ(c.action->isEnabled(), c.enabled);
    }
  }
  EXPECT_TRUE(form.acAcquire->isCheckable());
  EXPECT_EQ(form.AcNew->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_EQ(form.AcHelp->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(form.MNFile->title(), "File");
  EXPECT_EQ(form.Ferramentas1->title(), "Tools");
  EXPECT_EQ(form.Help1->title(), "Help");
  EXPECT_TRUE(form.ToolBar1->isVisibleTo(&form));

  for (TTrafficLight* lamp : {form.ServerLight, form.LinkLight}) {
    ASSERT_NE(lamp, nullptr);
    // st1Cinza is the lamp colour the form uses for an undefined state, as the hints below say.
    EXPECT_EQ(lamp->TrafficLight(), st1Cinza);
    EXPECT_EQ(lamp->size(), QSize(13, 13));
    EXPECT_EQ(lamp->parentWidget(), form.SbFooter);
  }
  EXPECT_EQ(ComponentHint(form.ServerLight), "Undefined Server");
  EXPECT_EQ(ComponentHint(form.LinkLight), "Undefined connection");

  // Panel 2 shows the version with the trailing blank of the version format.
  EXPECT_EQ(form.SbFooter->PanelText(1), "Zorv Vantora");
  EXPECT_EQ(form.SbFooter->PanelText(2), "Version 1.2.03 ");
  EXPECT_EQ(form.SbFooter->height(), 24);
  EXPECT_EQ(form.sbAppStatus->PanelCount(), 5);
  EXPECT_FALSE(form.ProgressBar1->isVisibleTo(&form));
}

TEST_F(ExtractorMainFormTest, FollowsTheChosenLanguage) {
  struct Case {
    std::uint16_t langId;
    int slot;
    const char* acquire;
    const char* file;
    const char* version;
  };
  // Slot 0 goes with id 0x0416, slot 1 with 0x0409 and slot 2 with 0x040A.
  for (Case c : {Case{0x0416, 0, "Coletar dados", "Arquivo", "Versão 1.2.03 "},
                 Case{0x0409, 1, "Get Data", "File", "Version 1.2.03 "},
                 Case{0x040A, 2, "Obtener datos", "Archivo", "Versión 1.2.03 "}}) {
    SCOPED_TRACE(c.langId);
    UseLanguage(c.langId, c.slot);
    char name[32];
    // For example, 0x040A gives Extractor040A.kvf, and the form must pick exactly that file as its
    // settings path.
    std::snprintf(name, sizeof name, "Extractor%04X.kvf", c.langId);
    WriteSettings(name);
    TFmMain form({});
    ASSERT_EQ(form.StartStatus, 0);
    EXPECT_EQ(form.Env->SettingsPath, dir.File(name));
    EXPECT_EQ(form.acAcquire->text(), QString::fromUtf8(c.acquire));
    EXPECT_EQ(form.MNFile->title(), QString::fromUtf8(c.file));
    EXPECT_EQ(form.SbFooter->PanelText(2), QString::fromUtf8(c.version));
    EXPECT_EQ(ForeignCaptions(&form, ExtractorCatalog(), c.slot), std::vector<std::string>{});
  }
}

TEST_F(ExtractorMainFormTest, SettingsPlaceTheWindowAndSwitchActions) {
  std::vector<std::string> lines = kPlainSettings;
  lines.insert(lines.end(), {"ENA_MAC=1", "ENA_FDUMP=1", "ENA_CFG=1"});
  WriteSettings("Extractor0409.kvf", lines);
  TFmMain form({});
  ASSERT_EQ(form.StartStatus, 0);
  EXPECT_EQ(form.pos(), QPoint(40, 30));
  EXPECT_EQ(form.size(), QSize(700, 400));
  EXPECT_EQ(form.Env->Station, 2);
  // The configuration file name from the settings is joined to the program folder, which is stored
  // with a trailing slash.
  EXPECT_EQ(form.Env->MoxConfigPath, form.Env->Dir + "MoxConfig.psf");
  EXPECT_EQ(form.Env->Dir, dir.Path().string() + "/");
  EXPECT_TRUE(form.acMacFile->isVisible());
  EXPECT_FALSE(form.acMacFile->isEnabled());  // until the station answers
  EXPECT_TRUE(form.acTest->isVisible());
  // Communication setup is enabled, and still not shown.
  EXPECT_FALSE(form.acPcComCfg->isVisible());
  form.acPcComCfg->setVisible(true);
  EXPECT_TRUE(form.acPcComCfg->isEnabled());
}

TEST_F(ExtractorMainFormTest, ClosingWritesTheSettingsBack) {
  const std::string path = WriteSettings("Extractor0409.kvf");
  {
    // Built on the heap and deleted inside the block, so the write-back on close has finished
    // before the file is read.
    auto* form = new TFmMain({});
    ASSERT_EQ(form->StartStatus, 0);
    form->move(15, 25);
    form->resize(640, 480);
    form->Env->CsvSep = ";";
    // CSV_SEP is not in the file, so finding ";" there shows the write-back takes the environment
    // as it stands at close.
    form->Env->LangSlot = 1;
    form->close();
    delete form;
  }
  EXPECT_EQ(Stored(path, "MAIN_SESSION", "M_WIN_LEFT"), "15");
  EXPECT_EQ(Stored(path, "MAIN_SESSION", "M_WIN_TOP"), "25");
  EXPECT_EQ(Stored(path, "MAIN_SESSION", "M_WIN_WIDTH"), "640");
  EXPECT_EQ(Stored(path, "MAIN_SESSION", "M_WIN_HEIGHT"), "480");
  EXPECT_EQ(Stored(path, "MAIN_SESSION", "M_STATION"), "2");
  EXPECT_EQ(Stored(path, "APPLICATION_SESSION", "CSV_SEP"), ";");
  EXPECT_EQ(Stored(path, "APPLICATION_SESSION", "LANGUAGE"), "1");
  // VIEWER_DIR was never changed, so it is written back exactly as it was read.
  EXPECT_EQ(Stored(path, "APPLICATION_SESSION", "VIEWER_DIR"), "/srv/transfer/");
  // The environment goes with the form.
  EXPECT_EQ(GlobEnv()->SettingsPath, "");
}

TEST_F(ExtractorMainFormTest, MissingSettingsFileEndsTheStartAndWritesNothing) {
  auto* form = new TFmMain({});
  // No settings file was written, so the start stops with this status after a single box that
  // names the missing file.
  EXPECT_EQ(form->StartStatus, 15202);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, " File " + dir.File("Extractor0409.kvf") + " was not found");
  EXPECT_EQ(form->Machine, nullptr);
  QCoreApplication::processEvents();
  // Even after the queued events run, the tick stays off, because the failed start created no
  // machine.
  EXPECT_FALSE(form->GlobalTick->isActive());
  delete form;
  // Destroying the form does not create the missing settings file.
  EXPECT_FALSE(std::filesystem::exists(dir.File("Extractor0409.kvf")));
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(ExtractorMainFormTest, DamagedSettingsFileIsShownOnceAndLeftAsItIs) {
  struct Case {
    std::uint16_t langId;
    int slot;
    const char* text;  // what the box says before the file's name, or the whole English text
    bool namesTheFile;
  } cases[] = {{0x0416, 0, "Soma de verificação inválida no arquivo ", true},
               {0x040A, 2, "Suma de verificación inválida en el archivo ", true},
               {0x0409, 1, "Invalid file check sum", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char name[32];
    std::snprintf(name, sizeof name, "Extractor%04X.kvf", static_cast<unsigned>(c.langId));
    const std::string path = WriteSettings(name);
    std::string bytes = ReadWholeFile(path);
    // Adding one to a single byte leaves the file's length alone and breaks only the sum, so the
    // load fails with status 15208.
    bytes[20] = static_cast<char>(bytes[20] + 1);  // the header's byte sum no longer matches
    WriteWholeFile(path, bytes);
    const std::size_t shownBefore = boxes.Boxes().size();
    // The language is set after the file is written, so the box comes in the case's language; the
    // English text does not name the file.
    UseLanguage(c.langId, c.slot);

    auto* form = new TFmMain({});
    EXPECT_EQ(form->StartStatus, 15208);
    delete form;

    ASSERT_EQ(boxes.Boxes().size(), shownBefore + 1);
    EXPECT_EQ(boxes.Boxes().back().text, c.namesTheFile ? c.text + path : std::string(c.text));
    EXPECT_EQ(ReadWholeFile(path), bytes) << "nothing written back";
    // The name went with the failure; it does not turn up in a later message.
    std::string later;
    // The double blank in the expected text is the gap where a file name would go, which shows the
    // name from the failure was cleared.
    EXPECT_EQ(GetMessageTextLang(15202, 0, later), "Arquivo  não foi encontrado");
  }
}

TEST_F(ExtractorMainFormTest, CommandLineChoosesTheSettingsFile) {
  // plant.kvf sets only station 9, so reading station 9 back proves this file was used instead of
  // the default one.
  const std::string other = WriteSettings("plant.kvf", {"[MAIN_SESSION]", "M_STATION=9", "[APPLICATION_SESSION]"});
  WriteSettings("Extractor0409.kvf");
  {
    TFmMain form({other});
    EXPECT_EQ(form.StartStatus, 0);
    EXPECT_EQ(form.Env->SettingsPath, other);
    EXPECT_EQ(form.Env->Station, 9);
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  {
    // An argument that names no settings file is reported; the default file is used.
    UseLanguage(0x0409, 1);
    TFmMain form({"/tmp/report.xls"});
    EXPECT_EQ(form.StartStatus, 0);
    EXPECT_EQ(form.Env->SettingsPath, dir.File("Extractor0409.kvf"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Invalid command line parameter"});
  }
}

TEST_F(ExtractorMainFormTest, StartMessageEnablesTheTickThatStepsTheMachine) {
  WriteSettings("Extractor0409.kvf");
  TFmMain form({});
  ASSERT_NE(form.Machine, nullptr);
  EXPECT_EQ(form.Machine->StateCount(), kAcquisitionStateCount);
  // The tick is started only when the constructor's queued start message is handled: it is off
  // before processEvents and on after it.
  EXPECT_FALSE(form.GlobalTick->isActive());
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.GlobalTick->isActive());
  EXPECT_EQ(form.GlobalTick->interval(), 1000);

  int calls = 0;
  form.Machine->SetHandler(ACQ_ONLINE, [&calls](int) {
    ++calls;
    return 6;  // a state without handler
  });
  // The first tick runs the ACQ_ONLINE handler, which moves the machine to state 6; no box is
  // shown yet.
  form.GlobalTickTimer();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(boxes.Boxes().empty());
  // The second tick finds no handler for state 6, so the tick stops, the machine is disabled and
  // one box is shown.
  form.GlobalTickTimer();
  EXPECT_FALSE(form.GlobalTick->isActive());
  EXPECT_FALSE(form.Machine->Enabled());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"State machine in invalid state, process suspended"});
  // A further call after the suspension adds no second box.
  form.GlobalTickTimer();
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(ExtractorMainFormTest, FooterFollowsTheWidthAndShowsHints) {
  WriteSettings("Extractor0409.kvf");
  TFmMain form({});
  form.show();
  form.resize(300, 300);
  QCoreApplication::processEvents();
  // Panel 0 takes the form's width less 12 and less 262; at 300 wide that is 300 - 12 - 262 = 26.
  EXPECT_EQ(form.SbFooter->PanelWidth(0), form.width() - 12 - 262);
  EXPECT_EQ(form.SbFooter->PanelWidth(1), 110);
  EXPECT_EQ(form.SbFooter->PanelWidth(2), 110);
  // The lamps are placed from the right: the link lamp 20 from the footer's edge, the server lamp
  // a lamp's width (13) plus 6 further left. Both are centred in the 24-high footer, since (24 -
  // 13) / 2 = 5.
  EXPECT_EQ(form.LinkLight->x(), form.SbFooter->width() - 20);
  EXPECT_EQ(form.ServerLight->x(), form.LinkLight->x() - 13 - 6);
  EXPECT_EQ(form.LinkLight->y(), (24 - 13) / 2);

  form.resize(160, 300);
  QCoreApplication::processEvents();
  // At 160 wide the fixed panel shrinks to nothing, while the lamps keep their place from the
  // right edge.
  EXPECT_EQ(form.SbFooter->PanelWidth(1), 0);
  EXPECT_EQ(form.LinkLight->x(), form.SbFooter->width() - 20);

  // A status tip sent to the form shows up in footer panel 0.
  QStatusTipEvent tip(QStringLiteral("Closes the program"));
  QApplication::sendEvent(&form, &tip);
  EXPECT_EQ(form.SbFooter->PanelText(0), "Closes the program");
}

TEST_F(ExtractorMainFormTest, CloseWaitsForThePortToCloseFirst) {
  WriteSettings("Extractor0409.kvf");
  TFmMain form({});
  form.show();
  QCoreApplication::processEvents();
  ASSERT_NE(form.Env->PortSupervisor, nullptr);
  ASSERT_NE(form.Env->ComPort, nullptr);
  EXPECT_EQ(form.Env->ComPort->PortState(), PORT_CLOSED);

  // The first close is refused and only sets ClosePending; the form starts closing the port and
  // hides once that is done.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.ClosePending);
  // A second request before the port is closed changes nothing.
  EXPECT_FALSE(form.close());
  // One pass of events closes the port, drops the supervisor and the port, and then completes the
  // pending close.
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Env->PortSupervisor, nullptr);
  EXPECT_EQ(form.Env->ComPort, nullptr);
  EXPECT_TRUE(form.PortClosing);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ExtractorMainFormTest, PortWhoseCreationFailedIsShownOnceAndStillClosedFirst) {
  WriteSettings("Extractor0409.kvf");
  // Without the communication file the port cannot be created: the supervisor exists, ComPort
  // stays null, one box is shown and the server lamp stays undefined.
  std::filesystem::remove(dir.File("MoxConfig.psf"));
  TFmMain form({});
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(form.Env->PortSupervisor, nullptr);
  EXPECT_EQ(form.Env->ComPort, nullptr);
  EXPECT_EQ(form.ServerLight->TrafficLight(), st1Cinza);
  // A second MSG_OPEN_PORT changes nothing.
  EXPECT_EQ(form.OpenPort(), 0);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_FALSE(form.close());
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Env->PortSupervisor, nullptr);
}

TEST_F(ExtractorMainFormTest, CloseDuringABusyStepWaitsForTheStep) {
  WriteSettings("Extractor0409.kvf");
  TFmMain form({});
  form.show();
  QCoreApplication::processEvents();
  ASSERT_NE(form.Env->PortSupervisor, nullptr);
  bool portDuringStep = true;
  // The handler stands for a step that pumps events. The close that arrives inside it must not
  // remove the port under the step, so the step still sees the supervisor and a visible form, and
  // the close completes on the next pass of events.
  form.Machine->SetHandler(ACQ_ONLINE, [&](int) {
    // The step pumps messages, as a FIFO read does, and a close request comes in.
    form.close();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    portDuringStep = form.Env->PortSupervisor != nullptr && form.isVisible();
    return -1;
  });
  form.GlobalTickTimer();
  EXPECT_TRUE(portDuringStep);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Env->PortSupervisor, nullptr);
}

TEST_F(ExtractorMainFormTest, LampsFollowThePortAndTheLink) {
  WriteSettings("Extractor0409.kvf");
  TFmMain form({});
  QCoreApplication::processEvents();
  TMplComPort* port = form.Env->ComPort;
  ASSERT_NE(port, nullptr);
  struct Case {
    int state;
    LIGHT_TYPES light;
  } ports[] = {{PORT_READY, st1Verde}, {PORT_WAITING, st1Azul}, {PORT_CLOSED, st1Amarelo}, {PORT_UNDEFINED, st1Cinza}};
  for (const Case& c : ports) {
    form.OnServerState(port, c.state);
    EXPECT_EQ(form.ServerLight->TrafficLight(), c.light) << c.state;
  }
  form.OnServerState(port, 99);  // any other value leaves the lamp
  EXPECT_EQ(form.ServerLight->TrafficLight(), st1Cinza);
  Case links[] = {{LINK_UP, st1Verde}, {LINK_DOWN, st1Vermelho}, {LINK_FAILED, st1Amarelo}, {LINK_UNDEFINED, st1Cinza}};
  for (const Case& c : links) {
    // Station 2 is the program's station from the settings.
    form.OnLinkState(port, 2, c.state);
    EXPECT_EQ(form.LinkLight->TrafficLight(), c.light) << c.state;
  }
  form.OnLinkState(port, 2, LINK_DOWN);
  EXPECT_EQ(form.LinkLight->toolTip().toStdString().find("Remote device not connected") != std::string::npos ||
                form.LinkLight->statusTip().toStdString().find("Remote device not connected") != std::string::npos,
            true);
}

TEST_F(ExtractorMainFormTest, IconFromTheProgramFolderWhenThereIsOne) {
  // Every other test starts without an icon file; here the painted icon lies in the folder.
  WriteSettings("Extractor0409.kvf");
  // The icon painted by the build, copied into the program folder.
  std::filesystem::copy_file(K7T_BINARY_DIR "/extractor/forms/Extractor.ICO", dir.File("Extractor.ICO"));
  TFmMain form({});
  EXPECT_EQ(form.StartStatus, 0);
  QImage expected(QString::fromStdString(dir.File("Extractor.ICO")));
  ASSERT_FALSE(expected.isNull());
  // Rendered at the file's size and converted to the file's format, so the two images compare
  // pixel for pixel.
  QImage shown = form.windowIcon().pixmap(expected.size()).toImage().convertToFormat(expected.format());
  EXPECT_EQ(shown, expected);
}

TEST_F(ExtractorMainFormTest, DataLogHeaderCarriesTheProgramsTitle) {
  const std::string log = dir.File("EXTRACTOR.LOG");
  // The title passed in becomes the header's second line, after the maker line.
  LogCreate(log, MessageText(40425), true);
  LogReset();
  EXPECT_EQ(ReadWholeFile(log),
            std::string("\r\n# Zorv Vantora - [") + kMakerWebAddress + "]\r\n# K7T Extractor: Data Log\r\n\r\n");
}

TEST_F(ExtractorMainFormTest, StoredWindowFarBeyondTheScreenIsCutToIt) {
  std::vector<std::string> lines = kPlainSettings;
  // Indices 3 and 4 are the width and height lines of kPlainSettings.
  lines[3] = "M_WIN_WIDTH=100000";
  lines[4] = "M_WIN_HEIGHT=100000";
  const std::string path = WriteSettings("Extractor0409.kvf", lines);
  // availableVirtualGeometry is the usable area of all screens. The form is cut to fit inside it,
  // and the cut size is what gets written back.
  const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
  {
    TFmMain form({});
    ASSERT_EQ(form.StartStatus, 0);
    EXPECT_LE(form.width(), desktop.width());
    EXPECT_LE(form.height(), desktop.height());
  }
  EXPECT_LE(std::stoi(Stored(path, "MAIN_SESSION", "M_WIN_WIDTH")), desktop.width());
}

TEST_F(ExtractorMainFormTest, SettingsThatCannotBeWrittenBackAreToldWithoutWaitingForAnAnswer) {
  // The end may come from a shutdown with nobody at the screen: the failure is told in the log,
  // on the standard error and in a box that waits for no answer, and the file keeps what it held.
  std::vector<std::string> settings = kPlainSettings;
  // With LOG_MODE=1 the form writes its failure to EXTRACTOR.LOG, which the case checks when
  // logged is true.
  settings.push_back("LOG_MODE=1");
  const struct {
    const char* name;
    std::function<void(TFmMain&)> spoil;  // before the form goes
    const char* told;
    bool logged;  // a full disk takes the log's line too
  } cases[] = {
      {"a folder the settings file cannot carry", [](TFmMain& form) { form.Env->ViewerDir = "/srv/传输/"; },
       "Script file line overflow", true},
      {"a full disk", [](TFmMain&) {}, "Write file fail", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed so that the log read below holds only this case's lines.
    std::filesystem::remove(dir.File("EXTRACTOR.LOG"));
    UseLanguage(0x0409, 1);  // the environment went with the last form
    const std::string path = WriteSettings("Extractor0409.kvf", settings);
    const std::string before = ReadWholeFile(path);
    const std::size_t shown = boxes.Boxes().size();
    auto* form = new TFmMain({});
    ASSERT_EQ(form->StartStatus, 0);
    c.spoil(*form);
    ::testing::internal::CaptureStderr();
    {
      // For the full-disk case, FileSizeLimit(16) is in force only while the form is deleted,
      // which is when the write-back happens.
      std::optional<FileSizeLimit> full;
      if (!c.logged) full.emplace(16);
      delete form;
    }
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.Boxes().size(), shown + 1);
    const auto& box = boxes.Boxes().back();
    EXPECT_NE(box.text.find(c.told), std::string::npos) << box.text;
    // kNoAnswer in the box style marks a box that does not wait for a button.
    EXPECT_NE(box.style & platform::mb::kNoAnswer, 0u) << "nobody may be there to answer";
    EXPECT_NE(stderrText.find(box.text), std::string::npos) << stderrText;
    if (c.logged) {
      EXPECT_NE(ReadWholeFile(dir.File("EXTRACTOR.LOG")).find(box.text), std::string::npos);
    }
    EXPECT_EQ(ReadWholeFile(path), before);
    // No entry whose name starts with a dot is left in the folder, so nothing half-written from
    // the failed save remains.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      EXPECT_NE(e.path().filename().string()[0], '.') << "nothing half-written is left: " << e.path();
  }
}

TEST_F(ExtractorMainFormTest, ToolBarButtonsAreThereInOrderWithImages) {
  WriteSettings("Extractor0409.kvf");
  TFmMain form({});
  std::vector<std::string> buttons;  // "-" for a separator
  for (QAction* action : form.ToolBar1->actions()) {
    buttons.push_back(action->isSeparator() ? "-" : action->objectName().toStdString());
    if (action->isSeparator()) continue;
    SCOPED_TRACE(buttons.back());
    EXPECT_FALSE(action->icon().isNull());
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"acAcquire", "-", "acMoveData", "acMacFile", "-", "acOptions",
                                               "ToolButton5"}));
}

TEST_F(ExtractorMainFormTest, TerminationSignalClosesLikeTheWindow) {
  const std::string path = WriteSettings("Extractor0409.kvf");
  auto* form = new TFmMain({});
  ASSERT_EQ(form->StartStatus, 0);
  form->show();
  form->resize(600, 300);
  QCoreApplication::processEvents();
  // Installs the same handler main() uses: a termination request closes the form.
  platform::OnTerminationRequest(form, [form] { form->close(); });
  // SIGTERM and SIGINT must both lead to the same close.
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    form->show();
    // The first pass closed the port, so it is opened again; the second signal then also closes
    // through the port.
    if (form->Env->PortSupervisor == nullptr) form->OpenPort();
    ASSERT_NE(form->Env->PortSupervisor, nullptr);  // the close goes through MSG_CLOSE_PORT
    ::raise(sig);
    // Up to 1000 waits of at most 10 ms each give the signal's close and the port's close time to
    // run.
    for (int i = 0; i < 1000 && form->isVisible(); ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Env->PortSupervisor, nullptr);
  }
  delete form;
  // The last size before the close, 600, is the one written back.
  EXPECT_EQ(Stored(path, "MAIN_SESSION", "M_WIN_WIDTH"), "600");
}

TEST_F(ExtractorMainFormTest, TestButtonsSeparatedTextCopyNeverReplacesItsDataFile) {
  namespace fb = fifobytes;
  WriteSettings("Extractor0409.kvf");
  TFmMain form({});
  ASSERT_EQ(form.StartStatus, 0);
  // A data file named like a separated-text copy.
  const std::string data = dir.File("LOG.csv");
  // A data block that holds two little-endian 32-bit values, 1 and 2, after its header.
  const std::string bytes = fb::Block(fb::Header(1, 4, {{3, 0, 1}}), fb::Le32(1) + fb::Le32(2));
  WriteWholeFile(data, bytes);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll.stop();
    dialog->selectFile(QString::fromStdString(data));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog keeps it protected
  });
  poll.start(0);
  form.ToolButton5->trigger();
  // The data file is left untouched; the copy goes to the same name with .csv added again, one
  // value per CRLF line.
  EXPECT_EQ(ReadWholeFile(data), bytes);
  EXPECT_EQ(ReadWholeFile(data + ".csv"), "1\r\n2\r\n");
  // The single box is the one that reports success.
  EXPECT_EQ(boxes.Boxes().size(), 1u);  // success
}
