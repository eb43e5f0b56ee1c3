// The bit writer against the one-bit-at-a-time rule of the stream: every
// byte of the buffer and the position after each write must be the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/BitWriter.h"

namespace velorin {
namespace {

// The rule, one bit at a time: a byte is cleared when the first bit goes
// into it, each bit is ORed in from bit 7 down.
struct OneBitWriter {
    void write(uint64_t value, unsigned bits)
    {
        while (bits > 0) {
            --bits;
            if (bitPosition == 0) out[byteIndex] = 0;
            out[byteIndex] |= static_cast<uint8_t>(((value >> bits) & 1u) << (7 - bitPosition));
            if (++bitPosition == 8) {
                ++byteIndex;
                bitPosition = 0;
            }
        }
    }
    uint8_t* out;
    size_t byteIndex;
    unsigned bitPosition;
};

TEST(BitWriter, RunsGiveTheBitsOfOneBitAtATime)
{
    std::mt19937_64 random(17);
    // Resumed inside a byte of set bits, and from a byte boundary, over
    // buffers holding old bytes; widths from 0 to 64 (every one of them in
    // a quarter of the trials: the one-step writes up to 56 bits and the
    // runs above) with bits above the width set in the value.
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> expected(640), got(640);
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = got[i] = static_cast<uint8_t>(random());
        const size_t startByte = random() % 4;
        const unsigned startBit = trial % 3 == 0 ? 0u : static_cast<unsigned>(random() % 8);
        BitWriter writer;
        writer.resumeAt(got.data(), startByte, startBit);
        OneBitWriter plain{expected.data(), startByte, startBit};
        for (int w = 0; w < 60; ++w) {
            const unsigned bits = w % 13 == 0 ? 64u
                                              : static_cast<unsigned>(random() % (trial % 2        ? 12
                                                                                  : trial % 4 == 0 ? 65
                                                                                                   : 40));
            const uint64_t value = random();
            writer.write(value, bits);
            plain.write(value, bits);
            ASSERT_EQ(writer.byteIndex(), plain.byteIndex) << trial << ' ' << w;
            ASSERT_EQ(writer.bitPosition(), plain.bitPosition) << trial << ' ' << w;
        }
        ASSERT_EQ(got, expected) << trial;
    }
}

}  // namespace
}  // namespace velorin
