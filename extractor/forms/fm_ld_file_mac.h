#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "extractor/core/mac_file.h"
#include "extractor/forms/modal_close_gate.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class SpeedButton;
class StaticText;

namespace extractor {

// Sends a parameter file to the controllers: the operator chooses the file, the dialog reads
// and checks every item, asks for confirmation and writes the values with a progress bar.
// Nothing is sent from a file that has a single bad item. A transfer under way is never cut: the
// dialog cannot be closed meanwhile, and CloseWhenDone closes it once the transfer is over.
class TFmLdFileMAC : public QDialog, public TClosableWhenDone {
  Q_OBJECT
 public:
  // `programFolder` is where the file choice starts; `port` may be null (no port was made).
  TFmLdFileMAC(QWidget* owner, const std::string& programFolder, TMacWriter* port);
  ~TFmLdFileMAC() override;

  // Asks for a file to open: (parent, title, start folder, filter) -> chosen path or empty.
  std::function<QString(QWidget*, const QString&, const QString&, const QString&)> ChooseFile;

  const std::string& FileName() const { return fileName_; }
  const std::string& StartFolder() const { return startFolder_; }
  bool Sending() const { return sending_; }
  void CloseWhenDone() override;

  // Components.
  QGroupBox* Firmw = nullptr;
  StaticText* Ed_FileName = nullptr;
  SpeedButton* sbSel = nullptr;
  QPushButton* BtLoadFile = nullptr;
  QProgressBar* PBar = nullptr;
  QLabel* LbMsg = nullptr;
  QPushButton* BtCpOk = nullptr;
  QPushButton* BtCpHelp = nullptr;

  // The file filter of the open dialog from the catalog's "text|pattern|..." list.
  static QString FileFilter(const std::string& catalogFilter);

 public slots:
  void Cbox_FileNameClick();
  void BtLoadFileClick();
  void BtCpHelpClick() {}

 protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  int LoadMacFile();
  StatusCode SendMacValues();
  void ClearMacItems() { items_.clear(); }

  TMacWriter* port_;
  std::string fileName_;
  std::string startFolder_;
  std::vector<TMacOutputItem> items_;
  bool sending_ = false;
  bool closeAfterSend_ = false;
};

}  // namespace extractor
