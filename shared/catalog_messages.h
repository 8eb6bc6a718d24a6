#pragma once
#include <string>

#include "shared/status_code.h"

// Catalog texts in the chosen language and the message boxes that show them.
//
// A raw catalog text is an optional kind prefix ("ERW:") followed by up to three language
// parts separated by "||" (Portuguese, English, Spanish). "@0@" and "@1@" are replaced by the
// two process-wide message parameters, which are consumed by the text that uses them.

enum MessageKind : int {
  mkInformation = 0,  // INW
  mkWarning = 1,      // WAW
  mkError = 2,        // ERW
  mkOkCancel1 = 3,    // OC1
  mkOkCancel2 = 4,    // OC2
  mkYesNo1 = 5,       // YN1
  mkYesNo2 = 6,       // YN2
  mkYesNoCancel1 = 7, // YC1
  mkYesNoCancel2 = 8, // YC2
  mkYesNoCancel3 = 9, // YC3
  mkRetryCancel1 = 10,// RC1
  mkRetryCancel2 = 11,// RC2
  mkNone = 12,        // no prefix: shown as information
};

// What a box returns.
using MessageResult = int;
constexpr MessageResult mrOk = 0;  // OK or Yes
constexpr MessageResult mrYes = 0;
constexpr MessageResult mrNo = -1;
constexpr MessageResult mrCancel = -2;
constexpr MessageResult mrRetry = -3;

void SetMessageLanguage(int slot);
void SetMessageFallback(bool on);
void SetMessageParam(int index, const std::string& text);

void GetMessageText(int id, std::string& out);
std::string& GetMessageTextLang(int id, int slot, std::string& out);
// Convenience: the text of id in the current slot.
std::string MessageText(int id);

MessageResult ShowMessageText(const std::string& text);
MessageResult ShowMessageId(int id, int osError = 0);

// The steps behind the operations above.
std::string BuildMessageText(int id, int osError, int slot);
std::string LocalizeMessage(const std::string& text, int& kind, int slot);
std::string SelectLanguagePart(std::string& text, int slot, int& kind);
int GetMessageKind(const std::string& text);
int StripMessageKind(std::string& text);
std::string PrefixMessageKind(const std::string& text, int kind, int slot);
MessageResult ShowMessageBox(const std::string& text, int kind, unsigned defaultButton);
