#include <gtest/gtest.h>

#include "comm/config/comm_config_file.h"

// The communication configuration installed beside the program: what the default settings name.
TEST(DefaultCommConfig, IsCom1At9600EightNoneOneInLocalMode) {
  TCommConfig config{};
  ASSERT_EQ(LoadCommConfigFile(K7T_SOURCE_DIR "/resources/extractor/MoxConfig.psf", config), 0);
  EXPECT_EQ(config.pcpsPort, 1);
  EXPECT_EQ(config.pcpsBaud, 9600);
  EXPECT_EQ(config.pcpsDataBits, 8);
  EXPECT_EQ(config.pcpsParity, 0);
  EXPECT_EQ(config.pcpsStopBits, 1);
  EXPECT_EQ(config.M_USE_MOX_SERVER, 0);
  EXPECT_EQ(config.transport, kTransportSerial);
}
