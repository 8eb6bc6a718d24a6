// The office leaves its own temporary folders (lu*.tmp) in the temporary folder when it is
// ended. For this test program the temporary folder is one of its own, removed at the end of
// the run, with everything the tests and the offices they start put there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/support/temp_dir.h"

namespace {

class RunTempFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<TempDir>();
    previous_ = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", folder_->Path().c_str(), 1);
  }
  void TearDown() override {
    if (previous_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", previous_.c_str(), 1);
    folder_.reset();
  }

 private:
  std::unique_ptr<TempDir> folder_;
  std::string previous_;
};

[[maybe_unused]] ::testing::Environment* const kRunTempFolder =
    ::testing::AddGlobalTestEnvironment(new RunTempFolder);

}  // namespace
