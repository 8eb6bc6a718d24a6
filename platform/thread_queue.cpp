/*
 * Wraps an eventfd counter. Raise adds one, and a single read in Clear returns the whole count and
 * sets it to zero, so any number of raises are drained at once. Because the descriptor is
 * non-blocking, reading a zero counter fails instead of hanging.
 */
#include "platform/thread_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

WakeDescriptor::WakeDescriptor() { fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

WakeDescriptor::~WakeDescriptor() {
  if (fd_ >= 0) close(fd_);
}

void WakeDescriptor::Raise() {
  if (fd_ < 0) return;
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
}

void WakeDescriptor::Clear() {
  if (fd_ < 0) return;
  std::uint64_t drained;
  [[maybe_unused]] auto n = read(fd_, &drained, sizeof drained);
}

}  // namespace platform
