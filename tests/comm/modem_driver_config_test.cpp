/*
 * Checks how TAscModemDrv reads a settings file into a TCommConfig record, and how ApplyCommConfig
 * copies a record onto the serial line. A plain LoadCommConfig only fills the record. With
 * CommConfigLoad::OpenLink, the tests expect the load to also switch the driver to Ethernet and
 * build its channel list. Each test writes its file into a temporary directory through Write. The
 * last test follows one file all the way to loopback TCP connections, per-station traffic and
 * closing.
 */
#include <gtest/gtest.h>

#include <thread>

#include "comm/driver/asc_modem_drv.h"
#include "comm/net/esc_comm.h"
#include "tests/comm/loopback_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Two channel sections, the second without a PORT line, station 5 assigned to channel 1, and
// pcpsTCP=1 choosing Ethernet. The first test expects channel 1 to be marked used because a
// station sits on it, and channel 0 to stay unused.
const char* const kEthernetFile =
    "[CHANNEL_00]\nIP=127.0.0.1\nPORT=1501\n"
    "[CHANNEL_01]\nIP=127.0.0.2\n"
    "[PLC_ID]\n005=1\n"
    "[PC_PORT_SESSION]\npcpsTCP=1\n";

class ModemDriverConfigTest : public ::testing::Test {
 protected:
  // Returns the written path; reusing the default name, as the first test's third load does,
  // replaces the earlier text at the same path.
  std::string Write(const std::string& text, const std::string& name = "K7T.PSF") {
    std::string path = dir.File(name);
    WriteWholeFile(path, text);
    return path;
  }
  TempDir dir;
  TAscModemDrv driver;
  TCommConfig config{};
};

}  // namespace

TEST_F(ModemDriverConfigTest, OnlyOpeningTheLinkSwitchesToEthernetAndBuildsChannels) {
  std::string path = Write(kEthernetFile);
  ASSERT_EQ(driver.LoadCommConfig(path, config), 0);
  EXPECT_EQ(config.transport, kTransportEthernet);
  EXPECT_TRUE(driver.ConfigLoaded());
  EXPECT_FALSE(driver.EthernetMode()) << "a configuration read leaves the driver as it is";
  EXPECT_EQ(driver.ChannelCount(), 0);

  // With OpenLink the same file switches the mode and creates one channel per section, taking
  // ports and station assignments from the file.
  ASSERT_EQ(driver.LoadCommConfig(path, config, CommConfigLoad::OpenLink), 0);
  EXPECT_TRUE(driver.EthernetMode());
  ASSERT_EQ(driver.ChannelCount(), 2);
  EXPECT_EQ(driver.Channel(0)->port, 1501);
  EXPECT_FALSE(driver.Channel(0)->used);
  EXPECT_TRUE(driver.Channel(1)->used);
  EXPECT_EQ(driver.ChannelOfPlc(5), driver.Channel(1));

  // Later loads fill the record but keep the channel objects.
  ASSERT_EQ(driver.LoadCommConfig(Write("[CHANNEL_00]\nIP=10.0.0.9\n[PC_PORT_SESSION]\npcpsTCP=1\n"), config,
                                  CommConfigLoad::OpenLink),
            0);
  // The record now describes one channel while the driver keeps its two channel objects, so
  // config.channelCount and ChannelCount can differ.
  EXPECT_EQ(config.channelCount, 1);
  EXPECT_EQ(driver.ChannelCount(), 2);
}

TEST_F(ModemDriverConfigTest, AFailedLoadLeavesTheTransport) {
  // A station on a channel that does not exist.
  std::string path = Write("[CHANNEL_00]\nIP=127.0.0.1\n[PLC_ID]\n005=4\n[PC_PORT_SESSION]\npcpsTCP=1\n");
  // Channel 4 does not exist, so the load fails with kCfgPlcIdFailed; the failure leaves the
  // transport serial and marks nothing as loaded.
  EXPECT_EQ(driver.LoadCommConfig(path, config, CommConfigLoad::OpenLink), kCfgPlcIdFailed);
  EXPECT_FALSE(driver.EthernetMode());
  EXPECT_FALSE(driver.ConfigLoaded());
  // A zero response time-out is refused as kCfgInvalidTimeout, again before any switch to
  // Ethernet.
  EXPECT_EQ(driver.LoadCommConfig(Write("[PC_PORT_SESSION]\npcpsTCP=1\npcpsMoxRespTmo=0\n"), config,
                                  CommConfigLoad::OpenLink),
            kCfgInvalidTimeout);
  EXPECT_FALSE(driver.EthernetMode());
}

TEST_F(ModemDriverConfigTest, ApplyProgramsTheSerialLine) {
  // Nothing was passed and nothing loaded, so the call must throw; FAIL runs only if it returns.
  try {
    driver.ApplyCommConfig(nullptr);
    FAIL() << "nothing to apply";
  } catch (const EMox& e) {
    EXPECT_EQ(e.Ident, kCfgNoParameters);
    EXPECT_EQ(e.osError, 0);
  }
  EXPECT_FALSE(driver.ConfigApplied());

  ASSERT_EQ(driver.LoadCommConfig(Write("[PC_PORT_SESSION]\npcpsPort=3\npcpsBaud=19200\npcpsParity=2\n"
                                        "pcpsStopBits=2\npcpsDataBits=7\npcpsRS485Suport=1\n"),
                                  config),
            0);
  // pcpsModemSuport is absent from the file, so Modem stays off after applying.
  driver.ApplyCommConfig(&config);
  EXPECT_TRUE(driver.ConfigApplied());
  EXPECT_EQ(driver.LiveConfig().pcpsBaud, 19200);
  EXPECT_EQ(driver.PortNumber(), 3);
  EXPECT_EQ(driver.Baud(), 19200);
  EXPECT_EQ(driver.Parity(), 2);
  EXPECT_EQ(driver.StopBits(), 2);
  EXPECT_EQ(driver.DataBits(), 7);
  EXPECT_TRUE(driver.Rs485());
  EXPECT_FALSE(driver.Modem());
  EXPECT_FALSE(driver.IsOpen()) << "applying opens nothing";

  // Without a record the live one is applied again.
  driver.SetBaud(9600);
  driver.ApplyCommConfig(nullptr);
  EXPECT_EQ(driver.Baud(), 19200);
}

TEST_F(ModemDriverConfigTest, ApplyOfAnEthernetRecordLeavesTheSerialLine) {
  // Applying an Ethernet record stores the transport in LiveConfig but leaves the serial baud at
  // 9600 despite the pcpsBaud line.
  ASSERT_EQ(driver.LoadCommConfig(Write(std::string(kEthernetFile) + "pcpsBaud=1234\n"), config,
                                  CommConfigLoad::OpenLink),
            0);
  driver.ApplyCommConfig(&config);
  EXPECT_TRUE(driver.ConfigApplied());
  EXPECT_EQ(driver.LiveConfig().transport, kTransportEthernet);
  EXPECT_EQ(driver.Baud(), 9600);
}

// From the file to connected sockets: two channels built from their sections, opened through
// the driver against loopback listeners, each station reaching its own peer; a configuration
// read in between (here of a serial record) neither switches the transport nor touches them.
TEST_F(ModemDriverConfigTest, EthernetChannelsFromTheFileOpenThroughTheDriver) {
  TcpListener first, second;
  // Each listener's port goes into one section, so channel 0 reaches first and channel 1 reaches
  // second; station 1 sits on channel 0 and station 2 on channel 1.
  std::string ethernet = "[CHANNEL_00]\nIP=127.0.0.1\nPORT=" + std::to_string(first.Port()) +
                         "\n[CHANNEL_01]\nIP=127.0.0.1\nPORT=" + std::to_string(second.Port()) +
                         "\n[PLC_ID]\n001=0\n002=1\n[PC_PORT_SESSION]\npcpsTCP=1\n";
  std::string path = Write(ethernet);
  ASSERT_EQ(driver.LoadCommConfig(path, config, CommConfigLoad::OpenLink), 0);
  driver.ApplyCommConfig(&config);
  ASSERT_EQ(driver.ChannelCount(), 2);
  ASSERT_EQ(driver.OpenChannels(), 0);
  EXPECT_TRUE(driver.IsOpen());
  int peer1 = first.Accept();
  int peer2 = second.Accept();
  ASSERT_GE(peer1, 0);
  ASSERT_GE(peer2, 0);
  ASSERT_TRUE(WaitUntil([&] { return driver.Channel(0)->IsConnected() && driver.Channel(1)->IsConnected(); }));

  // A separate record keeps config intact for the reload at the end.
  TCommConfig read{};
  ASSERT_EQ(driver.LoadCommConfig(Write("[PC_PORT_SESSION]\npcpsTCP=0\npcpsPort=2\n", "serial.PSF"), read), 0);
  EXPECT_EQ(read.transport, kTransportSerial);
  EXPECT_TRUE(driver.EthernetMode());
  EXPECT_TRUE(driver.EthernetTransport());
  EXPECT_TRUE(driver.IsOpen());
  EXPECT_THROW(driver.Open(), EMox) << "the serial port stays refused while on Ethernet";

  // Each station's frames go to its own peer, and replies come back on its channel.
  const std::uint8_t request[] = {'r', 'q'};
  std::int32_t n = 2;
  ASSERT_NE(driver.ChannelOfPlc(2), nullptr);
  EXPECT_EQ(driver.ChannelOfPlc(2)->Send(request, &n), 0);
  EXPECT_EQ(ReceiveExactly(peer2, 2), "rq");
  SendAll(peer1, "ok");
  std::uint8_t reply[2] = {};
  EXPECT_EQ(driver.ChannelOfPlc(1)->Receive(reply, &n, 2000), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 2), "ok");

  // The peers end their side when they see ours end, as a controller does.
  bool ended1 = false, ended2 = false;
  // The closers start before CloseChannels, so each is already waiting when the driver ends its
  // side; each closes its socket only after seeing end of stream, within 5000 ms.
  std::thread closer1([&] { ended1 = SeesEndOfStream(peer1, 5000); CloseFd(peer1); });
  std::thread closer2([&] { ended2 = SeesEndOfStream(peer2, 5000); CloseFd(peer2); });
  EXPECT_EQ(driver.CloseChannels(), 0);
  closer1.join();
  closer2.join();
  EXPECT_TRUE(ended1);
  EXPECT_TRUE(ended2);
  EXPECT_FALSE(driver.IsOpen());
  // Closing destroys the channel objects, not only their connections.
  EXPECT_EQ(driver.ChannelCount(), 0);

  // The next opening rebuilds the channels from the file.
  ASSERT_EQ(driver.LoadCommConfig(path, config, CommConfigLoad::OpenLink), 0);
  EXPECT_EQ(driver.ChannelCount(), 2);
}
