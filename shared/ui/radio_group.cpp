/*
 * Keeps the item texts as the source of truth and rebuilds every radio button from them after each
 * change to the list or the column count. itemIndex_ holds the selection. Select makes each change
 * of selection and emits ItemIndexChanged; RemoveItem emits it as well.
 */
#include "shared/ui/radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(QWidget* parent) : RadioGroup(QString(), parent) {}

RadioGroup::RadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)), layout_(new QGridLayout(this)) {
  // Every way a button gets checked (click, keys, code) ends up here.
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) Select(id);
  });
}

int RadioGroup::AddItem(const QString& text) {
  texts_.append(text);
  Rebuild();
  return ItemCount() - 1;
}

void RadioGroup::RemoveItem(int index) {
  if (index < 0 || index >= ItemCount()) return;
  texts_.removeAt(index);
  const int before = itemIndex_;
  // Example: with four items and 3 selected, removing 3 moves the selection to 2 and emits. With 2
  // selected, removing 1 keeps the number 2, which now names the former third item, and also
  // emits.
  if (itemIndex_ >= ItemCount()) itemIndex_ = ItemCount() - 1;
  Rebuild();
  // The selection keeps its number where it can, so removing the selected item or one before
  // it selects another item just as a new number does.
  if (itemIndex_ != before || index <= before) emit ItemIndexChanged(itemIndex_);
}

QString RadioGroup::ItemText(int index) const { return index >= 0 && index < ItemCount() ? texts_[index] : QString(); }

void RadioGroup::SetItemText(int index, const QString& text) {
  if (index < 0 || index >= ItemCount()) return;
  texts_[index] = text;
  buttons_[index]->setText(text);
}

QRadioButton* RadioGroup::Item(int index) const {
  return index >= 0 && index < ItemCount() ? buttons_[index] : nullptr;
}

void RadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= ItemCount()) index = -1;
  Select(index);
}

void RadioGroup::SetColumns(int columns) {
  columns_ = columns < 1 ? 1 : columns;
  Rebuild();
}

void RadioGroup::Select(int index) {
  if (index == itemIndex_) return;
  // Set before the button is checked, so the idToggled that setChecked raises re-enters Select
  // with an equal index and returns without a second signal.
  itemIndex_ = index;
  if (index >= 0) {
    buttons_[index]->setChecked(true);
  } else if (QAbstractButton* checked = group_->checkedButton()) {
    // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted
    // for that one step.
    group_->setExclusive(false);
    checked->setChecked(false);
    group_->setExclusive(true);
  }
  emit ItemIndexChanged(index);
}

void RadioGroup::Rebuild() {
  for (QRadioButton* button : buttons_) delete button;
  buttons_.clear();
  const int count = static_cast<int>(texts_.size());
  // Buttons fill columns top to bottom: with 5 items and 2 columns, rows is 3, and item 3 goes to
  // row 0, column 1.
  const int rows = (count + columns_ - 1) / columns_;
  for (int i = 0; i < count; ++i) {
    auto* button = new QRadioButton(texts_[i], this);
    group_->addButton(button, i);
    layout_->addWidget(button, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
    buttons_.append(button);
  }
  if (itemIndex_ >= 0 && itemIndex_ < count) buttons_[itemIndex_]->setChecked(true);
}
