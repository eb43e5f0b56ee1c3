// The STFT limiter's segment energies eight whole segments a step against
// four, bit for bit: the energies and the detection tail after every block
// of two limiters fed the same blocks of music-a, with and without the mid
// and side power, below and above overlaps where eight segments fit on one
// side or only four, without tables, and with NaN, infinities, -0 and
// subnormal samples in segments of both halves of a step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/LaneTestSupport.h"
#include "modules/ModuleTestSupport.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/spectral/StftLimiterState.h"

namespace velorin {
namespace {

TEST(StftLimiterSegments, EightSegmentStepIsTheFourSegmentStep)
{
    if (!useWideSegmentEnergies(true)) GTEST_SKIP() << "no 256-bit registers";
    moduletest::Lane lane;
    const std::vector<std::vector<float>> music = loopedPlanarMusic(1.0f, 4096 * 6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {nan, -nan, INFINITY, -INFINITY, -0.0f, 1.0e-41f, -1.0e-40f, 3.0e38f};
    struct Case {
        int32_t length, overlap;
        bool tables;
    };
    int32_t compared = 0;
    for (const Case& c : {Case{4096, 2048, true}, Case{4096, 1024, true}, Case{4096, 3072, true},
                          Case{4096, 2048, false}, Case{2048, 1024, true}}) {
        for (const bool midSide : {false, true}) {
            for (const bool awkward : {false, true}) {
                const AnalysisTableSpec& spec = lane.geometry(c.length, c.overlap, 44100.0f, c.tables);
                AlignedPtr<StftLimiter> four = makeAligned<StftLimiter>();
                AlignedPtr<StftLimiter> eight = makeAligned<StftLimiter>();
                four->options().midSideAnalysis = midSide ? 1 : 0;
                eight->options().midSideAnalysis = midSide ? 1 : 0;
                std::vector<float> in(2 * static_cast<size_t>(c.length));
                for (int32_t b = 0; b < 5; ++b) {
                    for (int32_t k = 0; k < c.length; ++k) {
                        in[2 * k] = music[0][b * 2048 + k];
                        in[2 * k + 1] = music[1][b * 2048 + k];
                    }
                    if (awkward) {
                        // Segments 1 and 6 (one in each half of a step), another
                        // value each block.
                        in[2 * (256 + 17 * b) + b % 2] = specials[b];
                        in[2 * (1536 + 31 * b) + (b + 1) % 2] = specials[b + 3];
                    }
                    useWideSegmentEnergies(false);
                    four->measure(spec, in.data(), c.length);
                    useWideSegmentEnergies(true);
                    eight->measure(spec, in.data(), c.length);
                    ASSERT_EQ(0, std::memcmp(LimiterState::blockSegmentEnergy(*four),
                                             LimiterState::blockSegmentEnergy(*eight),
                                             sizeof(LimiterState::blockSegmentEnergy(*four))))
                        << c.length << "/" << c.overlap << (c.tables ? "" : " plain")
                        << (midSide ? " mid-side" : "") << (awkward ? " awkward" : "") << " block " << b;
                    ASSERT_EQ(0, std::memcmp(LimiterState::analysisBuffer(*four),
                                             LimiterState::analysisBuffer(*eight),
                                             sizeof(LimiterState::analysisBuffer(*four))))
                        << c.length << "/" << c.overlap << " block " << b;
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 5 * 2 * 2 * 5);
}

}  // namespace
}  // namespace velorin
