#pragma once
#include <cstdint>
#include <string>
#include <variant>

// What a cell of a report can hold. Every kind keeps its own type so that the spreadsheet
// receives a number as a number and a text as a text (never parsed as a formula).

// How a date-time value is shown: the whole value, or the date or time part alone.
enum class DateDisplay { DateAndTime, DateOnly, TimeOnly };

// A date-time as days since 30/12/1899, the day fraction being the time of day.
struct CellDateTime {
  double days = 0;
  DateDisplay display = DateDisplay::DateAndTime;

  bool operator==(const CellDateTime&) const = default;
};

// Text is UTF-8. A 32-bit float item is held as the double it stands for (see
// FifoItemCell).
using CellValue = std::variant<std::uint8_t, std::uint16_t, double, CellDateTime, std::string>;
