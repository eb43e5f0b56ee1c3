// Table sets taken from a set another rebuild built for the same keys: the
// whole storage of the set (the values a rebuild leaves alone included),
// every field and the pool's buffers as after a build from the same state;
// odd frame lengths always built; lanes that rebuild at once all end with
// the bits of the set built alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"

namespace velorin {

namespace {

std::vector<const float*> tablesOf(const AnalysisTables& t)
{
    return {t.reciprocalPairs,   t.floorPairs,       t.windowPairs,        t.synthesisWindow,
            t.analysisRatio,     t.reciprocal,       t.reciprocalT,        t.reciprocalMixed,
            t.windowToSmooth,    t.smoothToWindow,   t.floorWindow,        t.inverseWindow,
            t.inverseWindowSoft, t.edgedWindow,      t.edgedInverseWindow, t.smoothWindow,
            t.clampedWindow,     t.smoothReciprocal, t.smoothReciprocalO,  t.inverseSmooth,
            t.trimmedReciprocal, t.tailInverse,      t.tailInverseSoft,    t.tailInverseFloor,
            t.fadeOutWeight,     t.fadeWindow};
}

std::vector<const float*> tablesOf(const CompactAnalysisTables& t)
{
    return {t.synthesisWindow, t.analysisRatio, t.reciprocal, t.tailInverseSoft, t.fadeWindow};
}

void expectSameKeys(const AnalysisTableKeys& a, const AnalysisTableKeys& b)
{
    EXPECT_EQ(a.frameLength, b.frameLength);
    EXPECT_EQ(a.overlap, b.overlap);
    EXPECT_EQ(a.tailOverlap, b.tailOverlap);
    EXPECT_EQ(a.fftOrder, b.fftOrder);
    EXPECT_EQ(a.flag, b.flag);
}

void expectSameSets(const AnalysisTables& a, const AnalysisTables& b)
{
    const std::vector<const float*> x = tablesOf(a), y = tablesOf(b);
    for (size_t k = 0; k < x.size(); ++k) {
        const int32_t floats = (k < 3 ? 2 * a.capacity : a.capacity) + 320;
        ASSERT_EQ(std::memcmp(x[k], y[k], static_cast<size_t>(floats) * sizeof(float)), 0) << "table " << k;
    }
    EXPECT_EQ(std::memcmp(a.fadeOutRms, b.fadeOutRms, sizeof a.fadeOutRms), 0);
    EXPECT_EQ(std::memcmp(&a.floorCoefficient, &b.floorCoefficient, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a.windowSum, &b.windowSum, sizeof(float)), 0);
    EXPECT_EQ(a.crossfadeLength, b.crossfadeLength);
    EXPECT_EQ(a.crossfadePlateau, b.crossfadePlateau);
    EXPECT_EQ(std::memcmp(a.crossfade, b.crossfade, sizeof a.crossfade), 0);
    expectSameKeys(a.keys, b.keys);
}

void expectSameSets(const CompactAnalysisTables& a, const CompactAnalysisTables& b)
{
    const std::vector<const float*> x = tablesOf(a), y = tablesOf(b);
    for (size_t k = 0; k < x.size(); ++k)
        ASSERT_EQ(std::memcmp(x[k], y[k], static_cast<size_t>(a.capacity + 320) * sizeof(float)), 0)
            << "table " << k;
    EXPECT_EQ(std::memcmp(&a.floorCoefficient, &b.floorCoefficient, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a.windowSum, &b.windowSum, sizeof(float)), 0);
    expectSameKeys(a.keys, b.keys);
}

struct Geometry {
    int32_t n, v, tail, order;
    uint8_t flag;
};

AnalysisTableSpec recordOf(const Geometry& g, ScratchPool* pool)
{
    AnalysisTableSpec s;
    s.frameLength = g.n;
    s.overlap = g.v;
    s.tailOverlap = g.tail;
    s.fftOrder = g.order;
    s.sampleRate = 48000.0f;
    s.scratchPool = pool;
    s.hop = g.n - g.v;
    s.overlapsHalf = g.n / 2 < g.v;
    return s;
}

// The pool's state: its scratch buffers (big buffers A, B and C among them)
// and the flags of its buffers.
void expectSamePools(const ScratchPool& a, const ScratchPool& b)
{
    ASSERT_EQ(std::memcmp(a.ss, b.ss, sizeof a.ss), 0);
    EXPECT_EQ(std::memcmp(a.ss_inuse, b.ss_inuse, sizeof a.ss_inuse), 0);
    EXPECT_EQ(std::memcmp(a.ss_filled, b.ss_filled, sizeof a.ss_filled), 0);
}

// Whether the rebuild took a shared set.
template <class T>
bool rebuildTookASet(T* t, const AnalysisTableSpec& spec, uint8_t flag)
{
    const int64_t before = AnalysisTables::setsTaken();
    AnalysisTables::rebuild(t, spec, flag);
    return AnalysisTables::setsTaken() != before;
}

// Geometries of overlaps below, at and above half a frame, a quarter hop,
// tails shorter than the overlap, both flags and several orders (the
// crossfade shapes), after a first geometry that leaves other values in
// the storage the second does not reach. The capacities are this file's
// own: the kept sets are the process's.
const Geometry kFirst{3000, 1000, 1000, 12, 0};
const Geometry kGeometries[] = {
    {2048, 512, 512, 11, 0},   {2048, 1536, 1536, 11, 1}, {1024, 768, 300, 10, 0},
    {4096, 2048, 2048, 12, 1}, {512, 384, 384, 9, 0},     {1600, 1000, 1000, 11, 1},
};

template <class T, class Create, class Destroy>
void expectTakenSetsMatchBuiltOnes(int32_t capacity, Create create, Destroy destroy)
{
    int index = 0;
    for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(testing::Message() << g.n << " / " << g.v << " / " << g.tail << " order " << g.order
                                        << " flag " << int(g.flag));
        ScratchPool* pools[3] = {ScratchPool::create(), ScratchPool::create(), ScratchPool::create()};
        T* alone = create(capacity);
        T* first = create(capacity);
        T* taker = create(capacity);
        ASSERT_TRUE(alone && first && taker && pools[0] && pools[1] && pools[2]);
        AnalysisTables::shareBuiltSets(false);
        T* const sets[3] = {alone, first, taker};
        for (int k = 0; k < 3; ++k) AnalysisTables::rebuild(sets[k], recordOf(kFirst, pools[k]), kFirst.flag);
        AnalysisTables::rebuild(alone, recordOf(g, pools[0]), g.flag);
        AnalysisTables::shareBuiltSets(true);
        AnalysisTables::rebuild(first, recordOf(g, pools[1]),
                                g.flag);  // built here or taken from an earlier one
        // Four geometries a form and capacity are kept; later ones build.
        EXPECT_EQ(rebuildTookASet(taker, recordOf(g, pools[2]), g.flag), index < 4);
        expectSameSets(*alone, *first);
        expectSameSets(*alone, *taker);
        expectSamePools(*pools[0], *pools[2]);
        for (T* t : sets) destroy(t);
        for (ScratchPool* pool : pools) ScratchPool::destroy(pool);
        ++index;
    }
}

}  // namespace

TEST(AnalysisTablesShare, TakenFullSetsHaveEveryBitOfSetsBuiltAlone)
{
    expectTakenSetsMatchBuiltOnes<AnalysisTables>(4104, AnalysisTables::create, AnalysisTables::destroy);
}

TEST(AnalysisTablesShare, TakenCompactSetsHaveEveryBitOfSetsBuiltAlone)
{
    expectTakenSetsMatchBuiltOnes<CompactAnalysisTables>(6280, CompactAnalysisTables::create,
                                                         CompactAnalysisTables::destroy);
}

// The middle position of an odd frame is left by the halves' loops: each
// set builds its own.
TEST(AnalysisTablesShare, OddFramesAreAlwaysBuilt)
{
    ScratchPool* pool = ScratchPool::create();
    ASSERT_NE(pool, nullptr);
    const Geometry odd{1025, 300, 300, 10, 0};
    for (int k = 0; k < 2; ++k) {
        AnalysisTables* t = AnalysisTables::create(4112);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(rebuildTookASet(t, recordOf(odd, pool), odd.flag)) << k;
        AnalysisTables::destroy(t);
    }
    ScratchPool::destroy(pool);
}

// Seven lanes rebuild a full and a compact set of new keys at once, each
// with its own pool, twice over: every set has the bits of one built alone.
TEST(AnalysisTablesShare, LanesRebuildingAtOnceGetTheBuiltBits)
{
    const Geometry g{2400, 1200, 1000, 11, 1};
    AnalysisTables::shareBuiltSets(false);
    ScratchPool* pool = ScratchPool::create();
    AnalysisTables* aloneFull = AnalysisTables::create(8200);
    CompactAnalysisTables* aloneCompact = CompactAnalysisTables::create(8200);
    ASSERT_TRUE(pool && aloneFull && aloneCompact);
    AnalysisTables::rebuild(aloneFull, recordOf(g, pool), g.flag);
    AnalysisTables::rebuild(aloneCompact, recordOf(g, pool), g.flag);
    const int64_t takenBefore = AnalysisTables::setsTaken();
    AnalysisTables::shareBuiltSets(true);
    for (int round = 0; round < 2; ++round) {
        constexpr int kLanes = 7;
        std::vector<ScratchPool*> pools(kLanes);
        std::vector<AnalysisTables*> full(kLanes);
        std::vector<CompactAnalysisTables*> compact(kLanes);
        for (int i = 0; i < kLanes; ++i) {
            pools[i] = ScratchPool::create();
            full[i] = AnalysisTables::create(8200);
            compact[i] = CompactAnalysisTables::create(8200);
            ASSERT_TRUE(pools[i] && full[i] && compact[i]);
        }
        std::vector<std::thread> lanes;
        for (int i = 0; i < kLanes; ++i)
            lanes.emplace_back([&, i] {
                AnalysisTables::rebuild(full[i], recordOf(g, pools[i]), g.flag);
                AnalysisTables::rebuild(compact[i], recordOf(g, pools[i]), g.flag);
            });
        for (std::thread& lane : lanes) lane.join();
        for (int i = 0; i < kLanes; ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", lane " << i);
            expectSameSets(*aloneFull, *full[i]);
            expectSameSets(*aloneCompact, *compact[i]);
            expectSamePools(*pool, *pools[i]);
            AnalysisTables::destroy(full[i]);
            CompactAnalysisTables::destroy(compact[i]);
            ScratchPool::destroy(pools[i]);
        }
    }
    EXPECT_GE(AnalysisTables::setsTaken() - takenBefore, 14);  // the second round takes every set
    AnalysisTables::destroy(aloneFull);
    CompactAnalysisTables::destroy(aloneCompact);
    ScratchPool::destroy(pool);
}

}  // namespace velorin
