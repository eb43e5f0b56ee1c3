// The spectral worker's block processing: geometry and derived tables, the
// calibration and its start-up modes, channel dispatch and scratch use.
#include <gtest/gtest.h>

#include <semaphore.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/AlignedAlloc.h"
#include "core/ChainJobSlot.h"
#include "modules/SpectralWorkerSupport.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {
namespace {

std::vector<float> stereoBlock(int32_t n, unsigned seed)
{
    std::vector<float> block(2 * SpectralWorker::kStride + 64, 0.0f);
    const std::vector<float> a = noise(n, 3000.0, seed);
    const std::vector<float> b = noise(n, 3000.0, seed + 7);
    std::copy(a.begin(), a.end(), block.begin());
    std::copy(b.begin(), b.end(), block.begin() + SpectralWorker::kStride);
    return block;
}

int32_t freeBuffers(const ScratchPool& pool)
{
    int32_t n = 0;
    for (bool used : pool.ss_inuse) n += used ? 0 : 1;
    return n;
}

TEST(SpectralWorkerGeometry, KernelsHopAndSourceBinsFollowTheBlock)
{
    WorkerRig rig(SpectralFeature::Highs);
    std::vector<float> block = stereoBlock(4096, 1);
    rig.process(block.data());
    const SpectralWorker& w = *rig.worker;
    EXPECT_EQ(SpectralWorkerState::geometry(w).kernelHalf, 64);
    EXPECT_EQ(SpectralWorkerState::geometry(w).kernelThirdHalf, 96);
    EXPECT_EQ(w.bandHop(), 32);
    // Raised cosines of 65, 129 and 193 points, peak 1 in the middle.
    const int32_t lengths[3] = {65, 129, 193};
    for (int32_t m = 0; m < 3; ++m) {
        EXPECT_GT(SpectralWorkerState::shapeKernel(w)[m][lengths[m] - 1], 0.0f) << m;
        EXPECT_EQ(SpectralWorkerState::shapeKernel(w)[m][lengths[m]], 0.0f) << m;
        EXPECT_NEAR(SpectralWorkerState::shapeKernel(w)[m][lengths[m] / 2], 1.0f, 1e-6f) << m;
    }
    EXPECT_EQ(SpectralWorkerState::geometry(w).sourceStartBin, 427);  // an octave below 9,200 Hz
    EXPECT_EQ(SpectralWorkerState::geometry(w).sourceEndBin, 960);    // H / 2 - 2r
    EXPECT_EQ(SpectralWorkerState::calibrationCount(w), -1);

    rig.settings.shape_width = 16;  // W 32 at distance 0.5: hop 16
    rig.process(block.data());
    EXPECT_EQ(w.bandHop(), 16);
}

TEST(SpectralWorkerGeometry, OrderTenBuildsNoSegmentTables)
{
    WorkerRig rig(SpectralFeature::Highs, 1024, 512);
    std::vector<float> block = stereoBlock(1024, 2);
    rig.process(block.data());
    EXPECT_EQ(SpectralWorkerState::segmentKey(*rig.worker)[0], 10);
    for (float v : SpectralWorkerState::segmentNorm(*rig.worker)) EXPECT_EQ(v, 0.0f);

    WorkerRig big(SpectralFeature::HoleFiller, 4096, 1024);
    std::vector<float> b2 = stereoBlock(4096, 3);
    big.process(b2.data());
    for (int32_t k = 0; k < 13; ++k) EXPECT_GT(SpectralWorkerState::segmentNorm(*big.worker)[k], 0.0f) << k;
}

TEST(SpectralWorkerGeometry, DelossifierCutoffMovesTheBandEdges)
{
    struct Case {
        float cutoff;
        float start;
        float slope;
        float startEff;
        float slopeEff;
    } cases[] = {
        {16000.0f, 9200.0f, 11025.0f, 16000.0f, 14400.0f},
        {16000.0f, 17000.0f, 18000.0f, 17000.0f, 18000.0f},
        {-1.0f, 9200.0f, 11025.0f, 9200.0f, 11025.0f},
    };
    for (const Case& c : cases) {
        WorkerRig rig(SpectralFeature::Highs);
        rig.settings.start_at_freq_2 = c.start;
        rig.settings.start_at_freq_1 = c.slope;
        SpectralWorkerState::delossifierCutoffHz(*rig.worker) = c.cutoff;
        std::vector<float> block = stereoBlock(4096, 4);
        rig.process(block.data());
        EXPECT_EQ(SpectralWorkerState::startHzEff(*rig.worker), c.startEff) << c.cutoff << " " << c.start;
        EXPECT_EQ(SpectralWorkerState::slopeToHzEff(*rig.worker), c.slopeEff) << c.cutoff << " " << c.start;
    }
}

TEST(SpectralWorkerCalibration, BlockingRunsSixtyFiveStepsElsePassesBlocksUnchanged)
{
    // Blocking: the first call calibrates completely, then processes.
    WorkerRig blocking(SpectralFeature::Highs);
    std::vector<float> block = stereoBlock(4096, 5);
    const std::vector<float> original = block;
    blocking.process(block.data());
    EXPECT_EQ(SpectralWorkerState::calibrationCount(*blocking.worker), -1);
    EXPECT_NE(std::memcmp(block.data(), original.data(), 4096 * sizeof(float)), 0);

    // Collecting one step per block: 65 stereo (129 mono) blocks pass exactly.
    for (int32_t channels : {2, 1}) {
        WorkerRig rig(SpectralFeature::Highs);
        rig.settings.shape_collect_immediately = 0;
        const int32_t steps = channels == 2 ? 65 : 129;
        for (int32_t i = 0; i < steps; ++i) {
            std::vector<float> b = stereoBlock(4096, 100 + i);
            const std::vector<float> in = b;
            rig.process(b.data(), channels);
            ASSERT_EQ(std::memcmp(b.data(), in.data(), b.size() * sizeof(float)), 0) << i;
            ASSERT_EQ(SpectralWorkerState::calibrationCount(*rig.worker),
                      i + 1 < steps ? (i + 1) * channels : -1)
                << i;
        }
        std::vector<float> b = stereoBlock(4096, 99);
        const std::vector<float> in = b;
        rig.process(b.data(), channels);
        EXPECT_NE(std::memcmp(b.data(), in.data(), 4096 * sizeof(float)), 0);

        // A geometry change restarts the calibration with cleared sums.
        rig.settings.shape_width = 40;
        rig.process(b.data(), channels);
        EXPECT_EQ(SpectralWorkerState::calibrationCount(*rig.worker), channels);
    }
}

TEST(SpectralWorkerCalibration, NoiseEnvelopeCurvesAndFlatWideBand)
{
    WorkerRig rig(SpectralFeature::Highs);
    std::vector<float> block = stereoBlock(4096, 6);
    rig.process(block.data());
    const SpectralWorker& w = *rig.worker;
    EXPECT_EQ(SpectralWorkerState::envelopeSize(w), 4096);
    EXPECT_FLOAT_EQ(SpectralWorkerState::noiseEnvelope(w)[4096],
                    static_cast<float>(10.0 / std::sqrt(2048.0)));
    EXPECT_EQ(SpectralWorkerState::noiseEnvelope(w)[0], 10.0f);
    EXPECT_EQ(SpectralWorkerState::noiseEnvelope(w)[1], 10.0f);
    // Finite, positive, pairs equal.
    for (int32_t k = 0; k <= 2048; ++k) {
        ASSERT_TRUE(std::isfinite(SpectralWorkerState::correctionCurve(w)[0][2 * k])) << k;
        ASSERT_GT(SpectralWorkerState::correctionCurve(w)[0][2 * k], 0.0f) << k;
        ASSERT_EQ(SpectralWorkerState::correctionCurve(w)[0][2 * k],
                  SpectralWorkerState::correctionCurve(w)[0][2 * k + 1])
            << k;
    }

    WorkerRig wide(SpectralFeature::Highs);
    wide.settings.one_band = 1;
    wide.process(block.data());
    for (int32_t k = 0; k <= 2 * 2048 + 1; ++k)
        ASSERT_EQ(SpectralWorkerState::correctionCurve(*wide.worker)[0][k], 1.0f) << k;
}

TEST(SpectralWorkerCalibration, OutputRepeatsAcrossWorkers)
{
    // Each worker draws its own noise: two workers give identical output.
    std::vector<float> first;
    for (int32_t run = 0; run < 2; ++run) {
        WorkerRig rig(SpectralFeature::Highs);
        std::vector<float> block = stereoBlock(4096, 8);
        std::rand();  // the process-wide generator plays no part
        rig.process(block.data());
        if (run == 0)
            first = block;
        else
            EXPECT_EQ(std::memcmp(first.data(), block.data(), block.size() * sizeof(float)), 0);
    }
}

// A worker made on zeroed storage (whose zero rows are not cleared) starts
// as one made by the ordinary constructor on storage of any contents, for
// each feature: the same rows and tables, and the same bytes out.
TEST(SpectralWorkerStorage, ZeroedStorageStartsAsAnyStorage)
{
    using S = SpectralWorkerState;
    const auto sameRows = [](SpectralWorker& a, SpectralWorker& b) {
        const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
        return same(S::correctionCurve(a), S::correctionCurve(b)) &&
               same(S::blockWindow(a), S::blockWindow(b)) && same(S::overlapNorm(a), S::overlapNorm(b)) &&
               same(S::hopGainRows(a), S::hopGainRows(b)) && same(S::hopCutoff(a), S::hopCutoff(b)) &&
               same(S::segmentNorm(a), S::segmentNorm(b)) && same(S::peakKernel(a), S::peakKernel(b)) &&
               S::noiseState(a) == S::noiseState(b);
    };
    for (SpectralFeature f :
         {SpectralFeature::Highs, SpectralFeature::HoleFiller, SpectralFeature::BassExciter}) {
        SCOPED_TRACE(static_cast<int>(f));
        WorkerRig plain(f);
        WorkerRig zeroed(f);
        WorkerRig dirty(f);
        const int32_t id = f == SpectralFeature::Highs ? 70 : (f == SpectralFeature::HoleFiller ? 75 : 120);
        zeroed.worker.reset(SpectralWorker::create(&zeroed.settings, id, zeroed.ring.get()).release());
        ASSERT_NE(zeroed.worker, nullptr);
        void* storage = allocAligned64(static_cast<int32_t>(sizeof(SpectralWorker)));
        ASSERT_NE(storage, nullptr);
        std::memset(storage, 0xa5, sizeof(SpectralWorker));
        dirty.worker.reset(::new (storage) SpectralWorker(&dirty.settings, id, dirty.ring.get()));
        EXPECT_TRUE(sameRows(*plain.worker, *zeroed.worker)) << "zeroed storage";
        EXPECT_TRUE(sameRows(*plain.worker, *dirty.worker)) << "dirty storage";

        for (WorkerRig* rig : {&zeroed, &dirty}) S::useChannelThread(*rig->worker) = false;
        for (unsigned i = 0; i < 3; ++i) {
            std::vector<float> expected = stereoBlock(4096, 40 + i);
            const std::vector<float> in = expected;
            plain.process(expected.data());
            for (WorkerRig* rig : {&zeroed, &dirty}) {
                std::vector<float> block = in;
                rig->process(block.data());
                ASSERT_EQ(std::memcmp(block.data(), expected.data(), block.size() * sizeof(float)), 0)
                    << (rig == &zeroed ? "zeroed storage" : "dirty storage") << ", block " << i;
            }
        }
    }
}

TEST(SpectralWorkerChannels, NoBandReturnsTheInputAndPhaseShiftRotates)
{
    // Generation starting above the last source bin: nothing is generated.
    WorkerRig rig(SpectralFeature::Highs);
    rig.settings.start_at_freq_2 = 21000.0f;
    rig.settings.start_at_freq_1 = 21500.0f;
    std::vector<float> block = stereoBlock(4096, 9);
    const std::vector<float> in = block;
    rig.process(block.data());
    ASSERT_GT(SpectralWorkerState::geometry(*rig.worker).sourceStartBin,
              SpectralWorkerState::geometry(*rig.worker).sourceEndBin);
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(block[i], in[i]) << i;

    float spectrum[8] = {1.0f, 2.0f, 3.0f, -4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    spectral_worker::rotatePhase(spectrum, 0.5f, 3);
    const float expected[8] = {2.0f, -1.0f, -4.0f, -3.0f, 6.0f, -5.0f, 7.0f, 8.0f};
    for (int32_t i = 0; i < 8; ++i) EXPECT_NEAR(spectrum[i], expected[i], 1e-6f) << i;
}

// The band loops' 256-bit forms against the scalar rules, bit for bit, on
// special values (NaN of either sign and several payloads, infinities,
// signed zeros, subnormals, the largest floats) and random bit patterns.
TEST(SpectralWorkerChannels, WideRectifyAndSignedRootsKeepTheScalarBits)
{
    if (!spectral_worker::wideFormsRun()) GTEST_SKIP() << "no 256-bit registers here";
    const uint32_t special[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u,
                                0x7FC12345u, 0xFF812345u, 0x00000001u, 0x80000001u, 0x007FFFFFu, 0x807FFFFFu,
                                0x7F7FFFFFu, 0xFF7FFFFFu, 0x3F800000u, 0xBF800000u};
    constexpr int32_t kCount = 1 << 16;
    std::vector<float> x(kCount), y(kCount);
    uint32_t state = 12345u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    auto fromBits = [](uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    for (int32_t i = 0; i < kCount; ++i) {
        // Specials against specials first, then specials against random
        // values, then random against random.
        const uint32_t a = i < 256 ? special[i % 16] : (i < 4096 ? special[i % 16] : next());
        const uint32_t b = i < 256 ? special[i / 16] : next();
        x[i] = fromBits(a);
        y[i] = fromBits(b);
    }
    auto bitsOf = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    std::vector<float> rectified(kCount);
    ASSERT_EQ(spectral_worker::rectifiedCopyWide(x.data(), rectified.data(), kCount), kCount);
    std::vector<float> roots = x;
    ASSERT_EQ(spectral_worker::signedRootsWide(roots.data(), y.data(), kCount), kCount);
    int32_t rectifyMismatches = 0;
    int32_t rootMismatches = 0;
    for (int32_t i = 0; i < kCount; ++i) {
        rectifyMismatches += bitsOf(rectified[i]) != bitsOf(std::fabs(x[i])) ? 1 : 0;
        const float v = x[i] * y[i];
        const float root = std::sqrt(std::fabs(v));
        const float expected = v < 0.0f ? -root : (v > 0.0f ? root : 0.0f);
        rootMismatches += bitsOf(roots[i]) != bitsOf(expected) ? 1 : 0;
    }
    EXPECT_EQ(rectifyMismatches, 0);
    EXPECT_EQ(rootMismatches, 0);
    // The forms leave what they do not reach to the caller.
    EXPECT_EQ(spectral_worker::rectifiedCopyWide(x.data(), rectified.data(), 63), 32);
    EXPECT_EQ(spectral_worker::signedRootsWide(roots.data(), y.data(), 15), 8);
}

// The band pairs' mix with its four-bin 256-bit step against the two-bin
// 128-bit step, bit for bit: every kind of span, both bands, runs from bin 0
// (taken alone), odd and even bins, ends at, before and past the last bin
// with a distinct mirror; NaN, infinity, -0 and subnormal values among the
// spectrum's and the sums'.
TEST(SpectralWorkerChannels, WideBandMixIsTheNarrowMixBitForBit)
{
    if (!spectral_worker::wideFormsRun()) GTEST_SKIP() << "no 256-bit forms on this machine";
    const int32_t m = 64;
    uint32_t state = 17;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / 1048576.0f;
    };
    std::vector<float> spectrum(2 * m + 8);
    for (float& v : spectrum) v = next();
    spectrum[9] = NAN;
    spectrum[2 * (m - 6)] = -NAN;
    spectrum[2 * (m - 6) + 1] = INFINITY;
    spectrum[22] = -0.0f;
    spectrum[2 * (m - 11)] = 1e-40f;
    std::vector<float> start(2 * m + 8);
    for (float& v : start) v = next();
    start[2 * 6] = NAN;
    start[2 * (m - 6)] = NAN;
    std::vector<float> table(m);
    for (int32_t i = 0; i < m; ++i) table[static_cast<size_t>(i)] = static_cast<float>(i + 1) / 37.0f;
    const SpectralMixSpan spans[] = {
        {SpectralMixSpan::Rise, 2, 13, nullptr},
        {SpectralMixSpan::Flat, 0, 1, nullptr},
        {SpectralMixSpan::Fall, 3, 11, nullptr},
        {SpectralMixSpan::Table, 0, 1, table.data()},
    };
    const std::pair<int32_t, int32_t> ranges[] = {{0, 33}, {0, 32}, {1, 31}, {1, 30}, {3, 29},
                                                  {4, 28}, {2, 6},  {5, 8},  {0, 5},  {30, 33}};
    for (const SpectralMixSpan& span : spans) {
        for (bool bandB : {false, true}) {
            for (auto [from, to] : ranges) {
                SCOPED_TRACE(testing::Message() << "kind " << span.kind << " band B " << bandB << " bins "
                                                << from << " .. " << to);
                std::vector<float> narrow = start;
                std::vector<float> wide = start;
                spectral_worker::mixSeparatedBins(narrow.data(), spectrum.data(), m, from, to, span, bandB,
                                                  false);
                spectral_worker::mixSeparatedBins(wide.data(), spectrum.data(), m, from, to, span, bandB,
                                                  true);
                EXPECT_EQ(0, std::memcmp(narrow.data(), wide.data(), sizeof(float) * narrow.size()));
                EXPECT_NE(0, std::memcmp(narrow.data(), start.data(), sizeof(float) * narrow.size()));
            }
        }
    }
}

// The band pairs' placing with its four-bin 256-bit step against the
// two-bin step, bit for bit: both bands, bands starting below bin 0, at 0,
// at odd and even bins and reaching the top bin, kernels of several widths,
// over a row that already holds values (NaN and -0 among them) and input
// bins with NaN, infinity and -0.
TEST(SpectralWorkerChannels, WideBandPlacingIsTheNarrowPlacingBitForBit)
{
    if (!spectral_worker::wideFormsRun()) GTEST_SKIP() << "no 256-bit forms on this machine";
    const int32_t m = 64;
    const int32_t h = m / 2;
    uint32_t state = 5;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / 1048576.0f;
    };
    std::vector<float> x(2 * m + 8);
    for (float& v : x) v = next();
    x[2 * 7] = NAN;
    x[2 * 9 + 1] = -INFINITY;
    x[2 * 12] = -0.0f;
    std::vector<float> start(2 * m + 8);
    for (float& v : start) v = next();
    start[2 * 7] = -NAN;
    start[2 * (m - 9)] = NAN;
    start[2 * (m - 12) + 1] = -0.0f;
    std::vector<float> kernel(24);
    for (size_t i = 0; i < kernel.size(); ++i) kernel[i] = 0.1f + static_cast<float>(i) / 23.0f;
    for (int32_t w : {3, 6, 11, 20}) {
        for (int32_t p : {-5, -1, 0, 1, 2, 5, 8, h - 9, h - 6, h - 3, h}) {
            for (bool bandB : {false, true}) {
                SCOPED_TRACE(testing::Message() << "w " << w << " p " << p << " band B " << bandB);
                std::vector<float> narrow = start;
                std::vector<float> wide = start;
                spectral_worker::placeBand(narrow.data(), x.data(), kernel.data(), p, w, h, m, bandB, false);
                spectral_worker::placeBand(wide.data(), x.data(), kernel.data(), p, w, h, m, bandB, true);
                EXPECT_EQ(0, std::memcmp(narrow.data(), wide.data(), sizeof(float) * narrow.size()));
            }
        }
    }
}

// Bands of N points leave their row +0 for the next block, which does not
// clear it again; a block of 4N-point bands (x4) takes the row whole and
// leaves it dirty, so the block after it must clear the row first.
TEST(SpectralWorkerChannels, BandRowIsClearAfterEveryBlockOfBandsOfN)
{
    for (SpectralFeature f :
         {SpectralFeature::Highs, SpectralFeature::HoleFiller, SpectralFeature::BassExciter}) {
        SCOPED_TRACE(static_cast<int>(f));
        WorkerRig rig(f);
        const bool bass = f == SpectralFeature::BassExciter;
        const int32_t n = 4096;
        for (int32_t b = 0; b < 5; ++b) {
            const bool x4 = !bass && (b == 1 || b == 3);
            rig.settings.x4 = x4 ? 1 : 0;
            std::vector<float> block = stereoBlock(n, 40 + b);
            rig.lane.pool->reset();
            rig.process(block.data());
            for (int32_t ch = 0; ch < 2; ++ch) {
                SCOPED_TRACE(b * 2 + ch);
                const float* row = SpectralWorkerState::bandSpectrum(*rig.worker, ch);
                if (x4) {
                    EXPECT_FALSE(SpectralWorkerState::bandRowClear(*rig.worker, ch));
                    continue;
                }
                EXPECT_TRUE(SpectralWorkerState::bandRowClear(*rig.worker, ch));
                int32_t dirty = 0;
                for (int32_t i = 0; i < 2 * n; ++i) {
                    uint32_t bits = 0;
                    std::memcpy(&bits, row + i, sizeof bits);
                    dirty += bits != 0 ? 1 : 0;
                }
                EXPECT_EQ(dirty, 0);
            }
        }
    }
}

// Channel 1 of the rig's worker on its own thread, as the lane's worker
// thread runs it, from construction to destruction.
struct ChannelOne {
    ChannelOne(WorkerRig& rig, ChainJobSlot& slot) : slot(slot)
    {
        thread = std::thread([this, &rig] {
            for (;;) {
                sem_wait(&this->slot.jobPosted);
                if (stop) break;
                rig.worker->work(1);
                sem_post(&this->slot.jobDone);
            }
        });
    }
    ~ChannelOne()
    {
        stop = true;
        sem_post(&slot.jobPosted);
        thread.join();
    }
    ChainJobSlot& slot;
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST(SpectralWorkerChannels, ChannelThreadMatchesInlineAndPoolIsReturned)
{
    std::vector<float> inlineOut;
    for (int32_t threaded = 0; threaded < 2; ++threaded) {
        WorkerRig rig(SpectralFeature::HoleFiller, 4096, 1024);
        ChainJobSlot slot;
        slot.initSemaphores();
        std::optional<ChannelOne> channelOne;
        if (threaded) {
            channelOne.emplace(rig, slot);
            SpectralWorkerState::useChannelThread(*rig.worker) = true;
        }
        std::vector<float> out;
        for (int32_t b = 0; b < 4; ++b) {
            std::vector<float> block = stereoBlock(4096, 20 + b);
            rig.lane.pool->reset();
            const int32_t before = freeBuffers(*rig.lane.pool);
            rig.process(block.data(), 2, false, threaded ? &slot : nullptr);
            EXPECT_EQ(freeBuffers(*rig.lane.pool), before);
            out.insert(out.end(), block.begin(), block.end());
        }
        if (threaded) {
            channelOne.reset();
            EXPECT_EQ(std::memcmp(out.data(), inlineOut.data(), out.size() * sizeof(float)), 0);
        } else {
            inlineOut = out;
        }
        slot.destroySemaphores();
    }
}

// The hole filler's first pass carries the ring's smoothing values to the
// next block, which another lane runs: its progress goes out once per block,
// after both channels had that pass, not when the first channel is done.
TEST(SpectralWorkerChannels, HoleFillerPostsItsProgressOnceBothChannelsHadTheFirstPass)
{
    struct CallLog : ProgressTable {
        std::mutex lock;
        std::vector<int32_t> posted;  // per call: the value posted, or kWaitOnly
        void waitProgress(int32_t, int32_t, int32_t then, int32_t) override
        {
            std::lock_guard<std::mutex> hold(lock);
            posted.push_back(then);
        }
        void postProgress(int32_t, int32_t, int32_t) override {}
        void copyProgress(int32_t, int32_t, int32_t) override {}
    };
    for (int32_t threaded = 0; threaded < 2; ++threaded) {
        WorkerRig rig(SpectralFeature::HoleFiller, 4096, 1024);
        CallLog log;
        rig.order = &log;
        ChainJobSlot slot;
        slot.initSemaphores();
        std::optional<ChannelOne> channelOne;
        if (threaded) channelOne.emplace(rig, slot);
        constexpr int32_t kBlocks = 6;
        std::vector<size_t> firstCall;
        for (int32_t b = 0; b < kBlocks; ++b) {
            std::vector<float> block = stereoBlock(4096, 40 + b);
            rig.lane.pool->reset();
            firstCall.push_back(log.posted.size());
            rig.process(block.data(), 2, false, threaded ? &slot : nullptr);
        }
        firstCall.push_back(log.posted.size());
        channelOne.reset();
        slot.destroySemaphores();
        // Every block first waits, posting nothing, before it claims frames
        // of the shared ring; blocks still calibrating make no more calls,
        // every other block two more (one per channel), exactly one of which
        // posts.
        int32_t measured = 0;
        for (int32_t b = 0; b < kBlocks; ++b) {
            const size_t from = firstCall[b];
            const size_t calls = firstCall[b + 1] - from;
            ASSERT_TRUE(calls == 1 || calls == 3) << "block " << b << ": " << calls;
            EXPECT_EQ(log.posted[from], ProgressTable::kWaitOnly) << b;
            if (calls == 1) continue;
            ++measured;
            int32_t posts = 0;
            for (int32_t v : {log.posted[from + 1], log.posted[from + 2]}) {
                posts += v == WorkerRig::kOrderValue;
                EXPECT_TRUE(v == WorkerRig::kOrderValue || v == ProgressTable::kWaitOnly) << v;
            }
            EXPECT_EQ(posts, 1) << "block " << b << (threaded ? " threaded" : " inline");
        }
        EXPECT_GT(measured, 0) << threaded;
    }
}

TEST(SpectralWorkerChannels, FailedScratchClaimLeavesTheBlockUnchanged)
{
    WorkerRig rig(SpectralFeature::Highs);
    std::vector<float> block = stereoBlock(4096, 30);
    rig.process(block.data());  // calibrated
    block = stereoBlock(4096, 31);
    const std::vector<float> in = block;
    rig.lane.pool->reset();
    std::vector<float*> held;
    for (int32_t i = 0; i < max_ss - 3; ++i) held.push_back(claim_ss(rig.lane.pool));
    rig.process(block.data());
    EXPECT_EQ(std::memcmp(block.data(), in.data(), block.size() * sizeof(float)), 0);
    EXPECT_EQ(freeBuffers(*rig.lane.pool), 3);
    for (float* p : held) release_ss(rig.lane.pool, p);
}

TEST(SpectralWorkerChannels, WorkerWithoutRingSkipsRingSteps)
{
    WorkerRig rig(SpectralFeature::Highs, 4096, 2048, 44100.0f, false);
    std::vector<float> block = stereoBlock(4096, 32);
    rig.process(block.data());
    rig.process(block.data());
    EXPECT_EQ(SpectralWorkerState::ringAdvance(*rig.worker), 0);
    for (int32_t i = 0; i < 4096; ++i) ASSERT_TRUE(std::isfinite(block[i]));
}

}  // namespace
}  // namespace velorin
