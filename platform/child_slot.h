#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A place for one helper program at a time: starting the next ends the one started before
// when it still runs, so the windows such a program shows never pile up. The program runs as
// a child (platform/child_process.h), so its process id cannot pass to another process before
// it is reaped here. One left running when the slot goes keeps running.
class ChildSlot {
 public:
  ChildSlot() = default;
  ChildSlot(const ChildSlot&) = delete;
  ChildSlot& operator=(const ChildSlot&) = delete;

  // Ends the program started before (its whole process group), then starts `argv`. False
  // when the new one could not be started.
  bool Start(const std::vector<std::string>& argv);
  // The process id of the last program started, 0 when none was.
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

}  // namespace platform
