#pragma once
#include <string>
#include <vector>

#include "shared/catalog_messages.h"

// Fills the conversions of a catalog text ("%s", "%d", "%5d", ...) in order with the given
// texts; "%%" stays a percent sign. The catalog text is never used as a printf format, so a
// text whose conversions do not match its arguments shows what it can and nothing worse: a
// conversion without an argument is left out.
std::string FillMessageText(const std::string& text, const std::vector<std::string>& args);

// The same for the catalog text of `id` in the current language.
std::string FormatMessageText(int id, const std::vector<std::string>& args);

// Shows the catalog text of `id` filled with `args` in a box of the text's own kind, or of
// `kind` when one is given (mkNone: the text's own). `shown`, when given, gets the text shown.
MessageResult ShowFormattedMessage(int id, const std::vector<std::string>& args, int kind = mkNone,
                                   std::string* shown = nullptr);
