#include "comm/comm_config_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Stands in for the modem driver: records what the configuration steps ask of it.
struct RecordingDriver {
  int failChannel = -1;  // AddChannel of this channel fails
  std::vector<std::string> calls;
  std::vector<int> mapped;
  int channels = 0;

  StatusCode AddChannel(const TEthChannelConfig& channel, bool used) {
    calls.push_back(std::string(channel.IP) + (used ? " used" : " unused"));
    if (channels == failChannel) return 19099;
    ++channels;
    return 0;
  }
  StatusCode MapPlcChannels(const int* table) {
    calls.push_back("MapPlcChannels");
    mapped.assign(table, table + kPlcMapSize);
    return 0;
  }
  int ChannelCount() const { return channels; }

  void SetPortNumber(int v) { calls.push_back("port " + std::to_string(v)); }
  void SetBaud(int v) { calls.push_back("baud " + std::to_string(v)); }
  void SetParity(int v) { calls.push_back("parity " + std::to_string(v)); }
  void SetStopBits(int v) { calls.push_back("stop " + std::to_string(v)); }
  void SetDataBits(int v) { calls.push_back("data " + std::to_string(v)); }
  void SetRs485(bool v) { calls.push_back(std::string("rs485 ") + (v ? "on" : "off")); }
  void SetModem(bool v) { calls.push_back(std::string("modem ") + (v ? "on" : "off")); }
  void SetRadio(bool v) { calls.push_back(std::string("radio ") + (v ? "on" : "off")); }
};

TCommConfig ThreeChannels() {
  TCommConfig config{};
  config.channelCount = 3;
  for (int n = 0; n < 3; ++n) std::snprintf(config.ethChannel[n].IP, sizeof config.ethChannel[n].IP, "10.0.0.%d", n + 1);
  return config;
}

}  // namespace

TEST(PlcIdSectionTest, KeysAreStationNumbers) {
  struct Case {
    const char* section;
    StatusCode status;
    std::vector<std::pair<int, int>> entries;  // stations that get a channel
  } cases[] = {
      {"", 0, {}},
      {"[PLC_ID]\n001=0\n5=1\n0x10=2\n1023=3\n", 0, {{1, 0}, {5, 1}, {16, 2}, {1023, 3}}},
      {"[PLC_ID]\n5=1\n2000=0\n7=2\n", kCfgPlcIdFailed, {{5, 1}, {7, 2}}},      // the next key is still read
      {"[PLC_ID]\n000=1\n6=1\n", kCfgPlcIdFailed, {{6, 1}}},                   // station 0 has no channel
      {"[PLC_ID]\n5=1\nabc=0\n7=2\n", kCfgPlcIdFailed, {{5, 1}}},              // a name ends the reading
      {"[PLC_ID]\n9=x\n", 0, {{9, -1}}},
  };
  for (const Case& c : cases) {
    int table[kPlcMapSize];
    std::memset(table, 0x55, sizeof table);
    EXPECT_EQ(ReadPlcIdSection(IniFile::FromText(c.section), table), c.status) << c.section;
    std::vector<int> expected(kPlcMapSize, -1);
    for (auto [plc, channel] : c.entries) expected[plc] = channel;
    EXPECT_EQ(std::vector<int>(table, table + kPlcMapSize), expected) << c.section;
  }
}

TEST(CommChannelSetUpTest, AddsEveryChannelAndMapsStations) {
  RecordingDriver driver;
  IniFile ini = IniFile::FromText("[PLC_ID]\n001=0\n007=2\n009=2\n");
  EXPECT_EQ(SetUpCommChannels(driver, ini, ThreeChannels()), 0);
  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"10.0.0.1 used", "10.0.0.2 unused", "10.0.0.3 used", "MapPlcChannels"}));
  EXPECT_EQ(driver.mapped[7], 2);
  EXPECT_EQ(driver.mapped[8], -1);
}

TEST(CommChannelSetUpTest, Failures) {
  {
    // A station on a channel that does not exist.
    RecordingDriver driver;
    EXPECT_EQ(SetUpCommChannels(driver, IniFile::FromText("[PLC_ID]\n005=3\n"), ThreeChannels()), kCfgPlcIdFailed);
    EXPECT_EQ(driver.calls.back(), "MapPlcChannels");
  }
  {
    // A bad PLC_ID section: no channel is built.
    RecordingDriver driver;
    EXPECT_EQ(SetUpCommChannels(driver, IniFile::FromText("[PLC_ID]\nx=1\n"), ThreeChannels()), kCfgPlcIdFailed);
    EXPECT_TRUE(driver.calls.empty());
  }
  {
    // A channel that cannot be built stops the list; the stations are still mapped, and
    // those of the channels never built are refused.
    RecordingDriver driver;
    driver.failChannel = 1;
    EXPECT_EQ(SetUpCommChannels(driver, IniFile(), ThreeChannels()), 19099);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"10.0.0.1 unused", "10.0.0.2 unused", "MapPlcChannels"}));
    RecordingDriver again;
    again.failChannel = 1;
    EXPECT_EQ(SetUpCommChannels(again, IniFile::FromText("[PLC_ID]\n003=1\n"), ThreeChannels()), kCfgPlcIdFailed);
  }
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
