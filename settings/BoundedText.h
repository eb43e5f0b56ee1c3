// Copies into fixed-size character arrays, cut to the array.
#pragma once

#include <cstddef>
#include <string_view>

namespace velorin {

// The number of bytes of text that fit into maxBytes without splitting a UTF-8
// character: text.size() when it fits, else maxBytes moved back to the start
// of the character it would cut.
size_t utf8FitLength(std::string_view text, size_t maxBytes);

// Copies text into dest (capacity bytes including the terminator), cut at a
// character boundary to capacity - 1 bytes. Nothing happens for capacity 0.
// True when the whole text fitted.
bool copyBounded(char* dest, size_t capacity, std::string_view text);

}  // namespace velorin
