#include "settings/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace velorin {

namespace {

// The length of the well-formed UTF-8 character at text[at] that is not a
// C1 control (U+0080 .. U+009F); 0 when there is none.
size_t printableUtf8Length(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t c = byte(at + i);
        if ((c & 0xC0) != 0x80) return 0;
        code = code << 6 | (c & 0x3Fu);
    }
    // Overlong forms, surrogates, beyond U+10FFFF and the C1 controls.
    const uint32_t least = length == 2 ? 0x80 : (length == 3 ? 0x800 : 0x10000);
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code < 0xA0) return 0;
    return length;
}

}  // namespace

std::string printableText(std::string_view text, size_t maxBytes)
{
    std::string out;
    size_t at = 0;
    while (at < text.size() && at < maxBytes) {
        const auto c = static_cast<uint8_t>(text[at]);
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\') out += '\\';
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        const size_t length = c >= 0x80 ? printableUtf8Length(text, at) : 0;
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
        ++at;
    }
    if (at < text.size()) out += "...";
    return out;
}

}  // namespace velorin
