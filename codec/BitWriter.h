// The one bit writer of the codec stream: values most significant bit first,
// each byte filled from bit 7 down to bit 0 and cleared when the writer first
// writes into it. Callers check the room (fits) before they write; the
// writer itself never checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

class BitWriter {
public:
    void reset(uint8_t* out)
    {
        out_ = out;
        byteIndex_ = 0;
        bitPosition_ = 0;
    }

    // Continues inside a byte whose top bits are already used (kept as they
    // are).
    void resumeAt(uint8_t* out, size_t byteIndex, unsigned bitPosition)
    {
        out_ = out;
        byteIndex_ = byteIndex;
        bitPosition_ = bitPosition;
    }

    // The low bits bits of value, the highest first. Up to 56 bits (every
    // code and escape of the coders) go in one step: the bits placed in a
    // word from the position on, the current byte ORed with the first
    // byte of it (cleared first at a byte boundary), the bytes after it
    // stored. Wider writes go in runs of up to the rest of the byte, each
    // run ORed in where its bits one at a time would have gone.
    void write(uint64_t value, unsigned bits)
    {
        if (bits == 0) return;
        if (bits <= 56) {
            const unsigned end = bitPosition_ + bits;  // 1 to 63
            const uint64_t word = (value & ((uint64_t{1} << bits) - 1u)) << (64 - end);
            uint8_t* const p = out_ + byteIndex_;
            const uint8_t first = static_cast<uint8_t>(word >> 56);
            p[0] = bitPosition_ == 0 ? first : static_cast<uint8_t>(p[0] | first);
            const unsigned touched = (end + 7) / 8;
            for (unsigned k = 1; k < touched; ++k) p[k] = static_cast<uint8_t>(word >> (56 - 8 * k));
            byteIndex_ += end / 8;
            bitPosition_ = end % 8;
            return;
        }
        while (bits > 0) {
            if (bitPosition_ == 0) out_[byteIndex_] = 0;
            const unsigned room = 8 - bitPosition_;
            const unsigned take = bits < room ? bits : room;
            bits -= take;
            const unsigned run = static_cast<unsigned>(value >> bits) & ((1u << take) - 1u);
            out_[byteIndex_] |= static_cast<uint8_t>(run << (room - take));
            bitPosition_ += take;
            if (bitPosition_ == 8) {
                ++byteIndex_;
                bitPosition_ = 0;
            }
        }
    }

    // The room test of the coders: the byte that the bit after the write
    // would fall into must lie inside the capacity.
    bool fits(uint64_t bits, size_t capacity) const
    {
        return (8 * static_cast<uint64_t>(byteIndex_) + bitPosition_ + bits) / 8 < capacity;
    }

    size_t size() const { return byteIndex_ + (bitPosition_ != 0 ? 1 : 0); }
    uint64_t bitCount() const { return 8 * static_cast<uint64_t>(byteIndex_) + bitPosition_; }
    size_t byteIndex() const { return byteIndex_; }
    unsigned bitPosition() const { return bitPosition_; }

private:
    uint8_t* out_ = nullptr;
    size_t byteIndex_ = 0;
    unsigned bitPosition_ = 0;
};

}  // namespace velorin
