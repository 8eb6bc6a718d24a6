/*
 * Tests how the communication settings dialog maps between a stored TCommConfig record and the
 * TMoxCfgControls values it shows. ShowCommConfigControls turns a record into control values, and
 * CollectCommConfigControls writes edited values back and reports whether it stored anything. The
 * Ethernet channel helpers add and delete entries of the record's channel list and keep the
 * station-to-channel map (plcChannel) in step. Every case starts from a record that the real file
 * loader filled with its defaults, so the expectations rest on those defaults, such as a rate of
 * 9600.
 */
#include "comm/config/config_dialog_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "comm/config/comm_config_file.h"
#include "tests/support/temp_dir.h"

namespace {

// A record that passes the check: the defaults of a file with only a port section.
TCommConfig DefaultRecord() {
  // The file is only needed while LoadCommConfigFile runs, so the record can be returned after the
  // directory goes away.
  TempDir dir;
  // A port section with CRLF line ends and a single key, so that every other field takes the
  // loader's default.
  WriteWholeFile(dir.File("d.PSF"), "[PC_PORT_SESSION]\r\npcpsPort=1\r\n");
  // Zero-initialised first, so bytes the loader leaves alone are zero and two records built this
  // way compare equal byte for byte.
  TCommConfig c{};
  EXPECT_EQ(LoadCommConfigFile(dir.File("d.PSF"), c), 0);
  return c;
}

// Compares raw bytes, not field by field, so a stray byte left after a text's terminator also
// makes two records differ.
bool SameRecord(const TCommConfig& a, const TCommConfig& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Values the dialog's lists cannot show, such as port 40, rate 1234, mark parity or nine data
// bits, must survive a show-and-collect round trip untouched. Collecting unchanged controls must
// report false and leave every byte of the record as it was.
TEST(ConfigDialogValues, ShowingAndCollectingUnchangedControlsChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(TCommConfig&)> set;
  } cases[] = {
      {"defaults", [](TCommConfig&) {}},
      {"port beyond the list", [](TCommConfig& c) { c.pcpsPort = 40; }},
      {"highest port", [](TCommConfig& c) { c.pcpsPort = 256; }},
      {"mark parity", [](TCommConfig& c) { c.pcpsParity = 3; }},
      {"space parity", [](TCommConfig& c) { c.pcpsParity = 4; }},
      {"modem port beyond the list", [](TCommConfig& c) { c.pcpsModemPort = 200; }},
      {"rate outside the list", [](TCommConfig& c) { c.pcpsBaud = 1234; }},
      {"odd stop bits", [](TCommConfig& c) { c.pcpsStopBits = 3; }},
      {"odd data bits", [](TCommConfig& c) { c.pcpsDataBits = 9; }},
      {"Ethernet", [](TCommConfig& c) { c.pcpsTCP = 1; }},
      {"RS-485", [](TCommConfig& c) { c.pcpsRS485Suport = 1; }},
      {"radio", [](TCommConfig& c) { c.pcpsDataRadioSuport = 1; }},
      {"modem", [](TCommConfig& c) { c.pcpsModemSuport = 1; }},
      {"server address", [](TCommConfig& c) { std::strcpy(c.M_SERVER_IPADD, "10.0.0.1"); }},
      {"long texts", [](TCommConfig& c) { std::memset(c.pcpsModemInitString, 'A', 31); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommConfig record = DefaultRecord();
    c.set(record);
    TCommConfig before = record;
    // Collect is handed the same record the controls were built from, so any difference found
    // afterwards was introduced by the round trip itself.
    TMoxCfgControls controls = ShowCommConfigControls(record);
    EXPECT_FALSE(CollectCommConfigControls(controls, record));
    EXPECT_TRUE(SameRecord(record, before));
  }
}

// The list items follow fixed rules. Ports 1 to 31 map to items 0 to 30, modem ports 1 to 8 to
// items 0 to 7, and anything else shows -1, meaning no item. Data bits map to item bits minus 5 (8
// gives 3), and parity 3 and above has no item. For the Ethernet kind, channel mode wins over the
// Mox server, so pcpsTCP together with M_USE_MOX_SERVER shows kEthChannels.
TEST(ConfigDialogValues, ChoicesShowTheirItems) {
  struct Case {
    std::function<void(TCommConfig&)> set;
    std::function<int(const TMoxCfgControls&)> control;
    int item;
  } cases[] = {
      {[](TCommConfig& c) { c.pcpsPort = 1; }, [](auto& v) { return v.CbPort; }, 0},
      {[](TCommConfig& c) { c.pcpsPort = 31; }, [](auto& v) { return v.CbPort; }, 30},
      {[](TCommConfig& c) { c.pcpsPort = 32; }, [](auto& v) { return v.CbPort; }, -1},
      {[](TCommConfig& c) { c.pcpsPort = 0; }, [](auto& v) { return v.CbPort; }, -1},
      {[](TCommConfig& c) { c.pcpsModemPort = 8; }, [](auto& v) { return v.CbMPort; }, 7},
      {[](TCommConfig& c) { c.pcpsModemPort = 9; }, [](auto& v) { return v.CbMPort; }, -1},
      {[](TCommConfig& c) { c.pcpsBaud = 300; }, [](auto& v) { return v.CbBaud; }, 0},
      {[](TCommConfig& c) { c.pcpsBaud = 115200; }, [](auto& v) { return v.CbBaud; }, 8},
      {[](TCommConfig& c) { c.pcpsBaud = 1234; }, [](auto& v) { return v.CbBaud; }, -1},
      {[](TCommConfig& c) { c.pcpsParity = 2; }, [](auto& v) { return v.RgParity; }, 2},
      {[](TCommConfig& c) { c.pcpsParity = 3; }, [](auto& v) { return v.RgParity; }, -1},
      {[](TCommConfig& c) { c.pcpsStopBits = 2; }, [](auto& v) { return v.RgStop; }, 1},
      {[](TCommConfig& c) { c.pcpsDataBits = 5; }, [](auto& v) { return v.RgData; }, 0},
      {[](TCommConfig& c) { c.pcpsDataBits = 8; }, [](auto& v) { return v.RgData; }, 3},
      // The last rule that holds wins: modem over radio over RS-485.
      {[](TCommConfig& c) { c.pcpsRS485Suport = c.pcpsDataRadioSuport = c.pcpsModemSuport = 1; },
       [](auto& v) { return v.rgSer; }, kSerModem},
      {[](TCommConfig& c) { c.pcpsRS485Suport = c.pcpsDataRadioSuport = 1; }, [](auto& v) { return v.rgSer; },
       kSerRadio},
      {[](TCommConfig& c) { c.pcpsRS485Suport = 1; }, [](auto& v) { return v.rgSer; }, kSerRs485},
      {[](TCommConfig& c) { c.M_USE_WEB_SERVER = 1; }, [](auto& v) { return v.rgCat; }, kCatEthernet},
      {[](TCommConfig& c) { c.M_USE_WEB_SERVER = 1; }, [](auto& v) { return v.rgEth; }, kEthWebServer},
      {[](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; }, [](auto& v) { return v.rgEth; }, kEthMoxServer},
      {[](TCommConfig& c) { c.M_USE_MOX_SERVER = c.pcpsTCP = 1; }, [](auto& v) { return v.rgEth; }, kEthChannels},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The cases carry no names, so the trace reports the case's index instead.
    SCOPED_TRACE(n++);
    TCommConfig record = DefaultRecord();
    c.set(record);
    EXPECT_EQ(c.control(ShowCommConfigControls(record)), c.item);
  }
}

// Each edit to one control must store exactly the matching field and nothing else. Collecting
// trims a number and stores -1 when the text is not a number. It rewrites a server address without
// leading zeros, leaves the address as it was when the text is invalid, and never stores the
// server program path. It also cuts modem texts to their field: "AT&F&C1&D2E0V0Q0X4" keeps its
// first 15 characters.
TEST(ConfigDialogValues, CollectingStoresWhatTheOperatorChose) {
  struct Case {
    const char* name;
    std::function<void(TMoxCfgControls&)> edit;
    std::function<void(TCommConfig&)> expect;
  } cases[] = {
      {"port item", [](auto& v) { v.CbPort = 4; }, [](TCommConfig& c) { c.pcpsPort = 5; }},
      {"rate item", [](auto& v) { v.CbBaud = 8; }, [](TCommConfig& c) { c.pcpsBaud = 115200; }},
      {"parity item", [](auto& v) { v.RgParity = 1; }, [](TCommConfig& c) { c.pcpsParity = 1; }},
      {"stop bits", [](auto& v) { v.RgStop = 1; }, [](TCommConfig& c) { c.pcpsStopBits = 2; }},
      {"data bits", [](auto& v) { v.RgData = 2; }, [](TCommConfig& c) { c.pcpsDataBits = 7; }},
      {"radio line", [](auto& v) { v.rgSer = kSerRadio; }, [](TCommConfig& c) { c.pcpsDataRadioSuport = 1; }},
      {"modem line", [](auto& v) { v.rgSer = kSerModem; }, [](TCommConfig& c) { c.pcpsModemSuport = 1; }},
      {"Ethernet channels",
       [](auto& v) {
         v.rgCat = kCatEthernet;
         v.rgEth = kEthChannels;
       },
       [](TCommConfig& c) { c.pcpsTCP = 1; }},
      {"Mox server",
       [](auto& v) {
         v.rgCat = kCatEthernet;
         v.rgEth = kEthMoxServer;
       },
       [](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; }},
      {"number", [](auto& v) { v.edFrameTmo = " 900 "; }, [](TCommConfig& c) { c.pcpsMoxRespTmo = 900; }},
      {"no number", [](auto& v) { v.edMaxPack = "abc"; }, [](TCommConfig& c) { c.MAX_DATA_FRAME_LEN = -1; }},
      {"phone", [](auto& v) { v.EdFone = "0800"; }, [](TCommConfig& c) { std::strcpy(c.pcpsPhone, "0800"); }},
      {"server address made canonical", [](auto& v) { v.EdIP = "010.001.000.001"; },
       [](TCommConfig& c) { std::strcpy(c.M_SERVER_IPADD, "10.1.0.1"); }},
      {"a bad server address is not stored", [](auto& v) { v.EdIP = "300.1.1.1"; }, [](TCommConfig&) {}},
      {"the server program is never stored", [](auto& v) { v.EdFile = "/opt/server"; }, [](TCommConfig&) {}},
      {"a text too long for its field is cut", [](auto& v) { v.EdT = "AT&F&C1&D2E0V0Q0X4"; },
       [](TCommConfig& c) { std::strcpy(c.pcpsModemCheckString, "AT&F&C1&D2E0V0Q"); }},
      {"a cut never splits a character", [](auto& v) { v.EdT = "ATAAAAAAAAAAAAé"; },
       [](TCommConfig& c) { std::strcpy(c.pcpsModemCheckString, "ATAAAAAAAAAAAA"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCommConfig record = DefaultRecord();
    // The expected record is the unedited one with the same single change applied, so any other
    // byte that Collect alters makes SameRecord fail.
    TCommConfig expected = record;
    c.expect(expected);
    TMoxCfgControls controls = ShowCommConfigControls(record);
    c.edit(controls);
    EXPECT_TRUE(CollectCommConfigControls(controls, record));
    EXPECT_TRUE(SameRecord(record, expected));
  }
}

// The last rate item is the dialog's invalid entry. Choosing it stores nothing, so Collect reports
// false and the loaded rate of 9600 stays.
TEST(ConfigDialogValues, TheInvalidRateItemKeepsTheRate) {
  TCommConfig record = DefaultRecord();
  TMoxCfgControls controls = ShowCommConfigControls(record);
  controls.CbBaud = kCfgBaudItems - 1;  // "Inválido"
  EXPECT_FALSE(CollectCommConfigControls(controls, record));
  EXPECT_EQ(record.pcpsBaud, 9600);
}

// Even when the loaded record uses the web gateway, collecting stores channel mode and resets
// M_USE_WEB_SERVER to 0, because the dialog offers no gateway choice.
TEST(ConfigDialogValues, CollectingAlwaysClearsTheWebGateway) {
  TCommConfig record = DefaultRecord();
  record.M_USE_WEB_SERVER = 1;
  TMoxCfgControls controls = ShowCommConfigControls(record);
  controls.rgEth = kEthChannels;  // the dialog never offers the gateway
  EXPECT_TRUE(CollectCommConfigControls(controls, record));
  EXPECT_EQ(record.M_USE_WEB_SERVER, 0);
  EXPECT_EQ(record.pcpsTCP, 1);
}

// Collecting writes the canonical address back into the control as well as into the record, so the
// operator sees what was stored. The return value plays no part here.
TEST(ConfigDialogValues, ServerAddressShownAsStored) {
  TCommConfig record = DefaultRecord();
  TMoxCfgControls controls = ShowCommConfigControls(record);
  controls.EdIP = "192.168.001.010";
  CollectCommConfigControls(controls, record);
  EXPECT_EQ(controls.EdIP, "192.168.1.10");
}

// The defaults reset the port item, the rate item, the server class, the modem init string and the
// port text. They keep the Ethernet kind, the frame timeout and EdNullB as the operator left them.
// Port 7 would show item 6, so item 0 afterwards proves the reset.
TEST(ConfigDialogValues, DefaultsLeaveKindTimingAndLinesAlone) {
  TCommConfig record = DefaultRecord();
  record.pcpsTCP = 1;
  record.pcpsPort = 7;
  TMoxCfgControls controls = ShowCommConfigControls(record);
  controls.edFrameTmo = "999";
  controls.EdNullB = "4";
  SetDefaultCommControls(controls);
  EXPECT_EQ(controls.rgCat, kCatEthernet);
  EXPECT_EQ(controls.edFrameTmo, "999");
  EXPECT_EQ(controls.EdNullB, "4");
  EXPECT_EQ(controls.CbPort, 0);
  EXPECT_EQ(controls.CbBaud, 4);
  EXPECT_EQ(controls.EdClass, "TMoxServer");
  EXPECT_EQ(controls.EdI, "ATV0 E0 F1 H0r");
  EXPECT_EQ(controls.EdPort, "2000");
}

// StoreEthChannel keeps only a port's low 16 bits, so 70000 becomes 70000 - 65536 = 4464. Text
// that is not a number takes the default: 1001 for the port, 20 for the fail count. The three
// empty timing edits give 800, 350 and 300.
TEST(ConfigDialogValues, ChannelEdits) {
  struct Case {
    const char* port;
    const char* fails;
    int storedPort;
    int storedFails;
  } cases[] = {
      {"1001", "20", 1001, 20},
      {"70000", "", 4464, 20},  // a port keeps its low 16 bits; no number takes the default
      {"x", "7", 1001, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    TEthChannelConfig channel{};
    // The channel starts zeroed, so the stored defaults must come from StoreEthChannel, not from
    // whatever ShowEthChannel put in the controls.
    TEthChannelControls v = ShowEthChannel(channel);
    v.edtPort = c.port;
    v.edtFails = c.fails;
    v.edtRespTmo = v.edtConTmo = v.edtTraTmo = "";
    StoreEthChannel(v, channel);
    EXPECT_EQ(channel.PORT, c.storedPort);
    EXPECT_EQ(channel.pcpsFailFramesToReset, c.storedFails);
    EXPECT_EQ(channel.pcpsMoxRespTmo, 800);
    EXPECT_EQ(channel.pcpsMoxConexTmo, 350);
    EXPECT_EQ(channel.pcpsMoxTransmitTimeout, 300);
  }
}

// Deleting channel k shifts later entries down one place and zeroes the vacated last entry.
// Stations on k become -1, stations on later channels drop by one, and stations on earlier ones
// stay. Here stations 5, 6 and 7 start on channels 0, 1 and 2.
TEST(ConfigDialogValues, DeletingAChannelRenumbersItsStations) {
  TCommConfig record = DefaultRecord();
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(AddEthChannel(record));
  std::strcpy(record.ethChannel[2].IP, "10.0.0.3");
  record.plcChannel[5] = 0;
  record.plcChannel[6] = 1;
  record.plcChannel[7] = 2;

  ASSERT_TRUE(DeleteEthChannel(record, 1));
  EXPECT_EQ(record.channelCount, 2);
  EXPECT_STREQ(record.ethChannel[1].IP, "10.0.0.3");
  EXPECT_EQ(record.ethChannel[2].PORT, 0);  // the vacated entry is zero
  EXPECT_EQ(record.plcChannel[5], 0);
  EXPECT_EQ(record.plcChannel[6], -1);
  EXPECT_EQ(record.plcChannel[7], 1);

  // Station 5 sat on the deleted channel 0. Station 7, moved to 1 by the first delete, moves on to
  // 0.
  ASSERT_TRUE(DeleteEthChannel(record, 0));
  EXPECT_EQ(record.plcChannel[5], -1);
  EXPECT_EQ(record.plcChannel[7], 0);
  // Only one channel is left, so index 1 is out of range and the delete is refused.
  EXPECT_FALSE(DeleteEthChannel(record, 1));
  EXPECT_EQ(ChannelAfterDelete(1, 1), 0);
  EXPECT_EQ(ChannelAfterDelete(0, 0), -1);
}

// Filling the list to kMaxEthChannels and then adding once more must fail and leave every byte of
// the record unchanged.
TEST(ConfigDialogValues, SixtyFourChannelsAtMost) {
  TCommConfig record = DefaultRecord();
  for (int n = 0; n < kMaxEthChannels; ++n) ASSERT_TRUE(AddEthChannel(record));
  // Station 0 is skipped and keeps its loaded value. The remainder spreads the stations over all
  // channels, so some sit before, on and after the one deleted below.
  for (int plc = 1; plc < kPlcMapSize; ++plc) record.plcChannel[plc] = plc % kMaxEthChannels;
  TCommConfig full = record;
  EXPECT_FALSE(AddEthChannel(record));
  EXPECT_TRUE(SameRecord(record, full));

  ASSERT_TRUE(DeleteEthChannel(record, 10));
  for (int plc = 1; plc < kPlcMapSize; ++plc) {
    int before = full.plcChannel[plc];
    // With channel 10 deleted, a station on 10 gets -1, a station on 11 moves to 10, and a station
    // on 9 stays on 9.
    int expected = before == 10 ? -1 : before > 10 ? before - 1 : before;
    ASSERT_EQ(record.plcChannel[plc], expected) << plc;
  }
}

TEST(ConfigDialogValues, ChannelAddresses) {
  struct Case {
    const char* typed;
    bool good;
    const char* canonical;
  } cases[] = {{"10.0.0.001", true, "10.0.0.1"}, {"300.1.1.1", false, ""}, {"10.0.0", false, ""}, {"", false, ""}};
  for (const Case& c : cases) {
    std::string canonical;
    EXPECT_EQ(CanonicalChannelAddress(c.typed, canonical), c.good) << c.typed;
    if (c.good) {
      EXPECT_EQ(canonical, c.canonical);
    }
  }
}
