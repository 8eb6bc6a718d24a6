/*
 * Builds and runs the communication test dialog. The constructor builds the widgets, translates
 * them and resets the counters; given a station, it lists it and selects it. SbIniciaClick runs
 * passes of RunTestCycle while the start button stays checked. Each pass sends a write and a read
 * frame to every listed station through WriteTest and ReadTest, which pause and count into stats_.
 * ShowStatistics refreshes the counters, logs changed results and hands the window its pending
 * events, which is how a stop click or CloseWhenDone reaches the running loop. done and closeEvent
 * refuse to close while Testing() is true.
 */
#include "extractor/forms/fm_com_test_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>

#include "comm/port/mpl_com_port.h"
#include "comm/status/port_status.h"
#include "shared/catalog_messages.h"
#include "shared/int_text.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/form_translation.h"
#include "shared/ui/speed_button.h"
#include "shared/ui/static_text.h"

namespace extractor {

namespace {

constexpr int kIdInvalidStation = 16043;
constexpr int kIdNoStationSelected = 16901;
constexpr int kIdEntry = 16903;
constexpr int kIdCancelTest = 16905;
constexpr int kIdStartTest = 16906;
constexpr int kIdResultChange = 16907;
constexpr int kIdConnected = 16998;

QString Text(int id) { return QString::fromStdString(MessageText(id)); }

// The catalog text is the printf format, with the station passed first and the text second, so the
// message has to take them in that order; a result longer than 511 characters is cut.
QString Formatted(int id, int station, const std::string& text = {}) {
  char line[512];
  std::snprintf(line, sizeof line, MessageText(id).c_str(), station, text.c_str());
  return QString::fromStdString(line);
}

// A tag of 0 or less leaves the widget untagged; the widget is returned so it can be made, tagged
// and stored in one expression.
template <class W>
W* Tagged(W* widget, int tag) {
  if (tag > 0) SetComponentTag(widget, tag);
  return widget;
}

QLabel* Label(QWidget* parent, const char* text, int tag = 0) {
  return Tagged(new QLabel(QString::fromUtf8(text), parent), tag);
}

StaticText* Counter(QWidget* parent) {
  auto* text = new StaticText(parent);
  text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  text->setMinimumWidth(60);
  return text;
}

}  // namespace

// The generator is seeded from the clock, so random frame lengths differ from run to run.
TFmComTest::TFmComTest(QWidget* owner, int station, TMplComPort* port)
    : QDialog(owner), port_(port),
      random_(static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count())) {
  BuildForm();
  TranslateForm(this);
  lastWrite_ = 0;
  lastRead_ = 0;
  // The counters must be reset and shown before any station is added, so the panels never show
  // stale values.
  ResetTestStatistics();
  ShowStatistics();
  if (station >= 0) {
    CbStation->setEditText(QString::number(station));
    BtAddClick();
    // The button is still unchecked here, so this runs no test; it only gives the button its start
    // caption and enables Close.
    SbIniciaClick();
    // The list is empty at construction, so the entry just added is at index 0.
    CbStation->setCurrentIndex(0);
  }
}

void TFmComTest::BuildForm() {
  setObjectName(QStringLiteral("FmComTest"));
  setWindowTitle(QString::fromUtf8("Teste de Comunicação"));
  SetComponentTag(this, 16375);
  QFont formFont(QStringLiteral("Arial"));
  formFont.setPixelSize(12);
  setFont(formFont);
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  GroupBox1 = Tagged(new QGroupBox(QStringLiteral(" ID do Controlador "), this), 16376);
  top->addWidget(GroupBox1);
  auto* stationGrid = new QGridLayout(GroupBox1);
  CbStation = new QComboBox(GroupBox1);
  CbStation->setEditable(true);
  CbStation->setInsertPolicy(QComboBox::NoInsert);
  // Typed text is held to at most three characters of any kind; BtAddClick is what checks that it
  // is a number.
  CbStation->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,3}")), CbStation));
  stationGrid->addWidget(Label(GroupBox1, "Endereço do controlador", 16391), 0, 0, 1, 2);
  stationGrid->addWidget(CbStation, 1, 0, 1, 2);
  BtAdd = Tagged(new QPushButton(QStringLiteral("Adiciona"), GroupBox1), 16378);
  BtDel = Tagged(new QPushButton(QStringLiteral("Elimina"), GroupBox1), 16379);
  stationGrid->addWidget(BtAdd, 2, 0);
  stationGrid->addWidget(BtDel, 2, 1);
  // The start button shows its picture above its caption, stop while a test runs; before its
  // first use it has no caption, only the picture.
  SbInicia = new SpeedButton(GroupBox1);
  SbInicia->setCheckable(true);
  SbInicia->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  QIcon startStop;
  startStop.addPixmap(style()->standardIcon(QStyle::SP_MediaPlay).pixmap(32), QIcon::Normal, QIcon::Off);
  startStop.addPixmap(style()->standardIcon(QStyle::SP_MediaStop).pixmap(32), QIcon::Normal, QIcon::On);
  SbInicia->setIcon(startStop);
  SbConnect = Tagged(new SpeedButton(GroupBox1), 16377);
  SbConnect->setText(QStringLiteral("Conecta"));
  SbConnect->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
  stationGrid->addWidget(SbInicia, 3, 0);
  stationGrid->addWidget(SbConnect, 3, 1);

  auto* counters = new QGridLayout;
  top->addLayout(counters);
  counters->addWidget(Label(this, "Frames", 16382), 0, 1);
  counters->addWidget(Label(this, "Erros", 16383), 0, 2);
  counters->addWidget(Label(this, "(%)"), 0, 3);
  counters->addWidget(Label(this, "Enviados", 16380), 1, 0);
  counters->addWidget(Label(this, "Recebidos", 16381), 2, 0);
  StFEnv = Counter(this);
  StEEnv = Counter(this);
  StPEnv = Counter(this);
  StFRec = Counter(this);
  StERec = Counter(this);
  StPRec = Counter(this);
  counters->addWidget(StFEnv, 1, 1);
  counters->addWidget(StEEnv, 1, 2);
  counters->addWidget(StPEnv, 1, 3);
  counters->addWidget(StFRec, 2, 1);
  counters->addWidget(StERec, 2, 2);
  counters->addWidget(StPRec, 2, 3);
  sbResStat = Tagged(new SpeedButton(this), 16389);
  sbResStat->setText(QString::fromUtf8("Reseta Estatísticas"));
  sbResStat->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  counters->addWidget(sbResStat, 3, 1, 1, 3);

  auto* frames = new QGridLayout;
  layout->addLayout(frames);
  CbWrite = Tagged(new QCheckBox(QStringLiteral("Frame de Escrita"), this), 16384);
  CbWrite->setChecked(true);
  EdWLen = new QLineEdit(QStringLiteral("50"), this);
  edWInc = new QLineEdit(QStringLiteral("0"), this);
  frames->addWidget(CbWrite, 0, 0);
  frames->addWidget(Label(this, "Tamanho", 16386), 0, 1);
  frames->addWidget(EdWLen, 0, 2);
  frames->addWidget(Label(this, "Inc", 16395), 0, 3);
  frames->addWidget(edWInc, 0, 4);
  CbRead = Tagged(new QCheckBox(QStringLiteral("Frame de Leitura"), this), 16385);
  CbRead->setChecked(true);
  EdRLen = new QLineEdit(QStringLiteral("50"), this);
  edRInc = new QLineEdit(QStringLiteral("0"), this);
  frames->addWidget(CbRead, 1, 0);
  frames->addWidget(Label(this, "Tamanho", 16387), 1, 1);
  frames->addWidget(EdRLen, 1, 2);
  frames->addWidget(Label(this, "Inc", 16395), 1, 3);
  frames->addWidget(edRInc, 1, 4);
  cxRandom = Tagged(new QCheckBox(QString::fromUtf8("Tamanho randômico"), this), 16393);
  frames->addWidget(cxRandom, 2, 0);
  frames->addWidget(Label(this, "ID:", 16394), 2, 1);
  stCurId = Counter(this);
  frames->addWidget(stCurId, 2, 2);
  cxErrStop = Tagged(new QCheckBox(QStringLiteral("Interrompe teste se"), this), 16396);
  edErros = new QLineEdit(QStringLiteral("1"), this);
  frames->addWidget(cxErrStop, 3, 0);
  frames->addWidget(edErros, 3, 2);
  frames->addWidget(Label(this, "erro(s)", 16383), 3, 3);
  frames->addWidget(Label(this, "Interações:", 16398), 4, 0);
  edInter = new QLineEdit(QStringLiteral("0"), this);
  frames->addWidget(edInter, 4, 2);
  cbDelay = Tagged(new QCheckBox(QStringLiteral("Atraso entre Frames"), this), 16388);
  lbTime = Label(this, "Tempo:", 16392);
  edTime = new QLineEdit(QStringLiteral("200"), this);
  lbMs = Label(this, "ms");
  frames->addWidget(cbDelay, 5, 0);
  frames->addWidget(lbTime, 5, 1);
  frames->addWidget(edTime, 5, 2);
  frames->addWidget(lbMs, 5, 3);
  // The delay fields start disabled because cbDelay starts unchecked; cbDelayClick enables them
  // when it is ticked.
  for (QWidget* w : {static_cast<QWidget*>(lbTime), static_cast<QWidget*>(edTime), static_cast<QWidget*>(lbMs)})
    w->setEnabled(false);

  BtClose = Tagged(new QPushButton(QStringLiteral("&Fecha"), this), 16390);
  layout->addWidget(BtClose, 0, Qt::AlignRight);
  MeLog = new QPlainTextEdit(this);
  MeLog->setReadOnly(true);
  MeLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(MeLog, 1);

  connect(BtAdd, &QPushButton::clicked, this, &TFmComTest::BtAddClick);
  connect(BtDel, &QPushButton::clicked, this, &TFmComTest::BtDelClick);
  connect(SbConnect, &QToolButton::clicked, this, &TFmComTest::SbConnectClick);
  connect(SbInicia, &QToolButton::clicked, this, &TFmComTest::SbIniciaClick);
  connect(sbResStat, &QToolButton::clicked, this, &TFmComTest::sbResStatClick);
  connect(BtClose, &QPushButton::clicked, this, &TFmComTest::BtCloseClick);
  // toggled also fires on setChecked from code, so the delay fields always follow the box.
  connect(cbDelay, &QCheckBox::toggled, this, &TFmComTest::cbDelayClick);
}

// The checked state of the start button is the only test-running flag; the loop, Pause, done and
// closeEvent all read it.
bool TFmComTest::Testing() const { return SbInicia->isChecked(); }

// StationOfItem reads these texts back through StationOfEntry, so the list holds no station
// numbers apart from this text.
QString TFmComTest::EntryText(int station) const {
  char entry[128];
  std::snprintf(entry, sizeof entry, MessageText(kIdEntry).c_str(), station);
  return QString::fromStdString(entry);
}

// An index outside the list gives kNoStation, as does an empty selection reached through
// SelectedStation.
int TFmComTest::StationOfItem(int index) const {
  if (index < 0 || index >= CbStation->count()) return kNoStation;
  return StationOfEntry(CbStation->itemText(index).toStdString());
}

int TFmComTest::SelectedStation() {
  int index = CbStation->currentIndex();
  if (index < 0) {
    AddLogLine(Text(kIdNoStationSelected));
    return kNoStation;
  }
  return StationOfItem(index);
}

void TFmComTest::BtAddClick() {
  // Text that is not a number gives -1, so a negative or non-numeric entry is refused the same
  // way.
  int station = StrToIntDef(CbStation->currentText().toStdString(), -1);
  if (station < 0) {
    ShowMessageId(kIdInvalidStation);
    int index = CbStation->currentIndex();
    // The edit text goes back to the selected entry, or is cleared when nothing is selected.
    CbStation->setEditText(index >= 0 ? EntryText(StationOfItem(index)) : QString());
    return;
  }
  // The new entry is the one shown and the one selected, so Connect and Delete act on it.
  CbStation->addItem(EntryText(station));
  CbStation->setCurrentIndex(CbStation->count() - 1);
}

void TFmComTest::BtDelClick() {
  int index = CbStation->currentIndex();
  if (index < 0) return;
  CbStation->removeItem(index);
  // The item that moved up into the removed slot is selected. For example, deleting index 2 of
  // three items leaves two, and since 2 is not below 2 the selection and text are cleared.
  if (index < CbStation->count()) {
    CbStation->setCurrentIndex(index);
  } else {
    CbStation->setCurrentIndex(-1);
    CbStation->setEditText(QString());
  }
}

void TFmComTest::SbConnectClick() {
  int station = SelectedStation();
  if (station == kNoStation) return;
  // Without a port the probe fails with kMoxServerNotActive, and it is counted and logged like any
  // other failure.
  int result = port_ != nullptr ? port_->ProbeStation(station) : kMoxServerNotActive;
  // A probe counts as a sent frame in the statistics.
  ++stats_.sent;
  if (result != 0) {
    ++stats_.sendFailures;
    AddLogLine(Text(result));
  } else {
    AddLogLine(Formatted(kIdConnected, station));
  }
  ShowStatistics(station);
}

// clicked is emitted after the toggle, so isChecked() already holds the new state. A stop click
// arrives through processEvents while this loop is still on the stack. That nested call finds the
// button unchecked and runs only the tail below, and the outer call leaves the loop at its next
// check.
void TFmComTest::SbIniciaClick() {
  // A test without stations would send nothing and could not be stopped by a limit.
  if (SbInicia->isChecked() && CbStation->count() == 0) SbInicia->setChecked(false);
  if (SbInicia->isChecked()) {
    SbInicia->setText(Text(kIdCancelTest));
    BtClose->setEnabled(false);
    while (SbInicia->isChecked()) {
      RunTestCycle();
      ++passes_;
      // A pass limit that is zero, negative or not a number means no limit. For example, "3" stops
      // the test after the third pass.
      int limit = StrToIntDef(edInter->text().toStdString(), -1);
      if (limit > 0 && passes_ >= limit) SbInicia->setChecked(false);
      // failureCount_ is cleared only by ResetTestStatistics, so failures from earlier tests count
      // toward this limit.
      if (cxErrStop->isChecked() && failureCount_ >= ErrorLimit()) SbInicia->setChecked(false);
    }
  }
  SbInicia->setText(Text(kIdStartTest));
  BtClose->setEnabled(true);
  // passes_ is zeroed once the test ends, so Passes() counts only while a test runs.
  passes_ = 0;
  if (closeAfterTest_) {
    closeAfterTest_ = false;
    close();
  }
}

// A limit that is not a number counts as 1.
int TFmComTest::ErrorLimit() const { return StrToIntDef(edErros->text().toStdString(), 1); }

// A random length is drawn from 1 to kMaxRandomFrame, both included. Otherwise NextFrameLength
// derives it from the length and step fields. Either way the length is written back to the length
// field, so the next frame starts from it.
int TFmComTest::FrameLength(QLineEdit* length, QLineEdit* step) {
  int n = cxRandom->isChecked() ? std::uniform_int_distribution<int>(1, kMaxRandomFrame)(random_)
                                : NextFrameLength(length->text().toStdString(), step->text().toStdString());
  length->setText(QString::number(n));
  return n;
}

void TFmComTest::RunTestCycle() {
  // The delay is read once per pass; text that is not a number gives 0, which means no pause.
  delay_ = StrToIntDef(edTime->text().toStdString(), 0);
  for (int i = 0; i < CbStation->count(); ++i) {
    // The operator's stop ends the pass after the frame under way.
    if (!SbInicia->isChecked()) return;
    int station = StationOfItem(i);
    if (CbWrite->isChecked()) {
      int n = FrameLength(EdWLen, edWInc);
      stCurId->setText(QString::number(station));
      if (WriteTest(station, n) != 0) ++failureCount_;
    }
    // With the error stop on, the read frame is skipped once the write has brought failures up to
    // the limit. It is also skipped if the stop came during the write's pause.
    if (CbRead->isChecked() && (!cxErrStop->isChecked() || failureCount_ < ErrorLimit()) && SbInicia->isChecked()) {
      int n = FrameLength(EdRLen, edRInc);
      stCurId->setText(QString::number(station));
      if (ReadTest(station, n) != 0) ++failureCount_;
    }
    ShowStatistics(station);
  }
}

int TFmComTest::WriteTest(int station, int length) {
  // Without a port every frame fails with kMoxServerNotActive. The code is kept in lastWrite_ for
  // ShowStatistics' change log.
  int result = port_ != nullptr ? WriteTestFrame(*port_, station, length) : kMoxServerNotActive;
  lastWrite_ = result;
  // The pause comes before the counters move, so the counters shown after a pause still leave out
  // the frame just sent.
  Pause();
  ++stats_.sent;
  if (result != 0) ++stats_.sendFailures;
  return result;
}

int TFmComTest::ReadTest(int station, int length) {
  int result = port_ != nullptr ? ReadTestFrame(*port_, station, length) : kMoxServerNotActive;
  lastRead_ = result;
  Pause();
  ++stats_.received;
  if (result != 0) ++stats_.receiveFailures;
  return result;
}

// The pause between frames keeps the window alive and ends early when the test is stopped.
void TFmComTest::Pause() {
  if (!cbDelay->isChecked() || delay_ <= 0) return;
  QEventLoop wait;
  QTimer::singleShot(delay_, &wait, &QEventLoop::quit);
  QMetaObject::Connection stop = connect(SbInicia, &QToolButton::toggled, &wait, &QEventLoop::quit);
  wait.exec();
  disconnect(stop);
}

// Logging of result changes happens only with a station, so the default -1 only refreshes the
// counters. A result is logged only when it differs from the last one logged. For example, if the
// remembered write result starts at 0, write results 0, 7, 7, 0 give two lines: one at the 7 and
// one at the return to 0.
void TFmComTest::ShowStatistics(int station) {
  stats_.UpdatePercentages();
  StFEnv->setText(QString::number(stats_.sent));
  StFRec->setText(QString::number(stats_.received));
  StEEnv->setText(QString::number(stats_.sendFailures));
  StERec->setText(QString::number(stats_.receiveFailures));
  StPEnv->setText(QString::fromStdString(FailurePercentText(stats_.sendFailures, stats_.sent)));
  StPRec->setText(QString::fromStdString(FailurePercentText(stats_.receiveFailures, stats_.received)));
  if (station >= 0) {
    TLoggedResults& logged = LoggedTestResults();
    if (lastWrite_ != logged.write) {
      logged.write = lastWrite_;
      AddLogLine(Formatted(kIdResultChange, station, MessageText(lastWrite_)));
    }
    if (lastRead_ != logged.read) {
      logged.read = lastRead_;
      AddLogLine(Formatted(kIdResultChange, station, MessageText(lastRead_)));
    }
  }
  // This hands the window its events, so clicks such as stop reach the running test.
  QApplication::processEvents();
}

// Resetting the statistics also clears the log, and it zeroes the failure count that the error
// stop tests.
void TFmComTest::ResetTestStatistics() {
  MeLog->clear();
  stats_.Reset();
  passes_ = 0;
  failureCount_ = 0;
}

void TFmComTest::sbResStatClick() {
  ResetTestStatistics();
  ShowStatistics();
}

void TFmComTest::AddLogLine(const QString& text) {
  MeLog->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
                         QStringLiteral(": ") + text);
}

void TFmComTest::cbDelayClick() {
  bool on = cbDelay->isChecked();
  lbTime->setEnabled(on);
  edTime->setEnabled(on);
  lbMs->setEnabled(on);
}

// No close while the test loop is on the stack: Escape, the close box and the button alike.
void TFmComTest::done(int result) {
  if (Testing()) return;
  QDialog::done(result);
}

// The close box and close() come here; ignoring the event keeps the dialog open during a test.
void TFmComTest::closeEvent(QCloseEvent* event) {
  if (Testing()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFmComTest::CloseWhenDone() {
  if (!Testing()) {
    close();
    return;
  }
  // The loop closes the dialog once it has seen the stop.
  closeAfterTest_ = true;
  // setChecked does not emit clicked, so no nested SbIniciaClick runs. The toggle still ends a
  // pending Pause, and the outer loop then sees the stop and closes the dialog in its tail.
  SbInicia->setChecked(false);
}

}  // namespace extractor
