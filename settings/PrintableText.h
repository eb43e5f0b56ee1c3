// Texts from files shown in messages on a terminal: control bytes, bytes
// that are not UTF-8 and the C1 control characters are escaped, so a binary
// file cannot send escape sequences to the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velorin {

// text with printable ASCII and well-formed UTF-8 characters (from U+00A0)
// as they are, a backslash doubled and every other byte as \xNN; at most
// maxBytes bytes of text are shown, a cut text ends with "...".
std::string printableText(std::string_view text, size_t maxBytes = 200);

}  // namespace velorin
