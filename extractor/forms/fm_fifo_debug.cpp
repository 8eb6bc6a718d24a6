/*
 * A single non-modal window shows a station's FIFO header block and lists its page pointers,
 * reading them through the environment's port. The constructor builds the grid and looks up the
 * header address at once. btGetAddClick stores that address in headerAddress_ and then shows the
 * header. Refresh reads the header again at the stored address, and Pointers fills the memo with
 * page lines. Every outcome is reported through Tell into lbStatus, and success leaves it empty.
 */
#include "extractor/forms/fm_fifo_debug.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <cstdio>

#include "comm/port/mpl_com_port.h"
#include "extractor/core/fifo_dump.h"
#include "extractor/core/glob_env.h"
#include "shared/int_text.h"
#include "shared/message_format.h"

namespace extractor {

namespace {

// QPointer turns null once the window is deleted, so ShowFifoDebug then makes a new one.
QPointer<TfmFifoDebug> fifoDebugForm;

// The fields only show values read from the controller, so they are read-only.
QLineEdit* Field(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

TfmFifoDebug::TfmFifoDebug(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fmFifoDebug"));
  setWindowTitle(QStringLiteral("FifoDebug"));
  setModal(false);
  QFont formFont(QStringLiteral("Arial"));
  formFont.setPixelSize(12);
  setFont(formFont);
  resize(701, 313);

  auto* grid = new QGridLayout(this);
  auto label = [this](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
  grid->addWidget(label("Pages:"), 0, 0);
  edFifoHeader = Field(this);
  grid->addWidget(edFifoHeader, 0, 1);
  btGetAdd = new QPushButton(QStringLiteral("Get Add"), this);
  grid->addWidget(btGetAdd, 0, 2);
  BitBtn2 = new QPushButton(QStringLiteral("Refresh"), this);
  grid->addWidget(BitBtn2, 0, 3);
  grid->addWidget(label("Status:"), 1, 0);
  edFOStatus = Field(this);
  grid->addWidget(edFOStatus, 1, 1);
  btPointers = new QPushButton(QStringLiteral("Pointers"), this);
  grid->addWidget(btPointers, 1, 2);
  edPages = new QLineEdit(QStringLiteral("50"), this);
  grid->addWidget(edPages, 1, 3);
  grid->addWidget(label("Last Page:"), 2, 0);
  edFOLastPage = Field(this);
  grid->addWidget(edFOLastPage, 2, 1);
  grid->addWidget(label("Pointers:"), 3, 0);
  edFOPgPointersA = Field(this);
  grid->addWidget(edFOPgPointersA, 3, 1);
  edFOPgPointersB = Field(this);
  grid->addWidget(edFOPgPointersB, 4, 1);
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QStringLiteral("Fifo%1:").arg(i), this), 5 + i, 0);
    edFifo[i] = Field(this);
    grid->addWidget(edFifo[i], 5 + i, 1);
  }
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setFont(QFont(QStringLiteral("Courier New")));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The page list spans rows 2 to 8 in columns 2 and 3, beside the header fields.
  grid->addWidget(Memo1, 2, 2, 7, 2);
  lbStatus = new QLabel(this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setWordWrap(true);
  grid->addWidget(lbStatus, 9, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);

  connect(btGetAdd, &QPushButton::clicked, this, &TfmFifoDebug::btGetAddClick);
  connect(BitBtn2, &QPushButton::clicked, this, &TfmFifoDebug::BitBtn2Click);
  connect(btPointers, &QPushButton::clicked, this, &TfmFifoDebug::btPointersClick);
  // The address is looked up on opening, so the window shows the header or the reason it could
  // not.
  btGetAddClick();
}

void TfmFifoDebug::Tell(const std::string& text) { lbStatus->setText(QString::fromStdString(text)); }

void TfmFifoDebug::btGetAddClick() {
  // The address is zeroed first, so a failed lookup leaves 0 instead of the previous address.
  headerAddress_ = 0;
  TGlobEnv* env = GlobEnv();
  if (env->ComPort == nullptr) {
    Tell(MessageText(kFifoDumpNoPort));
    return;
  }
  int answered = 0;
  StatusCode status = ReadFifoHeaderAddress(*env->ComPort, env->Station, headerAddress_, &answered);
  // A missing address is reported with the number of answers received; other failures are wrapped
  // in the descriptor-failure text.
  if (status == kFifoDumpNoHeaderAddress) Tell(FormatMessageText(status, {std::to_string(answered)}));
  else if (status != 0) Tell(FormatMessageText(kFifoDumpDescriptorFailed, {MessageText(status)}));
  else ShowFifoHeader();
}

StatusCode TfmFifoDebug::ShowFifoHeader() {
  TGlobEnv* env = GlobEnv();
  if (env->ComPort == nullptr) {
    Tell(MessageText(kFifoDumpNoPort));
    return kFifoDumpNoPort;
  }
  TFifoHeader header;
  StatusCode status = ReadFifoHeader(*env->ComPort, env->Station, headerAddress_, header);
  if (status == kFifoDumpAddressUnknown) {
    Tell(MessageText(status));
    return status;
  }
  if (status != 0) {
    // The 16-bit address prints as four upper-case hex digits plus the terminator, so 0x1A0 shows
    // as "01A0".
    char address[8];
    std::snprintf(address, sizeof address, "%04X", headerAddress_);
    Tell(FormatMessageText(kFifoDumpHeaderFailed, {address, MessageText(status)}));
    return status;
  }
  TFifoHeaderTexts texts = FormatFifoHeader(header);
  edFifoHeader->setText(QString::fromStdString(texts.pages));
  edFOStatus->setText(QString::fromStdString(texts.status));
  edFOLastPage->setText(QString::fromStdString(texts.lastPage));
  edFOPgPointersA->setText(QString::fromStdString(texts.pointersA));
  edFOPgPointersB->setText(QString::fromStdString(texts.pointersB));
  for (int i = 0; i < 4; ++i) edFifo[i]->setText(QString::fromStdString(texts.fifo[static_cast<std::size_t>(i)]));
  // Success clears any earlier reason from lbStatus.
  Tell({});
  return 0;
}

void TfmFifoDebug::btPointersClick() {
  // The memo is cleared even when there is no port, so an old list never stays on screen.
  Memo1->clear();
  TGlobEnv* env = GlobEnv();
  // A count that is no number lists nothing.
  int pages = StrToIntDef(edPages->text().toStdString(), 0);
  if (env->ComPort == nullptr) {
    Tell(MessageText(kFifoDumpNoPort));
    return;
  }
  StatusCode ended = 0;
  const std::vector<std::string> lines = ReadFifoPages(*env->ComPort, env->Station, pages, &ended);
  for (const std::string& line : lines) Memo1->appendPlainText(QString::fromStdString(line));
  // Lines read before a failure are still listed, and the message gives how many were listed.
  if (ended != 0) Tell(FormatMessageText(kFifoDumpPageFailed, {std::to_string(lines.size()), MessageText(ended)}));
  else Tell({});
}

TfmFifoDebug* ShowFifoDebug(QWidget* owner) {
  // owner is used only when the window is made; later calls show the existing window.
  if (fifoDebugForm.isNull()) fifoDebugForm = new TfmFifoDebug(owner);
  fifoDebugForm->show();
  fifoDebugForm->raise();
  return fifoDebugForm;
}

// With no window, data() is null and deleting it does nothing.
void FreeFifoDebug() { delete fifoDebugForm.data(); }

}  // namespace extractor
