// The live meter's two converters in pairs (each tap's weight formed once
// for both channels) against the converters one at a time: every output bit
// for bit, and the meter fed through both entries in the same state.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dsp/LoudnessMeter.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

struct MeterDeleter {
    void operator()(LoudnessMeter* m) const { LoudnessMeter::destroy(m); }
};
using MeterPtr = std::unique_ptr<LoudnessMeter, MeterDeleter>;

MeterPtr liveMeterAt(float rate)
{
    MeterPtr m(LoudnessMeter::createLive());
    if (!m) return m;
    LoudnessMeter::setSampleRate(m->resampler(0), LoudnessMeter::kLiveHalfWidthBase, true, rate);
    LoudnessMeter::setSampleRate(m->resampler(1), LoudnessMeter::kLiveHalfWidthBase, false, rate);
    return m;
}

// Music from the test data, both channels, with awkward values laid over
// it: NaN of two payloads one sample apart, infinities of both signs, -0,
// subnormals and a run of +0. Longer than the converters' ring (32,768).
std::vector<float> awkwardMusic()
{
    std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    music.resize(2 * 40000, 0.0f);
    for (size_t f = 0; f < 40000; ++f) {
        float* x = &music[2 * f];
        if (f % 1013 == 7) x[0] = -0.0f;
        if (f % 887 == 3) x[1] = std::bit_cast<float>(0x00000321u);  // subnormal
        if (f % 1601 == 9) x[0] = -std::bit_cast<float>(0x00700000u);
        if (f >= 12000 && f < 12050) x[0] = x[1] = 0.0f;
    }
    music[2 * 30000] = std::bit_cast<float>(0x7fc00011u);
    music[2 * 30001] = std::bit_cast<float>(0xffc00022u);
    music[2 * 33000 + 1] = std::numeric_limits<float>::infinity();
    music[2 * 35000 + 1] = -std::numeric_limits<float>::infinity();
    return music;
}

// Rates from 8 kHz (six outputs a sample, past the pairs the entry keeps)
// to 176.4 kHz (31 taps), both forms of the taps.
TEST(LoudnessPair, PairedOutputsHaveTheBitsOfTheConvertersOneAtATime)
{
    const std::vector<float> x = awkwardMusic();
    const bool wideRuns = useWideResamplerTaps(true);
    for (const bool wide : {true, false}) {
        if (wide && !wideRuns) continue;
        useWideResamplerTaps(wide);
        for (const float rate : {44100.0f, 32000.0f, 8000.0f, 24000.0f, 96000.0f, 176400.0f}) {
            SCOPED_TRACE(testing::Message() << rate << (wide ? " wide" : " one tap"));
            MeterPtr single = liveMeterAt(rate);
            MeterPtr paired = liveMeterAt(rate);
            ASSERT_TRUE(single && paired);
            LoudnessResampler& s0 = *single->resampler(0);
            LoudnessResampler& s1 = *single->resampler(1);
            LoudnessResampler& p0 = *paired->resampler(0);
            LoudnessResampler& p1 = *paired->resampler(1);
            std::vector<uint32_t> want[2], got[2];
            for (size_t f = 0; f < x.size() / 2; ++f) {
                s0.process(x[2 * f], [&](float y) { want[0].push_back(std::bit_cast<uint32_t>(y)); });
                s1.process(x[2 * f + 1], [&](float y) { want[1].push_back(std::bit_cast<uint32_t>(y)); });
                ASSERT_TRUE(LoudnessResampler::inStep(p0, p1));
                p0.push(x[2 * f]);
                p1.push(x[2 * f + 1]);
                while (p0.ready()) {
                    float y0;
                    float y1;
                    LoudnessResampler::producePair(p0, p1, &y0, &y1);
                    got[0].push_back(std::bit_cast<uint32_t>(y0));
                    got[1].push_back(std::bit_cast<uint32_t>(y1));
                }
                ASSERT_FALSE(p1.ready());
            }
            ASSERT_GT(want[0].size(), x.size() / 2 / 6);
            for (int c = 0; c < 2; ++c) {
                ASSERT_EQ(got[c].size(), want[c].size()) << c;
                for (size_t j = 0; j < want[c].size(); ++j)
                    ASSERT_EQ(got[c][j], want[c][j]) << "channel " << c << " output " << j;
            }
            int nans = 0;
            for (uint32_t v : want[0]) nans += std::isnan(std::bit_cast<float>(v)) ? 1 : 0;
            EXPECT_GT(nans, 0);
        }
    }
    useWideResamplerTaps(true);
}

// The meter's entry for both channels against the two single entries on
// music (its window levels, blocks and integration): in step throughout,
// with the converters out of step (one channel fed an extra sample), where
// the entry falls back to one channel at a time, and with NaN: a NaN of its
// own payload in each channel, then, once the converters' outputs are
// numbers again, +inf and -inf (whose sums give the default NaN), which
// meet the first NaN in the K-weighting's feedback: the levels end with the
// payload the order of every operation leaves.
TEST(LoudnessPair, MeterFedInPairsMatchesTheSingleEntries)
{
    std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 2u * 44100u);
    std::vector<float> withNaN = music;
    withNaN[2 * 20000] = std::bit_cast<float>(0x7fc00011u);
    withNaN[2 * 20000 + 1] = std::bit_cast<float>(0xffc00022u);
    for (int c = 0; c < 2; ++c) {
        withNaN[2 * 40000 + c] = std::numeric_limits<float>::infinity();
        withNaN[2 * 40001 + c] = -std::numeric_limits<float>::infinity();
    }
    for (const float rate : {44100.0f, 8000.0f}) {
        for (const int variant : {0, 1, 2}) {
            const bool outOfStep = variant == 1;
            const std::vector<float>& input = variant == 2 ? withNaN : music;
            SCOPED_TRACE(testing::Message() << rate
                                            << (variant == 0   ? " in step"
                                                : variant == 1 ? " out of step"
                                                               : " NaN"));
            MeterPtr single = liveMeterAt(rate);
            MeterPtr paired = liveMeterAt(rate);
            ASSERT_TRUE(single && paired);
            if (outOfStep) {
                single->convertLive(1, 1000.0f);
                paired->convertLive(1, 1000.0f);
                ASSERT_FALSE(LoudnessResampler::inStep(*paired->resampler(0), *paired->resampler(1)));
            }
            for (size_t f = 0; f + 1 < input.size() / 2; ++f) {
                single->convertLive(0, input[2 * f]);
                single->convertLive(1, input[2 * f + 1]);
                paired->convertLivePair(input[2 * f], input[2 * f + 1]);
            }
            if (variant == 2) {
                EXPECT_TRUE(std::isnan(single->windowLevel(0)));
            }
            EXPECT_GT(single->blockCount(), 10);
            EXPECT_EQ(paired->blockCount(), single->blockCount());
            for (int w = 0; w < LoudnessMeter::kWindowCount; ++w)
                EXPECT_EQ(std::bit_cast<uint32_t>(paired->windowLevel(w)),
                          std::bit_cast<uint32_t>(single->windowLevel(w)))
                    << w;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(std::bit_cast<uint32_t>(paired->advanceIntegration(8192)),
                          std::bit_cast<uint32_t>(single->advanceIntegration(8192)))
                    << k;
        }
    }
}

}  // namespace
}  // namespace velorin
