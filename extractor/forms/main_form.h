#pragma once
#include <QElapsedTimer>
#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extractor/core/acquisition_cycle.h"
#include "extractor/core/glob_env.h"
#include "extractor/core/state_machine.h"
#include "extractor/plc/com_port_requests.h"
#include "shared/box_operator.h"
#include "shared/status_code.h"
#include "shared/ui/frame_menus.h"
#include "shared/ui/memo_log.h"

class QAction;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QToolBar;
class StatusBar;
class TMplComPort;
class TTrafficLight;
struct TUiMessage;

namespace extractor {

class TModalCloseGate;
class TZorvMoxPort;

// The main window of K7T_Extractor. It owns everything else of the program: the acquisition
// machine stepped by its one-second tick, the settings read at start and written back at the
// end, the communication port and its lamps, and the actions of its menus and tool bar.
//
// Start-up runs in the constructor; a failed settings load is shown, ends the program and
// leaves the settings file as it was. Closing is two-phase while a port supervisor exists: the
// first close request closes the port through a posted message, which then closes the window.
//
// The acquisition cycle itself (TAcquisitionCycle) needs no form; the form is its host and its
// state handlers delegate to it. While a step runs (it may pump messages), a close request only
// sets ClosePending; the close goes on once the step is over. While a modal window is open (a
// close from outside: a termination signal, the end of the session) the close ends it first and
// goes on once the handler that opened it has returned (ModalGate).
class TFmMain : public QMainWindow, public TAcquisitionHost, public FrameActions, public FrameMenus {
  Q_OBJECT
 public:
  // `arguments` are the command-line arguments after the program name.
  explicit TFmMain(const std::vector<std::string>& arguments, QWidget* owner = nullptr);
  ~TFmMain() override;

  // Components.
  QToolBar* ToolBar1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  StatusBar* sbAppStatus = nullptr;
  StatusBar* SbFooter = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QObject* AlMAction = nullptr;  // owns the actions
  QTimer* GlobalTick = nullptr;

  // AcNew ... AcEnd, AcHelp ... AcMail and AcRestoreApp come with the FrameActions base, the
  // menus (MNFile, Ferramentas1, Help1, pmTrayIcon) with FrameMenus.
  QAction* acOptions = nullptr;
  QAction* acPcComCfg = nullptr;
  QAction* acComTest = nullptr;
  QAction* acReport = nullptr;
  QAction* acMacFile = nullptr;
  QAction* acTest = nullptr;
  QAction* acMoveData = nullptr;
  QAction* acAcquire = nullptr;
  QAction* ToolButton5 = nullptr;  // "Teste Interno", never shown

  // Own fields.
  TGlobEnv* Env = nullptr;
  TTrafficLight* ServerLight = nullptr;  // port state
  TTrafficLight* LinkLight = nullptr;    // station link state
  StatusCode StartStatus = 0;            // nonzero: the start failed
  bool ClosePending = false;             // a close request waits for MSG_CLOSE_PORT
  bool CloseAfterStep = false;           // a close request came while a step ran
  bool PortClosing = false;
  TModalCloseGate* ModalGate = nullptr;  // holds the close back while a modal window is open
  std::unique_ptr<TStateMachine> Machine;
  std::unique_ptr<TAcquisitionCycle> Cycle;

  StatusCode LoadSettings(const std::string& path);
  StatusCode SaveSettings(const std::string& path);
  void StartAcquisition();
  void StopAcquisition();
  // The handling of the private window messages; every message posted to the form ends here.
  void WndProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
  StatusCode OpenPort();
  StatusCode ClosePort();
  void OnPortOpened(StatusCode status);
  // The port's handler slots.
  void OnServerState(TMplComPort* port, int state);
  void OnLinkState(TMplComPort* port, int station, int state);
  void OnPortReady(TMplComPort* port);
  void OnPortDisconnect(TMplComPort* port);

  // Baud search, hand-over and separated-text copy.
  StatusCode SetBaudRate(int baud);
  // Tries the rate of the communication file first, then from `baud` up to `maximum`.
  StatusCode SearchBaudRate(int& baud, int maximum) override;
  // The backup of the communication file a search makes while it writes rates into the file.
  std::string BaudSearchBackupPath() const;
  // Puts a backup left by a search cut short back in the file's place; false when one is there
  // and cannot be put back.
  bool PutBaudSearchBackupBack();
  bool HasPendingData() const;
  StatusCode MoveDataToTransfer();
  StatusCode ExportCsv(const std::string& dataFile, const std::string& csvFile, const std::string& separator);

  // TAcquisitionHost
  void SetStatusText(int panel, const std::string& text) override;
  void SetFooterText(const std::string& text) override;
  void EnableAction(CycleAction action, bool on) override;
  bool AcquireChecked() const override;
  void SetAcquireChecked(bool on) override;
  TPlcRequests* ReadyPort() override;
  std::string PortFailure() override;
  void ProcessMessages() override;
  LogMemo* Memo() override { return &memoLog_; }
  OperatorPort& Operator() override { return boxes_; }

 public slots:
  void GlobalTickTimer();
  void AcNewExecute() {}
  void AcOpenExecute();
  void AcSaveExecute() {}
  void AcSaveAsExecute();
  void AcPreviewExecute() {}
  void AcPrintExecute() {}
  void AcPrintConfigExecute() {}
  void AcPrintSetupExecute() {}
  void AcEndExecute();
  void acOptionsExecute();
  void acPcComCfgExecute();
  void acComTestExecute();
  void acMacFileExecute();
  void acTestExecute();
  void acMoveDataExecute();
  void acAcquireExecute() {}  // the action checks itself; the cycle reads its state
  void AcHelpExecute() {}
  void AcInfoExecute();
  void AcZorvWebExecute();
  void AcMailExecute();
  void AcRestoreAppExecute() {}
  void ToolButton5Click();
  void OnAppHint(const QString& hint);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildClientArea();
  StatusCode TranslateForm();
  void PlaceProgressBar();
  void ShowFooterText();
  void FormCreate(const std::vector<std::string>& arguments);
  void FormDestroy();
  // Says a failure of the program's end without waiting for anybody.
  void TellAtEnd(StatusCode status);
  void FormResize();
  void PlaceLamps();
  void AbortStart();
  TTrafficLight* MakeLamp(int hintId);
  // Puts a message of the communication stack into the form's message queue (any thread).
  void PostUiMessage(const TUiMessage& message);
  QString StateHint(int id) const;

  std::unique_ptr<TMplComPort> port_;          // also a port whose creation failed
  std::unique_ptr<TComPortRequests> requests_;  // over port_ while it is ComPort
  std::unique_ptr<TZorvMoxPort> supervisor_;
  MemoLog memoLog_{nullptr};
  BoxOperator boxes_;  // the person at the screen, for the cores
  // Progress arrives with every request of a copy: it is shown, and events are processed, at
  // most every kProgressIntervalMs.
  static constexpr int kProgressIntervalMs = 100;
  QString footerText_;
  QElapsedTimer footerShown_;
  QTimer* footerTimer_ = nullptr;
  QElapsedTimer eventsProcessed_;

  // Takes a file chosen through AcOpen; 0 (nothing is opened by this program).
  StatusCode OpenFileHook(const std::string& path);
};

}  // namespace extractor
