#include "settings/BoundedText.h"

#include <cstring>

namespace velorin {

size_t utf8FitLength(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return text.size();
    size_t n = maxBytes;
    // Continuation bytes are 10xxxxxx: step back to the lead byte of the
    // character that would be cut (at most three steps for valid text).
    size_t steps = 0;
    while (n > 0 && steps < 3 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
        ++steps;
    }
    if ((static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        return maxBytes;  // not UTF-8: cut at the byte limit
    return n;
}

bool copyBounded(char* dest, size_t capacity, std::string_view text)
{
    if (capacity == 0) return text.empty();
    size_t n = utf8FitLength(text, capacity - 1);
    if (n) std::memmove(dest, text.data(), n);
    dest[n] = 0;
    return n == text.size();
}

}  // namespace velorin
