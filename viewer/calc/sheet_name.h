#pragma once
#include <string>

// Worksheet names as the report formats know them: looked up without regard to case, and
// limited to what a workbook of any of its formats can store.

// True when two names are the same but for the case of their letters (any alphabet).
bool SameSheetName(const std::string& a, const std::string& b);

// True when `name` can name a worksheet: 1 to 31 characters, none of : \ / ? * [ ], and
// no apostrophe at either end. Does not look at the other sheets' names.
bool IsValidSheetName(const std::string& name);
