/*
 * Shows platform message boxes with QMessageBox. Masks split the mb:: style bits into a button
 * set, an icon and a default-button index, and ConfigureMessageBox applies them. MessageBoxAnswer
 * maps the clicked standard button back to an mb::kId value. ShowQtBox, installed as the handler,
 * runs a modal box, or hands kNoAnswer styles to ShowNoAnswerBox.
 */
#include "platform/qt/qt_message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/message_box.h"

namespace platform {
namespace {

// Buttons are listed in the style's order, so the default-button index selects from this array;
// count says how many entries are used.
struct ButtonPlan {
  QMessageBox::StandardButton buttons[3];
  int count;
};

ButtonPlan PlanFor(unsigned style) {
  switch (style & mb::kButtonMask) {
    case mb::kOkCancel: return {{QMessageBox::Ok, QMessageBox::Cancel}, 2};
    case mb::kYesNoCancel: return {{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, 3};
    case mb::kYesNo: return {{QMessageBox::Yes, QMessageBox::No}, 2};
    case mb::kRetryCancel: return {{QMessageBox::Retry, QMessageBox::Cancel}, 2};
    default: return {{QMessageBox::Ok}, 1};
  }
}

QMessageBox::Icon IconFor(unsigned style) {
  switch (style & mb::kIconMask) {
    case mb::kIconError: return QMessageBox::Critical;
    case mb::kIconQuestion: return QMessageBox::Question;
    case mb::kIconWarning: return QMessageBox::Warning;
    case mb::kIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int WinIdFor(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return mb::kIdOk;
    case QMessageBox::Cancel: return mb::kIdCancel;
    case QMessageBox::Yes: return mb::kIdYes;
    case QMessageBox::No: return mb::kIdNo;
    case QMessageBox::Retry: return mb::kIdRetry;
    default: return mb::kIdCancel;  // closed with Escape or the window button
  }
}

// How long a box that waits for no answer stays up.
constexpr unsigned kNoAnswerShownMs = 10000;

int ShowQtBox(const std::string& text, const std::string& caption, unsigned style) {
  // Without a QApplication no widget can be created, so the answer is 0, as for a box that cannot
  // be shown.
  if (QApplication::instance() == nullptr) return 0;
  if ((style & mb::kNoAnswer) != 0) return ShowNoAnswerBox(text, caption, style, kNoAnswerShownMs);
  QMessageBox box;
  ConfigureMessageBox(box, text, caption, style);
  box.exec();
  return MessageBoxAnswer(box, style);
}

}  // namespace

void ConfigureMessageBox(QMessageBox& box, const std::string& text, const std::string& caption, unsigned style) {
  box.setIcon(IconFor(style));
  box.setWindowTitle(QString::fromStdString(caption));
  // Names from files and controllers go into the texts; none of it is markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(text));
  ButtonPlan plan = PlanFor(style);
  QMessageBox::StandardButtons all;
  for (int i = 0; i < plan.count; ++i) all |= plan.buttons[i];
  box.setStandardButtons(all);
  // kDefButton3 gives index 2, kDefButton2 gives index 1, and anything else gives the first
  // button. For kYesNo | kDefButton3, index 2 is not below count 2, so Qt keeps its own default.
  int def = (style & mb::kDefMask) == mb::kDefButton3 ? 2 : (style & mb::kDefMask) == mb::kDefButton2 ? 1 : 0;
  if (def < plan.count) box.setDefaultButton(plan.buttons[def]);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

int MessageBoxAnswer(const QMessageBox& box, unsigned style) {
  auto* clicked = box.clickedButton();
  if (clicked == nullptr) return (PlanFor(style).count == 1) ? mb::kIdOk : mb::kIdCancel;
  return WinIdFor(box.standardButton(clicked));
}

int ShowNoAnswerBox(const std::string& text, const std::string& caption, unsigned style, unsigned shownMs) {
  if (QApplication::instance() == nullptr) return 0;
  QMessageBox box;
  // The style's buttons and default are cleared and replaced by OK alone, while the icon and other
  // bits are kept.
  ConfigureMessageBox(box, text, caption, (style & ~(mb::kButtonMask | mb::kDefMask)) | mb::kOk);
  box.setWindowModality(Qt::NonModal);
  QEventLoop shown;
  QObject::connect(&box, &QDialog::finished, &shown, &QEventLoop::quit);
  // Because the box is the timer's context, the timer's callback cannot run after the box has been
  // destroyed on return.
  QTimer::singleShot(static_cast<int>(shownMs), &box, [&box] { box.done(QMessageBox::Ok); });
  box.show();
  // The local event loop blocks this call but keeps processing events, so either the OK button or
  // the timer can end it.
  if (box.isVisible()) shown.exec();
  return mb::kIdOk;
}

void InstallQtMessageBox() { SetMessageBoxHandler(ShowQtBox); }

}  // namespace platform
