/*
 * Gives a test a forked child with its own mount namespace. The child enters it directly when
 * privileged, or through a new user namespace that maps its own ids otherwise, and makes every
 * mount private. It then either probes with a tmpfs mount, sending any reason for refusal back
 * through a pipe, or runs a test body whose checks end the child through ForkedChecks.
 */
#include "tests/support/own_mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tests/support/forked_checks.h"
#include "tests/support/temp_dir.h"

namespace {

bool WriteProcFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  return static_cast<bool>(out << text << std::flush);
}

// Enters a mount namespace of this process's own: empty, or the step that failed and why.
std::string EnterOwnMountNamespace() {
  // Read before unsharing: inside a fresh user namespace, until its maps are written, the ids read
  // back unmapped.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWNS) != 0) {
    // Kept because the second unshare overwrites errno, and both reasons go into the message.
    const int rootError = errno;
    // The user keeps its own ids in the user namespace, where it may mount.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no mount namespace: ") + std::strerror(rootError) + "; nor with a user namespace: " +
             std::strerror(errno);
    }
    const std::string self = "/proc/self/";
    // Linux requires setgroups to be denied before an unprivileged process may write gid_map; each
    // map sends the one id to itself.
    if (!WriteProcFile(self + "setgroups", "deny") ||
        !WriteProcFile(self + "uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteProcFile(self + "gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
      return "the user namespace's ids cannot be set";
    }
  }
  // Nothing mounted here reaches the namespace it came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("the mounts cannot be made private: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace

std::string OwnMountNamespaceRefused() {
  // Made before the fork so parent and child share one directory path; the child's tmpfs mount on
  // it goes away with the child's namespace.
  TempDir folder;
  int answer[2];
  if (::pipe(answer) != 0) return std::strerror(errno);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(answer[0]);
    std::string refused = EnterOwnMountNamespace();
    if (refused.empty() && ::mount("k7t", folder.Path().c_str(), "tmpfs", 0, nullptr) != 0) {
      refused = std::string("no file system can be mounted: ") + std::strerror(errno);
    }
    // The child exits 0 only when the whole reason, possibly empty, reached the pipe.
    const ssize_t written = ::write(answer[1], refused.data(), refused.size());
    ::_exit(written == static_cast<ssize_t>(refused.size()) ? 0 : 1);
  }
  ::close(answer[1]);
  std::string refused;
  char buffer[256];
  // Reads until end of file, which comes once the child exits, since the parent has closed its own
  // copy of the write end.
  for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) {
    refused.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(answer[0]);
  int status = 0;
  // A failed fork also lands here: the pipe is empty, so the generic reason is returned.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return refused.empty() ? "the child that tried did not answer" : refused;
  }
  return refused;
}

void RunInOwnMountNamespace(const std::function<void()>& body) {
  // The fast style forks without re-executing the binary, so the child runs `body` directly with
  // this process's state.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        const ForkedChecks checks;
        if (const std::string refused = EnterOwnMountNamespace(); !refused.empty()) {
          ADD_FAILURE() << refused;
        } else {
          body();
        }
        checks.End();
      },
      ::testing::ExitedWithCode(0), "")
      << "the checks run in a mount namespace of their own failed (above)";
}
