#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "shared/status_code.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace extractor {

// A diagnostic window over a controller's data FIFOs: the FIFO header block and, on demand,
// the write and read pointers of the FIFO memory pages. Every request goes to the station of
// the environment through its port, both taken anew each time; without a port nothing is
// asked. A request that shows nothing says why in a line of the window, never in a box. The
// window is not modal; closing it only hides it.
class TfmFifoDebug : public QDialog {
  Q_OBJECT
 public:
  explicit TfmFifoDebug(QWidget* owner);

  // Reads and shows the header block: 0, kFifoDumpAddressUnknown without a header address,
  // kFifoDumpNoPort, or the read's failure. What went wrong is said in lbStatus.
  StatusCode ShowFifoHeader();
  std::uint16_t HeaderAddress() const { return headerAddress_; }

  // Components.
  QLineEdit* edFifoHeader = nullptr;
  QPushButton* btGetAdd = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QLineEdit* edFOStatus = nullptr;
  QPushButton* btPointers = nullptr;
  QLineEdit* edPages = nullptr;
  QLineEdit* edFOLastPage = nullptr;
  QLineEdit* edFOPgPointersA = nullptr;
  QLineEdit* edFOPgPointersB = nullptr;
  QLineEdit* edFifo[4] = {};
  QPlainTextEdit* Memo1 = nullptr;
  // Why the last request showed nothing; empty once one succeeded.
  QLabel* lbStatus = nullptr;

 public slots:
  void btGetAddClick();
  void BitBtn2Click() { ShowFifoHeader(); }
  void btPointersClick();

 private:
  void Tell(const std::string& text);

  std::uint16_t headerAddress_ = 0;
};

// The one window of the program run: made on first use with `owner`, then shown again.
TfmFifoDebug* ShowFifoDebug(QWidget* owner);
// Deletes the window when there is one (the main form's end).
void FreeFifoDebug();

}  // namespace extractor
