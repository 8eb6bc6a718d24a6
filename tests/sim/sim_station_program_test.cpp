#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/sim/wire_fixture.h"

// k7t_sim_station as a user starts it: it names its port, answers, and ends on SIGTERM.

namespace {

class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), K7T_SIM_STATION);
    std::vector<char*> argv;  // built before the fork: the child only calls what is safe there
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }

  ~Program() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // The next line of its output, empty when none comes within timeoutMs.
  std::string Line(int timeoutMs = 5000) {
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char c;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

  // Its exit status after SIGTERM, -1 when it did not end within a few seconds.
  int Terminate() {
    kill(pid_, SIGTERM);
    return Exit();
  }

  // Its exit status, -1 when it did not end within a few seconds or was killed.
  int Exit() {
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
};

}  // namespace

TEST(SimStationProgram, ServesFillingFifosOnTheTcpPortItNames) {
  Program p({"--tcp", "0", "--station", "7", "--records", "2"});
  std::string first = p.Line();
  auto colon = first.rfind(':');
  ASSERT_NE(colon, std::string::npos) << first;
  auto port = static_cast<std::uint16_t>(std::stoi(first.substr(colon + 1)));
  auto c = WireClient::Tcp(port);
  c.Send(HandFrame(7, 0x86, {0xFF, 0xFF, 108, 0}));
  WireBytes descriptor = c.Receive(114);
  ASSERT_EQ(descriptor.size(), 114u);
  EXPECT_EQ(descriptor[4 + 3], 2);  // two FIFOs
  // The first records come once it serves, and it says so: two of 10 bytes in FIFO 0.
  std::string added = p.Line();
  while (!added.empty() && added.rfind("FIFO 0: 2 records held", 0) != 0) added = p.Line();
  ASSERT_FALSE(added.empty()) << "no records added";
  c.Send(HandFrame(7, 0x86, {0, 0, 240, 0}));
  WireBytes fifo = c.Receive(26);
  ASSERT_EQ(fifo.size(), 26u);
  EXPECT_EQ(fifo[2], 20);
  EXPECT_EQ(p.Terminate(), 0);
}

TEST(SimStationProgram, RefusesUnknownOptions) {
  Program p({"--tcp", "70000"});
  EXPECT_EQ(p.Exit(), 2);
}

TEST(SimStationProgram, LongRecordsAreHandedOutAsTheBytesAsked) {
  // FIFO 0 without control word, its records longer than a request.
  Program p({"--tcp", "0", "--records", "1", "--fifo0", "LONG.DAT;2", "--record0", "300"});
  std::string first = p.Line();
  auto colon = first.rfind(':');
  ASSERT_NE(colon, std::string::npos) << first;
  auto c = WireClient::Tcp(static_cast<std::uint16_t>(std::stoi(first.substr(colon + 1))));
  c.Send(HandFrame(1, 0x86, {0xFF, 0xFF, 108, 0}));
  WireBytes descriptor = c.Receive(114);
  ASSERT_EQ(descriptor.size(), 114u);
  EXPECT_EQ(descriptor[4 + 12 + 2] | descriptor[4 + 12 + 3] << 8, 300);  // FIFO 0's record size
  std::string added = p.Line();
  while (!added.empty() && added.rfind("FIFO 0: 1 records held, 0 read;", 0) != 0) added = p.Line();
  ASSERT_FALSE(added.empty()) << "no records added";
  // A request for less than a record gets the bytes asked, the next one the rest of the record.
  for (int given : {240, 60}) {
    c.Send(HandFrame(1, 0x86, {0, 0, 240, 0}));
    WireBytes fifo = c.Receive(static_cast<std::size_t>(given) + 6);
    ASSERT_EQ(fifo.size(), static_cast<std::size_t>(given) + 6);
    EXPECT_EQ(fifo[2], given);
  }
  EXPECT_EQ(p.Terminate(), 0);
}
