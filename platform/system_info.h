#pragma once
#include <string>

namespace platform {

// The operating system's text for an error code (errno value).
std::string SystemErrorText(int code);

struct OsVersion {
  std::string name;     // kernel name, e.g. "Linux"
  std::string release;  // kernel release
  int major = 0;
  int minor = 0;
};
OsVersion GetOsVersion();

}  // namespace platform
