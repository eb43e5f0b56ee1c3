// The entropy coders of the audio blocks, checked bit for bit on small
// blocks and against a decoder written from the stream format on many.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/BitstreamCheckerCodes.h"
#include "codec/CodecReports.h"
#include "codec/HuffmanCoder.h"
#include "tests/codec/ReferenceStreamDecoder.h"

namespace velorin {
namespace {

struct RecordingReports : CodecReports {
    void log(CodecLogLevel, const char* text) override { lines.push_back(text); }
    void statusEvent(int kind, const char* text) override
    {
        events.push_back(std::to_string(kind) + " " + text);
    }
    void reportMessage(CodecLogLevel, const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines, events;
};

std::string bitsOf(const HuffmanCode& c)
{
    std::string s;
    for (uint64_t i = c.length; i-- > 0;) s += ((c.code >> i) & 1) ? '1' : '0';
    return s;
}

TEST(HuffmanCoder, GroupWeightsInterpolateBetweenNeighbourLevels)
{
    struct Case {
        int32_t c, previous, next, width;
        std::vector<int32_t> weights;
    };
    const Case cases[] = {
        {2000, 3000, 1000, 3, {2500, 1750, 1500}},
        {2000, 3000, 1000, 2, {2500, 1500}},  // two symbols: the start and end levels
        {2000, 3000, 1000, 1, {2000}},
        {2000, 0, 0, 3, {1000, 1500, 1000}},  // an isolated group peaks in its middle
        {0, 0, 0, 2, {1, 1}},                 // a weight of 0 becomes 1
    };
    for (const Case& c : cases) {
        int32_t weights[8] = {};
        interpolatedGroupWeights(c.c, c.previous, c.next, c.width, weights);
        EXPECT_EQ(std::vector<int32_t>(weights, weights + c.width), c.weights) << c.c << ' ' << c.width;
    }
}

TEST(HuffmanCoder, GroupsGrowLikeFibonacciAndEndAtBin254)
{
    const HistogramGroups groups = HistogramGroups::forGroupingLength(64);  // n = 2
    const int starts[] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
    ASSERT_EQ(groups.count, 13);
    for (int g = 0; g < 13; ++g) EXPECT_EQ(groups.start[g], starts[g]) << g;
    EXPECT_EQ(groups.start[12] + groups.width[12], 255);
    // 320 kbit/s: n = 3 one-bin groups after group 0; negative lengths count as 0.
    EXPECT_EQ(HistogramGroups::forGroupingLength(320).width[3], 1);
    EXPECT_EQ(HistogramGroups::forGroupingLength(320).width[4], 2);
    EXPECT_EQ(HistogramGroups::forGroupingLength(-5).count, 13);
}

TEST(HuffmanCoder, AllZeroBlockCodesTheRunAndSymbolZeroInOneBitEach)
{
    HuffmanCoder coder;
    const int32_t zeros[7] = {};
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    // Header 0 (8 bits), group 0 scaled to 7, escape 0; then a run of 5
    // ("0" and tail "0") and two single zeros ("1", "1").
    ASSERT_EQ(coder.encode(zeros, 7, out, sizeof out, 320, 2), 3u);
    EXPECT_EQ(bitsOf(coder.code(HuffmanCoder::kZeroRun)), "0");
    EXPECT_EQ(bitsOf(coder.code(0)), "1");
    EXPECT_EQ(coder.code(255).length, 0u);
    EXPECT_EQ(coder.code(-255).length, 0u);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xE0);
    EXPECT_EQ(out[2], 0xC0);
    EXPECT_EQ(out[3], 0xEE);  // nothing written past the section
}

TEST(HuffmanCoder, ZeroRunsTakeTheLargestFibonacciLength)
{
    struct Case {
        uint64_t zeros;
        uint32_t length;
        int position;
    };
    for (const Case& c : {Case{5, 5, 3}, Case{7, 5, 3}, Case{8, 8, 4}, Case{12, 8, 4}, Case{13, 13, 5},
                          Case{2040, 1597, 15}}) {
        const ZeroRun run = largestZeroRun(c.zeros);
        EXPECT_EQ(run.length, c.length) << c.zeros;
        EXPECT_EQ(run.position, c.position) << c.zeros;
    }
}

TEST(HuffmanCoder, LargeMagnitudesEscapeWithTheirLowBits)
{
    HuffmanCoder coder;
    coder.escapeWidth = 9;
    std::vector<int32_t> values = {300, -300, 1, 0, 0, 2, -1, 0, 1, 1};
    uint8_t out[64];
    const size_t size = coder.encode(values.data(), values.size(), out, sizeof out, 320, 3);
    ASSERT_GT(size, 0u);
    EXPECT_GT(coder.code(255).length, 0u);
    EXPECT_GT(coder.code(-255).length, 0u);
    EXPECT_EQ(reference::decodeWide(out, size, values.size(), 320, 3, 9), values);
    // Only the low R bits of a magnitude travel.
    coder.escapeWidth = 8;
    const size_t shortSize = coder.encode(values.data(), values.size(), out, sizeof out, 320, 3);
    std::vector<int32_t> expected = values;
    expected[0] = 300 & 255;
    expected[1] = -(300 & 255);
    EXPECT_EQ(reference::decodeWide(out, shortSize, values.size(), 320, 3, 8), expected);
}

TEST(HuffmanCoder, CountFieldsAreThreeBitsUpToVersionTwoAndFourFromThree)
{
    std::vector<int32_t> values(200, 0);
    values[0] = 1;  // group 1 holds one count, group 0 the rest
    for (int version : {1, 2, 3}) {
        HuffmanCoder coder;
        uint8_t out[128];
        const size_t size = coder.encode(values.data(), values.size(), out, sizeof out, 320, version);
        ASSERT_GT(size, 0u);
        reference::BitReader reader(out, size);
        EXPECT_EQ(reader.read(8), 1u);  // G
        const unsigned w = version >= 3 ? 4 : 3;
        EXPECT_EQ(reader.read(w), version >= 3 ? 15u : 7u);  // the top count scales to the field's maximum
        EXPECT_EQ(reader.read(w), 1u);                       // a count of 1 stays at least 1
        EXPECT_EQ(reader.read(w), 0u);                       // no escapes
        EXPECT_EQ(reference::decodeWide(out, size, values.size(), 320, version, 8), values);
    }
}

std::vector<int32_t> laplacianBlock(std::mt19937& random, size_t count, double scale, double zeroRunChance)
{
    std::exponential_distribution<double> magnitude(1.0 / scale);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<int32_t> values;
    while (values.size() < count) {
        if (unit(random) < zeroRunChance) {
            values.insert(values.end(), static_cast<size_t>(unit(random) * 40), 0);
            continue;
        }
        int32_t v = static_cast<int32_t>(std::lround(magnitude(random)));
        if (unit(random) < 0.01) v = 255 + static_cast<int32_t>(unit(random) * 3000);
        values.push_back(unit(random) < 0.5 ? -v : v);
    }
    values.resize(count);
    return values;
}

TEST(HuffmanCoder, ReferenceDecoderRecoversEveryValueOfVariedBlocks)
{
    std::mt19937 random(53);
    HuffmanCoder coder;
    coder.escapeWidth = 12;
    std::vector<uint8_t> out(16384);
    int blocks = 0;
    for (double scale : {0.2, 1.0, 4.0, 30.0, 150.0})
        for (double runs : {0.0, 0.05, 0.3})
            for (int32_t grouping : {64, 320, 640, 4000})
                for (int version : {1, 2, 3}) {
                    const auto values = laplacianBlock(random, 2040, scale, runs);
                    const size_t size = coder.encode(values.data(), values.size(), out.data(), out.size(),
                                                     grouping, version);
                    ASSERT_GT(size, 0u);
                    size_t bits = 0;
                    ASSERT_EQ(
                        reference::decodeWide(out.data(), size, values.size(), grouping, version, 12, &bits),
                        values)
                        << scale << ' ' << runs << ' ' << grouping << ' ' << version;
                    EXPECT_EQ((bits + 7) / 8, size);
                    ++blocks;
                }
    EXPECT_EQ(blocks, 180);
}

// The bytes of the varied blocks, whole buffers after each block (the
// bits past the end of the last byte included), hashed: the value is that
// of the coder writing through its member writer one run at a time, so a
// change in how the bits are written shows here whatever the decoder says.
TEST(HuffmanCoder, VariedBlocksKeepTheirBytes)
{
    std::mt19937 random(53);
    HuffmanCoder coder;
    coder.escapeWidth = 12;
    std::vector<uint8_t> out(16384, 0xA5);
    uint64_t hash = 1469598103934665603u;
    for (double scale : {0.2, 1.0, 4.0, 30.0, 150.0})
        for (double runs : {0.0, 0.05, 0.3})
            for (int32_t grouping : {64, 320, 640, 4000})
                for (int version : {1, 2, 3}) {
                    const auto values = laplacianBlock(random, 2040, scale, runs);
                    const size_t size = coder.encode(values.data(), values.size(), out.data(), out.size(),
                                                     grouping, version);
                    hash = (hash ^ size) * 1099511628211u;
                    for (uint8_t b : out) hash = (hash ^ b) * 1099511628211u;
                }
    EXPECT_EQ(hash, 14313394122656612802u);
}

TEST(HuffmanCoder, BlockThatDoesNotFitFailsWithoutWritingPastTheRoom)
{
    RecordingReports reports;
    HuffmanCoder coder(&reports);
    std::mt19937 random(7);
    const auto values = laplacianBlock(random, 2040, 30.0, 0.0);
    std::vector<uint8_t> out(300, 0xEE);
    EXPECT_EQ(coder.encode(values.data(), values.size(), out.data(), 200, 320, 3), 0u);
    for (size_t i = 200; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    ASSERT_EQ(reports.events.size(), 1u);
    EXPECT_EQ(reports.events[0], "2 Bitstream error - decoding failed. Check the loglog for details");
    EXPECT_EQ(reports.lines.back(), "Failed to encode symbol");
}

TEST(CompactHuffmanCoder, RangeFollowsTheBitRate)
{
    CompactHuffmanCoder coder;
    for (auto [rate, range] : {std::pair{320, 16}, {64, 1}, {128, 2}, {192, 4}, {0, 1}}) {
        coder.configure(rate, 8);
        EXPECT_EQ(coder.range(), range) << rate;
    }
}

TEST(CompactHuffmanCoder, ReferenceDecoderRecoversEveryValue)
{
    std::mt19937 random(11);
    std::vector<uint8_t> out(16384);
    for (int32_t rate : {64, 192, 320, 448})
        for (double scale : {0.3, 2.0, 8.0, 40.0}) {
            CompactHuffmanCoder coder;
            coder.configure(rate, 12);
            const auto values = laplacianBlock(random, 2040, scale, 0.02);
            const size_t size = coder.encode(values.data(), values.size(), out.data(), out.size());
            ASSERT_GT(size, 0u) << rate << ' ' << scale;
            size_t bits = 0;
            ASSERT_EQ(reference::decodeCompact(out.data(), size, values.size(), coder.range(), 12, &bits),
                      values)
                << rate << ' ' << scale;
            EXPECT_EQ((bits + 7) / 8, size);
        }
}

TEST(CompactHuffmanCoder, HistogramOfOnlyLargeMagnitudesHasOneEntry)
{
    CompactHuffmanCoder coder;
    coder.configure(320, 12);
    const std::vector<int32_t> values = {20, -17, 300, 16, -40};
    uint8_t out[64];
    const size_t size = coder.encode(values.data(), values.size(), out, sizeof out);
    ASSERT_GT(size, 0u);
    reference::BitReader reader(out, size);
    EXPECT_EQ(reader.read(4), 0u);  // n - 1
    EXPECT_EQ(reader.read(4), 0u);  // magnitude 0 never seen
    EXPECT_EQ(reference::decodeCompact(out, size, values.size(), 16, 12), values);
}

TEST(CompactHuffmanCoder, BlockThatDoesNotFitFailsInsteadOfWritingPastTheRoom)
{
    RecordingReports reports;
    CompactHuffmanCoder coder(&reports);
    coder.configure(320, 12);
    std::mt19937 random(3);
    const auto values = laplacianBlock(random, 2040, 40.0, 0.0);
    std::vector<uint8_t> out(4096, 0xEE);
    EXPECT_EQ(coder.encode(values.data(), values.size(), out.data(), 100), 0u);
    for (size_t i = 100; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    EXPECT_EQ(reports.lines.back(), "Failed to encode symbol");
    EXPECT_EQ(reports.events.size(), 1u);
}

TEST(CompactHuffmanCoder, RangeTooWideForTheListFailsEveryBlock)
{
    RecordingReports reports;
    CompactHuffmanCoder coder(&reports);
    coder.setRange(256);
    const int32_t values[3] = {0, 1, -1};
    uint8_t out[64];
    EXPECT_EQ(coder.encode(values, 3, out, sizeof out), 0u);
    EXPECT_EQ(reports.lines.back(), "Failed to write histogram, discarding data blok");
    coder.setRange(128);  // 259 leaves still fit
    EXPECT_GT(coder.encode(values, 3, out, sizeof out), 0u);
}

TEST(BitstreamCheckerCodes, WalkGivesLeftZeroRightOneMostSignificantFirst)
{
    CodeEntry table[16] = {};
    BitstreamCheckerCodes checker(table, 8);

    CodeTreeNode single{nullptr, nullptr, 3};
    checker.assignCodes(&single, {0, 0});
    EXPECT_EQ(table[11].length, 0u);
    EXPECT_EQ(single.isLeaf, 1);

    // Root: left = (left leaf -2, right = (left leaf 5, right leaf 1)), right leaf 0.
    CodeTreeNode a{nullptr, nullptr, -2}, b{nullptr, nullptr, 5}, c{nullptr, nullptr, 1},
        d{nullptr, nullptr, 0};
    CodeTreeNode inner{&b, &c}, left{&a, &inner}, root{&left, &d};
    checker.assignCodes(&root, {0, 0});
    EXPECT_EQ(table[8 - 2].code, 0u);
    EXPECT_EQ(table[8 - 2].length, 2u);
    EXPECT_EQ(table[8 + 5].code, 2u);  // left, right, left: 010
    EXPECT_EQ(table[8 + 5].length, 3u);
    EXPECT_EQ(table[8 + 1].code, 3u);
    EXPECT_EQ(table[8 + 0].code, 1u);
    EXPECT_EQ(table[8 + 0].length, 1u);
    EXPECT_EQ(left.isLeaf, 0);
    EXPECT_EQ(b.code, 2u);
}

}  // namespace
}  // namespace velorin
