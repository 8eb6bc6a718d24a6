#pragma once
#include <functional>
#include <string>

namespace platform {

// Box styles and answers keep the values of the dialog they replace, so the catalog code
// can build styles and map answers exactly as specified.
namespace mb {
constexpr unsigned kOk = 0x0, kOkCancel = 0x1, kYesNoCancel = 0x3, kYesNo = 0x4, kRetryCancel = 0x5;
constexpr unsigned kIconError = 0x10, kIconQuestion = 0x20, kIconWarning = 0x30, kIconInformation = 0x40;
constexpr unsigned kDefButton2 = 0x100, kDefButton3 = 0x200, kTaskModal = 0x2000;
// The program's own: the box is shown without waiting for an answer (OK only); it closes by
// itself after a while, and the call returns kIdOk.
constexpr unsigned kNoAnswer = 0x01000000;
constexpr unsigned kButtonMask = 0xF, kIconMask = 0xF0, kDefMask = 0xF00;
constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7;
}  // namespace mb

// Shows a box and returns the answer (mb::kId...). Without a handler, nothing is shown and
// the result is 0, as for a box that cannot be shown.
using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, unsigned style)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
int MessageBox(const std::string& text, const std::string& caption, unsigned style);

// The application title, used as the caption of message boxes.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

}  // namespace platform
