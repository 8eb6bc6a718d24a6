#pragma once
#include <string>

// The cell a block of a report starts at (SHEET_ICEL): a column letter and a row number.
struct StartCell {
  int row = 1;
  int column = 1;
};

// The column from the first character (letter A or a = 1; an empty text is "A1"), the row from
// the rest as a decimal number, 1 when it is not one.
StartCell ParseStartCell(const std::string& text);
