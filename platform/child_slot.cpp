#include "platform/child_slot.h"

#include "platform/child_process.h"

namespace platform {

bool ChildSlot::Start(const std::vector<std::string>& argv) {
  if (pid_ > 0) {
    if (ChildIsRunning(pid_)) {
      EndChildProcess(pid_);
    } else {
      WaitChildExit(pid_, 0);  // ended by itself: only reaped
    }
    pid_ = 0;
  }
  const pid_t pid = StartChildProcess(argv);
  if (pid <= 0) return false;
  pid_ = pid;
  return true;
}

}  // namespace platform
