/*
 * Drives the communication-test dialog TFmComTest against a simulated port whose only answering
 * station is at address 4. Each test clicks the dialog's buttons and checks the frames that
 * station recorded, the statistics, the labels and the timestamped log. SetUp installs the message
 * catalog in language slot 1, whose English texts the expectations use, clears the logged results
 * and requires the port to open. A Start click returns only after its run ends, so tests that must
 * act mid-run use timers that fire during it. Message boxes are captured so a test can require
 * that none appeared.
 */
#include "extractor/forms/fm_com_test_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/ui/speed_button.h"
#include "shared/ui/static_text.h"
#include "tests/support/scripted_message_box.h"
#include "tests/ui/sim_port_fixture.h"

using namespace extractor;

namespace {

class ComTestDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
    // Every test starts with no logged result, because a logged result outlives the dialog that
    // wrote it and would otherwise carry into the next test.
    LoggedTestResults() = {};
    ASSERT_EQ(sim.OpenStatus(), 0);
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }
  static int Count(SimStation& station, int command) {
    int n = 0;
    for (const SimRequest& r : station.Requests()) n += r.command == command;
    return n;
  }
  static QStringList LogLines(const TFmComTest& form) {
    QStringList lines = form.MeLog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Drops 21 characters, the width of the timestamp prefix: a 10-character date, a space, an
    // 8-character time, then a colon and its space.
    for (QString& line : lines) line = line.mid(21);  // after "dd/mm/yyyy hh:nn:ss: "
    return lines;
  }

  SimPortFixture sim{4};
  ScriptedMessageBox boxes;
};

// These are command bytes as the simulated station records them: the probe Connect sends, the
// frame carrying the write data, and the memory read whose third data byte holds the length.
constexpr int kProbe = 0x98, kSubCommand = 0x8C, kReadMemory = 0x82;

}  // namespace

// The station passed in becomes the only list entry, its address padded to three digits.
TEST_F(ComTestDialogTest, OpensOnTheStation) {
  TFmComTest form(nullptr, 4, &sim.Port());
  EXPECT_EQ(form.windowTitle(), "Communication Test");
  ASSERT_EQ(form.CbStation->count(), 1);
  EXPECT_EQ(form.CbStation->itemText(0), "Address 004");
  EXPECT_EQ(form.CbStation->currentIndex(), 0);
  EXPECT_EQ(form.SbInicia->text(), "Start Test");
  EXPECT_TRUE(form.BtClose->isEnabled());
  EXPECT_EQ(form.StFEnv->text(), "0");
  // The percentage label stays empty, not 0.00, until a frame has been sent.
  EXPECT_EQ(form.StPEnv->text(), "");
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ComTestDialogTest, ProbeCountsAndLogs) {
  TFmComTest form(nullptr, 4, &sim.Port());
  form.SbConnect->click();
  EXPECT_EQ(Count(sim.Station(), kProbe), 1);
  EXPECT_EQ(form.Statistics().sent, 1);
  EXPECT_EQ(LogLines(form), QStringList{"D:004 - Connection success"});

  // Without a selected entry only the log says so.
  form.CbStation->setCurrentIndex(-1);
  form.SbConnect->click();
  EXPECT_EQ(Count(sim.Station(), kProbe), 1);
  EXPECT_EQ(form.Statistics().sent, 1);
  EXPECT_EQ(LogLines(form).last(), "Remote address specified");
}

TEST_F(ComTestDialogTest, LoopRunsItsPassesOverEveryStation) {
  TFmComTest form(nullptr, 4, &sim.Port());
  // This adds a second entry at address 4, so the loop covers two answering entries: 2 entries
  // times 3 passes gives the 6 write frames and 6 reads checked below.
  form.CbStation->setEditText("4");
  form.BtAdd->click();
  form.edInter->setText("3");
  form.EdWLen->setText("10");
  form.edWInc->setText("5");
  form.SbInicia->click();
  EXPECT_FALSE(form.Testing());
  EXPECT_EQ(form.SbInicia->text(), "Start Test");
  EXPECT_EQ(Count(sim.Station(), kSubCommand), 6);
  EXPECT_EQ(Count(sim.Station(), kReadMemory), 6);
  EXPECT_EQ(form.Statistics().sent, 6);
  EXPECT_EQ(form.Statistics().received, 6);
  EXPECT_EQ(form.StEEnv->text(), "0");
  EXPECT_EQ(form.StPRec->text(), "0.00");
  EXPECT_EQ(form.EdWLen->text(), "40");  // grew by the step at every frame
  // The last write frame carried sub-command 0 and 39 filler bytes.
  SimRequest last;
  for (const SimRequest& r : sim.Station().Requests())
    if (r.command == kSubCommand) last = r;
  // Start length 10 plus the step 5 for each of the six frames gives 40, which is also the size of
  // the last write frame's data.
  ASSERT_EQ(last.data.size(), 40u);
  EXPECT_EQ(last.data[0], 0);
  EXPECT_EQ(last.data[39], 0xA5);
  EXPECT_TRUE(LogLines(form).isEmpty());  // nothing changed from success
}

TEST_F(ComTestDialogTest, AFailureStopsTheTestWhenAsked) {
  TFmComTest form(nullptr, 9, &sim.Port());  // nobody answers at 9
  // With stop-on-error checked, the first failed send ends the test, and 1 failure out of 1 send
  // shows as 100.00 percent.
  form.cxErrStop->setChecked(true);
  form.SbInicia->click();
  EXPECT_FALSE(form.Testing());
  EXPECT_EQ(form.Statistics().sent, 1);
  EXPECT_EQ(form.Statistics().sendFailures, 1);
  EXPECT_EQ(form.Statistics().received, 0);  // the failure limit skips the read frame
  EXPECT_EQ(form.StPEnv->text(), "100.00");
  QStringList log = LogLines(form);
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith("D:009: ")) << log[0].toStdString();

  // The change back to success is logged too, and the logged result outlives the dialog.
  TFmComTest again(nullptr, 4, &sim.Port());
  again.edInter->setText("1");
  again.SbInicia->click();
  EXPECT_EQ(LogLines(again), QStringList{"D:004: Success"});
}

TEST_F(ComTestDialogTest, StopsAtOnceAndCannotBeClosedMeanwhile) {
  TFmComTest form(nullptr, 4, &sim.Port());
  form.show();
  form.CbStation->setEditText("4");
  form.BtAdd->click();
  bool stayedOpen = false;
  // The zero-delay timer fires only while the click below keeps events flowing during the run.
  // Reject and close are both tried inside it, and the dialog must stay visible with Close
  // disabled before the second click stops the test.
  QTimer::singleShot(0, &form, [&form, &stayedOpen]() {
    form.reject();
    form.close();
    stayedOpen = form.isVisible() && !form.BtClose->isEnabled() && form.SbInicia->text() == "Cancel Test";
    form.SbInicia->click();  // the operator stops the test
  });
  form.SbInicia->click();
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(form.Testing());
  // Stopped after the first station: the second one's frames never went out.
  EXPECT_EQ(form.Statistics().sent, 1);
  EXPECT_EQ(form.Statistics().received, 1);
  form.BtClose->click();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ComTestDialogTest, DelayBetweenFramesKeepsTheWindowAlive) {
  TFmComTest form(nullptr, 4, &sim.Port());
  form.cbDelay->setChecked(true);
  EXPECT_TRUE(form.edTime->isEnabled());
  form.edTime->setText("60000");
  int ticks = 0;
  QTimer tick;
  // The 1 ms timer keeps ticking through the 60000 ms wait, which shows the wait processes events.
  // The third tick clicks Start again and stops the run after its first frame.
  QObject::connect(&tick, &QTimer::timeout, [&]() {
    if (++ticks == 3) form.SbInicia->click();
  });
  tick.start(1);
  form.SbInicia->click();
  EXPECT_FALSE(form.Testing());
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(form.Statistics().sent, 1);
}

TEST_F(ComTestDialogTest, StationList) {
  // Station -1 leaves the list empty, so Start has nothing to run.
  TFmComTest form(nullptr, -1, &sim.Port());
  EXPECT_EQ(form.CbStation->count(), 0);
  form.SbInicia->click();  // nothing to test: the button comes up again at once
  EXPECT_FALSE(form.Testing());
  // A non-numeric id is refused with one message box, and no entry is added.
  form.CbStation->setEditText("abc");
  form.BtAdd->click();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Invalid device station Id.");
  EXPECT_EQ(form.CbStation->count(), 0);
  form.CbStation->setEditText("12");
  form.BtAdd->click();
  EXPECT_EQ(form.CbStation->currentText(), "Address 012");
  form.CbStation->setCurrentIndex(0);
  form.BtDel->click();
  EXPECT_EQ(form.CbStation->count(), 0);
  EXPECT_EQ(form.CbStation->currentText(), "");
}

// Connect and Delete act on the station shown, the one Add just put there.
TEST_F(ComTestDialogTest, AddSelectsTheStationItShows) {
  TFmComTest form(nullptr, 9, &sim.Port());  // nobody answers at 9
  form.CbStation->setEditText("4");
  form.BtAdd->click();
  // Station 9 is entry 0, so the added address 4 becomes entry 1 and is selected.
  EXPECT_EQ(form.CbStation->currentIndex(), 1);
  EXPECT_EQ(form.CbStation->currentText(), "Address 004");
  form.SbConnect->click();
  EXPECT_EQ(Count(sim.Station(), kProbe), 1);
  EXPECT_EQ(LogLines(form), QStringList{"D:004 - Connection success"});
  form.BtDel->click();
  ASSERT_EQ(form.CbStation->count(), 1);
  EXPECT_EQ(form.CbStation->itemText(0), "Address 009");
}

// Every speed button has its picture; the start button before its first use has nothing else.
TEST_F(ComTestDialogTest, SpeedButtonsHavePictures) {
  TFmComTest form(nullptr, -1, &sim.Port());
  EXPECT_TRUE(form.SbInicia->text().isEmpty());
  for (SpeedButton* button : {form.SbInicia, form.SbConnect, form.sbResStat}) {
    SCOPED_TRACE(button->text().toStdString());
    EXPECT_FALSE(button->icon().pixmap(16).isNull());
  }
  // Running, the start button shows the stop picture.
  const QImage start = form.SbInicia->icon().pixmap(16, QIcon::Normal, QIcon::Off).toImage();
  const QImage stop = form.SbInicia->icon().pixmap(16, QIcon::Normal, QIcon::On).toImage();
  EXPECT_NE(start, stop);
}

TEST_F(ComTestDialogTest, ResetClearsCountersAndLog) {
  TFmComTest form(nullptr, 4, &sim.Port());
  form.SbConnect->click();
  form.sbResStat->click();
  EXPECT_EQ(form.StFEnv->text(), "0");
  EXPECT_EQ(form.StPEnv->text(), "");
  EXPECT_TRUE(form.MeLog->toPlainText().isEmpty());
}

TEST_F(ComTestDialogTest, RandomLengthsStayInsideAFrame) {
  TFmComTest form(nullptr, 4, &sim.Port());
  // Random lengths over 20 passes on the one station give 20 write frames, and each write's data
  // and each read's length byte must stay within 1 to 248.
  form.cxRandom->setChecked(true);
  form.edInter->setText("20");
  form.SbInicia->click();
  int writes = 0;
  for (const SimRequest& r : sim.Station().Requests()) {
    if (r.command == kSubCommand) {
      ++writes;
      EXPECT_GE(r.data.size(), 1u);
      EXPECT_LE(r.data.size(), 248u);
    } else if (r.command == kReadMemory) {
      ASSERT_GE(r.data.size(), 3u);
      EXPECT_GE(r.data[2], 1);
      EXPECT_LE(r.data[2], 248);
    }
  }
  EXPECT_EQ(writes, 20);
}
