#pragma once
#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace viewer {

// The Debug tab of the main form: a grid with one decoded item per row (column 1, from the
// row after the fixed one) and the buttons and fields that step through the records. The main
// form runs the view (TFmMain::DebugViewFile); this page only shows and reports clicks.
// Its captions come from the catalog by tag, as the form's other captions.
class TDebugPage : public QWidget {
  Q_OBJECT
 public:
  explicit TDebugPage(QWidget* parent = nullptr);

  QTableWidget* sg = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* btDebugInit = nullptr;  // "Exit", command 1
  QPushButton* btNext = nullptr;       // "Next", command 2
  QPushButton* BitBtn1 = nullptr;      // "Previous", command 3
  QLabel* Label1 = nullptr;
  QLineEdit* edStep = nullptr;         // records moved per Next or Previous
  QLabel* Label2 = nullptr;
  QLineEdit* edOffset = nullptr;       // bytes added to the record position
  QLabel* Label3 = nullptr;
  QLabel* lbRecNo = nullptr;           // the record shown, from 0

  // Rows for `items` items below the fixed row.
  void SetItemRows(int items);
  // The texts of one record, from the first row below the fixed one; rows beyond keep theirs.
  void ShowItems(const std::vector<std::string>& texts);
  // The whole-number value of an edit, or 0 when it holds none.
  static long long Number(const QLineEdit* edit);
  void EnableStepping(bool on);

 signals:
  // A button was clicked: 1 Exit, 2 Next, 3 Previous.
  void CommandClicked(int command);
};

}  // namespace viewer
