#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <optional>

#include "comm/port/mpl_com_port.h"
#include "extractor/core/acquisition_states.h"
#include "extractor/core/glob_env.h"
#include "extractor/forms/main_form.h"
#include "extractor/forms/zorv_mox_port.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/ini_file.h"
#include "shared/message_catalog.h"
#include "shared/script_file.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/status_bar.h"
#include "shared/ui/traffic_light.h"
#include <QPlainTextEdit>
#include <QTimer>
#include <QAction>
#include "platform/message_box.h"
#include "tests/support/env_var.h"
#include "tests/support/fifo_bytes.h"
#include "tests/support/raw_pty.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/sim/sim_station.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_privileges.h"

// The main form with its port against the simulated station on a pseudo-terminal, or on a line
// where nothing answers.

using namespace extractor;

namespace {

// The communication file of the station's line at 9600 baud, with the usual time-outs.
constexpr const char* kConfigAt9600 =
    "[PC_PORT_SESSION]\npcpsPort=85\npcpsBaud=9600\npcpsMoxRespTmo=300\npcpsMoxConexTmo=200\n";

// The main form in a folder of its own, its port on COM85.
class ExtractorFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    InEnglish();
    SetMessageLanguage(1);
    TScriptFile file;
    file.Lines() = {"[MAIN_SESSION]", "M_STATION=1", "M_COM_AUTO_OPEN=1", "M_MOX_CONFIG_FILE=MoxConfig.psf",
                    "[APPLICATION_SESSION]", "VIEWER_DIR=" + dir.Path().string() + "/transfer/", "AUTO_PROCCESS=0"};
    ASSERT_EQ(file.SaveToScriptFile(dir.File("Extractor0409.kvf")), 0);
    WriteWholeFile(config(), kConfigAt9600);
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
    FreeGlobEnv();
  }
  // The program's environment goes with each form; the next form of a test is set up anew.
  static void InEnglish() {
    GlobEnv()->LangId = 0x0409;
    GlobEnv()->LangSlot = 1;
  }
  std::string config() const { return dir.File("MoxConfig.psf"); }
  int StoredBaud() {
    IniFile ini;
    IniFile::Load(config(), ini);
    return ini.ReadInteger("PC_PORT_SESSION", "pcpsBaud", 0);
  }
  // The program searches from inside a step of its machine, whose ticks wait meanwhile; a test
  // that calls the search itself stops them, or a tick would start a search of its own inside.
  static void StopTheMachinesTick(TFmMain& form) { form.GlobalTick->stop(); }
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    return names;
  }

  TempDir dir;
  EnvVar programDir{"K7T_PROGRAM_DIR", dir.Path().string()};
  ScriptedMessageBox boxes;
};

// The main form with its port against the simulated station on a pseudo-terminal.
class ExtractorPortTest : public ExtractorFormFixture {
 protected:
  void SetUp() override {
    ExtractorFormFixture::SetUp();
    station.ServePty(85);
  }

  SimStation station{1};
};

// The main form on a line where nothing answers, and no thread of the test's own: a check that
// runs in a forked child (RunWithoutPrivileges) must not fork while another thread may hold a
// lock the child needs (the allocator's, under the address sanitizer), or the child waits for
// ever.
class ExtractorSilentLineTest : public ExtractorFormFixture {
 protected:
  RawPty line{85};
};

}  // namespace

TEST_F(ExtractorPortTest, PortOpensAndTheStationIsFound) {
  TFmMain form({});
  QCoreApplication::processEvents();
  ASSERT_NE(form.Env->ComPort, nullptr);
  EXPECT_EQ(form.Env->ComPort->PortState(), PORT_READY);
  EXPECT_EQ(form.ServerLight->TrafficLight(), st1Verde);
  TZorvMoxPort* supervisor = form.Env->PortSupervisor;
  EXPECT_TRUE(supervisor->KeepAliveOn);
  EXPECT_EQ(supervisor->KeepAliveStation, 1);
  EXPECT_EQ(form.LinkLight->TrafficLight(), st1Cinza);
  // The first keep-alive tick only takes note of the answered requests; a quiet one probes.
  const std::size_t before = station.Requests().size();
  supervisor->KeepAliveTick();
  EXPECT_EQ(station.Requests().size(), before);
  supervisor->KeepAliveTick();
  EXPECT_EQ(station.Requests().size(), before + 1);
  EXPECT_EQ(form.LinkLight->TrafficLight(), st1Verde);
  // Traffic since the last tick: no probe.
  supervisor->KeepAliveTick();
  EXPECT_EQ(station.Requests().size(), before + 1);
  supervisor->KeepAliveTick();
  EXPECT_EQ(station.Requests().size(), before + 2);
  // No station: the keep-alive goes off.
  supervisor->SetStation(-1);
  EXPECT_FALSE(supervisor->KeepAliveOn);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ExtractorPortTest, BaudSearchFindsTheStationsRate) {
  const struct {
    int fileBaud;
    int stationBaud;
  } cases[] = {
      // A rate between, and the last rate the search tries: the file keeps it.
      {9600, 19200},
      {9600, 38400},
      // The file's rate, none of those the search tries after it: the file stays as it is.
      {57600, 57600},
      {115200, 115200},
      {19200, 19200},
      // The file's rate no longer answers: the others still do.
      {57600, 9600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileBaud) + " in the file, the station at " + std::to_string(c.stationBaud));
    const std::string file = "[PC_PORT_SESSION]\npcpsPort=85\npcpsBaud=" + std::to_string(c.fileBaud) +
                             "\npcpsMoxRespTmo=300\npcpsMoxConexTmo=200\n";
    WriteWholeFile(config(), file);
    station.SetLineBaud(c.stationBaud);
    InEnglish();
    {
      TFmMain form({});
      QCoreApplication::processEvents();
      ASSERT_NE(form.Env->ComPort, nullptr);
      StopTheMachinesTick(form);
      int baud = 9600;
      EXPECT_EQ(form.SearchBaudRate(baud, 38400), 0);
      EXPECT_EQ(baud, c.stationBaud);
      EXPECT_EQ(StoredBaud(), c.stationBaud);
      if (c.fileBaud == c.stationBaud) {
        EXPECT_EQ(ReadWholeFile(config()), file) << "nothing written";
      }
      EXPECT_EQ(form.Env->ComPort->Probe(1), 0) << "the port runs at the rate found";
    }
    EXPECT_EQ(StoredBaud(), c.stationBaud) << "kept when the program ends";
    for (const auto& name : Listing()) EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
  }
}

TEST_F(ExtractorPortTest, BaudSearchWithoutAnswerRestoresTheConfiguration) {
  station.SetLineBaud(57600);
  // One try with a short reply time-out keeps the caller's wait short: 110 ms with a margin of 10.
  WriteWholeFile(config(), "[PC_PORT_SESSION]\npcpsPort=85\npcpsBaud=9600\npcpsMoxRespTmo=100\npcpsMoxConexTmo=50\npcpsMoxComRetry=1\n");
  const std::string before = ReadWholeFile(config());
  const struct {
    const char* name;
    const char* holdMs;  // each configuration write held this long on the port's worker
  } cases[] = {
      {"a worker that keeps up", "0"},
      // Longer than the search's every wait together: a write left behind would land last.
      {"a disk slower than the caller's wait", "3000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvVar hold("K7T_HOLD_POINT", "config-save");
    EnvVar holdMs("K7T_HOLD_MS", c.holdMs);
    InEnglish();
    {
      TFmMain form({});
      QCoreApplication::processEvents();
      ASSERT_NE(form.Env->ComPort, nullptr);
      StopTheMachinesTick(form);
      form.Env->ComPort->SetWaitMargin(10);
      int baud = 9600;
      EXPECT_NE(form.SearchBaudRate(baud, 38400), 0);
      EXPECT_EQ(ReadWholeFile(config()), before);
    }
    // The port's worker has ended with the form: nothing of the search is left to land.
    EXPECT_EQ(ReadWholeFile(config()), before);
    for (const auto& name : Listing()) {
      EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
      EXPECT_NE(name[0], '.') << name;
    }
  }
}

TEST_F(ExtractorSilentLineTest, BaudSearchWithoutAnswerPutsALeftBackupBackAndWritesNoRateWithoutOne) {
  // A search cut short left its backup, the operator's file, beside the communication file that
  // holds the rate it was trying: the next search puts the backup back first. A backup that
  // cannot be made, or a file that cannot be read, keeps the search from writing any rate.
  namespace fs = std::filesystem;
  const std::string backup = dir.File("MoxConfig.bak");
  // One try with a short reply time-out keeps each rate's try short.
  const std::string tried = "[PC_PORT_SESSION]\npcpsPort=85\npcpsBaud=38400\npcpsMoxRespTmo=100\n"
                            "pcpsMoxConexTmo=50\npcpsMoxComRetry=1\n";
  const std::string operators = "[PC_PORT_SESSION]\npcpsPort=85\npcpsBaud=4800\npcpsMoxRespTmo=100\n"
                                "pcpsMoxConexTmo=50\npcpsMoxComRetry=1\n";
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string after;        // the communication file afterwards
    std::string keptIn;       // a file left there afterwards, holding `tried`; empty: no backup
  } cases[] = {
      {"a read-only backup",
       [&] {
         WriteWholeFile(backup, operators);
         fs::permissions(backup, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       operators, ""},
      {"a folder in the backup's place",
       [&] {
         fs::create_directory(backup);
         WriteWholeFile(backup + "/kept", tried);
       },
       tried, backup + "/kept"},
      {"a communication file that may be written but not read",
       [&] { fs::permissions(config(), fs::perms::owner_write); }, tried, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(backup);
    WriteWholeFile(config(), tried);
    c.arrange();
    InEnglish();
    // File permissions bind only for an ordinary user.
    RunWithoutPrivileges(dir.Path(), [&] {
      TFmMain form({});
      QCoreApplication::processEvents();
      ASSERT_NE(form.Env->ComPort, nullptr);
      StopTheMachinesTick(form);
      int baud = 9600;
      EXPECT_NE(form.SearchBaudRate(baud, 38400), 0);
    });
    fs::permissions(config(), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ReadWholeFile(config()), c.after);
    if (c.keptIn.empty()) {
      EXPECT_FALSE(fs::exists(backup));
    } else {
      EXPECT_EQ(ReadWholeFile(c.keptIn), tried) << "not the search's";
    }
  }
}

TEST_F(ExtractorFormFixture, StartPutsABackupLeftBySearchCutShortBackBeforeThePortReadsTheFile) {
  const std::string operators = "[PC_PORT_SESSION]\npcpsPort=85\npcpsBaud=4800\n";
  WriteWholeFile(dir.File("MoxConfig.bak"), operators);
  WriteWholeFile(config(), "[PC_PORT_SESSION]\npcpsPort=86\npcpsBaud=38400\n");
  // Read at the port's opening, a message the start posts.
  TFmMain form({});
  EXPECT_EQ(ReadWholeFile(config()), operators);
  EXPECT_FALSE(std::filesystem::exists(dir.File("MoxConfig.bak")));
}

TEST_F(ExtractorPortTest, BaudSearchBackupTakesTheFilesOwnExtension) {
  // A configuration file without an extension in a folder with a dot: cut at the last dot, the
  // backup would be the unrelated file beside that folder.
  const std::string folder = dir.File("k7t.d");
  std::filesystem::create_directory(folder);
  EnvVar dottedProgramDir{"K7T_PROGRAM_DIR", folder};
  TScriptFile settings;
  settings.Lines() = {"[MAIN_SESSION]", "M_STATION=1", "M_COM_AUTO_OPEN=1", "M_MOX_CONFIG_FILE=MoxConfig",
                      "[APPLICATION_SESSION]", "VIEWER_DIR=" + dir.Path().string() + "/transfer/", "AUTO_PROCCESS=0"};
  ASSERT_EQ(settings.SaveToScriptFile(folder + "/Extractor0409.kvf"), 0);
  const std::string config = folder + "/MoxConfig";
  const std::string unrelated = dir.File("k7t.bak");
  const struct {
    int stationBaud;
    int status;  // of the search: 0 found, else none answered
    int storedBaud;
  } cases[] = {{19200, 0, 19200}, {57600, -1, 9600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stationBaud);
    WriteWholeFile(config, kConfigAt9600);
    WriteWholeFile(unrelated, "someone else's");
    station.SetLineBaud(c.stationBaud);
    InEnglish();
    {
      TFmMain form({});
      QCoreApplication::processEvents();
      ASSERT_EQ(form.Env->MoxConfigPath, config);
      StopTheMachinesTick(form);
      int baud = 9600;
      const StatusCode status = form.SearchBaudRate(baud, 38400);
      EXPECT_EQ(status == 0, c.status == 0);
      IniFile ini;
      IniFile::Load(config, ini);
      EXPECT_EQ(ini.ReadInteger("PC_PORT_SESSION", "pcpsBaud", 0), c.storedBaud);
    }
    EXPECT_EQ(ReadWholeFile(unrelated), "someone else's");
    for (const auto& e : std::filesystem::directory_iterator(folder)) EXPECT_NE(e.path().extension(), ".bak") << e.path();
  }
}

TEST_F(ExtractorPortTest, TicksRunACycleAndTheFormShowsIt) {
  SimFifo fifo;
  fifo.description = SimRecordDescription(0, {{3, 0, 2}});
  fifo.fileSpec = "SIMA.DAT;2;100";
  fifo.controlWord = 100;
  fifo.requestWhenReady = true;
  station.SetFifo(0, fifo);
  station.AddRecords(0, simframe::Bytes(80, 7));
  TFmMain form({});
  QCoreApplication::processEvents();
  form.acAcquire->setChecked(true);
  for (int i = 0; i < 40 && form.Machine->Current() != ACQ_CYCLE_END; ++i) form.GlobalTickTimer();
  EXPECT_EQ(form.Machine->Current(), ACQ_CYCLE_END);
  EXPECT_EQ(station.Dropped(0).size(), 80u);
  EXPECT_TRUE(std::filesystem::exists(dir.File("DATA/SIMA.DAT")));
  EXPECT_EQ(form.sbAppStatus->PanelText(0).toStdString(), "Application ONLINE");
  EXPECT_EQ(form.sbAppStatus->PanelText(1).toStdString(), "Baudrate: 9600");
  EXPECT_EQ(form.SbFooter->PanelText(0).toStdString(), "... 80 bytes collected");
  EXPECT_NE(form.Memo1->toPlainText().toStdString().find("Created or Modified file: SIMA.DAT"), std::string::npos);
}

TEST_F(ExtractorPortTest, APortThatDoesNotOpenIsLoggedWithWhatIsWrong) {
  const std::string none = dir.File("no-such-tty");
  EnvVar device("K7T_COM86", none);
  struct Case {
    const char* name;
    const char* keys;
    std::string said;
  } cases[] = {
      {"a device that does not exist", "pcpsPort=86\npcpsBaud=9600\n",
       "The communication port's device " + none + " does not exist"},
      {"a rate no line has", "pcpsPort=85\npcpsBaud=14400\n", "Invalid communication baud rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(config(), std::string("[PC_PORT_SESSION]\n") + c.keys + "pcpsMoxRespTmo=300\npcpsMoxConexTmo=200\n");
    InEnglish();
    TFmMain form({});
    QCoreApplication::processEvents();
    ASSERT_NE(form.Env->ComPort, nullptr);
    EXPECT_EQ(form.Env->ComPort->PortState(), PORT_ERROR);
    form.GlobalTickTimer();
    const std::string memo = form.Memo1->toPlainText().toStdString();
    EXPECT_NE(memo.find(c.said), std::string::npos) << memo;
    EXPECT_EQ(memo.find("Invalid communication port"), std::string::npos) << memo;
    EXPECT_EQ(ComponentHint(form.ServerLight).toStdString(), c.said);
  }
}

TEST_F(ExtractorPortTest, ValuesOfTheCommunicationFileThatCannotBeReadAreNamed) {
  // A rate mistyped, a channel's port and a station's channel that are no numbers, and a line
  // cut short after its equals sign: the port runs on the defaults, and the memo says so and
  // what the next save of the file does with each line.
  WriteWholeFile(config(),
                 "[CHANNEL_00]\nIP=10.0.0.7\nPORT=10o1\n[PLC_ID]\n001=x1\n002=0\n"
                 "[PC_PORT_SESSION]\npcpsPort=85\npcpsBaud=96x0\npcpsMoxRespTmo=300\npcpsMoxConexTmo=200\n"
                 "pcpsMoxComRetry=");
  const std::string file = "Communication file " + config() + ": ";
  const std::string defaultWritten = " is used, and written in its place when the file is saved";
  const struct {
    const char* section;
    const char* key;
    std::string said;
    const char* saved;  // the key's value after a save; null: its line is left out
  } cases[] = {
      {"CHANNEL_00", "PORT", file + "[CHANNEL_00] PORT=10o1 is no number; its default 1001" + defaultWritten, "1001"},
      {"PLC_ID", "001",
       file + "[PLC_ID] 001=x1 is no number; station 001 has no channel, and the line is left out when the file "
              "is saved",
       nullptr},
      {"PC_PORT_SESSION", "pcpsBaud", file + "[PC_PORT_SESSION] pcpsBaud=96x0 is no number; its default 9600" +
                                          defaultWritten, "9600"},
      {"PC_PORT_SESSION", "pcpsMoxComRetry",
       file + "[PC_PORT_SESSION] pcpsMoxComRetry= is no number; its default 3" + defaultWritten, "3"},
  };
  TFmMain form({});
  QCoreApplication::processEvents();
  ASSERT_NE(form.Env->ComPort, nullptr);
  EXPECT_EQ(form.Env->ComPort->PortState(), PORT_READY);
  const std::string memo = form.Memo1->toPlainText().toStdString();
  for (const auto& c : cases) EXPECT_NE(memo.find(c.said), std::string::npos) << c.said << "\n" << memo;
  EXPECT_EQ(memo.find("002=0"), std::string::npos) << "a station's channel that is a number is no news";

  // A rate the baud search writes saves the file: each line as the memo said.
  StopTheMachinesTick(form);
  ASSERT_EQ(form.SetBaudRate(9600), 0);
  IniFile saved;
  ASSERT_EQ(IniFile::Load(config(), saved), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const std::optional<std::string> value = saved.Value(c.section, c.key);
    if (c.saved == nullptr) EXPECT_FALSE(value.has_value()) << *value;
    else EXPECT_EQ(value.value_or("(no line)"), c.saved);
  }
  EXPECT_EQ(saved.Value("PLC_ID", "002").value_or("(no line)"), "0");
}

TEST_F(ExtractorPortTest, MoveDataCommand) {
  TFmMain form({});
  const std::string transfer = dir.Path().string() + "/transfer/";
  form.acMoveDataExecute();  // no transfer folder
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("Transfer directory not found."), std::string::npos);
  std::filesystem::create_directory(transfer);
  form.acMoveDataExecute();
  EXPECT_NE(boxes.Boxes().back().text.find("No data available to transfer."), std::string::npos);
  WriteWholeFile(dir.File("DATA/A.DAT"), "a");
  boxes.Answer(platform::mb::kIdNo);
  form.acMoveDataExecute();
  ASSERT_EQ(boxes.Boxes().size(), 4u);
  EXPECT_NE(boxes.Boxes()[2].text.find("Confirm operation to transfer collected data?"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(transfer + "A.DAT"));
  boxes.Answer(platform::mb::kIdYes);
  form.acMoveDataExecute();
  EXPECT_NE(boxes.Boxes().back().text.find("Data moved to transfer directory"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), "a");
  EXPECT_TRUE(std::filesystem::exists(dir.File("DATA/PROC/A.DAT")));
}

TEST_F(ExtractorPortTest, MoveDataCarriesASeparatedTextCopyMadeFromTheDataFile) {
  TScriptFile file;
  file.Lines() = {"[MAIN_SESSION]", "M_STATION=1", "M_COM_AUTO_OPEN=1", "M_MOX_CONFIG_FILE=MoxConfig.psf",
                  "[APPLICATION_SESSION]", "VIEWER_DIR=" + dir.Path().string() + "/transfer/", "AUTO_PROCCESS=0",
                  "GEN_CSV=1", "CSV_SEP=;"};
  ASSERT_EQ(file.SaveToScriptFile(dir.File("Extractor0409.kvf")), 0);
  TFmMain form({});
  const std::string transfer = dir.Path().string() + "/transfer/";
  std::filesystem::create_directory(transfer);
  // A data file of two blocks whose copy an earlier run left before the second block's rows.
  const std::string header = fifobytes::Header(1, 4, {{3, 0, 1}});
  const std::string data = fifobytes::Block(header, fifobytes::Le32(1)) + fifobytes::Block(header, fifobytes::Le32(2));
  WriteWholeFile(dir.File("DATA/A.DAT"), data);
  WriteWholeFile(dir.File("DATA/A.csv"), "1\r\n");
  boxes.Answer(platform::mb::kIdYes);
  form.acMoveDataExecute();
  EXPECT_NE(boxes.Boxes().back().text.find("Data moved to transfer directory"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(transfer + "A.DAT"), data);
  EXPECT_EQ(ReadWholeFile(transfer + "A.csv"), "1\r\n2\r\n");
}

TEST_F(ExtractorPortTest, ReopenOpensAPortLeftClosedAndStopsOnceReady) {
  TScriptFile file;
  file.Lines() = {"[MAIN_SESSION]", "M_STATION=1", "M_COM_AUTO_OPEN=0", "M_COM_AUTO_REOPEN=1",
                  "M_MOX_CONFIG_FILE=MoxConfig.psf", "[APPLICATION_SESSION]",
                  "VIEWER_DIR=" + dir.Path().string() + "/transfer/", "AUTO_PROCCESS=0"};
  ASSERT_EQ(file.SaveToScriptFile(dir.File("Extractor0409.kvf")), 0);
  TFmMain form({});
  QCoreApplication::processEvents();
  TZorvMoxPort* supervisor = form.Env->PortSupervisor;
  ASSERT_NE(supervisor, nullptr);
  EXPECT_EQ(form.Env->ComPort->PortState(), PORT_CLOSED);
  EXPECT_TRUE(supervisor->ReopenRunning());
  EXPECT_EQ(supervisor->ReopenInterval, 10000);
  supervisor->ReopenTick();
  EXPECT_EQ(form.Env->ComPort->PortState(), PORT_READY);
  supervisor->ReopenTick();
  EXPECT_FALSE(supervisor->ReopenRunning());
  // A port that fails is tried again; one closed on purpose is not.
  form.Env->ComPort->SetPortState(PORT_ERROR);
  EXPECT_TRUE(supervisor->ReopenRunning());
  supervisor->ReopenTick();
  EXPECT_EQ(form.Env->ComPort->PortState(), PORT_READY);
  supervisor->ReopenTick();
  supervisor->SetOpen(false);
  EXPECT_EQ(form.Env->ComPort->PortState(), PORT_CLOSED);
  EXPECT_FALSE(supervisor->ReopenRunning());
}
