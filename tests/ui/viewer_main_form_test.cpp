// The viewer's main form: start-up, the close rules of service mode, the status report, the
// recent-files menu, the settings written back, and a pass that starts the real message window.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt/form_message.h"
#include "platform/qt/termination.h"
#include "shared/frame_messages.h"
#include "shared/ui/status_bar.h"
#include "tests/ui/foreign_text_fixture.h"
#include "tests/ui/viewer_fixture.h"
#include "tests/viewer/data_files.h"
#include "viewer/forms/debug_page.h"
#include "viewer/forms/recent_files_menu.h"
#include "viewer/forms/splash.h"

using namespace viewer;
namespace fs = std::filesystem;

namespace {

QStringList MemoLines(const TFmMain& form) { return form.Memo1->toPlainText().split('\n'); }

// A menu caption as the list shows it: shortened in the middle to 200 pixels.
std::string MenuCaption(const TFmMain& form, const std::string& text) {
  return QFontMetrics(form.font()).elidedText(QString::fromStdString(text), Qt::ElideMiddle, 200).toStdString();
}

// Steps the machine by hand (its timer stopped) until `done` or a bound of steps.
template <class Done>
void StepUntil(TFmMain& form, Done done, int bound = 20) {
  form.MachineTimer->stop();
  for (int i = 0; i < bound && !done(); ++i) form.Machine->Step();
}

}  // namespace

TEST_F(ViewerFormTest, StartsHiddenThenShowsTheTranslatedWindowAndRuns) {
  WriteSettings("Viewer0409.kvf", {"CFG_NAME=LINE.2"});
  TFmMain form({}, StubSurroundings());
  ASSERT_EQ(form.StartStatus, 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(form.isVisible());
  ASSERT_NE(form.Machine, nullptr);
  EXPECT_FALSE(form.Machine->Enabled());

  Deliver();  // MSG_START_TICK
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Machine->Enabled());
  EXPECT_TRUE(form.MachineTimer->isActive());
  EXPECT_EQ(form.MachineTimer->interval(), 100);
  EXPECT_TRUE(form.Memo1->toPlainText().endsWith("Environment opened successfully"));

  EXPECT_EQ(form.Env->SettingsPath, dir.File("Viewer0409.kvf"));
  EXPECT_EQ(form.windowTitle(), "K7T_Viewer - [ LINE.2 ]");
  EXPECT_EQ(form.pos(), QPoint(40, 30));
  // A close button, but no minimise or maximise button.
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form.MNFile->title(), "File");
  EXPECT_EQ(form.Ferramentas1->title(), "Tools");
  struct Caption {
    QAction* action;
    const char* text;
    bool visible;
  };
  for (Caption c : {Caption{form.AcNew, "New..", false}, Caption{form.AcOpen, "Open...", true},
                    Caption{form.AcSaveAs, "Save as...", true}, Caption{form.AcPrint, "Print", false},
                    Caption{form.AcEnd, "Close Application", true}, Caption{form.acProperties, "Properties", true},
                    Caption{form.acClearLog, "Clear Log", true}, Caption{form.acNewCycle, "New cycle", true},
                    Caption{form.acStatus, "Operation Status", true}, Caption{form.AcHelp, "Help", false},
                    Caption{form.AcInfo, "About", true}, Caption{form.AcRestoreApp, "Show Application", true},
                    Caption{form.AcZorvWeb, "http://www.zorvvantora.com.br", true},
                    Caption{form.AcMail, "Contact Zorv Vantora", true}}) {
    SCOPED_TRACE(c.action->objectName().toStdString());
    EXPECT_EQ(c.action->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(c.action->isVisible(), c.visible);
  }
  EXPECT_EQ(form.SbFooter->PanelText(1), "Zorv Vantora");
  EXPECT_EQ(form.SbFooter->PanelText(2), "Version 1.2.03 ");
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.tsDebug)));
  EXPECT_EQ(form.TrayImage(), 0);
  // The hint line takes what the maker name and the version leave (the frame takes 8).
  Deliver();
  EXPECT_EQ(form.SbFooter->PanelWidth(0), form.width() - 8 - 220);
  EXPECT_EQ(form.SbFooter->PanelWidth(1), 110);
}

TEST_F(ViewerFormTest, EveryCaptionInTheChosenLanguage) {
  struct Case {
    std::uint16_t langId;
    int slot;
    const char* debugTab;
    const char* next;
  };
  for (Case c : {Case{0x0416, 0, "Depuração", "Próximo"}, Case{0x0409, 1, "Debug", "Next"},
                 Case{0x040A, 2, "Depuración", "Siguiente"}}) {
    SCOPED_TRACE(c.langId);
    viewer::GlobEnv()->LangId = c.langId;
    viewer::GlobEnv()->LangSlot = c.slot;
    SetMessageLanguage(c.slot);
    char name[32];
    std::snprintf(name, sizeof name, "Viewer%04X.kvf", c.langId);
    WriteSettings(name);
    TFmMain form({}, StubSurroundings());
    ASSERT_EQ(form.StartStatus, 0);
    EXPECT_EQ(form.PageControl1->tabText(form.PageControl1->indexOf(form.tsDebug)), QString::fromUtf8(c.debugTab));
    EXPECT_EQ(form.tsDebug->btNext->text(), QString::fromUtf8(c.next));
    EXPECT_EQ(ForeignCaptions(&form, ViewerCatalog(), c.slot), std::vector<std::string>{});
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Broken pictures are no reason to stop; the event log goes to K7T_VIEWER.LOG when asked for.
TEST_F(ViewerFormTest, BrokenPicturesDoNotStopTheStartAndTheLogIsWritten) {
  WriteWholeFile(dir.File("Viewer.ICO"), "not an icon");
  WriteWholeFile(dir.File("Viewer.BMP"), "not a bitmap");
  WriteSettings("Viewer0409.kvf", {"LOG_MODE=1"});
  ShowSplash(dir.File("Viewer.BMP"));
  ShowSplash(dir.File("missing.BMP"));
  TFmMain form({}, StubSurroundings());
  CloseSplash(0);
  ASSERT_EQ(form.StartStatus, 0);
  Deliver();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(boxes.Boxes().empty());
  const std::string log = ReadWholeFile(dir.File("K7T_VIEWER.LOG"));
  EXPECT_NE(log.find("Data Log"), std::string::npos);
  EXPECT_NE(log.find("Environment opened successfully"), std::string::npos);
}

TEST_F(ViewerFormTest, CommandLineNamesTheSettingsFile) {
  WriteSettings("Viewer0409.kvf", {"CFG_NAME=DEFAULT"});
  const std::string other = WriteSettings("line2.kvf", {"CFG_NAME=LINE2"});
  struct Case {
    std::vector<std::string> arguments;
    std::string path;
    std::string caption;
    std::size_t boxes;
  };
  for (const Case& c : {Case{{}, dir.File("Viewer0409.kvf"), "K7T_Viewer - [ DEFAULT ]", 0},
                        Case{{other}, other, "K7T_Viewer - [ LINE2 ]", 0},
                        Case{{dir.File("notes.txt")}, dir.File("Viewer0409.kvf"), "K7T_Viewer - [ DEFAULT ]", 1}}) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    ScriptedMessageBox user;
    viewer::GlobEnv()->LangId = 0x0409;
    TFmMain form(c.arguments, StubSurroundings());
    EXPECT_EQ(form.StartStatus, 0);
    EXPECT_EQ(form.Env->SettingsPath, c.path);
    EXPECT_EQ(form.windowTitle().toStdString(), c.caption);
    ASSERT_EQ(user.Boxes().size(), c.boxes);
    if (c.boxes != 0) {
      EXPECT_EQ(user.Boxes().front().text, "Invalid command line parameter");
    }
  }
}

TEST_F(ViewerFormTest, FailedStartSaysWhyWithoutWaitingRunsNothingAndWritesNothing) {
  const std::string foreign = WriteSettings("foreign.kvf", {"APP_NAME=K7T_VIEWER"});
  // Folders that would feed a pass back into itself, as written and as the system sees them:
  // one folder under two settings, also through a link, also through a link to the back-up
  // folder the start would make.
  const std::string backIsCollect = WriteSettings("back.kvf", {"BACK_DIR=" + collect});
  const std::string errIsCollect = WriteSettings("err.kvf", {"ERR_DIR=" + dir.File("link") + "/./"});
  fs::create_directory_symlink(collect, dir.File("link"));
  const std::string dataIsErr = WriteSettings("data.kvf", {"DATA_DIR=SAME", "ERR_DIR=" + dir.File("SAME") + "/"});
  fs::create_directory_symlink(dir.File("BACK"), dir.File("early"));
  const std::string collectIsBack = WriteSettings("early.kvf", {"SEARCH_FOLDER=" + dir.File("early")});
  // Folders the start cannot make (their parent is missing).
  const std::string unmade = WriteSettings("unmade.kvf", {"DATA_DIR=SUB/DATA", "ERR_DIR=SUB/ERR", "BACK_DIR=SUB/BACK"});
  // A data folder another copy works in.
  const std::string shared = dir.File("shared");
  fs::create_directories(shared);
  const std::string sharedData = WriteSettings("shared.kvf", {"DATA_DIR=" + shared});
  platform::FileLock otherCopy;
  ASSERT_EQ(otherCopy.TryLock(shared + "/.K7T_Viewer.lock"), 0);
  const std::string loop = ": processing would take its own files again. Choose folders apart";
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
    std::string notMade = {};  // a folder the refused settings name
  };
  const Case cases[] = {
      {{}, " File " + dir.File("Viewer0409.kvf") + " was not found"},
      {{foreign}, "Invalid configuration file (settings file " + foreign + ")"},
      {{backIsCollect},
       "The folder BACK_DIR (" + dir.File("collect") + ") is the folder SEARCH_FOLDER (" + collect + ")" + loop},
      {{errIsCollect}, "The folder ERR_DIR (" + dir.File("link") + "/.) is the folder SEARCH_FOLDER (" + collect + ")" + loop},
      {{dataIsErr}, "The folder ERR_DIR (" + dir.File("SAME") + ") is the folder DATA_DIR (" + dir.File("SAME") + ")" + loop},
      {{collectIsBack},
       "The folder BACK_DIR (" + dir.File("BACK") + ") is the folder SEARCH_FOLDER (" + dir.File("early") + "/)" + loop,
       dir.File("BACK")},
      {{unmade}, "The folder DATA_DIR (" + dir.File("SUB/DATA") + ") cannot be made: No such file or directory"},
      {{sharedData}, "Another K7T_Viewer already works in the folder " + shared + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ScriptedMessageBox user;
    viewer::GlobEnv()->LangId = 0x0409;
    {
      testing::internal::CaptureStderr();
      TFmMain form(c.arguments, StubSurroundings());
      // A line of its own (the toolkit may have a word of its own there too).
      const std::string stderrText = "\n" + testing::internal::GetCapturedStderr();
      EXPECT_NE(stderrText.find("\n" + c.said + "\n"), std::string::npos) << stderrText;
      EXPECT_NE(form.StartStatus, 0);
      EXPECT_EQ(form.Machine, nullptr);
      ASSERT_EQ(user.Boxes().size(), 1u);
      EXPECT_EQ(user.Boxes().front().text, c.said);
      // Nobody may be there to answer: the box closes by itself and the program ends.
      EXPECT_NE(user.Boxes().front().style & platform::mb::kNoAnswer, 0u);
      Deliver();
      EXPECT_FALSE(form.isVisible());
    }
    EXPECT_FALSE(fs::exists(dir.File("Viewer0409.kvf")));
    if (!c.notMade.empty()) {
      EXPECT_FALSE(fs::exists(c.notMade)) << "refused folders are not made";
    }
  }
  // The refused file keeps its settings (only the recent-files list is written into it).
  EXPECT_EQ(Stored(foreign, "APPLICATION_SESSION", "CFG_NAME"), "<missing>");
  EXPECT_EQ(Stored(foreign, "APPLICATION_SESSION", "APP_NAME"), "K7T_VIEWER");
  EXPECT_EQ(Stored(foreign, "MAIN_SESSION", "M_WIN_WIDTH"), "700");
  EXPECT_FALSE(fs::exists(dir.File("DATA")));
  EXPECT_FALSE(fs::exists(dir.File("SAME"))) << "refused folders are not made";
}

TEST_F(ViewerFormTest, AStartArgumentThatNamesNoSettingsFileIsSaidWithoutWaiting) {
  WriteSettings("Viewer0409.kvf");
  testing::internal::CaptureStderr();
  TFmMain form({dir.File("notes.txt")}, StubSurroundings());
  const std::string stderrText = "\n" + testing::internal::GetCapturedStderr();
  EXPECT_NE(stderrText.find("\nInvalid command line parameter\n"), std::string::npos) << stderrText;
  EXPECT_EQ(form.StartStatus, 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].style & platform::mb::kNoAnswer, 0u);
}

TEST_F(ViewerFormTest, ServiceModeKeepsRunningUntilCloseApplication) {
  WriteSettings("Viewer0409.kvf", {"SERVICE_MODE=1"});
  TFmMain form({}, StubSurroundings(/*trayAvailable=*/true));
  Deliver();
  EXPECT_FALSE(form.isVisible());  // only the notification-area icon is seen
  EXPECT_FALSE(form.acNewCycle->isVisible());
  EXPECT_TRUE(form.Machine->Enabled());

  form.AcRestoreApp->trigger();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.close());  // the close button keeps the program running
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.TrayImage(), 0);

  // The notification-area menu offers About, Show Application and Close Application.
  const QList<QAction*> menu = form.pmTrayIcon->actions();
  ASSERT_EQ(menu.size(), 4);
  EXPECT_EQ(menu[0], form.AcInfo);
  EXPECT_EQ(menu[1], form.AcRestoreApp);
  EXPECT_TRUE(menu[2]->isSeparator());
  EXPECT_EQ(menu[3], form.AcEnd);
  menu[3]->trigger();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.EndRequested);
}

TEST_F(ViewerFormTest, WithoutNotificationAreaTheServiceWindowStaysReachable) {
  WriteSettings("Viewer0409.kvf", {"SERVICE_MODE=1"});
  TFmMain form({}, StubSurroundings(/*trayAvailable=*/false));
  Deliver();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.isMinimized());
}

TEST_F(ViewerFormTest, TerminationSignalClosesAsCloseApplication) {
  WriteSettings("Viewer0409.kvf", {"SERVICE_MODE=1"});
  TFmMain form({}, StubSurroundings());
  Deliver();
  form.AcRestoreApp->trigger();
  platform::OnTerminationRequest(&form, [&form] { form.AcEndExecute(); });
  ASSERT_EQ(std::raise(SIGHUP), 0);
  for (int i = 0; i < 100 && form.isVisible(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.EndRequested);
}

TEST_F(ViewerFormTest, OperationStatusAfterAPassWithoutDataFiles) {
  WriteSettings("Viewer0409.kvf");
  TFmMain form({}, StubSurroundings());
  Deliver();
  StepUntil(form, [&form] { return form.Machine->Current() == 3; });
  form.Machine->Step();
  form.acStatus->trigger();
  const QStringList lines = MemoLines(form);
  ASSERT_GE(lines.size(), 7);
  EXPECT_EQ(lines.mid(lines.size() - 7),
            (QStringList{"", "Operation Status:", "", "STATE_00: Function executed successfully",
                         "STATE_01: No files for processing", "STATE_02: Function executed successfully",
                         "STATE_03: Function executed successfully"}));
  form.acClearLog->trigger();
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
}

TEST_F(ViewerFormTest, RecentFilesMenuOpensFilesAndIsWrittenBackWithTheSettings) {
  const std::string start = WriteSettings("Viewer0409.kvf", {});
  {
    TScriptFile file;
    ASSERT_EQ(file.LoadFromScriptFile(start), 0);
    file.Lines().insert(file.Lines().begin() + 1, "LFILE1=" + dir.File("p.kvf"));
    ASSERT_EQ(file.SaveToScriptFile(start), 0);
  }
  const std::string x = WriteSettings("LINE.X.kvf", {"FILE_TYPE=XXX"});
  const std::string y = WriteSettings("y.kvf", {"FILE_TYPE=YYY"});
  int width = 0;
  {
    TFmMain form({}, StubSurroundings());
    Deliver();
    const std::vector<QAction*>& items = form.NameList->Items();
    ASSERT_EQ(items.size(), 5u);
    // The list's separator and items sit just before the separator above Close Application.
    const QList<QAction*> file = form.MNFile->actions();
    const auto end = file.indexOf(form.EndSeparator);
    EXPECT_EQ(file[end - 1], items[4]);
    EXPECT_TRUE(file[end - 6]->isSeparator());
    EXPECT_TRUE(items[0]->isVisible());
    EXPECT_EQ(items[0]->text().toStdString(), MenuCaption(form, dir.File("p")));
    EXPECT_FALSE(items[1]->isVisible());

    std::string path = x;
    platform::PostFormMessage(&form, MSG_OPEN_FILE, 0, reinterpret_cast<std::intptr_t>(path.c_str()));
    Deliver();
    EXPECT_EQ(form.windowTitle(), "K7T_Viewer - [ LINE.X ]");
    EXPECT_EQ(form.Env->FileType, "XXX");
    EXPECT_FALSE(items[1]->isVisible());  // the first file opened only becomes current

    ASSERT_EQ(form.LoadConfiguration(y), 0);
    EXPECT_EQ(form.NameList->List().Entries()[0], x);
    EXPECT_EQ(items[0]->text().toStdString(), MenuCaption(form, dir.File("LINE.X")));
    EXPECT_EQ(items[1]->text().toStdString(), MenuCaption(form, dir.File("p")));

    // A click on an entry opens it again; one that is gone is reported and stays listed.
    items[0]->trigger();
    Deliver();
    EXPECT_EQ(form.Env->FileType, "XXX");
    EXPECT_EQ(form.NameList->List().Entries()[0], y);
    EXPECT_TRUE(boxes.Boxes().empty());
    std::string gone = dir.File("gone.kvf");
    platform::PostFormMessage(&form, MSG_OPEN_FILE, 0, reinterpret_cast<std::intptr_t>(gone.c_str()));
    Deliver();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{" File " + gone + " was not found"});
    width = form.width();
  }
  // At exit the start-up file holds the settings in use and the list.
  EXPECT_EQ(Stored(start, "APPLICATION_SESSION", "FILE_TYPE"), "XXX");
  EXPECT_EQ(Stored(start, "APPLICATION_SESSION", "CFG_NAME"), "LINE.X");
  EXPECT_EQ(Stored(start, "APPLICATION_SESSION", "APP_NAME"), "K7T_Viewer");
  EXPECT_EQ(Stored(start, "MAIN_SESSION", "M_WIN_WIDTH"), std::to_string(width));
  EXPECT_EQ(Stored(start, "MAIN_SESSION", "LFILE1"), y);
  EXPECT_EQ(Stored(start, "MAIN_SESSION", "LFILE2"), dir.File("p.kvf"));
  EXPECT_EQ(Stored(start, "MAIN_SESSION", "LFILE3"), "");
}

TEST_F(ViewerFormTest, OpenAndSaveAsGoThroughTheChosenFile) {
  const std::string start = WriteSettings("Viewer0409.kvf", {"FILE_TYPE=DAT"});
  const std::string line2 = WriteSettings("LINE2.kvf", {"FILE_TYPE=L2"});
  std::string chosen;
  std::vector<std::string> asked;
  MainFormSurroundings surroundings = StubSurroundings();
  surroundings.pickSettingsFile = [&](bool save, const std::string& folder, const std::string& name) {
    asked.push_back((save ? "save " : "open ") + folder + " " + name);
    return chosen;
  };
  TFmMain form({}, surroundings);
  Deliver();

  // Cancelled: nothing happens.
  form.AcOpen->trigger();
  EXPECT_EQ(form.Env->FileType, "DAT");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "open " + dir.File("DEFZORV") + " ");

  chosen = line2;
  form.AcOpen->trigger();
  EXPECT_EQ(form.Env->FileType, "L2");
  EXPECT_EQ(form.windowTitle(), "K7T_Viewer - [ LINE2 ]");

  // Save As onto an existing file answered No writes nothing.
  const std::string taken = WriteSettings("taken.kvf", {"FILE_TYPE=OLD"});
  const std::string before = ReadWholeFile(taken);
  chosen = taken;
  boxes.Answer(platform::mb::kIdNo);
  form.AcSaveAs->trigger();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Selected file already exists.\nDo you want to overwrite it?"});
  EXPECT_EQ(ReadWholeFile(taken), before);
  EXPECT_EQ(form.windowTitle(), "K7T_Viewer - [ LINE2 ]");

  // Yes: the start-up file and the new file hold the settings in use under the new name.
  boxes.Answer(platform::mb::kIdYes);
  form.AcSaveAs->trigger();
  EXPECT_EQ(form.windowTitle(), "K7T_Viewer - [ taken ]");
  for (const std::string& file : {start, taken}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Stored(file, "APPLICATION_SESSION", "FILE_TYPE"), "L2");
    EXPECT_EQ(Stored(file, "APPLICATION_SESSION", "CFG_NAME"), "taken");
  }
  EXPECT_EQ(form.NameList->List().Entries()[0], line2);

  // A file whose data folder another copy works in is refused; one whose data folder is free is
  // taken, and that folder is held in place of the one before.
  const std::string busy = dir.File("busy");
  const std::string free = dir.File("free");
  fs::create_directories(busy);
  fs::create_directories(free);
  platform::FileLock otherCopy;
  ASSERT_EQ(otherCopy.TryLock(busy + "/.K7T_Viewer.lock"), 0);
  chosen = WriteSettings("BUSY.kvf", {"FILE_TYPE=BSY", "DATA_DIR=" + busy});
  form.AcOpen->trigger();
  EXPECT_EQ(BoxTexts().back(), "Another K7T_Viewer already works in the folder " + busy + "/");
  EXPECT_EQ(form.Env->FileType, "L2");
  chosen = WriteSettings("FREE.kvf", {"FILE_TYPE=FRE", "DATA_DIR=" + free});
  form.AcOpen->trigger();
  EXPECT_EQ(form.Env->DataDir, free);
  platform::FileLock probe;
  EXPECT_EQ(probe.TryLock(free + "/.K7T_Viewer.lock"), EWOULDBLOCK) << "held";
  EXPECT_EQ(probe.TryLock(dir.File("DATA") + "/.K7T_Viewer.lock"), 0) << "the data folder before is let go";
}

// Close Application while the office works on the first of several data files: the pass ends
// after that file, no message window follows, and the program ends.
TEST_F(ViewerFormTest, ACloseDuringAPassEndsItAfterTheFileInProgress) {
  WriteSettings("Viewer0409.kvf", {"SERVICE_MODE=1"});
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
    ASSERT_TRUE(viewer_test::WriteDataFile(collect + name, 1, 3));
  }
  struct ClosingWriter : StubReportWriter {
    std::function<void()> onWrite;
    int reports = 0;
    StatusCode WriteFifoBlock(const std::string&, const std::string&, const std::uint8_t*, std::uint32_t,
                              const TFifoRecordHeader&, bool) override {
      if (onWrite) onWrite();
      return 0;
    }
    StatusCode SaveReport(const std::string& path) override {
      ++reports;
      return StubReportWriter::SaveReport(path);
    }
  };
  auto* writer = new ClosingWriter;
  std::vector<std::string> started;
  MainFormSurroundings surroundings = StubSurroundings();
  surroundings.reportWriter = [writer] { return std::unique_ptr<viewer::ReportWriter>(writer); };
  surroundings.startProgram = [&started](const std::string& program, const std::vector<std::string>&) {
    started.push_back(program);
    return true;
  };
  WriteWholeFile(dir.File("K7TMessager"), "");
  TFmMain form({}, surroundings);
  Deliver();
  // The tray menu's Close Application, handled while the office lets messages through.
  writer->onWrite = [&form] { form.AcEnd->trigger(); };
  StepUntil(form, [&form] { return form.Machine->Current() == 3; });
  EXPECT_EQ(writer->reports, 1);
  EXPECT_EQ(form.Processing->LastPass().size(), 1u);
  EXPECT_TRUE(form.EndRequested);
  EXPECT_TRUE(started.empty()) << "no message window for a pass cut short";
  EXPECT_EQ(platform::ListFiles(dir.File("DATA"), "DAT"), (std::vector<std::string>{"B.DAT", "C.DAT"}))
      << "the others wait";
}

#ifdef K7T_MESSAGER
// A pass in service mode ends by starting the message window: the real program, from the
// program folder, with the mode and the pass's message as its arguments.
TEST_F(ViewerFormTest, ServicePassStartsTheMessageWindow) {
  // The program folder's K7TMessager notes its process id and arguments, then becomes the real
  // message window (same process).
  const std::string program = dir.File("K7TMessager");
  WriteWholeFile(program, std::string("#!/bin/sh\necho $$ > \"$0.pid\"\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\n") +
                              "mv \"$0.tmp\" \"$0.args\"\nexec '" K7T_MESSAGER "' \"$@\"\n");
  fs::permissions(program, fs::perms::owner_all);
  WriteSettings("Viewer0409.kvf", {"SERVICE_MODE=1"});
  ASSERT_TRUE(viewer_test::WriteDataFile(collect + "line1.DAT", 1, 3));

  MainFormSurroundings surroundings = StubSurroundings();
  surroundings.startProgram = {};  // the program's own start of a detached process
  TFmMain form({}, surroundings);
  Deliver();
  StepUntil(form, [&form] { return !form.Processing->LastPass().empty(); });
  ASSERT_EQ(form.Processing->LastPass().size(), 1u);
  EXPECT_EQ(form.Processing->LastPass()[0].status, 0);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(program + ".args") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(program + ".args"));
  EXPECT_EQ(ReadWholeFile(program + ".args"), "M\n" + MessageText(45234) + "\n");
  const pid_t pid = std::stoi(ReadWholeFile(program + ".pid"));
  // Once it has replaced the script, the process is the message window itself.
  std::error_code ec;
  const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
  while (!fs::equivalent(fs::read_symlink(exe, ec), K7T_MESSAGER, ec) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(fs::equivalent(fs::read_symlink(exe, ec), K7T_MESSAGER, ec));
  ::kill(pid, SIGKILL);
}
#endif

// Every service pass ends with a message window; the newest replaces the one before, so they
// never pile up.
TEST_F(ViewerFormTest, OneMessageWindowAtATime) {
  // The program folder's K7TMessager notes its process id and waits as a message window does.
  const std::string program = dir.File("K7TMessager");
  WriteWholeFile(program, "#!/bin/sh\necho $$ >> \"$0.pids\"\nexec sleep 300\n");
  fs::permissions(program, fs::perms::owner_all);
  WriteSettings("Viewer0409.kvf", {"SERVICE_MODE=1"});
  MainFormSurroundings surroundings = StubSurroundings();
  surroundings.startProgram = {};  // the program's own start of the message window
  TFmMain form({}, surroundings);
  Deliver();

  auto started = [&program] {
    std::vector<pid_t> pids;
    std::istringstream lines(fs::exists(program + ".pids") ? ReadWholeFile(program + ".pids") : std::string());
    for (std::string line; std::getline(lines, line);) pids.push_back(std::stoi(line));
    return pids;
  };
  auto waitForStarts = [&started](std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (started().size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return started();
  };
  for (std::size_t pass = 1; pass <= 2; ++pass) {
    ASSERT_TRUE(viewer_test::WriteDataFile(collect + "line" + std::to_string(pass) + ".DAT", 1, 3));
    form.Machine->Reset();
    StepUntil(form, [&form] { return form.Machine->Current() == 3; });
    waitForStarts(pass);
  }
  const std::vector<pid_t> pids = started();
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_TRUE(kill(pids[0], 0) != 0 && errno == ESRCH) << "the first message window was ended";
  EXPECT_EQ(kill(pids[1], 0), 0) << "the newest one stays";
  kill(-pids[1], SIGKILL);
}
