// The FM hiss remover on real signals: a frame of one block (order 9 or
// less) through the pair transforms, the streamed path of order 10 on
// music, the detector's frame counts and holds, and controls outside their
// ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/FftProcessor.h"
#include "dsp/FftWorkMemory.h"
#include "modules/ModuleTestSupport.h"
#include "modules/input/FmHissRemover.h"
#include "modules/input/FmHissRemoverSettings.h"
#include "modules/input/FmHissRemoverState.h"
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
        remover = makeAligned<FmHissRemover>(&settings);
        remover->attachWorkMemory(work);
        remover->setSampleRate(44100.0f);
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
        HissState::processSpectrum(*remover, spectrum.data());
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
    for (float& v : x) v = -v;
    return x;
}

double rmsAll(const std::vector<float>& x)
{
    return rms(x, 0, x.size());
}

// The largest |a[i] - b[i + shift]| for i from `from` on (up to `to`).
double maxDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0,
                     size_t shift = 0, size_t to = ~size_t{0})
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
        double maxKept;  // of the output's RMS over the input's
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
        EXPECT_EQ(rig.remover->removedSum() > 0.0f, c.removesSome) << c.name;
        EXPECT_GT(rig.remover->inputSum(), 0.0f) << c.name;
        EXPECT_EQ(rig.remover->displayReady(), 1) << c.name;
        // A block of order 9 is one frame of the detector.
        EXPECT_EQ(rig.remover->measureFrames(), 1) << c.name;
        EXPECT_EQ(rig.remover->historyFrames(), 430) << c.name;  // 2.5 s of 256-sample hops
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
    for (int32_t frame = 1; frame <= 537; ++frame) HissState::processSpectrum(r, silence.data());
    EXPECT_EQ(r.historyFrames(), 215);
    EXPECT_TRUE(r.measuring());
    EXPECT_EQ(r.measureFrames(), 537);
    HissState::processSpectrum(r, silence.data());
    EXPECT_FALSE(r.measuring());
    EXPECT_EQ(r.measureFrames(), 0);
    EXPECT_EQ(r.triggerHold(), 429);
    for (int32_t frame = 0; frame < 428; ++frame) HissState::processSpectrum(r, silence.data());
    EXPECT_EQ(r.triggerHold(), 1);
    HissState::processSpectrum(r, silence.data());
    EXPECT_EQ(r.triggerHold(), 0);
    EXPECT_FALSE(r.measuring());

    r.updateOrder(10);
    EXPECT_FALSE(r.measuring());
    r.updateOrder(9);
    EXPECT_TRUE(r.measuring());
    EXPECT_EQ(r.measureFrames(), 0);
    EXPECT_EQ(r.triggerHold(), 0);
    EXPECT_EQ(r.fftSize(), 512);
}

// Mono music streamed through the order-10 frames comes out as it went in
// (a fixed delay later) within 1e-4 of full scale; anti-phase hiss added to
// it is taken down while the music stays.
TEST(FmHissRemover, StreamedMonoMusicPassesAndAntiPhaseHissGoes)
{
    const std::vector<float> frames = musicFrames();
    const size_t count = std::min<size_t>(frames.size() / 2, 4 * 44100);
    std::vector<float> mono(count);
    for (size_t i = 0; i < count; ++i) mono[i] = 0.5f * (frames[2 * i] + frames[2 * i + 1]);
    const std::vector<float> hiss = noise(static_cast<int32_t>(count), 300.0, 3);

    auto stream = [&](const std::vector<float>& pairs) {
        Rig rig;
        rig.remover->updateOrder(10);
        std::vector<float> out(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) out[i] = rig.remover->streamSample(pairs[i]);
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

namespace {

// The chain's view of a stream: blocks of `length` pairs every `advance`
// pairs, each carrying its window; the blocks' processed pairs added up
// again (divided by the windows' sum where they overlap by more than half).
struct BlockRun {
    int32_t length;
    int32_t advance;
    bool hann;  // a Hann window over the block, else fades over the overlap
};

std::vector<float> blockWindow(const BlockRun& g)
{
    const int32_t overlap = g.length - g.advance;
    std::vector<float> w(static_cast<size_t>(g.length), 1.0f);
    for (int32_t i = 0; i < g.length; ++i) {
        if (g.hann) {
            const double s = std::sin(M_PI * (i + 0.5) / g.length);
            w[i] = static_cast<float>(s * s);
        } else if (i < overlap) {
            const double s = std::sin(0.5 * M_PI * (i + 0.5) / overlap);
            w[i] = static_cast<float>(s * s);
        } else if (i >= g.advance) {
            const double c = std::cos(0.5 * M_PI * (i - g.advance + 0.5) / overlap);
            w[i] = static_cast<float>(c * c);
        }
    }
    return w;
}

// The stream's output for consecutive blocks (rows 0, 1, ...) added up.
std::vector<float> throughBlocks(Rig& rig, const std::vector<float>& pairs, const BlockRun& g)
{
    rig.remover->updateOrder(10);
    const std::vector<float> w = blockWindow(g);
    const size_t count = pairs.size() / 2;
    std::vector<float> sum(pairs.size(), 0.0f), weights(count, 0.0f), block(2 * g.length), out(2 * g.length);
    for (size_t start = 0, k = 0; start + g.length <= count; start += g.advance, ++k) {
        for (int32_t i = 0; i < g.length; ++i)
            for (int32_t c = 0; c < 2; ++c) block[2 * i + c] = w[i] * pairs[2 * (start + i) + c];
        FmHissBlock b;
        b.pairs = block.data();
        b.length = g.length;
        b.advance = g.advance;
        b.window = w.data();
        b.row = static_cast<int32_t>(k % 8);
        b.rowCount = 8;
        EXPECT_TRUE(HissState::blockStream(*rig.remover).run(*rig.remover, b, out.data()));
        for (int32_t i = 0; i < 2 * g.length; ++i) sum[2 * start + i] += out[i];
        for (int32_t i = 0; i < g.length; ++i) weights[start + i] += w[i];
    }
    for (size_t t = 0; t < count; ++t)
        for (int32_t c = 0; c < 2; ++c)
            sum[2 * t + c] = weights[t] > 0.0f ? sum[2 * t + c] / weights[t] : 0.0f;
    return sum;
}

// The input less what a remover fed the pairs one hop at a time from pair
// `from` on took away, at the pairs it belongs to.
std::vector<float> throughHops(const std::vector<float>& pairs, size_t from)
{
    Rig rig;
    FmHissRemover& r = *rig.remover;
    r.updateOrder(10);
    const size_t half = static_cast<size_t>(r.halfSize());
    std::vector<float> out = pairs;
    for (size_t hop = from; hop + half <= pairs.size() / 2; hop += half) {
        std::copy(pairs.begin() + 2 * hop, pairs.begin() + 2 * (hop + half), r.hopInput());
        const float* z = HissState::processHop(r);
        if (hop >= from + half) std::copy(z, z + 2 * half, out.begin() + 2 * (hop - half));
    }
    return out;
}

}  // namespace

// The chain's overlapping blocks (order 12 and 11, overlaps of a quarter to
// three quarters): music with identical channels comes out of the blocks'
// overlap-add as it went in, without delay; with anti-phase hiss the
// overlap-add is what the remover's frames give when fed the signal once,
// in order, at the same pairs. Blocks of order 10 know the whole removal
// only for part of their new pairs, the last frame's part of it for the rest,
// and still take most of the hiss away.
TEST(FmHissBlockStream, OverlappingBlocksTakeAwayWhatTheFramesFindWithoutDelay)
{
    const std::vector<float> frames = musicFrames();
    const size_t count = std::min<size_t>(frames.size() / 2, 3 * 44100);
    std::vector<float> mono(count), left(count), right(count);
    const std::vector<float> hiss = noise(static_cast<int32_t>(count), 300.0, 5);
    for (size_t i = 0; i < count; ++i) {
        mono[i] = 0.5f * (frames[2 * i] + frames[2 * i + 1]);
        left[i] = mono[i] + hiss[i];
        right[i] = mono[i] - hiss[i];
    }
    const std::vector<float> clean = pairsOf(mono, mono);
    const std::vector<float> noisy = pairsOf(left, right);
    struct Case {
        BlockRun run;
        bool complete;  // the last block of every pair knows its removal
    };
    const Case cases[] = {
        {{4096, 2048, false}, true}, {{2048, 1024, false}, true}, {{4096, 3072, false}, true},
        {{4096, 1024, true}, true},  {{1024, 512, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.run.length) + "/" + std::to_string(c.run.advance));
        const size_t from = 2 * static_cast<size_t>(c.run.length);
        const size_t to = count - 2 * static_cast<size_t>(c.run.length);
        {
            Rig rig;
            const std::vector<float> out = throughBlocks(rig, clean, c.run);
            EXPECT_LE(maxDifference(clean, out, 2 * from, 0, 2 * to), 1e-4 * 32768.0);
        }
        Rig rig;
        const std::vector<float> out = throughBlocks(rig, noisy, c.run);
        double sideIn = 0.0, sideOut = 0.0;
        for (size_t i = from; i < to; ++i) {
            sideIn += static_cast<double>(hiss[i]) * hiss[i];
            const double side = 0.5 * (out[2 * i] - out[2 * i + 1]);
            sideOut += side * side;
        }
        EXPECT_LT(db(std::sqrt(sideOut / sideIn)), c.complete ? -9.0 : -7.0);
        if (!c.complete) continue;
        // The stream starts where the first block's window reaches one half.
        const std::vector<float> w = blockWindow(c.run);
        const size_t start = static_cast<size_t>(
            std::find_if(w.begin(), w.end(), [](float v) { return v >= FmHissBlockStream::kFeedWeight; }) -
            w.begin());
        const std::vector<float> reference = throughHops(noisy, start);
        double error = 0.0;
        for (size_t i = 2 * from; i < 2 * to; ++i)
            error += (static_cast<double>(out[i]) - reference[i]) * (out[i] - reference[i]);
        EXPECT_LT(db(std::sqrt(error / (2.0 * sideIn))), -60.0);
    }
}

// A block out of turn (its row does not follow the last one) starts a new
// stream: its head, before its window reaches one half, keeps the input as
// it is with nothing left over from the old stream, and feeding restarts
// there.
TEST(FmHissBlockStream, ABlockOutOfTurnStartsANewStream)
{
    const BlockRun g{4096, 2048, false};
    const std::vector<float> left = noise(6 * 2048 + 2048, 3000.0, 21);
    const std::vector<float> right = noise(6 * 2048 + 2048, 3000.0, 22);
    Rig rig;
    throughBlocks(rig, pairsOf(left, right), g);  // rows 0 to 5
    FmHissBlockStream& s = HissState::blockStream(*rig.remover);
    EXPECT_EQ(s.fedEnd(), 5 * 2048 + 3072);
    EXPECT_EQ(s.knownEnd(), s.fedEnd() - 512);

    const std::vector<float> w = blockWindow(g);
    std::vector<float> block(2 * 4096), out(2 * 4096);
    for (int32_t i = 0; i < 4096; ++i) {
        block[2 * i] = w[i] * left[i];
        block[2 * i + 1] = w[i] * right[i];
    }
    FmHissBlock b{block.data(), 4096, 2048, w.data(), 7, 8};
    ASSERT_TRUE(s.run(*rig.remover, b, out.data()));
    for (int32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(out[2 * i], block[2 * i]) << i;
        ASSERT_EQ(out[2 * i + 1], block[2 * i + 1]) << i;
    }
    EXPECT_EQ(s.fedEnd(), 3072);
    EXPECT_EQ(s.knownEnd(), 2560);
}

// Positions from a settings file outside 0..100 % (or not finite) act as
// the nearest end of the range (or the default): the order statistics stay
// inside the sorted bins and the sorted history.
TEST(FmHissRemover, PositionsOutsideTheirRangeAreHeldInside)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float medianPos, historyPos;  // as written
        float medianAs, historyAs;    // what they act as
    };
    const Case cases[] = {
        {-50.0f, 7.5f, 0.0f, 7.5f},     {1e30f, 7.5f, 100.0f, 7.5f}, {nan, 7.5f, 25.0f, 7.5f},
        {25.0f, 500.0f, 25.0f, 100.0f}, {25.0f, -3.0f, 25.0f, 0.0f}, {25.0f, -inf, 25.0f, 7.5f},
    };
    const std::vector<float> left = noise(512, 2000.0, 11);
    std::vector<float> right = noise(512, 2000.0, 12);
    for (size_t i = 0; i < right.size(); ++i) right[i] = 0.5f * right[i] - 0.5f * left[i];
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
