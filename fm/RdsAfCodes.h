// Alternative-frequency values of the RDS settings: FM codes 1 .. 204 for
// 87.6 .. 107.9 MHz (87.5 + code / 10; 0 is 87.5 MHz, which RDS cannot
// send), then 205 .. 219 for long wave 153 .. 279 kHz and 220 .. 339 for
// medium wave 531 .. 1602 kHz (9 kHz steps); on air an LF/MF value is sent
// as value - 204 after the filler code 250.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int32_t kRdsNoFrequency = -1;

// The value of a frequency text: MHz with a decimal point ("98.3"), or kHz
// without one ("1602"); -1 when the text names no sendable frequency.
int32_t rdsAfValueOf(const char* text, int32_t length);

// The on-air LF/MF code of a value above 204 (1 .. 135).
constexpr int32_t rdsLfMfCode(int32_t value)
{
    return value - 204;
}

}  // namespace velorin
