// The clipper's inverses that take the kit's 1/n in their own last pass over
// the spectrum against the mask or limit followed by the kit's inverse with
// its scaled copy: the same samples bit for bit, on music and on values
// whose products show a multiply taken in another order or precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/AdvancedClipper.h"
#include "clipping/ClipStage.h"
#include "clipping/ClipWideLoops.h"
#include "clipping/ClipperCore.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/FftWorkMemory.h"
#include "platform/FftKit.h"

namespace velorin {

using namespace cliptest;

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Rig {
    explicit Rig(int32_t order)
    {
        ensureFftSpecs();
        work.allocate(false);
        core = std::make_unique<ClipperCore>();
        core->initState();
        core->setSampleRate(44100.0f);
        core->setOrder(order);
        core->setFftWorkBuffer(work.fftBuffer);
    }
    ~Rig() { work.release(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    FftWorkMemory work;
    std::unique_ptr<ClipperCore> core;
};

// Spectra of n points (n + 2 values, in rows with room after them): a loud
// and a quiet stretch of music (the quiet one times 1/n lies in the
// subnormal range, where a product rounded twice differs), and the loud one
// with not-a-numbers, infinities, signed zeros and subnormals planted.
std::vector<std::vector<float>> spectraOf(const Rig& r, int32_t n, const char* file, size_t at)
{
    const Stereo m = music(file, 0.0f, at + n);
    std::vector<float> block(m.channel[0].begin() + static_cast<std::ptrdiff_t>(at), m.channel[0].end());
    std::vector<std::vector<float>> rows;
    for (const float gain : {30000.0f, 1e-37f}) {
        std::vector<float> x(block);
        for (float& v : x) v *= gain;
        std::vector<float> s(n + 8);
        r.core->forward(x.data(), s.data());
        rows.push_back(s);
    }
    std::vector<float> odd = rows[0];
    const float values[] = {kNan, -0.0f, kInf, -kInf, 1e-40f, -3e-39f, 0.0f};
    for (int32_t j = 1; j < n + 2; j += 9) odd[j] = values[(j / 9) % 7];
    rows.push_back(odd);
    return rows;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b, int32_t count)
{
    return std::memcmp(a.data(), b.data(), sizeof(float) * static_cast<size_t>(count)) == 0;
}

}  // namespace

TEST(ScaledInverse, BandMaskInverseIsTheMaskThenTheKitsInverse)
{
    const bool wideBefore = wideClipLoopsRun();
    for (const int32_t order : {9, 12}) {
        const int32_t n = 1 << order;
        Rig r(order);
        const float scale = r.core->inverseScale();
        const float bin = 44100.0f / static_cast<float>(n) + 0.01f;
        struct Case {
            float f1, f2, f3, f4;
        };
        const Case cases[] = {
            {0.0f, 0.0f, 200.0f, 300.0f},              // low pass
            {1200.0f, 3600.0f, -1.0f, -1.0f},          // high pass, top bin cleared
            {0.0f, 100.0f, -1.0f, -1.0f},              // b1 = 1 taken as 2
            {10 * bin, 14 * bin, 40 * bin, 45 * bin},  // band pass
            {10 * bin, 14 * bin, 14 * bin, 15 * bin},  // edges touching
            {0.0f, 0.0f, 0.0f, 90.0f},                 // only bin 0 (flag 1)
            {30 * bin, 40 * bin, 20 * bin, 35 * bin},  // edges crossed
            {-1.0f, 0.0f, -1.0f, -1.0f},               // all cleared
            {kNan, 5 * bin, 8 * bin, 9 * bin},         // not a number
            {0.0f, 0.0f, 0.0f, 0.0f},                  // nothing passed
        };
        const std::vector<std::vector<float>> spectra = spectraOf(r, n, "music-a.wav", 44100);
        for (const bool wide : {false, true}) {
            if (wide && !useWideClipLoops(true)) continue;
            useWideClipLoops(wide);
            for (const std::vector<float>& spectrum : spectra) {
                for (const Case& c : cases) {
                    const std::string what = std::to_string(n) + (wide ? " wide: " : ": ") +
                                             std::to_string(c.f1) + " " + std::to_string(c.f2) + " " +
                                             std::to_string(c.f3) + " " + std::to_string(c.f4);
                    std::vector<float> masked = spectrum;
                    const int32_t flag = r.core->fftBandMask(masked.data(), c.f1, c.f2, c.f3, c.f4);
                    std::vector<float> want(n + 8);
                    r.core->inverse(masked.data(), want.data());

                    // The mask's pass with the scale: the mask's values times it.
                    std::vector<float> scaled = spectrum;
                    EXPECT_EQ(r.core->fftBandMaskScaled(scaled.data(), c.f1, c.f2, c.f3, c.f4, scale), flag)
                        << what;
                    for (int32_t i = 0; i < n + 2; ++i) masked[i] *= scale;
                    EXPECT_TRUE(sameBits(scaled, masked, n + 2)) << what;
                    // The same into another row.
                    std::vector<float> into(n + 8, 7.0f);
                    EXPECT_EQ(r.core->fftBandMaskIntoScaled(spectrum.data(), into.data(), c.f1, c.f2, c.f3,
                                                            c.f4, scale),
                              flag)
                        << what;
                    EXPECT_TRUE(sameBits(into, masked, n + 2)) << what;
                    EXPECT_EQ(into[n + 2], 7.0f) << what;

                    std::vector<float> row = spectrum;
                    std::vector<float> got(n + 8, 7.0f);
                    EXPECT_EQ(r.core->bandMaskInverse(row.data(), got.data(), c.f1, c.f2, c.f3, c.f4), flag)
                        << what;
                    EXPECT_TRUE(sameBits(got, want, n)) << what;
                    EXPECT_EQ(got[n], 7.0f) << what;  // nothing past the block
                }
            }
        }
    }
    useWideClipLoops(wideBefore);
}

// The sloped high-pass mask with the 1/n in its pass against the mask, then
// the multiply, and against the mask and the kit's inverse.
TEST(ScaledInverse, SlopedMaskScaledIsTheMaskThenTheMultiply)
{
    const bool wideBefore = wideClipLoopsRun();
    for (const int32_t order : {9, 12}) {
        const int32_t n = 1 << order;
        Rig r(order);
        const float scale = r.core->inverseScale();
        const std::vector<std::vector<float>> spectra = spectraOf(r, n, "music-b.wav", 5000);
        const float edges[][2] = {
            {3000.0f, 4000.0f},    // the mids' edge
            {3000.0f, 9000.0f},    // the widest dip
            {10.0f, 90.0f},        // h = 0, l = 1 taken as 2
            {0.0f, 20000.0f},      // from bin 0
            {6000.0f, 3000.0f},    // edges crossed
            {20000.0f, 30000.0f},  // up to the top bin
            {kNan, 4000.0f},       // not a number
        };
        for (const bool wide : {false, true}) {
            if (wide && !useWideClipLoops(true)) continue;
            useWideClipLoops(wide);
            for (size_t s = 0; s < spectra.size(); ++s) {
                for (const auto& e : edges) {
                    const std::string what = std::to_string(n) + " " + std::to_string(wide) + " " +
                                             std::to_string(s) + " " + std::to_string(e[0]) + " " +
                                             std::to_string(e[1]);
                    std::vector<float> masked = spectra[s];
                    r.core->bandMaskSloped(masked.data(), e[0], e[1]);
                    std::vector<float> want(n + 8);
                    r.core->inverse(masked.data(), want.data());
                    for (int32_t i = 0; i < n + 2; ++i) masked[i] *= scale;
                    std::vector<float> row = spectra[s];
                    row[n + 2] = 7.0f;
                    r.core->bandMaskSlopedScaled(row.data(), e[0], e[1], scale);
                    EXPECT_TRUE(sameBits(row, masked, n + 2)) << what;
                    EXPECT_EQ(row[n + 2], 7.0f) << what;
                    std::vector<float> got(n + 8);
                    r.core->inverseScaled(row.data(), got.data());
                    EXPECT_TRUE(sameBits(got, want, n)) << what;
                }
            }
        }
    }
    useWideClipLoops(wideBefore);
}

// The reference limit with the 1/n after it, for each form it dispatches to
// (exact bins, estimates four and eight a step), against the limit, then
// the kit's inverse of it.
TEST(ScaledInverse, ReferenceLimitScaledOutIsTheLimitThenTheKitsInverse)
{
    const bool sseBefore = useSse.load();
    const bool wideBefore = wideClipLoopsRun();
    for (const int32_t order : {8, 12}) {
        const int32_t n = 1 << order;
        Rig r(order);
        const float scale = r.core->inverseScale();
        const std::vector<std::vector<float>> signals = spectraOf(r, n, "music-a.wav", 88200);
        std::vector<std::vector<float>> references = spectraOf(r, n, "music-b.wav", 22050);
        references[0][2 * 5] = references[0][2 * 5 + 1] = 0.0f;  // silent reference bins
        references[0][2 * 6] = -0.0f;
        references[0][2 * 6 + 1] = 0.0f;
        for (const bool sse : {false, true}) {
            for (const bool wide : {false, true}) {
                if (wide && !useWideClipLoops(true)) continue;
                useSse = sse;
                useWideClipLoops(wide);
                for (size_t s = 0; s < signals.size(); ++s) {
                    for (const std::vector<float>& reference : references) {
                        for (const float factor : {1.0f, 0.75f}) {
                            const std::string what = std::to_string(n) + " sse " + std::to_string(sse) +
                                                     " wide " + std::to_string(wide) + " signal " +
                                                     std::to_string(s) + " factor " + std::to_string(factor);
                            std::vector<float> limited = signals[s];
                            limitToReferenceSpectrum(n, limited.data(), reference.data(), factor);
                            std::vector<float> want(n + 8);
                            r.core->inverse(limited.data(), want.data());
                            std::vector<float> row = signals[s];
                            limitToReferenceSpectrumScaledOut(n, row.data(), reference.data(), factor, scale);
                            for (int32_t i = 0; i < n + 2; ++i) limited[i] *= scale;
                            EXPECT_TRUE(sameBits(row, limited, n + 2)) << what;
                            std::vector<float> got(n + 8, 7.0f);
                            r.core->inverseScaled(row.data(), got.data());
                            EXPECT_TRUE(sameBits(got, want, n)) << what;
                        }
                    }
                }
            }
        }
    }
    useSse = sseBefore;
    useWideClipLoops(wideBefore);
}

// The block limit of the stage's passes against limitBins and the kit's
// inverse, with the DC kept and not, for each form the limit dispatches to.
TEST(ScaledInverse, BlockLimitInverseIsTheLimitThenTheKitsInverse)
{
    const bool sseBefore = useSse.load();
    const bool wideBefore = wideClipLoopsRun();
    for (const int32_t order : {9, 12}) {
        const int32_t n = 1 << order;
        Rig r(order);
        const std::vector<std::vector<float>> signals = spectraOf(r, n, "music-b.wav", 66150);
        // A ceiling row from other music: its magnitudes, doubled in pairs.
        std::vector<float> ceiling = spectraOf(r, n, "music-a.wav", 11025)[0];
        for (int32_t k = 0; k <= n / 2; ++k)
            ceiling[2 * k] = ceiling[2 * k + 1] = 0.25f * std::hypot(ceiling[2 * k], ceiling[2 * k + 1]);
        ceiling[2 * 3] = ceiling[2 * 3 + 1] = 0.0f;
        CoreState::ceilingBlock(*r.core) = ceiling.data();
        for (const bool sse : {false, true}) {
            for (const bool wide : {false, true}) {
                if (wide && !useWideClipLoops(true)) continue;
                useSse = sse;
                useWideClipLoops(wide);
                for (size_t s = 0; s < signals.size(); ++s) {
                    for (const uint8_t keepDc : {0, 1}) {
                        const std::string what = std::to_string(n) + " sse " + std::to_string(sse) +
                                                 " wide " + std::to_string(wide) + " signal " +
                                                 std::to_string(s) + " keepDc " + std::to_string(keepDc);
                        std::vector<float> limited = signals[s];
                        r.core->limitBins(limited.data(), ceiling.data(), n, keepDc, 0, 1.0f);
                        std::vector<float> want(n + 8);
                        r.core->inverse(limited.data(), want.data());
                        std::vector<float> row = signals[s];
                        std::vector<float> got(n + 8, 7.0f);
                        r.core->limitBlockInverse(row.data(), got.data(), keepDc);
                        EXPECT_TRUE(sameBits(got, want, n)) << what;
                    }
                }
            }
        }
    }
    useSse = sseBefore;
    useWideClipLoops(wideBefore);
}

// The stage's crossfade of two spectra with the 1/n in its pass against the
// crossfade, then the multiply: edges below, across and above each other,
// at the ends of the spectrum and not numbers.
TEST(ScaledInverse, CrossfadeScaledIsTheCrossfadeThenTheMultiply)
{
    const bool wideBefore = wideClipLoopsRun();
    ClipperRig rig;
    std::fill(rig.in.begin(), rig.in.end(), 0.0f);
    rig.runBlock(rig.call());  // the stage's order and rate
    const ClipStage& stage = *rig.clipper->stage(0);
    const int32_t n = 4096;
    ASSERT_EQ(stage.fftSize(), n);
    Rig r(12);
    const float scale = r.core->inverseScale();
    const std::vector<std::vector<float>> sources = spectraOf(r, n, "music-a.wav", 30000);
    const std::vector<std::vector<float>> targets = spectraOf(r, n, "music-b.wav", 30000);
    const float edges[][2] = {{2400.0f, 4800.0f},   {0.0f, 14000.0f}, {6000.0f, 3000.0f}, {0.0f, 0.0f},
                              {21000.0f, 30000.0f}, {-5.0f, 100.0f},  {kNan, 5000.0f},    {1000.0f, kInf}};
    for (const bool wide : {false, true}) {
        if (wide && !useWideClipLoops(true)) continue;
        useWideClipLoops(wide);
        for (size_t s = 0; s < sources.size(); ++s) {
            for (const auto& e : edges) {
                const std::string what = std::to_string(wide) + " " + std::to_string(s) + " " +
                                         std::to_string(e[0]) + " " + std::to_string(e[1]);
                std::vector<float> want = targets[s];
                stage.spectrumCrossfade(sources[s].data(), want.data(), e[0], e[1]);
                for (int32_t i = 0; i < n + 2; ++i) want[i] *= scale;
                std::vector<float> got = targets[s];
                got[n + 2] = 7.0f;
                stage.spectrumCrossfadeScaled(sources[s].data(), got.data(), e[0], e[1], scale);
                EXPECT_TRUE(sameBits(got, want, n + 2)) << what;
                EXPECT_EQ(got[n + 2], 7.0f) << what;
            }
        }
    }
    useWideClipLoops(wideBefore);
}

}  // namespace velorin
