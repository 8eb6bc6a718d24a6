#pragma once
#include <string>

// A control's text as a decimal integer: blanks around it and a leading sign allowed; any
// other text, or a number outside the 32-bit range, gives `otherwise`.
int StrToIntDef(const std::string& text, int otherwise);
