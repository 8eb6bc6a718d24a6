#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "comm/config/comm_config.h"
#include "extractor/core/glob_env.h"
#include "extractor/core/option_values.h"
#include "shared/status_code.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace extractor {

// The extractor's options: the application settings of the environment, the controller
// station, and a working copy of the communication configuration (the serial port here,
// everything else through the communication configuration dialog).
//
// Nothing reaches the environment or the configuration file before Confirm: every value is
// checked first, then the configuration is written, then the settings are stored and the
// port reopened. A refused value or a failed write leaves everything as it was; Cancel
// changes nothing. The settings reach the settings file when the program ends.
//
// A configuration file that holds faults is named in the dialog and opened on what could be
// read of it (defaults for the rest), so that it can be mended here; without a file only
// Cancel is left. The settings that do not come from that file are shown either way.
class TfmOptions : public QDialog {
  Q_OBJECT
 public:
  TfmOptions(QWidget* owner, const std::string& settingsPath);

  // Closes and opens the port again after a confirmation (the port supervisor's).
  std::function<void()> ReopenPort;

  const TCommConfig& WorkingCopy() const { return config_; }
  void ShowCommSettings();

  // Components.
  QTabWidget* PageControl1 = nullptr;
  QWidget* tsGeral = nullptr;
  QLineEdit* edDViewer = nullptr;
  QCheckBox* cbAutoMove = nullptr;
  QCheckBox* cbAutoProc = nullptr;
  QCheckBox* cbAutoCycle = nullptr;
  QLineEdit* edAcTmo = nullptr;
  QLabel* lbSec = nullptr;
  QCheckBox* cbSep = nullptr;
  QLabel* lbSep = nullptr;
  QLineEdit* edSep = nullptr;
  QCheckBox* cbEnaLog = nullptr;
  QWidget* TabSheet1 = nullptr;
  QLabel* lbPort = nullptr;
  QComboBox* cbComPort = nullptr;
  QLabel* lbCom = nullptr;
  QLineEdit* edId = nullptr;
  QPushButton* btAdvanced = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btOk = nullptr;
  // What is wrong with the communication configuration file; hidden when nothing is.
  QLabel* lbConfigFault = nullptr;

 public slots:
  void btOkClick();
  void btCancelClick() { reject(); }
  void btAdvancedClick();
  void cbComPortChange(int index);
  void cbAutoCycleClick();
  void cbSepClick();

 private:
  void BuildForm();
  TOptionValues ReadControls() const;

  TGlobEnv* env_;
  std::string settingsPath_;
  TCommConfig config_{};
};

}  // namespace extractor
