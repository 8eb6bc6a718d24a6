#include "comm/comm_config_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Stands in for the modem driver: records what the configuration steps ask of it.
struct RecordingDriver {
  std::map<int, int> plcMap;  // what ReadPlcIdSection finds
  StatusCode plcResult = 0;
  int failChannel = -1;       // ReadChannelSection of this channel fails
  std::vector<std::string> calls;
  std::vector<int> mapped;

  StatusCode ReadPlcIdSection(const IniFile&, int* table) {
    calls.push_back("ReadPlcIdSection");
    for (int i = 0; i < kPlcMapSize; ++i) table[i] = -1;
    for (auto [plc, channel] : plcMap) table[plc] = channel;
    return plcResult;
  }
  StatusCode ReadChannelSection(const IniFile&, const std::string& section, bool used) {
    calls.push_back(section + (used ? " used" : " unused"));
    return section == ChannelSectionName(failChannel) ? 19099 : 0;
  }
  StatusCode MapPlcChannels(const int* table) {
    calls.push_back("MapPlcChannels");
    mapped.assign(table, table + kPlcMapSize);
    return 0;
  }

  void SetPortNumber(int v) { calls.push_back("port " + std::to_string(v)); }
  void SetBaud(int v) { calls.push_back("baud " + std::to_string(v)); }
  void SetParity(int v) { calls.push_back("parity " + std::to_string(v)); }
  void SetStopBits(int v) { calls.push_back("stop " + std::to_string(v)); }
  void SetDataBits(int v) { calls.push_back("data " + std::to_string(v)); }
  void SetRs485(bool v) { calls.push_back(std::string("rs485 ") + (v ? "on" : "off")); }
  void SetModem(bool v) { calls.push_back(std::string("modem ") + (v ? "on" : "off")); }
  void SetRadio(bool v) { calls.push_back(std::string("radio ") + (v ? "on" : "off")); }
};

const IniFile kThreeChannelsAndAGap = IniFile::FromText(
    "[CHANNEL_00]\nIP=10.0.0.1\n[CHANNEL_01]\nIP=10.0.0.2\n[CHANNEL_02]\nIP=10.0.0.3\n[CHANNEL_04]\nIP=10.0.0.5\n");

}  // namespace

TEST(CommChannelSetUpTest, BuildsEveryChannelUpToTheGapAndMapsStations) {
  RecordingDriver driver;
  driver.plcMap = {{1, 0}, {7, 2}, {9, 2}};
  EXPECT_EQ(SetUpCommChannels(driver, kThreeChannelsAndAGap), 0);
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"ReadPlcIdSection", "CHANNEL_00 used", "CHANNEL_01 unused",
                                                    "CHANNEL_02 used", "MapPlcChannels"}));
  EXPECT_EQ(driver.mapped[7], 2);
  EXPECT_EQ(driver.mapped[8], -1);
}

TEST(CommChannelSetUpTest, Failures) {
  {
    // A station on a channel that was not built.
    RecordingDriver driver;
    driver.plcMap = {{5, 3}};
    EXPECT_EQ(SetUpCommChannels(driver, kThreeChannelsAndAGap), kCfgPlcIdFailed);
    EXPECT_EQ(driver.calls.back(), "MapPlcChannels");
  }
  {
    // A bad PLC_ID section: no channel is built.
    RecordingDriver driver;
    driver.plcResult = kCfgPlcIdFailed;
    EXPECT_EQ(SetUpCommChannels(driver, kThreeChannelsAndAGap), kCfgPlcIdFailed);
    EXPECT_EQ(driver.calls, std::vector<std::string>{"ReadPlcIdSection"});
  }
  {
    // A channel that cannot be built stops the list; the stations are still mapped, and
    // those of the channels never built are refused.
    RecordingDriver driver;
    driver.failChannel = 1;
    EXPECT_EQ(SetUpCommChannels(driver, kThreeChannelsAndAGap), 19099);
    driver.calls.clear();
    driver.plcMap = {{3, 1}};
    EXPECT_EQ(SetUpCommChannels(driver, kThreeChannelsAndAGap), kCfgPlcIdFailed);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"ReadPlcIdSection", "CHANNEL_00 unused", "CHANNEL_01 used",
                                                      "MapPlcChannels"}));
  }
}

TEST(CommChannelSetUpTest, NoMoreChannelsThanAConfigurationHolds) {
  std::string text;
  for (int n = 0; n < 70; ++n) text += "[" + ChannelSectionName(n) + "]\nIP=10.0.1." + std::to_string(n) + "\n";
  RecordingDriver driver;
  EXPECT_EQ(SetUpCommChannels(driver, IniFile::FromText(text)), 0);
  EXPECT_EQ(driver.calls.size(), 1u + kMaxEthChannels + 1u);
  EXPECT_EQ(driver.calls[kMaxEthChannels], "CHANNEL_63 unused");
}

TEST(CommSerialLineTest, SettersRunInOrderWithTheModemsPort) {
  TCommConfig config{};
  config.pcpsPort = 2;
  config.pcpsModemPort = 5;
  config.pcpsBaud = 19200;
  config.pcpsParity = 2;
  config.pcpsStopBits = 1;
  config.pcpsDataBits = 7;
  config.pcpsRS485Suport = 1;
  config.pcpsDataRadioSuport = 3;

  RecordingDriver direct;
  ProgramSerialLine(direct, config);
  EXPECT_EQ(direct.calls, (std::vector<std::string>{"port 2", "baud 19200", "parity 2", "stop 1", "data 7",
                                                    "rs485 on", "modem off", "radio on"}));
  config.pcpsModemSuport = 1;
  RecordingDriver modem;
  ProgramSerialLine(modem, config);
  EXPECT_EQ(modem.calls.front(), "port 5");
  EXPECT_EQ(modem.calls[6], "modem on");
}
