/*
 * Drives the communication setup dialog TFmMoxCfg against a record loaded from a small config
 * file. It checks the translated captions, which tabs each line kind shows, and when the record is
 * written back. The dialog edits a working copy (WorkingCopy) and copies it into the record only
 * on an accepted Confirm. Confirm with no difference closes as Rejected, and a value the dialog
 * refuses keeps it open. Tests compare the record byte for byte with a snapshot, so Remember must
 * run before the form is built.
 */
#include "comm/forms/fm_mox_cfg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cstring>

#include "comm/config/comm_config_file.h"
#include "resources/catalogs.h"
#include "shared/catalog_messages.h"
#include "shared/message_catalog.h"
#include "shared/ui/radio_group.h"
#include "shared/ui/speed_button.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

namespace {

class FmMoxCfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Selects language slot 1, whose texts the caption checks below expect; TearDown clears the
    // catalog and the language again so the next test starts from neither.
    InstallMessageCatalog(ExtractorCatalog());
    SetMessageLanguage(1);
    // The file sets only the port; the first test expects COM1, 9600 baud and frame timeout 800
    // from the record this yields.
    WriteWholeFile(dir.File("K7T.PSF"), "[PC_PORT_SESSION]\r\npcpsPort=1\r\n");
    ASSERT_EQ(LoadCommConfigFile(dir.File("K7T.PSF"), record), 0);
    // Replaces whatever flags the file gave; with this flag the tests expect rgEth to offer one
    // item and no Mox-server tab.
    record.cfgFlags = kCfgHideMoxServer;
  }
  void TearDown() override {
    InstallMessageCatalog({nullptr, 0});
    SetMessageLanguage(0);
  }

  // Compares the whole record byte for byte, so any field the dialog writes, even with an
  // equal-looking value, counts as a change.
  bool Unchanged() const { return std::memcmp(&record, &original, sizeof record) == 0; }
  void Remember() { original = record; }
  static bool TabShown(const TFmMoxCfg& form, QWidget* tab) {
    return form.PageControl1->isTabVisible(form.PageControl1->indexOf(tab));
  }
  // Delivers a focus-out event straight to the edit, so the form's handling of leaving the field
  // (address check and normalising) runs without moving real focus.
  static void LeaveEdit(QLineEdit* edit) {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
  }

  TempDir dir;
  ScriptedMessageBox boxes;
  TCommConfig record{};
  TCommConfig original{};
};

}  // namespace

TEST_F(FmMoxCfgTest, OpensTranslatedOnTheRecord) {
  TFmMoxCfg form(nullptr, record);
  // The streamed text is evaluated only when the check fails, that is when a box exists, so
  // front() is reached only on a non-empty list.
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;  // every caption has its text
  EXPECT_EQ(form.windowTitle(), "Communication driver setup");
  EXPECT_EQ(form.BtOk->text(), "Con&firm");
  EXPECT_EQ(form.rgSer->ItemText(1), "Conn. via telephone line");
  EXPECT_EQ(form.PageControl1->currentWidget(), form.tsMain);
  EXPECT_EQ(form.rgCat->ItemIndex(), kCatSerial);
  EXPECT_EQ(form.CbPort->currentText(), "COM1");
  EXPECT_EQ(form.CbBaud->currentText(), "9600");
  EXPECT_EQ(form.edFrameTmo->text(), "800");
  EXPECT_EQ(form.EdI->text(), "ATV0 E0 F1 H0r");
  // Only the Ethernet channels are offered.
  EXPECT_EQ(form.rgEth->ItemCount(), 1);
  EXPECT_FALSE(form.rgEth->isEnabled());
  EXPECT_TRUE(form.rgSer->isEnabled());
  ASSERT_EQ(form.sgLinks->rowCount(), 1023);
  EXPECT_EQ(form.sgLinks->item(0, 0)->text(), "PLC_0001");
  EXPECT_EQ(form.sgLinks->item(1022, 0)->text(), "PLC_1023");
  EXPECT_EQ(form.sgLinks->horizontalHeaderItem(1)->text(), "Channel");
  // This record has no Ethernet channel yet, so there is nothing to delete.
  EXPECT_FALSE(form.bbDel->isEnabled());
}

TEST_F(FmMoxCfgTest, TabsFollowTheLineKind) {
  TFmMoxCfg form(nullptr, record);
  struct Case {
    int cat;
    int ser;
    std::vector<QWidget*> shown;
  } cases[] = {
      {kCatSerial, kSerDirect, {form.TsSerial}},
      {kCatSerial, kSerModem, {form.TsSerial, form.TsModemI, form.TsModemII}},
      {kCatSerial, kSerRadio, {form.TsSerial, form.TsRadioParm}},
      {kCatSerial, kSerRs485, {form.TsSerial, form.TsRS485}},
      {kCatEthernet, kSerRs485, {form.tsEthernet, form.tsAss}},
  };
  const std::vector<QWidget*> optional = {form.TsSerial,    form.TsModemI,   form.TsModemII, form.TsServer,
                                          form.tsEthernet, form.TsRadioParm, form.TsRS485,   form.tsAss};
  for (const Case& c : cases) {
    // Folds both indices into one number for the trace, read as category then line kind while the
    // line kind stays below 10.
    SCOPED_TRACE(c.cat * 10 + c.ser);
    // Category is set before line kind; in the Ethernet case the line kind is still kSerRs485, yet
    // no RS485 tab is expected, so the category decides.
    form.rgCat->SetItemIndex(c.cat);
    form.rgSer->SetItemIndex(c.ser);
    // Each optional tab must be visible exactly when the case lists it; its tag property is
    // printed to identify a failing tab.
    for (QWidget* tab : optional)
      EXPECT_EQ(TabShown(form, tab), std::count(c.shown.begin(), c.shown.end(), tab) == 1)
          << tab->property("tag").toInt();
    EXPECT_TRUE(TabShown(form, form.tsMain));
    EXPECT_TRUE(TabShown(form, form.tsGlob));
    // The frame timeout is editable only under the serial category.
    EXPECT_EQ(form.edFrameTmo->isEnabled(), c.cat == kCatSerial);
  }
}

TEST_F(FmMoxCfgTest, ConfirmingWithoutChangeIsACancel) {
  Remember();
  TFmMoxCfg form(nullptr, record);
  form.BtOk->click();
  // Confirm with nothing changed closes as Rejected rather than Accepted.
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(Unchanged());
}

TEST_F(FmMoxCfgTest, CancelLeavesTheRecordAndItsChannelsAlone) {
  // One channel, with station 3 linked to it, so the test can both link and clear.
  AddEthChannel(record);
  record.plcChannel[3] = 0;
  Remember();
  TFmMoxCfg form(nullptr, record);
  form.CbBaud->setCurrentIndex(0);
  form.edFrameTmo->setText("900");
  // The added channel becomes index 1 and current, so the port edit below goes to it.
  form.bbAdd->click();
  form.edtPort->setText("2000");
  form.sgLinks->selectRow(TFmMoxCfg::RowOfPlc(9));
  form.lbChan->setCurrentRow(1);
  form.btAsso->click();
  form.sgLinks->selectRow(TFmMoxCfg::RowOfPlc(3));
  form.btClear->click();
  // The working copy holds every edit: two channels, station 9 on channel 1, station 3 unlinked
  // (-1).
  EXPECT_EQ(form.WorkingCopy().channelCount, 2);
  EXPECT_EQ(form.WorkingCopy().plcChannel[9], 1);
  EXPECT_EQ(form.WorkingCopy().plcChannel[3], -1);
  // Cancel discards the working copy with all its channel and link edits.
  form.BtCancel->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(Unchanged());
}

TEST_F(FmMoxCfgTest, ValuesWithoutAnItemSurviveAConfirmation) {
  record.pcpsPort = 40;
  record.pcpsParity = 4;
  record.pcpsModemPort = 100;
  Remember();
  TFmMoxCfg form(nullptr, record);
  // Port 40 and parity 4 have no item in their controls, so nothing is selected (-1).
  EXPECT_EQ(form.CbPort->currentIndex(), -1);
  EXPECT_EQ(form.RgParity->ItemIndex(), -1);
  // A real change is needed here, otherwise Confirm would close as Rejected without writing.
  form.CbBaud->setCurrentText("19200");
  form.BtOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // Fields whose control showed no item are written back as they came in.
  EXPECT_EQ(record.pcpsPort, 40);
  EXPECT_EQ(record.pcpsParity, 4);
  EXPECT_EQ(record.pcpsModemPort, 100);
  EXPECT_EQ(record.pcpsBaud, 19200);
}

TEST_F(FmMoxCfgTest, MoxServerRecordOpensOnTheChannels) {
  // With the hiding flag from SetUp, a record using the Mox server opens on the channels option,
  // and Confirm stores it as TCP with the Mox server off.
  record.M_USE_MOX_SERVER = 1;
  TFmMoxCfg form(nullptr, record);
  EXPECT_EQ(form.rgCat->ItemIndex(), kCatEthernet);
  EXPECT_EQ(form.rgEth->ItemIndex(), kEthChannels);
  EXPECT_TRUE(TabShown(form, form.tsEthernet));
  EXPECT_FALSE(TabShown(form, form.TsServer));
  form.BtOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(record.pcpsTCP, 1);
  EXPECT_EQ(record.M_USE_MOX_SERVER, 0);
}

TEST_F(FmMoxCfgTest, AddingAndDeletingAChannelCountsAsAChange) {
  Remember();
  TFmMoxCfg form(nullptr, record);
  form.bbAdd->click();
  EXPECT_TRUE(form.bbDel->isEnabled());
  EXPECT_EQ(form.lbChannel->currentItem()->text(), "Channel_00");
  EXPECT_EQ(form.edtIP->text(), "127.0.0.1");
  EXPECT_EQ(form.edtPort->text(), "1001");
  form.bbDel->click();
  EXPECT_EQ(form.lbChannel->count(), 0);
  // Add then delete leaves the record byte-identical, yet the dialog accepts, so acceptance here
  // follows the edits made and not the final content.
  form.BtOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(Unchanged());
}

TEST_F(FmMoxCfgTest, DeletingAChannelMovesItsStations) {
  // Three channels, with stations 5, 6 and 7 linked to channels 0, 1 and 2 in turn.
  for (int n = 0; n < 3; ++n) AddEthChannel(record);
  record.pcpsTCP = 1;
  record.plcChannel[5] = 0;
  record.plcChannel[6] = 1;
  record.plcChannel[7] = 2;
  TFmMoxCfg form(nullptr, record);
  // Reads a station's Channel column, which shows the name matching the channel's current index.
  auto cell = [&form](int plc) { return form.sgLinks->item(TFmMoxCfg::RowOfPlc(plc), 1)->text(); };
  EXPECT_EQ(cell(6), "Channel_01");

  // Deleting channel 1 unlinks station 6 and shifts station 7 from index 2 to 1, so its cell reads
  // Channel_01; the selection stays on row 1.
  form.lbChannel->setCurrentRow(1);
  form.bbDel->click();
  EXPECT_EQ(form.lbChannel->count(), 2);
  EXPECT_EQ(form.lbChan->count(), 2);
  EXPECT_EQ(form.lbChannel->currentRow(), 1);
  EXPECT_EQ(cell(5), "Channel_00");
  EXPECT_EQ(cell(6), "");
  EXPECT_EQ(cell(7), "Channel_01");
  EXPECT_EQ(form.RowChannel(TFmMoxCfg::RowOfPlc(7)), 1);

  // Deleting channel 0 then unlinks station 5 and moves station 7 down to index 0.
  form.lbChannel->setCurrentRow(0);
  form.bbDel->click();
  EXPECT_EQ(cell(5), "");
  EXPECT_EQ(cell(7), "Channel_00");
  form.BtOk->click();
  // The record holds the result of both shifts: one channel, stations 5 and 6 unlinked, station 7
  // on channel 0.
  EXPECT_EQ(record.channelCount, 1);
  EXPECT_EQ(record.plcChannel[5], -1);
  EXPECT_EQ(record.plcChannel[6], -1);
  EXPECT_EQ(record.plcChannel[7], 0);
}

TEST_F(FmMoxCfgTest, ChannelEditsAndAddresses) {
  AddEthChannel(record);
  AddEthChannel(record);
  record.ethChannel[1].UDP = 1;
  record.ethChannel[1].BROADCAST = 1;
  Remember();
  {
    TFmMoxCfg form(nullptr, record);
    // Selecting another channel only shows it.
    form.lbChannel->setCurrentRow(1);
    // UDP 1 shows as transport index 1, and broadcast is enabled with that transport.
    EXPECT_EQ(form.cbTransport->currentIndex(), 1);
    EXPECT_TRUE(form.cbBroadcast->isChecked());
    EXPECT_TRUE(form.cbBroadcast->isEnabled());
    // Selecting a channel is not an edit, so Confirm rejects.
    form.BtOk->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(Unchanged());
  }
  TFmMoxCfg form(nullptr, record);
  form.lbChannel->setCurrentRow(1);
  // Switching to transport 0 clears and disables broadcast.
  form.cbTransport->setCurrentIndex(0);
  EXPECT_FALSE(form.cbBroadcast->isChecked());
  EXPECT_FALSE(form.cbBroadcast->isEnabled());
  // Port 70000 and an empty fail count are not taken; the record below ends with port 4464 and 20
  // fail frames.
  form.edtPort->setText("70000");
  form.edtFails->clear();
  form.edtIP->setText("10.0.0.001");
  LeaveEdit(form.edtIP);
  EXPECT_EQ(form.edtIP->text(), "10.0.0.1");
  form.lbChannel->setCurrentRow(0);
  // Octet 300 is out of range: one box is shown and the edit returns to the channel's stored
  // address.
  form.edtIP->setText("300.1.1.1");
  LeaveEdit(form.edtIP);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Invalid IP Address"});
  EXPECT_EQ(form.edtIP->text(), "127.0.0.1");
  form.BtOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(record.ethChannel[1].UDP, 0);
  EXPECT_EQ(record.ethChannel[1].BROADCAST, 0);
  EXPECT_EQ(record.ethChannel[1].PORT, 4464);
  EXPECT_EQ(record.ethChannel[1].pcpsFailFramesToReset, 20);
  EXPECT_STREQ(record.ethChannel[1].IP, "10.0.0.1");
  EXPECT_STREQ(record.ethChannel[0].IP, "127.0.0.1");
}

TEST_F(FmMoxCfgTest, AConfigurationThatWouldNotOpenIsRefused) {
  Remember();
  TFmMoxCfg form(nullptr, record);
  // Shown so that isVisible tells whether the refused Confirm kept the dialog open.
  form.show();
  // A non-numeric thread timeout is refused with the zero-timeout message, leaving the dialog open
  // and the record untouched.
  form.edThreadTmo->setText("abc");
  form.BtOk->click();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"timeout value must be greater than zero"});
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Unchanged());
  form.edThreadTmo->setText("4000");
  form.BtOk->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(record.pcpsRespThreadTmo, 4000);
}

TEST_F(FmMoxCfgTest, DefaultsReachTheRecordOnlyWhenConfirmed) {
  std::strcpy(record.pcpsModemCheckString, "ATQ");
  record.pcpsBaud = 38400;
  Remember();
  {
    TFmMoxCfg form(nullptr, record);
    // Defaults fill only the form (modem check string AT, baud 9600), and Cancel discards them
    // like any other edit.
    form.BtDefault->click();
    EXPECT_EQ(form.EdT->text(), "AT");
    EXPECT_EQ(form.CbBaud->currentText(), "9600");
    form.BtCancel->click();
    EXPECT_TRUE(Unchanged());
  }
  TFmMoxCfg form(nullptr, record);
  form.BtDefault->click();
  form.BtOk->click();
  EXPECT_STREQ(record.pcpsModemCheckString, "AT");
  EXPECT_EQ(record.pcpsBaud, 9600);
}

TEST_F(FmMoxCfgTest, TextEditsHoldWhatTheirFieldHolds) {
  TFmMoxCfg form(nullptr, record);
  // A modem string field holds 15 bytes; a longer paste is refused whole by the edit.
  form.EdT->setText("");
  // é takes two bytes in UTF-8, so the paste is longer in bytes than in characters; the check is
  // on the UTF-8 size the field holds.
  form.EdT->insert(QString::fromUtf8("ATAAAAAAAAAAAAé"));
  EXPECT_LE(form.EdT->text().toUtf8().size(), 15);
}
