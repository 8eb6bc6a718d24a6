/*
 * Splits a start-cell text such as "C5" into a column from its first character and a row from the
 * rest, falling back to row 1.
 */
#include "viewer/calc/start_cell.h"

#include <charconv>

StartCell ParseStartCell(const std::string& text) {
  StartCell cell;
  if (text.empty()) return cell;
  unsigned char letter = static_cast<unsigned char>(text[0]);
  if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 'a' + 'A');
  // 'A' (65) becomes 1 and 'C' becomes 3.
  cell.column = letter - 64;
  const char* first = text.data() + 1;
  const char* last = text.data() + text.size();
  int row = 0;
  auto [end, ec] = std::from_chars(first, last, row);
  cell.row = (ec == std::errc() && end == last && first != last) ? row : 1;
  return cell;
}
