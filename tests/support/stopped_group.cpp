#include "tests/support/stopped_group.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct TaskState {
  char state = 0;  // 0 when the task is gone
  long group = 0;
};

// The state and process group from a /proc/.../stat file (the name in parentheses may hold
// spaces and parentheses itself, so the fields are read after the last ')').
TaskState ReadTaskState(const fs::path& statFile) {
  std::ifstream in(statFile);
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  TaskState task;
  if (close == std::string::npos) return task;
  std::istringstream rest(stat.substr(close + 1));
  long parent = 0;
  if (!(rest >> task.state >> parent >> task.group)) task = TaskState{};
  return task;
}

bool Ended(char state) { return state == 0 || state == 'Z' || state == 'X' || state == 'x'; }

// True when every thread of the process is stopped or has ended.
bool AllThreadsStopped(const fs::path& process) {
  std::error_code ec;
  for (const auto& thread : fs::directory_iterator(process / "task", ec)) {
    const char state = ReadTaskState(thread.path() / "stat").state;
    if (state != 'T' && !Ended(state)) return false;
  }
  return !ec;
}

enum class GroupStop { kGone, kPartly, kStopped };

GroupStop LookAtGroup(pid_t pgid) {
  bool any = false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const TaskState process = ReadTaskState(entry.path() / "stat");
    if (process.group != pgid || Ended(process.state)) continue;
    any = true;
    if (!AllThreadsStopped(entry.path())) return GroupStop::kPartly;
  }
  return any ? GroupStop::kStopped : GroupStop::kGone;
}

}  // namespace

bool StopProcessGroup(pid_t pgid, unsigned timeoutMs) {
  if (pgid <= 1) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Sent again each round, so that a process that joined the group meanwhile stops too.
    if (::kill(-pgid, SIGSTOP) != 0) return false;
    switch (LookAtGroup(pgid)) {
      case GroupStop::kStopped:
        return true;
      case GroupStop::kGone:
        return false;
      case GroupStop::kPartly:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
