#include "params/JsonText.h"

#include <cstdio>
#include <cstring>

#include "model/Parameter.h"

namespace velorin {

size_t appendBounded(char* buffer, const char* text, size_t capacity)
{
    if (!buffer || capacity == 0) return 0;
    size_t length = strnlen(buffer, capacity - 1);
    buffer[length] = 0;
    if (!text) return length;
    size_t room = capacity - 1 - length;
    size_t n = strnlen(text, room);
    std::memcpy(buffer + length, text, n);
    length += n;
    buffer[length] = 0;
    return length;
}

size_t appendJsonEscaped(char* buffer, const char* text, size_t capacity)
{
    if (!buffer || capacity == 0) return 0;
    size_t length = strnlen(buffer, capacity - 1);
    buffer[length] = 0;
    if (!text) return length;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s) {
        char escape[8];
        size_t n;
        switch (*s) {
        case '"':
            std::memcpy(escape, "\\\"", 2);
            n = 2;
            break;
        case '\\':
            std::memcpy(escape, "\\\\", 2);
            n = 2;
            break;
        case '\n':
            std::memcpy(escape, "\\n", 2);
            n = 2;
            break;
        case '\r':
            std::memcpy(escape, "\\r", 2);
            n = 2;
            break;
        case '\t':
            std::memcpy(escape, "\\t", 2);
            n = 2;
            break;
        case '\b':
            std::memcpy(escape, "\\b", 2);
            n = 2;
            break;
        case '\f':
            std::memcpy(escape, "\\f", 2);
            n = 2;
            break;
        default:
            if (*s < 0x20) {
                std::snprintf(escape, sizeof escape, "\\u%04x", *s);
                n = 6;
            } else {
                escape[0] = static_cast<char>(*s);
                n = 1;
            }
        }
        if (length + n > capacity - 1) break;
        std::memcpy(buffer + length, escape, n);
        length += n;
    }
    buffer[length] = 0;
    return length;
}

void jsonAppend(JsonReply& reply, const char* text)
{
    appendBounded(reply.buffer, text, reply.capacity);
}

void jsonAppendEscaped(JsonReply& reply, const char* text)
{
    appendJsonEscaped(reply.buffer, text, reply.capacity);
}

void jsonAppendMember(JsonReply& reply, const char* key, const char* text)
{
    jsonAppend(reply, ", \"");
    jsonAppendEscaped(reply, key);
    jsonAppend(reply, "\": \"");
    jsonAppendEscaped(reply, text);
    jsonAppend(reply, "\"");
}

void jsonValueText(Parameter& parameter, JsonReply& reply)
{
    jsonAppend(reply, ", \"value_text\": \"");
    jsonAppendEscaped(reply, parameter.displayText(reply.view, ValueCopy::Current));
    jsonAppend(reply, "\"");
}

}  // namespace velorin
