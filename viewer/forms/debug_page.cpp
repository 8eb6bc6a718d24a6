/*
 * Builds the Debug tab: a read-only two-column grid on the left and, on the right, a fixed-width
 * panel with three buttons and the step and offset fields. Each button only emits CommandClicked
 * with its number, and the main form decides what happens. Exit and Next start disabled and only
 * EnableStepping switches them, while Previous is enabled from the start. ShowItems writes record
 * texts into column 1.
 */
#include "viewer/forms/debug_page.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shared/ui/component_tag.h"

namespace viewer {

TDebugPage::TDebugPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  sg = new QTableWidget(0, 2, this);
  sg->setObjectName(QStringLiteral("sg"));
  sg->horizontalHeader()->setDefaultSectionSize(250);
  sg->verticalHeader()->setVisible(false);
  sg->setFrameStyle(QFrame::NoFrame);
  sg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(sg, 1);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedWidth(260);
  layout->addWidget(Panel1);
  auto* panel = new QVBoxLayout(Panel1);

  // Each button starts disabled and is tagged with its catalog id so the form's translation
  // replaces its caption. A click forwards the fixed command number.
  auto makeButton = [this, panel](const char* name, const char* caption, int command, int textId) {
    auto* button = new QPushButton(QString::fromLatin1(caption), Panel1);
    button->setObjectName(QString::fromLatin1(name));
    SetComponentTag(button, textId);
    button->setEnabled(false);
    connect(button, &QPushButton::clicked, this, [this, command] { emit CommandClicked(command); });
    panel->addWidget(button);
    return button;
  };
  btDebugInit = makeButton("btDebugInit", "Exit", 1, 45101);
  btNext = makeButton("btNext", "Next", 2, 45102);
  BitBtn1 = makeButton("BitBtn1", "Previous", 3, 45103);
  BitBtn1->setEnabled(true);

  auto* fields = new QFormLayout();
  panel->addLayout(fields);
  Label1 = new QLabel(QStringLiteral("Record Step:"), Panel1);
  SetComponentTag(Label1, 45104);
  edStep = new QLineEdit(QStringLiteral("1"), Panel1);
  edStep->setObjectName(QStringLiteral("edStep"));
  fields->addRow(Label1, edStep);
  Label2 = new QLabel(QStringLiteral("Record Offset:"), Panel1);
  SetComponentTag(Label2, 45105);
  edOffset = new QLineEdit(QStringLiteral("0"), Panel1);
  edOffset->setObjectName(QStringLiteral("edOffset"));
  fields->addRow(Label2, edOffset);
  Label3 = new QLabel(QStringLiteral("Rec Nro:"), Panel1);
  SetComponentTag(Label3, 45106);
  lbRecNo = new QLabel(Panel1);
  lbRecNo->setObjectName(QStringLiteral("lbRecNo"));
  lbRecNo->setAlignment(Qt::AlignCenter);
  fields->addRow(Label3, lbRecNo);
  panel->addStretch(1);
}

void TDebugPage::SetItemRows(int items) { sg->setRowCount(items); }

void TDebugPage::ShowItems(const std::vector<std::string>& texts) {
  // Only as many rows as both the grid and the texts have are written. With 10 rows and 4 texts,
  // rows 0 to 3 are replaced and rows 4 to 9 keep their old text.
  const int rows = std::min<int>(sg->rowCount(), static_cast<int>(texts.size()));
  for (int row = 0; row < rows; ++row) {
    // The table takes ownership of the new item.
    sg->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(texts[static_cast<std::size_t>(row)])));
  }
}

long long TDebugPage::Number(const QLineEdit* edit) {
  bool ok = false;
  // Surrounding spaces are ignored: " 12 " gives 12, while an empty text or "1a" fails the
  // conversion and gives 0.
  const long long value = edit->text().trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

void TDebugPage::EnableStepping(bool on) {
  // Previous is not affected.
  btDebugInit->setEnabled(on);
  btNext->setEnabled(on);
}

}  // namespace viewer
