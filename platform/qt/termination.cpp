#include "platform/qt/termination.h"

#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>
#include <QPointer>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/end_request.h"

namespace platform {

namespace {

int g_wakeFds[2] = {-1, -1};
QPointer<QSocketNotifier> g_notifier;

void WakeUiThread(int) {
  // Work that keeps the UI thread from its event loop sees the request at once.
  RequestProcessEnd();
  const char byte = 1;
  // Only async-signal-safe calls here; a full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t written = ::write(g_wakeFds[1], &byte, 1);
}

}  // namespace

void OnTerminationRequest(QObject* context, std::function<void()> request) {
  if (g_wakeFds[0] < 0) {
    if (::pipe2(g_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = WakeUiThread;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
  }
  delete g_notifier.data();
  auto* notifier = new QSocketNotifier(g_wakeFds[0], QSocketNotifier::Read, context);
  g_notifier = notifier;
  // The request belongs to the program of `context`: it goes with it.
  QObject::connect(notifier, &QObject::destroyed, [] { ForgetProcessEndRequest(); });
  QObject::connect(notifier, &QSocketNotifier::activated, context, [request] {
    char bytes[16];
    while (::read(g_wakeFds[0], bytes, sizeof bytes) > 0) {
    }
    if (request) request();
  });
  // The end of the session: the session manager asks before it ends the process.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app != nullptr) {
    QObject::connect(app, &QGuiApplication::commitDataRequest, notifier, [request](QSessionManager&) {
      RequestProcessEnd();
      if (request) request();
    }, Qt::DirectConnection);
  }
}

}  // namespace platform
