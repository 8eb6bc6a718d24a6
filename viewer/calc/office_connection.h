#pragma once
#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include "viewer/calc/call_watchdog.h"
#include "viewer/calc/office_limits.h"

// One private office process and the UNO connection to it. The office runs headless with a
// profile folder and a pipe of its own, so it shares nothing with an office the user runs.
// Every call into it goes through Call(), which bounds its time: a call that runs out of time
// ends the office (and everything it started), and so does a lost connection. Once ended,
// the connection stays dead; the owner starts a new one when it wants to go on.
class OfficeConnection {
 public:
  OfficeConnection();
  ~OfficeConnection();  // ends the office when it is still running; never throws
  OfficeConnection(const OfficeConnection&) = delete;
  OfficeConnection& operator=(const OfficeConnection&) = delete;

  // Starts the office and connects to its desktop. False when either fails; nothing is then
  // left running.
  bool Start(const std::string& officeProgram, const OfficeLimits& limits);

  // Runs `call` under the time limit. False when it threw, ran out of time or the office went
  // away meanwhile; in the last two cases the office is ended and Alive() turns false.
  template <class F>
  bool Call(unsigned limitMs, F&& call) {
    if (!alive_) return false;
    watchdog_.Arm(limitMs);
    bool ok = false;
    try {
      call();
      ok = true;
    } catch (const css::uno::Exception&) {
    } catch (const std::exception&) {
    }
    bool expired = watchdog_.Disarm();
    if (expired || !ProcessRunning()) {
      End();
      return false;
    }
    return ok;
  }

  // Closes every document without saving, asks the office to end, and makes sure it has:
  // the process is reaped (killed when it does not end in time) and its profile removed.
  void Quit();

  bool Alive() const { return alive_; }
  const css::uno::Reference<css::frame::XDesktop2>& Desktop() const { return desktop_; }
  // The office's own component context, for making objects inside the office.
  const css::uno::Reference<css::uno::XComponentContext>& Context() const { return context_; }
  pid_t ProcessId() const { return pid_; }
  const OfficeLimits& Limits() const { return limits_; }

 private:
  bool ProcessRunning() const;
  bool Connect(const std::string& pipeName);
  void End();  // kills and reaps the process, drops the desktop, removes the profile

  OfficeLimits limits_;
  pid_t pid_ = 0;
  std::atomic<pid_t> pidForWatchdog_{0};  // read by the watchdog's thread
  bool alive_ = false;
  std::string profileFolder_;
  std::vector<std::string> pipeFiles_;  // removed once the office has ended
  css::uno::Reference<css::frame::XDesktop2> desktop_;
  css::uno::Reference<css::uno::XComponentContext> context_;
  CallWatchdog watchdog_;
};
