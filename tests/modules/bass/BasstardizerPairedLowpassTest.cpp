// The Basstardizer's adaptive low-pass of a stereo block's two channels side
// by side (out of place, the block's spectra kept for the mix) against one
// channel's in-place low-pass after the other's, with the kept block
// spectrum and transformed again, bit for bit: the output and the meter
// levels over blocks of music in both traversal orders, with and without
// the cleanup, at two block lengths, at input low-pass frequencies that put
// the low-pass's split at bin 0, in the bass and at the top bin, and on
// music with NaN, infinities, signed zeros and subnormals.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/bass/Basstardizer.h"

namespace velorin {
namespace {

struct SwitchesBack {
    ~SwitchesBack()
    {
        Basstardizer::usePairedLowpass(true);
        Basstardizer::useKeptBlockSpectrum(true);
    }
};

struct Form {
    bool paired, kept;
};

struct Case {
    const char* name;
    int32_t length;
    float inLowpassHz, cleanup;
    bool awkward;
};

struct Basstardized {
    std::vector<std::vector<float>> out;
    std::vector<float> levels;
};

Basstardized basstardized(const Case& c, const std::vector<std::vector<float>>& in, Form form)
{
    Basstardizer::usePairedLowpass(form.paired);
    Basstardizer::useKeptBlockSpectrum(form.kept);
    TestLane lane(c.length, c.length / 2);
    ImmersiveBassSettings s;
    s.inLowpassHz = c.inLowpassHz;
    s.cleanupAmount = c.cleanup;
    auto m = makeAligned<Basstardizer>(true, &s);
    uint8_t toggle = 0;
    Basstardized r;
    r.out = lane.run(in, [&](float* block) {
        m->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
        float levels[2];
        m->takeMeterLevels(levels);
        r.levels.insert(r.levels.end(), levels, levels + 2);
    });
    return r;
}

}  // namespace

TEST(BasstardizerPairedLowpass, SideBySideIsOneChannelAfterTheOther)
{
    SwitchesBack back;
    size_t frames = 0;
    const auto music = planarMusic(2048 * 20 + 4096, 1.5f, &frames);
    auto awkward = withAwkwardValues(music);
    for (int32_t i = 0; i < 4096; ++i) awkward[1][34000 + i] = 0.0f;  // one channel silent a while
    const Case cases[] = {{"bass split", 4096, 65.0f, 0.0f, false},
                          {"bass split, cleanup", 4096, 65.0f, 0.7f, false},
                          {"short blocks, cleanup", 2048, 120.0f, 0.7f, false},
                          {"split at bin 0", 4096, 0.0f, 0.0f, false},
                          {"split at the top bin", 4096, 90000.0f, 0.0f, false},
                          {"non-finite and tiny", 4096, 65.0f, 0.7f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& in = c.awkward ? awkward : music;
        const Basstardized paired = basstardized(c, in, {true, true});
        for (const Form serial : {Form{false, true}, Form{false, false}}) {
            SCOPED_TRACE(serial.kept ? "serial, kept spectrum" : "serial, transformed again");
            const Basstardized one = basstardized(c, in, serial);
            ASSERT_EQ(paired.out.size(), one.out.size());
            for (size_t ch = 0; ch < one.out.size(); ++ch)
                EXPECT_TRUE(sameBits(paired.out[ch], one.out[ch])) << ch;
            EXPECT_TRUE(sameBits(paired.levels, one.levels));
        }
    }
}

// The immersive mix four bins a step against one bin a step, bit for bit,
// in the same kinds of case (the NaN, infinities, signed zeros and
// subnormals reach the mix's square roots, divisions, minima and maxima;
// a four-bin group that meets a NaN takes the one-bin form).
TEST(BasstardizerFourBinMix, FourBinsAStepAreOneBinAStep)
{
    struct MixBack {
        ~MixBack() { Basstardizer::useFourBinMix(true); }
    } mixBack;
    size_t frames = 0;
    const auto music = planarMusic(2048 * 20 + 4096, 1.5f, &frames);
    auto awkward = withAwkwardValues(music);
    auto loud = music;
    for (auto& channel : loud)
        for (float& v : channel) v *= 1e34f;
    const Case cases[] = {{"bass split", 4096, 65.0f, 0.0f, false},
                          {"short blocks, cleanup", 2048, 120.0f, 0.7f, false},
                          {"non-finite and tiny", 4096, 65.0f, 0.7f, true}};
    for (const Case& c : cases) {
        for (const bool overflowing : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(overflowing ? "music near overflow" : "music");
            const auto& in = overflowing ? loud : (c.awkward ? awkward : music);
            Basstardizer::useFourBinMix(true);
            const Basstardized four = basstardized(c, in, {true, true});
            Basstardizer::useFourBinMix(false);
            const Basstardized one = basstardized(c, in, {true, true});
            ASSERT_EQ(four.out.size(), one.out.size());
            for (size_t ch = 0; ch < one.out.size(); ++ch)
                EXPECT_TRUE(sameBits(four.out[ch], one.out[ch])) << ch;
            EXPECT_TRUE(sameBits(four.levels, one.levels));
        }
    }
}

}  // namespace velorin
