#pragma once
#include <QObject>
#include <functional>

namespace platform {

// Calls `handler` on the UI thread whenever the program is asked to end from outside its
// window: SIGTERM, SIGINT and SIGHUP, and the end of the desktop session. The handler runs
// in the context of `receiver` and no longer once it is gone. One set of handlers per process;
// a later call replaces the earlier handler.
void OnEndRequest(QObject* receiver, std::function<void()> handler);

}  // namespace platform
