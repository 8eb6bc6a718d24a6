/*
 * The viewer's main window. The constructor builds the actions, menus, toolbar and client area
 * (the Info log memo, a hidden Debug tab and two status bars) and the machine timer, translates
 * the captions, adds the tray icon and ends in FormCreate. FormCreate reads the start-up settings,
 * holds the data folder and starts processing. StartProcessing creates the state machine and the
 * processing object and hands the processing hooks that route its requests back to the form: step
 * texts, tray image, opening reports, the message window and message pumping. Each 100 ms timeout
 * of MachineTimer calls the machine's OnTick. On destruction, processing stops before the machine
 * is freed, and settings are saved only after a successful start.
 */
#include "viewer/forms/main_form.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/end_request.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt/form_message.h"
#include "platform/qt/shell.h"
#include "shared/catalog_messages.h"
#include "shared/event_log.h"
#include "shared/footer_layout.h"
#include "shared/frame_messages.h"
#include "shared/program_instance.h"
#include "shared/settings_file_choice.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/form_translation.h"
#include "shared/ui/frame_actions.h"
#include "shared/ui/frame_menus.h"
#include "shared/ui/status_bar.h"
#include "shared/window_placement.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/forms/debug_page.h"
#include "viewer/forms/recent_files_menu.h"

namespace viewer {

namespace {

// Catalog ids of the texts the form sets itself.
constexpr int kIdIconFile = 63000;
constexpr int kIdMakerName = 63010;
constexpr int kIdCaption = 63011;
constexpr int kIdAppTitle = 63012;
constexpr int kIdContact = 63020;
constexpr int kIdWebAddress = 63022;
constexpr int kIdLogTitle = 45256;

constexpr const char* kLogFileName = "K7T_VIEWER.LOG";
// In the program folder: the message window up, also for the program's next run.
constexpr const char* kMessageWindowRecord = ".K7TMessager.run";
constexpr int kFooterHeight = 24;
// The footer has the form's width less the frame; nothing sits over it.
constexpr int kFooterMargin = 8;
constexpr int kRecentFiles = 5;
// The size of the state table given to TStateMachine.
constexpr int kMachineStates = 10;

QString Text(int id) { return QString::fromStdString(MessageText(id)); }

// The two notification-area images: the program icon, and the same with a busy mark.
void PaintTrayImages(QIcon (&images)[2], const QIcon& programIcon) {
  // At 32 pixels. The empty icon used before the program icon is loaded gives a solid square
  // instead.
  QPixmap idle = programIcon.isNull() ? QPixmap() : programIcon.pixmap(32, 32);
  if (idle.isNull()) {
    idle = QPixmap(32, 32);
    idle.fill(QColor(0x1c, 0x6e, 0x3d));
  }
  // The busy image is the idle one with an orange disc in the lower right corner, from 18 to 31
  // within the 32 pixels.
  QPixmap working = idle.copy();
  QPainter painter(&working);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xe0, 0x8a, 0x00));
  painter.drawEllipse(QRectF(18, 18, 13, 13));
  painter.end();
  // Index 0 is idle and 1 is busy, as SetTrayImage chooses them.
  images[0] = QIcon(idle);
  images[1] = QIcon(working);
}

// Opens a saved report through the desktop; when that fails, the opener's last words go to
// the log (never to the terminal).
bool OpenReportOnDesktop(const std::string& path) {
  std::string output;
  if (platform::OpenDocument(path, &output)) return true;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  const auto lineStart = output.find_last_of('\n');
  const std::string lastLine = lineStart == std::string::npos ? output : output.substr(lineStart + 1);
  if (!lastLine.empty()) LogToFile(lastLine);
  return false;
}

}  // namespace

TFmMain::TFmMain(const std::vector<std::string>& arguments, MainFormSurroundings surroundings, QWidget* owner)
    : QMainWindow(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowCloseButtonHint),
      surroundings_(std::move(surroundings)),
      messageWindow_(platform::ProgramFolder() + kMessageWindowRecord) {
  EndRequested = false;
  StartStatus = 0;
  Env = GlobEnv();

  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(13);
  setFont(font);
  resize(860, 430);
  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildClientArea();
  MachineTimer = new QTimer(this);
  MachineTimer->setObjectName(QStringLiteral("MachineTimer"));
  // The interval is set here, but the timer is not started here.
  MachineTimer->setInterval(static_cast<int>(TStateMachine::kTickMs));
  connect(MachineTimer, &QTimer::timeout, this, &TFmMain::MachineTimerTimer);

  TranslateForm();

  SbFooter->setFixedHeight(kFooterHeight);
  for (QAction* hidden : {AcPreview, AcPrint, AcPrintConfig, AcPrintSetup}) hidden->setVisible(false);
  ToolBar1->setVisible(true);
  BuildTrayIcon();
  // The Debug tab exists from the start but stays hidden.
  PageControl1->setTabVisible(PageControl1->indexOf(tsDebug), false);

  // Runs last because it writes into the footer and the actions and may start processing, which
  // needs every widget.
  FormCreate(arguments);
}

TFmMain::~TFmMain() {
  // Runs first, while Env still exists, so processing stops and settings are saved before
  // FreeGlobEnv.
  FormDestroy();
  delete TrayIcon;
  TrayIcon = nullptr;
  FreeGlobEnv();
  Env = nullptr;
}

void TFmMain::BuildActions() {
  AlMAction = new QObject(this);
  AlMAction->setObjectName(QStringLiteral("AlMAction"));
  // Fills the FrameActions base with the shared frame actions, parented to AlMAction.
  static_cast<FrameActions&>(*this) = MakeFrameActions(AlMAction);
  // The viewer's own; design-time captions are Portuguese, the catalog replaces them at start.
  acReport = MakeFrameAction(AlMAction, "acReport", 45060, "Relatórios");
  acProperties = MakeFrameAction(AlMAction, "acProperties", 45040, "Propriedades");
  acClearLog = MakeFrameAction(AlMAction, "acClearLog", 45041, "Limpar registro");
  acNewCycle = MakeFrameAction(AlMAction, "acNewCycle", 45042, "Novo ciclo");
  acStatus = MakeFrameAction(AlMAction, "acStatus", 45043, "Status de operação");
  for (QAction* hidden : {AcNew, AcSave, AcHelp}) hidden->setVisible(false);

  ConnectFrameActions(*this, this);
  connect(acProperties, &QAction::triggered, this, &TFmMain::acPropertiesExecute);
  connect(acClearLog, &QAction::triggered, this, &TFmMain::acClearLogExecute);
  connect(acNewCycle, &QAction::triggered, this, &TFmMain::acNewCycleExecute);
  connect(acStatus, &QAction::triggered, this, &TFmMain::acStatusExecute);
}

void TFmMain::BuildMenus() { BuildFrameMenus(this, *this, {acProperties, acClearLog, acNewCycle, acStatus}, *this); }

void TFmMain::BuildToolBar() {
  ToolBar1 = AddFrameToolBar(this);
  const struct {
    QAction* action;
    const char* name;
  } buttons[] = {{acProperties, "ToolButton1"}, {acClearLog, "ToolButton2"}, {acNewCycle, "ToolButton3"}};
  // The images of the buttons (and of the same actions in the menus).
  const struct {
    QAction* action;
    QStyle::StandardPixmap pixmap;
  } images[] = {{acProperties, QStyle::SP_FileDialogDetailedView},
                {acClearLog, QStyle::SP_DialogResetButton},
                {acNewCycle, QStyle::SP_BrowserReload},
                {acStatus, QStyle::SP_FileDialogInfoView}};
  // The icon is set on the action itself, so the menu entries and the toolbar buttons share it.
  for (const auto& image : images) image.action->setIcon(style()->standardIcon(image.pixmap));
  ToolBar1->setIconSize(QSize(20, 20));
  for (const auto& b : buttons) {
    ToolBar1->addAction(b.action);
    // The button made for the action is renamed and sized. The cast skips any widget that is not a
    // tool button.
    if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(b.action))) {
      button->setObjectName(QString::fromLatin1(b.name));
      button->setMinimumSize(87, 40);
    }
  }
}

void TFmMain::BuildClientArea() {
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  PageControl1 = new QTabWidget(client);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  auto* infoLayout = new QVBoxLayout(TabSheet1);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(TabSheet1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(15);
  Memo1->setFont(mono);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  infoLayout->addWidget(Memo1);
  PageControl1->addTab(TabSheet1, QStringLiteral("Info"));
  tsDebug = new TDebugPage(PageControl1);
  tsDebug->setObjectName(QStringLiteral("tsDebug"));
  SetComponentTag(tsDebug, 45100);
  PageControl1->addTab(tsDebug, QStringLiteral("Debug"));
  // All three debug commands reach the same slot, which tells them apart by their number.
  connect(tsDebug, &TDebugPage::CommandClicked, this, &TFmMain::btDebugInitClick);
  layout->addWidget(PageControl1, 1);
  // Wraps Memo1. This log is passed to the processing and to LogEvent.
  memoLog_ = std::make_unique<MemoLog>(Memo1);

  sbAppStatus = new StatusBar(client);
  sbAppStatus->setObjectName(QStringLiteral("sbAppStatus"));
  sbAppStatus->SetSizeGrip(false);
  sbAppStatus->AddPanel(110, Qt::AlignCenter);  // step number
  sbAppStatus->AddPanel(250);                   // step text
  layout->addWidget(sbAppStatus);

  SbFooter = new StatusBar(client);
  SbFooter->setObjectName(QStringLiteral("SbFooter"));
  SbFooter->SetSizeGrip(false);
  // Width 0 here. FormResize sets the real widths.
  SbFooter->AddPanel(0);                                           // hint line
  SbFooter->AddPanel(110);                                         // maker name
  SbFooter->AddPanel(110);                                         // version
  SbFooter->AddPanel(13, Qt::AlignLeft, StatusBar::Bevel::None);  // gap
  layout->addWidget(SbFooter);

  setCentralWidget(client);
}

void TFmMain::BuildTrayIcon() {
  // Placeholder images from an empty icon. LoadApplicationIcon repaints them once the program icon
  // is read.
  PaintTrayImages(ILTray, QIcon());
  TrayIcon = new QSystemTrayIcon(this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->setIcon(ILTray[0]);
  TrayIcon->setContextMenu(pmTrayIcon);
  TrayIcon->setToolTip(Text(kIdCaption));
  TrayIcon->setVisible(true);
  trayImage_ = 0;
}

StatusCode TFmMain::TranslateForm() { return ::TranslateForm(this); }

void TFmMain::FormCreate(const std::vector<std::string>& arguments) {
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

  // Every program path below is built as Drive + Dir, with Drive empty.
  Env->Drive.clear();
  Env->Dir = platform::ProgramFolder();

  setWindowTitle(Text(kIdCaption));
  platform::SetApplicationTitle(MessageText(kIdAppTitle));
  LoadApplicationIcon();

  SbFooter->SetPanelText(2, FooterVersionText());
  SbFooter->SetPanelText(1, Text(kIdMakerName));
  AcZorvWeb->setText(Text(kIdWebAddress));
  AcMail->setText(Text(kIdContact));

  // What the start says waits for nobody: the program may run unattended, its display unwatched.
  SettingsFileChoice choice = ChooseSettingsFile(arguments, Env->Dir, Env->LangId);
  // A first argument that names no settings file is reported, then the default file is used.
  if (choice.argumentStatus != kStatusOk) SayAtStart(choice.argumentStatus);
  Env->SettingsPath = choice.path;

  // Reads through LoadStartSettings and applies the window placement only on success.
  StartStatus = LoadSettings(Env->SettingsPath);
  // Another copy working in that data folder is said as a program folder taken is said.
  if (StartStatus == kStatusOk) StartStatus = HoldDataFolder(*Env);
  if (StartStatus != kStatusOk) {
    RefuseStart(StartStatus);
    // Queues a quit; the constructor still returns, and main sees the failed StartStatus and
    // returns 1.
    AbortStart();
  }
  // Created even after a failed start, so that FormDestroy can still write the recent-files list.
  NameList = std::make_unique<TFNameList>(Env->SettingsPath, kRecentFiles, MNFile, EndSeparator, ILTray[0], this);
  // The program ends: no processing for the moments it still runs, so nothing is searched,
  // copied or deleted with settings that were never read.
  if (StartStatus != kStatusOk) return;
  StartProcessing();
}

void TFmMain::LoadApplicationIcon() {
  // A missing or unreadable icon leaves the default one; it is no reason to stop the start.
  const QString iconPath = QString::fromStdString(Env->Drive + Env->Dir + MessageText(kIdIconFile));
  if (!QFile::exists(iconPath)) return;
  QIcon icon(iconPath);
  // A null icon or one with no sizes is ignored as well.
  if (icon.isNull() || icon.availableSizes().isEmpty()) return;
  setWindowIcon(icon);
  if (qApp != nullptr) QApplication::setWindowIcon(icon);
  PaintTrayImages(ILTray, icon);
  // Reapplies the current index, so a busy mark shown before is kept.
  SetTrayImage(trayImage_);
}

void TFmMain::AbortStart() {
  // Ends the message loop once the messages already posted are handled.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TFmMain::FormDestroy() {
  // After a failed start, processing never ran and the settings file is not written.
  if (StartStatus == kStatusOk) {
    StopProcessing();
    SaveSettings(Env->SettingsPath);
  }
  // Writes the recent-files list (also after a failed start, when the settings file exists).
  NameList.reset();
}

StatusCode TFmMain::LoadSettings(const std::string& path) {
  WindowPlacement window;
  StatusCode status = viewer::LoadStartSettings(path, *Env, window);
  if (status != kStatusOk) return status;
  move(window.left, window.top);
  resize(window.width, window.height);
  return kStatusOk;
}

StatusCode TFmMain::HoldDataFolder(const TGlobEnv& env) {
  const std::string& folder = env.DataDir;
  // The folder already held keeps its lock, for example when another configuration uses the same
  // data folder.
  if (!heldDataFolder_.empty() && platform::IsSameFolder(folder, heldDataFolder_)) return kStatusOk;
  std::unique_ptr<platform::FileLock> lock;
  // A lock is taken only for an existing folder other than the program folder, which has its own
  // lock taken at start.
  if (platform::DirectoryExists(folder) && !platform::IsSameFolder(folder, Env->Drive + Env->Dir)) {
    lock = std::make_unique<platform::FileLock>();
    // On failure the previous lock stays held and the status is returned.
    if (StatusCode status = TakeWorkFolderLock(*lock, folder + "/", kProgramName); status != kStatusOk) return status;
  }
  dataFolderLock_ = std::move(lock);
  // Without a lock, nothing is recorded as held, so the next call tries again.
  heldDataFolder_ = dataFolderLock_ != nullptr ? folder : std::string();
  return kStatusOk;
}

StatusCode TFmMain::SaveSettings(const std::string& path) {
  const WindowPlacement window{x(), y(), width(), height()};
  return viewer::SaveSettings(path, *Env, window);
}

void TFmMain::ShowCaption() {
  // Without a configuration name, the plain caption set at start remains.
  if (Env->CfgName.empty()) return;
  setWindowTitle(Text(kIdCaption) + QStringLiteral(" - [ ") + QString::fromStdString(Env->CfgName) +
                 QStringLiteral(" ]"));
}

void TFmMain::ApplyModeToActions() {
  // The New cycle action is hidden in service mode.
  acNewCycle->setVisible(!Env->ServiceMode);
}

void TFmMain::OpenLogFile() {
  const std::string file = Env->Dir + kLogFileName;
  // An existing log is appended to; otherwise a new one is created with its title.
  if (platform::FileExists(file)) {
    LogOpen(file, MessageText(kIdLogTitle), true);
  } else {
    LogCreate(file, MessageText(kIdLogTitle), true);
  }
}

ProcessingHooks TFmMain::MakeHooks() {
  ProcessingHooks hooks;
  hooks.showStep = [this](const std::string& number, const std::string& text) {
    sbAppStatus->SetPanelText(0, QString::fromStdString(number));
    sbAppStatus->SetPanelText(1, QString::fromStdString(text));
  };
  hooks.setTrayImage = [this](int image) { SetTrayImage(image); };
  hooks.endApplication = [this] { AcEndExecute(); };
  // Hooks given through surroundings_ take the place of the desktop defaults here and below.
  hooks.openReport = surroundings_.openReport ? surroundings_.openReport
                                              : std::function<bool(const std::string&)>(OpenReportOnDesktop);
  // The newest message window replaces the one before.
  hooks.startProgram = surroundings_.startProgram ? surroundings_.startProgram
                                                  : [this](const std::string& program,
                                                           const std::vector<std::string>& arguments) {
                                                      std::vector<std::string> argv{program};
                                                      argv.insert(argv.end(), arguments.begin(), arguments.end());
                                                      // The program comes first in argv and its arguments
                                                      // follow it.
                                                      return messageWindow_.Start(argv);
                                                    };
  hooks.shownMessage = [this] {
    const std::vector<std::string> arguments = messageWindow_.RunningArguments();
    // The first argument after the program is the message shown, or empty when no window runs.
    return arguments.size() >= 2 ? arguments[1] : std::string();
  };
  hooks.debugViewFile = [this](const std::string& path) { DebugViewFile(path); };
  hooks.pumpMessages = [] { QCoreApplication::processEvents(); };
  // A termination signal is seen between data files also while no message is handled.
  hooks.closeRequested = [] { return platform::ProcessEndRequested(); };
  hooks.attendedOperator = &boxes_;
  return hooks;
}

void TFmMain::StartProcessing() {
  if (Env->LogMode) OpenLogFile();
  ApplyModeToActions();
  ShowCaption();
  Machine = std::make_unique<TStateMachine>(kMachineStates, &boxes_);
  // The machine's states are added by AddStates.
  Machine->SetEnabled(false);  // no step before the start message
  Processing = std::make_unique<TViewerProcessing>(*Env, *Machine, memoLog_.get(), MakeHooks(),
                                                   surroundings_.reportWriter ? surroundings_.reportWriter()
                                                                              : MakeOfficeReportWriter());
  const int status = Processing->AddStates();
  // On success, MSG_START_TICK is posted. On failure, the status is logged and shown, EndRequested
  // is set and MSG_START_FAILED is posted.
  if (status == 0) {
    platform::PostFormMessage(this, MSG_START_TICK);
    return;
  }
  LogEvent(MessageText(status), memoLog_.get());
  ShowMessageId(status);
  EndRequested = true;
  platform::PostFormMessage(this, MSG_START_FAILED);
}

void TFmMain::StopProcessing() {
  // The timer stops first so that no tick reaches objects being freed. The processing goes before
  // the machine it was given.
  MachineTimer->stop();
  // The processing ends what its pass kept running (the office) before the machine goes.
  Processing.reset();
  Machine.reset();
}

void TFmMain::MachineTimerTimer() {
  // Ticks before StartProcessing or after StopProcessing do nothing.
  if (Machine == nullptr) return;
  Machine->OnTick();
  // The machine may have been deleted while its step pumped messages (the program ending).
  if (Machine != nullptr && !Machine->TimerRunning()) MachineTimer->stop();
}

void TFmMain::SetTrayImage(int image) {
  // Any value other than 1 shows the idle image.
  trayImage_ = image == 1 ? 1 : 0;
  if (TrayIcon != nullptr) TrayIcon->setIcon(ILTray[trayImage_]);
}

void TFmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TFmMain::FormResize() {
  // The footer panels are recomputed from the form's width on every resize.
  const FooterWidths w = ComputeFooterWidths(width(), kFooterMargin, 0);
  SbFooter->SetPanelWidth(0, w.hint);
  SbFooter->SetPanelWidth(1, w.maker);
  SbFooter->SetPanelWidth(2, w.version);
  SbFooter->SetPanelWidth(3, w.gap);
}

void TFmMain::OnAppHint(const QString& hint) { SbFooter->SetPanelText(0, hint); }

}  // namespace viewer
