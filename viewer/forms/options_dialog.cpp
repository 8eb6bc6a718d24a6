/*
 * Builds a modal two-tab dialog over the shared settings object returned by GlobEnv() and moves
 * values between the two in both directions. The constructor creates the general page, the sheet
 * page and the buttons, translates the form, and only then calls LoadOptions, which needs every
 * widget to exist. Confirm runs StoreOptions, which validates first and writes Env only after
 * every check passes. Cancel simply rejects. The hidden debug check box is revealed through the
 * event filter on Label11.
 */
#include "viewer/forms/options_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shared/catalog_messages.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/form_translation.h"
#include "viewer/core/viewer_settings.h"

namespace viewer {

namespace {

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// Creates a captioned widget such as a QLabel, QCheckBox or QPushButton. The caption is decoded as
// UTF-8 so accented texts survive, and the object name as Latin-1. A tag of 0 leaves the widget
// untagged.
template <class Widget>
Widget* Make(QWidget* parent, const char* name, int tag, const char* caption) {
  auto* widget = new Widget(QString::fromUtf8(caption), parent);
  widget->setObjectName(QString::fromLatin1(name));
  if (tag != 0) SetComponentTag(widget, tag);
  return widget;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// What is typed into the edit is shown and returned in upper case.
void ForceUpperCase(QLineEdit* edit) {
  // The edit is the connection's context, so the connection ends when the edit is destroyed.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    const QString upper = text.toUpper();
    // setText below emits textChanged again. The second call finds the text already upper case and
    // returns here, which stops the recursion.
    if (upper == text) return;
    // setText moves the cursor to the end, so the position is saved and restored. For example,
    // typing "a" at position 1 of "XY" gives "XaY" with the cursor at 2, which becomes "XAY" with
    // the cursor still at 2.
    const int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(cursor);
  });
}

}  // namespace

TfmOptions::TfmOptions(QWidget* owner, const std::string& settingsPath)
    : QDialog(owner), Env(GlobEnv()), settingsPath_(settingsPath) {
  setObjectName(QStringLiteral("fmOptions"));
  SetComponentTag(this, 45070);
  setWindowTitle(QStringLiteral("Configuração do Grelvo"));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(15);
  setFont(font);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  SetComponentTag(PageControl1, 45075);
  layout->addWidget(PageControl1);
  BuildGeneralPage();
  BuildSheetPage();

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BitBtn1 = Make<QPushButton>(this, "BitBtn1", 45080, "Confirmar");
  // The default button makes Enter trigger Confirm.
  BitBtn1->setDefault(true);
  BitBtn2 = Make<QPushButton>(this, "BitBtn2", 45079, "Cancelar");
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  layout->addLayout(buttons);
  connect(BitBtn1, &QPushButton::clicked, this, &TfmOptions::BitBtn1Click);
  // The Cancel button is wired to BitBtn3Click, which only rejects.
  connect(BitBtn2, &QPushButton::clicked, this, &TfmOptions::BitBtn3Click);

  ::TranslateForm(this);
  LoadOptions();
}

void TfmOptions::BuildGeneralPage() {
  tsGeral = new QWidget(PageControl1);
  tsGeral->setObjectName(QStringLiteral("tsGeral"));
  SetComponentTag(tsGeral, 45071);
  PageControl1->addTab(tsGeral, QStringLiteral("Geral"));
  auto* grid = new QGridLayout(tsGeral);

  Label2 = Make<QLabel>(tsGeral, "Label2", 45072, "Pasta de coleta:");
  edDColeta = MakeEdit(tsGeral, QStringLiteral("edDColeta"));
  Label9 = Make<QLabel>(tsGeral, "Label9", 45074, "Pasta de relatórios:");
  edDReport = MakeEdit(tsGeral, QStringLiteral("edDReport"));
  Label11 = Make<QLabel>(tsGeral, "Label11", 45073, "Tipo de arquivo:");
  edType = MakeEdit(tsGeral, QStringLiteral("edType"));
  ForceUpperCase(edType);
  // Routes Label11's events through eventFilter so a double click can reveal cbDebug.
  Label11->installEventFilter(this);
  cbEnaLog = Make<QCheckBox>(tsGeral, "cbEnaLog", 45075, "Gerar arquivo de registro");
  cbServiceMode = Make<QCheckBox>(tsGeral, "cbServiceMode", 45076, "Usar como serviço");
  cbKeepFile = Make<QCheckBox>(tsGeral, "cbKeepFile", 45077, "Manter cópia dos dados");
  cbDelSearch = Make<QCheckBox>(tsGeral, "cbDelSearch", 45078, "Apagar arquivo na pasta de coleta");
  cbDebug = Make<QCheckBox>(tsGeral, "cbDebug", 45094, "Ativa modo de depuração");
  // LoadOptions never sets cbDebug, so it starts unchecked. Confirming without revealing and
  // ticking it therefore stores DebugMode as false.
  cbDebug->setVisible(false);

  grid->addWidget(Label2, 0, 0);
  grid->addWidget(edDColeta, 0, 1);
  grid->addWidget(Label9, 1, 0);
  grid->addWidget(edDReport, 1, 1);
  grid->addWidget(Label11, 2, 0);
  grid->addWidget(edType, 2, 1);
  int row = 3;
  // The check boxes fill rows 3 to 7 across both columns, including the hidden cbDebug. The
  // stretch goes on row 8, the row after them, and pushes the content to the top.
  for (QCheckBox* box : {cbEnaLog, cbServiceMode, cbKeepFile, cbDelSearch, cbDebug}) grid->addWidget(box, row++, 0, 1, 2);
  grid->setRowStretch(row, 1);
}

void TfmOptions::BuildSheetPage() {
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  SetComponentTag(TabSheet1, 45081);
  PageControl1->addTab(TabSheet1, QStringLiteral("Planilha"));
  auto* grid = new QGridLayout(TabSheet1);

  Label10 = Make<QLabel>(TabSheet1, "Label10", 45082, "Arquivo modelo XLS:");
  edTemplate = MakeEdit(TabSheet1, QStringLiteral("edTemplate"));
  cbAutoOpen = Make<QCheckBox>(TabSheet1, "cbAutoOpen", 45083, "Abrir planilha automaticamente");
  grid->addWidget(Label10, 0, 0);
  grid->addWidget(edTemplate, 0, 1, 1, 4);
  grid->addWidget(cbAutoOpen, 1, 0, 1, 5);

  const struct {
    const char* name;
    int tag;
    const char* caption;
  } titles[] = {{"Label13", 45084, " Tabela "},
                {"Label12", 45085, " Habilita "},
                {"Label3", 45086, "Nome da planilha"},
                {"Label4", 45087, " Célula inicial "},
                {"Label14", 45088, " Separa data/hora"}};
  int column = 0;
  // The header row is row 2, with one title per column from 0 to 4, matching the five columns of
  // each slot row below.
  for (const auto& t : titles) grid->addWidget(Make<QLabel>(TabSheet1, t.name, t.tag, t.caption), 2, column++);

  const struct {
    const char* name;
    int tag;
    const char* caption;
  } rows[] = {{"Label1", 45089, "Primeira base"},
              {"Label5", 45090, "Segunda base"},
              {"Label6", 45091, "Terceira base"},
              {"Label8", 45092, "Quarta base"}};
  // rows[] holds four captions indexed by d, so this loop relies on kSheetSlots being at most
  // four. Slot d occupies grid row 3 + d.
  for (int d = 0; d < kSheetSlots; ++d) {
    const auto slot = static_cast<std::size_t>(d);
    const int row = 3 + d;
    grid->addWidget(Make<QLabel>(TabSheet1, rows[d].name, rows[d].tag, rows[d].caption), row, 0);
    // The check box gets an empty caption and no tag; its name then takes the slot index, giving
    // names such as cbEnaFifo0.
    cbEnaFifo[slot] = Make<QCheckBox>(TabSheet1, "", 0, "");
    cbEnaFifo[slot]->setObjectName(QStringLiteral("cbEnaFifo%1").arg(d));
    edSheet[slot] = MakeEdit(TabSheet1, QStringLiteral("edSheet%1").arg(d));
    edICel[slot] = MakeEdit(TabSheet1, QStringLiteral("edICel%1").arg(d));
    cbEnaSepDt[slot] = Make<QCheckBox>(TabSheet1, "", 0, "");
    cbEnaSepDt[slot]->setObjectName(QStringLiteral("cbEnaSepDt%1").arg(d));
    ForceUpperCase(edSheet[slot]);
    ForceUpperCase(edICel[slot]);
    grid->addWidget(cbEnaFifo[slot], row, 1);
    grid->addWidget(edSheet[slot], row, 2);
    grid->addWidget(edICel[slot], row, 3);
    grid->addWidget(cbEnaSepDt[slot], row, 4);
  }
  // Stretches the row just below the last slot.
  grid->setRowStretch(3 + kSheetSlots, 1);
}

// Copies the settings into the widgets, slot by slot for the sheet arrays. DebugMode is not
// loaded.
void TfmOptions::LoadOptions() {
  edDColeta->setText(FromStd(Env->SearchFolder));
  edDReport->setText(FromStd(Env->ReportDir));
  edType->setText(FromStd(Env->FileType));
  edTemplate->setText(FromStd(Env->TemplateFile));
  for (std::size_t d = 0; d < kSheetSlots; ++d) {
    edSheet[d]->setText(FromStd(Env->SheetName[d]));
    edICel[d]->setText(FromStd(Env->SheetICel[d]));
    cbEnaFifo[d]->setChecked(Env->EnaSheet[d]);
    cbEnaSepDt[d]->setChecked(Env->SheetSepDt[d]);
  }
  cbKeepFile->setChecked(Env->KeepDataFile);
  cbAutoOpen->setChecked(Env->SheetAutoOpen);
  cbEnaLog->setChecked(Env->LogMode);
  cbServiceMode->setChecked(Env->ServiceMode);
  cbDelSearch->setChecked(Env->DelSearchFile);
}

StatusCode TfmOptions::StoreOptions() {
  // Both checks return before Env is touched, so a failing status leaves the settings exactly as
  // they were.
  if (StatusCode status = CheckOptions(cbServiceMode->isChecked(), cbDelSearch->isChecked()); status != kStatusOk)
    return status;
  // The folders are checked on a copy, so CheckFolders sees the candidate paths without them
  // reaching Env.
  TGlobEnv chosen = *Env;
  chosen.SearchFolder = FolderWithSeparator(edDColeta->text().toStdString());
  chosen.ReportDir = FolderWithSeparator(edDReport->text().toStdString());
  if (StatusCode status = CheckFolders(chosen); status != kStatusOk) return status;
  for (std::size_t d = 0; d < kSheetSlots; ++d) {
    // The remaining texts are stored as typed. File type, sheet names and first cells are already
    // upper case through ForceUpperCase.
    Env->SheetName[d] = edSheet[d]->text().toStdString();
    Env->SheetICel[d] = edICel[d]->text().toStdString();
    Env->EnaSheet[d] = cbEnaFifo[d]->isChecked();
    Env->SheetSepDt[d] = cbEnaSepDt[d]->isChecked();
  }
  Env->SearchFolder = chosen.SearchFolder;
  Env->ReportDir = chosen.ReportDir;
  Env->FileType = edType->text().toStdString();
  Env->TemplateFile = edTemplate->text().toStdString();
  Env->KeepDataFile = cbKeepFile->isChecked();
  Env->SheetAutoOpen = cbAutoOpen->isChecked();
  Env->LogMode = cbEnaLog->isChecked();
  Env->ServiceMode = cbServiceMode->isChecked();
  Env->DelSearchFile = cbDelSearch->isChecked();
  Env->DebugMode = cbDebug->isChecked();
  return kStatusOk;
}

// On failure the message for the status is shown and the dialog stays open for correction. The
// dialog is accepted only once everything is stored.
void TfmOptions::BitBtn1Click() {
  if (StatusCode status = StoreOptions(); status != kStatusOk) {
    ShowMessageId(status);
    return;
  }
  accept();
}

// Env is written only by StoreOptions, so rejecting leaves the settings unchanged.
void TfmOptions::BitBtn3Click() { reject(); }

void TfmOptions::Label11DblClick() { cbDebug->setVisible(true); }

bool TfmOptions::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the double click on Label11. Every other event goes to the base class.
  if (watched == Label11 && event->type() == QEvent::MouseButtonDblClick) {
    Label11DblClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace viewer
