#include "comm/port/mox_thread_layer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "comm/config/comm_config_file.h"
#include "comm/driver/asc_modem_drv.h"
#include "comm/driver/emox.h"
#include "comm/port/mpl_com_port.h"
#include "comm/status/driver_status.h"
#include "comm/status/port_status.h"
#include "tests/support/hold_gate.h"
#include "tests/support/temp_dir.h"

namespace {

const char* const kSerialConfig = "[PC_PORT_SESSION]\r\npcpsPort=1\r\n";

int Ident(const std::function<void()>& action) {
  try {
    action();
  } catch (const EMox& failure) {
    return failure.Ident;
  }
  return 0;
}

TEST(MoxThreadLayerPool, HoldsThirtyPacksAndRefusesTheThirtyFirst) {
  TMoxThreadLayer layer;
  std::vector<TMoxDataPack*> packs;
  for (int i = 0; i < TMoxThreadLayer::kPoolSize; ++i) packs.push_back(layer.AcquirePack());
  EXPECT_EQ(Ident([&] { layer.AcquirePack(); }), kMoxNoPackAvailable);
  layer.ReleasePack(packs.back());
  EXPECT_EQ(layer.AcquirePack(), packs.back()) << "a released pack is reused, none is made";
  TMoxDataPack stranger;
  EXPECT_EQ(Ident([&] { layer.ReleasePack(&stranger); }), kMoxNoPackAvailable);
  for (TMoxDataPack* pack : packs) layer.ReleasePack(pack);
}

TEST(MoxThreadLayerPool, WithoutWorkerEveryRequestGivesTheStartError) {
  TMoxThreadLayer layer;
  char reply[8];
  int length = 0;
  EXPECT_EQ(layer.Transaction(5, 0x98, nullptr, &length, reply, 0, 0), -1);
  EXPECT_EQ(layer.OpenLink("/nowhere"), -1);
  // Each request released its pack.
  std::vector<TMoxDataPack*> packs;
  for (int i = 0; i < TMoxThreadLayer::kPoolSize; ++i) packs.push_back(layer.AcquirePack());
  for (TMoxDataPack* pack : packs) layer.ReleasePack(pack);
}

TEST(MoxThreadLayerWait, FollowsTheTimingAndNeverWraps) {
  constexpr auto kMax = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  struct Case {
    std::int32_t respTmo, comRetry, serverTmo;
    bool server;
    std::uint32_t wait;
  } cases[] = {
      {800, 3, 5000, false, 6400},     // the defaults: 800 ms x 3 tries + 4000
      {800, 3, 5000, true, 11400},     // in server mode the server's time-out is added
      {0, 0, 0, false, 16000},         // nothing loaded yet: four margins
      {0, 0, 0, true, 16000},
      {2000000000, 3, 2000000000, true, kMax},  // clamped, not wrapped into a short wait
      {-5, 3, -7, true, 16000},                 // negative values count as 0
  };
  for (const Case& c : cases) {
    TMoxTimingBlock timing{};
    timing.pcpsMoxRespTmo = c.respTmo;
    timing.pcpsMoxComRetry = c.comRetry;
    timing.M_SERVER_TMO = c.serverTmo;
    EXPECT_EQ(TMoxThreadLayer::RequestWaitMs(timing, c.server), c.wait)
        << c.respTmo << " x " << c.comRetry << " + " << c.serverTmo;
  }
}

// A port whose worker runs on a configuration file, and whose messages to the UI thread are
// recorded. While the gate is shut, a message from the worker holds the worker inside the
// command that sent it.
class WorkerTest : public ::testing::Test {
 protected:
  int Post(TMoxCommand command, std::int32_t parameter = 0) {
    TMoxDataPack* pack = port.AcquirePack();
    pack->packet.parameter = parameter;
    int result = port.PostRequest(command, pack, 0);
    port.ReleasePack(pack);
    return result;
  }
  void OpenGate() {
    std::lock_guard lock(mutex);
    gateOpen = true;
    changed.notify_all();
  }

  TempDir dir;
  std::string config = WriteConfig(dir.File("K7T.PSF"));
  std::mutex mutex;
  std::condition_variable changed;
  bool gateOpen = true;
  std::vector<TUiMessage> posted;
  TMplComPort port{config.c_str(), [this](const TUiMessage& message) {
                     std::unique_lock lock(mutex);
                     posted.push_back(message);
                     changed.notify_all();
                     changed.wait(lock, [this] { return gateOpen; });
                   }};

 private:
  static std::string WriteConfig(const std::string& path) {
    WriteWholeFile(path, kSerialConfig);
    return path;
  }
};

TEST_F(WorkerTest, SequenceNumbersGrowAcrossFailedRequests) {
  ASSERT_EQ(port.StartError(), 0);
  std::uint32_t first = port.LastSequence();
  EXPECT_EQ(Post(MOX_CMD_REOPEN), kMoxServerCommandFailed) << "no configuration opened yet";
  EXPECT_EQ(Post(static_cast<TMoxCommand>(99)), kMoxInvalidCommand);
  EXPECT_EQ(Post(MOX_CMD_GET_MODEM_STATE), 0);
  EXPECT_EQ(port.LastSequence(), first + 3);
}

TEST_F(WorkerTest, ACommandThatThrowsAnswersWithItsId) {
  // Setting RTS on a port that is not open throws inside the worker; the caller gets the
  // exception's id (not the thread time-out after the whole wait).
  EXPECT_EQ(Post(MOX_CMD_SET_RTS, 1), kMoxDriverNotOpen);
  EXPECT_EQ(Post(MOX_CMD_GET_MODEM_STATE), 0) << "the worker goes on serving";
}

TEST_F(WorkerTest, ReadCommConfigHandsOutWhatTheFileHoldsAlsoWhenTheReadFails) {
  TCommConfig record{};
  ASSERT_EQ(port.ReadCommConfig(config.c_str(), &record), 0);
  EXPECT_EQ(record.pcpsPort, 1);
  EXPECT_EQ(record.MAX_DATA_FRAME_LEN, 249);
  EXPECT_EQ(port.GetRespTmo(), record.pcpsMoxRespTmo) << "a good read's timing is taken";
  const int liveRespTmo = port.GetRespTmo();

  // Each failing file also carries a channel, a station linked to it and a changed time-out.
  const std::string kept = "[CHANNEL_00]\r\nIP=10.0.0.7\r\n[PLC_ID]\r\n001=0\r\n";
  struct Case {
    const char* name;
    std::string text;
    StatusCode status;
    int frameLength;  // MAX_DATA_FRAME_LEN handed out
  } cases[] = {
      {"refused by the check", kept + "[PC_PORT_SESSION]\r\npcpsMoxRespTmo=900\r\nMAX_DATA_FRAME_LEN=7\r\n",
       kCfgInvalidFrameLength, 7},
      {"a text too long", kept + "[PC_PORT_SESSION]\r\npcpsMoxRespTmo=900\r\npcpsModemCheckString=0123456789ABCDEF\r\n",
       kCfgTextOverflow, 249},
      {"no port section", kept + "[PC_SERVER_SESSION]\r\nM_SERVER_TMO=900\r\n", kCfgNoPortSection, 249},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(dir.File("bad.PSF"), c.text);
    ClearCommConfig(record);
    EXPECT_EQ(port.ReadCommConfig(dir.File("bad.PSF").c_str(), &record), c.status);
    EXPECT_EQ(record.MAX_DATA_FRAME_LEN, c.frameLength);
    EXPECT_EQ(record.channelCount, 1);
    EXPECT_STREQ(record.ethChannel[0].IP, "10.0.0.7");
    EXPECT_EQ(record.plcChannel[1], 0);
    EXPECT_EQ(record.plcChannel[2], -1);
    EXPECT_EQ(record.pcpsBaud, 9600) << "a key the file lacks has its default";
    EXPECT_EQ(port.GetRespTmo(), liveRespTmo) << "a failed read's timing is not taken";
  }

  // Nothing to read: every key at its default.
  EXPECT_EQ(port.ReadCommConfig(dir.File("missing.PSF").c_str(), &record), kCfgFileNotAccessible);
  const TCommConfig defaults = DefaultCommConfig();
  EXPECT_EQ(std::memcmp(&record, &defaults, sizeof record), 0);
  EXPECT_EQ(record.pcpsMoxRespTmo, 800);
  EXPECT_EQ(record.plcChannel[1], -1);
}

TEST_F(WorkerTest, APackGivenUpIsNotReusedUntilTheWorkerHandsItBack) {
  {
    std::lock_guard lock(mutex);
    gateOpen = false;
  }
  // The modem state change is posted from inside the command and held at the gate. The caller
  // gives up only once it is posted, so the worker runs the request then however late it took
  // it up, and the wait may run out at once.
  ScopedHoldGate order([this](std::string_view point) {
    if (point != "request-wait-over") return;
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !posted.empty(); });
  });
  port.SetWaitMargin(1);
  EXPECT_EQ(Post(MOX_CMD_SET_MODEM_STATE, MODEM_IDLE), kMoxThreadTimeout);

  std::vector<TMoxDataPack*> packs;
  for (int i = 0; i < TMoxThreadLayer::kPoolSize - 1; ++i) packs.push_back(port.AcquirePack());
  EXPECT_EQ(Ident([&] { port.AcquirePack(); }), kMoxNoPackAvailable) << "the worker still holds one";
  for (TMoxDataPack* pack : packs) port.ReleasePack(pack);
  packs.clear();

  OpenGate();
  // The worker serves in order: once this request is answered the given-up one is done.
  port.SetWaitMargin(TMoxThreadLayer::kWaitMarginMs);
  EXPECT_EQ(Post(MOX_CMD_GET_MODEM_STATE), 0);
  for (int i = 0; i < TMoxThreadLayer::kPoolSize; ++i) packs.push_back(port.AcquirePack());
  for (TMoxDataPack* pack : packs) port.ReleasePack(pack);

  std::lock_guard lock(mutex);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].msg, MSG_MOX_MODEM_STATE);
  EXPECT_EQ(posted[0].param, MODEM_IDLE);
}

TEST_F(WorkerTest, AConfigurationWriteGivenUpNeverLandsAfterItsCallerWentOn) {
  // Read past the port, so that its waits stay at four margins of nothing loaded.
  TCommConfig record{};
  ASSERT_EQ(LoadCommConfigFile(config, record), 0);
  record.pcpsBaud = 38400;
  const std::string before = ReadWholeFile(config);

  // The worker is held inside a request (its modem state change waits at the gate) while a
  // write waits its turn behind it past the caller's wait: given up before its turn.
  {
    std::lock_guard lock(mutex);
    gateOpen = false;
  }
  TMoxDataPack* busy = port.AcquirePack();
  busy->packet.parameter = MODEM_IDLE;
  ASSERT_EQ(port.PostRequest(MOX_CMD_SET_MODEM_STATE, busy, 1), 0);
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !posted.empty(); });
  }
  port.SetWaitMargin(50);
  EXPECT_EQ(port.WriteCommConfig(config.c_str(), &record), kMoxThreadTimeout);
  OpenGate();
  port.SetWaitMargin(TMoxThreadLayer::kWaitMarginMs);
  EXPECT_EQ(Post(MOX_CMD_GET_MODEM_STATE), 0) << "served in order: the write's turn has passed";
  port.ReleasePack(busy);
  EXPECT_EQ(ReadWholeFile(config), before) << "a write given up before its turn never runs";

  // A write under way when the wait runs out (a slow disk) is waited for: when the call returns
  // the file holds what it wrote, and nothing changes it later. The worker stays inside the
  // write until its caller has given up, and the caller gives up only once the write is under way.
  {
    bool writing = false;
    bool givenUp = false;
    ScopedHoldGate order([&](std::string_view point) {
      std::unique_lock lock(mutex);
      if (point == "config-save") {
        writing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return givenUp; });
      } else if (point == "request-wait-over") {
        changed.wait(lock, [&] { return writing; });
      } else if (point == "request-given-up") {
        givenUp = true;
        changed.notify_all();
      }
    });
    port.SetWaitMargin(1);
    EXPECT_EQ(port.WriteCommConfig(config.c_str(), &record), 0);
    port.SetWaitMargin(TMoxThreadLayer::kWaitMarginMs);
    TCommConfig written{};
    EXPECT_EQ(LoadCommConfigFile(config, written), 0);
    EXPECT_EQ(written.pcpsBaud, 38400);
  }
  const std::string after = ReadWholeFile(config);
  EXPECT_EQ(Post(MOX_CMD_GET_MODEM_STATE), 0);
  EXPECT_EQ(ReadWholeFile(config), after);
}

}  // namespace
