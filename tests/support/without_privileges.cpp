#include "tests/support/without_privileges.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/forked_checks.h"

namespace {

void BecomeNobody(const std::vector<std::filesystem::path>& folders) {
  const passwd* nobody = getpwnam("nobody");
  uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  for (const std::filesystem::path& folder : folders) {
    if (::chown(folder.c_str(), uid, gid) != 0) std::_Exit(3);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (::lchown(entry.path().c_str(), uid, gid) != 0) std::_Exit(3);
  }
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) std::_Exit(4);
}

}  // namespace

void RunWithoutPrivileges(const std::filesystem::path& folder, const std::function<void()>& body) {
  RunWithoutPrivileges(std::vector<std::filesystem::path>{folder}, body);
}

void RunWithoutPrivileges(const std::vector<std::filesystem::path>& folders, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  // A forked child, not a re-executed one: it works in this test's own folder, which the
  // test removes. A re-executed child would run the test from its start, make fresh folders
  // and end without removing them, and as "nobody" could not remove the ones root made.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        const ForkedChecks checks;
        BecomeNobody(folders);
        body();
        checks.End();
      },
      ::testing::ExitedWithCode(0), "")
      << "the checks run as an unprivileged user failed (their output is above)";
}
