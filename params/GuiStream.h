// The 16-bit GUI update stream of the binary widget protocol: a word array
// with a running index, and the request's view and refresh options.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

class CanvasSet;
struct GraphWorkspace;

struct GuiStream {
    static constexpr size_t kMaxTextLength = 8192;

    uint16_t* words = nullptr;
    size_t capacity = 0;  // words available
    size_t index = 0;     // next word
    int view = 0;
    uint8_t fullRefresh = 0;
    uint8_t options[6] = {};
    // The request's canvases (graph displays); null for none.
    const CanvasSet* canvases = nullptr;
    // The graph workspace the displays draw in; null: the process-wide one.
    GraphWorkspace* graphs = nullptr;

    // Words past the capacity are dropped (the index still counts them).
    void writeWord(uint16_t w)
    {
        if (index < capacity) words[index] = w;
        ++index;
    }
    // Low 16 bits first.
    void writeInt32(int32_t v)
    {
        uint32_t u = static_cast<uint32_t>(v);
        writeWord(static_cast<uint16_t>(u & 0xFFFFu));
        writeWord(static_cast<uint16_t>(u >> 16));
    }
    // One length word (bytes, at most maxLength and 8,192) and the bytes in
    // pairs, the first of a pair in the high byte; an odd last byte pairs with 0.
    void writeText(const char* text, size_t maxLength = kMaxTextLength);
};

}  // namespace velorin
