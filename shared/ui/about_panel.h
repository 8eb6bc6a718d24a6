#pragma once
#include <QDialog>
#include <QString>

#include "shared/status_code.h"

class QLabel;
class QTabWidget;
class QTextEdit;
class QPushButton;
class QWidget;

// The product-information dialog of both bigger programs: logo, product name, version,
// build number, release date, a comment line and the maker's line. The close button answers
// Yes (6), as the box it stands for does.
class TfmAboutPanel : public QDialog {
  Q_OBJECT
 public:
  explicit TfmAboutPanel(QWidget* owner);

  void SetCreditsVisible(bool visible);
  // Loads the picture named by the program folder and `fileName`; a file that is missing or
  // no picture leaves the image empty.
  void SetLogoFile(const QString& fileName);
  void SetRelease(const QString& text);
  void SetBuilding(const QString& text);
  void SetProductName(const QString& text);
  void SetVersion(const QString& text);
  void SetComments(const QString& text);
  void SetCopyright(const QString& text);
  void SetUrl(const QString& text);

  // Components.
  QLabel* AppLogo = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* tbEnv = nullptr;
  QLabel* LbProductName = nullptr;
  QLabel* LbVersion = nullptr;
  QLabel* LbBuilding = nullptr;
  QLabel* LbRelease = nullptr;
  QLabel* LbComments = nullptr;
  QLabel* LbCopyright = nullptr;
  QWidget* tsThanks = nullptr;
  QTextEdit* Credits = nullptr;
  QLabel* UrlLabel = nullptr;
  QPushButton* Button1 = nullptr;

 public slots:
  void UrlLabelClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The texts the about box shows of this build: "1.2.03 " from the project version, the build
// number, and the release date with the blank that leads it.
QString AboutVersionText();
QString AboutBuildText();
QString AboutReleaseText();

// What the main forms' about action does: fills a panel from the build and the program's
// catalog (product name 63013, comment 63014, maker 63016, address 63022, logo file 63001),
// shows it modal and deletes it.
void ShowAboutPanel(QWidget* owner);
