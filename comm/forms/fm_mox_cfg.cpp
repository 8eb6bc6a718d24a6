/*
 * Builds the communication driver's configuration dialog in code and moves values between its
 * controls and a configuration record. The dialog edits copy_, a copy of the caller's record. The
 * serial and global controls pass through TMoxCfgControls: ShowConfig and ShowControls fill them,
 * and ReadControls reads them back. The Ethernet channel fields and the station-to-channel grid
 * write into copy_ as they are edited and set channelsEdited_. On accept, done runs
 * FormCloseQuery, which collects and checks the values and only then writes the caller's record;
 * RgModeClick shows just the tabs that the chosen connection kind uses.
 */
#include "comm/forms/fm_mox_cfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValidator>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "comm/config/comm_config_file.h"
#include "comm/driver/os_platform.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/form_translation.h"
#include "shared/ui/radio_group.h"
#include "shared/ui/speed_button.h"

namespace {

constexpr int kIdCaption = 45324;
constexpr int kIdNoEthernet = 19409;
constexpr int kIdPlcHeader = 19410;
constexpr int kIdChannelHeader = 19411;
constexpr int kIdChannelName = 19412;
constexpr std::int32_t kVersionWindows95 = 103;
constexpr int kGridRows = kPlcMapSize - 1;  // stations 1..1023

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

QString ChannelName(int index) {
  char name[64];
  // The catalog text is used as a printf format taking the channel index, and the result is cut to
  // 63 bytes.
  std::snprintf(name, sizeof name, MessageText(kIdChannelName).c_str(), index);
  return QString::fromUtf8(name);
}

// Refuses input that would not fit a text field of the record: its width less one, counted
// in the bytes the record holds.
class FieldTextValidator : public QValidator {
 public:
  FieldTextValidator(int width, QObject* parent) : QValidator(parent), limit_(TextLimit(width)) {}
  State validate(QString& input, int&) const override {
    // The limit counts UTF-8 bytes, not characters, so a letter such as "ç" takes two of it;
    // Invalid makes the edit refuse the keystroke.
    return input.toUtf8().size() <= limit_ ? Acceptable : Invalid;
  }

 private:
  int limit_;
};

QLineEdit* TextEdit(QWidget* parent, int width, int maxLength = 0) {
  auto* edit = new QLineEdit(parent);
  // The validator is parented to the edit, so it is deleted along with it.
  edit->setValidator(new FieldTextValidator(width, edit));
  // With maxLength 0, only the byte limit of the validator restricts the text.
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

QLabel* Label(QWidget* parent, int tag, const char* text = "") {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  if (tag > 0) SetComponentTag(label, tag);
  return label;
}

// One row of a grid: a translated label, its control and an optional unit.
void AddRow(QGridLayout* grid, QLabel* label, QWidget* control, const char* unit = nullptr) {
  // Each call appends the row below the rows already in the grid.
  int row = grid->rowCount();
  grid->addWidget(label, row, 0);
  grid->addWidget(control, row, 1);
  // The unit label gets the control's parent, so it is owned by the same tab.
  if (unit != nullptr) grid->addWidget(new QLabel(QString::fromUtf8(unit), control->parentWidget()), row, 2);
}

void FillPorts(QComboBox* combo, int count) {
  // Items read "COM1" to "COM<count>", so combo index n - 1 stands for port n.
  for (int n = 1; n <= count; ++n) combo->addItem(QStringLiteral("COM%1").arg(n));
}

void SetText(QLineEdit* edit, const std::string& text) { edit->setText(Q(text)); }

}  // namespace

// record_ is the caller's record and is written only by FormCloseQuery; copy_ is where all edits
// go until then.
TFmMoxCfg::TFmMoxCfg(QWidget* owner, TCommConfig& record) : QDialog(owner), record_(record), copy_(record) {
  setObjectName(QStringLiteral("FmMoxCfg"));
  setWindowFlag(Qt::Tool);
  setWindowTitle(QString::fromUtf8("Configuração do driver de comunicação"));
  SetComponentTag(this, kIdCaption);
  QFont formFont(QStringLiteral("Arial"));
  formFont.setPixelSize(12);
  setFont(formFont);
  BuildForm();

  // Runs after BuildForm so that every tagged widget already exists.
  TranslateForm(this);
  std::int32_t platform = 0;
  // The return value is ignored: when the version cannot be read, the code is 101, not the Windows
  // 95 code, so Ethernet stays selectable.
  GetOsPlatform(&platform, &versionCode_);

  // Must come before ShowConfig, because SetRowChannel uses the grid items created here without
  // checking for null.
  LayOutLinks();
  PageControl1->setCurrentWidget(tsMain);
  ShowConfig();

  // The web server item is removed always and the Mox server item only when the record's flags ask
  // for it.
  rgEth->RemoveItem(kEthWebServer);
  if (copy_.cfgFlags & kCfgHideMoxServer) rgEth->RemoveItem(kEthMoxServer);
  // Sets the tabs and enabled controls for the kinds ShowConfig selected.
  RgModeClick();
}

void TFmMoxCfg::BuildForm() {
  auto* outer = new QHBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // Stretch 1 lets the tabs take the width left over by the button column.
  outer->addWidget(PageControl1, 1);
  auto* buttons = new QVBoxLayout;
  outer->addLayout(buttons);

  BuildMainTab();
  BuildGlobalTab();
  BuildSerialTabs();
  BuildServerTab();
  BuildEthernetTab();
  BuildLineTabs();
  BuildAssociationTab();

  BtDefault = new QPushButton(QStringLiteral("&Refaz"), this);
  SetComponentTag(BtDefault, 19698);
  BtCancel = new QPushButton(QStringLiteral("&Cancela"), this);
  SetComponentTag(BtCancel, 19609);
  BtOk = new QPushButton(QStringLiteral("Con&firma"), this);
  SetComponentTag(BtOk, 19610);
  BtOk->setDefault(true);
  buttons->addWidget(BtDefault);
  buttons->addStretch(1);
  buttons->addWidget(BtCancel);
  buttons->addWidget(BtOk);
  connect(BtDefault, &QPushButton::clicked, this, &TFmMoxCfg::BtDefaultClick);
  connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Accept goes through the done override, so the values are checked before the dialog closes.
  connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
  resize(520, 340);
}

void TFmMoxCfg::BuildMainTab() {
  tsMain = new QWidget(PageControl1);
  SetComponentTag(tsMain, 19436);
  PageControl1->addTab(tsMain, QStringLiteral("Controlador"));
  auto* layout = new QVBoxLayout(tsMain);
  rgCat = new RadioGroup(QStringLiteral(" Canal "), tsMain);
  SetComponentTag(rgCat, 19437);
  rgCat->AddItem(QStringLiteral("Porta Serial"));
  rgCat->AddItem(QStringLiteral("Ethernet"));
  rgCat->SetColumns(2);
  rgSer = new RadioGroup(QString::fromUtf8(" Configuração serial "), tsMain);
  SetComponentTag(rgSer, 19440);
  for (const char* item : {"Conexão direta com cabo", "Con. via linha telefônica", "Con. via Rádio/modem",
                           "Conexão RS 485"})
    rgSer->AddItem(QString::fromUtf8(item));
  rgEth = new RadioGroup(QStringLiteral(" Config. Ethernet "), tsMain);
  SetComponentTag(rgEth, 19445);
  for (const char* item : {"TCP-IP / UDP", "Mox Server", "WEB Server"}) rgEth->AddItem(QString::fromUtf8(item));
  layout->addWidget(rgCat);
  layout->addWidget(rgSer);
  layout->addWidget(rgEth);
  layout->addStretch(1);
  // The category goes through rgCatClick, which can refuse Ethernet; the serial and Ethernet kinds
  // change only the visible tabs.
  connect(rgCat, &RadioGroup::ItemIndexChanged, this, &TFmMoxCfg::rgCatClick);
  connect(rgSer, &RadioGroup::ItemIndexChanged, this, &TFmMoxCfg::RgModeClick);
  connect(rgEth, &RadioGroup::ItemIndexChanged, this, &TFmMoxCfg::RgModeClick);
}

void TFmMoxCfg::BuildGlobalTab() {
  tsGlob = new QWidget(PageControl1);
  SetComponentTag(tsGlob, 19449);
  PageControl1->addTab(tsGlob, QStringLiteral("Global"));
  auto* layout = new QVBoxLayout(tsGlob);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  edMaxPack = new QLineEdit(tsGlob);
  AddRow(grid, Label(tsGlob, 19450), edMaxPack, "bytes");
  edConRetry = new QLineEdit(tsGlob);
  AddRow(grid, Label(tsGlob, 19451), edConRetry);
  edFrameRetry = new QLineEdit(tsGlob);
  AddRow(grid, Label(tsGlob, 19452), edFrameRetry);
  edThreadTmo = new QLineEdit(tsGlob);
  AddRow(grid, Label(tsGlob, 19453), edThreadTmo, "ms");
  edDlyStartTx = new QLineEdit(tsGlob);
  AddRow(grid, Label(tsGlob, 19358), edDlyStartTx, "ms");

  // The part that only the serial line uses.
  lbSerPart = new QWidget(tsGlob);
  layout->addWidget(lbSerPart);
  auto* serial = new QGridLayout(lbSerPart);
  serial->setContentsMargins(0, 0, 0, 0);
  edConTmo = new QLineEdit(lbSerPart);
  lbConTmo = Label(lbSerPart, 19455);
  AddRow(serial, lbConTmo, edConTmo, "ms");
  edFrameTmo = new QLineEdit(lbSerPart);
  lbFrameTmo = Label(lbSerPart, 19456);
  AddRow(serial, lbFrameTmo, edFrameTmo, "ms");
  edIntCharTmo = new QLineEdit(lbSerPart);
  lbFtoReset = Label(lbSerPart, 19454);
  AddRow(serial, lbFtoReset, edIntCharTmo, "ms");
  layout->addStretch(1);
}

void TFmMoxCfg::BuildSerialTabs() {
  TsSerial = new QWidget(PageControl1);
  SetComponentTag(TsSerial, 19467);
  PageControl1->addTab(TsSerial, QStringLiteral("Serial"));
  auto* grid = new QGridLayout(TsSerial);
  CbPort = new QComboBox(TsSerial);
  FillPorts(CbPort, kCfgPortItems);
  CbBaud = new QComboBox(TsSerial);
  for (int rate : kCfgBaudRates) CbBaud->addItem(QString::number(rate));
  // An extra last item after the listed rates; its index is one past the last rate.
  CbBaud->addItem(QString::fromUtf8("Inválido"));
  SetComponentTag(CbBaud, 19580);
  grid->addWidget(CbPort, 0, 0);
  grid->addWidget(CbBaud, 0, 1);
  RgData = new RadioGroup(QStringLiteral(" Data "), TsSerial);
  SetComponentTag(RgData, 19458);
  for (const char* item : {"5 Bits", "6 Bits", "7 Bits", "8 Bits"}) RgData->AddItem(QString::fromUtf8(item));
  RgParity = new RadioGroup(QStringLiteral(" Paridade "), TsSerial);
  SetComponentTag(RgParity, 19463);
  for (const char* item : {"Nenhuma", "Ímpar", "Par"}) RgParity->AddItem(QString::fromUtf8(item));
  RgStop = new RadioGroup(QStringLiteral(" Stop Bits "), TsSerial);
  RgStop->AddItem(QStringLiteral("1"));
  RgStop->AddItem(QStringLiteral("2"));
  grid->addWidget(RgData, 1, 0);
  grid->addWidget(RgParity, 1, 1);
  grid->addWidget(RgStop, 2, 0);
  grid->setRowStretch(3, 1);

  TsModemI = new QWidget(PageControl1);
  SetComponentTag(TsModemI, 19471);
  PageControl1->addTab(TsModemI, QStringLiteral("Modem"));
  auto* modem = new QGridLayout(TsModemI);
  CbMPort = new QComboBox(TsModemI);
  FillPorts(CbMPort, kCfgModemPortItems);
  AddRow(modem, Label(TsModemI, 19468), CbMPort);
  // The phone number is limited both to 20 characters and to the byte width of its record field.
  EdFone = TextEdit(TsModemI, sizeof record_.pcpsPhone, 20);
  AddRow(modem, Label(TsModemI, 19469), EdFone);
  CbAutoCon = new QCheckBox(QString::fromUtf8("Conexão automática"), TsModemI);
  SetComponentTag(CbAutoCon, 19470);
  modem->addWidget(CbAutoCon, modem->rowCount(), 0, 1, 2);
  modem->setRowStretch(modem->rowCount(), 1);

  TsModemII = new QWidget(PageControl1);
  SetComponentTag(TsModemII, 19472);
  PageControl1->addTab(TsModemII, QStringLiteral("Modem II"));
  auto* strings = new QGridLayout(TsModemII);
  EdT = TextEdit(TsModemII, sizeof record_.pcpsModemCheckString);
  AddRow(strings, Label(TsModemII, 19473), EdT);
  EdR = TextEdit(TsModemII, sizeof record_.pcpsModemResetString);
  AddRow(strings, Label(TsModemII, 19474), EdR);
  EdI = TextEdit(TsModemII, sizeof record_.pcpsModemInitString);
  AddRow(strings, Label(TsModemII, 19475), EdI);
  EdD = TextEdit(TsModemII, sizeof record_.pcpsModemDialString);
  AddRow(strings, Label(TsModemII, 19476), EdD);
  EdA = TextEdit(TsModemII, sizeof record_.pcpsModemAnswerString);
  AddRow(strings, Label(TsModemII, 19477), EdA);
  EdP = TextEdit(TsModemII, sizeof record_.pcpsModemExitString);
  AddRow(strings, Label(TsModemII, 19478), EdP);
  EdH = TextEdit(TsModemII, sizeof record_.pcpsModemHangupString);
  AddRow(strings, Label(TsModemII, 19479), EdH);
  strings->setRowStretch(strings->rowCount(), 1);
}

void TFmMoxCfg::BuildServerTab() {
  TsServer = new QWidget(PageControl1);
  SetComponentTag(TsServer, 19480);
  PageControl1->addTab(TsServer, QStringLiteral("Mox Server"));
  auto* grid = new QGridLayout(TsServer);
  EdClass = TextEdit(TsServer, sizeof record_.M_MOX_SERVER_CLASS, 20);
  // Shown but not editable; ReadControls still reads its text.
  EdClass->setEnabled(false);
  AddRow(grid, Label(TsServer, 19481), EdClass);
  EdName = TextEdit(TsServer, sizeof record_.M_MOX_SERVER_NAME, 60);
  EdName->setEnabled(false);
  AddRow(grid, Label(TsServer, 19482), EdName);
  EdHostName = TextEdit(TsServer, sizeof record_.M_SERVER_HOST_NAME);
  AddRow(grid, Label(TsServer, 19483), EdHostName);
  // A plain edit without the byte validator, limited to 30 characters only.
  EdIP = new QLineEdit(TsServer);
  EdIP->setMaxLength(30);
  AddRow(grid, Label(TsServer, 19484), EdIP);
  EdPort = new QLineEdit(TsServer);
  EdPort->setMaxLength(10);
  AddRow(grid, Label(TsServer, 19485), EdPort);
  EdSokTmo = new QLineEdit(TsServer);
  int row = grid->rowCount();
  grid->addWidget(Label(TsServer, 19486), row, 0);
  grid->addWidget(EdSokTmo, row, 1);
  // Built by hand rather than with AddRow so that the unit label carries a component tag.
  grid->addWidget(Label(TsServer, 19487, "ms"), row, 2);
  EdFile = new QLineEdit(TsServer);
  EdFile->setMaxLength(250);
  EdFile->setEnabled(false);
  AddRow(grid, Label(TsServer, 19488), EdFile);
  grid->setRowStretch(grid->rowCount(), 1);
}

void TFmMoxCfg::BuildEthernetTab() {
  tsEthernet = new QWidget(PageControl1);
  SetComponentTag(tsEthernet, 19489);
  PageControl1->addTab(tsEthernet, QStringLiteral("Ethernet"));
  auto* layout = new QHBoxLayout(tsEthernet);
  auto* left = new QVBoxLayout;
  layout->addLayout(left);
  left->addWidget(Label(tsEthernet, 19490));
  lbChannel = new QListWidget(tsEthernet);
  left->addWidget(lbChannel, 1);
  auto* listButtons = new QHBoxLayout;
  left->addLayout(listButtons);
  bbAdd = new SpeedButton(tsEthernet);
  bbAdd->setText(QStringLiteral("Adiciona"));
  SetComponentTag(bbAdd, 19687);
  bbDel = new SpeedButton(tsEthernet);
  bbDel->setText(QStringLiteral("Elimina"));
  SetComponentTag(bbDel, 19688);
  bbDel->setEnabled(false);
  listButtons->addWidget(bbAdd);
  listButtons->addWidget(bbDel);

  auto* grid = new QGridLayout;
  layout->addLayout(grid, 1);
  // Every numeric channel field takes at most 10 characters.
  auto numberEdit = [this]() {
    auto* edit = new QLineEdit(tsEthernet);
    edit->setMaxLength(10);
    return edit;
  };
  edtFails = numberEdit();
  AddRow(grid, Label(tsEthernet, 19492), edtFails);
  edtConTmo = numberEdit();
  AddRow(grid, Label(tsEthernet, 19493), edtConTmo, "ms");
  edtRespTmo = numberEdit();
  AddRow(grid, Label(tsEthernet, 19494), edtRespTmo, "ms");
  edtTraTmo = numberEdit();
  AddRow(grid, Label(tsEthernet, 19495), edtTraTmo, "ms");
  cbTransport = new QComboBox(tsEthernet);
  cbTransport->addItem(QStringLiteral("TCP/IP"));
  cbTransport->addItem(QStringLiteral("UDP"));
  AddRow(grid, Label(tsEthernet, 19496), cbTransport);
  cbBroadcast = new QCheckBox(QStringLiteral("Broadcast:"), tsEthernet);
  SetComponentTag(cbBroadcast, 19497);
  // The checkbox sits in the control column of its own row, with no label beside it.
  grid->addWidget(cbBroadcast, grid->rowCount(), 1);
  edtPort = new QLineEdit(tsEthernet);
  edtPort->setMaxLength(5);
  AddRow(grid, Label(tsEthernet, 19498), edtPort);
  edtIP = new QLineEdit(tsEthernet);
  edtIP->setMaxLength(32);
  AddRow(grid, Label(tsEthernet, 19499), edtIP);
  grid->setRowStretch(grid->rowCount(), 1);
  // The IP address is checked when the field loses focus (see eventFilter) rather than on each
  // keystroke.
  edtIP->installEventFilter(this);

  connect(lbChannel, &QListWidget::currentRowChanged, this, &TFmMoxCfg::lbChannelClick);
  connect(bbAdd, &QToolButton::clicked, this, &TFmMoxCfg::bbAddClick);
  connect(bbDel, &QToolButton::clicked, this, &TFmMoxCfg::bbDelClick);
  // Each numeric field feeds edtFailsChange, which stores the whole channel at once; edtIP is not
  // connected here and is stored only by edtIPExit.
  for (QLineEdit* edit : {edtPort, edtTraTmo, edtRespTmo, edtConTmo, edtFails})
    connect(edit, &QLineEdit::textChanged, this, &TFmMoxCfg::edtFailsChange);
  connect(cbBroadcast, &QCheckBox::toggled, this, &TFmMoxCfg::edtFailsChange);
  connect(cbTransport, &QComboBox::currentIndexChanged, this, &TFmMoxCfg::cbTransportChange);
}

void TFmMoxCfg::BuildLineTabs() {
  // The radio and the RS-485 line each take null bytes and two times.
  auto lineTab = [this](const char* caption, int firstTime, QLineEdit*& bytes, QLineEdit*& time1,
                        QLineEdit*& time2) {
    auto* tab = new QWidget(PageControl1);
    PageControl1->addTab(tab, QString::fromUtf8(caption));
    auto* grid = new QGridLayout(tab);
    bytes = new QLineEdit(tab);
    AddRow(grid, Label(tab, 19689), bytes, "byte(s)");
    time1 = new QLineEdit(tab);
    AddRow(grid, Label(tab, firstTime), time1, "ms");
    time2 = new QLineEdit(tab);
    AddRow(grid, Label(tab, firstTime + 1), time2, "ms");
    grid->setRowStretch(grid->rowCount(), 1);
    return tab;
  };
  // The two time labels take the tag given and the one after it, here 19690 and 19691.
  TsRadioParm = lineTab("Radio", 19690, EdNbytes, EdTPortOff, EdTPortOn);
  TsRS485 = lineTab("RS-485", 19692, EdNullB, EdTRemNet, EdTRNet);
}

void TFmMoxCfg::BuildAssociationTab() {
  tsAss = new QWidget(PageControl1);
  SetComponentTag(tsAss, 45325);
  PageControl1->addTab(tsAss, QString::fromUtf8("Associações"));
  auto* grid = new QGridLayout(tsAss);
  grid->addWidget(Label(tsAss, 19694), 0, 0);
  grid->addWidget(Label(tsAss, 19695), 0, 1);
  sgLinks = new QTableWidget(tsAss);
  // One whole row is selected at a time and cells cannot be edited, so associations change only
  // through the Create and Remove buttons.
  sgLinks->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgLinks->setSelectionMode(QAbstractItemView::SingleSelection);
  sgLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgLinks->verticalHeader()->hide();
  lbChan = new QListWidget(tsAss);
  grid->addWidget(sgLinks, 1, 0, 2, 1);
  grid->addWidget(lbChan, 1, 1);
  auto* buttons = new QHBoxLayout;
  grid->addLayout(buttons, 2, 1);
  btAsso = new SpeedButton(tsAss);
  btAsso->setText(QStringLiteral("Cria"));
  SetComponentTag(btAsso, 19696);
  btAsso->setEnabled(false);
  btClear = new SpeedButton(tsAss);
  btClear->setText(QStringLiteral("Remove "));
  SetComponentTag(btClear, 19697);
  btClear->setEnabled(false);
  buttons->addWidget(btAsso);
  buttons->addWidget(btClear);
  connect(sgLinks, &QTableWidget::itemSelectionChanged, this, &TFmMoxCfg::sgLinksClick);
  connect(lbChan, &QListWidget::currentRowChanged, this, &TFmMoxCfg::lbChanClick);
  connect(btAsso, &QToolButton::clicked, this, &TFmMoxCfg::btAssoClick);
  connect(btClear, &QToolButton::clicked, this, &TFmMoxCfg::btClearClick);
}

void TFmMoxCfg::LayOutLinks() {
  // Signals stay blocked while rows are built, so itemSelectionChanged does not run sgLinksClick
  // on a half-built grid.
  const QSignalBlocker quiet(sgLinks);
  sgLinks->setColumnCount(2);
  sgLinks->setRowCount(kGridRows);
  sgLinks->setColumnWidth(0, 70);
  sgLinks->setColumnWidth(1, 95);
  sgLinks->setHorizontalHeaderLabels({Q(MessageText(kIdPlcHeader)), Q(MessageText(kIdChannelHeader))});
  for (int row = 0; row < kGridRows; ++row) {
    // The station number is padded to four digits; station 7, for example, gives "PLC_0007".
    sgLinks->setItem(row, 0, new QTableWidgetItem(QStringLiteral("PLC_%1").arg(PlcOfRow(row), 4, 10, QLatin1Char('0'))));
    sgLinks->setItem(row, 1, new QTableWidgetItem);
  }
}

int TFmMoxCfg::RowChannel(int row) const {
  const QTableWidgetItem* item = sgLinks->item(row, 1);
  // The channel sits in the item's UserRole data; a missing item or one without data reads as -1.
  return item != nullptr && item->data(Qt::UserRole).isValid() ? item->data(Qt::UserRole).toInt() : -1;
}

void TFmMoxCfg::SetRowChannel(int row, int channel) {
  QTableWidgetItem* item = sgLinks->item(row, 1);
  // A negative channel clears the text but is still stored, so RowChannel reads it back as -1.
  item->setText(channel < 0 ? QString() : ChannelName(channel));
  item->setData(Qt::UserRole, channel);
}

// Record to controls, once at construction.
void TFmMoxCfg::ShowConfig() {
  // Converts the record into control values, which are then spread over the controls.
  TMoxCfgControls controls = ShowCommConfigControls(copy_);
  rgCat->SetItemIndex(controls.rgCat);
  // Windows 95 has no Ethernet kind to show.
  if (versionCode_ != kVersionWindows95) rgEth->SetItemIndex(controls.rgEth);
  ShowControls(controls);
  FillChannelLists();
  // When channels exist, the first is selected and its values are shown in the channel fields.
  if (lbChannel->count() > 0) {
    bbDel->setEnabled(true);
    lbChannel->setCurrentRow(0);
    lbChannelClick();
  } else {
    bbDel->setEnabled(false);
  }
  // Station 0 has no row: the grid lists the stations a controller can have.
  for (int plc = 1; plc < kPlcMapSize; ++plc) SetRowChannel(RowOfPlc(plc), copy_.plcChannel[plc]);
}

// The text edits and the control values they carry, for both directions.
std::vector<std::pair<QLineEdit*, std::string TMoxCfgControls::*>> TFmMoxCfg::TextControls() const {
  using C = TMoxCfgControls;
  // ShowControls and ReadControls both walk this list, so an edit added here is filled and read
  // back in both directions.
  return {{EdFone, &C::EdFone},         {EdNbytes, &C::EdNbytes},         {EdTPortOff, &C::EdTPortOff},
          {EdTPortOn, &C::EdTPortOn},   {EdNullB, &C::EdNullB},           {EdTRemNet, &C::EdTRemNet},
          {EdTRNet, &C::EdTRNet},       {EdClass, &C::EdClass},           {EdName, &C::EdName},
          {EdFile, &C::EdFile},         {EdHostName, &C::EdHostName},     {EdIP, &C::EdIP},
          {EdPort, &C::EdPort},         {EdSokTmo, &C::EdSokTmo},         {EdT, &C::EdT},
          {EdR, &C::EdR},               {EdI, &C::EdI},                   {EdD, &C::EdD},
          {EdP, &C::EdP},               {EdH, &C::EdH},                   {EdA, &C::EdA},
          {edIntCharTmo, &C::edIntCharTmo}, {edConRetry, &C::edConRetry}, {edMaxPack, &C::edMaxPack},
          {edConTmo, &C::edConTmo},     {edFrameRetry, &C::edFrameRetry}, {edFrameTmo, &C::edFrameTmo},
          {edThreadTmo, &C::edThreadTmo}, {edDlyStartTx, &C::edDlyStartTx}};
}

void TFmMoxCfg::ShowControls(const TMoxCfgControls& v) {
  CbPort->setCurrentIndex(v.CbPort);
  CbBaud->setCurrentIndex(v.CbBaud);
  RgParity->SetItemIndex(v.RgParity);
  RgStop->SetItemIndex(v.RgStop);
  RgData->SetItemIndex(v.RgData);
  rgSer->SetItemIndex(v.rgSer);
  CbMPort->setCurrentIndex(v.CbMPort);
  CbAutoCon->setChecked(v.CbAutoCon);
  // Each pair's member pointer selects the string of that edit in the control values.
  for (const auto& [edit, text] : TextControls()) SetText(edit, v.*text);
}

TMoxCfgControls TFmMoxCfg::ReadControls() const {
  TMoxCfgControls v;
  v.rgCat = rgCat->ItemIndex();
  v.rgSer = rgSer->ItemIndex();
  v.rgEth = rgEth->ItemIndex();
  v.CbPort = CbPort->currentIndex();
  v.CbBaud = CbBaud->currentIndex();
  v.RgParity = RgParity->ItemIndex();
  v.RgStop = RgStop->ItemIndex();
  v.RgData = RgData->ItemIndex();
  v.CbMPort = CbMPort->currentIndex();
  v.CbAutoCon = CbAutoCon->isChecked();
  for (const auto& [edit, text] : TextControls()) v.*text = S(edit->text());
  return v;
}

void TFmMoxCfg::FillChannelLists() {
  // Blocked so that clearing and refilling the lists does not run lbChannelClick or lbChanClick on
  // stale rows.
  const QSignalBlocker quietChannels(lbChannel);
  const QSignalBlocker quietChan(lbChan);
  lbChannel->clear();
  lbChan->clear();
  // No more than kMaxEthChannels entries are listed, whatever channelCount holds.
  for (int n = 0; n < copy_.channelCount && n < kMaxEthChannels; ++n) {
    lbChannel->addItem(ChannelName(n));
    lbChan->addItem(ChannelName(n));
  }
}

int TFmMoxCfg::SelectedChannel() const {
  int k = lbChannel->currentRow();
  // currentRow is -1 when nothing is selected, and rows past channelCount are also refused.
  return k >= 0 && k < copy_.channelCount ? k : -1;
}

void TFmMoxCfg::done(int result) {
  // Only an accept is intercepted: a false answer keeps the dialog open, and the result, passed by
  // reference, can be turned from Accepted into Rejected.
  if (result == QDialog::Accepted && !FormCloseQuery(result)) return;
  QDialog::done(result);
}

bool TFmMoxCfg::FormCloseQuery(int& result) {
  TMoxCfgControls controls = ReadControls();
  TCommConfig collected = copy_;
  // Fills collected from the control values and reports whether any of them differ from copy_.
  bool changed = CollectCommConfigControls(controls, collected);
  SetText(EdIP, controls.EdIP);
  // Channel and association edits are already in copy_, so they are compared by the flag and not
  // by the collected values.
  if (channelsEdited_) changed = true;
  if (!changed) {
    // An accept with nothing changed closes as a rejection and leaves the caller's record as it
    // was.
    result = QDialog::Rejected;
    return true;
  }
  // What would not open the port is refused here, while the operator can still mend it.
  TCommConfig checked = collected;
  // The transport follows pcpsTCP only in the copy that is checked; collected keeps its own
  // transport field.
  checked.transport = checked.pcpsTCP ? kTransportEthernet : kTransportSerial;
  if (StatusCode failure = CheckCommConfig(checked); failure != 0) {
    // The operator sees the reason and the dialog stays open with the values as entered.
    ShowMessageId(failure);
    return false;
  }
  copy_ = collected;
  // The whole record is copied byte by byte into the caller's record.
  std::memcpy(&record_, &copy_, sizeof copy_);
  return true;
}

void TFmMoxCfg::RgModeClick() {
  // Both flags are false when no category is selected, which hides every kind-specific tab.
  bool serial = rgCat->ItemIndex() == kCatSerial;
  bool ethernet = rgCat->ItemIndex() == kCatEthernet;
  int ser = rgSer->ItemIndex();
  int eth = rgEth->ItemIndex();
  // Serial with the modem kind, for example, shows the Serial, Modem and Modem II tabs and hides
  // the Ethernet tabs.
  PageControl1->setTabVisible(PageControl1->indexOf(TsSerial), serial);
  PageControl1->setTabVisible(PageControl1->indexOf(TsModemI), serial && ser == kSerModem);
  PageControl1->setTabVisible(PageControl1->indexOf(TsModemII), serial && ser == kSerModem);
  PageControl1->setTabVisible(PageControl1->indexOf(TsServer), ethernet && eth == kEthMoxServer);
  PageControl1->setTabVisible(PageControl1->indexOf(tsEthernet), ethernet && eth == kEthChannels);
  PageControl1->setTabVisible(PageControl1->indexOf(TsRadioParm), serial && ser == kSerRadio);
  PageControl1->setTabVisible(PageControl1->indexOf(TsRS485), serial && ser == kSerRs485);
  PageControl1->setTabVisible(PageControl1->indexOf(tsAss), ethernet && eth == kEthChannels);
  // The serial-only global fields are disabled, not hidden, while Ethernet is chosen.
  for (QWidget* w : {static_cast<QWidget*>(lbFtoReset), static_cast<QWidget*>(edIntCharTmo),
                     static_cast<QWidget*>(lbConTmo), static_cast<QWidget*>(edConTmo),
                     static_cast<QWidget*>(lbFrameTmo), static_cast<QWidget*>(edFrameTmo), lbSerPart,
                     static_cast<QWidget*>(rgSer)})
    w->setEnabled(serial);
  rgEth->setEnabled(ethernet);
}

void TFmMoxCfg::rgCatClick() {
  // On Windows 95 Ethernet is refused: the category goes back to serial and the tabs are left as
  // they were.
  if (rgCat->ItemIndex() == kCatEthernet && versionCode_ == kVersionWindows95) {
    rgCat->SetItemIndex(kCatSerial);
    ShowMessageId(kIdNoEthernet);
    return;
  }
  RgModeClick();
}

void TFmMoxCfg::BtDefaultClick() {
  TMoxCfgControls controls = ReadControls();
  // Defaults are applied to the values read from the form; ShowControls does not set the category
  // or the Ethernet kind, and the channels and the grid are left untouched.
  SetDefaultCommControls(controls);
  ShowControls(controls);
}

void TFmMoxCfg::lbChannelClick() {
  // Set while the fields are filled, so their change signals do not make edtFailsChange store
  // half-filled values into the channel.
  filling_ = true;
  if (int k = SelectedChannel(); k >= 0) {
    TEthChannelControls v = ShowEthChannel(copy_.ethChannel[k]);
    cbTransport->setCurrentIndex(v.cbTransport);
    cbBroadcast->setChecked(v.cbBroadcast);
    cbBroadcast->setEnabled(v.broadcastEnabled);
    SetText(edtIP, v.edtIP);
    SetText(edtPort, v.edtPort);
    SetText(edtTraTmo, v.edtTraTmo);
    SetText(edtRespTmo, v.edtRespTmo);
    SetText(edtConTmo, v.edtConTmo);
    SetText(edtFails, v.edtFails);
  }
  filling_ = false;
}

void TFmMoxCfg::edtFailsChange() {
  int k = SelectedChannel();
  // Ignored while lbChannelClick fills the fields or when no channel is selected.
  if (filling_ || k < 0) return;
  // The IP address is not read here; edtIPExit stores it separately.
  TEthChannelControls v;
  v.cbTransport = cbTransport->currentIndex();
  v.cbBroadcast = cbBroadcast->isChecked();
  v.edtPort = S(edtPort->text());
  v.edtFails = S(edtFails->text());
  v.edtRespTmo = S(edtRespTmo->text());
  v.edtConTmo = S(edtConTmo->text());
  v.edtTraTmo = S(edtTraTmo->text());
  // Every field of the selected channel is rewritten from the controls at once.
  StoreEthChannel(v, copy_.ethChannel[k]);
  channelsEdited_ = true;
}

void TFmMoxCfg::cbTransportChange() {
  if (filling_) return;
  // Guards the broadcast toggle, whose signal would store the channel early; the channel is stored
  // once, by the call below.
  filling_ = true;
  bool udp = cbTransport->currentIndex() == 1;
  // TCP (index 0) forces broadcast off and disables it; UDP enables it.
  if (!udp) cbBroadcast->setChecked(false);
  cbBroadcast->setEnabled(udp);
  filling_ = false;
  edtFailsChange();
}

void TFmMoxCfg::edtIPExit() {
  int k = SelectedChannel();
  if (filling_ || k < 0) return;
  TEthChannelConfig& channel = copy_.ethChannel[k];
  std::string canonical;
  // An address that cannot be made canonical is reported and the field goes back to the stored
  // address.
  if (!CanonicalChannelAddress(S(edtIP->text()), canonical)) {
    ShowMessageId(kCfgInvalidIpAddress);
    edtIP->setText(QString::fromUtf8(channel.IP));
    return;
  }
  edtIP->setText(Q(canonical));
  // Stored and marked as edited only when the canonical form differs, so leaving the field
  // unchanged is not counted as a change.
  if (canonical != channel.IP) {
    // The copy is bounded by the width of the IP field.
    CopyFieldText(channel.IP, sizeof channel.IP, canonical);
    channelsEdited_ = true;
  }
}

bool TFmMoxCfg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtIP && event->type() == QEvent::FocusOut) edtIPExit();
  // The base result is returned, so focus-out is still handled normally after the check.
  return QDialog::eventFilter(watched, event);
}

void TFmMoxCfg::bbAddClick() {
  // Nothing changes when AddEthChannel adds no channel.
  if (!AddEthChannel(copy_)) return;
  // The new channel is the last one.
  int k = copy_.channelCount - 1;
  {
    // Blocked so the new rows do not run the handlers before the new channel is selected below.
    const QSignalBlocker quietChannels(lbChannel);
    const QSignalBlocker quietChan(lbChan);
    lbChannel->addItem(ChannelName(k));
    lbChan->addItem(ChannelName(k));
  }
  bbDel->setEnabled(true);
  channelsEdited_ = true;
  lbChannel->setCurrentRow(k);
  lbChannelClick();
}

void TFmMoxCfg::bbDelClick() {
  int k = SelectedChannel();
  // DeleteEthChannel also renumbers the stations' channels in copy_, which is why the grid is
  // compared again below.
  if (k < 0 || !DeleteEthChannel(copy_, k)) return;
  FillChannelLists();
  // The grid follows the renumbered stations.
  for (int plc = 1; plc < kPlcMapSize; ++plc)
    if (RowChannel(RowOfPlc(plc)) != copy_.plcChannel[plc]) SetRowChannel(RowOfPlc(plc), copy_.plcChannel[plc]);
  channelsEdited_ = true;
  bbDel->setEnabled(copy_.channelCount > 0);
  {
    const QSignalBlocker quiet(lbChannel);
    // The signal is blocked here, so lbChannelClick is called explicitly next; sgLinksClick
    // refreshes the buttons, since the selected station's channel may have changed.
    lbChannel->setCurrentRow(ChannelAfterDelete(k, copy_.channelCount));
  }
  lbChannelClick();
  sgLinksClick();
}

void TFmMoxCfg::sgLinksClick() {
  int row = sgLinks->currentRow();
  // Create needs a selected station without a channel and a selected channel; Remove needs a
  // selected station that has a channel.
  bool hasChannel = row >= 0 && RowChannel(row) >= 0;
  btAsso->setEnabled(row >= 0 && lbChan->currentRow() >= 0 && !hasChannel);
  btClear->setEnabled(hasChannel);
}

void TFmMoxCfg::lbChanClick() { sgLinksClick(); }

void TFmMoxCfg::btAssoClick() {
  int row = sgLinks->currentRow();
  int channel = lbChan->currentRow();
  if (row < 0 || channel < 0) return;
  SetRowChannel(row, channel);
  sgLinksClick();
  // The grid's UserRole data and copy_.plcChannel are kept equal; FormCloseQuery saves only the
  // latter.
  copy_.plcChannel[PlcOfRow(row)] = channel;
  channelsEdited_ = true;
}

void TFmMoxCfg::btClearClick() {
  int row = sgLinks->currentRow();
  if (row < 0) return;
  SetRowChannel(row, -1);
  sgLinksClick();
  // -1 marks a station with no channel, in the grid and in the record alike.
  copy_.plcChannel[PlcOfRow(row)] = -1;
  channelsEdited_ = true;
}
