#include "params/TextBuffer.h"

#include <cstring>

namespace velorin {

size_t copyTextBounded(char* dest, size_t maxLength, const char* text)
{
    size_t i = 0;
    if (text) {
        for (; text[i]; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            size_t further = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (i + further >= maxLength) break;
            dest[i] = text[i];
        }
    }
    std::memset(dest + i, 0, maxLength + 1 - i);
    return i;
}

void copyBounded(char* dest, size_t capacity, const char* text)
{
    if (capacity == 0) return;
    size_t n = text ? strnlen(text, capacity - 1) : 0;
    if (n) std::memcpy(dest, text, n);
    dest[n] = 0;
}

}  // namespace velorin
