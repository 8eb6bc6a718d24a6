// Opening a document through the desktop's opener: its verdict is its exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/qt/shell.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

namespace {

// An opener in place of the desktop's: it notes what it was asked to open, then runs `body`.
class FakeOpener {
 public:
  explicit FakeOpener(const std::string& body) {
    std::filesystem::create_directory(dir.File("bin"));
    const std::string opener = dir.File("bin/xdg-open");
    WriteWholeFile(opener, "#!/bin/sh\necho \"$1\" >> '" + dir.File("asked") + "'\n" + body + "\n");
    ::chmod(opener.c_str(), 0755);
  }
  std::string Asked() const { return ReadWholeFile(dir.File("asked")); }

  TempDir dir;
  EnvVar path{"PATH", dir.File("bin") + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "")};
};

}  // namespace

TEST(ShellOpen, AnOpenerThatFindsNoProgramFailsTheOpen) {
  FakeOpener opener(
      "i=0; while [ $i -lt 25 ]; do echo \"line $i: not found\" >&2; i=$((i+1)); done\n"
      "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3");
  std::string output;
  EXPECT_FALSE(platform::OpenDocument("/srv/reports/A.XLS", &output, 60000));
  EXPECT_EQ(opener.Asked(), "/srv/reports/A.XLS\n");
  EXPECT_NE(output.find("no method available for opening '/srv/reports/A.XLS'"), std::string::npos) << output;
}

TEST(ShellOpen, AnOpenerThatSucceedsOrRunsOnOpensTheDocument) {
  {
    FakeOpener opener("exit 0");
    EXPECT_TRUE(platform::OpenDocument("/srv/reports/B.XLS", nullptr, 60000));
    EXPECT_EQ(opener.Asked(), "/srv/reports/B.XLS\n");
  }
  // One that runs the program itself has found it; it is not waited for beyond the bound.
  FakeOpener opener("exec sleep 5");
  EXPECT_TRUE(platform::OpenDocument("/srv/reports/B.XLS", nullptr, 500));
}
