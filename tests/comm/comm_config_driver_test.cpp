/*
 * Runs the modem configuration functions against RecordingDriver, a driver double that logs each
 * call as a string and keeps the flags those functions set. The tests trace three paths. PLC_ID
 * keys become a station-to-channel table. SetUpCommChannels adds each Ethernet channel in order,
 * with a used flag, before handing the table to the driver. ProgramSerialLine calls the serial
 * setters in a fixed order. LoadDriverCommConfig and ApplyDriverCommConfig decide when the
 * transport is switched, when the driver is marked loaded or applied, and when channels are built.
 */
#include "comm/driver/modem_config.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Stands in for the modem driver: records what the configuration steps ask of it.
struct RecordingDriver {
  // Compared with the number of channels already built, so 1 makes the second call fail and -1
  // never matches.
  int failChannel = -1;  // AddChannel of this channel fails
  std::vector<std::string> calls;
  std::vector<int> mapped;
  int channels = 0;

  // Logs the IP and used flag before failing, so a refused channel still appears in calls. A
  // failure returns 19099 and leaves the count unchanged.
  StatusCode AddChannel(const TEthChannelConfig& channel, bool used) {
    calls.push_back(std::string(channel.IP) + (used ? " used" : " unused"));
    if (channels == failChannel) return 19099;
    ++channels;
    return 0;
  }
  StatusCode MapPlcChannels(const int* table) {
    calls.push_back("MapPlcChannels");
    // Copies kPlcMapSize entries, the whole station table, so a test can read any station's
    // channel afterwards.
    mapped.assign(table, table + kPlcMapSize);
    return 0;
  }
  int ChannelCount() const { return channels; }

  // The configuration state.
  TCommConfig live{};
  // Set only through SetConfigLoaded and SetConfigApplied, or by a test directly, to show whether
  // a load or apply went through.
  bool loaded = false;
  bool applied = false;
  int transportSwitches = 0;
  bool ethernet = false;
  TCommConfig& LiveConfig() { return live; }
  bool ConfigLoaded() const { return loaded; }
  void SetConfigLoaded() { loaded = true; }
  void SetConfigApplied() { applied = true; }
  // Counts every switch, so a test can tell a read that left the transport alone from an opening
  // that set it.
  void SelectTransport(bool on) {
    ++transportSwitches;
    ethernet = on;
  }

  // Each setter logs one line, which lets the tests check the order in which the serial line is
  // programmed.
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
  // In the cases, 001 and 0x10 are read as the numbers 1 and 16. Station 2000 fails but reading
  // goes on, station 0 is refused, and a key that is not a number fails and stops the reading.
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
    // Filling with 0x55 makes any slot the reader leaves unwritten differ from -1, so the check
    // also proves the whole table is cleared.
    std::memset(table, 0x55, sizeof table);
    EXPECT_EQ(ReadPlcIdSection(IniFile::FromText(c.section), table), c.status) << c.section;
    std::vector<int> expected(kPlcMapSize, -1);
    // Stations not listed expect -1. The {9, -1} case shows that a value which is not a number
    // leaves station 9 unmapped without a failure.
    for (auto [plc, channel] : c.entries) expected[plc] = channel;
    EXPECT_EQ(std::vector<int>(table, table + kPlcMapSize), expected) << c.section;
  }
}

TEST(CommChannelSetUpTest, AddsEveryChannelAndMapsStations) {
  RecordingDriver driver;
  IniFile ini = IniFile::FromText("[PLC_ID]\n001=0\n007=2\n009=2\n");
  // Stations 1, 7 and 9 use channels 0 and 2, so channel 1 is added as unused. The mapping call
  // comes only after every channel.
  EXPECT_EQ(SetUpCommChannels(driver, ini, ThreeChannels()), 0);
  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"10.0.0.1 used", "10.0.0.2 unused", "10.0.0.3 used", "MapPlcChannels"}));
  EXPECT_EQ(driver.mapped[7], 2);
  // Station 8 has no key, so it stays at -1.
  EXPECT_EQ(driver.mapped[8], -1);
}

TEST(CommChannelSetUpTest, Failures) {
  {
    // A station on a channel that does not exist.
    RecordingDriver driver;
    // Channel 3 is past the three built (0 to 2). The table still reaches the driver before the
    // failure is returned.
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
    // With no PLC_ID section every channel is unused. After the second channel fails the third is
    // never tried, and AddChannel's 19099 is returned.
    EXPECT_EQ(SetUpCommChannels(driver, IniFile(), ThreeChannels()), 19099);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"10.0.0.1 unused", "10.0.0.2 unused", "MapPlcChannels"}));
    RecordingDriver again;
    again.failChannel = 1;
    // Station 3 is on channel 1, which failed to build. The mapping's kCfgPlcIdFailed is returned
    // instead of AddChannel's 19099.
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
  // Any nonzero radio value counts as on: 3 logs "radio on".
  config.pcpsDataRadioSuport = 3;

  RecordingDriver direct;
  ProgramSerialLine(direct, config);
  EXPECT_EQ(direct.calls, (std::vector<std::string>{"port 2", "baud 19200", "parity 2", "stop 1", "data 7",
                                                    "rs485 on", "modem off", "radio on"}));
  // With modem support the port setter takes pcpsModemPort (5) instead of pcpsPort (2), and the
  // seventh call turns the modem on.
  config.pcpsModemSuport = 1;
  RecordingDriver modem;
  ProgramSerialLine(modem, config);
  EXPECT_EQ(modem.calls.front(), "port 5");
  EXPECT_EQ(modem.calls[6], "modem on");
}

namespace {

// Exception type handed to ApplyDriverCommConfig. It is built from a status and an OS error
// number, which the test reads back.
struct RefusedApply {
  RefusedApply(StatusCode id, int os) : ident(id), osError(os) {}
  StatusCode ident;
  int osError;
};

// Two channels, station 5 on channel 1 and pcpsTCP=1. The record's transport becomes Ethernet and
// only the second channel is marked used.
const char* const kEthernetFile =
    "[CHANNEL_00]\nIP=127.0.0.1\n[CHANNEL_01]\nIP=127.0.0.2\n[PLC_ID]\n005=1\n[PC_PORT_SESSION]\npcpsTCP=1\n";

}  // namespace

TEST(DriverCommConfigTest, OnlyOpeningTheLinkSwitchesTheTransportAndBuildsChannels) {
  TempDir dir;
  std::string path = dir.File("K7T.PSF");
  WriteWholeFile(path, kEthernetFile);
  RecordingDriver driver;
  TCommConfig config{};

  // A Read fills the record and marks the driver loaded, but touches nothing else on the driver.
  ASSERT_EQ(LoadDriverCommConfig(driver, path, config, CommConfigLoad::Read), 0);
  EXPECT_EQ(config.transport, kTransportEthernet);
  EXPECT_TRUE(driver.loaded);
  EXPECT_EQ(driver.transportSwitches, 0) << "a configuration read leaves the driver as it is";
  EXPECT_TRUE(driver.calls.empty());

  // The first OpenLink builds channels even though the Read had already marked the driver loaded,
  // so building does not depend on that flag alone.
  ASSERT_EQ(LoadDriverCommConfig(driver, path, config, CommConfigLoad::OpenLink), 0);
  EXPECT_EQ(driver.transportSwitches, 1);
  EXPECT_TRUE(driver.ethernet);
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"127.0.0.1 unused", "127.0.0.2 used", "MapPlcChannels"}));

  // Channel objects are built once; later openings only read the record.
  driver.calls.clear();
  ASSERT_EQ(LoadDriverCommConfig(driver, path, config, CommConfigLoad::OpenLink), 0);
  EXPECT_TRUE(driver.calls.empty());
}

TEST(DriverCommConfigTest, AFailedLoadLeavesTheDriverAsItWas) {
  TempDir dir;
  std::string path = dir.File("K7T.PSF");
  RecordingDriver driver;
  TCommConfig config{};
  // The first text maps station 5 to channel 4 when only one channel exists. The second sets a
  // response timeout of 0.
  for (const char* text : {"[CHANNEL_00]\nIP=127.0.0.1\n[PLC_ID]\n005=4\n[PC_PORT_SESSION]\npcpsTCP=1\n",
                           "[PC_PORT_SESSION]\npcpsTCP=1\npcpsMoxRespTmo=0\n"}) {
    WriteWholeFile(path, text);
    EXPECT_NE(LoadDriverCommConfig(driver, path, config, CommConfigLoad::OpenLink), 0) << text;
    EXPECT_EQ(driver.transportSwitches, 0) << text;
    EXPECT_FALSE(driver.loaded) << text;
  }
}

TEST(DriverCommConfigTest, ApplyMakesTheRecordLiveAndProgramsTheLine) {
  RecordingDriver driver;
  try {
    // With no record and nothing loaded, the call throws RefusedApply with kCfgNoParameters and OS
    // error 0 instead of returning.
    ApplyDriverCommConfig<RefusedApply>(driver, nullptr);
    FAIL() << "nothing to apply";
  } catch (const RefusedApply& e) {
    EXPECT_EQ(e.ident, kCfgNoParameters);
    EXPECT_EQ(e.osError, 0);
  }
  EXPECT_FALSE(driver.applied);

  TCommConfig config{};
  config.pcpsPort = 3;
  config.pcpsBaud = 19200;
  // The record becomes the live one and all eight serial setters run, even though the driver was
  // never marked loaded.
  ApplyDriverCommConfig<RefusedApply>(driver, &config);
  EXPECT_TRUE(driver.applied);
  EXPECT_EQ(driver.live.pcpsBaud, 19200);
  EXPECT_EQ(driver.calls.size(), 8u);
  EXPECT_EQ(driver.calls[1], "baud 19200");

  // Without a record the live one is applied again, once one was loaded.
  driver.loaded = true;
  driver.calls.clear();
  ApplyDriverCommConfig<RefusedApply>(driver, nullptr);
  EXPECT_EQ(driver.calls[0], "port 3");

  // Ethernet channels keep their own values: the serial line is left alone.
  config.transport = kTransportEthernet;
  driver.calls.clear();
  // The live record still takes the Ethernet record even though no setter runs.
  ApplyDriverCommConfig<RefusedApply>(driver, &config);
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_EQ(driver.live.transport, kTransportEthernet);
}
