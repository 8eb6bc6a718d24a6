#pragma once
#include <initializer_list>
#include <string>

// Fills the conversions of a catalog text ("%s", "%d", "%5d", ...) in order with the given
// texts; "%%" stays a percent sign. The catalog text is never used as a printf format, so a
// text whose conversions do not match its arguments shows what it can and nothing worse: a
// conversion without an argument is left out.
std::string FillMessageText(const std::string& text, std::initializer_list<std::string> args);

// The same for the catalog text of `id` in the current language.
std::string FormatMessageText(int id, std::initializer_list<std::string> args);
