#pragma once
#include <QDialog>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comm/config/comm_config.h"
#include "comm/config/config_dialog_values.h"
#include "shared/catalog_messages.h"
#include "shared/status_code.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;
class RadioGroup;
class SpeedButton;

// The communication configuration dialog: every setting of a `TCommConfig`, the Ethernet
// channels and which station talks over which channel.
//
// The dialog works on a copy of the caller's record. Only a confirmed close that changed
// something (exec() returns Accepted) writes the copy back, after the copy has passed the
// configuration check; a refused check shows its id and keeps the dialog open. Cancel leaves
// the caller's record, its channels and its stations as they were.
class TFmMoxCfg : public QDialog {
  Q_OBJECT
 public:
  TFmMoxCfg(QWidget* owner, TCommConfig& record);

  // The status the callers show after an accepted close; 0 unless something failed.
  StatusCode Status() const { return status_; }
  // The working copy (what the controls and channel edits have made of the record so far).
  const TCommConfig& WorkingCopy() const { return copy_; }

  // Components.
  QTabWidget* PageControl1 = nullptr;
  QWidget* tsMain = nullptr;
  QWidget* tsGlob = nullptr;
  QWidget* TsSerial = nullptr;
  QWidget* TsModemI = nullptr;
  QWidget* TsModemII = nullptr;
  QWidget* TsServer = nullptr;
  QWidget* tsEthernet = nullptr;
  QWidget* TsRadioParm = nullptr;
  QWidget* TsRS485 = nullptr;
  QWidget* tsAss = nullptr;
  QPushButton* BtDefault = nullptr;
  QPushButton* BtCancel = nullptr;
  QPushButton* BtOk = nullptr;

  RadioGroup* rgCat = nullptr;
  RadioGroup* rgSer = nullptr;
  RadioGroup* rgEth = nullptr;
  QLineEdit *edMaxPack = nullptr, *edConRetry = nullptr, *edFrameRetry = nullptr, *edThreadTmo = nullptr,
            *edDlyStartTx = nullptr, *edConTmo = nullptr, *edFrameTmo = nullptr, *edIntCharTmo = nullptr;
  QLabel *lbConTmo = nullptr, *lbFrameTmo = nullptr, *lbFtoReset = nullptr;
  QWidget* lbSerPart = nullptr;  // the serial part of the global tab
  QComboBox* CbPort = nullptr;
  QComboBox* CbBaud = nullptr;
  RadioGroup* RgData = nullptr;
  RadioGroup* RgParity = nullptr;
  RadioGroup* RgStop = nullptr;
  QComboBox* CbMPort = nullptr;
  QLineEdit* EdFone = nullptr;
  QCheckBox* CbAutoCon = nullptr;
  QLineEdit *EdT = nullptr, *EdR = nullptr, *EdI = nullptr, *EdD = nullptr, *EdA = nullptr, *EdP = nullptr,
            *EdH = nullptr;
  QLineEdit *EdClass = nullptr, *EdName = nullptr, *EdHostName = nullptr, *EdIP = nullptr, *EdPort = nullptr,
            *EdSokTmo = nullptr, *EdFile = nullptr;
  QListWidget* lbChannel = nullptr;
  SpeedButton* bbAdd = nullptr;
  SpeedButton* bbDel = nullptr;
  QLineEdit *edtFails = nullptr, *edtConTmo = nullptr, *edtRespTmo = nullptr, *edtTraTmo = nullptr;
  QComboBox* cbTransport = nullptr;
  QCheckBox* cbBroadcast = nullptr;
  QLineEdit* edtPort = nullptr;
  QLineEdit* edtIP = nullptr;
  QLineEdit *EdNbytes = nullptr, *EdTPortOff = nullptr, *EdTPortOn = nullptr;
  QLineEdit *EdNullB = nullptr, *EdTRemNet = nullptr, *EdTRNet = nullptr;
  QTableWidget* sgLinks = nullptr;
  QListWidget* lbChan = nullptr;
  SpeedButton* btAsso = nullptr;
  SpeedButton* btClear = nullptr;

  // The grid row of a station (1..1023) and the station of a row.
  static int RowOfPlc(int plc) { return plc - 1; }
  static int PlcOfRow(int row) { return row + 1; }
  // The channel index a grid row stores, -1 for none.
  int RowChannel(int row) const;

 public slots:
  void BtDefaultClick();
  void RgModeClick();
  void rgCatClick();
  void lbChannelClick();
  void bbAddClick();
  void bbDelClick();
  void btAssoClick();
  void btClearClick();
  void lbChanClick();
  void sgLinksClick();
  void edtFailsChange();
  void cbTransportChange();
  void edtIPExit();

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildForm();
  void BuildMainTab();
  void BuildGlobalTab();
  void BuildSerialTabs();
  void BuildServerTab();
  void BuildEthernetTab();
  void BuildLineTabs();
  void BuildAssociationTab();
  void LayOutLinks();
  void ShowConfig();
  void ShowControls(const TMoxCfgControls& controls);
  TMoxCfgControls ReadControls() const;
  std::vector<std::pair<QLineEdit*, std::string TMoxCfgControls::*>> TextControls() const;
  void FillChannelLists();
  void SetRowChannel(int row, int channel);
  int SelectedChannel() const;
  // Runs CollectConfig on the copy; false when the dialog must stay open.
  bool FormCloseQuery(int& result);

  TCommConfig& record_;
  TCommConfig copy_;
  StatusCode status_ = 0;
  bool channelsEdited_ = false;
  bool filling_ = false;
  std::int32_t versionCode_ = 0;
};
