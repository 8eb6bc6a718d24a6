/*
 * Builds the extractor options dialog in code and fills it from the environment's settings and
 * from a working copy of the communication configuration read at construction. The communication
 * controls and Confirm start disabled. ShowCommSettings enables them from config_ and runs again
 * after each port change and after the advanced dialog. The port box, the advanced dialog and a
 * typed port change only config_. On Confirm, btOkClick checks the option values and the
 * configuration and writes the configuration; only then does it store the options in the
 * environment and ask for the port to be reopened.
 */
#include "extractor/forms/fm_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "comm/config/comm_config_file.h"
#include "comm/forms/fm_mox_cfg.h"
#include "extractor/forms/comm_config_access.h"
#include "shared/catalog_messages.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/form_translation.h"

namespace extractor {

namespace {

constexpr int kComPorts = kMaxComPort;

// Sets a widget's component tag and returns the widget, so it can be made and tagged in one
// expression.
template <class W>
W* Tagged(W* widget, int tag) {
  SetComponentTag(widget, tag);
  return widget;
}

// A line edit that turns typed text into upper case. textEdited comes only from the user, so the
// setText inside does not call this handler again. The cursor is put back because setText moves it
// to the end: typing "a" after "B" gives "BA" with the cursor still after the "A".
QLineEdit* UpperCaseEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
    // Text already in upper case is left alone, so digits and separators cause no reset.
    if (text == text.toUpper()) return;
    int cursor = edit->cursorPosition();
    edit->setText(text.toUpper());
    edit->setCursorPosition(cursor);
  });
  return edit;
}

}  // namespace

TfmOptions::TfmOptions(QWidget* owner, const std::string& settingsPath)
    : QDialog(owner), env_(GlobEnv()), settingsPath_(settingsPath) {
  BuildForm();
  TranslateForm(this);
  {
    // Signals are blocked while the items go in; otherwise the first addItem would select COM1
    // and, through cbComPortChange, set config_.pcpsPort and enable the controls before the
    // configuration is read.
    const QSignalBlocker quiet(cbComPort);
    for (int n = 1; n <= kComPorts; ++n) cbComPort->addItem(QStringLiteral("COM%1").arg(n));
    // No port is shown until ShowCommSettings selects the one from config_.
    cbComPort->setCurrentIndex(-1);
  }
  // The status is kept to the end: it decides the fault text and whether the communication
  // controls are enabled.
  const StatusCode status = ReadPortConfig(*env_, config_);
  TOptionValues v = OptionValuesOf(*env_);
  edDViewer->setText(QString::fromStdString(v.viewerDir));
  cbEnaLog->setChecked(v.logMode);
  cbAutoMove->setChecked(v.autoMove);
  cbAutoProc->setChecked(v.autoProcess);
  cbAutoCycle->setChecked(v.autoCycle);
  cbSep->setChecked(v.genCsv);
  edSep->setText(QString::fromStdString(v.csvSep));
  edAcTmo->setText(QString::fromStdString(v.period));
  edId->setText(QString::fromStdString(v.station));
  // Called directly so the dependent controls follow the loaded state whether or not setChecked
  // emitted toggled.
  cbAutoCycleClick();
  cbSepClick();
  if (status != 0) {
    // Said in the dialog, not in a box: the operator is on the way to mend it.
    lbConfigFault->setText(QString::fromStdString(MessageText(status)));
    lbConfigFault->setVisible(true);
  }
  // A file that holds faults is mended from what could be read of it; without a file there is
  // nothing to write into, and only Cancel is left.
  if (status == 0 || IsCommConfigContentFault(status)) ShowCommSettings();
}

// Makes the widgets of both tabs, the fault label and the buttons, and connects the handlers; the
// constructor fills in the values.
void TfmOptions::BuildForm() {
  setObjectName(QStringLiteral("fmOptions"));
  setWindowTitle(QStringLiteral("Extractor Setup"));
  SetComponentTag(this, 45310);
  QFont formFont(QStringLiteral("Arial"));
  formFont.setPixelSize(12);
  setFont(formFont);
  resize(401, 338);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  layout->addWidget(PageControl1, 1);

  tsGeral = Tagged(new QWidget(PageControl1), 45311);
  PageControl1->addTab(tsGeral, QStringLiteral("Global"));
  auto* general = new QGridLayout(tsGeral);
  general->addWidget(Tagged(new QLabel(QStringLiteral("Transfer Folder"), tsGeral), 45312), 0, 0, 1, 3);
  edDViewer = new QLineEdit(tsGeral);
  general->addWidget(edDViewer, 1, 0, 1, 3);
  cbAutoMove = Tagged(new QCheckBox(QStringLiteral("Automatic move file to transfer folder"), tsGeral), 45313);
  general->addWidget(cbAutoMove, 2, 0, 1, 3);
  cbAutoProc = Tagged(new QCheckBox(QStringLiteral("Enable acquisition on start application"), tsGeral), 45314);
  general->addWidget(cbAutoProc, 3, 0, 1, 3);
  cbAutoCycle = Tagged(new QCheckBox(QStringLiteral("Enable automatic acquisition cycle"), tsGeral), 45326);
  general->addWidget(cbAutoCycle, 4, 0);
  edAcTmo = UpperCaseEdit(tsGeral);
  // The period edit starts at 60 and disabled, like its unit label, until the automatic cycle is
  // checked.
  edAcTmo->setText(QStringLiteral("60"));
  edAcTmo->setEnabled(false);
  general->addWidget(edAcTmo, 4, 1);
  lbSec = Tagged(new QLabel(QStringLiteral("sec"), tsGeral), 45327);
  lbSec->setEnabled(false);
  general->addWidget(lbSec, 4, 2);
  cbSep = Tagged(new QCheckBox(QStringLiteral("Generate CSV data file"), tsGeral), 45321);
  general->addWidget(cbSep, 5, 0, 1, 3);
  lbSep = Tagged(new QLabel(QStringLiteral("Variable separator"), tsGeral), 45322);
  lbSep->setEnabled(false);
  general->addWidget(lbSep, 6, 0);
  edSep = UpperCaseEdit(tsGeral);
  edSep->setEnabled(false);
  general->addWidget(edSep, 6, 1);
  cbEnaLog = Tagged(new QCheckBox(QStringLiteral("Generate log file"), tsGeral), 45315);
  general->addWidget(cbEnaLog, 7, 0, 1, 3);
  general->setRowStretch(8, 1);

  TabSheet1 = Tagged(new QWidget(PageControl1), 45318);
  PageControl1->addTab(TabSheet1, QStringLiteral("Communication"));
  auto* comm = new QGridLayout(TabSheet1);
  lbPort = Tagged(new QLabel(QStringLiteral("Communication port"), TabSheet1), 45319);
  cbComPort = new QComboBox(TabSheet1);
  // The box is editable so that a port outside the list can be typed; NoInsert keeps typed text
  // out of the list, and btOkClick reads the text itself.
  cbComPort->setEditable(true);
  cbComPort->setInsertPolicy(QComboBox::NoInsert);
  lbCom = Tagged(new QLabel(QStringLiteral("Device identifier"), TabSheet1), 45320);
  edId = new QLineEdit(QStringLiteral("255"), TabSheet1);
  btAdvanced = Tagged(new QPushButton(QStringLiteral("Advanced configuration"), TabSheet1), 45323);
  comm->addWidget(lbPort, 0, 0);
  comm->addWidget(cbComPort, 0, 1);
  comm->addWidget(lbCom, 1, 0);
  comm->addWidget(edId, 1, 1);
  comm->addWidget(btAdvanced, 2, 0, 1, 2);
  comm->setRowStretch(3, 1);
  // The whole communication tab starts disabled; only ShowCommSettings enables it.
  for (QWidget* w : {static_cast<QWidget*>(lbPort), static_cast<QWidget*>(cbComPort),
                     static_cast<QWidget*>(lbCom), static_cast<QWidget*>(edId), static_cast<QWidget*>(btAdvanced)})
    w->setEnabled(false);

  lbConfigFault = new QLabel(this);
  lbConfigFault->setObjectName(QStringLiteral("lbConfigFault"));
  lbConfigFault->setWordWrap(true);
  lbConfigFault->setVisible(false);
  layout->addWidget(lbConfigFault);

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  buttons->addStretch(1);
  btCancel = Tagged(new QPushButton(QStringLiteral("&Cancel"), this), 45316);
  btOk = Tagged(new QPushButton(QStringLiteral("Con&firm"), this), 45317);
  // Confirm is enabled only by ShowCommSettings.
  btOk->setEnabled(false);
  btOk->setDefault(true);
  buttons->addWidget(btCancel);
  buttons->addWidget(btOk);

  connect(btOk, &QPushButton::clicked, this, &TfmOptions::btOkClick);
  connect(btCancel, &QPushButton::clicked, this, &TfmOptions::btCancelClick);
  connect(btAdvanced, &QPushButton::clicked, this, &TfmOptions::btAdvancedClick);
  connect(cbComPort, &QComboBox::currentIndexChanged, this, &TfmOptions::cbComPortChange);
  connect(cbAutoCycle, &QCheckBox::toggled, this, &TfmOptions::cbAutoCycleClick);
  connect(cbSep, &QCheckBox::toggled, this, &TfmOptions::cbSepClick);
}

// The port controls are enabled only for a serial link (pcpsTCP equal to 0); the identifier and
// the advanced button are enabled either way. A port from 1 to kComPorts selects its entry, so
// port 3 selects index 2 (COM3); any other value leaves the box empty.
void TfmOptions::ShowCommSettings() {
  bool serial = config_.pcpsTCP == 0;
  lbPort->setEnabled(serial);
  cbComPort->setEnabled(serial);
  edId->setEnabled(true);
  lbCom->setEnabled(true);
  {
    // Blocked because cbComPortChange calls this method again.
    const QSignalBlocker quiet(cbComPort);
    cbComPort->setCurrentIndex(config_.pcpsPort >= 1 && config_.pcpsPort <= kComPorts ? config_.pcpsPort - 1 : -1);
  }
  btAdvanced->setEnabled(true);
  btOk->setEnabled(true);
}

// Index 2 stores port 3; index -1, an empty box, stores 0.
void TfmOptions::cbComPortChange(int index) {
  config_.pcpsPort = index + 1;
  ShowCommSettings();
}

void TfmOptions::cbAutoCycleClick() {
  edAcTmo->setEnabled(cbAutoCycle->isChecked());
  lbSec->setEnabled(cbAutoCycle->isChecked());
}

void TfmOptions::cbSepClick() {
  lbSep->setEnabled(cbSep->isChecked());
  edSep->setEnabled(cbSep->isChecked());
}

void TfmOptions::btAdvancedClick() {
  // The flags are replaced, not added to, before the advanced dialog opens on the working copy.
  config_.cfgFlags = kCfgHideMoxServer;
  {
    // The dialog lives only in this block, so it is gone before the controls are refreshed from
    // config_.
    TFmMoxCfg dialog(this, config_);
    dialog.exec();
  }
  ShowCommSettings();
}

// Copies the control values as they stand, without checks.
TOptionValues TfmOptions::ReadControls() const {
  TOptionValues v;
  v.viewerDir = edDViewer->text().toStdString();
  v.logMode = cbEnaLog->isChecked();
  v.autoMove = cbAutoMove->isChecked();
  v.autoProcess = cbAutoProc->isChecked();
  v.autoCycle = cbAutoCycle->isChecked();
  v.period = edAcTmo->text().toStdString();
  v.genCsv = cbSep->isChecked();
  v.csvSep = edSep->text().toStdString();
  v.station = edId->text().toStdString();
  return v;
}

// Each step runs only if every step before it passed; the first nonzero status is shown and the
// dialog stays open.
void TfmOptions::btOkClick() {
  TOptionValues values = ReadControls();
  StatusCode status = CheckOptionValues(values);
  // The port box is editable: a port typed there is taken like one picked from the list.
  if (status == 0 && cbComPort->isEnabled())
    status = ComPortOfText(cbComPort->currentText().toStdString(), config_.pcpsPort);
  // A working copy that still breaks a rule would only be written back broken.
  if (status == 0) status = CheckCommConfig(config_);
  // The write is the last step that can fail, so a failed write stops here like a refused value.
  if (status == 0) status = WritePortConfig(*env_, config_);
  if (status != 0) {
    ShowMessageId(status);
    return;
  }
  // Only now do the option values reach the environment.
  StoreOptionValues(values, *env_);
  // ReopenPort is optional; when it is unset, the port is left as it is.
  if (ReopenPort) ReopenPort();
  accept();
}

}  // namespace extractor
