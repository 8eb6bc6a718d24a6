/*
 * Reports test failures made inside a forked child: the part count taken at construction marks
 * where the child's own checks begin, and End() prints each later failure and exits.
 */
#include "tests/support/forked_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

const ::testing::TestResult* RunningTestResult() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test != nullptr ? test->result() : nullptr;
}

}  // namespace

ForkedChecks::ForkedChecks() {
  const ::testing::TestResult* result = RunningTestResult();
  partsBefore_ = result != nullptr ? result->total_part_count() : 0;
}

void ForkedChecks::End() const {
  bool failed = false;
  if (const ::testing::TestResult* result = RunningTestResult(); result != nullptr) {
    // Parts before partsBefore_ were recorded before the child started and are not its own.
    for (int i = partsBefore_; i < result->total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result->GetTestPartResult(i);
      if (!part.failed()) continue;
      failed = true;
      std::fprintf(stderr, "%s:%d: Failure\n%s\n", part.file_name() != nullptr ? part.file_name() : "?",
                   part.line_number(), part.message());
    }
  }
  // _Exit skips stdio flushing and exit handlers, so stderr is flushed by hand first.
  std::fflush(stderr);
  std::_Exit(failed ? 1 : 0);
}
