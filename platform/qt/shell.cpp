#include "platform/qt/shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/child_process.h"

namespace platform {

bool ShellOpen(const std::string& target) {
  QString t = QString::fromStdString(target);
  QUrl url = t.contains(QStringLiteral("://")) || t.startsWith(QStringLiteral("mailto:"))
                 ? QUrl(t)
                 : QUrl::fromLocalFile(t);
  return QDesktopServices::openUrl(url);
}

bool OpenDocument(const std::string& path, std::string* output, unsigned verdictMs) {
  // Its exit status is the only sign of a failure (no program for the document); a request to
  // the desktop would succeed as soon as the opener starts.
  const HandOffResult result = RunHandOff({"xdg-open", path}, verdictMs, [] {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  if (output != nullptr) *output = result.output;
  return result.started && (!result.ended || result.exitStatus == 0);
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  QStringList args;
  for (const auto& a : arguments) args << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(program), args);
}

}  // namespace platform
