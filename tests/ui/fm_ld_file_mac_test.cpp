/*
 * Tests the dialog that loads a file of OUTPUT_SESSION sections and, once the operator confirms,
 * writes each item to the controller through a TMacWriter. RecordingWriter stands in for the port:
 * it records the station, first variable and count of each write, and it can fail at a chosen
 * write or run code inside each one. Two tests instead wrap a simulated station at address 5 in
 * TPortMacWriter to check the values that reach its memory. DialogOn writes the file into a
 * temporary folder, swaps in a chooser that returns it and clicks select, so each test starts with
 * that file chosen. Message box answers are queued ahead and the shown texts recorded.
 */
#include "extractor/forms/fm_ld_file_mac.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstring>

#include "platform/locale_format.h"
#include "platform/message_box.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/ui/speed_button.h"
#include "shared/ui/static_text.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/sim_port_fixture.h"

using namespace extractor;

namespace {

// The port's writes, recorded; `during` runs inside every write.
class RecordingWriter : public TMacWriter {
 public:
  struct Write {
    int station, first, count;
  };
  std::vector<Write> writes;
  // Zero-based index of the write to fail: that write returns 19110 without being recorded, and -1
  // matches none.
  int failAt = -1;
  std::function<void()> during;

  int WriteContacts(int station, int first, int count, const char*) override { return Record(station, first, count); }
  int WriteIntMemories(int station, int first, int count, const std::int16_t*) override {
    return Record(station, first, count);
  }
  int WriteRealMemories(int station, int first, int count, const std::int32_t*) override {
    return Record(station, first, count);
  }

 private:
  int Record(int station, int first, int count) {
    // The hook runs before the failure check, so it also runs on the failing write.
    if (during) during();
    if (static_cast<int>(writes.size()) == failAt) return 19110;
    writes.push_back({station, first, count});
    return 0;
  }
};

// The second section carries the station, first variable and count that the first test expects of
// the second write: 6, 7 and 4.
const char* const kTwoItems =
    "[OUTPUT_SESSION_0]\r\nCtrlId=5\r\nVarType=1\r\nVarNumber=100\r\n"
    "[OUTPUT_SESSION_1]\r\nCtrlId=6\r\nVarType=2\r\nVarNumber=7\r\nVarQuant=4\r\nSetValue=2.5\r\n";

class FmLdFileMacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }

  // A dialog whose file choice answers `chosen`, with the file chosen already.
  std::unique_ptr<TFmLdFileMAC> DialogOn(const std::string& text, TMacWriter* port) {
    WriteWholeFile(dir.File("P.MAC"), text);
    auto form = std::make_unique<TFmLdFileMAC>(nullptr, dir.Path().string() + "/", port);
    // The chooser ignores its arguments and always answers the file written above.
    form->ChooseFile = [this](QWidget*, const QString&, const QString&, const QString&) {
      return QString::fromStdString(dir.File("P.MAC"));
    };
    form->sbSel->click();
    return form;
  }

  TempDir dir;
  ScriptedMessageBox boxes;
  RecordingWriter writer;
};

}  // namespace

TEST_F(FmLdFileMacTest, SendsEveryItemAfterConfirmation) {
  auto form = DialogOn(kTwoItems, &writer);
  EXPECT_EQ(form->FileName(), dir.File("P.MAC"));
  EXPECT_FALSE(form->Ed_FileName->text().isEmpty());
  boxes.Answer(platform::mb::kIdYes);
  form->BtLoadFile->click();
  ASSERT_EQ(writer.writes.size(), 2u);
  EXPECT_EQ(writer.writes[1].station, 6);
  EXPECT_EQ(writer.writes[1].first, 7);
  EXPECT_EQ(writer.writes[1].count, 4);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Confirm data transfer?", "All data sent to controller"}));
  // The bar's value ends at the item count, 2, and afterwards the bar and message are hidden
  // again.
  EXPECT_EQ(form->PBar->value(), 2);
  EXPECT_TRUE(form->PBar->isHidden());
  EXPECT_TRUE(form->LbMsg->isHidden());
  EXPECT_FALSE(form->BtLoadFile->isHidden());
}

TEST_F(FmLdFileMacTest, NothingIsSentWhenRefused) {
  struct Case {
    const char* name;
    std::string file;
    bool withPort;
    int answer;
    std::vector<std::string> boxes;
  } cases[] = {
      {"operator says no", kTwoItems, true, platform::mb::kIdNo, {"Confirm data transfer?"}},
      {"no port", kTwoItems, false, 0, {"Communication to controller not ready"}},
      {"no items", "[OTHER]\r\nx=1\r\n", true, 0, {"No data variable found."}},
      {"a value its variable cannot hold",
       std::string(kTwoItems) + "[OUTPUT_SESSION_2]\r\nVarType=1\r\nVarNumber=0\r\nSetValue=70000\r\n", true, 0,
       {"[OUTPUT_SESSION_2]\nValue does not fit the controller variable"}},
      {"a bad station", "[OUTPUT_SESSION_0]\r\nCtrlId=abc\r\n", true, 0,
       {"[OUTPUT_SESSION_0]\nInvalid Controller address [-1]"}},
      {"a line that is no ini line", std::string(kTwoItems) + "VarQuant 3\r\n", true, 0,
       {"Line 11 of the data file is not valid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own box recorder and writer, and the expected texts are read from this
    // inner recorder.
    ScriptedMessageBox local;
    RecordingWriter port;
    auto form = DialogOn(c.file, c.withPort ? &port : nullptr);
    // An answer of 0 queues none, for the cases the dialog ends before asking.
    if (c.answer != 0) local.Answer(c.answer);
    form->BtLoadFile->click();
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(local.Texts(), c.boxes);
  }
}

TEST_F(FmLdFileMacTest, WithoutAFileAsksForOne) {
  TFmLdFileMAC form(nullptr, dir.Path().string() + "/", &writer);
  // An empty answer is a cancelled choice: the start folder stays as given, and loading reports
  // that no file was chosen.
  form.ChooseFile = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
  form.sbSel->click();  // cancelled
  EXPECT_EQ(form.StartFolder(), dir.Path().string() + "/");
  form.BtLoadFile->click();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Data file not selected"});
  EXPECT_TRUE(writer.writes.empty());
}

TEST_F(FmLdFileMacTest, AFailingWriteStopsTheTransfer) {
  // The second of three writes fails, so one write is recorded and the third is never tried. The
  // second box shows the message for the returned code.
  writer.failAt = 1;
  auto form = DialogOn(std::string(kTwoItems) + "[OUTPUT_SESSION_2]\r\nVarType=1\r\nVarNumber=0\r\n", &writer);
  boxes.Answer(platform::mb::kIdYes);
  form->BtLoadFile->click();
  EXPECT_EQ(writer.writes.size(), 1u);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text, MessageText(19110));
}

TEST_F(FmLdFileMacTest, StaysOpenWhileSending) {
  auto form = DialogOn(kTwoItems, &writer);
  form->show();
  bool refused = true;
  // Each write tries OK, reject and close. refused stays true only if, after both writes, the
  // dialog was still visible and still sending, with OK disabled.
  writer.during = [&form, &refused]() {
    form->BtCpOk->click();
    form->reject();
    form->close();
    refused = refused && form->isVisible() && form->Sending() && !form->BtCpOk->isEnabled();
  };
  boxes.Answer(platform::mb::kIdYes);
  form->BtLoadFile->click();
  EXPECT_TRUE(refused);
  EXPECT_EQ(writer.writes.size(), 2u);
  // Once the transfer is over, OK closes the dialog with Accepted.
  form->BtCpOk->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(FmLdFileMacTest, CaptionsByLanguage) {
  struct Case {
    int slot;
    const char* caption;
    const char* send;
  } cases[] = {{0, "Transferência de dados para o controlador", "Envia dados para o controlador"},
               {1, "Data transfer to controller", "Send data to controller"}};
  for (const Case& c : cases) {
    // Slot 0 gives the Portuguese captions and slot 1 the English ones.
    SetMessageLanguage(c.slot);
    TFmLdFileMAC form(nullptr, "/", nullptr);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(form.BtLoadFile->text(), QString::fromUtf8(c.send));
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  // Pipe-separated description and pattern pairs become Qt's double-semicolon form, and the
  // pattern *.mac is listed as both *.mac and *.MAC.
  EXPECT_EQ(TFmLdFileMAC::FileFilter("Controllers data files (*.MAC)|*.mac|All files (*.*)|*.*"),
            "Controllers data files (*.mac *.MAC);;All files (*.*)");
}

TEST_F(FmLdFileMacTest, ValuesArriveInTheStationsMemories) {
  SimPortFixture sim(5);
  ASSERT_EQ(sim.OpenStatus(), 0);
  TPortMacWriter<TMplComPort> port(sim.Port());
  auto form = DialogOn(
      "[OUTPUT_SESSION_0]\r\nCtrlId=5\r\nVarType=1\r\nVarNumber=100\r\nVarQuant=3\r\nUCMin=0\r\nUCMax=4000\r\n"
      "UEMin=0\r\nUEMax=100\r\nSetValue=25\r\n"
      "[OUTPUT_SESSION_1]\r\nCtrlId=5\r\nVarType=0\r\nVarNumber=8\r\nVarQuant=2\r\nSetValue=1\r\n"
      "[OUTPUT_SESSION_2]\r\nCtrlId=5\r\nVarType=2\r\nVarNumber=1\r\nSetValue=-12,5\r\n",
      &port);
  // The comma decimal separator is set after the file is chosen and before the click, so it
  // applies when "-12,5" is read as -12.5; it is cleared right after.
  platform::OverrideUserLocaleFormat(platform::LocaleFormat{","});
  boxes.Answer(platform::mb::kIdYes);
  form->BtLoadFile->click();
  platform::OverrideUserLocaleFormat(std::nullopt);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Confirm data transfer?", "All data sent to controller"}));
  // Scaling 25 from the 0 to 100 range onto 0 to 4000 gives 1000, written to the three integers
  // 100 to 102. Integer 103 lies past VarQuant 3 and stays 0.
  for (int item = 100; item < 103; ++item) EXPECT_EQ(sim.Station().Int(item), 1000) << item;
  EXPECT_EQ(sim.Station().Int(103), 0);
  // SetValue 1 on the two contacts from 8 reads back as 0xFF for each.
  EXPECT_EQ(sim.Station().Variables(SimMemory::R, 8, 2), (simframe::Bytes{0xFF, 0xFF}));
  simframe::Bytes real = sim.Station().Variables(SimMemory::D, 1, 1);
  float value = 0;
  ASSERT_EQ(real.size(), sizeof value);
  std::memcpy(&value, real.data(), sizeof value);
  EXPECT_EQ(value, -12.5f);
}

TEST_F(FmLdFileMacTest, AStationThatDoesNotAnswerEndsTheTransfer) {
  SimPortFixture sim(5);
  ASSERT_EQ(sim.OpenStatus(), 0);
  TPortMacWriter<TMplComPort> port(sim.Port());
  auto form = DialogOn(
      "[OUTPUT_SESSION_0]\r\nCtrlId=5\r\nVarType=1\r\nVarNumber=100\r\nSetValue=7\r\n"
      "[OUTPUT_SESSION_1]\r\nCtrlId=9\r\nVarType=1\r\nVarNumber=100\r\nSetValue=7\r\n"
      "[OUTPUT_SESSION_2]\r\nCtrlId=5\r\nVarType=1\r\nVarNumber=101\r\nSetValue=7\r\n",
      &port);
  boxes.Answer(platform::mb::kIdYes);
  form->BtLoadFile->click();
  // Station 9 does not answer, so the second item ends the transfer: 100 holds 7, and the third
  // item's 101 is never written.
  EXPECT_EQ(sim.Station().Int(100), 7);
  EXPECT_EQ(sim.Station().Int(101), 0);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_NE(boxes.Boxes()[1].text, "All data sent to controller");
}
