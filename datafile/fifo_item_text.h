#pragma once
#include <cstdint>
#include <string>

#include "platform/locale_format.h"

// Texts of data-file items: the separated-text copy and the record debug view.

// "dd/mm/yyyy hh:mm:ss" with the user locale's date and time separators; the date stays in
// day-month-year order whatever the locale's own order.
std::string FormatPackedDateTime(std::uint32_t packed);
std::string FormatPackedDateTime(std::uint32_t packed, const platform::LocaleFormat& locale);

// A number in general format: at most 15 significant digits, no trailing zeros, fixed
// notation from 0.00001 up to 15 integer digits and scientific beyond ("1E20", "1,5E-7"),
// with the given decimal separator. NAN, INF and -INF for values that are no numbers.
std::string FormatGeneralFloat(double value, const std::string& decimalSeparator);
