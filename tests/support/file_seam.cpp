/*
 * Collects the platform's file-call trace lines, guarding them with a mutex shared by the trace
 * callback and Lines().
 */
#include "tests/support/file_seam.h"

FileSeam::FileSeam() {
  platform::SetFileTrace([this](const std::string& line) {
    std::lock_guard lock(lock_);
    lines_.push_back(line);
  });
}

FileSeam::~FileSeam() {
  // Disarming and unhooking here keeps a later file call from reaching this object after it is
  // gone.
  platform::DisarmFileFaults();
  platform::SetFileTrace(nullptr);
}

std::vector<std::string> FileSeam::Lines() const {
  std::lock_guard lock(lock_);
  return lines_;
}
