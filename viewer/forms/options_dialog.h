#pragma once
#include <QDialog>
#include <array>
#include <string>

#include "shared/status_code.h"
#include "viewer/core/glob_env.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace viewer {

// The options dialog of K7T_Viewer: edits the settings in use (TGlobEnv) in memory. Confirm
// checks and stores them, and closes only when they were stored; Cancel changes nothing. The
// settings reach the settings file at exit or through Save As.
//
// Texts that are no paths (file type, sheet names, first cells) are kept in upper case. The
// debug-mode check box appears on a double click on the file-type label and starts unchecked.
class TfmOptions : public QDialog {
  Q_OBJECT
 public:
  TfmOptions(QWidget* owner, const std::string& settingsPath);

  QTabWidget* PageControl1 = nullptr;
  QWidget* tsGeral = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edDColeta = nullptr;
  QLabel* Label9 = nullptr;
  QLineEdit* edDReport = nullptr;
  QLabel* Label11 = nullptr;
  QLineEdit* edType = nullptr;
  QCheckBox* cbEnaLog = nullptr;
  QCheckBox* cbServiceMode = nullptr;
  QCheckBox* cbKeepFile = nullptr;
  QCheckBox* cbDelSearch = nullptr;
  QCheckBox* cbDebug = nullptr;
  QWidget* TabSheet1 = nullptr;
  QLabel* Label10 = nullptr;
  QLineEdit* edTemplate = nullptr;
  QCheckBox* cbAutoOpen = nullptr;
  std::array<QCheckBox*, kSheetSlots> cbEnaFifo{};
  std::array<QLineEdit*, kSheetSlots> edSheet{};
  std::array<QLineEdit*, kSheetSlots> edICel{};
  std::array<QCheckBox*, kSheetSlots> cbEnaSepDt{};
  QPushButton* BitBtn1 = nullptr;  // Confirm
  QPushButton* BitBtn2 = nullptr;  // Cancel

  // Checks the dialog's values and stores them into the settings in use: 0, or with nothing
  // stored kIdServiceNeedsDelete (service mode without deleting the collected files) or
  // kIdFoldersFeedBack (a collect folder that holds the data, error or back-up folder).
  StatusCode StoreOptions();

 public slots:
  void BitBtn1Click();
  void BitBtn3Click();
  void Label11DblClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildGeneralPage();
  void BuildSheetPage();
  void LoadOptions();

  TGlobEnv* Env;
  std::string settingsPath_;  // kept for the dialog's owner; the dialog does not use it
};

}  // namespace viewer
