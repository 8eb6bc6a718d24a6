#pragma once
#include <QDialog>
#include <random>

#include "extractor/core/com_test_run.h"
#include "extractor/forms/modal_close_gate.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SpeedButton;
class StaticText;
class TMplComPort;

namespace extractor {

// Tests the link to one or more stations: a connection probe of the selected station and a
// test loop of write and read frames to every listed station, with counters, failure shares
// and a time-stamped log of every change of result. The loop hands the window its events
// after every frame, so the window stays usable and the stop button ends the test after the
// frame under way; the dialog cannot be closed while a test runs (CloseWhenDone stops the test
// and closes it once the loop is over).
class TFmComTest : public QDialog, public TClosableWhenDone {
  Q_OBJECT
 public:
  // `station` -1: none; `port` may be null (nothing is sent then).
  TFmComTest(QWidget* owner, int station, TMplComPort* port);

  const TComTestStats& Statistics() const { return stats_; }
  int Passes() const { return passes_; }
  bool Testing() const;
  void CloseWhenDone() override;

  // Components.
  QGroupBox* GroupBox1 = nullptr;
  QComboBox* CbStation = nullptr;
  SpeedButton* SbInicia = nullptr;
  SpeedButton* SbConnect = nullptr;
  QPushButton* BtAdd = nullptr;
  QPushButton* BtDel = nullptr;
  StaticText *StFEnv = nullptr, *StEEnv = nullptr, *StPEnv = nullptr;
  StaticText *StFRec = nullptr, *StERec = nullptr, *StPRec = nullptr;
  QCheckBox* CbWrite = nullptr;
  QLineEdit* EdWLen = nullptr;
  QLineEdit* edWInc = nullptr;
  QCheckBox* CbRead = nullptr;
  QLineEdit* EdRLen = nullptr;
  QLineEdit* edRInc = nullptr;
  QCheckBox* cxRandom = nullptr;
  StaticText* stCurId = nullptr;
  QCheckBox* cxErrStop = nullptr;
  QLineEdit* edErros = nullptr;
  QLineEdit* edInter = nullptr;
  QCheckBox* cbDelay = nullptr;
  QLabel* lbTime = nullptr;
  QLineEdit* edTime = nullptr;
  QLabel* lbMs = nullptr;
  SpeedButton* sbResStat = nullptr;
  QPushButton* BtClose = nullptr;
  QPlainTextEdit* MeLog = nullptr;

 public slots:
  void BtAddClick();
  void BtDelClick();
  void SbConnectClick();
  void SbIniciaClick();
  void sbResStatClick();
  void BtCloseClick() { close(); }
  void cbDelayClick();

 protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildForm();
  void ResetTestStatistics();
  void ShowStatistics(int station = -1);
  int StationOfItem(int index) const;
  int SelectedStation();
  int WriteTest(int station, int length);
  int ReadTest(int station, int length);
  void RunTestCycle();
  void AddLogLine(const QString& text);
  int FrameLength(QLineEdit* length, QLineEdit* step);
  void Pause();
  int ErrorLimit() const;
  QString EntryText(int station) const;

  TMplComPort* port_;
  TComTestStats stats_;
  int delay_ = 0;
  int lastWrite_ = 0;
  int lastRead_ = 0;
  int passes_ = 0;
  int failureCount_ = 0;
  bool closeAfterTest_ = false;
  std::mt19937 random_;
};

}  // namespace extractor
