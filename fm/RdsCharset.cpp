#include "fm/RdsCharset.h"

namespace velorin {

namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;

// Code points of the RDS characters 0x80 .. 0xFF (0: unused).
constexpr uint32_t kUpperHalf[128] = {
    // 0x80
    0x00E1,
    0x00E0,
    0x00E9,
    0x00E8,
    0x00ED,
    0x00EC,
    0x00F3,
    0x00F2,
    0x00FA,
    0x00F9,
    0x00D1,
    0x00C7,
    0x015E,
    0x00DF,
    0x00A1,
    0x0132,
    // 0x90
    0x00E2,
    0x00E4,
    0x00EA,
    0x00EB,
    0x00EE,
    0x00EF,
    0x00F4,
    0x00F6,
    0x00FB,
    0x00FC,
    0x00F1,
    0x00E7,
    0x015F,
    0x011F,
    0x0131,
    0x0133,
    // 0xA0
    0x00AA,
    0x03B1,
    0x00A9,
    0x2030,
    0x011E,
    0x011B,
    0x0148,
    0x0151,
    0x03C0,
    0x20AC,
    0x00A3,
    0x0024,
    0x2190,
    0x2191,
    0x2192,
    0x2193,
    // 0xB0
    0x00BA,
    0x00B9,
    0x00B2,
    0x00B3,
    0x00B1,
    0x0130,
    0x0144,
    0x0171,
    0x00B5,
    0x00BF,
    0x00F7,
    0x00B0,
    0x00BC,
    0x00BD,
    0x00BE,
    0x00A7,
    // 0xC0
    0x00C1,
    0x00C0,
    0x00C9,
    0x00C8,
    0x00CD,
    0x00CC,
    0x00D3,
    0x00D2,
    0x00DA,
    0x00D9,
    0x0158,
    0x010C,
    0x0160,
    0x017D,
    0x00D0,
    0x013F,
    // 0xD0
    0x00C2,
    0x00C4,
    0x00CA,
    0x00CB,
    0x00CE,
    0x00CF,
    0x00D4,
    0x00D6,
    0x00DB,
    0x00DC,
    0x0159,
    0x010D,
    0x0161,
    0x017E,
    0x0111,
    0x0140,
    // 0xE0
    0x00C3,
    0x00C5,
    0x00C6,
    0x0152,
    0x0177,
    0x00DD,
    0x00D5,
    0x00D8,
    0x00DE,
    0x014A,
    0x0154,
    0x0106,
    0x015A,
    0x0179,
    0x0166,
    0x00F0,
    // 0xF0
    0x00E3,
    0x00E5,
    0x00E6,
    0x0153,
    0x0175,
    0x00FD,
    0x00F5,
    0x00F8,
    0x00FE,
    0x014B,
    0x0155,
    0x0107,
    0x015B,
    0x017A,
    0x0167,
    0x0000,
};

// Windows-1252 bytes 0x80 .. 0x9F (0: undefined).
constexpr uint32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The places where the lower half differs from ASCII.
struct Exception {
    uint8_t code;
    uint32_t codePoint;
};
constexpr Exception kLowerExceptions[] = {
    {0x24, 0x00A4},  // currency sign; the dollar sign is 0xAB
    {0x5E, 0x2015},  // horizontal bar
    {0x60, 0x2016},  // double vertical line
    {0x7E, 0x00AF},  // macron
};

uint32_t lowerHalf(uint8_t code)
{
    for (const Exception& e : kLowerExceptions) {
        if (e.code == code) return e.codePoint;
    }
    return code >= 0x20 && code < 0x7F ? code : 0;
}

}  // namespace

uint32_t unicodeOfRdsCharacter(uint8_t code)
{
    return code < 0x80 ? lowerHalf(code) : kUpperHalf[code - 0x80];
}

uint8_t rdsCharacterOf(uint32_t codePoint)
{
    if (codePoint == 0) return 0x20;
    for (uint32_t code = 0x20; code < 0x100; ++code) {
        if (unicodeOfRdsCharacter(static_cast<uint8_t>(code)) == codePoint) return static_cast<uint8_t>(code);
    }
    return 0x20;
}

int32_t readCharacter(const char* text, int32_t length, int32_t encoding, uint32_t* codePoint)
{
    if (length <= 0) {
        *codePoint = 0;
        return 0;
    }
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    if (encoding == kRdsRawCharacters) {
        *codePoint = lead;
        return 1;
    }
    if (encoding == kRdsWindows1252) {
        *codePoint = lead >= 0x80 && lead < 0xA0 ? kWindows1252[lead - 0x80] : lead;
        return 1;
    }
    // UTF-8.
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int32_t extra = 0;
    uint32_t value = 0;
    uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        *codePoint = kInvalid;
        return 1;
    }
    if (extra >= length) {
        *codePoint = kInvalid;
        return 1;
    }
    for (int32_t k = 1; k <= extra; ++k) {
        const uint8_t c = static_cast<uint8_t>(text[k]);
        if ((c & 0xC0) != 0x80) {
            *codePoint = kInvalid;
            return 1;
        }
        value = (value << 6) | (c & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        *codePoint = kInvalid;
        return 1;
    }
    *codePoint = value;
    return extra + 1;
}

uint8_t rdsCharacterFor(uint32_t codePoint, int32_t encoding)
{
    if (encoding == kRdsRawCharacters) return static_cast<uint8_t>(codePoint);
    if (codePoint == kInvalid || codePoint < 0x20) return 0x20;
    return rdsCharacterOf(codePoint);
}

int32_t copyUtf8Cut(const char* text, int32_t length, char* out, int32_t maxBytes)
{
    int32_t read = 0;
    int32_t written = 0;
    while (read < length && text[read] != 0) {
        uint32_t codePoint = 0;
        const int32_t taken = readCharacter(text + read, length - read, kRdsUtf8, &codePoint);
        if (codePoint == kInvalid || codePoint < 0x20) {
            if (written + 1 > maxBytes) break;
            out[written++] = ' ';
        } else {
            if (written + taken > maxBytes) break;
            for (int32_t k = 0; k < taken; ++k) out[written++] = text[read + k];
        }
        read += taken;
    }
    return written;
}

}  // namespace velorin
