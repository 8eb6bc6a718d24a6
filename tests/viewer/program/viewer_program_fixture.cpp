/*
 * Builds a temporary program folder for the viewer, starts the real viewer in it and observes it
 * from outside through /proc, its log and its folders. The constructor lays out the folders,
 * template, messager link and settings file before any start. Start or StartKeepingStandardError
 * sets pid_, which WaitFor, WaitExit, Signal, Kill and Children read; WaitFor, WaitExit and Kill
 * set it back to -1 once they reap the program. Waits poll every 20 ms up to kBoundMs. Message
 * windows are matched by this folder's messager path, so they are found, and killed by the
 * destructor, even after the viewer has ended.
 */
#include "tests/viewer/program/viewer_program_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/files.h"
#include "shared/script_file.h"

extern char** environ;

namespace viewer_test {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Name of both the build's default settings file read by WriteSettings and the copy written into
// the program folder.
const char* const kSettingsName = "Viewer0409.kvf";
// The log line of an environment opened (catalog id 45290, English).
const char* const kOpenedLine = "Environment opened successfully";

// The arguments of a process, empty when it is gone.
std::vector<std::string> CommandLineOf(pid_t pid) {
  // cmdline holds the arguments, each ended by a NUL; for a missing file the stream fails at once,
  // so the result is empty.
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
  return arguments;
}

// True for a process that has ended but is not reaped yet.
bool Zombie(pid_t pid) {
  // The state letter follows the last ')', because the command name in parentheses may itself hold
  // ')' or spaces: in "42 (a) b) Z 1" the state sits at close+2.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  // A missing or too short stat also gives true, so a process that has vanished counts as not
  // running.
  return close == std::string::npos || stat.size() < close + 3 || stat[close + 2] == 'Z';
}

}  // namespace

// program_ must be set before Data(), Back() and Err() are built from it, and the folders must
// exist before WriteSettings saves into program_; the std::filesystem calls throw on failure,
// failing the test here.
ViewerProgram::ViewerProgram(const std::vector<std::string>& settings) {
  program_ = root_.File("program") + "/";
  collect_ = root_.File("collect") + "/";
  reports_ = root_.File("reports") + "/";
  for (const std::string& folder : {program_, collect_, reports_, Data(), Back(), Err()}) fs::create_directories(folder);
  fs::copy_file(std::string(K7T_SOURCE_DIR) + "/resources/viewer/K7T_TEMPLATE.XLS", program_ + "K7T_TEMPLATE.XLS");
  // MessageWindows recognises a window only by this link's path as its first argument, which keeps
  // the windows of different fixtures apart.
  fs::create_symlink(K7T_MESSAGER, program_ + "K7TMessager");
  WriteSettings(settings);
}

ViewerProgram::~ViewerProgram() {
  if (pid_ > 0) platform::EndChildProcess(pid_);
  // Windows are matched by folder, not parentage, and can outlive the program, so they are killed
  // apart from it.
  for (pid_t window : MessageWindows()) ::kill(window, SIGKILL);
}

void ViewerProgram::WriteSettings(const std::vector<std::string>& settings) {
  TScriptFile file;
  const std::string defaults = std::string(K7T_BINARY_DIR) + "/viewer/forms/" + kSettingsName;
  // When the defaults cannot be loaded nothing is written, and any earlier settings file stays as
  // it was.
  if (file.LoadFromScriptFile(defaults) != 0) {
    ADD_FAILURE_AT(__FILE__, __LINE__);
    return;
  }
  // The fixed lines are applied first, so a caller's line with the same key, applied later,
  // replaces them.
  std::vector<std::string> lines = {"SERVICE_MODE=1", "LOG_MODE=1", "SEARCH_FOLDER=" + collect_,
                                    "REPORT_DIR=" + reports_};
  lines.insert(lines.end(), settings.begin(), settings.end());
  for (const std::string& line : lines) {
    // The key keeps its '=', so the starts-with test below on "LOG_MODE=" cannot hit a longer key
    // such as "LOG_MODE_X="; only the first matching line is replaced.
    const std::string key = line.substr(0, line.find('=') + 1);
    auto& all = file.Lines();
    auto at = std::find_if(all.begin(), all.end(), [&key](const std::string& l) { return l.rfind(key, 0) == 0; });
    if (at != all.end()) {
      *at = line;
    } else {
      // An unknown key goes right after the [APPLICATION_SESSION] header, or at the end when there
      // is no such header.
      auto section = std::find(all.begin(), all.end(), "[APPLICATION_SESSION]");
      all.insert(section == all.end() ? all.end() : section + 1, line);
    }
  }
  if (file.SaveToScriptFile(program_ + kSettingsName) != 0) ADD_FAILURE() << "settings not written";
}

std::vector<std::string> ViewerProgram::Environment() const {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // An inherited ASAN_OPTIONS value is kept with log_path appended after ':'; the sanitizer then
  // writes files named sanitizer.<pid> in the root, which Diagnostics reads.
  return {"K7T_PROGRAM_DIR=" + program_, "HOME=" + root_.Path().string(), "QT_QPA_PLATFORM=offscreen",
          "LC_ALL=C.UTF-8",
          "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":log_path=" + root_.File("sanitizer")};
}

bool ViewerProgram::Start() {
  pid_ = platform::StartChildProcess({K7T_VIEWER}, Environment());
  return pid_ > 0;
}

bool ViewerProgram::StartKeepingStandardError() {
  // This process's environment with the program's settings in place of its own, and no display.
  std::vector<std::string> environment = Environment();
  auto name = [](const std::string& setting) { return setting.substr(0, setting.find('=') + 1); };
  // Settings the fixture sets win over the parent's, and DISPLAY and WAYLAND_DISPLAY are not
  // passed on, so the program gets no display from this process.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string setting = *e;
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::string& mine) { return name(mine) == name(setting); });
    if (!replaced && name(setting) != "DISPLAY=" && name(setting) != "WAYLAND_DISPLAY=") environment.push_back(setting);
  }
  // envp points into the strings of environment, which must stay alive and unchanged until
  // posix_spawn returns; the nullptr ends the array.
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::string program = K7T_VIEWER;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Standard error is truncated at each start, so StandardError shows only the latest run.
  posix_spawn_file_actions_addopen(&actions, 2, root_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A process group of its own, as Start gives it, so that its end takes everything it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 together with SETPGROUP makes the child's own pid its process group id.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno; any nonzero rc leaves pid_ at
  // -1, and the attribute and action objects are freed either way.
  const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  pid_ = rc == 0 ? pid : -1;
  return pid_ > 0;
}

std::string ViewerProgram::StandardError() const {
  std::ifstream in(root_.File("stderr"), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ViewerProgram::WaitRunning() {
  return WaitFor([this] { return Log().find(kOpenedLine) != std::string::npos; });
}

bool ViewerProgram::WaitFor(const std::function<bool()>& done) {
  // done is tested before the pid, so a condition already true returns true even without a
  // process. With kBoundMs 180000 and 20 ms sleeps that is about 9000 polls at most.
  const auto until = Clock::now() + std::chrono::milliseconds(kBoundMs);
  while (!done()) {
    if (pid_ <= 0 || Clock::now() > until) return false;
    int status = 0;
    // An ended program is reaped and reported as a failure, and done is tested once more, so a
    // condition met at the very end still returns true.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      ADD_FAILURE() << "K7T_Viewer ended, status " << status << Diagnostics();
      return done();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void ViewerProgram::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

int ViewerProgram::WaitExit() {
  const auto until = Clock::now() + std::chrono::milliseconds(kBoundMs);
  // Returns the raw wait status for WIFEXITED and WIFSIGNALED; on timeout the program is left
  // running and pid_ kept, so the destructor still ends it.
  while (pid_ > 0 && Clock::now() < until) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void ViewerProgram::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::vector<pid_t> ViewerProgram::Children() const {
  std::vector<pid_t> children;
  if (pid_ <= 0) return children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the numeric entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the last ')' come the state and the parent pid: for "77 (soffice.bin) S 42 ..." with
    // pid_ 42, process 77 is listed. Only direct, non-zombie children count, and a process gone
    // mid-scan gives no ')' and is skipped.
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    if (rest >> state >> parent && parent == pid_ && state != 'Z') children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

std::vector<pid_t> ViewerProgram::MessageWindows() const {
  std::vector<pid_t> windows;
  // Every process is scanned, not only children of pid_, so windows are found after the program
  // has been reaped.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    const std::vector<std::string> arguments = CommandLineOf(pid);
    if (!arguments.empty() && arguments[0] == program_ + "K7TMessager" && !Zombie(pid)) windows.push_back(pid);
  }
  return windows;
}

std::string ViewerProgram::MessageOf(pid_t window) {
  const std::vector<std::string> arguments = CommandLineOf(window);
  // The text is the third element, counting the program path first; fewer arguments give an empty
  // string.
  return arguments.size() > 2 ? arguments[2] : std::string();
}

std::string ViewerProgram::Log() const {
  std::ifstream in(program_ + "K7T_VIEWER.LOG", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ViewerProgram::Diagnostics() const {
  const std::string log = Log();
  // Only the last 4000 bytes of the log are kept, which keeps failure messages short.
  std::string out = "\nthe log's end:\n" + (log.size() > 4000 ? log.substr(log.size() - 4000) : log);
  for (const auto& e : fs::directory_iterator(root_.Path())) {
    if (e.path().filename().string().rfind("sanitizer.", 0) != 0) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out += "\n" + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return out;
}

std::vector<std::string> ViewerProgram::Files(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overload turns a missing folder into an empty list instead of an exception;
  // hidden files such as the lock file are listed too.
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ViewerProgram::Waiting() const { return platform::ListFiles(Data(), "DAT"); }

}  // namespace viewer_test
