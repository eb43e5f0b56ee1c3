// Fixed-point text of a number as printf's "%.<precision>f" writes it.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>

namespace velorin {

// Writes printf's "%.<precision>f" of value to dest, cut to capacity - 1
// characters and terminated as snprintf cuts it (nothing for capacity 0),
// and returns the characters written. std::to_chars's fixed form is
// printf's in the "C" locale (the program keeps the default rounding), so
// only the format's parsing is saved; a value's text is at most 330
// characters at precision 9 (nan and inf included).
inline size_t fixedText(char* dest, size_t capacity, double value, int precision)
{
    if (capacity == 0) return 0;
    char text[352];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision).ptr;
    const size_t length = static_cast<size_t>(end - text);
    const size_t n = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(dest, text, n);
    dest[n] = '\0';
    return n;
}

}  // namespace velorin
