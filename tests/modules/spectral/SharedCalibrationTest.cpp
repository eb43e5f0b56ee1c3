// The spectral workers' published calibrations: a worker that calibrates
// with the inputs of one calibrated before takes its result, and leaves
// exactly what its own steps would have left.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "modules/SpectralWorkerSupport.h"
#include "modules/spectral/SharedCalibrations.h"
#include "modules/spectral/SpectralWorkerState.h"

namespace velorin {
namespace {

std::vector<float> stereoBlock(unsigned seed)
{
    std::vector<float> block(2 * SpectralWorker::kStride + 64, 0.0f);
    const std::vector<float> a = noise(4096, 3000.0, seed);
    const std::vector<float> b = noise(4096, 3000.0, seed + 7);
    std::copy(a.begin(), a.end(), block.begin());
    std::copy(b.begin(), b.end(), block.begin() + SpectralWorker::kStride);
    return block;
}

void expectSameState(const SpectralWorker& a, const SpectralWorker& b)
{
    EXPECT_EQ(SpectralWorkerState::calibrationCount(a), SpectralWorkerState::calibrationCount(b));
    EXPECT_EQ(SpectralWorkerState::noiseState(a), SpectralWorkerState::noiseState(b));
    EXPECT_EQ(SpectralWorkerState::envelopeSize(a), SpectralWorkerState::envelopeSize(b));
    EXPECT_EQ(std::memcmp(SpectralWorkerState::noiseEnvelope(a), SpectralWorkerState::noiseEnvelope(b),
                          sizeof(float) * 4097),
              0);
    for (int32_t curve = 0; curve < 2; ++curve)
        EXPECT_EQ(std::memcmp(SpectralWorkerState::correctionCurve(a)[curve],
                              SpectralWorkerState::correctionCurve(b)[curve], sizeof(float) * 4098),
                  0)
            << curve;
}

void expectSameRing(const WorkerRig& a, const WorkerRig& b)
{
    ASSERT_EQ(a.ring == nullptr, b.ring == nullptr);
    EXPECT_EQ(SpectralWorkerState::ringPreviousIndex(*a.worker),
              SpectralWorkerState::ringPreviousIndex(*b.worker));
    if (!a.ring) return;
    EXPECT_EQ(a.ring->newest(), b.ring->newest());
    EXPECT_EQ(a.ring->previous(), b.ring->previous());
}

TEST(SpectralWorkerSharedCalibration, ASecondWorkerTakesTheFirstOnesBitForBit)
{
    // The bass exciter without a ring, the hole filler with its own.
    for (SpectralFeature feature : {SpectralFeature::BassExciter, SpectralFeature::HoleFiller}) {
        for (int32_t channels : {2, 1}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(feature) << " " << channels);
            WorkerRig first(feature);
            WorkerRig second(feature);
            WorkerRig own(feature);
            // The lanes' workers read one settings block: the key compares
            // the copies byte for byte, padding included.
            first.settings.extreme_quality = 3;
            first.settings.shape_width = 40;
            std::memcpy(&second.settings, &first.settings, sizeof(SpectralWorkerSettings));
            std::memcpy(&own.settings, &first.settings, sizeof(SpectralWorkerSettings));
            SpectralWorkerState::noiseState(*own.worker) = 2;  // other noise: a calibration of its own

            std::vector<float> a = stereoBlock(11);
            std::vector<float> b = a;
            std::vector<float> c = a;
            const int64_t taken = sharedCalibrationsTaken();
            first.process(a.data(), channels);
            second.process(b.data(), channels);
            EXPECT_EQ(sharedCalibrationsTaken(), taken + 1);
            own.process(c.data(), channels);
            EXPECT_EQ(sharedCalibrationsTaken(), taken + 1);

            expectSameState(*first.worker, *second.worker);
            expectSameRing(first, second);
            EXPECT_EQ(first.toggle, second.toggle);  // 65 or 129 steps, each flipping it once
            EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
            EXPECT_NE(std::memcmp(SpectralWorkerState::correctionCurve(*first.worker)[0],
                                  SpectralWorkerState::correctionCurve(*own.worker)[0], sizeof(float) * 4098),
                      0);

            // The blocks after it stay the same, and so does a calibration
            // after a geometry change (from the generator's state each has,
            // and with the frames the last block moved the ring by).
            for (unsigned block = 0; block < 3; ++block) {
                if (block == 2) {
                    first.settings.shape_width = second.settings.shape_width = 48;
                    first.settings.extreme_quality = second.settings.extreme_quality = 4;
                }
                std::vector<float> x = stereoBlock(20 + block);
                std::vector<float> y = x;
                first.process(x.data(), channels);
                second.process(y.data(), channels);
                ASSERT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0) << block;
                expectSameRing(first, second);
            }
            expectSameState(*first.worker, *second.worker);
            EXPECT_EQ(sharedCalibrationsTaken(), taken + 2);
        }
    }
}

// Workers of one feature and one settings block (padding included, as the
// lanes read it), each with its own copy of one block, started on their own
// threads at one moment.
struct WorkersTogether {
    std::vector<std::unique_ptr<WorkerRig>> rigs;
    std::vector<std::vector<float>> blocks;

    WorkersTogether(int32_t workers, int32_t width, unsigned seed)
    {
        for (int32_t i = 0; i < workers; ++i) {
            rigs.push_back(std::make_unique<WorkerRig>(SpectralFeature::BassExciter));
            rigs.back()->settings.shape_width = width;
            if (i > 0) std::memcpy(&rigs[i]->settings, &rigs[0]->settings, sizeof(SpectralWorkerSettings));
            blocks.push_back(stereoBlock(seed));
        }
    }

    void processAtOnce(int32_t channels)
    {
        const int32_t workers = static_cast<int32_t>(rigs.size());
        std::atomic<int32_t> ready{0};
        std::vector<std::thread> threads;
        for (int32_t i = 0; i < workers; ++i) {
            threads.emplace_back([&, i] {
                ready.fetch_add(1);
                while (ready.load() < workers) {}
                rigs[i]->process(blocks[i].data(), channels);
            });
        }
        for (std::thread& t : threads) t.join();
    }

    // Every worker holds the curves and generator state of a worker that
    // runs the calibration one step a block on its own, and every block
    // came out the same.
    void expectTheRunOfOneWorker(int32_t width, int32_t channels) const
    {
        WorkerRig single(SpectralFeature::BassExciter);
        single.settings.shape_width = width;
        single.settings.shape_collect_immediately = 0;
        for (int32_t block = 0; SpectralWorkerState::calibrationCount(*single.worker) >= 0; ++block) {
            ASSERT_LT(block, 200);
            std::vector<float> x = stereoBlock(30);
            single.process(x.data(), channels);
        }
        for (size_t i = 0; i < rigs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(SpectralWorkerState::calibrationCount(*rigs[i]->worker), -1);
            EXPECT_EQ(SpectralWorkerState::noiseState(*rigs[i]->worker),
                      SpectralWorkerState::noiseState(*single.worker));
            for (int32_t curve = 0; curve < 2; ++curve)
                EXPECT_EQ(std::memcmp(SpectralWorkerState::correctionCurve(*rigs[i]->worker)[curve],
                                      SpectralWorkerState::correctionCurve(*single.worker)[curve],
                                      sizeof(float) * 4098),
                          0)
                    << curve;
            EXPECT_EQ(std::memcmp(blocks[i].data(), blocks[0].data(), blocks[0].size() * sizeof(float)), 0);
        }
    }
};

TEST(SpectralWorkerSharedCalibration, StepsRunByWaitingWorkersGiveTheBitsOfOneWorkersSteps)
{
    // Workers on their own threads calibrate with the same inputs at once:
    // the waiting ones take steps of the run. Their curves and generator
    // state are those of a worker that runs one step a block on its own.
    constexpr int32_t kWorkers = 4;
    for (int32_t channels : {2, 1}) {
        SCOPED_TRACE(channels);
        bool helped = false;
        for (int32_t attempt = 0; attempt < 12 && !helped; ++attempt) {
            const int32_t width = 20 + 4 * attempt + channels;  // inputs no run before had
            WorkersTogether together(kWorkers, width, 5);
            const int64_t before = sharedCalibrationStepsHelped();
            together.processAtOnce(channels);
            helped = sharedCalibrationStepsHelped() > before;
            if (!helped) continue;
            together.expectTheRunOfOneWorker(width, channels);
        }
        EXPECT_TRUE(helped) << "no worker took a step of another's run";
    }
}

TEST(SpectralWorkerSharedCalibration, WorkersStartingTogetherRunEachCalibrationOnce)
{
    // Workers on their own threads reach one calibration at the same moment,
    // many times over: exactly one runs it and the others take it, whatever
    // the timing, and every one holds the curves and generator state of a
    // worker that runs one step a block on its own.
    constexpr int32_t kWorkers = 6;
    constexpr int32_t kRounds = 12;
    for (int32_t round = 0; round < kRounds; ++round) {
        const int32_t channels = round % 3 == 2 ? 1 : 2;
        const int32_t width = 70 + round;  // inputs no calibration before had
        SCOPED_TRACE(testing::Message() << "round " << round << ", channels " << channels);
        WorkersTogether together(kWorkers, width, 9);
        const int64_t runBefore = sharedCalibrationsRun();
        const int64_t takenBefore = sharedCalibrationsTaken();
        together.processAtOnce(channels);
        EXPECT_EQ(sharedCalibrationsRun() - runBefore, 1);
        EXPECT_EQ(sharedCalibrationsTaken() - takenBefore, kWorkers - 1);
        together.expectTheRunOfOneWorker(width, channels);
        for (int32_t i = 1; i < kWorkers; ++i)
            EXPECT_EQ(together.rigs[i]->toggle, together.rigs[0]->toggle) << i;
    }
}

}  // namespace
}  // namespace velorin
