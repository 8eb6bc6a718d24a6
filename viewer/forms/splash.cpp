#include "viewer/forms/splash.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QSplashScreen>
#include <QTimer>

namespace viewer {

namespace {
QPointer<QSplashScreen> g_splash;
}

void ShowSplash(const std::string& path) {
  const QPixmap picture(QString::fromStdString(path));
  if (picture.isNull()) return;
  g_splash = new QSplashScreen(picture);
  g_splash->setAttribute(Qt::WA_DeleteOnClose);
  g_splash->show();
  QCoreApplication::processEvents();
}

void CloseSplash(int ms) {
  if (g_splash == nullptr) return;
  // The program does not freeze meanwhile: the splash simply goes when the time is up.
  QTimer::singleShot(ms, g_splash.data(), &QWidget::close);
}

}  // namespace viewer
