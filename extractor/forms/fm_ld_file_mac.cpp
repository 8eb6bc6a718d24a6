/*
 * Lets the operator pick a .MAC data file and send its items to the controller through the writer
 * given at construction. Choosing a file stores its absolute path and its folder, and the folder
 * is where the next choice starts. Sending reads and checks the file again, asks for confirmation,
 * then writes every item while a progress bar takes the send button's place. The sending_ flag is
 * shared by the send handler, done, closeEvent and CloseWhenDone: while it is set, a second click,
 * the Close button and window close requests are refused, and a close asked through CloseWhenDone
 * waits until the send returns.
 */
#include "extractor/forms/fm_ld_file_mac.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "platform/locale_format.h"
#include "shared/catalog_messages.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/form_translation.h"
#include "shared/ui/speed_button.h"
#include "shared/ui/static_text.h"

namespace extractor {

namespace {

// Looks a catalog text up by id and converts it for the Qt widgets.
QString Text(int id) { return QString::fromStdString(MessageText(id)); }

}  // namespace

TFmLdFileMAC::TFmLdFileMAC(QWidget* owner, const std::string& programFolder, TMacWriter* port)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), port_(port) {
  setObjectName(QStringLiteral("FmLdFileMAC"));
  setWindowTitle(QString::fromUtf8("Transferência de dados para o controlador"));
  SetComponentTag(this, 19622);
  QFont formFont(QStringLiteral("Arial"));
  formFont.setPixelSize(12);
  setFont(formFont);
  setFixedSize(479, 185);

  Firmw = new QGroupBox(QString::fromUtf8(" Especificação do arquivo de dados .MAC "), this);
  SetComponentTag(Firmw, 19623);
  Firmw->setGeometry(8, 4, 463, 60);
  Ed_FileName = new StaticText(Firmw);
  Ed_FileName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Ed_FileName->setGeometry(10, 24, 410, 24);
  sbSel = new SpeedButton(Firmw);
  sbSel->setText(QStringLiteral("..."));
  sbSel->setGeometry(426, 24, 28, 24);

  BtLoadFile = new QPushButton(QStringLiteral("Envia dados para o controlador"), this);
  SetComponentTag(BtLoadFile, 19625);
  BtLoadFile->setGeometry(100, 76, 279, 30);
  // The progress bar sits where the send button is; BtLoadFileClick hides the button before it
  // shows the bar, so the two are shown in turn.
  PBar = new QProgressBar(this);
  PBar->setGeometry(100, 76, 279, 20);
  PBar->setRange(0, 100);
  PBar->hide();
  LbMsg = new QLabel(QString::fromUtf8("Sem conexão com o dispositivo remoto"), this);
  SetComponentTag(LbMsg, 19624);
  LbMsg->setAlignment(Qt::AlignCenter);
  LbMsg->setGeometry(8, 100, 463, 18);
  LbMsg->hide();

  BtCpOk = new QPushButton(QStringLiteral("&Fecha"), this);
  SetComponentTag(BtCpOk, 19627);
  BtCpOk->setDefault(true);
  BtCpOk->setGeometry(310, 145, 75, 28);
  BtCpHelp = new QPushButton(QStringLiteral("&Suporte"), this);
  SetComponentTag(BtCpHelp, 19626);
  BtCpHelp->setGeometry(395, 145, 75, 28);

  connect(sbSel, &QToolButton::clicked, this, &TFmLdFileMAC::Cbox_FileNameClick);
  connect(BtLoadFile, &QPushButton::clicked, this, &TFmLdFileMAC::BtLoadFileClick);
  connect(BtCpOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtCpHelp, &QPushButton::clicked, this, &TFmLdFileMAC::BtCpHelpClick);

  // The default chooser is the standard open dialog; ChooseFile is a public member, so it can be
  // replaced before the button is clicked.
  ChooseFile = [](QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
  };
  TranslateForm(this);
  startFolder_ = programFolder;
}

// Drops the items of the last file that was read.
TFmLdFileMAC::~TFmLdFileMAC() { ClearMacItems(); }

QString TFmLdFileMAC::FileFilter(const std::string& catalogFilter) {
  QStringList parts = QString::fromStdString(catalogFilter).split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    // With no '(' or one at index 0, the whole text is kept as the name.
    if (int open = name.indexOf(QLatin1Char('(')); open > 0) name = name.left(open).trimmed();
    QString pattern = parts[i + 1];
    // Names on this system are case-sensitive: offer both spellings of an extension.
    if (pattern.toUpper() != pattern) pattern += QLatin1Char(' ') + pattern.toUpper();
    filters << QStringLiteral("%1 (%2)").arg(name, pattern);
  }
  return filters.join(QStringLiteral(";;"));
}

void TFmLdFileMAC::Cbox_FileNameClick() {
  QString chosen =
      ChooseFile(this, Text(kMacSelectTitle), QString::fromStdString(startFolder_), FileFilter(MessageText(kMacFilter)));
  // A cancelled dialog returns an empty path and leaves the file, the folder and the box as they
  // were.
  if (chosen.isEmpty()) return;
  QFileInfo info(chosen);
  fileName_ = info.absoluteFilePath().toStdString();
  // The folder is kept with a trailing slash.
  startFolder_ = info.absolutePath().toStdString() + "/";
  QString path = QString::fromStdString(fileName_);
  // The box shows the path shortened in the middle to fit its width less 4 pixels; the full path
  // stays in the tooltip.
  int room = Ed_FileName->contentsRect().width() - 4;
  Ed_FileName->setText(Ed_FileName->fontMetrics().elidedText(path, Qt::ElideMiddle, room));
  Ed_FileName->setToolTip(path);
}

// The progress callback runs the event loop, so this handler can be reached again while a send is
// under way; sending_ turns such a click away.
void TFmLdFileMAC::BtLoadFileClick() {
  if (sending_) return;
  // The shown text, not fileName_, decides whether a file has been chosen.
  if (Ed_FileName->text().isEmpty()) {
    ShowMessageId(kMacNoFile);
    return;
  }
  if (port_ == nullptr) {
    ShowMessageId(kMacNoPort);
    return;
  }
  // The file is read again on each send, so edits made since the choice are picked up; a read
  // failure has already been reported.
  if (LoadMacFile() != 0) return;
  if (items_.empty()) {
    ShowMessageId(kMacNoItem);
    return;
  }
  if (ShowMessageId(kMacConfirm) != mrYes) return;

  // From here until sending_ is cleared, done and closeEvent refuse to close the dialog, and Close
  // is disabled.
  sending_ = true;
  BtCpOk->setEnabled(false);
  BtLoadFile->hide();
  PBar->show();
  LbMsg->show();
  LbMsg->setText(Text(kMacSending));
  StatusCode status = SendMacValues();
  LbMsg->setText(Text(kMacSent));
  LbMsg->hide();
  PBar->hide();
  BtLoadFile->show();
  BtCpOk->setEnabled(true);
  sending_ = false;
  // A close asked through CloseWhenDone during the send happens now, and the success message is
  // skipped.
  if (closeAfterSend_) {
    closeAfterSend_ = false;
    close();
    return;
  }
  if (status == 0) ShowMessageId(kMacAllSent);
}

// Reads fileName_ into items_ with the user's decimal separator; on failure it shows the text of
// the failure record and returns the nonzero result.
int TFmLdFileMAC::LoadMacFile() {
  TMacFailure failure;
  int result = extractor::LoadMacFile(fileName_, platform::UserLocaleFormat().decimalSeparator, items_, failure);
  if (result != 0) ShowMessageText(MacFailureText(failure));
  return result;
}

// The bar counts items: its range is the item count, and the callback sets how many are done, then
// handles pending events so the window repaints. A nonzero status is shown as a catalog message.
StatusCode TFmLdFileMAC::SendMacValues() {
  PBar->setRange(0, static_cast<int>(items_.size()));
  PBar->setValue(0);
  StatusCode status = extractor::SendMacValues(*port_, items_, [this](int done) {
    PBar->setValue(done);
    QApplication::processEvents();
  });
  if (status != 0) ShowMessageId(status);
  return status;
}

// The dialog stays while a transfer runs: its loop is still on the stack.
void TFmLdFileMAC::done(int result) {
  if (sending_) return;
  QDialog::done(result);
}

void TFmLdFileMAC::closeEvent(QCloseEvent* event) {
  if (sending_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFmLdFileMAC::CloseWhenDone() {
  // While a send runs, only the request is recorded; BtLoadFileClick carries it out when the send
  // returns.
  if (sending_) closeAfterSend_ = true;
  else close();
}

}  // namespace extractor
