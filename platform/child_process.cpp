#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/tick.h"

extern char** environ;

namespace platform {

namespace {

// What follows runs between fork and exec (or _exit) of a child of a process with threads:
// async-signal-safe calls only, no memory allocated.

// Closes every descriptor from 3 on except those of `keep` (ascending, `count` of them).
void CloseDescriptorsBut(const int* keep, int count) {
  unsigned from = 3;
  bool ok = true;
  for (int i = 0; i <= count && ok; ++i) {
    const unsigned to = i < count ? static_cast<unsigned>(keep[i]) : ~0U;
    if (i < count && keep[i] < 3) continue;
    if (to > from) ok = syscall(SYS_close_range, from, i < count ? to - 1 : to, 0U) == 0;
    from = to + 1;
  }
  if (ok) return;
  for (int fd = 3; fd < 65536; ++fd) {
    bool kept = false;
    for (int i = 0; i < count; ++i) kept = kept || keep[i] == fd;
    if (!kept) close(fd);
  }
}

// Standard input, output and error on /dev/null.
void NullStandardDescriptors() {
  int devNull = open("/dev/null", O_RDWR);
  if (devNull < 0) return;
  dup2(devNull, 0);
  dup2(devNull, 1);
  dup2(devNull, 2);
  if (devNull > 2) close(devNull);
}

void UnblockAllSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Writes all of `size` bytes; false when the reader has gone.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int WaitStatusToExitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

// "pid (name) state ppid pgrp ..." of /proc/<pid>/stat; false when it cannot be read.
struct ProcStat {
  std::string name;
  char state = 0;
  long pgrp = 0;
};
bool ReadProcStat(const std::filesystem::path& stat, ProcStat& out) {
  std::ifstream in(stat);
  std::string line;
  if (!std::getline(in, line)) return false;
  auto open = line.find('(');
  auto close = line.rfind(')');  // the name may hold blanks and parentheses
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  long ppid = 0;
  return static_cast<bool>(rest >> out.state >> ppid >> out.pgrp);
}

bool Ended(char state) { return state == 'Z' || state == 'X'; }

}  // namespace

pid_t StartChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  if (argv.empty()) return -EINVAL;
  // Everything the child needs is prepared before fork: between fork and exec only
  // async-signal-safe calls are allowed.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envText;
  std::vector<char*> env;
  if (!environment.empty()) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      const bool replaced = std::any_of(environment.begin(), environment.end(),
                                        [&](const std::string& s) { return s.compare(0, name.size(), name) == 0; });
      if (!replaced) envText.push_back(entry);
    }
    envText.insert(envText.end(), environment.begin(), environment.end());
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
  }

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
    UnblockAllSignals();
    if (env.empty()) {
      execvp(args[0], args.data());
    } else {
      execvpe(args[0], args.data(), env.data());
    }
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

namespace {

// The first running process of the group that `match` accepts (by its name); 0 when none.
template <class Match>
pid_t FindInGroup(pid_t pgid, Match match) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcStat stat;
    if (!ReadProcStat(entry.path() / "stat", stat)) continue;
    if (stat.pgrp == pgid && !Ended(stat.state) && match(stat.name)) return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

}  // namespace

bool ProcessGroupAlive(pid_t pgid) {
  if (pgid <= 0) return false;
  if (kill(-pgid, 0) != 0 && errno == ESRCH) return false;
  // Some member exists; it counts only when it is not a zombie.
  return FindInGroup(pgid, [](const std::string&) { return true; }) != 0;
}

pid_t FindGroupProcess(pid_t pgid, const std::string& name) {
  if (pgid <= 0) return 0;
  return FindInGroup(pgid, [&](const std::string& n) { return n == name; });
}

bool ProcessRunning(pid_t pid) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  ProcStat stat;
  if (!ReadProcStat("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  return !Ended(stat.state);
}

unsigned long long ProcessStartTime(pid_t pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  // After the name: state, then fields 4 to 21, then the start time (field 22).
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  rest >> state;
  std::string skipped;
  for (int field = 4; field <= 21; ++field) rest >> skipped;
  unsigned long long start = 0;
  if (!(rest >> start) || Ended(state)) return 0;
  return start;
}

ProcessWatch::ProcessWatch(pid_t pid) : pid_(pid) {
  // A pidfd names this process alone and turns readable when it ends. Without one (an old
  // kernel) the id is looked at each time.
  if (pid > 0) fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0U));
}

ProcessWatch::~ProcessWatch() {
  if (fd_ >= 0) close(fd_);
}

ProcessWatch::ProcessWatch(ProcessWatch&& other) noexcept : pid_(other.pid_), fd_(other.fd_) {
  other.pid_ = 0;
  other.fd_ = -1;
}

ProcessWatch& ProcessWatch::operator=(ProcessWatch&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    pid_ = other.pid_;
    fd_ = other.fd_;
    other.pid_ = 0;
    other.fd_ = -1;
  }
  return *this;
}

bool ProcessWatch::Running() const {
  if (pid_ <= 0) return false;
  if (fd_ < 0) return ProcessRunning(pid_);
  pollfd p{fd_, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n == 0;
}

bool GroupGuard::Start(pid_t pgid) {
  Release();
  if (pgid <= 0) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    setpgid(0, pgid);
    UnblockAllSignals();
    // Only the reading end stays open: nothing of this process is held by the guard.
    int watch = fcntl(fds[0], F_DUPFD, 3);
    if (watch < 0) _exit(1);
    CloseDescriptorsBut(&watch, 1);
    NullStandardDescriptors();
    char c;
    while (read(watch, &c, 1) < 0 && errno == EINTR) {
    }
    kill(-pgid, SIGKILL);
    _exit(0);
  }
  setpgid(pid, pgid);  // also here, so that it is in the group before anyone signals it
  close(fds[0]);
  pid_ = pid;
  fd_ = fds[1];
  return true;
}

void GroupGuard::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    if (!WaitChildExit(pid_, 5000)) {
      kill(pid_, SIGKILL);
      WaitChildExit(pid_, 5000);
    }
  }
  pid_ = 0;
}

HandOffResult RunHandOff(const std::vector<std::string>& argv, unsigned timeoutMs, const std::function<void()>& pump) {
  HandOffResult result;
  if (argv.empty()) return result;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The program runs as the child of a relay that is not this process's child (its parent
  // ends at once): the relay forwards the program's output and, once the program has ended,
  // its status; after that it drains the output until every writer has closed it, so that a
  // program the opener started and left running never meets a closed pipe.
  int out[2], status[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(status, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  pid_t middle = fork();
  if (middle == 0) {
    pid_t relay = fork();
    if (relay != 0) _exit(relay < 0 ? 1 : 0);  // the relay goes on as an orphan, reaped by the system
    setsid();                   // no terminal to write to, no signals from this one
    UnblockAllSignals();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    const int outFd = fcntl(out[1], F_DUPFD, 3);
    const int statusFd = fcntl(status[1], F_DUPFD, 3);
    if (outFd < 0 || statusFd < 0) _exit(1);
    const int keep[2] = {std::min(outFd, statusFd), std::max(outFd, statusFd)};
    CloseDescriptorsBut(keep, 2);
    NullStandardDescriptors();
    int program[2];
    if (pipe(program) != 0) _exit(1);
    pid_t child = fork();
    if (child == 0) {
      dup2(program[1], 1);
      dup2(program[1], 2);
      CloseDescriptorsBut(nullptr, 0);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(program[1]);
    int programOut = program[0];
    bool forwarding = true;
    char buffer[4096];
    // Reads what is there (waiting for it when asked); false once the output is closed or
    // nothing was there.
    auto forward = [&](bool wait) {
      pollfd p{programOut, POLLIN, 0};
      if (poll(&p, 1, wait ? -1 : 0) <= 0) return false;
      ssize_t got = read(programOut, buffer, sizeof buffer);
      if (got > 0) {
        if (forwarding) forwarding = WriteAll(outFd, buffer, static_cast<std::size_t>(got));
        return true;
      }
      if (got < 0 && errno == EINTR) return true;
      close(programOut);
      programOut = -1;
      return false;
    };
    // The program's end wakes the relay through a pidfd; without one it looks every 50 ms.
    const int childFd = child > 0 ? static_cast<int>(syscall(SYS_pidfd_open, child, 0U)) : -1;
    bool ended = child < 0;
    if (ended) {
      int code = 127;
      WriteAll(statusFd, &code, sizeof code);
    }
    while (!ended) {
      pollfd p[2] = {{programOut, POLLIN, 0}, {childFd, POLLIN, 0}};
      if (programOut >= 0 || childFd >= 0) poll(p, 2, childFd >= 0 ? -1 : 50);
      if (programOut >= 0 && (p[0].revents & (POLLIN | POLLHUP)) != 0) forward(false);
      int wstatus = 0;
      const bool block = programOut < 0 && childFd < 0;
      pid_t r = waitpid(child, &wstatus, block ? 0 : WNOHANG);
      if (r == child || (r < 0 && errno != EINTR)) {
        ended = true;
        for (int reads = 0; reads < 64 && programOut >= 0 && forward(false); ++reads) {
        }
        int code = r == child ? WaitStatusToExitStatus(wstatus) : 127;
        WriteAll(statusFd, &code, sizeof code);
      }
    }
    close(statusFd);
    // Whatever the program started may write on; it never meets a closed pipe.
    while (programOut >= 0) forward(true);
    _exit(0);
  }
  close(out[1]);
  close(status[1]);
  if (middle < 0) {
    close(out[0]);
    close(status[0]);
    return result;
  }
  int middleStatus = 0;
  while (waitpid(middle, &middleStatus, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(middleStatus) || WEXITSTATUS(middleStatus) != 0) {
    close(out[0]);
    close(status[0]);
    return result;
  }
  result.started = true;

  constexpr std::size_t kKeep = 4096;
  const std::uint32_t started = TickCount();
  bool outOpen = true;
  int code = 0;
  std::size_t codeBytes = 0;
  for (;;) {
    std::uint32_t elapsed = TicksSince(started);
    if (elapsed >= timeoutMs) break;
    pollfd p[2] = {{status[0], POLLIN, 0}, {outOpen ? out[0] : -1, POLLIN, 0}};
    int wait = static_cast<int>(std::min<std::uint32_t>(50, timeoutMs - elapsed));
    int n = poll(p, 2, wait);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && (p[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[1024];
      ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
        if (result.output.size() > kKeep) result.output.erase(0, result.output.size() - kKeep);
      } else if (got == 0) {
        outOpen = false;
      }
    }
    if (n > 0 && (p[0].revents & (POLLIN | POLLHUP)) != 0) {
      ssize_t got = read(status[0], reinterpret_cast<char*>(&code) + codeBytes, sizeof code - codeBytes);
      if (got > 0) codeBytes += static_cast<std::size_t>(got);
      if (codeBytes == sizeof code || got == 0) break;
    }
    if (pump) pump();
  }
  if (codeBytes == sizeof code) {
    result.ended = true;
    result.exitStatus = code;
    // What it wrote before it ended, still in the pipe.
    char buffer[1024];
    pollfd p{out[0], POLLIN, 0};
    for (int reads = 0; outOpen && reads < 64 && poll(&p, 1, 0) > 0; ++reads) {
      ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(got));
    }
    if (result.output.size() > kKeep) result.output.erase(0, result.output.size() - kKeep);
  }
  close(out[0]);
  close(status[0]);
  return result;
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
