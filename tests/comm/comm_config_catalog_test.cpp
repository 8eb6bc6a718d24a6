/*
 * Checks the catalog entries for communication configuration failures once the extractor catalog
 * is installed. Each entry must exist, have the expected box kind, and hold three language parts
 * separated by "||". The table passes each fixed number, its English text and, where one exists,
 * its named constant to ExpectFixedCatalogId. One entry is also compared in full. The catalog is
 * uninstalled when the test ends.
 */
#include <gtest/gtest.h>

#include <optional>

#include "comm/config/comm_config_file.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "tests/support/fixed_catalog_id.h"

// Every failure of loading, saving, checking and applying a configuration, and every message of
// its dialog, has its number, its text in the three languages, and its box kind.
TEST(CommConfigCatalogTest, EveryFailureHasItsNumberAndTexts) {
  // Lookups read whichever catalog is installed, so this must come before any check.
  InstallMessageCatalog(ExtractorCatalog());
  const struct {
    StatusCode number;
    int kind;
    const char* english;
    // Left empty for entries that have no named constant, such as 19409 and the "Channel_%02d"
    // format 19412.
    std::optional<StatusCode> named = std::nullopt;
  } failures[] = {
      {19001, mkError, "Invalid communication port", kMoxInvalidPort},
      {19002, mkError, "Invalid communication baud rate", kCfgInvalidBaud},
      {19003, mkError, "Invalid communication parity", kCfgInvalidParity},
      {19004, mkError, "Invalid communication stop bits number", kCfgInvalidStopBits},
      {19005, mkError, "Invalid communication data bits number", kCfgInvalidDataBits},
      {19006, mkError, "Invalid modem communication port", kCfgInvalidModemPort},
      {19007, mkError, "Communication port open with no parameters", kCfgNoParameters},
      {19013, mkError, "Fail to access communication setup file", kCfgFileNotAccessible},
      {19015, mkError, "Text data field overflow in PSF file", kCfgTextOverflow},
      {19018, mkError, "Communication server port not defined", kCfgServerPortMissing},
      {19019, mkError, "Communication server class not defined", kCfgServerClassMissing},
      {19020, mkError, "Communication server name not defined", kCfgServerNameMissing},
      {19023, mkError, "timeout value must be greater than zero", kCfgInvalidTimeout},
      {19024, mkError, "Invalid connection retry value", kCfgInvalidRetry},
      {19025, mkError, "Connection timeout must be less than or equal response timeout", kCfgConnectAboveResponse},
      {19026, mkError, "Server timeout must be bigger than response timeout", kCfgServerNotAboveResponse},
      {19027, mkError, "Invalid maximum data frame lenght", kCfgInvalidFrameLength},
      {19028, mkError, "Invalid delay value", kCfgInvalidDelay},
      {19053, mkWarning, "Parameter fail: Number of null bytes", kCfgInvalidNullBytes},
      {19054, mkWarning, "Parameter fail: Carrier added time", kCfgInvalidCarrierAddedTime},
      {19055, mkWarning, "Parameter fail: Time to take of carrier", kCfgInvalidCarrierOffTime},
      {19061, mkError, "Invalid communication config. file", kCfgNoPortSection},
      {19063, mkError, "Communication config. file not found", kCfgSaveFileNotFound},
      {19064, mkError, "Parameter fail: Fails to Reset", kCfgInvalidFailsToReset},
      {19073, mkError, "Phone not specified for automatic modem connection", kCfgPhoneMissing},
      {19082, mkError, "Modem string not defined", kCfgModemStringMissing},
      {19401, mkError, "Fail processing PLC_ID Session", kCfgPlcIdFailed},
      {19408, mkError, "Invalid IP Address", kCfgInvalidIpAddress},
      {19409, mkNone, "Windows 95 does not support ethernet connection with remote devices"},
      {19412, mkNone, "Channel_%02d"},
  };
  // An ASSERT that fails inside this lambda only returns from the lambda, so the loop still checks
  // the remaining entries.
  auto check = [](StatusCode id, int kind) {
    auto text = LookupCatalogEntry(id);
    ASSERT_TRUE(text.has_value()) << id;
    EXPECT_EQ(GetMessageKind(*text), kind) << id << " " << *text;
    std::size_t first = text->find("||");
    // With no first separator the second search is skipped, because npos + 2 would wrap to 1 and
    // search again from near the start.
    std::size_t second = first == std::string::npos ? first : text->find("||", first + 2);
    EXPECT_NE(second, std::string::npos) << id << " needs Portuguese, English and Spanish: " << *text;
    // The Spanish part must not be empty. For the 19015 text the Spanish words follow the second
    // "||", so its position plus 2 stays below the size.
    EXPECT_LT(second + 2, text->size()) << id;
  };
  for (const auto& f : failures) {
    ExpectFixedCatalogId({f.number, f.english, f.named});
    check(f.number, f.kind);
  }
  // This code has no fixed number or English text in the table, so only its presence, its kind and
  // its three parts are checked.
  check(kCfgInvalidShortModemTmo, mkError);
  // Shows one whole entry: a prefix and the Portuguese text, then English, then Spanish, with "||"
  // between them.
  EXPECT_EQ(*LookupCatalogEntry(kCfgTextOverflow), "ERW:Estouro de campo de texto no arquivo PSF||Text data field overflow in PSF file||Desbordamiento de campo de texto en el archivo PSF");
  // Uninstalls the catalog so that later tests in the process do not read these entries.
  InstallMessageCatalog({nullptr, 0});
}
