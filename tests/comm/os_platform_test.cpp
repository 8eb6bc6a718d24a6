/*
 * Checks that ClassifyOsVersion maps version records to platform and version codes, that
 * GetOsPlatform gives platform 4 and code 101 on the running system, and that EMox keeps its id,
 * OS error and raw catalog text through a copy. An id that is not in the catalog falls back to the
 * text "Mox error" followed by the id.
 */
#include "comm/driver/os_platform.h"

#include <gtest/gtest.h>

#include "comm/driver/emox.h"
#include "tests/support/catalog_fixture.h"

namespace {

TEST(OsPlatform, VersionRecordsMapToPlatformAndVersionCodes) {
  struct Case {
    OsVersionRecord record;
    std::int32_t platform, code;
  };
  // Versions that are not listed fall to code 101 within their platform, for example Windows 4.20
  // and NT 6.1 or 5.2. NT 4.0 and 3.51 share code 106.
  const Case cases[] = {
      {{kOsIdWin32s, 3, 1}, 1, 102},     {{kOsIdWindows, 4, 0}, 2, 103},    {{kOsIdWindows, 4, 10}, 2, 104},
      {{kOsIdWindows, 4, 90}, 2, 105},   {{kOsIdWindows, 4, 20}, 2, 101},   {{kOsIdWindowsNt, 5, 1}, 3, 107},
      {{kOsIdWindowsNt, 5, 0}, 3, 108},  {{kOsIdWindowsNt, 4, 0}, 3, 106},  {{kOsIdWindowsNt, 3, 51}, 3, 106},
      {{kOsIdWindowsNt, 6, 1}, 3, 101},  {{kOsIdWindowsNt, 5, 2}, 3, 101},  {{kOsIdLinux, 6, 1}, 4, 101},
  };
  for (const auto& c : cases) {
    std::int32_t platform = -1, code = -1;
    ClassifyOsVersion(c.record, platform, code);
    // Each failure names the platform id and the version, so one table row can be picked out.
    EXPECT_EQ(platform, c.platform) << c.record.platformId << " " << c.record.major << "." << c.record.minor;
    EXPECT_EQ(code, c.code) << c.record.platformId << " " << c.record.major << "." << c.record.minor;
  }
}

TEST(OsPlatform, ThisSystemIsAFullPlatformWithRtsToggle) {
  std::int32_t platform = 0, code = 0;
  ASSERT_EQ(GetOsPlatform(&platform, &code), 0);
  EXPECT_EQ(platform, 4);
  EXPECT_EQ(code, 101);
}

TEST(EMoxException, CarriesItsIdAndTheRawCatalogEntry) {
  // Installs a single catalog entry for 19038; what() must return that entry unchanged, not a
  // formatted message.
  CatalogFixture catalog({{19038, "ERW:Tempo esgotado||Generic communication timeout"}});
  try {
    throw EMox(19038, 5);
  } catch (const EMox& e) {
    EXPECT_EQ(e.Ident, 19038);
    EXPECT_EQ(e.osError, 5);
    EXPECT_STREQ(e.what(), "ERW:Tempo esgotado||Generic communication timeout");
    EMox copy(e);
    EXPECT_EQ(copy.Ident, 19038);
    EXPECT_STREQ(copy.what(), e.what());
  }
  // 19999 is not in the catalog, so the fallback text is used.
  EXPECT_STREQ(EMox(19999, 0).what(), "Mox error 19999");
}

}  // namespace
