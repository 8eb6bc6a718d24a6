#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_faults.h"

// While it lives, the platform's file calls are traced into Lines() and the faults it arms
// answer; it disarms whatever is left and ends the trace when it goes.
class FileSeam {
 public:
  FileSeam();
  ~FileSeam();
  FileSeam(const FileSeam&) = delete;
  FileSeam& operator=(const FileSeam&) = delete;

  void Arm(const platform::FileFault& fault) { platform::ArmFileFault(fault); }
  std::vector<std::string> Lines() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};
