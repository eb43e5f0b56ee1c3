// Bounded appending of JSON reply texts and the "value_text" fragment that
// every value parameter writes.
#pragma once

#include <cstddef>

namespace velorin {

class Parameter;
struct JsonReply;

// Appends as much of text as fits into capacity - 1 characters to the
// NUL-terminated buffer and keeps it terminated. Returns the new length.
size_t appendBounded(char* buffer, const char* text, size_t capacity);

// Appends text as the inside of a JSON string: quote, backslash and control
// characters are escaped (\" \\ \n \r \t \b \f, others as \u00XX). An escape is
// appended whole or not at all. Returns the new length.
size_t appendJsonEscaped(char* buffer, const char* text, size_t capacity);

// Convenience forms on a reply.
void jsonAppend(JsonReply& reply, const char* text);
void jsonAppendEscaped(JsonReply& reply, const char* text);

// Appends ", \"<key>\": \"<escaped text>\"".
void jsonAppendMember(JsonReply& reply, const char* key, const char* text);

// Appends ", \"value_text\": \"", the display text of the current value for the
// reply's view (escaped), and the closing quote.
void jsonValueText(Parameter& parameter, JsonReply& reply);

// The writers of the value families; all write the same fragment.
inline void jsonValueTextEnum(Parameter& p, JsonReply& r)
{
    jsonValueText(p, r);
}
inline void jsonValueTextBool(Parameter& p, JsonReply& r)
{
    jsonValueText(p, r);
}
inline void jsonValueTextFloat(Parameter& p, JsonReply& r)
{
    jsonValueText(p, r);
}
inline void jsonValueTextUnsigned(Parameter& p, JsonReply& r)
{
    jsonValueText(p, r);
}
inline void jsonValueTextText(Parameter& p, JsonReply& r)
{
    jsonValueText(p, r);
}
inline void jsonValueTextCurve(Parameter& p, JsonReply& r)
{
    jsonValueText(p, r);
}

}  // namespace velorin
