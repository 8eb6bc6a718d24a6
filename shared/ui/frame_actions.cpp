/*
 * Carries out the main-form actions both programs share. A failed shell open falls back to a
 * catalog error message, and the footer text is printed from a catalog format. The About box is
 * reached through a function pointer that the program installs before any form calls ShowAboutBox.
 */
#include "shared/ui/frame_actions.h"

#include <QEvent>
#include <QStatusTipEvent>
#include <cstdio>

#include "platform/qt/shell.h"
#include "shared/catalog_messages.h"

namespace {

constexpr int kIdWebAddress = 63022;
constexpr int kIdMailAddress = 63021;
constexpr int kIdWebFailed = 30002;
constexpr int kIdMailFailed = 30003;
constexpr int kIdVersionFormat = 30008;

// Stays null until InstallAboutBox runs; until then ShowAboutBox does nothing.
AboutBoxFunction g_aboutBox = nullptr;

}  // namespace

void OpenMakerWebSite() {
  if (!platform::ShellOpen(MessageText(kIdWebAddress))) ShowMessageId(kIdWebFailed);
}

void MailMaker() {
  if (!platform::ShellOpen("mailto:" + MessageText(kIdMailAddress))) ShowMessageId(kIdMailFailed);
}

QString FooterVersionText() {
  char version[128];
  std::snprintf(version, sizeof version, MessageText(kIdVersionFormat).c_str(), 1, 2, 3, ' ');
  return QString::fromStdString(version);
}

bool IsHintEvent(QEvent* event, QString& hint) {
  if (event->type() != QEvent::StatusTip) return false;
  hint = static_cast<QStatusTipEvent*>(event)->tip();
  return true;
}

void InstallAboutBox(AboutBoxFunction show) { g_aboutBox = show; }

void ShowAboutBox(QWidget* owner) {
  if (g_aboutBox != nullptr) g_aboutBox(owner);
}
