#pragma once
#include <QGroupBox>
#include <QList>
#include <QString>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

// A captioned group of radio buttons made from a list of item texts, laid out in columns
// (filled top to bottom, then left to right). ItemIndex is -1 when no item is selected.
// ItemIndexChanged is emitted whenever the selection changes, by the user or in code, so a
// form can hang its click handler on it.
class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit RadioGroup(QWidget* parent = nullptr);
  explicit RadioGroup(const QString& caption, QWidget* parent = nullptr);

  int AddItem(const QString& text);
  // Removes one item; a selection beyond the new end moves to the last remaining item.
  void RemoveItem(int index);
  int ItemCount() const { return static_cast<int>(texts_.size()); }
  QString ItemText(int index) const;
  void SetItemText(int index, const QString& text);
  QRadioButton* Item(int index) const;

  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);

  int Columns() const { return columns_; }
  void SetColumns(int columns);

 signals:
  void ItemIndexChanged(int index);

 private:
  void Rebuild();
  void Select(int index);

  QButtonGroup* group_;
  QGridLayout* layout_;
  QList<QString> texts_;
  QList<QRadioButton*> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
};
