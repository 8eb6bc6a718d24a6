/*
 * Turns a packed date-time into text with the locale's separators, and a double into text with at
 * most 15 significant digits. The double comes out in fixed notation when its magnitude allows,
 * otherwise as mantissa and E exponent with the given decimal separator.
 */
#include "datafile/fifo_item_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "datafile/packed_date_time.h"

namespace {
constexpr int kSignificantDigits = 15;
constexpr int kSmallestFixedExponent = -4;  // 0.00001 = 0.1E-4
}  // namespace

std::string FormatPackedDateTime(std::uint32_t packed, const platform::LocaleFormat& locale) {
  char buffer[64];
  const char* date = locale.dateSeparator.c_str();
  const char* time = locale.timeSeparator.c_str();
  // Gives "DD.MM.YYYY hh:mm:ss" when the separators are "." and ":". Separators long enough to
  // pass 64 bytes are cut off by snprintf.
  std::snprintf(buffer, sizeof buffer, "%02d%s%02d%s%04d %02d%s%02d%s%02d", GetDay(packed), date, GetMonth(packed),
                date, GetYear(packed), GetHour(packed), time, GetMinute(packed), time, GetSecond(packed));
  return buffer;
}

std::string FormatPackedDateTime(std::uint32_t packed) {
  return FormatPackedDateTime(packed, platform::UserLocaleFormat());
}

std::string FormatGeneralFloat(double value, const std::string& decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // This also catches -0.0, so no sign is printed for it.
  if (value == 0) return "0";

  // "-d.dddddddddddddde-XX": the value rounded to 15 significant digits.
  char buffer[64];
  // For example, 1234.5 prints as "1.23450000000000e+03".
  std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, value);
  std::string_view text = buffer;
  std::string sign = text.front() == '-' ? "-" : "";
  if (!sign.empty()) text.remove_prefix(1);
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // The offset e counts from the unsigned text, so one is added back for a leading '-'. "…e-05"
  // gives -5.
  int exponent = std::atoi(buffer + (buffer[0] == '-' ? 1 : 0) + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  // Digits before the decimal point (0.d × 10^pointPosition).
  int pointPosition = exponent + 1;
  // For 1234.5 the exponent is 3 and pointPosition is 4. A value of 1e-6 gives pointPosition -5
  // and prints "1E-6", while 0.00001 gives -4 and stays fixed.
  if (pointPosition > kSignificantDigits || pointPosition < kSmallestFixedExponent) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += decimalSeparator + digits.substr(1);
    return out + "E" + std::to_string(exponent);
  }
  if (pointPosition <= 0) {
    // For 0.0123 the exponent is -2 and pointPosition is -1, giving "0", the separator, one "0",
    // then "123".
    return sign + "0" + decimalSeparator + std::string(static_cast<std::size_t>(-pointPosition), '0') + digits;
  }
  auto whole = static_cast<std::size_t>(pointPosition);
  // Too few digits are padded with zeros: 1.5e6 has digits "15" and 7 whole places, giving
  // "1500000".
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
  // For 1234.5 this gives "1234", the separator, and "5".
  return sign + digits.substr(0, whole) + decimalSeparator + digits.substr(whole);
}
