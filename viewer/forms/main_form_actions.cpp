// The main form's window messages, its close rules and the handlers of its actions.
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt/form_message.h"
#include "shared/catalog_messages.h"
#include "shared/event_log.h"
#include "shared/frame_messages.h"
#include "shared/ui/frame_actions.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/forms/debug_page.h"
#include "viewer/forms/main_form.h"
#include "viewer/forms/options_dialog.h"
#include "viewer/forms/recent_files_menu.h"

namespace viewer {

namespace {
constexpr int kIdCaption = 63011;
constexpr int kIdAppTitle = 63012;
constexpr int kIdEnvironmentOpened = 45290;
constexpr int kIdOperationStatus = 45280;
constexpr int kIdOverwrite = 45300;
constexpr const char* kSettingsFolder = "DEFZORV";  // where Open starts looking

QString Text(int id) { return QString::fromStdString(MessageText(id)); }

// The file dialogs' filter: "Arquivo de configuração (*.kvf)".
QString SettingsFileFilter() { return QStringLiteral("Arquivo de configuração (*.kvf)"); }
}  // namespace

bool TFmMain::event(QEvent* event) {
  if (RouteFrameEvent(*this, event)) return true;
  return QMainWindow::event(event);
}

void TFmMain::WndProc(std::uint32_t msg, std::uintptr_t, std::intptr_t lParam) {
  switch (msg) {
    case MSG_OPEN_FILE:
      if (lParam == 0) break;
      if (StatusCode status = LoadConfiguration(reinterpret_cast<const char*>(lParam)); status != kStatusOk)
        ShowMessageId(status);
      break;
    case MSG_START_TICK:
      LogEvent(MessageText(kIdEnvironmentOpened), memoLog_.get());
      if (!Env->ServiceMode) {
        AcRestoreAppExecute();
      } else if (!(surroundings_.trayAvailable ? surroundings_.trayAvailable()
                                               : QSystemTrayIcon::isSystemTrayAvailable())) {
        // No notification area to reach the program through: the window stays at hand.
        showMinimized();
      }
      if (Machine != nullptr) {
        Machine->SetEnabled(true);
        MachineTimer->start();
      }
      break;
    case MSG_START_FAILED:
      close();
      break;
    default:
      break;
  }
}

void TFmMain::closeEvent(QCloseEvent* event) {
  if (debugViewActive_) {
    // The record view runs inside a processing step: it is left first, and the close is
    // carried out when the step has returned.
    debugViewAbort_ = true;
    closeAfterDebugView_ = true;
    event->ignore();
    return;
  }
  if (!EndRequested && Env != nullptr && Env->ServiceMode) {
    SetTrayImage(0);
    event->ignore();
    return;
  }
  event->accept();
  // A pass in progress ends after its data file in progress.
  if (Processing != nullptr) Processing->EndAfterCurrentFile();
  // Also when the window is hidden (service mode), closing it ends the program.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

StatusCode TFmMain::LoadConfiguration(const std::string& path) {
  const StatusCode status = viewer::LoadConfiguration(path, *Env, boxes_, HoldingDataFolder());
  if (status == kStatusOk) ConfigurationLoaded(path);
  return status;
}

SettingsAcceptance TFmMain::HoldingDataFolder() {
  return [this](const TGlobEnv& loaded) { return HoldDataFolder(loaded); };
}

void TFmMain::ConfigurationLoaded(const std::string& path) {
  ShowCaption();
  platform::SetApplicationTitle(MessageText(kIdAppTitle) + " [" + Env->CfgName + "]");
  if (NameList != nullptr) NameList->AddFile(path);
}

std::string TFmMain::PickSettingsFile(bool save, const std::string& folder, const std::string& name) {
  if (surroundings_.pickSettingsFile) return surroundings_.pickSettingsFile(save, folder, name);
  QFileDialog dialog(this, QString(), QString::fromStdString(folder), SettingsFileFilter());
  dialog.setDefaultSuffix(QStringLiteral("kvf"));
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The overwrite question is the program's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (!name.empty()) dialog.selectFile(QString::fromStdString(name));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void TFmMain::AcOpenExecute() {
  const std::string path = PickSettingsFile(false, Env->Dir + kSettingsFolder, Env->CfgName);
  if (path.empty()) return;
  if (StatusCode status = LoadConfiguration(path); status != kStatusOk) ShowMessageId(status);
}

void TFmMain::AcSaveAsExecute() {
  const std::string path = PickSettingsFile(true, Env->Dir, std::string());
  if (path.empty()) return;
  if (platform::FileExists(path) && ShowMessageId(kIdOverwrite) != mrYes) return;
  // The settings in use go into the start-up file, which is copied to the chosen one and loaded
  // from there.
  if (StatusCode status = SaveConfigurationAs(path, *Env, boxes_, HoldingDataFolder()); status != kStatusOk) {
    ShowMessageId(status);
    return;
  }
  ConfigurationLoaded(path);
}

void TFmMain::AcEndExecute() {
  EndRequested = true;
  close();
}

void TFmMain::AcRestoreAppExecute() {
  showNormal();
  raise();
  activateWindow();
}

void TFmMain::acPropertiesExecute() {
  const bool serviceMode = Env->ServiceMode;
  const bool logMode = Env->LogMode;
  {
    TfmOptions options(this, Env->SettingsPath);
    options.exec();
  }
  if (!serviceMode && Env->ServiceMode && Machine != nullptr) Machine->Reset();
  if (!logMode && Env->LogMode) OpenLogFile();
  ApplyModeToActions();
  PageControl1->setTabVisible(PageControl1->indexOf(tsDebug), Env->DebugMode);
}

void TFmMain::acClearLogExecute() { Memo1->clear(); }

void TFmMain::acNewCycleExecute() {
  if (Machine != nullptr) Machine->Reset();
}

void TFmMain::acStatusExecute() {
  std::vector<std::string> lines;
  if (Machine != nullptr) Machine->StatusReport(lines);
  Memo1->appendPlainText(QString());
  Memo1->appendPlainText(Text(kIdOperationStatus));
  Memo1->appendPlainText(QString());
  for (const std::string& line : lines) Memo1->appendPlainText(QString::fromStdString(line));
}

void TFmMain::AcInfoExecute() { ShowAboutBox(this); }

void TFmMain::AcZorvWebExecute() { OpenMakerWebSite(); }

void TFmMain::AcMailExecute() { MailMaker(); }

}  // namespace viewer
