// The FM hiss remover on real signals: a frame of one block (order 9 or
// less) through the pair transforms, the streamed path of order 10 on
// music, the detector's frame counts and holds, and controls outside their
// ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dsp/FftProcessor.h"
#include "dsp/FftWorkMemory.h"
#include "framework/base/AlignedAlloc.h"
#include "modules/input/FmHissRemover.h"
#include "modules/input/FmHissRemoverSettings.h"
#include "modules/ModuleTestSupport.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

// A remover bound to its own work memory at 44.1 kHz.
struct Rig {
    FmHissRemoverSettings settings;
    FftWorkMemory work;
    AlignedPtr<FmHissRemover> remover;

    Rig()
    {
        ensureFftSpecs();
        work.allocate(true);
        remover = makeAligned<FmHissRemover>("test", &settings);
        remover->attachWorkMemory(work);
        remover->sampleRate = 44100.0f;
    }
    ~Rig() { work.release(); }

    // One block of 2^order interleaved pairs as one spectrum, like the
    // chain's stage for small blocks.
    std::vector<float> block(const std::vector<float>& pairs, int32_t order)
    {
        remover->updateOrder(order);
        std::vector<float> spectrum(4 * (1 << order) + 8);
        std::vector<float> out(pairs.size());
        FftProcessor::forwardPair(remover.get(), spectrum.data(), order, pairs.data());
        remover->processSpectrum(spectrum.data());
        FftProcessor::inversePair(remover.get(), spectrum.data(), order, out.data());
        return out;
    }
};

std::vector<float> pairsOf(const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> pairs(2 * left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        pairs[2 * i] = left[i];
        pairs[2 * i + 1] = right[i];
    }
    return pairs;
}

std::vector<float> negated(std::vector<float> x)
{
    for (float& v : x)
        v = -v;
    return x;
}

double rmsAll(const std::vector<float>& x)
{
    return rms(x, 0, x.size());
}

// The largest |a[i] - b[i + shift]| for i from `from` on (up to `to`).
double maxDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0, size_t shift = 0,
                     size_t to = ~size_t{0})
{
    double m = 0.0;
    for (size_t i = from; i + shift < b.size() && i < a.size() && i < to; ++i)
        m = std::max(m, std::fabs(static_cast<double>(a[i]) - b[i + shift]));
    return m;
}

}  // namespace

// Identical channels pass; equal anti-phase channels are taken away; with
// reduce 0 nothing is removed though the input is still summed.
TEST(FmHissRemover, OneBlockKeepsTheCommonPartAndRemovesTheAntiPhasePart)
{
    constexpr int32_t kOrder = 9;
    const std::vector<float> hiss = noise(1 << kOrder, 3000.0, 7);
    struct Case {
        const char* name;
        std::vector<float> right;
        float reduce;
        double maxKept;      // of the output's RMS over the input's
        double minKept;
        bool removesSome;
    };
    const Case cases[] = {
        {"identical channels", hiss, 150.0f, 1.0 + 1e-5, 1.0 - 1e-5, false},
        {"anti-phase channels", negated(hiss), 150.0f, 0.05, 0.0, true},
        {"anti-phase, reduce 0", negated(hiss), 0.0f, 1.0 + 1e-5, 1.0 - 1e-5, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.settings.reduce = c.reduce;
        const std::vector<float> in = pairsOf(hiss, c.right);
        const std::vector<float> out = rig.block(in, kOrder);
        const double kept = rmsAll(out) / rmsAll(in);
        EXPECT_LE(kept, c.maxKept) << c.name;
        EXPECT_GE(kept, c.minKept) << c.name;
        if (!c.removesSome) {
            EXPECT_LE(maxDifference(in, out), 0.02) << c.name;
        }
        EXPECT_EQ(rig.remover->removedSum.load() > 0.0f, c.removesSome) << c.name;
        EXPECT_GT(rig.remover->inputSum.load(), 0.0f) << c.name;
        EXPECT_EQ(rig.remover->displayReady.load(), 1) << c.name;
        // A block of order 9 is one frame of the detector.
        EXPECT_EQ(rig.remover->measureFrames(), 1) << c.name;
        EXPECT_EQ(rig.remover->historyFrames(), 430) << c.name;   // 2.5 s of 256-sample hops
    }
}

// At 44.1 kHz and order 10 the history holds 215 frames; measuring ends on
// the 538th frame and the hold then lasts 430 frames (counted down from that
// frame on). An order change restarts the detector; the same order again
// changes nothing.
TEST(FmHissRemover, DefaultDetectorTimingAtOrderTen)
{
    Rig rig;
    FmHissRemover& r = *rig.remover;
    std::vector<float> silence(4 * FmHissRemover::kMaxSize + 8, 0.0f);
    for (int32_t frame = 1; frame <= 537; ++frame)
        r.processSpectrum(silence.data());
    EXPECT_EQ(r.historyFrames(), 215);
    EXPECT_TRUE(r.measuring());
    EXPECT_EQ(r.measureFrames(), 537);
    r.processSpectrum(silence.data());
    EXPECT_FALSE(r.measuring());
    EXPECT_EQ(r.measureFrames(), 0);
    EXPECT_EQ(r.triggerHold(), 429);
    for (int32_t frame = 0; frame < 428; ++frame)
        r.processSpectrum(silence.data());
    EXPECT_EQ(r.triggerHold(), 1);
    r.processSpectrum(silence.data());
    EXPECT_EQ(r.triggerHold(), 0);
    EXPECT_FALSE(r.measuring());

    r.updateOrder(10);
    EXPECT_FALSE(r.measuring());
    r.updateOrder(9);
    EXPECT_TRUE(r.measuring());
    EXPECT_EQ(r.measureFrames(), 0);
    EXPECT_EQ(r.triggerHold(), 0);
    EXPECT_EQ(r.fftSize, 512);
}

// Mono music streamed through the order-10 frames comes out as it went in
// (a fixed delay later) within 1e-4 of full scale; anti-phase hiss added to
// it is taken down while the music stays.
TEST(FmHissRemover, StreamedMonoMusicPassesAndAntiPhaseHissGoes)
{
    const std::vector<float> frames = musicFrames();
    const size_t count = std::min<size_t>(frames.size() / 2, 4 * 44100);
    std::vector<float> mono(count);
    for (size_t i = 0; i < count; ++i)
        mono[i] = 0.5f * (frames[2 * i] + frames[2 * i + 1]);
    const std::vector<float> hiss = noise(static_cast<int32_t>(count), 300.0, 3);

    auto stream = [&](const std::vector<float>& pairs) {
        Rig rig;
        rig.remover->updateOrder(10);
        std::vector<float> out(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i)
            out[i] = rig.remover->streamSample(pairs[i]);
        return out;
    };
    const std::vector<float> in = pairsOf(mono, mono);
    const std::vector<float> out = stream(in);
    // The delay: the shift that matches a stretch of the output best; then
    // the whole output after the first second.
    size_t best = 0;
    double bestError = std::numeric_limits<double>::infinity();
    for (size_t shift = 0; shift <= 8192; shift += 2) {
        const double e = maxDifference(in, out, 2 * 44100, shift, 2 * 44100 + 4096);
        if (e < bestError) {
            bestError = e;
            best = shift;
        }
    }
    EXPECT_LE(maxDifference(in, out, 2 * 44100, best), 1e-4 * 32768.0) << "delay " << best / 2 << " pairs";

    std::vector<float> left(count), right(count);
    for (size_t i = 0; i < count; ++i) {
        left[i] = mono[i] + hiss[i];
        right[i] = mono[i] - hiss[i];
    }
    const std::vector<float> noisy = stream(pairsOf(left, right));
    double sideIn = 0.0, sideOut = 0.0, midIn = 0.0, midError = 0.0;
    for (size_t i = 2 * 44100; i + best / 2 < count; ++i) {
        const size_t o = 2 * i + best;
        sideIn += static_cast<double>(hiss[i]) * hiss[i];
        const double side = 0.5 * (noisy[o] - noisy[o + 1]);
        sideOut += side * side;
        midIn += static_cast<double>(mono[i]) * mono[i];
        const double mid = 0.5 * (noisy[o] + noisy[o + 1]) - mono[i];
        midError += mid * mid;
    }
    EXPECT_LT(db(std::sqrt(sideOut / sideIn)), -8.0);
    EXPECT_LT(db(std::sqrt(midError / midIn)), -45.0);
}

// Positions from a settings file outside 0..100 % (or not finite) act as
// the nearest end of the range (or the default): the order statistics stay
// inside the sorted bins and the sorted history.
TEST(FmHissRemover, PositionsOutsideTheirRangeAreHeldInside)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float medianPos, historyPos;      // as written
        float medianAs, historyAs;        // what they act as
    };
    const Case cases[] = {
        {-50.0f, 7.5f, 0.0f, 7.5f},   {1e30f, 7.5f, 100.0f, 7.5f}, {nan, 7.5f, 25.0f, 7.5f},
        {25.0f, 500.0f, 25.0f, 100.0f}, {25.0f, -3.0f, 25.0f, 0.0f}, {25.0f, -inf, 25.0f, 7.5f},
    };
    const std::vector<float> left = noise(512, 2000.0, 11);
    std::vector<float> right = noise(512, 2000.0, 12);
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = 0.5f * right[i] - 0.5f * left[i];
    const std::vector<float> in = pairsOf(left, right);
    for (const Case& c : cases) {
        Rig hostile, plain;
        hostile.settings.medianPos = c.medianPos;
        hostile.settings.historyPos = c.historyPos;
        plain.settings.medianPos = c.medianAs;
        plain.settings.historyPos = c.historyAs;
        for (int32_t frame = 0; frame < 6; ++frame) {
            const std::vector<float> a = hostile.block(in, 9);
            const std::vector<float> b = plain.block(in, 9);
            ASSERT_EQ(a, b) << c.medianPos << " " << c.historyPos << " frame " << frame;
        }
    }
}

}  // namespace velorin
