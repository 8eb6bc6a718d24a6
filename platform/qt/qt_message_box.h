#pragma once
#include <string>

class QMessageBox;

namespace platform {

// Makes platform::MessageBox show real QMessageBox dialogs (programs call this at start).
void InstallQtMessageBox();

// Gives `box` the text (always plain text, never markup), caption, icon, buttons and default
// button that `style` (the mb:: flags) asks for.
void ConfigureMessageBox(QMessageBox& box, const std::string& text, const std::string& caption, unsigned style);
// The answer of a box that has been closed, as the mb::kId values; a box closed without a
// button answers OK when it has only that button, else Cancel.
int MessageBoxAnswer(const QMessageBox& box, unsigned style);

// The box of a style with mb::kNoAnswer: shown without being modal, with OK as its only button,
// until OK is pressed or `shownMs` have passed; returns mb::kIdOk.
int ShowNoAnswerBox(const std::string& text, const std::string& caption, unsigned style, unsigned shownMs);

}  // namespace platform
