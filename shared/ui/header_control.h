#pragma once
#include <QHeaderView>
#include <QString>

class QStandardItemModel;

// A row of titled column headers standing on its own (not attached to a view).
class HeaderControl : public QHeaderView {
  Q_OBJECT
 public:
  explicit HeaderControl(QWidget* parent = nullptr);

  int AddSection(const QString& text, int width);
  int SectionCount() const;
  QString SectionText(int index) const;
  void SetSectionText(int index, const QString& text);

 private:
  QStandardItemModel* sections_;
};
