// An owned text of a fixed maximum length, the storage of one value copy of
// the text family.
#pragma once

#include <cstddef>
#include <memory>

namespace velorin {

// Copies text into a buffer of maxLength + 1 bytes: byte by byte, stopping at
// its end or before a UTF-8 sequence that would reach maxLength (a lead byte of
// 0xC0 or more needs 1 further byte, 0xE0 or more 2, 0xF0 or more 3); the rest
// of the buffer is cleared. Returns the number of bytes copied.
size_t copyTextBounded(char* dest, size_t maxLength, const char* text);

// Copies at most capacity - 1 bytes of text (null counts as empty) into dest
// and ends the copy; the rest of dest stays as it was.
void copyBounded(char* dest, size_t capacity, const char* text);

class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(size_t maxLength) { resize(maxLength); }

    void resize(size_t maxLength)
    {
        maxLength_ = maxLength;
        data_ = std::make_unique<char[]>(maxLength + 1);
    }
    void assign(const char* text)
    {
        if (data_) copyTextBounded(data_.get(), maxLength_, text);
    }
    const char* c_str() const { return data_ ? data_.get() : ""; }
    size_t maxLength() const { return maxLength_; }

private:
    std::unique_ptr<char[]> data_;
    size_t maxLength_ = 0;
};

}  // namespace velorin
