#pragma once
#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include "platform/child_process.h"
#include "viewer/calc/call_watchdog.h"
#include "viewer/calc/office_limits.h"

// One private office process and the UNO connection to it. The office runs headless with a
// folder and a pipe of its own (profile, temporary files and a folder to save into), so it
// shares nothing with an office the user runs. Every call into it goes through Call(), which
// bounds its time: a call that runs out of time ends the office (and everything it started),
// and so does a lost connection or the end of the office's own process (the program that
// the launcher runs, watched in place of the launcher). Once ended, the connection stays
// dead; the owner starts a new one when it wants to go on. The office never outlives this
// process, however it ends. Once the program is asked to end (platform/end_request.h), a call
// in progress gets at most the ordinary call's limit, and a start stops trying to connect.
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
  // What the office said when a call failed is kept in LastError().
  template <class F>
  bool Call(unsigned limitMs, F&& call) {
    if (!alive_) return false;
    watchdog_.Arm(limitMs, limits_.callMs);
    bool ok = false;
    bool disposed = false;
    try {
      call();
      ok = true;
      lastError_.clear();
    } catch (const css::lang::DisposedException& e) {
      disposed = true;
      NoteError(e.Message);
    } catch (const css::uno::Exception& e) {
      NoteError(e.Message);
    } catch (const std::exception& e) {
      lastError_ = e.what();
    }
    // A dead connection and an object of the office that has gone both say "disposed";
    // only the first makes the office useless.
    const bool connectionLost = disposed && !Answers();
    const bool expired = watchdog_.Disarm();
    if (expired || connectionLost || !ProcessRunning()) {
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
  // The launcher's process id, which is also the id of the office's process group.
  pid_t ProcessId() const { return pid_; }
  const OfficeLimits& Limits() const { return limits_; }
  // A folder of this office alone for it to save into (and to leave its temporary files in);
  // it goes with the office. Empty when not running.
  const std::string& SaveFolder() const { return saveFolder_; }
  // The first line of what the office said when the last call failed; empty when it said
  // nothing or the call succeeded.
  const std::string& LastError() const { return lastError_; }

  // Removes what offices of processes that no longer run have left: their private folders
  // and their pipes. Runs once per process; later calls do nothing.
  static void RemoveLeftoversOfDeadRuns();

 private:
  bool ProcessRunning() const;
  // True when the connection still carries a call.
  bool Answers();
  bool Connect(const std::string& pipeName);
  void End();  // kills and reaps the process, drops the desktop, removes the private folder
  void NoteError(const rtl::OUString& message);

  OfficeLimits limits_;
  pid_t pid_ = 0;
  std::atomic<pid_t> pidForWatchdog_{0};  // read by the watchdog's thread
  bool alive_ = false;
  platform::ProcessWatch office_;  // the office's own process, once connected
  platform::GroupGuard guard_;     // ends the office when this process ends
  std::string privateFolder_;
  std::string saveFolder_;
  std::string lastError_;
  std::vector<std::string> pipeFiles_;  // removed once the office has ended
  css::uno::Reference<css::frame::XDesktop2> desktop_;
  css::uno::Reference<css::uno::XComponentContext> context_;
  CallWatchdog watchdog_;
};
