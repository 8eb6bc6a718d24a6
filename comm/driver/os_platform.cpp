/*
 * Reads the running system's version through the platform layer and sorts it into the
 * communication code's platform and version codes. ReadOsVersion records the Linux platform id
 * whenever the version has a name, and that id matches no case of ClassifyOsVersion, so a readable
 * version gives platform 4 with code 101.
 */
#include "comm/driver/os_platform.h"

#include "platform/system_info.h"

int ReadOsVersion(OsVersionRecord& record) {
  platform::OsVersion v = platform::GetOsVersion();
  if (v.name.empty()) return -1;
  record.platformId = kOsIdLinux;
  record.major = v.major;
  record.minor = v.minor;
  return 0;
}

void ClassifyOsVersion(const OsVersionRecord& r, std::int32_t& platform, std::int32_t& code) {
  // 101 is the code for every version that no case below names.
  code = 101;
  switch (r.platformId) {
    case kOsIdWin32s:
      platform = 1;
      code = 102;
      return;
    case kOsIdWindows:
      platform = 2;
      if (r.major == 4 && r.minor == 0) code = 103;
      if (r.major == 4 && r.minor == 10) code = 104;
      if (r.major == 4 && r.minor == 90) code = 105;
      return;
    case kOsIdWindowsNt:
      platform = 3;
      if (r.major == 5 && r.minor == 1) code = 107;
      if (r.major == 5 && r.minor == 0) code = 108;
      // Any NT major version up to 4 gives 106; NT versions other than 4 or lower, 5.0 and 5.1
      // keep 101.
      if (r.major <= 4) code = 106;
      return;
    default:
      platform = 4;
      return;
  }
}

int GetOsPlatform(std::int32_t* platform, std::int32_t* versionCode) {
  *platform = 0;
  *versionCode = 101;
  OsVersionRecord record;
  if (ReadOsVersion(record) != 0) return -1;
  ClassifyOsVersion(record, *platform, *versionCode);
  return 0;
}
