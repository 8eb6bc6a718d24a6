// The real message box as the programs show it, set up without ever running it (but the box
// that waits for no answer, which closes by itself).
#include "platform/qt/qt_message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "platform/message_box.h"

namespace mb = platform::mb;

// Each raw style is paired with the icon, buttons and default button the box must get. kDefButton2
// or kDefButton3 moves the default to the second or third button of the set; for example, the
// style giving Ok and Cancel, with kDefButton2 added, makes Cancel the default.
TEST(QtMessageBox, StyleGivesIconButtonsAndDefault) {
  struct Case {
    unsigned style;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
  } cases[] = {
      {mb::kIconInformation, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
      {mb::kIconWarning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
      {mb::kIconError, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
      {0x21, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok},
      {0x21 | mb::kDefButton2, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel},
      {0x24 | mb::kDefButton2, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
      {0x23 | mb::kDefButton3, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Cancel},
      {0x25, QMessageBox::Question, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    QMessageBox box;
    // Every case is configured with kTaskModal added, and the expectations must hold with that
    // flag set.
    platform::ConfigureMessageBox(box, "text", "Extractor", c.style | mb::kTaskModal);
    EXPECT_EQ(box.icon(), c.icon);
    EXPECT_EQ(box.standardButtons(), c.buttons);
    ASSERT_NE(box.defaultButton(), nullptr);
    EXPECT_EQ(box.standardButton(box.defaultButton()), c.defaultButton);
    EXPECT_EQ(box.windowTitle(), "Extractor");
  }
}

// Text with tags in it must be shown as plain text and kept character for character, so a file
// name is never read as markup.
TEST(QtMessageBox, NamesInTheTextAreNeverMarkup) {
  QMessageBox box;
  const std::string text = "Arquivo <b>/srv/<img src=x>.kvf</b> não foi encontrado";
  platform::ConfigureMessageBox(box, text, "Extractor", mb::kIconError);
  EXPECT_EQ(box.textFormat(), Qt::PlainText);
  EXPECT_EQ(box.text(), QString::fromStdString(text));
}

// MessageBoxAnswer turns the clicked standard button into its mb id. With no click, the table
// expects kIdCancel for the Yes/No style 0x24 and kIdOk for the error box, which has only Ok.
TEST(QtMessageBox, AnswersAsTheButtonsIds) {
  struct Case {
    unsigned style;
    QMessageBox::StandardButton click;  // NoButton: closed without a button
    int answer;
  } cases[] = {
      {0x24, QMessageBox::Yes, mb::kIdYes},          {0x24, QMessageBox::No, mb::kIdNo},
      {0x25, QMessageBox::Retry, mb::kIdRetry},      {0x23, QMessageBox::Cancel, mb::kIdCancel},
      {0x24, QMessageBox::NoButton, mb::kIdCancel},  {mb::kIconError, QMessageBox::NoButton, mb::kIdOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    QMessageBox box;
    platform::ConfigureMessageBox(box, "text", "Extractor", c.style);
    // The box is never run; clicking its button directly is enough for MessageBoxAnswer to see the
    // choice, as the expected answers show.
    if (c.click != QMessageBox::NoButton) box.button(c.click)->click();
    EXPECT_EQ(platform::MessageBoxAnswer(box, c.style), c.answer);
  }
}

// ShowNoAnswerBox is given a Yes/No style with kNoAnswer and 400 as its last argument. The box it
// shows must have only Ok, must not be modal and must close by itself, and the call must return
// kIdOk.
TEST(QtMessageBox, ABoxThatWaitsForNoAnswerIsNotModalAndClosesByItself) {
  struct Seen {
    bool shown = false;
    bool modal = true;
    QMessageBox::StandardButtons buttons;
  } seen;
  // Looked at while the box is up.
  QTimer::singleShot(50, [&seen] {
    // Runs 50 ms after the call starts, while the box is up. It finds the visible QMessageBox
    // among the top-level widgets and records its buttons and whether anything is modal.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      seen.shown = true;
      // The box counts as modal also when any application-modal widget is active, not only when
      // its own modal flag is set.
      seen.modal = box->isModal() || QApplication::activeModalWidget() != nullptr;
      seen.buttons = box->standardButtons();
    }
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::ShowNoAnswerBox("K7T_Viewer is already running", "Viewer",
                                      mb::kIconWarning | mb::kYesNo | mb::kNoAnswer, 400),
            mb::kIdOk);
  // The bound is loose on purpose, so only a box that never closes fails it, not a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << "bounded, whatever the load";
  EXPECT_TRUE(seen.shown);
  EXPECT_FALSE(seen.modal);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok);
  // Once the call has returned, no QMessageBox may still be visible.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) << "closed by itself";
  }
}
