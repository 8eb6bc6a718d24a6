/*
 * Tests LoadCommConfigFile, SaveCommConfigFile and CheckCommConfig on INI files written to a
 * temporary folder. A load gives every key absent from the file its default and reads the channel
 * list and PLC_ID keys. It calls an optional channel set-up between earlier and later keys and
 * reports the last failure it met. When reading finds no failure, the load returns
 * CheckCommConfig's result. CheckCommConfig applies range and consistency rules in a fixed order,
 * and the first broken rule decides the status. A save updates known keys in place, keeps
 * comments, unknown keys and foreign sections, rewrites every channel section, and leaves the file
 * unchanged when it fails.
 */
#include "comm/config/comm_config_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "comm/status/port_status.h"
#include "tests/support/temp_dir.h"

namespace {

// Smallest file that loads with status 0. The port section must exist and hold a key, because a
// section with only a comment is refused as well.
const char* const kMinimal = "[PC_PORT_SESSION]\r\npcpsPort=1\r\n";

// Each test gets its own temporary folder and a zero-initialised record for the loads.
class CommConfigFileTest : public ::testing::Test {
 protected:
  // Every Write without a name targets the same K7T.PSF path in the fixture's folder, so each Load
  // reads only the text just given.
  std::string Write(const std::string& text, const std::string& name = "K7T.PSF") {
    std::string path = dir.File(name);
    WriteWholeFile(path, text);
    return path;
  }
  StatusCode Load(const std::string& text, const CommConfigChannelSetUp& setUp = {}) {
    return LoadCommConfigFile(Write(text), config, setUp);
  }

  TempDir dir;
  TCommConfig config{};
};

// A record that passes the check: the defaults of an empty port section.
TCommConfig DefaultRecord() {
  // Uses its own folder so that it can be called outside the fixture, as the check tests and
  // FullRecord do.
  TempDir dir;
  WriteWholeFile(dir.File("d.PSF"), kMinimal);
  TCommConfig c{};
  EXPECT_EQ(LoadCommConfigFile(dir.File("d.PSF"), c), 0);
  return c;
}

void SetText(char* field, std::size_t size, const std::string& text) {
  // An ASSERT in a void helper only returns from it, leaving the field as it was. One byte must
  // stay free for the terminating zero.
  ASSERT_LT(text.size(), size);
  // Zeroing the whole field keeps the bytes past the text equal, which the whole-record memcmp
  // comparisons depend on.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size());
}
// Relies on sizeof of an array field, so it must be given a record's text array and never a
// pointer.
#define SET_TEXT(field, text) SetText(field, sizeof(field), text)

}  // namespace

TEST_F(CommConfigFileTest, MissingFileLeavesRecordAndCreatesNothing) {
  // Setting every byte to 0x5A makes any write by the failed load visible.
  std::memset(&config, 0x5A, sizeof config);
  TCommConfig before = config;
  EXPECT_EQ(LoadCommConfigFile(dir.File("none.PSF"), config), kCfgFileNotAccessible);
  EXPECT_EQ(std::memcmp(&before, &config, sizeof config), 0);
  EXPECT_EQ(SaveCommConfigFile(dir.File("none.PSF"), DefaultRecord()), kCfgSaveFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.PSF")));
  // A folder is no file either.
  EXPECT_EQ(LoadCommConfigFile(dir.Path().string(), config), kCfgFileNotAccessible);
}

TEST_F(CommConfigFileTest, EveryKeyHasItsDefault) {
  // Only pcpsPort is in the file and it equals its default, so every value below is the loader's
  // default.
  ASSERT_EQ(Load(kMinimal), 0);
  struct Field {
    const char* name;
    std::int32_t actual, expected;
  } ints[] = {
      {"M_USE_WEB_SERVER", config.M_USE_WEB_SERVER, 0},
      {"M_WEB_SERVER_PORT", config.M_WEB_SERVER_PORT, 5000},
      {"M_USE_MOX_SERVER", config.M_USE_MOX_SERVER, 0},
      {"M_SERVER_PORT", config.M_SERVER_PORT, 2000},
      {"M_SERVER_TMO", config.M_SERVER_TMO, 5000},
      {"pcpsTCP", config.pcpsTCP, 0},
      {"transport", config.transport, kTransportSerial},
      {"channelCount", config.channelCount, 0},
      {"pcpsRespThreadTmo", config.pcpsRespThreadTmo, 3000},
      {"pcpsPort", config.pcpsPort, 1},
      {"pcpsBaud", config.pcpsBaud, 9600},
      {"pcpsParity", config.pcpsParity, 0},
      {"pcpsStopBits", config.pcpsStopBits, 1},
      {"pcpsDataBits", config.pcpsDataBits, 8},
      {"MAX_DATA_FRAME_LEN", config.MAX_DATA_FRAME_LEN, 249},
      {"pcpsDlyStartTransmition", config.pcpsDlyStartTransmition, 5},
      {"pcpsFailFramesToReset", config.pcpsFailFramesToReset, 20},
      {"pcpsMoxRespTmo", config.pcpsMoxRespTmo, 800},
      {"pcpsMoxConexTmo", config.pcpsMoxConexTmo, 350},
      {"pcpsMoxComRetry", config.pcpsMoxComRetry, 3},
      {"pcpsMoxConnectionRetry", config.pcpsMoxConnectionRetry, 1},
      {"pcpsMoxInterCharTmo", config.pcpsMoxInterCharTmo, 200},
      {"pcpsShortModemTmo", config.pcpsShortModemTmo, 500},
      {"pcpsModemFastResponse", config.pcpsModemFastResponse, 2000},
      {"pcpsModemConnectTmo", config.pcpsModemConnectTmo, 45000},
      {"pcpsModemDiscTmo", config.pcpsModemDiscTmo, 5000},
      {"pcpsAutoConnect", config.pcpsAutoConnect, 0},
      {"pcpsRS485Suport", config.pcpsRS485Suport, 0},
      {"pcpsRS485ExtraBytes", config.pcpsRS485ExtraBytes, 1},
      {"pcpsRS485RemRtsOffTime", config.pcpsRS485RemRtsOffTime, 0},
      {"pcpsRS485RTSExtTime", config.pcpsRS485RTSExtTime, 0},
      {"pcpsDataRadioSuport", config.pcpsDataRadioSuport, 0},
      {"pcpsRadioExtraBytes", config.pcpsRadioExtraBytes, 0},
      {"pcpsRadioRemCarrierOffTime", config.pcpsRadioRemCarrierOffTime, 20},
      {"pcpsRadioRTSExtTime", config.pcpsRadioRTSExtTime, 20},
      {"pcpsModemSuport", config.pcpsModemSuport, 0},
      {"pcpsModemPort", config.pcpsModemPort, 0},
      {"cfgFlags", config.cfgFlags, 0},
  };
  for (const Field& f : ints) EXPECT_EQ(f.actual, f.expected) << f.name;
  struct Text {
    const char* name;
    const char* actual;
    const char* expected;
  } texts[] = {
      {"M_WEB_SERVER_NAME", config.M_WEB_SERVER_NAME, "gateway.zorvvantora.com.br"},
      {"M_WEB_LINK_NAME", config.M_WEB_LINK_NAME, ""},
      {"M_WEB_USER_NAME", config.M_WEB_USER_NAME, ""},
      {"M_MOX_SERVER_CLASS", config.M_MOX_SERVER_CLASS, ""},
      {"M_MOX_SERVER_NAME", config.M_MOX_SERVER_NAME, ""},
      {"M_MOX_SERVER_FILE", config.M_MOX_SERVER_FILE, ""},
      {"M_SERVER_HOST_NAME", config.M_SERVER_HOST_NAME, ""},
      {"M_SERVER_IPADD", config.M_SERVER_IPADD, ""},
      {"pcpsPhone", config.pcpsPhone, ""},
      {"pcpsModemCheckString", config.pcpsModemCheckString, "AT"},
      {"pcpsModemResetString", config.pcpsModemResetString, "ATZ"},
      {"pcpsModemInitString", config.pcpsModemInitString, "ATV0 E0 F1 H0r"},
      {"pcpsModemDialString", config.pcpsModemDialString, "ATD"},
      {"pcpsModemExitString", config.pcpsModemExitString, "+++"},
      {"pcpsModemHangupString", config.pcpsModemHangupString, "ATH0"},
      {"pcpsModemAnswerString", config.pcpsModemAnswerString, "ATA"},
  };
  for (const Text& t : texts) EXPECT_STREQ(t.actual, t.expected) << t.name;
  // Every station starts unmapped at -1. With no channel sections, every channel entry stays zero.
  for (int p = 0; p < kPlcMapSize; ++p) ASSERT_EQ(config.plcChannel[p], -1) << p;
  TCommConfig zero{};
  EXPECT_EQ(std::memcmp(config.ethChannel, zero.ethChannel, sizeof zero.ethChannel), 0);
  // TimingBlockOf copies timing values out of the record; two of them are compared with the
  // defaults above.
  TMoxTimingBlock timing = TimingBlockOf(config);
  EXPECT_EQ(timing.pcpsMoxRespTmo, 800);
  EXPECT_EQ(timing.M_SERVER_TMO, 5000);
}

TEST_F(CommConfigFileTest, ChannelKeysAndTheirDefaults) {
  // PORT=0x1F4 is read as hex, giving 500, and BROADCAST=2 is stored as 1. PLC_ID keys are taken
  // by their exact names, unlike ReadPlcIdSection, which parses each key as a number.
  ASSERT_EQ(Load("[CHANNEL_00]\nIP=10.0.0.7\nPORT=0x1F4\nUDP=1\nBROADCAST=2\npcpsFailFramesToReset=9\n"
                 "pcpsMoxRespTmo=900\npcpsMoxConexTmo=400\npcpsMoxTransmitTimeout=100\n"
                 "[CHANNEL_01]\nIP=10.0.0.8\n"
                 "[PLC_ID]\n001=0\n999=1\n1000=1\n1023=0\n1024=1\n5=1\n"
                 "[PC_PORT_SESSION]\npcpsTCP=1\n"),
            0);
  EXPECT_EQ(config.transport, kTransportEthernet);
  ASSERT_EQ(config.channelCount, 2);
  const TEthChannelConfig& a = config.ethChannel[0];
  EXPECT_STREQ(a.IP, "10.0.0.7");
  EXPECT_EQ(a.PORT, 500);
  EXPECT_EQ(a.UDP, 1);
  EXPECT_EQ(a.BROADCAST, 1);
  EXPECT_EQ(a.pcpsFailFramesToReset, 9);
  EXPECT_EQ(a.pcpsMoxRespTmo, 900);
  EXPECT_EQ(a.pcpsMoxConexTmo, 400);
  EXPECT_EQ(a.pcpsMoxTransmitTimeout, 100);
  const TEthChannelConfig& b = config.ethChannel[1];
  EXPECT_STREQ(b.IP, "10.0.0.8");
  // CHANNEL_01 gives only an IP, so its other values are the channel defaults: port 1001, no UDP
  // or broadcast, 20, 800, 350 and 300.
  EXPECT_EQ(b.PORT, 1001);
  EXPECT_EQ(b.UDP, 0);
  EXPECT_EQ(b.BROADCAST, 0);
  EXPECT_EQ(b.pcpsFailFramesToReset, 20);
  EXPECT_EQ(b.pcpsMoxRespTmo, 800);
  EXPECT_EQ(b.pcpsMoxConexTmo, 350);
  EXPECT_EQ(b.pcpsMoxTransmitTimeout, 300);
  EXPECT_EQ(config.plcChannel[1], 0);
  EXPECT_EQ(config.plcChannel[999], 1);
  EXPECT_EQ(config.plcChannel[1000], 1);
  EXPECT_EQ(config.plcChannel[1023], 0);
  EXPECT_EQ(config.plcChannel[5], -1);  // the key of PLC 5 is "005"
  EXPECT_EQ(config.plcChannel[0], -1);
}

TEST_F(CommConfigFileTest, ChannelListEndsAtTheFirstGap) {
  // The list is read from CHANNEL_00 upward and stops at the first missing or empty section.
  // Without CHANNEL_00 the count is 0, an empty CHANNEL_00 also gives 0, and a missing CHANNEL_02
  // hides CHANNEL_03.
  struct Case {
    const char* text;
    int channels;
  } cases[] = {
      {"[CHANNEL_01]\nIP=1.1.1.1\n", 0},
      {"[CHANNEL_00]\n; empty\n[CHANNEL_01]\nIP=1.1.1.1\n", 0},
      {"[CHANNEL_00]\nIP=1.1.1.1\n[CHANNEL_01]\nIP=1.1.1.2\n[CHANNEL_03]\nIP=1.1.1.3\n", 2},
  };
  for (const Case& c : cases) {
    // kMinimal is appended so that the port section exists and the count reflects only the channel
    // reading.
    EXPECT_EQ(Load(std::string(c.text) + kMinimal), 0) << c.text;
    EXPECT_EQ(config.channelCount, c.channels) << c.text;
  }
  // No more channels than a configuration holds.
  std::string many;
  // Writes 70 sections, more than the record holds. ChannelSectionName gives names the loader
  // accepts.
  for (int n = 0; n < 70; ++n) many += "[" + ChannelSectionName(n) + "]\nIP=10.0.1." + std::to_string(n) + "\n";
  EXPECT_EQ(Load(many + kMinimal), 0);
  // Reading stops at kMaxEthChannels. Index 63 still holds its IP, so the 64th section is inside
  // the limit.
  EXPECT_EQ(config.channelCount, kMaxEthChannels);
  EXPECT_STREQ(config.ethChannel[63].IP, "10.0.1.63");
}

TEST_F(CommConfigFileTest, PortSectionMissingOrEmpty) {
  // A missing section, a section with only a comment and an empty file are all treated as having
  // no port section.
  for (const char* text : {"[PC_SERVER_SESSION]\nM_SERVER_TMO=100\n", "[PC_PORT_SESSION]\n; nothing\n", ""}) {
    EXPECT_EQ(Load(text), kCfgNoPortSection) << text;
    EXPECT_EQ(config.pcpsBaud, 9600) << "the file is still read to the end";
  }
  // The first case set M_SERVER_TMO to 100, and after the empty file it is 5000 again, so a key
  // the file lacks always gets its default.
  EXPECT_EQ(config.M_SERVER_TMO, 5000);
}

TEST_F(CommConfigFileTest, TextLimits) {
  struct Case {
    const char* section;
    const char* key;
    int limit;            // longest text taken
    bool refused;         // a longer one gives 19015, else it is silently not taken
    std::function<const char*(const TCommConfig&)> field;
  } cases[] = {
      {"WEB_SERVER_SESSION", "M_WEB_SERVER_NAME", 63, false, [](auto& c) { return c.M_WEB_SERVER_NAME; }},
      {"WEB_SERVER_SESSION", "M_WEB_LINK_NAME", 31, false, [](auto& c) { return c.M_WEB_LINK_NAME; }},
      {"WEB_SERVER_SESSION", "M_WEB_USER_NAME", 31, false, [](auto& c) { return c.M_WEB_USER_NAME; }},
      {"PC_SERVER_SESSION", "M_MOX_SERVER_CLASS", 31, true, [](auto& c) { return c.M_MOX_SERVER_CLASS; }},
      {"PC_SERVER_SESSION", "M_MOX_SERVER_NAME", 63, true, [](auto& c) { return c.M_MOX_SERVER_NAME; }},
      {"PC_SERVER_SESSION", "M_MOX_SERVER_FILE", 63, false, [](auto& c) { return c.M_MOX_SERVER_FILE; }},
      {"PC_SERVER_SESSION", "M_SERVER_HOST_NAME", 63, true, [](auto& c) { return c.M_SERVER_HOST_NAME; }},
      {"PC_SERVER_SESSION", "M_SERVER_IPADD", 31, true, [](auto& c) { return c.M_SERVER_IPADD; }},
      {"CHANNEL_00", "IP", 31, true, [](auto& c) { return c.ethChannel[0].IP; }},
      {"PC_PORT_SESSION", "pcpsPhone", 31, true, [](auto& c) { return c.pcpsPhone; }},
      {"PC_PORT_SESSION", "pcpsModemCheckString", 15, true, [](auto& c) { return c.pcpsModemCheckString; }},
      {"PC_PORT_SESSION", "pcpsModemResetString", 15, true, [](auto& c) { return c.pcpsModemResetString; }},
      {"PC_PORT_SESSION", "pcpsModemInitString", 31, true, [](auto& c) { return c.pcpsModemInitString; }},
      {"PC_PORT_SESSION", "pcpsModemDialString", 15, true, [](auto& c) { return c.pcpsModemDialString; }},
      {"PC_PORT_SESSION", "pcpsModemExitString", 15, true, [](auto& c) { return c.pcpsModemExitString; }},
      {"PC_PORT_SESSION", "pcpsModemHangupString", 15, true, [](auto& c) { return c.pcpsModemHangupString; }},
      {"PC_PORT_SESSION", "pcpsModemAnswerString", 15, true, [](auto& c) { return c.pcpsModemAnswerString; }},
  };
  // Each text is tried at its limit and one past it. The file also carries kMinimal, so the status
  // reflects only the text.
  for (const Case& c : cases) {
    for (int length : {c.limit, c.limit + 1}) {
      std::string text(static_cast<std::size_t>(length), 'x');
      std::string file = std::string("[") + c.section + "]\n" + c.key + "=" + text + "\n" + kMinimal;
      StatusCode status = Load(file);
      if (length == c.limit) {
        EXPECT_EQ(status, 0) << c.key;
        EXPECT_EQ(c.field(config), text) << c.key;
      } else {
        EXPECT_EQ(status, c.refused ? kCfgTextOverflow : 0) << c.key;
        // A text over the limit is neither cut short nor replaced by its default; for example,
        // pcpsModemCheckString, whose default is "AT", ends up empty.
        EXPECT_STREQ(c.field(config), "") << c.key;
      }
    }
  }
}

TEST_F(CommConfigFileTest, TextsAreWindows1252OnDisk) {
  // The bytes on disk are read as Windows-1252 and stored as the text compared here.
  ASSERT_EQ(Load("[PC_SERVER_SESSION]\nM_MOX_SERVER_NAME=Esta\xE7\xE3o\n" + std::string(kMinimal)), 0);
  EXPECT_STREQ(config.M_MOX_SERVER_NAME, "Estação");
}

// A zero byte in a value ends the text: what follows it would not survive a save and reload.
TEST_F(CommConfigFileTest, TextsEndAtAZeroByte) {
  std::memset(&config, 0, sizeof config);
  // The length 46 covers the whole literal, including the zero byte and "def\n"; built from a
  // plain char pointer, the string would end at the zero.
  ASSERT_EQ(Load(std::string("[PC_SERVER_SESSION]\nM_MOX_SERVER_NAME=abc\0def\n", 46) + kMinimal), 0);
  EXPECT_STREQ(config.M_MOX_SERVER_NAME, "abc");
  // Every byte after "abc" is zero, so nothing of "def" is kept past the terminator.
  for (std::size_t i = 3; i < sizeof config.M_MOX_SERVER_NAME; ++i) EXPECT_EQ(config.M_MOX_SERVER_NAME[i], 0) << i;
}

TEST_F(CommConfigFileTest, LastFailureOfALoadIsReported) {
  // 32 characters is one past the class limit of 31 and is refused. M_SERVER_TMO comes after it in
  // the same section and is still read.
  std::string longClass = "[PC_SERVER_SESSION]\nM_MOX_SERVER_CLASS=" + std::string(32, 'c') + "\nM_SERVER_TMO=7\n";
  // Without a port section, that failure, found later, replaces the overflow.
  EXPECT_EQ(Load(longClass), kCfgNoPortSection);
  EXPECT_EQ(config.M_SERVER_TMO, 7) << "what was read stays in the record";
  EXPECT_EQ(Load(longClass + kMinimal), kCfgTextOverflow);
  // A read failure is reported even when the record would not pass the check.
  EXPECT_EQ(Load(longClass + "[PC_PORT_SESSION]\npcpsBaud=1\n"), kCfgTextOverflow);
  // With no read failure the check's result comes through: a baud rate of 1 is invalid.
  EXPECT_EQ(Load("[PC_PORT_SESSION]\npcpsBaud=1\n"), kCfgInvalidBaud);
}

TEST_F(CommConfigFileTest, ChannelSetUpRunsInsideTheLoad) {
  std::vector<std::string> seen;
  // The callback receives the parsed file and the record as read so far. Its return value takes
  // part in the load's last-failure rule.
  auto setUp = [&](const IniFile& ini, const TCommConfig& read) {
    seen.push_back(ini.ReadString("CHANNEL_00", "IP", ""));
    seen.push_back(read.ethChannel[0].IP);  // the channels are read by then
    return kCfgPlcIdFailed;
  };
  EXPECT_EQ(Load("[CHANNEL_00]\nIP=1.2.3.4\n" + std::string(kMinimal), setUp), kCfgPlcIdFailed);
  EXPECT_EQ(seen, (std::vector<std::string>{"1.2.3.4", "1.2.3.4"}));
  // Failures after the set-up replace its own.
  std::string later = "[PC_PORT_SESSION]\npcpsModemDialString=" + std::string(16, 'd') + "\n";
  // The 16-character dial string is one past its limit of 15 and is read after the set-up, so its
  // overflow is the status returned.
  EXPECT_EQ(Load(later, setUp), kCfgTextOverflow);
  // Failures before it are replaced by it.
  std::string earlier = "[PC_SERVER_SESSION]\nM_SERVER_IPADD=" + std::string(32, '1') + "\n" + kMinimal;
  // The 32-character server address overflows before the set-up runs, so the set-up's
  // kCfgPlcIdFailed is returned instead.
  EXPECT_EQ(Load(earlier, setUp), kCfgPlcIdFailed);
}

TEST_F(CommConfigFileTest, RelativePathIsTakenFromTheCurrentFolder) {
  Write(kMinimal, "rel.PSF");
  auto old = std::filesystem::current_path();
  // The current folder is switched only for this call and restored before the status is checked,
  // so other tests keep the original folder.
  std::filesystem::current_path(dir.Path());
  StatusCode status = LoadCommConfigFile("rel.PSF", config);
  std::filesystem::current_path(old);
  EXPECT_EQ(status, 0);
}

TEST(CommConfigCheckTest, EveryRuleInItsOrder) {
  using Edit = std::function<void(TCommConfig&)>;
  // Each case edits the default record in one way and names the status CheckCommConfig must
  // return.
  struct Case {
    const char* what;
    Edit edit;
    StatusCode expected;
  } cases[] = {
      {"defaults", [](TCommConfig&) {}, 0},
      {"server port 0", [](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; c.M_SERVER_PORT = 0; }, 19018},
      {"server port above 65535", [](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; c.M_SERVER_PORT = 65536; }, 19018},
      {"server port negative", [](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; c.M_SERVER_PORT = -1; }, 19018},
      {"server port 0, no server", [](TCommConfig& c) { c.M_SERVER_PORT = 0; }, 0},
      {"server class", [](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; SET_TEXT(c.M_MOX_SERVER_FILE, "srv"); SET_TEXT(c.M_MOX_SERVER_NAME, "n"); }, 19019},
      {"server name", [](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; SET_TEXT(c.M_MOX_SERVER_FILE, "srv"); SET_TEXT(c.M_MOX_SERVER_CLASS, "c"); }, 19020},
      {"server without file", [](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; }, 0},
      {"server address", [](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; SET_TEXT(c.M_SERVER_IPADD, "10.0.0.300"); }, 19408},
      {"server address good", [](TCommConfig& c) { c.M_USE_MOX_SERVER = 1; SET_TEXT(c.M_SERVER_IPADD, "10.0.0.3"); }, 0},
      {"server address unused", [](TCommConfig& c) { SET_TEXT(c.M_SERVER_IPADD, "junk"); }, 0},
      {"thread tmo 0", [](TCommConfig& c) { c.pcpsRespThreadTmo = 0; }, 19023},
      {"thread tmo 60001", [](TCommConfig& c) { c.pcpsRespThreadTmo = 60001; }, 19023},
      {"delay -1", [](TCommConfig& c) { c.pcpsDlyStartTransmition = -1; }, 19028},
      {"delay 60001", [](TCommConfig& c) { c.pcpsDlyStartTransmition = 60001; }, 19028},
      {"delay 0", [](TCommConfig& c) { c.pcpsDlyStartTransmition = 0; }, 0},
      {"frame 48", [](TCommConfig& c) { c.MAX_DATA_FRAME_LEN = 48; }, 19027},
      {"frame 250", [](TCommConfig& c) { c.MAX_DATA_FRAME_LEN = 250; }, 19027},
      {"frame 49", [](TCommConfig& c) { c.MAX_DATA_FRAME_LEN = 49; }, 0},
      {"fails 4", [](TCommConfig& c) { c.pcpsFailFramesToReset = 4; }, 19064},
      {"fails 5", [](TCommConfig& c) { c.pcpsFailFramesToReset = 5; }, 0},
      {"connection retry 0", [](TCommConfig& c) { c.pcpsMoxConnectionRetry = 0; }, 19024},
      {"connection retry 6", [](TCommConfig& c) { c.pcpsMoxConnectionRetry = 6; }, 19024},
      {"connection tmo 0", [](TCommConfig& c) { c.pcpsMoxConexTmo = 0; }, 19023},
      {"retry 6", [](TCommConfig& c) { c.pcpsMoxComRetry = 6; }, 19024},
      {"response tmo 0", [](TCommConfig& c) { c.pcpsMoxRespTmo = 0; }, 19023},
      {"response below connection", [](TCommConfig& c) { c.pcpsMoxRespTmo = 349; }, 19025},
      {"response equal connection", [](TCommConfig& c) { c.pcpsMoxRespTmo = 350; }, 0},
      {"response equal thread", [](TCommConfig& c) { c.pcpsMoxRespTmo = 3000; }, 19026},
      {"port 0", [](TCommConfig& c) { c.pcpsPort = 0; }, 19001},
      {"port 257", [](TCommConfig& c) { c.pcpsPort = 257; }, 19001},
      {"port 256", [](TCommConfig& c) { c.pcpsPort = 256; }, 0},
      {"baud 1234", [](TCommConfig& c) { c.pcpsBaud = 1234; }, 19002},
      {"baud 115200", [](TCommConfig& c) { c.pcpsBaud = 115200; }, 0},
      {"parity 5", [](TCommConfig& c) { c.pcpsParity = 5; }, 19003},
      {"parity 4", [](TCommConfig& c) { c.pcpsParity = 4; }, 0},
      {"stop bits 3", [](TCommConfig& c) { c.pcpsStopBits = 3; }, 19004},
      {"data bits 4", [](TCommConfig& c) { c.pcpsDataBits = 4; }, 19005},
      {"data bits 9", [](TCommConfig& c) { c.pcpsDataBits = 9; }, 19005},
      {"modem port", [](TCommConfig& c) { c.pcpsModemSuport = 1; c.pcpsModemPort = 0; }, 19006},
      {"modem port unused", [](TCommConfig& c) { c.pcpsModemPort = 0; }, 0},
      {"phone", [](TCommConfig& c) { c.pcpsModemSuport = 1; c.pcpsModemPort = 2; c.pcpsAutoConnect = 1; }, 19073},
      {"phone given", [](TCommConfig& c) { c.pcpsModemSuport = 1; c.pcpsModemPort = 2; c.pcpsAutoConnect = 1; SET_TEXT(c.pcpsPhone, "5551234"); }, 0},
      {"radio null bytes", [](TCommConfig& c) { c.pcpsRadioExtraBytes = 11; }, 19053},
      {"rs485 null bytes", [](TCommConfig& c) { c.pcpsRS485ExtraBytes = -1; }, 19053},
      {"radio carrier added", [](TCommConfig& c) { c.pcpsRadioRTSExtTime = 201; }, 19054},
      {"rs485 carrier added", [](TCommConfig& c) { c.pcpsRS485RTSExtTime = -1; }, 19054},
      {"radio carrier off", [](TCommConfig& c) { c.pcpsRadioRemCarrierOffTime = 201; }, 19055},
      {"rs485 carrier off", [](TCommConfig& c) { c.pcpsRS485RemRtsOffTime = 201; }, 19055},
      {"modem string", [](TCommConfig& c) { c.pcpsModemSuport = 1; c.pcpsModemPort = 2; c.pcpsModemHangupString[0] = 0; }, 19082},
      {"modem string unused", [](TCommConfig& c) { c.pcpsModemHangupString[0] = 0; }, 0},
      {"short modem tmo 0", [](TCommConfig& c) { c.pcpsModemSuport = 1; c.pcpsModemPort = 2; c.pcpsShortModemTmo = 0; }, 19056},
      {"short modem tmo -5", [](TCommConfig& c) { c.pcpsModemSuport = 1; c.pcpsModemPort = 2; c.pcpsShortModemTmo = -5; }, 19056},
      {"short modem tmo 1", [](TCommConfig& c) { c.pcpsModemSuport = 1; c.pcpsModemPort = 2; c.pcpsShortModemTmo = 1; }, 0},
      {"short modem tmo 0 without modem", [](TCommConfig& c) { c.pcpsShortModemTmo = 0; }, 0},
      {"not checked", [](TCommConfig& c) { c.M_SERVER_TMO = -1; c.pcpsMoxInterCharTmo = -1; c.pcpsModemConnectTmo = -1; c.M_WEB_SERVER_PORT = -1; }, 0},
      // Earlier rules win.
      {"first of two", [](TCommConfig& c) { c.pcpsBaud = 1; c.MAX_DATA_FRAME_LEN = 1; }, 19027},
      {"radio rules on serial only", [](TCommConfig& c) { c.transport = kTransportEthernet; c.pcpsBaud = 1234; c.pcpsRadioExtraBytes = 99; }, 0},
      {"Ethernet stops after the timing rules", [](TCommConfig& c) { c.transport = kTransportEthernet; c.pcpsMoxRespTmo = 0; }, 19023},
  };
  // Rules tied to an option apply only when it is on. Server port, address, class and name need
  // M_USE_MOX_SERVER, and class and name also need a server file. Modem port, phone, strings and
  // short timeout need modem support.
  const TCommConfig base = DefaultRecord();
  for (const Case& c : cases) {
    // Boundaries come in pairs: frame length 48 and 250 fail while 49 passes, fails-to-reset 4
    // fails and 5 passes, and port 257 fails while 256 passes.
    TCommConfig config = base;
    c.edit(config);
    // The response timeout must be at least the connection timeout: 349 against 350 gives 19025. A
    // value equal to the thread timeout of 3000 gives 19026. Radio 11 and RS485 -1 null bytes
    // share 19053. On Ethernet the serial and radio rules are skipped.
    EXPECT_EQ(CheckCommConfig(config), c.expected) << c.what;
    // Every rule broken is a fault a dialog can mend from what was read.
    if (c.expected != 0) {
      EXPECT_TRUE(IsCommConfigContentFault(c.expected)) << c.what;
    }
  }
  // These statuses come from the file or the driver rather than from the record's content, so they
  // are not content faults.
  for (StatusCode notRead : {kCfgFileNotAccessible, kCfgSaveFileNotFound, kMoxThreadTimeout})
    EXPECT_FALSE(IsCommConfigContentFault(notRead)) << notRead;
}

TEST(CommConfigCheckTest, AddressesOfChannelsInUse) {
  // Two Ethernet channels, with stations 1 and 2 on channels 0 and 1, so both addresses are in use
  // and checked.
  TCommConfig base = DefaultRecord();
  base.transport = kTransportEthernet;
  base.pcpsTCP = 1;
  base.channelCount = 2;
  SET_TEXT(base.ethChannel[0].IP, "192.168.0.10");
  SET_TEXT(base.ethChannel[1].IP, "192.168.0.11");
  base.plcChannel[1] = 0;
  base.plcChannel[2] = 1;
  EXPECT_EQ(CheckCommConfig(base), 0);
  // Empty, three-part, out-of-range, non-numeric, empty-part and five-part addresses are all
  // refused.
  for (const char* bad : {"", "1.2.3", "1.2.3.256", "a.b.c.d", "1..2.3", "1.2.3.4.5"}) {
    TCommConfig c = base;
    SET_TEXT(c.ethChannel[1].IP, bad);
    EXPECT_EQ(CheckCommConfig(c), kCfgInvalidIpAddress) << bad;
    c.plcChannel[2] = -1;  // a channel no station uses never connects
    EXPECT_EQ(CheckCommConfig(c), 0) << bad;
    c.plcChannel[2] = 1;
    c.transport = kTransportSerial;  // nor does any on a serial line
    EXPECT_EQ(CheckCommConfig(c), 0) << bad;
  }
}

namespace {

// A record that passes the check with every saved field away from its default.
TCommConfig FullRecord() {
  TCommConfig c = DefaultRecord();
  c.M_USE_WEB_SERVER = 1;
  SET_TEXT(c.M_WEB_SERVER_NAME, "web.example");
  c.M_WEB_SERVER_PORT = 5001;
  SET_TEXT(c.M_WEB_USER_NAME, "operador");
  SET_TEXT(c.M_WEB_LINK_NAME, "link");
  c.M_USE_MOX_SERVER = 1;
  SET_TEXT(c.M_MOX_SERVER_CLASS, "TMoxServer");
  SET_TEXT(c.M_MOX_SERVER_NAME, "Servidor de comunicação");
  SET_TEXT(c.M_SERVER_HOST_NAME, "mox-host");
  SET_TEXT(c.M_SERVER_IPADD, "10.1.2.3");
  c.M_SERVER_PORT = 2001;
  c.M_SERVER_TMO = 4000;
  c.pcpsRespThreadTmo = 3500;
  c.pcpsPort = 4;
  c.pcpsBaud = 19200;
  c.pcpsParity = 2;
  c.pcpsStopBits = 2;
  c.pcpsDataBits = 7;
  c.MAX_DATA_FRAME_LEN = 120;
  c.pcpsDlyStartTransmition = 7;
  c.pcpsFailFramesToReset = 12;
  c.pcpsMoxRespTmo = 900;
  c.pcpsMoxConexTmo = 450;
  c.pcpsMoxComRetry = 4;
  c.pcpsMoxConnectionRetry = 2;
  c.pcpsMoxInterCharTmo = 150;
  c.pcpsShortModemTmo = 250;
  c.pcpsModemFastResponse = 2500;
  c.pcpsModemConnectTmo = 40000;
  c.pcpsModemDiscTmo = 6000;
  c.pcpsAutoConnect = 1;
  c.pcpsRS485Suport = 1;
  c.pcpsRS485ExtraBytes = 2;
  c.pcpsRS485RemRtsOffTime = 3;
  c.pcpsRS485RTSExtTime = 4;
  c.pcpsDataRadioSuport = 1;
  c.pcpsRadioExtraBytes = 5;
  c.pcpsRadioRemCarrierOffTime = 6;
  c.pcpsRadioRTSExtTime = 7;
  c.pcpsModemSuport = 1;
  c.pcpsModemPort = 3;
  SET_TEXT(c.pcpsPhone, "0055 51 3333-4444");
  SET_TEXT(c.pcpsModemCheckString, "AT&V");
  SET_TEXT(c.pcpsModemResetString, "AT&F");
  SET_TEXT(c.pcpsModemInitString, "ATV0 E0 F1 H0 S0=0");
  SET_TEXT(c.pcpsModemDialString, "ATDT");
  SET_TEXT(c.pcpsModemExitString, "~~~");
  SET_TEXT(c.pcpsModemHangupString, "ATH");
  SET_TEXT(c.pcpsModemAnswerString, "ATA0");
  // Three channels whose values differ per channel, so values swapped between channels on a reload
  // would show.
  c.channelCount = 3;
  for (int n = 0; n < 3; ++n) {
    TEthChannelConfig& ch = c.ethChannel[n];
    SET_TEXT(ch.IP, "192.168.1." + std::to_string(10 + n));
    ch.PORT = 1001 + n;
    // Only channel 1 turns UDP and broadcast on, so both values of each flag are saved and read
    // back.
    ch.UDP = n == 1;
    ch.BROADCAST = n == 1;
    ch.pcpsFailFramesToReset = 21 + n;
    ch.pcpsMoxRespTmo = 810 + n;
    ch.pcpsMoxConexTmo = 360 + n;
    ch.pcpsMoxTransmitTimeout = 310 + n;
  }
  c.plcChannel[1] = 0;
  c.plcChannel[999] = 1;
  c.plcChannel[1000] = 2;
  c.plcChannel[1023] = 7;  // saved and read back as it stands
  return c;
}

}  // namespace

TEST_F(CommConfigFileTest, SaveAndLoadGiveTheRecordBack) {
  // The file starts with a comment and its own M_MOX_SERVER_FILE.
  std::string path = Write("; site set-up\r\n[PC_SERVER_SESSION]\r\nM_MOX_SERVER_FILE=/opt/mox/server\r\n");
  TCommConfig saved = FullRecord();
  saved.cfgFlags = kCfgHideMoxServer;
  // The record's server file differs from the one on disk, which shows that the save does not
  // write that key.
  SET_TEXT(saved.M_MOX_SERVER_FILE, "/elsewhere");
  ASSERT_EQ(SaveCommConfigFile(path, saved), 0);
  ASSERT_EQ(LoadCommConfigFile(path, config), 0);

  TCommConfig expected = saved;
  SET_TEXT(expected.M_MOX_SERVER_FILE, "/opt/mox/server");  // the file keeps its own
  expected.cfgFlags = 0;                                     // never stored
  // memcmp compares the whole record, so every field, including the zeroed tails of texts, must
  // come back byte for byte.
  EXPECT_EQ(std::memcmp(&expected, &config, sizeof config), 0);

  // Ethernet comes back from pcpsTCP alone.
  saved.pcpsTCP = 1;
  saved.transport = kTransportSerial;
  ASSERT_EQ(SaveCommConfigFile(path, saved), 0);
  ASSERT_EQ(LoadCommConfigFile(path, config), 0);
  EXPECT_EQ(config.transport, kTransportEthernet);
}

TEST_F(CommConfigFileTest, SaveKeepsCommentsOrderAndUnknownKeys) {
  // A commented port section with an unknown key, a blank line, and a section the loader does not
  // use.
  std::string path = Write(
      "; K7T communication set-up\r\n"
      "[PC_PORT_SESSION]\r\n"
      "; serial line\r\n"
      "pcpsPort=1\r\n"
      "siteTag=north\r\n"
      "\r\n"
      "[LOCAL_NOTES]\r\n"
      "owner=maintenance\r\n");
  TCommConfig c = DefaultRecord();
  c.pcpsPort = 2;
  ASSERT_EQ(SaveCommConfigFile(path, c), 0);
  std::string text = ReadWholeFile(path);
  // rfind at position 0 tests that the text starts with this prefix. pcpsPort is changed in place,
  // siteTag is kept, and the absent pcpsTCP is added right after it.
  EXPECT_EQ(text.rfind("; K7T communication set-up\r\n[PC_PORT_SESSION]\r\n; serial line\r\npcpsPort=2\r\nsiteTag=north\r\npcpsTCP=0\r\n", 0), 0u)
      << text;
  auto notes = text.find("[LOCAL_NOTES]\r\nowner=maintenance\r\n");
  EXPECT_NE(notes, std::string::npos);
  // Unknown sections stay where they were, ahead of the sections the save appends.
  EXPECT_LT(notes, text.find("[WEB_SERVER_SESSION]"));
  // The server file key is not written even when the file lacks it.
  EXPECT_EQ(text.find("M_MOX_SERVER_FILE"), std::string::npos);
  EXPECT_EQ(text.find("[PLC_ID]"), std::string::npos) << "no PLC mapped, no section";
  // Saving twice gives the same file.
  ASSERT_EQ(SaveCommConfigFile(path, c), 0);
  EXPECT_EQ(ReadWholeFile(path), text);
}

TEST_F(CommConfigFileTest, SaveErasesEveryChannelSection) {
  // Channel sections 00, 02, a lower-case 05 and 63, plus PLC_ID keys the record does not hold.
  std::string path = Write(
      "[CHANNEL_00]\nIP=10.0.0.1\n[CHANNEL_02]\nIP=10.0.0.3\n[channel_05]\nIP=10.0.0.6\n"
      "[CHANNEL_63]\nIP=10.0.0.64\n[PLC_ID]\n005=3\n001=0\n" + std::string(kMinimal));
  TCommConfig c = DefaultRecord();
  c.channelCount = 1;
  SET_TEXT(c.ethChannel[0].IP, "10.9.9.9");
  c.plcChannel[7] = 0;
  ASSERT_EQ(SaveCommConfigFile(path, c), 0);
  std::string text = ReadWholeFile(path);
  // Every old channel section goes, whatever its number or letter case, and so do the old PLC_ID
  // keys.
  for (const char* gone : {"CHANNEL_02", "channel_05", "CHANNEL_63", "10.0.0.1", "005=", "001="})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  ASSERT_EQ(LoadCommConfigFile(path, config), 0);
  EXPECT_EQ(config.channelCount, 1);
  EXPECT_STREQ(config.ethChannel[0].IP, "10.9.9.9");
  EXPECT_EQ(config.plcChannel[7], 0);
  EXPECT_EQ(config.plcChannel[5], -1);
}

TEST_F(CommConfigFileTest, FailedSaveLeavesTheFileAsItWas) {
  const std::string original = std::string("; keep me\r\n") + kMinimal;
  std::string path = Write(original);
  // The file is made read-only, so the save fails with OsErrorStatus(EACCES) and the file keeps
  // its bytes.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_EQ(SaveCommConfigFile(path, DefaultRecord()), OsErrorStatus(EACCES));
  EXPECT_EQ(ReadWholeFile(path), original);

  // Write access is given back, so only the text encoding can make the next save fail.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  TCommConfig c = DefaultRecord();
  SET_TEXT(c.pcpsPhone, "電話");  // no Windows-1252 form
  // A text with no Windows-1252 form makes the save fail with EILSEQ, and the file is left
  // unchanged.
  EXPECT_EQ(SaveCommConfigFile(path, c), OsErrorStatus(EILSEQ));
  EXPECT_EQ(ReadWholeFile(path), original);
}

TEST_F(CommConfigFileTest, TextsCannotAddLinesToTheFile) {
  std::string path = Write(kMinimal);
  TCommConfig c = DefaultRecord();
  // Written as they are, these line breaks would start a new section and set pcpsBaud to 1.
  SET_TEXT(c.M_MOX_SERVER_NAME, "mox\r\n[PC_PORT_SESSION]\r\npcpsBaud=1");
  ASSERT_EQ(SaveCommConfigFile(path, c), 0);
  ASSERT_EQ(LoadCommConfigFile(path, config), 0);
  EXPECT_EQ(config.pcpsBaud, 9600);
  // Each CR and each LF became a space, so "\r\n" turned into two spaces and no pcpsBaud line was
  // added.
  EXPECT_STREQ(config.M_MOX_SERVER_NAME, "mox  [PC_PORT_SESSION]  pcpsBaud=1");
}
