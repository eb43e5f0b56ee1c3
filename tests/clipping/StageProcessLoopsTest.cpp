// Four-lane sample loops of the stage's band passes against their plain
// scalar forms, bit for bit, on fixtures with values music rarely holds
// (not-a-number, signed zeros, infinities, a negative limit factor) and at
// block sizes whose window count leaves a last group of fewer than four.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/ClipStage.h"
#include "clipping/StageMath.h"

namespace velorin {

using namespace cliptest;

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Values cycled through the fixtures at different phases per buffer, so
// that every pairing occurs.
constexpr float kEdgeValues[] = {0.0f, -0.0f, 1.0f,   -1.0f,   3.5f,   -2.25f,  kNan,
                                 kInf, -kInf, 1e-30f, -700.0f, 0.125f, 12000.0f};
constexpr int32_t kEdgeCount = static_cast<int32_t>(sizeof(kEdgeValues) / sizeof(kEdgeValues[0]));

std::vector<float> edgeFixture(int32_t n, int32_t phase, int32_t stride)
{
    std::vector<float> x(n + 8);
    for (int32_t i = 0; i < n + 8; ++i) x[i] = kEdgeValues[(phase + i * stride) % kEdgeCount];
    return x;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// A stage of a rig at the given order after one block of music, with
// scratch slices of its own bound (the clipper unbinds its pool's
// slices after the block).
struct BoundStage {
    explicit BoundStage(int32_t order) : rig(order), n(1 << order)
    {
        const Stereo x = music("music-a.wav", 6.0f, 44100);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i) rig.in[c * kStride + i] = x.channel[c][20000 + i] * rig.window[i];
        rig.runBlock(rig.call());
        stage = rig.clipper->stage(0);
        storage.assign(ClipStage::kScratchSlices, std::vector<float>(4 * n + 64, 0.0f));
        float* slices[ClipStage::kScratchSlices];
        for (int32_t i = 0; i < ClipStage::kScratchSlices; ++i) slices[i] = storage[i].data();
        stage->bindScratch(slices);
    }
    ~BoundStage() { stage->bindScratch(nullptr); }

    ClipperRig rig;
    int32_t n;
    ClipStage* stage = nullptr;
    std::vector<std::vector<float>> storage;
};

}  // namespace

// Stage mode 1 limits the correction to +-factor |low bands| as
// std::min(std::max(c, -l), l) and adds it to the bass band, also where l
// is negative or not a number.
TEST(StageProcessLoops, BandSplitLimitMatchesTheScalarClamp)
{
    BoundStage b(12);
    ClipStage& s = *b.stage;
    const int32_t n = b.n;
    for (float factor : {0.5f, -0.5f}) {
        SCOPED_TRACE(factor);
        CoreState::params(s).stageMode = 1;
        CoreState::params(s).bandLimitFactor = factor;
        const std::vector<float> w = edgeFixture(n, 0, 1);
        const std::vector<float> second = edgeFixture(n, 3, 2);
        const std::vector<float> third = edgeFixture(n, 5, 3);
        const std::vector<float> c = edgeFixture(n, 7, 5);
        std::vector<float> bass = edgeFixture(n, 11, 7);
        std::copy(w.begin(), w.begin() + n, StageState::workBand(s));
        std::copy(second.begin(), second.begin() + n, StageState::secondBand(s));
        std::copy(third.begin(), third.begin() + n, StageState::thirdBand(s));
        std::copy(c.begin(), c.begin() + n, StageState::sumScratch(s));
        std::vector<float> expectedC(n);
        std::vector<float> expectedBass(n);
        for (int32_t i = 0; i < n; ++i) {
            const float l = factor * std::fabs(w[i] + second[i] + third[i]);
            expectedC[i] = std::min(std::max(c[i], -l), l);
            expectedBass[i] = bass[i] + expectedC[i];
        }
        std::vector<float> work(n + 2);
        std::vector<float> output(n);
        s.bandSplitPass(work.data(), output.data(), bass.data());
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(sameBits(StageState::sumScratch(s)[i], expectedC[i]))
                << i << ": " << StageState::sumScratch(s)[i];
            ASSERT_TRUE(sameBits(bass[i], expectedBass[i])) << i << ": " << bass[i];
        }
    }
}

// The window levels of the segment clamp: per window of 50 samples from
// 25 k, 0.001 plus the squares of a / e (and b / e) added in sample order,
// for every window including a last group of two (order 12: 162 windows)
// or three (order 10: 39), on an envelope with zeros and not-a-number.
TEST(StageProcessLoops, WindowLevelsMatchTheScalarSums)
{
    for (int32_t order : {10, 12}) {
        SCOPED_TRACE(order);
        BoundStage b(order);
        ClipStage& s = *b.stage;
        const int32_t n = b.n;
        const int32_t windows = std::min(n / 25 - 1, ClipStage::kMaxWindows - 2);
        std::vector<float> e(n);
        std::vector<float> a(n);
        std::vector<float> band(n);
        for (int32_t i = 0; i < n; ++i) {
            e[i] = 0.25f + 0.001f * static_cast<float>(i % 97);
            a[i] = 1000.0f * std::sin(0.01f * static_cast<float>(i));
            band[i] = 300.0f * std::cos(0.003f * static_cast<float>(i)) - 100.0f;
        }
        e[30] = 0.0f;
        e[n - 40] = kNan;
        a[n - 60] = -0.0f;
        CoreState::stageEnvelope(s) = e.data();
        std::vector<float> expectedU(windows);
        std::vector<float> expectedV(windows);
        for (int32_t k = 0; k < windows; ++k) {
            float su = 0.001f;
            float sv = 0.001f;
            for (int32_t i = 25 * k; i < 25 * k + 50; ++i) {
                const float inverse = 1.0f / e[i];
                su += (a[i] * inverse) * (a[i] * inverse);
                sv += (band[i] * inverse) * (band[i] * inverse);
            }
            expectedU[k] = std::sqrt(su);
            expectedV[k] = std::sqrt(sv);
        }
        std::vector<float> spectrum(n + 2);
        std::vector<float> q(n, 1.0f);
        const std::vector<float> bass(n, 10.0f);
        s.clampBassToEnvelope(spectrum.data(), a.data(), band.data(), q.data(), bass.data());
        for (int32_t k = 0; k < windows; ++k) {
            ASSERT_TRUE(sameBits(StageState::windowLevelA(s)[k], expectedU[k]))
                << k << ": " << StageState::windowLevelA(s)[k];
            ASSERT_TRUE(sameBits(StageState::windowLevelB(s)[k], expectedV[k]))
                << k << ": " << StageState::windowLevelB(s)[k];
        }
    }
}

}  // namespace velorin

namespace velorin {

// The frame rows' running maximum from the top bin down, four bins a step,
// against std::max(mx, level[k]) from mx = +0: levels as square roots give
// them (never negative), with a not-a-number, an infinity and zeros among
// them, and every remainder of the groups of four; the values past top and
// the outputs past top stay as they were.
TEST(StageProcessLoops, SuffixMaximaMatchTheRunningMaximum)
{
    std::vector<float> level(600);
    uint32_t state = 12345u;
    for (float& v : level) {
        state = state * 1664525u + 1013904223u;
        v = std::ldexp(static_cast<float>(state >> 8) / 16777216.0f, static_cast<int>(state % 40) - 20);
    }
    // A not-a-number just above the largest level and above a large one.
    level[5] = 0.0f;
    level[16] = 1e30f;
    level[17] = std::numeric_limits<float>::quiet_NaN();
    level[298] = 1e25f;
    level[299] = std::numeric_limits<float>::quiet_NaN();
    level[40] = std::numeric_limits<float>::infinity();
    level[300] = std::numeric_limits<float>::quiet_NaN();
    for (int32_t top = -1; top < 600; top += top < 48 ? 1 : 37) {
        std::vector<float> out(601, -5.0f);
        stagemath::suffixMaxima(level.data(), top, out.data());
        float mx = 0.0f;
        for (int32_t k = top; k >= 0; --k) {
            mx = std::max(mx, level[k]);
            ASSERT_TRUE(sameBits(out[k], mx)) << "top " << top << " bin " << k;
        }
        for (int32_t k = std::max(top + 1, 0); k < 601; ++k) ASSERT_EQ(out[k], -5.0f) << "top " << top;
    }
}

}  // namespace velorin

namespace velorin {

namespace {

// Magnitudes of a music frame's spectrum (a plain DFT of 256 samples, plus
// the 1e-8 the rows add) and the edge values (not-a-number beside and at a
// bin, infinities, signed zeros) at several phases.
std::vector<std::vector<float>> ceilingFixtures()
{
    const Stereo x = music("music-a.wav", 0.0f, 8192);
    std::vector<float> musicMagnitudes(160);
    for (size_t k = 0; k < musicMagnitudes.size() && x.size() >= 4096; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (int32_t i = 0; i < 256; ++i) {
            const double a = 2.0 * M_PI * static_cast<double>(k) * i / 256.0;
            re += x.channel[0][3000 + i] * std::cos(a);
            im -= x.channel[0][3000 + i] * std::sin(a);
        }
        musicMagnitudes[k] = static_cast<float>(std::sqrt(re * re + im * im)) + 1e-8f;
    }
    std::vector<std::vector<float>> fixtures = {musicMagnitudes};
    for (int32_t phase = 0; phase < 4; ++phase) fixtures.push_back(edgeFixture(152, phase, phase + 1));
    return fixtures;
}

// Every count from 1 to 21 and the frame rows' 65 and 129.
std::vector<int32_t> ceilingCounts()
{
    std::vector<int32_t> counts;
    for (int32_t c = 1; c <= 21; ++c) counts.push_back(c);
    counts.push_back(65);
    counts.push_back(129);
    return counts;
}

}  // namespace

// The frame rows' ceiling pairs, four bins a step, against their bin by bin
// rules: the side limiter's frame limits (bins 0 .. top, top = count - 1),
// the STFT limiter's (its neighbourhood of two maxima, and its exact rows);
// the pairs after the last stay as they were.
TEST(StageProcessLoops, CeilingPairsMatchTheBinByBinRules)
{
    const float boost[4] = {2.0f, 1.75f, 1.5f, 1.25f};
    auto sideRule = [&](const float* m, int32_t count, float* row) {
        const int32_t top = count - 1;
        for (int32_t k = 0; k <= top; ++k) {
            float v = m[k];
            if (k > 0) v = std::max(v, m[k - 1]);
            if (k < top) v = std::max(v, m[k + 1]);
            if (k < 4) v *= boost[k];
            row[2 * k] = row[2 * k + 1] = v;
        }
    };
    auto stftRule = [&](const float* m, int32_t bins, float* ceiling) {
        std::vector<float> big(bins);
        big[0] = std::max(0.0f, m[0]);
        for (int32_t k = 1; k < bins; ++k) big[k] = std::max(m[k - 1], m[k]);
        for (int32_t k = 0; k < bins - 1; ++k) ceiling[2 * k] = std::max(big[k], big[k + 1]);
        ceiling[2 * (bins - 1)] = big[bins - 1];
        for (int32_t k = 0; k < std::min(4, bins); ++k) ceiling[2 * k] *= boost[k];
        for (int32_t k = 0; k < bins; ++k) ceiling[2 * k + 1] = ceiling[2 * k];
    };
    auto exactRule = [](const float* m, int32_t bins, float* row) {
        for (int32_t k = 0; k < bins; ++k) row[2 * k] = row[2 * k + 1] = m[k];
    };
    using Form = void (*)(const float*, int32_t, float*);
    const Form sideForm = [](const float* m, int32_t count, float* row) {
        stagemath::neighbourCeilingPairs(m, count - 1, row);
    };
    struct Case {
        const char* name;
        std::function<void(const float*, int32_t, float*)> rule;
        Form form;
    };
    const Case cases[] = {{"side limiter", sideRule, sideForm},
                          {"stft", stftRule, stagemath::neighbourPairCeilings},
                          {"stft exact", exactRule, stagemath::magnitudePairs}};
    const std::vector<std::vector<float>> fixtures = ceilingFixtures();
    ASSERT_GT(fixtures[0][5], 1.0f);  // the music was read
    for (const Case& c : cases) {
        for (const std::vector<float>& m : fixtures) {
            for (const int32_t count : ceilingCounts()) {
                std::vector<float> expected(2 * count + 8, -3.0f);
                std::vector<float> row(2 * count + 8, -3.0f);
                c.rule(m.data(), count, expected.data());
                c.form(m.data(), count, row.data());
                for (size_t i = 0; i < row.size(); ++i)
                    ASSERT_TRUE(sameBits(row[i], expected[i]))
                        << c.name << ", count " << count << ", value " << i << ": " << row[i];
            }
        }
    }
}

}  // namespace velorin
