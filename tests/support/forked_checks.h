#pragma once

// The checks of the running test made in a forked child process (the body of a death test),
// which reports nothing of its own. Made when the child starts; End() ends the child with status
// 0 when none of the checks made since failed, else 1 with each of those failures written to
// its standard error, which the death test shows.
class ForkedChecks {
 public:
  ForkedChecks();
  [[noreturn]] void End() const;

 private:
  int partsBefore_;  // the test's results recorded before the child started
};
