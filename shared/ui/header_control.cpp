/*
 * Keeps the section titles in its own item model, which has columns but no rows, so the header can
 * stand alone. Each added section becomes one more column, and that column's header item carries
 * its text.
 */
#include "shared/ui/header_control.h"

#include <QStandardItemModel>

HeaderControl::HeaderControl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), sections_(new QStandardItemModel(0, 0, this)) {
  setModel(sections_);
  setSectionsClickable(true);
}

int HeaderControl::AddSection(const QString& text, int width) {
  const int index = sections_->columnCount();
  sections_->setColumnCount(index + 1);
  sections_->setHorizontalHeaderItem(index, new QStandardItem(text));
  resizeSection(index, width);
  return index;
}

int HeaderControl::SectionCount() const { return sections_->columnCount(); }

// An index with no header item gives an empty text, and SetSectionText ignores such an index in
// the same way.
QString HeaderControl::SectionText(int index) const {
  const QStandardItem* item = sections_->horizontalHeaderItem(index);
  return item != nullptr ? item->text() : QString();
}

void HeaderControl::SetSectionText(int index, const QString& text) {
  if (QStandardItem* item = sections_->horizontalHeaderItem(index)) item->setText(text);
}
