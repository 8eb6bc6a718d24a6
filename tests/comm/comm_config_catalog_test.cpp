#include <gtest/gtest.h>

#include "comm/config/comm_config_file.h"
#include "resources/catalogs.h"

// Every failure of loading, saving, checking and applying a configuration has its text, in
// the three languages, and its box kind.
TEST(CommConfigCatalogTest, EveryFailureHasItsTexts) {
  InstallMessageCatalog(ExtractorCatalog());
  const StatusCode warnings[] = {kCfgInvalidNullBytes, kCfgInvalidCarrierAddedTime, kCfgInvalidCarrierOffTime};
  const StatusCode errors[] = {
      kMoxInvalidPort,        kCfgInvalidBaud,           kCfgInvalidParity,          kCfgInvalidStopBits,
      kCfgInvalidDataBits,    kCfgInvalidModemPort,      kCfgNoParameters,           kCfgFileNotAccessible,
      kCfgTextOverflow,       kCfgServerPortMissing,     kCfgServerClassMissing,     kCfgServerNameMissing,
      kCfgInvalidTimeout,     kCfgInvalidRetry,          kCfgConnectAboveResponse,   kCfgServerNotAboveResponse,
      kCfgInvalidFrameLength, kCfgInvalidDelay,          kCfgInvalidShortModemTmo,   kCfgNoPortSection,
      kCfgSaveFileNotFound,   kCfgInvalidFailsToReset,   kCfgPhoneMissing,           kCfgModemStringMissing,
      kCfgPlcIdFailed,        kCfgInvalidIpAddress,
  };
  auto check = [](StatusCode id, const std::string& kind) {
    auto text = LookupCatalogEntry(id);
    ASSERT_TRUE(text.has_value()) << id;
    EXPECT_EQ(text->rfind(kind + ":", 0), 0u) << id << " " << *text;
    std::size_t first = text->find("||");
    std::size_t second = first == std::string::npos ? first : text->find("||", first + 2);
    EXPECT_NE(second, std::string::npos) << id << " needs Portuguese, English and Spanish: " << *text;
    EXPECT_LT(second + 2, text->size()) << id;
  };
  for (StatusCode id : warnings) check(id, "WAW");
  for (StatusCode id : errors) check(id, "ERW");
  EXPECT_EQ(*LookupCatalogEntry(kCfgTextOverflow), "ERW:Estouro de campo de texto no arquivo PSF||Text data field overflow in PSF file||Desbordamiento de campo de texto en el archivo PSF");
  InstallMessageCatalog({nullptr, 0});
}
