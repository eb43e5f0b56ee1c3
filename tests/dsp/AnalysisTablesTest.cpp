#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/AssertLog.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/WindowBuilders.h"

namespace velorin {

namespace {

class AnalysisTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = ScratchPool::create();
        full = AnalysisTables::create(4096);
        compact = CompactAnalysisTables::create(25088);
        ASSERT_TRUE(pool && full && compact);
    }
    void TearDown() override
    {
        AnalysisTables::destroy(full);
        CompactAnalysisTables::destroy(compact);
        ScratchPool::destroy(pool);
    }

    AnalysisTableSpec spec(int n, int v, int order, int tail = -2)
    {
        AnalysisTableSpec s;
        s.frameLength = n;
        s.overlap = v;
        s.tailOverlap = tail == -2 ? v : tail;
        s.fftOrder = order;
        s.sampleRate = 48000.0f;
        s.scratchPool = pool;
        s.hop = n - v;
        s.overlapsHalf = n / 2 < v;
        return s;
    }

    // Nothing of the pool is left lent out.
    void expectPoolFree()
    {
        for (int i = 0; i < max_ss; ++i) ASSERT_FALSE(pool->ss_inuse[i]) << i;
    }

    ScratchPool* pool = nullptr;
    AnalysisTables* full = nullptr;
    CompactAnalysisTables* compact = nullptr;
};

// |actual - expected| within rel * |expected| (float storage and the
// tabulated constants' seven digits).
::testing::AssertionResult nearRel(double actual, double expected, double rel = 1e-6)
{
    if (std::fabs(actual - expected) <= rel * std::fabs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " vs " << expected;
}

struct Geometry {
    int n, v, order;
};

// Overlap-add of the analysis weight (synthesis window x analysis ratio) over
// all frames that contain a sample: the positions congruent modulo the hop.
void expectUnitOverlapAdd(const float* synthesis, const float* ratio, const Geometry& g)
{
    const int h = g.n - g.v;
    double worst = 0;
    for (int r = 0; r < h; ++r) {
        double sum = 0;
        for (int p = r; p < g.n; p += h) sum += double(synthesis[p]) * ratio[p];
        worst = std::max(worst, std::fabs(sum - 1.0));
    }
    EXPECT_LT(worst, 2e-6) << g.n << " " << g.v;
}

const Geometry kGeometries[] = {
    {4096, 1024, 12},  // overlap below half: fade window, gain 1
    {4096, 2048, 12},  // exactly half
    {4096, 3072, 12},  // quarter hop: squared Hann, gain 2/3
    {4096, 2560, 12},  // blended towards the fade window and normalised
    {4096, 3000, 12},  // overlap ratio above 0.677: fully squared Hann, normalised
    {2048, 1400, 11}, {512, 200, 9},
};

struct OrderConstants {
    int order;
    double ell, t, o, m, g, compactEll;
};
// Values as tabulated per FFT order.
const OrderConstants kOrders[] = {
    {5, 0.3, 0.5, 0.2598076, 0.0003, 0.0866025, 0.2},
    {6, 0.3, 0.5, 0.2598076, 0.0003, 0.0866025, 0.2},
    {7, 0.25, 0.5, 0.2371708, 0.00025, 0.0790569, 0.2},
    {8, 0.2, 0.5, 0.2121320, 0.0002, 0.0707107, 0.2},
    {9, 0.1, 0.35, 0.15, 0.0001, 0.05, 0.1},
    {10, 0.05, 0.15, 0.1060660, 0.00005, 0.0353553, 0.05},
    {11, 0.0375, 0.05, 0.0918559, 0.0000375, 0.0306186, 0.0375},
    {12, 0.025, 0.033, 0.075, 0.000025, 0.025, 0.025},
    {14, 0.025, 0.033, 0.075, 0.000025, 0.025, 0.025},
};

}  // namespace

TEST_F(AnalysisTablesTest, AnalysisWeightOverlapAddsToOne)
{
    for (const Geometry& g : kGeometries) {
        const AnalysisTableSpec s = spec(g.n, g.v, g.order);
        AnalysisTables::rebuild(full, s, 0);
        expectUnitOverlapAdd(full->synthesisWindow, full->analysisRatio, g);
        AnalysisTables::rebuild(compact, s, 0);
        expectUnitOverlapAdd(compact->synthesisWindow, compact->analysisRatio, g);
        expectPoolFree();
    }
    // A large compact geometry (an I/O-rate frame).
    const Geometry big{24000, 12000, 13};
    AnalysisTables::rebuild(compact, spec(big.n, big.v, big.order), 0);
    expectUnitOverlapAdd(compact->synthesisWindow, compact->analysisRatio, big);
}

TEST_F(AnalysisTablesTest, WindowsOfAnOverlapBelowHalf)
{
    const int n = 4096, v = 1024;
    AnalysisTables::rebuild(full, spec(n, v, 12), 1);
    std::vector<float> raised(n), fade(n);
    buildRaisedCosineWindow(raised.data(), n, v);
    buildFadeWindow(fade.data(), n, v);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(full->synthesisWindow[i], raised[i]) << i;  // no floor: U = B
        ASSERT_EQ(full->fadeWindow[i], fade[i]) << i;
        ASSERT_NEAR(double(full->synthesisWindow[i]) * full->analysisRatio[i], fade[i], 1e-6) << i;
        ASSERT_EQ(full->windowPairs[2 * i], raised[i]);
        ASSERT_EQ(full->windowPairs[2 * i + 1], raised[i]);
    }
    // Each raised-cosine edge sums to half its length: n - v in all.
    EXPECT_NEAR(full->windowSum, n - v, 1e-2);
    EXPECT_FLOAT_EQ(full->floorCoefficient, 0.025f);
}

TEST_F(AnalysisTablesTest, PerOrderConstants)
{
    const int n = 512, v = 128;
    std::vector<float> b(n);
    buildRaisedCosineWindow(b.data(), n, v);
    for (const OrderConstants& c : kOrders) {
        AnalysisTables::rebuild(full, spec(n, v, c.order), 0);
        AnalysisTables::rebuild(compact, spec(n, v, c.order), 0);
        EXPECT_FLOAT_EQ(full->floorCoefficient, float(c.ell)) << c.order;
        EXPECT_FLOAT_EQ(compact->floorCoefficient, float(c.compactEll)) << c.order;
        for (int i : {0, 3, 40, 127, 200}) {
            const int j = n - 1 - i;
            const double u = b[i];
            const double s = 0.96 * u + 0.04;
            SCOPED_TRACE(testing::Message() << "order " << c.order << " position " << i);
            const double r = u * (1 - c.ell) + c.ell;
            EXPECT_TRUE(nearRel(full->reciprocal[i], 1 / r));
            EXPECT_EQ(full->reciprocal[j], full->reciprocal[i]);
            EXPECT_EQ(full->reciprocalPairs[2 * j + 1], full->reciprocal[i]);
            EXPECT_TRUE(nearRel(full->floorPairs[2 * i], r));
            EXPECT_TRUE(nearRel(full->floorWindow[j], r));
            EXPECT_TRUE(nearRel(full->reciprocalT[j], 1 / (u * (1 - c.t) + c.t)));
            EXPECT_TRUE(nearRel(full->reciprocalMixed[i], 1 / r));
            EXPECT_TRUE(nearRel(full->reciprocalMixed[j], 1 / (u * (1 - c.m) + c.m)));
            EXPECT_TRUE(nearRel(full->smoothWindow[i], s));
            EXPECT_TRUE(nearRel(full->windowToSmooth[j], u / s));
            EXPECT_TRUE(nearRel(full->smoothToWindow[i], s / u));
            EXPECT_TRUE(nearRel(full->smoothReciprocal[j], 1 / (s * (1 - c.ell) + c.ell)));
            EXPECT_TRUE(nearRel(full->smoothReciprocalO[i], 1 / (s * (1 - c.o) + c.o)));
            EXPECT_TRUE(nearRel(full->inverseSmooth[j], 1 / s));
            EXPECT_TRUE(nearRel(full->inverseWindow[i], 1 / u));
            EXPECT_TRUE(nearRel(full->inverseWindowSoft[j], 1 / (0.9999 * u + 0.0001)));
            EXPECT_EQ(full->clampedWindow[i], b[i]);
            EXPECT_EQ(full->fadeOutWeight[i], 1.0f);
            EXPECT_TRUE(nearRel(full->fadeOutWeight[j], u / ((1 - c.g) * u + c.g), 2e-6));
            EXPECT_TRUE(nearRel(compact->reciprocal[j], 1 / (u * (1 - c.compactEll) + c.compactEll)));
        }
        // Root mean squares of the fade-out weight over the frame and its second half.
        double all = 0, second = 0;
        int secondCount = 0;
        for (int i = 0; i < n; ++i) {
            const double w = full->fadeOutWeight[i];
            all += w * w;
            if (i >= n / 2) {
                second += w * w;
                ++secondCount;
            }
        }
        EXPECT_NEAR(full->fadeOutRms[0], std::sqrt(all / n), 1e-6);
        EXPECT_NEAR(full->fadeOutRms[1], std::sqrt(second / secondCount), 1e-6);
        EXPECT_LT(full->fadeOutRms[1], 1.0f);
    }
    expectPoolFree();
}

TEST_F(AnalysisTablesTest, EdgeCrossfades)
{
    struct Case {
        int order;
        uint8_t flag;
        int length, plateau;
    };
    const Case cases[] = {
        {12, 1, 64, 32}, {12, 0, 32, 8}, {10, 1, 48, 24}, {10, 0, 24, 6}, {9, 1, 32, 16}, {8, 0, 16, 4},
    };
    const int n = 1024, v = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " flag " << int(c.flag));
        AnalysisTables::rebuild(full, spec(n, v, c.order), c.flag);
        EXPECT_EQ(full->crossfadeLength, c.length);
        EXPECT_EQ(full->crossfadePlateau, c.plateau);
        for (int k = 0; k < c.length; ++k) {
            const double x = std::clamp(double(k - c.plateau) / (c.length - c.plateau), 0.0, 1.0);
            ASSERT_NEAR(full->crossfade[k], (1 + std::cos(M_PI * x)) / 2, 1e-7) << k;
        }
        const float* plain[2] = {full->synthesisWindow, full->inverseWindow};
        const float* edged[2] = {full->edgedWindow, full->edgedInverseWindow};
        for (int t = 0; t < 2; ++t) {
            for (int k = 0; k <= c.plateau; ++k) {
                ASSERT_EQ(edged[t][k], plain[t][k + n / 2]) << k;
                ASSERT_EQ(edged[t][n - 1 - k], plain[t][n / 2 - 1 - k]) << k;
            }
            for (int k = c.plateau + 1; k < c.length; ++k) {
                const float cf = full->crossfade[k];
                ASSERT_TRUE(nearRel(edged[t][k], cf * plain[t][k + n / 2] + (1 - cf) * plain[t][k])) << k;
                ASSERT_TRUE(nearRel(edged[t][n - 1 - k],
                                    cf * plain[t][n / 2 - 1 - k] + (1 - cf) * plain[t][n - 1 - k]))
                    << k;
            }
            for (int k = c.length; k < n - c.length; ++k) ASSERT_EQ(edged[t][k], plain[t][k]) << k;
        }
    }
}

TEST_F(AnalysisTablesTest, TrimmedReciprocalAndTailTables)
{
    // Quarter hop: window floor 0.001, so f' = f / 1.001; the tail covers the
    // overlap, so its first samples lie in three frames.
    const int n = 4096, v = 3072, h = n - v, tail = 3000;
    AnalysisTables::rebuild(full, spec(n, v, 12, tail), 0);
    AnalysisTables::rebuild(compact, spec(n, v, 12, tail), 0);
    for (int i = 0; i < n; ++i) {
        const bool edge = i < 32 || i >= n - 32;
        ASSERT_EQ(full->trimmedReciprocal[i], edge ? 0.0f : full->reciprocal[i]) << i;
    }
    // The floor lifts the synthesis window: U = 0.999 B + 0.001.
    std::vector<float> b(n);
    buildRaisedCosineWindow(b.data(), n, n / 2);
    EXPECT_NEAR(full->synthesisWindow[0], 0.999 * b[0] + 0.001, 1e-9);

    const double fPrime = double(float(0.025 * 0.025 / 2)) / 1.001;
    for (int i = 0; i < n; ++i) {
        if (i < n - tail) {
            ASSERT_EQ(full->tailInverse[i], 1.0f) << i;
            ASSERT_EQ(full->tailInverseSoft[i], 1.0f) << i;
            ASSERT_EQ(full->tailInverseFloor[i], 1.0f) << i;
            ASSERT_EQ(compact->tailInverseSoft[i], 1.0f) << i;
            continue;
        }
        double sum = 0;
        for (int p = i; p < n; p += h)
            if (p < i + 3 * h) sum += double(full->synthesisWindow[p]) * full->analysisRatio[p];
        ASSERT_TRUE(nearRel(full->tailInverse[i], 1 / sum)) << i;
        ASSERT_TRUE(nearRel(full->tailInverseFloor[i], 1.025 / (0.025 + sum))) << i;
        ASSERT_TRUE(nearRel(full->tailInverseSoft[i], (fPrime + 1) / (fPrime + sum))) << i;
        ASSERT_EQ(compact->tailInverseSoft[i], full->tailInverseSoft[i]) << i;
    }
    // At the frame's last sample only this frame's weight is left.
    EXPECT_TRUE(nearRel(full->tailInverse[n - 1],
                        1 / (double(full->synthesisWindow[n - 1]) * full->analysisRatio[n - 1])));
}

TEST_F(AnalysisTablesTest, CompactSetAgreesWithFullSet)
{
    const AnalysisTableSpec s = spec(2048, 1400, 7);
    AnalysisTables::rebuild(full, s, 1);
    AnalysisTables::rebuild(compact, s, 1);
    for (int i = 0; i < 2048; ++i) {
        ASSERT_EQ(compact->synthesisWindow[i], full->synthesisWindow[i]) << i;
        ASSERT_EQ(compact->analysisRatio[i], full->analysisRatio[i]) << i;
        ASSERT_EQ(compact->fadeWindow[i], full->fadeWindow[i]) << i;
    }
    EXPECT_EQ(compact->windowSum, full->windowSum);
    EXPECT_FLOAT_EQ(full->floorCoefficient, 0.25f);
    EXPECT_FLOAT_EQ(compact->floorCoefficient, 0.2f);
    const double u = full->synthesisWindow[10];
    EXPECT_NEAR(compact->reciprocal[10], 1 / (u * 0.8 + 0.2), 1e-6);
    EXPECT_NEAR(full->reciprocal[10], 1 / (u * 0.75 + 0.25), 1e-6);
}

TEST_F(AnalysisTablesTest, RebuildsOnlyOnChange)
{
    AnalysisTableSpec s = spec(4096, 2048, 12);
    AnalysisTables::rebuild(full, s, 0);
    AnalysisTables::rebuild(compact, s, 0);
    const float kept = full->synthesisWindow[100];
    full->synthesisWindow[100] = -5.0f;
    compact->synthesisWindow[100] = -5.0f;

    // Unchanged keys: nothing is touched, not even the pool (a lent-out
    // scratch buffer inside big buffer 0 raises no complaint).
    float* held = claim_ss(pool);
    const int32_t count = lastMessageCount;
    s.sampleRate = 96000.0f;  // not a key
    s.overlapRatio = 0.7f;    // not a key
    AnalysisTables::rebuild(full, s, 0);
    AnalysisTables::rebuild(compact, s, 0);
    EXPECT_EQ(full->synthesisWindow[100], -5.0f);
    EXPECT_EQ(compact->synthesisWindow[100], -5.0f);
    EXPECT_EQ(lastMessageCount, count);
    release_ss(pool, held);
    expectPoolFree();

    // Each key forces a rebuild: the flag (also in the compact form), the
    // tail overlap, the order, the overlap, the frame length.
    AnalysisTables::rebuild(full, s, 1);
    AnalysisTables::rebuild(compact, s, 1);
    EXPECT_EQ(full->synthesisWindow[100], kept);
    EXPECT_EQ(compact->synthesisWindow[100], kept);
    auto forced = [&](AnalysisTableSpec changed) {
        full->synthesisWindow[100] = -5.0f;
        AnalysisTables::rebuild(full, changed, 1);
        return full->synthesisWindow[100] != -5.0f;
    };
    AnalysisTableSpec c = s;
    c.tailOverlap = 1000;
    EXPECT_TRUE(forced(c));
    c.fftOrder = 11;
    EXPECT_TRUE(forced(c));
    c.overlap = 1024;
    EXPECT_TRUE(forced(c));
    c.frameLength = 2048;
    EXPECT_TRUE(forced(c));
    EXPECT_FALSE(forced(c));
    expectPoolFree();
    EXPECT_EQ(lastMessageCount, count);
}

TEST_F(AnalysisTablesTest, RefreshSetsHopAndRebuildsFullSet)
{
    AnalysisTableSpec s = spec(4096, 3072, 12);
    s.hop = 0;
    s.overlapsHalf = false;
    s.tables = full;
    s.refresh(0);
    EXPECT_EQ(s.hop, 1024);
    EXPECT_TRUE(s.overlapsHalf);
    EXPECT_EQ(full->keys.frameLength, 4096);
    expectUnitOverlapAdd(full->synthesisWindow, full->analysisRatio, {4096, 3072, 12});

    AnalysisTableSpec bare = spec(1024, 256, 10);
    bare.refresh(1);  // no table set: only the geometry fields
    EXPECT_EQ(bare.hop, 768);
    EXPECT_FALSE(bare.overlapsHalf);
}

TEST_F(AnalysisTablesTest, GeometryBeyondCapacityIsRefused)
{
    remove(kExceptionsLogName);
    const int32_t count = lastMessageCount;
    AnalysisTables::rebuild(full, spec(8192, 4096, 13), 0);  // capacity 4,096
    EXPECT_EQ(lastMessageCount, count + 1);
    EXPECT_STREQ(lastMessage, "AnalysisTables::rebuild: frame geometry within table capacity");
    expectPoolFree();
    // Logged once per change of the keys, not on every block.
    AnalysisTables::rebuild(full, spec(8192, 4096, 13), 0);
    EXPECT_EQ(lastMessageCount, count + 1);
    // A usable geometry afterwards rebuilds normally.
    AnalysisTables::rebuild(full, spec(4096, 1024, 12), 0);
    expectUnitOverlapAdd(full->synthesisWindow, full->analysisRatio, {4096, 1024, 12});
    EXPECT_EQ(lastMessageCount, count + 1);
    remove(kExceptionsLogName);
}

}  // namespace velorin
