// The restoration kernels' eight-lane loops against their four-lane forms,
// bit for bit: the dequantizer's shrink and whole blocks (reference
// magnitudes, shrink and cell bound), the declipper's spectral shrink and
// its clip-level search's 17-bin maxima, and True Bass's bin energies.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/DspTestSupport.h"
#include "dsp/SseMath.h"
#include "modules/RepairTestSupport.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/restoration/RestorationKernelState.h"
#include "modules/restoration/RestorationWideLoops.h"
#include "modules/restoration/TrueBass.h"
#include "platform/FftKit.h"
#include "support/MusicData.h"

namespace velorin {

template <>
struct ModuleStateAccess<Dequantizer> {
    static auto& channels(Dequantizer& m) { return m.channels; }
};

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The wide forms on for the scope's end whatever a test left; skips where
// the processor has none.
struct WideLoopsBack {
    ~WideLoopsBack() { useWideRestorationLoops(true); }
};

// A spectrum of count floats over many scales, with zero and one-sided
// bins, negative zeros, denormals and infinities.
std::vector<float> spectrum(std::mt19937& rng, size_t count)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-30, 30);
    std::uniform_int_distribution<int> kind(0, 23);
    std::vector<float> x(count);
    for (size_t k = 0; 2 * k + 1 < count; ++k) {
        float re = std::ldexp(unit(rng), scale(rng));
        float im = std::ldexp(unit(rng), scale(rng));
        switch (kind(rng)) {
        case 0: re = im = 0.0f; break;
        case 1: im = -0.0f; break;
        case 2: re = 1e-40f; break;
        case 3: re = -kInf; break;
        case 4: re = im = 1e-42f; break;
        default: break;
        }
        x[2 * k] = re;
        x[2 * k + 1] = im;
    }
    return x;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

// Sizes whose bins 1 .. size/2 leave every tail of the eight- and four-bin
// steps; reference magnitudes below, near and above the bins'.
TEST(RestorationWideLoops, DequantizerShrinkIsTheFourLaneShrink)
{
    WideLoopsBack back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> level(0.0f, 2.0f);
    for (int32_t size : {2, 8, 14, 16, 18, 22, 30, 32, 62, 256, 4096}) {
        SCOPED_TRACE(size);
        const std::vector<float> from = spectrum(rng, static_cast<size_t>(size) + 2);
        std::vector<float> reference(static_cast<size_t>(size) / 2 + 1);
        for (size_t k = 0; k < reference.size(); ++k)
            reference[k] = std::hypot(from[2 * k], from[2 * k + 1]) * level(rng);
        for (const auto& [amount, floorDistance] : {std::pair{0.0f, 0.0f}, {0.25f, 3.0f}, {1e6f, -1.0f}}) {
            std::vector<float> four(from.size(), -1.0f), eight(from.size(), -1.0f);
            useWideRestorationLoops(false);
            shrinkTowardReference(from.data(), four.data(), size, reference.data(), amount, floorDistance);
            useWideRestorationLoops(true);
            shrinkTowardReference(from.data(), eight.data(), size, reference.data(), amount, floorDistance);
            EXPECT_TRUE(sameBits(four, eight)) << amount;
            // The form that also writes the inverse's input: the same shrunk
            // row, and each of its size + 2 values times the scale (the
            // product on the shrunk value, as the kit's scaled copy takes it;
            // the denormal bins tell it from the gain times the scale).
            for (const bool wide : {false, true}) {
                useWideRestorationLoops(wide);
                const float scale = 1.0f / static_cast<float>(size);
                std::vector<float> to(from.size(), -1.0f), scaled(from.size(), -1.0f), expected(from.size());
                shrinkTowardReference(from.data(), to.data(), scaled.data(), scale, size, reference.data(),
                                      amount, floorDistance);
                for (size_t i = 0; i < to.size(); ++i) expected[i] = to[i] * scale;
                EXPECT_TRUE(sameBits(to, four)) << amount << (wide ? " wide" : " four-lane");
                EXPECT_TRUE(sameBits(scaled, expected)) << amount << (wide ? " wide" : " four-lane");
            }
        }
    }
}

namespace {

// A dequantizer's first channel at order 12 on a lane's work memory.
struct DequantizerChannelRig {
    LaneFraming lane{12};
    DequantizerSettings settings;
    AlignedPtr<Dequantizer> engine = Dequantizer::create(&settings, 50);

    DequantizerChannelRig()
    {
        if (!engine) return;
        channel().attachWorkMemory(lane.work[0]);
        channel().setFftOrder(12);
    }
    DequantizerChannel& channel() { return ModuleStateAccess<Dequantizer>::channels(*engine)[0]; }
};

}  // namespace

// Whole blocks at every order the dequantizer runs: the reference
// magnitudes, the passes' shrinks and the cell bounds together.
TEST(RestorationWideLoops, DequantizerBlocksAreTheFourLaneBlocks)
{
    WideLoopsBack back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    DequantizerChannelRig rig;
    ASSERT_TRUE(rig.engine);
    DequantizerChannel& ch = rig.channel();
    using State = ModuleStateAccess<DequantizerChannel>;
    State::stepReduction(ch) = 0.71f;
    State::maxReduction(ch) = 4.0f;
    State::reductionStartShare(ch) = 2.0f;
    for (int32_t order : {8, 9, 10, 11, 12}) {
        SCOPED_TRACE(order);
        const int32_t size = 1 << order;
        std::vector<float> x(4224, 0.0f), window(4224, 0.0f);
        fillNoise(x.data(), static_cast<size_t>(size), 20000.0f, static_cast<unsigned>(order));
        for (int32_t i = 0; i < size; ++i) {
            x[i] = 256.0f * std::round(x[i] / 256.0f);
            window[i] = 0.25f + 0.75f * std::sin(3.14159265f * (static_cast<float>(i) + 0.5f) / size);
        }
        std::vector<float> four(4224, -1.0f), eight(4224, -1.0f);
        useWideRestorationLoops(false);
        ch.restoreBlock(order, x.data(), four.data(), 5, window.data(), 0.6f * size, 256.0f);
        useWideRestorationLoops(true);
        ch.restoreBlock(order, x.data(), eight.data(), 5, window.data(), 0.6f * size, 256.0f);
        EXPECT_TRUE(sameBits(four, eight));
        int32_t moved = 0;
        for (int32_t i = 0; i < size; ++i) moved += four[i] != x[i];
        EXPECT_GT(moved, size / 2);  // the passes did change the block
    }
}

// A block's restoration against its passes written plainly: the shrink into
// one of two rows, the kit's inverse with its own scaled copy, the cell
// bound, the forward, and a pass whose shrunk row equals the one before
// leaving the block as it is. Two framings: a loose cell bound (the
// passes converge and are left out) and a tight one (every pass runs).
TEST(RestorationWideLoops, DequantizerBlockIsThePlainPasses)
{
    WideLoopsBack back;
    DequantizerChannelRig rig;
    ASSERT_TRUE(rig.engine);
    DequantizerChannel& ch = rig.channel();
    using State = ModuleStateAccess<DequantizerChannel>;
    const float stepReduction = 0.71f, maxReduction = 4.0f;
    State::stepReduction(ch) = stepReduction;
    State::maxReduction(ch) = maxReduction;
    const int32_t passes = 6;
    for (const bool wide : {false, true}) {
        if (wide && !useWideRestorationLoops(true)) continue;
        useWideRestorationLoops(wide);
        for (int32_t order : {8, 9, 10, 12}) {
            struct Case {
                float levels, startShare, noise;
            };
            for (const Case& c :
                 {Case{256.0f, 2.0f, 20000.0f}, Case{16.0f, 0.0f, 20000.0f}, Case{256.0f, 0.0f, 0.0f}}) {
                const float levels = c.levels, startShare = c.startShare;
                SCOPED_TRACE(testing::Message() << "order " << order << " levels " << levels << " start "
                                                << startShare << " noise " << c.noise << " wide " << wide);
                State::reductionStartShare(ch) = startShare;
                const int32_t size = 1 << order;
                std::vector<float> x(4224, 0.0f), window(4224, 0.0f);
                fillNoise(x.data(), static_cast<size_t>(size), c.noise, static_cast<unsigned>(order));
                const float step = 65536.0f / levels;
                for (int32_t i = 0; i < size; ++i) {
                    x[i] = step * std::round(x[i] / step);
                    window[i] = 0.25f + 0.75f * std::sin(3.14159265f * (static_cast<float>(i) + 0.5f) / size);
                }
                const float sum = 0.6f * static_cast<float>(size);
                std::vector<float> got(4224, -1.0f);
                ch.restoreBlock(order, x.data(), got.data(), passes, window.data(), sum, levels);

                const FkFftSpec32* spec = fftSpec(order);
                uint8_t* work = ch.fftWorkBuffer();
                const size_t values = static_cast<size_t>(size) + 2;
                std::vector<float> s(values), reference(values / 2),
                    rows[2] = {std::vector<float>(values), std::vector<float>(values)};
                std::vector<float> time(static_cast<size_t>(size)), y(4224, -1.0f);
                fkFftFwdRToCCS32(x.data(), s.data(), spec, work);
                for (size_t k = 0; k < reference.size(); ++k)
                    reference[k] = std::sqrt(s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1]) + 1e-10f;
                const float h = 32768.0f / levels;
                const float floorDistance = std::sqrt(sum) * 16384.0f / levels * maxReduction;
                float f = 1.0f;
                int32_t shrunk = 0, skipped = 0;
                for (int32_t pass = 0; pass <= passes; ++pass) {
                    shrinkTowardReference(s.data(), rows[shrunk].data(), size, reference.data(),
                                          f * startShare * floorDistance, floorDistance);
                    if (pass > 0 && sameBits(rows[shrunk], rows[1 - shrunk])) {
                        ++skipped;
                    } else {
                        fkFftInvCCSToR32(rows[shrunk].data(), time.data(), spec, work);
                        for (int32_t j = 0; j < size; ++j)
                            y[j] = sseMax(sseMin(time[j], x[j] + window[j] * h), x[j] - window[j] * h);
                        if (pass < passes) fkFftFwdRToCCS32(y.data(), s.data(), spec, work);
                        shrunk = 1 - shrunk;
                    }
                    if (pass < passes) f *= stepReduction;
                }
                EXPECT_TRUE(std::memcmp(got.data(), y.data(), sizeof(float) * static_cast<size_t>(size)) ==
                            0);
                EXPECT_EQ(skipped > 0, c.noise == 0.0f);  // silence converges at the first pass
            }
        }
    }
}

// A block's restoration on music against its passes written plainly (as
// above), where passes whose shrunk rows differ give the inverse of the
// pass before bit for bit: the restoration leaves out their cell bound and
// forward. Quiet and loud music blocks at the sub-block orders and the
// frame's, coarse and fine quantization, and a block with NaN, infinities,
// signed zeros and subnormals; the plain passes count the repeated inverses,
// so the cases are known to meet them.
TEST(RestorationWideLoops, DequantizerRepeatedInversesAreThePlainPasses)
{
    WideLoopsBack back;
    DequantizerChannelRig rig;
    ASSERT_TRUE(rig.engine);
    DequantizerChannel& ch = rig.channel();
    using State = ModuleStateAccess<DequantizerChannel>;
    const float stepReduction = 0.71f, maxReduction = 2.0f;
    State::stepReduction(ch) = stepReduction;
    State::maxReduction(ch) = maxReduction;
    const int32_t passes = 6;
    const auto music = musicFrames();
    int32_t repeated = 0;
    for (int32_t order : {8, 9, 10, 12}) {
        struct Case {
            float gain, levels, startShare;
            bool awkward;
        };
        // Gains of 1e-13 leave the music far below the quantization step
        // (the lead-in of a programme): the shrunk rows fall to zeros whose
        // signs change from pass to pass, their inverses stay.
        for (const Case& c : {Case{1.0f, 65536.0f, 0.5f, false}, Case{0.02f, 65536.0f, 0.5f, false},
                              Case{0.02f, 4096.0f, 2.0f, false}, Case{1.0f, 256.0f, 0.0f, false},
                              Case{1e-13f, 65536.0f, 0.5f, false}, Case{1e-13f, 256.0f, 2.0f, false},
                              Case{0.02f, 65536.0f, 0.5f, true}, Case{1e-13f, 65536.0f, 0.5f, true}}) {
            SCOPED_TRACE(testing::Message()
                         << "order " << order << " gain " << c.gain << " levels " << c.levels << " start "
                         << c.startShare << " awkward " << c.awkward);
            State::reductionStartShare(ch) = c.startShare;
            const int32_t size = 1 << order;
            std::vector<float> x(4224, 0.0f), window(4224, 0.0f);
            const float step = 65536.0f / c.levels;
            for (int32_t i = 0; i < size; ++i) {
                window[i] = 0.25f + 0.75f * std::sin(3.14159265f * (static_cast<float>(i) + 0.5f) / size);
                const float v = c.gain * music[2 * (static_cast<size_t>(i) + 30000)] * window[i];
                x[i] = c.gain < 1e-6f ? v : step * std::round(v / step);
            }
            if (c.awkward) {
                x[size / 2] = std::numeric_limits<float>::quiet_NaN();
                x[size / 3] = -kInf;
                x[size / 4] = -0.0f;
                x[size / 5] = 1e-41f;
                x[size / 6] = -1e-44f;
            }
            const float sum = 0.6f * static_cast<float>(size);
            std::vector<float> got(4224, -1.0f);
            ch.restoreBlock(order, x.data(), got.data(), passes, window.data(), sum, c.levels);

            const FkFftSpec32* spec = fftSpec(order);
            uint8_t* work = ch.fftWorkBuffer();
            const size_t values = static_cast<size_t>(size) + 2;
            std::vector<float> s(values), reference(values / 2),
                rows[2] = {std::vector<float>(values), std::vector<float>(values)};
            std::vector<float> time(static_cast<size_t>(size)), timeBefore, y(4224, -1.0f);
            fkFftFwdRToCCS32(x.data(), s.data(), spec, work);
            for (size_t k = 0; k < reference.size(); ++k)
                reference[k] = std::sqrt(s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1]) + 1e-10f;
            const float h = 32768.0f / c.levels;
            const float floorDistance = std::sqrt(sum) * 16384.0f / c.levels * maxReduction;
            float f = 1.0f;
            int32_t shrunk = 0;
            for (int32_t pass = 0; pass <= passes; ++pass) {
                shrinkTowardReference(s.data(), rows[shrunk].data(), size, reference.data(),
                                      f * c.startShare * floorDistance, floorDistance);
                if (pass == 0 || !sameBits(rows[shrunk], rows[1 - shrunk])) {
                    fkFftInvCCSToR32(rows[shrunk].data(), time.data(), spec, work);
                    if (sameBits(time, timeBefore)) ++repeated;
                    timeBefore = time;
                    for (int32_t j = 0; j < size; ++j)
                        y[j] = sseMax(sseMin(time[j], x[j] + window[j] * h), x[j] - window[j] * h);
                    if (pass < passes) fkFftFwdRToCCS32(y.data(), s.data(), spec, work);
                    shrunk = 1 - shrunk;
                }
                if (pass < passes) f *= stepReduction;
            }
            EXPECT_EQ(std::memcmp(got.data(), y.data(), sizeof(float) * static_cast<size_t>(size)), 0);
        }
    }
    EXPECT_GT(repeated, 0);
}

// The declipper's tilt turn at sizes and last bins that leave every tail of
// the four-bin step, with turns of either sign, zero and half-turn angles,
// and bins of NaN of either sign besides the spectrum's zeros, denormals and
// infinities.
TEST(RestorationWideLoops, DeclipperTurnIsTheOneBinTurn)
{
    WideLoopsBack back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    std::mt19937 rng(5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t half : {1, 2, 5, 8, 9, 13, 2048}) {
        std::vector<float> from = spectrum(rng, 2 * static_cast<size_t>(half) + 2);
        if (half >= 5) {
            from[2 * 3] = nan;
            from[2 * 4 + 1] = -nan;
            from[2 * 5] = nan;
            from[2 * 5 + 1] = -nan;  // a sum of the two returns its first operand's
        }
        for (int32_t last : {half, half - 1, 3, 0}) {
            if (last > half) continue;
            for (const float t : {0.0f, 0.3f, -0.77f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "half " << half << " last " << last << " turn " << t);
                const float c = std::cos(3.14159265f * t), sn = std::sin(3.14159265f * t);
                std::vector<float> one(from.size(), -1.0f), four(from.size(), -1.0f);
                useWideRestorationLoops(false);
                turnSpectrumScaled(from.data(), one.data(), half, last, c, sn, 1.0f / 4096.0f);
                useWideRestorationLoops(true);
                turnSpectrumScaled(from.data(), four.data(), half, last, c, sn, 1.0f / 4096.0f);
                EXPECT_TRUE(sameBits(one, four));
            }
        }
    }
}

// The clip analysis's amplitude counts in both forms: samples at and beside
// the bins' edges of either sign, beyond the clamps, huge, infinite, NaN of
// either sign, zeros and denormals, spans ending anywhere in the four-sample
// step, the three bin widths, counted over counts already there.
TEST(RestorationWideLoops, AmplitudeCountsAreTheOneSampleCounts)
{
    WideLoopsBack back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    constexpr int32_t bins = DeclipperChannel::kHistogramBins;
    constexpr int32_t ringBins = DeclipperChannel::kRingBins;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> y = {0.0f,     -0.0f,    1e-42f,   -1e-42f,   15.99f,   16.0f,     -16.0f,  -16.01f,
                            63.0f,    64.0f,    -63.9f,   -64.0f,    -64.5f,   -65.0f,    -128.0f, 10239.0f,
                            10240.0f, 10241.0f, -10240.f, -40959.0f, 40960.0f, -40960.1f, 1e6f,    -1e6f,
                            3e9f,     -3e9f,    1e38f,    -1e38f,    kInf,     -kInf,     nan,     -nan};
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> loud(-50000.0f, 50000.0f);
    for (int32_t i = 0; i < 300; ++i) y.push_back(loud(rng));
    for (const int32_t width : {16, 32, 64}) {
        for (const auto& [first, last] :
             {std::pair{0, static_cast<int32_t>(y.size()) - 1}, {3, 40}, {5, 6}, {7, 7}}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " samples " << first << " .. " << last);
            std::vector<int32_t> counts[2][4];
            for (const bool wide : {false, true}) {
                std::vector<int32_t>* c = counts[wide ? 1 : 0];
                c[0].assign(bins, 3);
                c[1].assign(bins, 2);
                c[2].assign(ringBins, 1);
                c[3].assign(ringBins, 5);
                useWideRestorationLoops(wide);
                countAmplitudes(y.data(), first, last, 1.0f / static_cast<float>(width), c[0].data(),
                                c[1].data(), c[2].data(), c[3].data());
            }
            for (int32_t a = 0; a < 4; ++a) EXPECT_EQ(counts[0][a], counts[1][a]) << "row " << a;
            int64_t counted = 0;
            for (const int32_t v : counts[0][2]) counted += v - 1;
            EXPECT_EQ(counted, last - first + 1);
        }
    }
}

// The declipper's estimated shrink (the SSE switch on) at transform sizes
// that leave every tail of the steps, with thresholds below and above the
// bins and a cap that bites.
TEST(RestorationWideLoops, DeclipperShrinkIsTheFourLaneShrink)
{
    WideLoopsBack back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    const bool sse = useSse.exchange(true);
    std::mt19937 rng(12);
    for (int32_t n : {8, 14, 16, 22, 30, 32, 512, 4096}) {
        SCOPED_TRACE(n);
        const std::vector<float> x = spectrum(rng, static_cast<size_t>(n) + 2);
        for (const auto& [t, g, cap] :
             {std::tuple{0.0f, 1.0f, 1.0f}, {0.5f, 1.3f, 1.1f}, {1e8f, 2.0f, 0.5f}}) {
            std::vector<float> four = x, eight = x;
            useWideRestorationLoops(false);
            shrinkBins(n, four.data(), t, g, cap, 1.0f / static_cast<float>(n));
            useWideRestorationLoops(true);
            shrinkBins(n, eight.data(), t, g, cap, 1.0f / static_cast<float>(n));
            EXPECT_TRUE(sameBits(four, eight)) << t;
        }
    }
    useSse.store(sse);
}

// The clip-level search with the 17-bin maxima four bins a step: the
// levels and the excess row over empty, single-spike, noisy and
// top-heavy histograms (a negative count too, which the maxima's start at
// 0 hides).
TEST(RestorationWideLoops, ClipLevelSearchIsTheOneBinSearch)
{
    WideLoopsBack back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    constexpr int32_t bins = DeclipperChannel::kHistogramBins;
    AlignedPtr<DeclipperChannel> channel = DeclipperChannel::create();
    ASSERT_TRUE(channel);
    std::mt19937 rng(13);
    std::uniform_int_distribution<int32_t> count(0, 60);
    std::vector<std::vector<int32_t>> histograms(4, std::vector<int32_t>(bins, 0));
    histograms[1][20] = 500;
    for (int32_t i = 0; i < bins; ++i) {
        histograms[2][i] = count(rng);
        histograms[3][i] = count(rng) * (i > 500 ? 40 : 1);
    }
    histograms[2][300] = -7;
    for (size_t h = 0; h < histograms.size(); ++h) {
        SCOPED_TRACE(h);
        useWideRestorationLoops(false);
        const SpikeLevels one = channel->findClipLevel(histograms[h].data(), 16);
        const std::vector<int32_t> oneExcess(ModuleStateAccess<DeclipperChannel>::excess(*channel),
                                             ModuleStateAccess<DeclipperChannel>::excess(*channel) + bins);
        useWideRestorationLoops(true);
        const SpikeLevels four = channel->findClipLevel(histograms[h].data(), 16);
        const std::vector<int32_t> fourExcess(ModuleStateAccess<DeclipperChannel>::excess(*channel),
                                              ModuleStateAccess<DeclipperChannel>::excess(*channel) + bins);
        EXPECT_EQ(one.coarse, four.coarse);
        EXPECT_EQ(one.refined, four.refined);
        EXPECT_EQ(oneExcess, fourExcess);
    }
}

// True Bass's spectrum energy (a serial double sum in bin order) four bins
// a step against two, over ranges that leave every tail of both steps: on
// finite spectra of many scales with zeros and denormals (where an order
// of the additions other than the bins' shows in the last bits), and with
// an infinity and NaN of either sign (a bin of two, and ranges that start
// at a NaN, whose sign the sum then keeps): the same double bit for bit,
// and on the finite spectra the plain bin-by-bin sum's.
TEST(RestorationWideLoops, TrueBassBinEnergiesAreTheTwoBinSums)
{
    WideLoopsBack back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    std::mt19937 rng(14);
    std::vector<float> finite = spectrum(rng, 4098);
    for (float& v : finite)
        if (std::isinf(v)) v = 3.0e30f;
    std::vector<float> special = finite;
    special[2 * 900] = kInf;
    special[2 * 1500] = std::numeric_limits<float>::quiet_NaN();
    special[2 * 1700 + 1] = -std::numeric_limits<float>::quiet_NaN();
    special[2 * 1800] = std::numeric_limits<float>::quiet_NaN();
    special[2 * 1800 + 1] = -std::numeric_limits<float>::quiet_NaN();
    for (const std::vector<float>* x : {&finite, &special}) {
        for (const auto& [first, last] : {std::pair{1, 1},
                                          {1, 2},
                                          {1, 3},
                                          {1, 4},
                                          {1, 5},
                                          {1, 6},
                                          {2, 9},
                                          {3, 11},
                                          {1, 2048},
                                          {1, 1024},
                                          {7, 2047},
                                          {901, 1600},
                                          {1700, 1705},
                                          {1800, 1803},
                                          {1799, 1808}}) {
            SCOPED_TRACE(testing::Message() << first << ".." << last);
            useWideRestorationLoops(false);
            const double two = TrueBassStage::binEnergies(x->data(), first, last, 0.25);
            useWideRestorationLoops(true);
            const double four = TrueBassStage::binEnergies(x->data(), first, last, 0.25);
            EXPECT_EQ(std::bit_cast<uint64_t>(two), std::bit_cast<uint64_t>(four)) << two << " " << four;
            if (x != &finite) continue;
            // Finite terms: the plain serial sum (the operands' order of a
            // term then shows in no bit).
            double serial = 0.25;
            for (int32_t k = first; k < last; ++k) {
                const double re = (*x)[2 * k];
                const double im = (*x)[2 * k + 1];
                serial = serial + 2.0 * (im * im + re * re);
            }
            EXPECT_EQ(std::bit_cast<uint64_t>(serial), std::bit_cast<uint64_t>(two)) << serial << " " << two;
        }
    }
}

}  // namespace velorin
