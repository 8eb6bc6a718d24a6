/*
 * Routes SIGTERM, SIGINT, SIGHUP and the session manager's commitDataRequest to one stored
 * handler. The signal handler only writes a byte into a socket pair, and a QSocketNotifier on the
 * other end drains it on the UI thread and calls Deliver. Deliver skips the handler once the
 * receiver has been destroyed. The pair, notifier and signal actions are set up only on the first
 * successful call.
 */
#include "platform/qt/end_request.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <cerrno>

namespace platform {

namespace {

// The signal handler only writes a byte into this pair; the UI thread reads it.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  // write may change errno while the interrupted code is relying on it, so it is put back before
  // returning.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

struct EndRequestState {
  QPointer<QObject> receiver;
  std::function<void()> handler;
  QSocketNotifier* notifier = nullptr;
  QMetaObject::Connection session;
};

EndRequestState& State() {
  static EndRequestState state;
  return state;
}

void Deliver() {
  EndRequestState& state = State();
  if (state.receiver != nullptr && state.handler) state.handler();
}

}  // namespace

void OnEndRequest(QObject* receiver, std::function<void()> handler) {
  EndRequestState& state = State();
  state.receiver = receiver;
  state.handler = std::move(handler);
  if (g_pipe[0] < 0) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    state.notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(state.notifier, &QSocketNotifier::activated, [] {
      char bytes[16];
      // The socket is non-blocking, so this reads until it is empty, and several signals that
      // arrive close together lead to one delivery.
      while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
      }
      Deliver();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
  }
  // The connection is made only once, and later calls only replace the handler that Deliver reads.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app != nullptr && !state.session) {
    // The session ends: the window closes as if the user had closed it, before the session
    // manager ends the process.
    state.session = QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                                     [](QSessionManager&) { Deliver(); }, Qt::DirectConnection);
  }
}

}  // namespace platform
