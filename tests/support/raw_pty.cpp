/*
 * Opens a raw pseudo-terminal pair, marks both ends close-on-exec, and publishes the slave's path
 * in K7T_COMn through an EnvVar it owns.
 */
#include "tests/support/raw_pty.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

RawPty::RawPty(int comNumber) {
  char path[128] = {};
  if (openpty(&master_, &slave_, path, nullptr, nullptr) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  slavePath_ = path;
  termios t{};
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  envName_ = "K7T_COM" + std::to_string(comNumber);
  env_ = std::make_unique<EnvVar>(envName_.c_str(), slavePath_);
}

RawPty::~RawPty() {
  env_.reset();
  Close();
}

void RawPty::Close() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  // Setting -1 makes a second Close, such as the destructor's after an explicit one, close
  // nothing.
  master_ = -1;
  slave_ = -1;
}
