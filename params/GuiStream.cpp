#include "params/GuiStream.h"

#include <cstring>

namespace velorin {

void GuiStream::writeText(const char* text, size_t maxLength)
{
    if (maxLength > kMaxTextLength) maxLength = kMaxTextLength;
    size_t length = text ? strnlen(text, maxLength) : 0;
    writeWord(static_cast<uint16_t>(length));
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length; i += 2) {
        uint16_t high = s[i];
        uint16_t low = i + 1 < length ? s[i + 1] : 0;
        writeWord(static_cast<uint16_t>((high << 8) | low));
    }
}

}  // namespace velorin
