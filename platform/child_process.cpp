#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/tick.h"

namespace platform {

pid_t StartChildProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return -EINVAL;
  // Everything the child needs is prepared before fork: between fork and exec only
  // async-signal-safe calls are allowed.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return -errno;
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(errPipe[0]);
    close(errPipe[1]);
    return -err;
  }
  if (pid == 0) {
    setpgid(0, 0);
    int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      if (devNull > 2) close(devNull);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(args[0], args.data());
    int err = errno;
    (void)!write(errPipe[1], &err, sizeof err);
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so the group exists before anyone signals it
  close(errPipe[1]);
  int childErr = 0;
  ssize_t n;
  do {
    n = read(errPipe[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  close(errPipe[0]);
  if (n == sizeof childErr) {
    // exec failed: the child has exited already.
    waitpid(pid, nullptr, 0);
    return -childErr;
  }
  return pid;
}

bool ChildIsRunning(pid_t pid) {
  if (pid <= 0) return false;
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  // si_pid stays 0 while the child runs; otherwise it has ended (a zombie until reaped).
  return info.si_pid == 0;
}

void KillChildProcessGroup(pid_t pid) {
  if (pid > 0) kill(-pid, SIGKILL);
}

bool WaitChildExit(pid_t pid, unsigned timeoutMs) {
  if (pid <= 0) return true;
  std::uint32_t start = TickCount();
  for (;;) {
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (TicksSince(start) >= timeoutMs) return false;
    SleepMs(10);
  }
}

bool ProcessGroupAlive(pid_t pgid) {
  if (pgid <= 0) return false;
  if (kill(-pgid, 0) != 0 && errno == ESRCH) return false;
  // Some member exists; it counts only when it is not a zombie. /proc/<pid>/stat holds
  // "pid (name) state ppid pgrp ...", the name possibly holding blanks and parentheses.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    if ((rest >> state >> ppid >> pgrp) && pgrp == pgid && state != 'Z' && state != 'X') return true;
  }
  return false;
}

bool WaitProcessGroupGone(pid_t pgid, unsigned timeoutMs) {
  if (pgid <= 0) return true;
  std::uint32_t start = TickCount();
  while (ProcessGroupAlive(pgid)) {
    if (TicksSince(start) >= timeoutMs) return false;
    SleepMs(10);
  }
  return true;
}

void EndChildProcess(pid_t pid) {
  if (pid <= 0) return;
  KillChildProcessGroup(pid);
  WaitChildExit(pid, 5000);
  // Grandchildren are killed with the group; init reaps them.
  WaitProcessGroupGone(pid, 2000);
}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

std::string CreatePrivateTempFolder(const std::string& prefix) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace platform
