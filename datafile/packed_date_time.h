#pragma once
#include <cstdint>

// A date and time packed into 32 bits by the controller:
//   bits 0-5 second, 6-11 minute, 12-16 hour, 17-21 day - 1, 22-25 month - 1, 26-31 year - 2000.
// The getters extract and adjust only; they do not validate.

// The value of a 4-byte item, stored little-endian (the 16-bit word at the lower address is
// the low half).
std::uint32_t PackedDateTime(const std::uint8_t* item);

int GetSecond(std::uint32_t packed);
int GetMinute(std::uint32_t packed);
int GetHour(std::uint32_t packed);
int GetDay(std::uint32_t packed);
int GetMonth(std::uint32_t packed);
int GetYear(std::uint32_t packed);

// The packed value of the given fields (each masked to its width); the inverse of the getters.
std::uint32_t MakePackedDateTime(int year, int month, int day, int hour, int minute, int second);
