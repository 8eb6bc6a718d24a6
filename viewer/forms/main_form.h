#pragma once
#include <QIcon>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_slot.h"
#include "platform/file_lock.h"
#include "shared/box_operator.h"
#include "shared/status_code.h"
#include "shared/ui/frame_menus.h"
#include "shared/ui/memo_log.h"
#include "viewer/core/glob_env.h"
#include "viewer/core/processing.h"
#include "viewer/core/report_writer.h"
#include "viewer/core/state_machine.h"
#include "viewer/core/viewer_settings.h"

class QAction;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class StatusBar;

namespace viewer {

class TDebugPage;
class TFNameList;

// What a test may replace of the program's surroundings; the program uses the defaults.
struct MainFormSurroundings {
  // The report writer of each processing run.
  std::function<std::unique_ptr<ReportWriter>()> reportWriter = [] { return MakeOfficeReportWriter(); };
  // Whether the desktop has a notification area; asked of the desktop when empty.
  std::function<bool()> trayAvailable;
  // Opens a saved report and starts the message window (through the desktop, and as the one
  // message window of this program, when empty).
  std::function<bool(const std::string& path)> openReport;
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> startProgram;
  // The settings file the user picks to open (save false) or to save as (save true), starting in
  // `folder` with `name` proposed; empty when cancelled. A file dialog when empty.
  std::function<std::string(bool save, const std::string& folder, const std::string& name)> pickSettingsFile;
};

// The main window of K7T_Viewer. It owns everything else of the program: the processing
// machine stepped by its 100 ms timer, the settings read at start and written back at the end,
// the recent-files list of the File menu, the notification-area icon and the record view of
// the Debug tab.
//
// The program starts hidden; the first tick message shows the window unless in service mode,
// where only the notification-area icon is seen and a close request keeps the program running
// (only Close Application, a termination signal or the end of the session ends it). Where the
// desktop has no notification area the window is shown minimised instead, so it stays
// reachable.
class TFmMain : public QMainWindow, public FrameActions, public FrameMenus {
  Q_OBJECT
 public:
  // Private window messages of this program besides the shared ones.
  static constexpr std::uint32_t MSG_START_FAILED = 51154;
  // The name of the program's lock files (program folder, data folder).
  static constexpr const char* kProgramName = "K7T_Viewer";

  // `arguments` are the command-line arguments after the program name.
  explicit TFmMain(const std::vector<std::string>& arguments, MainFormSurroundings surroundings = {},
                   QWidget* owner = nullptr);
  ~TFmMain() override;

  // Components.
  QToolBar* ToolBar1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  TDebugPage* tsDebug = nullptr;
  StatusBar* sbAppStatus = nullptr;
  StatusBar* SbFooter = nullptr;
  QObject* AlMAction = nullptr;  // owns the actions
  QTimer* MachineTimer = nullptr;
  QIcon ILTray[2];  // notification-area images: 0 idle, 1 working

  // AcNew ... AcEnd, AcHelp ... AcMail and AcRestoreApp come with the FrameActions base, the
  // menus (MNFile, Ferramentas1, Help1, pmTrayIcon) with FrameMenus.
  QAction* acReport = nullptr;
  QAction* acProperties = nullptr;
  QAction* acClearLog = nullptr;
  QAction* acNewCycle = nullptr;
  QAction* acStatus = nullptr;

  // Own fields.
  TGlobEnv* Env = nullptr;
  bool EndRequested = false;  // a close is carried out also in service mode
  std::unique_ptr<TFNameList> NameList;
  StatusCode StartStatus = 0;  // nonzero: the start failed
  QSystemTrayIcon* TrayIcon = nullptr;
  std::unique_ptr<TStateMachine> Machine;
  std::unique_ptr<TViewerProcessing> Processing;
  int DebugCommand = 0;  // last button of the Debug tab: 0 none, 1 Exit, 2 Next, 3 Previous

  // The start's settings (viewer::LoadStartSettings): a failure names its file or folder.
  StatusCode LoadSettings(const std::string& path);
  StatusCode SaveSettings(const std::string& path);
  // Takes the application settings of another settings file; on success the caption and the
  // recent-files list follow it.
  StatusCode LoadConfiguration(const std::string& path);
  // Holds the data folder of `env` for this copy alone, as the program folder is held (that
  // lock stands for a data folder that is the program folder): 0, or the status that refuses
  // the settings, the folder held before still held. The folder held before goes once the new
  // one is held; a missing data folder holds nothing (processing ends the program there).
  StatusCode HoldDataFolder(const TGlobEnv& env);
  void StartProcessing();
  void StopProcessing();
  void OpenLogFile();
  // The handling of the private window messages; every message posted to the form ends here.
  void WndProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
  // The notification-area image now shown (0 idle, 1 working).
  int TrayImage() const { return trayImage_; }

  // The record view of the Debug tab: shows every block of the data file in turn until the
  // user leaves it with Exit (or the window is closed); the status of the file.
  StatusCode DebugViewFile(const std::string& path);
  bool DebugViewActive() const { return debugViewActive_; }

 public slots:
  void AcNewExecute() {}
  void AcOpenExecute();
  void AcSaveExecute() {}
  void AcSaveAsExecute();
  void AcPreviewExecute() {}
  void AcPrintExecute() {}
  void AcPrintConfigExecute() {}
  void AcPrintSetupExecute() {}
  void AcEndExecute();
  void AcRestoreAppExecute();
  void acPropertiesExecute();
  void acClearLogExecute();
  void acNewCycleExecute();
  void acStatusExecute();
  void AcHelpExecute() {}
  void AcInfoExecute();
  void AcZorvWebExecute();
  void AcMailExecute();
  void OnAppHint(const QString& hint);
  void btDebugInitClick(int tag);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildClientArea();
  void BuildTrayIcon();
  StatusCode TranslateForm();
  void FormCreate(const std::vector<std::string>& arguments);
  void FormDestroy();
  void FormResize();
  void AbortStart();
  void LoadApplicationIcon();
  void SetTrayImage(int image);
  void ShowCaption();
  void MachineTimerTimer();
  ProcessingHooks MakeHooks();
  void ApplyModeToActions();
  std::string PickSettingsFile(bool save, const std::string& folder, const std::string& name);
  // Settings of another file are taken only once their data folder is held.
  SettingsAcceptance HoldingDataFolder();
  // Caption, application title and recent-files list follow a settings file just loaded.
  void ConfigurationLoaded(const std::string& path);

  MainFormSurroundings surroundings_;
  platform::ChildSlot messageWindow_;  // the one message window of the program folder
  std::unique_ptr<platform::FileLock> dataFolderLock_;  // held for heldDataFolder_
  std::string heldDataFolder_;
  std::unique_ptr<MemoLog> memoLog_;  // Memo1 as the event log's screen side
  BoxOperator boxes_;                 // the person at the screen, for the processing core
  int trayImage_ = 0;
  bool debugViewActive_ = false;
  bool debugViewAbort_ = false;   // the window is being closed: leave the view
  bool closeAfterDebugView_ = false;
};

}  // namespace viewer
