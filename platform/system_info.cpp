#include "platform/system_info.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>

namespace platform {

std::string SystemErrorText(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string();
}

OsVersion GetOsVersion() {
  OsVersion v;
  utsname u{};
  if (uname(&u) == 0) {
    v.name = u.sysname;
    v.release = u.release;
    std::sscanf(u.release, "%d.%d", &v.major, &v.minor);
  }
  return v;
}

}  // namespace platform
