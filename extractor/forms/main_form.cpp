#include "extractor/forms/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "extractor/core/acquisition_states.h"
#include "extractor/core/extractor_settings.h"
#include "extractor/core/window_messages.h"
#include "comm/port/mpl_com_port.h"
#include "extractor/forms/modal_close_gate.h"
#include "extractor/forms/zorv_mox_port.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt/form_message.h"
#include "platform/qt/termination.h"
#include "shared/catalog_messages.h"
#include "shared/event_log.h"
#include "shared/footer_layout.h"
#include "shared/program_instance.h"
#include "shared/settings_file_choice.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/form_translation.h"
#include "shared/ui/frame_actions.h"
#include "shared/ui/frame_menus.h"
#include "shared/ui/status_bar.h"
#include "shared/ui/traffic_light.h"

namespace extractor {

namespace {

// Catalog ids of the texts the form sets itself.
constexpr int kIdIconFile = 63000;
constexpr int kIdMakerName = 63010;
constexpr int kIdCaption = 63011;
constexpr int kIdAppTitle = 63012;
constexpr int kIdContact = 63020;
constexpr int kIdWebAddress = 63022;
constexpr int kIdUndefinedServer = 40406;
constexpr int kIdUndefinedConnection = 40407;
constexpr int kIdMachineInvalid = 40504;

constexpr int kFooterHeight = 24;
// The footer has the form's width less the frame; the two lamps sit over its right end.
constexpr int kFooterMargin = 12;
constexpr int kLampsWidth = 42;
constexpr int kTickMs = 1000;

QString Text(int id) { return QString::fromStdString(MessageText(id)); }

// The tick's pace: K7T_TICK_MS sets another for tests that run whole cycles in a real process.
int TickMs() {
  const char* pace = std::getenv("K7T_TICK_MS");
  const int ms = pace != nullptr ? std::atoi(pace) : 0;
  return ms > 0 ? ms : kTickMs;
}

}  // namespace

TFmMain::TFmMain(const std::vector<std::string>& arguments, QWidget* owner) : QMainWindow(owner) {
  ClosePending = false;
  StartStatus = 0;
  Env = GlobEnv();
  ModalGate = new TModalCloseGate(this);

  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  setFont(font);
  resize(651, 319);
  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildClientArea();
  GlobalTick = new QTimer(this);
  GlobalTick->setInterval(TickMs());
  connect(GlobalTick, &QTimer::timeout, this, &TFmMain::GlobalTickTimer);

  TranslateForm();

  SbFooter->setFixedHeight(kFooterHeight);
  for (QAction* hidden : {AcPreview, AcPrint, AcPrintConfig, AcPrintSetup}) hidden->setVisible(false);
  ToolBar1->setVisible(true);
  PortClosing = false;
  PlaceProgressBar();

  FormCreate(arguments);
}

TFmMain::~TFmMain() {
  FormDestroy();
  FreeGlobEnv();
  Env = nullptr;
}

void TFmMain::BuildActions() {
  AlMAction = new QObject(this);
  AlMAction->setObjectName(QStringLiteral("AlMAction"));
  static_cast<FrameActions&>(*this) = MakeFrameActions(AlMAction);
  // The extractor's own; design-time captions are Portuguese, the catalog replaces them at start.
  acOptions = MakeFrameAction(AlMAction, "acOptions", 45040, "Propriedades");
  acPcComCfg = MakeFrameAction(AlMAction, "acPcComCfg", 45041, "Configuração da comunicação");
  acComTest = MakeFrameAction(AlMAction, "acComTest", 45042, "Teste de comunicação");
  acReport = MakeFrameAction(AlMAction, "acReport", 45043, "Gerar relatório");
  acMacFile = MakeFrameAction(AlMAction, "acMacFile", 45044, "Enviar parâmetros");
  acTest = MakeFrameAction(AlMAction, "acTest", 45045, "Dump da FIFO");
  acMoveData = MakeFrameAction(AlMAction, "acMoveData", 45046, "Mover dados");
  acAcquire = MakeFrameAction(AlMAction, "acAcquire", 45047, "Coletar dados");

  for (QAction* hidden : {AcNew, AcOpen, AcSave, AcSaveAs, acPcComCfg, AcHelp}) hidden->setVisible(false);
  acPcComCfg->setEnabled(false);  // the settings may enable it
  acMacFile->setVisible(false);   // the settings may show it
  acMacFile->setEnabled(false);   // until the station answers
  acTest->setVisible(false);      // the settings may show it
  acAcquire->setCheckable(true);
  acAcquire->setEnabled(false);   // until the cycle waits for the start

  ConnectFrameActions(*this, this);
  connect(acOptions, &QAction::triggered, this, &TFmMain::acOptionsExecute);
  connect(acPcComCfg, &QAction::triggered, this, &TFmMain::acPcComCfgExecute);
  connect(acComTest, &QAction::triggered, this, &TFmMain::acComTestExecute);
  connect(acMacFile, &QAction::triggered, this, &TFmMain::acMacFileExecute);
  connect(acTest, &QAction::triggered, this, &TFmMain::acTestExecute);
  connect(acMoveData, &QAction::triggered, this, &TFmMain::acMoveDataExecute);
  connect(acAcquire, &QAction::triggered, this, &TFmMain::acAcquireExecute);
}

void TFmMain::BuildMenus() { BuildFrameMenus(this, *this, {acOptions, acPcComCfg, acComTest, acTest}, *this); }

void TFmMain::BuildToolBar() {
  ToolBar1 = AddFrameToolBar(this);

  ToolButton5 = new QAction(QStringLiteral("Teste Interno"), ToolBar1);
  ToolButton5->setObjectName(QStringLiteral("ToolButton5"));
  SetComponentTag(ToolButton5, 45048);
  ToolButton5->setVisible(false);
  connect(ToolButton5, &QAction::triggered, this, &TFmMain::ToolButton5Click);

  auto addButton = [this](QAction* action, const char* name) {
    ToolBar1->addAction(action);
    if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(action))) {
      button->setObjectName(QString::fromLatin1(name));
      button->setMinimumSize(109, 43);
    }
  };
  // The images of the buttons (and of the same actions in the menus).
  const struct {
    QAction* action;
    QStyle::StandardPixmap pixmap;
  } images[] = {{acAcquire, QStyle::SP_MediaPlay},
                {acMoveData, QStyle::SP_ArrowForward},
                {acMacFile, QStyle::SP_DialogSaveButton},
                {acOptions, QStyle::SP_FileDialogDetailedView},
                {ToolButton5, QStyle::SP_FileIcon}};
  for (const auto& image : images) image.action->setIcon(style()->standardIcon(image.pixmap));
  ToolBar1->setIconSize(QSize(20, 20));

  addButton(acAcquire, "tbExecute");
  ToolBar1->addSeparator();
  addButton(acMoveData, "ToolButton6");
  addButton(acMacFile, "ToolButton4");
  ToolBar1->addSeparator();
  addButton(acOptions, "ToolButton2");
  addButton(ToolButton5, "ToolButton5");
}

void TFmMain::BuildClientArea() {
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Memo1 = new QPlainTextEdit(client);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(12);
  Memo1->setFont(mono);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoLog_ = MemoLog(Memo1);
  layout->addWidget(Memo1, 1);

  sbAppStatus = new StatusBar(client);
  sbAppStatus->setObjectName(QStringLiteral("sbAppStatus"));
  sbAppStatus->SetSizeGrip(false);
  for (int width : {150, 120, 100, 100, 100}) sbAppStatus->AddPanel(width, Qt::AlignCenter);
  layout->addWidget(sbAppStatus);

  SbFooter = new StatusBar(client);
  SbFooter->setObjectName(QStringLiteral("SbFooter"));
  SbFooter->SetSizeGrip(false);
  SbFooter->AddPanel(0);                                    // hint and progress line
  SbFooter->AddPanel(110);                                  // maker name
  SbFooter->AddPanel(110);                                  // version
  SbFooter->AddPanel(13, Qt::AlignLeft, StatusBar::Bevel::None);  // gap under the lamps
  SbFooter->installEventFilter(this);
  layout->addWidget(SbFooter);

  ProgressBar1 = new QProgressBar(client);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));

  footerTimer_ = new QTimer(this);
  footerTimer_->setSingleShot(true);
  connect(footerTimer_, &QTimer::timeout, this, &TFmMain::ShowFooterText);

  setCentralWidget(client);
}

StatusCode TFmMain::TranslateForm() { return ::TranslateForm(this); }

void TFmMain::PlaceProgressBar() {
  ProgressBar1->setParent(SbFooter);
  ProgressBar1->setGeometry(1, 2, SbFooter->width() + 4, SbFooter->height() - 2);
  ProgressBar1->hide();
}

TTrafficLight* TFmMain::MakeLamp(int hintId) {
  auto* lamp = new TTrafficLight(SbFooter);
  SetComponentHint(lamp, Text(hintId));
  lamp->SetTrafficLight(st1Cinza);
  lamp->move(lamp->x(), (SbFooter->height() - lamp->height()) / 2);
  lamp->show();
  return lamp;
}

void TFmMain::FormCreate(const std::vector<std::string>& arguments) {
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

  Env->Drive.clear();
  Env->Dir = platform::ProgramFolder();

  setWindowTitle(Text(kIdCaption));
  platform::SetApplicationTitle(MessageText(kIdAppTitle));
  // A missing icon leaves the default one; it is no reason to stop the start.
  const QString iconPath = QString::fromStdString(Env->Drive + Env->Dir + MessageText(kIdIconFile));
  if (QFile::exists(iconPath)) {
    QIcon icon(iconPath);
    if (!icon.isNull()) {
      setWindowIcon(icon);
      if (qApp != nullptr) QApplication::setWindowIcon(icon);
    }
  }

  LinkLight = MakeLamp(kIdUndefinedConnection);
  ServerLight = MakeLamp(kIdUndefinedServer);
  PlaceLamps();

  SbFooter->SetPanelText(2, FooterVersionText());
  SbFooter->SetPanelText(1, Text(kIdMakerName));
  AcZorvWeb->setText(Text(kIdWebAddress));
  AcMail->setText(Text(kIdContact));

  SettingsFileChoice choice = ChooseSettingsFile(arguments, Env->Dir, Env->LangId);
  // A first argument that names no settings file is reported, then the default file is used.
  if (choice.argumentStatus != kStatusOk) ShowMessageId(choice.argumentStatus);
  Env->SettingsPath = choice.path;

  StartStatus = LoadSettings(Env->SettingsPath);
  if (StartStatus != kStatusOk) {
    ShowMessageId(StartStatus);
    AbortStart();
    // The program ends: no acquisition and no port for the moments it still runs.
    return;
  }
  // Before the port or anything else reads the communication file: a search cut short left its
  // rate there.
  PutBaudSearchBackupBack();
  StartAcquisition();
  platform::PostFormMessage(this, MSG_OPEN_PORT);
}

void TFmMain::AbortStart() {
  // Ends the message loop once the messages already posted are handled.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TFmMain::FormDestroy() {
  if (StartStatus != kStatusOk) return;
  StopAcquisition();
  // The application may end without a close of the window; the port is closed all the same.
  ClosePort();
  // Settings that cannot be written back are not lost without a word; the file keeps what it held.
  if (StatusCode status = SaveSettings(Env->SettingsPath); status != kStatusOk) TellAtEnd(status);
}

void TFmMain::TellAtEnd(StatusCode status) {
  // The end may come from a shutdown or a service stop with nobody at the screen: told in the
  // log, on the standard error and in a box that waits for no answer, and a further request to
  // end closes the box at once.
  const std::string raw = BuildMessageText(status, 0, -1);
  int kind = mkNone;
  LogEvent(LocalizeMessage(raw, kind, -1), nullptr);
  platform::OnTerminationRequest(this, [] { QApplication::closeAllWindows(); });
  SayAtStart(raw);
}

StatusCode TFmMain::LoadSettings(const std::string& path) {
  WindowPlacement window;
  ActionSwitches switches;
  StatusCode status = extractor::LoadSettings(path, *Env, window, switches, boxes_);
  if (status != kStatusOk) return status;
  // A stored size far beyond the screen would cost its pixels in memory: cut to the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    const QRect desktop = screen->availableVirtualGeometry();
    window = ClampWindowToScreen(window, desktop.width(), desktop.height());
  }
  move(window.left, window.top);
  resize(window.width, window.height);
  acMacFile->setVisible(switches.sendParameters);
  acTest->setVisible(switches.fifoDump);
  acPcComCfg->setEnabled(switches.commSetup);
  return kStatusOk;
}

StatusCode TFmMain::SaveSettings(const std::string& path) {
  const WindowPlacement window{x(), y(), width(), height()};
  return extractor::SaveSettings(path, *Env, window);
}

void TFmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TFmMain::FormResize() {
  const FooterWidths w = ComputeFooterWidths(width(), kFooterMargin, kLampsWidth);
  SbFooter->SetPanelWidth(0, w.hint);
  SbFooter->SetPanelWidth(1, w.maker);
  SbFooter->SetPanelWidth(2, w.version);
  SbFooter->SetPanelWidth(3, w.gap);
  PlaceLamps();
}

void TFmMain::PlaceLamps() {
  // The lamps sit at the right end of the footer, whatever its width.
  if (LinkLight == nullptr || ServerLight == nullptr) return;
  LinkLight->move(SbFooter->width() - 20, LinkLight->y());
  ServerLight->move(LinkLight->x() - ServerLight->width() - 6, ServerLight->y());
}

bool TFmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SbFooter && event->type() == QEvent::Resize) PlaceLamps();
  return QMainWindow::eventFilter(watched, event);
}

void TFmMain::OnAppHint(const QString& hint) { SbFooter->SetPanelText(0, hint); }

void TFmMain::StartAcquisition() {
  Machine = std::make_unique<TStateMachine>(kAcquisitionStateCount);
  Cycle = std::make_unique<TAcquisitionCycle>(*Env, *this, *Machine);
  // The log file, the data folders and the note about data waiting to be handed over.
  Cycle->Prepare();
  if (const int status = InstallAcquisitionStates(*Machine, *Cycle); status != 0) {
    ShowMessageId(status);
    return;
  }
  platform::PostFormMessage(this, MSG_START_TICK);
}

void TFmMain::StopAcquisition() {
  // Records read and not yet written are not lost without a word.
  if (Cycle != nullptr) Cycle->Finish();
  Cycle.reset();
  Machine.reset();
}

void TFmMain::GlobalTickTimer() {
  if (Machine == nullptr || Machine->Busy()) return;
  if (Machine->Step() != 0) {
    GlobalTick->stop();
    ShowMessageId(kIdMachineInvalid);
    Machine->SetEnabled(false);
  }
  // A close asked for while the step ran goes on now that it is over.
  if (CloseAfterStep) {
    CloseAfterStep = false;
    close();
  }
}

void TFmMain::SetStatusText(int panel, const std::string& text) {
  sbAppStatus->SetPanelText(panel, QString::fromStdString(text));
}

void TFmMain::SetFooterText(const std::string& text) {
  footerText_ = QString::fromStdString(text);
  // The latest progress waits for the interval; a cleared line clears at once.
  if (text.empty() || !footerShown_.isValid() || footerShown_.hasExpired(kProgressIntervalMs)) ShowFooterText();
  else if (!footerTimer_->isActive())
    footerTimer_->start(static_cast<int>(std::max<qint64>(kProgressIntervalMs - footerShown_.elapsed(), 1)));
}

void TFmMain::ShowFooterText() {
  footerTimer_->stop();
  if (footerText_.isEmpty()) footerShown_.invalidate();
  else footerShown_.start();
  SbFooter->SetPanelText(0, footerText_);
}

void TFmMain::EnableAction(CycleAction action, bool on) {
  switch (action) {
    case CycleAction::Acquire: acAcquire->setEnabled(on); break;
    case CycleAction::MacFile: acMacFile->setEnabled(on); break;
    case CycleAction::ComTest: acComTest->setEnabled(on); break;
    case CycleAction::MoveData: acMoveData->setEnabled(on); break;
  }
}

bool TFmMain::AcquireChecked() const { return acAcquire->isChecked(); }

void TFmMain::SetAcquireChecked(bool on) { acAcquire->setChecked(on); }

TPlcRequests* TFmMain::ReadyPort() {
  if (Env->ComPort == nullptr || requests_ == nullptr || Env->ComPort->PortState() != PORT_READY) return nullptr;
  return requests_.get();
}

std::string TFmMain::PortFailure() {
  if (Env->ComPort == nullptr || Env->ComPort->PortState() != PORT_ERROR) return {};
  return Env->ComPort->LastErrorText();
}

void TFmMain::ProcessMessages() {
  if (eventsProcessed_.isValid() && !eventsProcessed_.hasExpired(kProgressIntervalMs)) return;
  eventsProcessed_.start();
  QCoreApplication::processEvents();
}

}  // namespace extractor
