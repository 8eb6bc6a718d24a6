#pragma once
#include <functional>

class QObject;

namespace platform {

// Calls `request` on the UI thread when the process is asked to end (SIGTERM, SIGINT or
// SIGHUP, or the end of the desktop session), so that the program closes as its own command would. The signal only wakes the
// UI thread; `request` runs from its event loop while `context` exists. At once, it also sets
// the process's end request (platform/end_request.h), which work that runs without the event
// loop looks at; the request is forgotten when `context` goes. One handler per
// process: a later call replaces the earlier one.
void OnTerminationRequest(QObject* context, std::function<void()> request);

}  // namespace platform
