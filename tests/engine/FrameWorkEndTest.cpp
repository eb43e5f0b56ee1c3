// The end of a run announced to the framework: the blocks whose output
// would follow the last frame fed are not handed over, and every frame
// read before is the same as in a run that never said where it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "FrameWorkTestSupport.h"

namespace velorin {

using namespace frametest;

namespace {

struct EndCase {
    const char* name;
    int32_t lanes;
    int32_t tailHops;        // the tail: tailHops hops plus tailExtra frames
    int32_t tailExtra;       // may be negative
    int32_t announcedExtra;  // announced beyond the frames fed (a tail cut short)
    bool blockEntry;         // processFrames rather than processFrame
};

// Frames [t0, t0 + count) of the test signal through processFrames in
// pieces of up to 777 frames; outputs appended.
void runBlocks(FramePath& path, int64_t count, std::vector<float>* out)
{
    std::vector<float> piece;
    int64_t t = path.next;
    const int64_t end = path.next + count;
    while (t < end) {
        const int64_t n = std::min<int64_t>(777, end - t);
        piece.resize(static_cast<size_t>(2 * n));
        for (int64_t k = 0; k < n; ++k) {
            piece[2 * k] = path.signal(t + k, 0);
            piece[2 * k + 1] = path.signal(t + k, 1);
        }
        path.framework->processFrames(piece.data(), static_cast<int32_t>(n));
        out->insert(out->end(), piece.begin(), piece.end());
        t += n;
    }
    path.next = end;
}

}  // namespace

class FrameWorkEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(FrameWorkEnd, UnreadBlocksAreLeftOutAndTheOutputStays)
{
    const EndCase c = GetParam();
    const BlockParameters params = unityGeometry();
    const int32_t hop = params.ioLength - params.ioOverlap;
    const int64_t body = 20 * static_cast<int64_t>(hop) + 333;
    const int64_t tail = static_cast<int64_t>(c.tailHops) * hop + c.tailExtra;
    Watchdog watchdog(60.0, "framework end");

    std::vector<float> outputs[2];
    int64_t tailHandOvers = 0;
    for (int ending = 0; ending < 2; ++ending) {
        FramePath path(params, c.lanes);
        ASSERT_TRUE(path.framework && path.chain);
        FrameWork& fw = *path.framework;
        std::vector<float>& out = outputs[ending];
        auto feed = [&](int64_t count) {
            if (c.blockEntry)
                runBlocks(path, count, &out);
            else
                path.run(count, &out);
        };
        feed(body);
        const int64_t handedBefore = fw.threadedBlocksHanded;
        if (ending) fw.endAfterFrames(tail + c.announcedExtra);
        feed(tail);
        if (ending) {
            // Unread: a tail block followed by fewer than (lanes - 1)
            // hand-overs within the announced frames. Hand-overs come every
            // hop frames, the first of the tail hop - 333 frames into it;
            // those in the frames announced but not fed still count.
            int64_t afterTail = 0;
            for (int64_t q = hop - 333; q <= tail + c.announcedExtra; q += hop) afterTail += q > tail ? 1 : 0;
            const int64_t unread = std::min<int64_t>(
                tailHandOvers, std::max<int64_t>(std::max(c.lanes, 1) - 1 - afterTail, 0));
            EXPECT_EQ(fw.blocksLeftOut, unread);
            EXPECT_EQ(fw.threadedBlocksHanded - handedBefore, tailHandOvers - fw.blocksLeftOut);
        } else {
            tailHandOvers = fw.threadedBlocksHanded - handedBefore;
            EXPECT_EQ(fw.blocksLeftOut, 0);
        }
        // The stop neither waits for a block never handed nor hangs on the
        // collect step that would take it.
        path.framework->stop();
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    for (size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(outputs[0][i]), std::bit_cast<uint32_t>(outputs[1][i]))
            << "sample " << i << " of " << outputs[0].size();
}

INSTANTIATE_TEST_SUITE_P(Tails, FrameWorkEnd,
                         ::testing::Values(EndCase{"TwoLanesLongTail", 2, 6, 17, 0, false},
                                           EndCase{"ThreeLanesTailOfWholeHops", 3, 5, 0, 0, false},
                                           EndCase{"SevenLanesTailOneShortOfAHop", 7, 9, -1, 0, false},
                                           EndCase{"SevenLanesTailOnePastAHop", 7, 9, 1, 0, true},
                                           EndCase{"SevenLanesTailShorterThanTheRotation", 7, 3, 5, 0, true},
                                           EndCase{"FourLanesTailCutShort", 4, 8, 100, 1500, false},
                                           EndCase{"OneLaneNothingUnread", 1, 4, 3, 0, true},
                                           EndCase{"InlineNothingUnread", 0, 4, 3, 0, false}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace velorin
