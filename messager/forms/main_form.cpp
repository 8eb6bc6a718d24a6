/*
 * Builds the message window in its constructor: the widgets and their fixed layout, then
 * TranslateForm, then FormCreate, which sets the environment, title, icon and footer, centres the
 * window and loads the message. When there is no message, the window is hidden and Terminating()
 * is already true when the constructor returns. The close button goes through close() to
 * closeEvent, which emits Closed.
 */
#include "messager/forms/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <cstdio>

#include "messager/core/command_line.h"
#include "platform/files.h"
#include "platform/language.h"
#include "platform/message_box.h"
#include "shared/catalog_messages.h"
#include "shared/language_setting.h"
#include "shared/program_language.h"
#include "shared/ui/caption_panel.h"
#include "shared/ui/component_tag.h"
#include "shared/ui/form_translation.h"
#include "shared/ui/frame_actions.h"
#include "shared/ui/status_bar.h"

namespace messager {

namespace {

constexpr int kIdCaption = 63011;
constexpr int kIdApplicationTitle = 63012;
constexpr int kIdIconFile = 63000;
constexpr int kIdMaker = 63010;
constexpr int kIdClose = 45093;

// Catalog text for an id, read as UTF-8 into a QString.
QString Text(int id) { return QString::fromStdString(MessageText(id)); }

}  // namespace

TFmMain::TFmMain(std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), Env(GlobEnv()), arguments_(std::move(arguments)) {
  // The window speaks the user's language; the program has no settings that could choose another.
  SetMessageLanguage(ChooseLanguage(kLangSystemDefault, platform::UserDefaultLanguageId()).slot);
  QFont formFont(QStringLiteral("Arial"));
  formFont.setPixelSize(13);
  setFont(formFont);
  setFixedSize(424, 209);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont memoFont(QStringLiteral("Tahoma"));
  memoFont.setPixelSize(16);
  Memo1->setFont(memoFont);

  Panel1 = new CaptionPanel(this);
  Panel1->setFrameStyle(QFrame::NoFrame);
  SbFooter = new StatusBar(Panel1);
  SbFooter->SetSizeGrip(false);
  SbFooter->AddPanel(120);
  SbFooter->AddPanel(120, Qt::AlignHCenter);
  SbFooter->AddPanel(50, Qt::AlignHCenter);
  btClose = new QPushButton(QStringLiteral("Fecha"), Panel1);
  SetComponentTag(btClose, kIdClose);
  connect(btClose, &QPushButton::clicked, this, &TFmMain::btCloseClick);

  // Memo above, footer of 24 pixels at the bottom; the status bar on its left, the button right.
  const int footerHeight = 24;
  // With 209 pixels of height, the memo takes rows 0 to 184 and the footer starts at row 185. The
  // button spans x 344 to 418, leaving 5 pixels to the right edge.
  Memo1->setGeometry(0, 0, width(), height() - footerHeight);
  Panel1->setGeometry(0, height() - footerHeight, width(), footerHeight);
  SbFooter->setGeometry(0, 0, 337, footerHeight);
  btClose->setGeometry(344, 0, 75, footerHeight);

  TranslateForm(this);
  FormCreate();
}

void TFmMain::FormCreate() {
  Env->Drive.clear();
  Env->Dir = platform::ProgramFolder();
  setWindowTitle(Text(kIdCaption));
  platform::SetApplicationTitle(MessageText(kIdApplicationTitle));
  LoadApplicationIcon();
  SbFooter->SetPanelText(2, FooterVersionText());
  SbFooter->SetPanelText(1, Text(kIdMaker));
  // Example: an available area of 1920 by 1080 at the origin has its center at (959, 539) and the
  // form's center is (211, 104), so the window's top left goes to (748, 435).
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ShowCommandLineMessage();
}

// The icon only decorates the window: without it the message is still shown.
void TFmMain::LoadApplicationIcon() {
  const std::string path = Env->Drive + Env->Dir + MessageText(kIdIconFile);
  QImageReader reader(QString::fromStdString(path));
  const QImage image = reader.read();
  if (image.isNull()) {
    std::fprintf(stderr, "K7TMessager: icon %s not loaded: %s\n", path.c_str(),
                 reader.errorString().toLocal8Bit().constData());
    return;
  }
  const QIcon icon(QPixmap::fromImage(image));
  setWindowIcon(icon);
  QApplication::setWindowIcon(icon);
}

void TFmMain::ShowCommandLineMessage() {
  const auto lines = MessagerCommandLine(arguments_);
  if (!lines) {
    HideAndTerminate();
    return;
  }
  for (const std::string& line : *lines) {
    // The CR of a CR LF pair stays in the line; the memo would show it as a line break of its own.
    QString shown = QString::fromStdString(line);
    // For "a\r\nb" the split gives "a\r" and "b", which are shown as the two lines "a" and "b".
    shown.remove(QLatin1Char('\r'));
    Memo1->appendPlainText(shown);
  }
}

// Only hides and flags; the constructor still returns, and ending the program is left to the
// caller that reads Terminating().
void TFmMain::HideAndTerminate() {
  hide();
  terminating_ = true;
}

void TFmMain::btCloseClick() { close(); }

void TFmMain::closeEvent(QCloseEvent* event) {
  // The event is always accepted, so the window never refuses to close; Closed is emitted only
  // after that.
  event->accept();
  emit Closed();
}

}  // namespace messager
