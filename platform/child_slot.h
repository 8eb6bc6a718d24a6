#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A place for one helper program at a time: starting the next ends the one started before
// when it still runs, so the windows such a program shows never pile up. The program runs as
// a child (platform/child_process.h), so its process id cannot pass to another process before
// it is reaped here. One left running when the slot goes keeps running.
//
// With a record file the slot also outlives this process: the program's process id, start time
// and arguments are written there, so that a slot of the same record in a later process (the
// program started again after it ended or was killed) ends that one too, and can tell what it
// was started with.
class ChildSlot {
 public:
  ChildSlot() = default;
  explicit ChildSlot(std::string recordPath) : recordPath_(std::move(recordPath)) {}
  ChildSlot(const ChildSlot&) = delete;
  ChildSlot& operator=(const ChildSlot&) = delete;

  // Ends the program started before (its whole process group), then starts `argv`. False
  // when the new one could not be started.
  bool Start(const std::vector<std::string>& argv);
  // The process id of the last program started, 0 when none was.
  pid_t Pid() const { return pid_; }
  // The arguments (after the program) of the slot's program while it still runs, also of one
  // the record names; empty when none runs.
  std::vector<std::string> RunningArguments() const;

 private:
  struct Recorded {
    pid_t pid = 0;
    unsigned long long startTime = 0;
    std::vector<std::string> arguments;
  };
  // The program the record names while it still runs (pid 0 when none does).
  Recorded RunningRecorded() const;

  std::string recordPath_;
  pid_t pid_ = 0;
  std::vector<std::string> arguments_;
};

}  // namespace platform
