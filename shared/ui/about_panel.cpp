/*
 * Builds the product-information dialog in code and fills it from the build and the program's
 * catalog. The constructor places every child at fixed geometry, tags the caption labels, tab
 * pages and close button with catalog ids, then translates the whole form. The value labels get no
 * tag, and the setters fill them afterwards. ShowAboutPanel sets every text and the logo, runs the
 * dialog modal and lets its owning pointer delete it. Clicks on the address label reach the shell
 * through the dialog's event filter.
 */
#include "shared/ui/about_panel.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <cstdio>
#include <memory>

#include "k7t/build_info.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/qt/shell.h"
#include "shared/catalog_messages.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/form_translation.h"

namespace {

constexpr int kIdCaption = 28050;
constexpr int kIdVersion = 28051;
constexpr int kIdBuilding = 28052;
constexpr int kIdRelease = 28053;
constexpr int kIdEnvironment = 28055;
constexpr int kIdCredits = 28057;
constexpr int kIdClose = 28058;
constexpr int kIdLogoFile = 63001;
constexpr int kIdProductName = 63013;
constexpr int kIdComments = 63014;
constexpr int kIdCopyright = 63016;
constexpr int kIdWebAddress = 63022;

// The catalog text of an id, taken as UTF-8.
QString Text(int id) { return QString::fromStdString(MessageText(id)); }

QLabel* MakeLabel(QWidget* parent, int tag, const char* text, QRect geometry) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  // Tag 0 marks a value label: it stays untagged, so translation passes it by.
  if (tag > 0) SetComponentTag(label, tag);
  label->setGeometry(geometry);
  return label;
}

}  // namespace

TfmAboutPanel::TfmAboutPanel(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fmAboutPanel"));
  setWindowTitle(QStringLiteral("Product Info"));
  SetComponentTag(this, kIdCaption);
  // The size is fixed before any child is placed, because their geometry is taken from width() and
  // height(): the logo strip is 160 wide and each page 574 - 160 - 8 = 406.
  setFixedSize(574, 280);
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  AppLogo = new QLabel(this);
  AppLogo->setObjectName(QStringLiteral("AppLogo"));
  AppLogo->setGeometry(0, 0, 160, height());
  AppLogo->setAlignment(Qt::AlignCenter);

  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(160, 0, width() - 160, height());
  tbEnv = new QWidget(PageControl1);
  SetComponentTag(tbEnv, kIdEnvironment);
  PageControl1->addTab(tbEnv, QStringLiteral("Environment"));
  const int pageWidth = width() - 160 - 8;
  LbProductName = MakeLabel(tbEnv, 0, "", QRect(0, 12, pageWidth, 28));
  LbProductName->setAlignment(Qt::AlignCenter);
  QFont big = LbProductName->font();
  big.setPixelSize(20);
  big.setBold(true);
  LbProductName->setFont(big);
  MakeLabel(tbEnv, kIdVersion, "Version:", QRect(40, 60, 100, 18));
  LbVersion = MakeLabel(tbEnv, 0, "", QRect(150, 60, 200, 18));
  MakeLabel(tbEnv, kIdBuilding, "Building:", QRect(40, 82, 100, 18));
  LbBuilding = MakeLabel(tbEnv, 0, "", QRect(150, 82, 200, 18));
  MakeLabel(tbEnv, kIdRelease, "Release:", QRect(40, 104, 100, 18));
  LbRelease = MakeLabel(tbEnv, 0, "", QRect(150, 104, 200, 18));
  LbComments = MakeLabel(tbEnv, 0, "", QRect(0, 136, pageWidth, 18));
  LbComments->setAlignment(Qt::AlignCenter);
  auto* Bevel1 = new QFrame(tbEnv);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setGeometry(8, 160, pageWidth - 16, 2);
  LbCopyright = MakeLabel(tbEnv, 0, "", QRect(0, 168, pageWidth, 18));
  LbCopyright->setAlignment(Qt::AlignCenter);
  // Design-time caption, replaced by the kIdClose text when the catalog has one.
  Button1 = new QPushButton(QStringLiteral("Fecha"), tbEnv);
  SetComponentTag(Button1, kIdClose);
  Button1->setGeometry(pageWidth - 85, 205, 75, 25);
  // Closing goes through done(), so exec() returns this value to the caller.
  connect(Button1, &QPushButton::clicked, this, [this]() { done(platform::mb::kIdYes); });

  tsThanks = new QWidget(PageControl1);
  SetComponentTag(tsThanks, kIdCredits);
  PageControl1->addTab(tsThanks, QString::fromUtf8("Créditos"));
  Credits = new QTextEdit(tsThanks);
  Credits->setReadOnly(true);
  Credits->setPlainText(QString::fromUtf8("Créditos\n--------"));
  Credits->setGeometry(0, 0, pageWidth, 230);

  // Placed beyond the right edge, as the form has it: the address is not shown at this size.
  UrlLabel = new QLabel(this);
  UrlLabel->setGeometry(644, 243, 200, 18);
  UrlLabel->setAlignment(Qt::AlignCenter);
  UrlLabel->setCursor(Qt::PointingHandCursor);
  UrlLabel->installEventFilter(this);

  // Runs only after every child exists, since translation walks the children the form holds at
  // this point.
  TranslateForm(this);
  // Hidden after translation, so the credits tab stays out of view whatever text the catalog gives
  // it.
  SetCreditsVisible(false);
}

void TfmAboutPanel::SetCreditsVisible(bool visible) {
  PageControl1->setTabVisible(PageControl1->indexOf(tsThanks), visible);
}

void TfmAboutPanel::SetLogoFile(const QString& fileName) {
  QPixmap picture;
  if (picture.load(QString::fromStdString(platform::ProgramFolder()) + fileName))
    AppLogo->setPixmap(picture);
  else
    AppLogo->clear();
}

void TfmAboutPanel::SetRelease(const QString& text) { LbRelease->setText(text); }
void TfmAboutPanel::SetBuilding(const QString& text) { LbBuilding->setText(text); }
void TfmAboutPanel::SetProductName(const QString& text) { LbProductName->setText(text); }
void TfmAboutPanel::SetVersion(const QString& text) { LbVersion->setText(text); }
void TfmAboutPanel::SetComments(const QString& text) { LbComments->setText(text); }
void TfmAboutPanel::SetCopyright(const QString& text) { LbCopyright->setText(text); }
void TfmAboutPanel::SetUrl(const QString& text) { UrlLabel->setText(text); }

void TfmAboutPanel::UrlLabelClick() {
  // A successful open ends here; otherwise an error box shows the address text under the
  // application title.
  if (platform::ShellOpen(UrlLabel->text().toStdString())) return;
  platform::MessageBox(MessageText(kIdWebAddress), platform::ApplicationTitle(),
                       platform::mb::kOk | platform::mb::kIconError);
}

bool TfmAboutPanel::eventFilter(QObject* watched, QEvent* event) {
  // A mouse-button release over the address counts as a click; the event is still handed to the
  // base filter, whose answer is returned.
  if (watched == UrlLabel && event->type() == QEvent::MouseButtonRelease) UrlLabelClick();
  return QDialog::eventFilter(watched, event);
}

QString AboutVersionText() {
  char version[32];
  // Version 2, 0, 7 gives "2.0.07 "; the patch is padded to two digits and the trailing blank
  // comes from the %c argument.
  std::snprintf(version, sizeof version, "%d.%d.%02d%c", K7T_VERSION_MAJOR, K7T_VERSION_MINOR, K7T_VERSION_PATCH,
                ' ');
  return QString::fromLatin1(version);
}

QString AboutBuildText() { return QStringLiteral(K7T_BUILD_NUMBER); }

// String-literal concatenation puts the blank in front of the date at compile time.
QString AboutReleaseText() { return QStringLiteral(" " K7T_RELEASE_DATE); }

void ShowAboutPanel(QWidget* owner) {
  // The version text is made before the panel exists; the other texts are made as each setter is
  // called.
  QString version = AboutVersionText();
  auto panel = std::make_unique<TfmAboutPanel>(owner);
  panel->SetRelease(AboutReleaseText());
  panel->SetBuilding(AboutBuildText());
  panel->SetProductName(Text(kIdProductName));
  panel->SetVersion(version);
  panel->SetComments(Text(kIdComments));
  panel->SetCopyright(Text(kIdCopyright));
  panel->SetUrl(Text(kIdWebAddress));
  // The logo's file name comes from the catalog and is read relative to the program folder.
  panel->SetLogoFile(Text(kIdLogoFile));
  // Blocks until the dialog closes; the unique_ptr then deletes the panel, whatever exec()
  // returned.
  panel->exec();
}
