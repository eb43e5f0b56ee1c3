#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "dsp/RmsHistory.h"

namespace velorin {

// A run of samples in chunks gives the history of the same samples one by
// one, bit for bit: chunks that end inside a block, exactly on its end and
// span several blocks, values past both clamps, -0 and NaN, and a rate
// change that restarts the ring between two chunks.
TEST(RmsHistory, ChunksGiveTheOneByOneHistory)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 9000.0f);
    std::vector<float> x(9000);
    for (float& v : x) v = noise(random);
    x[10] = 40000.0f;
    x[11] = -50000.0f;
    x[12] = -0.0f;
    x[13] = NAN;
    x[1023] = INFINITY;
    x[1024] = -INFINITY;
    const int32_t chunks[] = {1, 1022, 1, 1024, 3000, 0, 7, 2048, 1, 1896};

    auto single = std::make_unique<RmsHistory>();
    auto chunked = std::make_unique<RmsHistory>();
    single->setRate(48000.0f);
    chunked->setRate(48000.0f);
    size_t at = 0;
    int32_t round = 0;
    for (const int32_t n : chunks) {
        if (round++ == 6) {
            single->setRate(44100.0f);
            chunked->setRate(44100.0f);
        }
        for (int32_t j = 0; j < n; ++j) single->addSample(x[at + j]);
        chunked->addSamples(x.data() + at, n);
        at += static_cast<size_t>(n);
        float fillSingle = 0.0f;
        float fillChunked = 0.0f;
        const float a = single->read(&fillSingle);
        const float b = chunked->read(&fillChunked);
        ASSERT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b)) << "after " << at << " samples";
        ASSERT_EQ(std::bit_cast<uint32_t>(fillSingle), std::bit_cast<uint32_t>(fillChunked));
        ASSERT_EQ(single->filledBlocks(), chunked->filledBlocks());
    }
    ASSERT_EQ(at, x.size());
    EXPECT_EQ(chunked->filledBlocks(), 4);  // the restart at sample 5,120 keeps its block, then three more
    // The block now being summed: one more sample each closes it the same way.
    const int32_t left = 1024 - static_cast<int32_t>(x.size() % 1024);
    std::vector<float> tail(static_cast<size_t>(left), 123.0f);
    for (float v : tail) single->addSample(v);
    chunked->addSamples(tail.data(), left);
    EXPECT_EQ(single->filledBlocks(), 5);
    EXPECT_EQ(std::bit_cast<uint32_t>(single->read(nullptr)),
              std::bit_cast<uint32_t>(chunked->read(nullptr)));
}

}  // namespace velorin
