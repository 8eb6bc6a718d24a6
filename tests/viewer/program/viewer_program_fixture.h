#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace viewer_test {

// The real K7T_Viewer run as a child process (offscreen, English) against a program folder of
// its own under a temporary folder: the build's default settings with the collect and report
// folders pointed into it, the template, the message window program, and the data, back-up
// and error folders the settings name. The program runs in service mode with its log on.
class ViewerProgram {
 public:
  // `settings` are more "KEY=value" lines of the application section; they replace the
  // default's lines of the same keys.
  explicit ViewerProgram(const std::vector<std::string>& settings = {});
  ~ViewerProgram();  // ends the program and every message window of the folder
  ViewerProgram(const ViewerProgram&) = delete;
  ViewerProgram& operator=(const ViewerProgram&) = delete;

  // Rewrites the settings file with `settings` over the defaults (before a start).
  void WriteSettings(const std::vector<std::string>& settings);

  // Starts the program; false when it could not be started.
  bool Start();
  // Starts it as Start does, its standard error kept for StandardError().
  bool StartKeepingStandardError();
  // What the program wrote on its standard error (started by StartKeepingStandardError).
  std::string StandardError() const;
  // Waits until the program has opened its environment (its processing runs and a close is
  // heard); false when it ended or the bound passed first.
  bool WaitRunning();
  // Waits until `done` holds while the program runs; false when it ended or the bound passed.
  bool WaitFor(const std::function<bool()>& done);
  // Sends a signal to the program.
  void Signal(int signal) const;
  // Waits for the end of the program and reaps it: its wait status, -1 when it did not end
  // within the bound.
  int WaitExit();
  // Kills the program at once (SIGKILL) and reaps it.
  void Kill();
  pid_t Pid() const { return pid_; }

  // The processes the program started and that still run (the office's launcher among them).
  std::vector<pid_t> Children() const;
  // The running K7TMessager processes started from this program folder.
  std::vector<pid_t> MessageWindows() const;
  // The message text a message window shows (its second argument).
  static std::string MessageOf(pid_t window);

  std::string Collect(const std::string& name = {}) const { return collect_ + name; }
  std::string Reports(const std::string& name = {}) const { return reports_ + name; }
  std::string Data(const std::string& name = {}) const { return program_ + "COLLECT/" + name; }
  std::string Back(const std::string& name = {}) const { return program_ + "BACK/" + name; }
  std::string Err(const std::string& name = {}) const { return program_ + "ERR/" + name; }
  const std::string& ProgramFolder() const { return program_; }
  // The program's log, empty when there is none.
  std::string Log() const;
  // For a failure's message: the log's end and what a sanitizer said of the program.
  std::string Diagnostics() const;
  // The names of a folder's files, sorted.
  static std::vector<std::string> Files(const std::string& folder);
  // The data files (*.DAT) of the data folder, sorted: what waits there besides the program's
  // lock file and records.
  std::vector<std::string> Waiting() const;

  // The program's lock file, in its program folder and in its data folder.
  static constexpr const char* kLockFile = ".K7T_Viewer.lock";

  // Bound of every wait: generous, also for an office starting on a loaded machine.
  static constexpr unsigned kBoundMs = 180000;

 private:
  // The settings of the program's environment besides this process's own.
  std::vector<std::string> Environment() const;

  TempDir root_;
  std::string program_;
  std::string collect_;
  std::string reports_;
  pid_t pid_ = -1;
};

}  // namespace viewer_test
