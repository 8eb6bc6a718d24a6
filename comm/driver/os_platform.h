#pragma once
#include <cstdint>

// The operating-system platform and version codes of the communication code: platform
// 1 Win32s, 2 Windows 9x, 3 Windows NT family, 4 anything else; version codes 101 to 108.
// The serial driver toggles RTS itself on every platform but 2, and the configuration dialog
// hides Ethernet on version code 103.

// The platform code on which RS-485 RTS is toggled by hand.
constexpr std::int32_t kPlatformWindows9x = 2;

// Platform ids of the version record, as the system reports them.
constexpr std::int32_t kOsIdWin32s = 0;
constexpr std::int32_t kOsIdWindows = 1;  // the 9x family
constexpr std::int32_t kOsIdWindowsNt = 2;
constexpr std::int32_t kOsIdLinux = 100;

struct OsVersionRecord {
  std::int32_t platformId = 0;
  std::int32_t major = 0;
  std::int32_t minor = 0;
};

// Fills the record from the running system; 0, or -1 when it cannot be read.
int ReadOsVersion(OsVersionRecord& record);

// Platform and version code of one version record (the table of the codes above).
void ClassifyOsVersion(const OsVersionRecord& record, std::int32_t& platform, std::int32_t& versionCode);

// Platform and version code of the running system; 0, or -1 (platform 0, code 101) when the
// version cannot be read.
int GetOsPlatform(std::int32_t* platform, std::int32_t* versionCode);
