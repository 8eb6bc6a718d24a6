#include "platform/child_slot.h"

#include <signal.h>

#include <cstdio>

#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/whole_file.h"

namespace platform {

namespace {

// How long an ended program of an earlier process may take to go.
constexpr unsigned kGoneMs = 5000;

// "pid start-time\n", then each argument as "length:bytes\n" (an argument may hold line feeds).
std::string RecordText(pid_t pid, unsigned long long startTime, const std::vector<std::string>& arguments) {
  std::string text = std::to_string(pid) + " " + std::to_string(startTime) + "\n";
  for (const std::string& a : arguments) text += std::to_string(a.size()) + ":" + a + "\n";
  return text;
}

}  // namespace

ChildSlot::Recorded ChildSlot::RunningRecorded() const {
  Recorded out;
  if (recordPath_.empty()) return out;
  // A record that cannot be read names no program, as one cut short does.
  std::string text;
  if (ReadWholeFile(recordPath_, text) != 0) return out;
  std::size_t at = text.find('\n');
  if (at == std::string::npos) return out;
  long long pid = 0;
  unsigned long long startTime = 0;
  if (std::sscanf(text.c_str(), "%lld %llu", &pid, &startTime) != 2 || pid <= 0 || startTime == 0) return out;
  for (++at; at < text.size();) {
    const std::size_t colon = text.find(':', at);
    if (colon == std::string::npos) return out;
    std::size_t length = 0;
    for (std::size_t i = at; i < colon; ++i) {
      if (text[i] < '0' || text[i] > '9' || length > text.size()) return out;
      length = length * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    if (colon + 1 + length > text.size()) return out;  // cut short: not ours
    out.arguments.push_back(text.substr(colon + 1, length));
    at = colon + 1 + length + 1;
  }
  // The recorded process only while it is that process.
  if (ProcessStartTime(static_cast<pid_t>(pid)) != startTime) return {};
  out.pid = static_cast<pid_t>(pid);
  out.startTime = startTime;
  return out;
}

bool ChildSlot::Start(const std::vector<std::string>& argv) {
  if (pid_ > 0) {
    if (ChildIsRunning(pid_)) {
      EndChildProcess(pid_);
    } else {
      WaitChildExit(pid_, 0);  // ended by itself: only reaped
    }
    pid_ = 0;
  }
  // One an earlier process started: it leads a process group of its own.
  if (const Recorded earlier = RunningRecorded(); earlier.pid > 0) {
    ::kill(-earlier.pid, SIGKILL);
    WaitProcessGroupGone(earlier.pid, kGoneMs);
  }
  arguments_.clear();
  const pid_t pid = StartChildProcess(argv);
  if (pid <= 0) {
    if (!recordPath_.empty()) DeleteFile(recordPath_);
    return false;
  }
  pid_ = pid;
  arguments_.assign(argv.begin() + 1, argv.end());
  if (!recordPath_.empty()) WriteFileAtomically(recordPath_, RecordText(pid, ProcessStartTime(pid), arguments_));
  return true;
}

std::vector<std::string> ChildSlot::RunningArguments() const {
  if (pid_ > 0) return ChildIsRunning(pid_) ? arguments_ : std::vector<std::string>{};
  return RunningRecorded().arguments;
}

}  // namespace platform
