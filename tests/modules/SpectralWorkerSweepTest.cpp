// Every field of the spectral worker's settings block at values a settings
// file or a request could carry: the worker keeps running, its output stays
// finite, and back at the defaults it works normally again. Short blocks
// keep the calibrations cheap; scripts can run the long form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "modules/SpectralWorkerSupport.h"

namespace velorin {
namespace {

std::vector<float> testBlock(int32_t n, unsigned seed)
{
    std::vector<float> block(2 * SpectralWorker::kStride + 64, 0.0f);
    const std::vector<float> a = noise(n, 4000.0, seed);
    const std::vector<float> b = sine(n, 60.0 + seed, 6000.0);
    std::copy(a.begin(), a.end(), block.begin());
    std::copy(b.begin(), b.end(), block.begin() + SpectralWorker::kStride);
    return block;
}

TEST(SpectralWorkerSweep, EveryFieldAtHostileValues)
{
    const double values[] = {-1.0, 1e30, std::nan(""), -INFINITY, -2147483648.0};
    const SpectralFeature features[] = {SpectralFeature::Highs, SpectralFeature::HoleFiller,
                                        SpectralFeature::BassExciter};
    for (SpectralFeature f : features) {
        WorkerRig rig(f, 1024, 512);
        const SpectralWorkerSettings defaults = rig.settings;
        for (const FieldRow<SpectralWorkerSettings>& row : spectralWorkerFieldRows()) {
            for (double v : values) {
                rig.settings = defaults;
                row.assign(rig.settings, v);
                for (int32_t b = 0; b < 2; ++b) {
                    std::vector<float> block = testBlock(1024, b + 1);
                    rig.process(block.data());
                    for (int32_t c = 0; c < 2; ++c) {
                        for (int32_t i = 0; i < 1024; ++i)
                            ASSERT_TRUE(std::isfinite(block[c * SpectralWorker::kStride + i]))
                                << row.key << " = " << v << " channel " << c << " sample " << i;
                    }
                }
            }
        }
        // Back at the defaults the generators make content again.
        if (f == SpectralFeature::HoleFiller)
            continue;
        rig.settings = defaults;
        rig.settings.diff = 1;
        std::vector<float> block = testBlock(1024, 9);
        rig.process(block.data(), 2, true);
        EXPECT_GT(maxAbs(std::vector<float>(block.begin(), block.begin() + 1024), 0, 1024), 0.0);
    }
}

// The same at the chain's long blocks (N 4,096, overlap 2,048), where the
// hole filler's two short-time passes, the band loop and the refinement run;
// one block per value (the suite runs it under the sanitizers too).
TEST(SpectralWorkerSweep, LongBlocksAtHostileValues)
{
    // The field rows clamp to their ranges and map NaN to the default: 0 and
    // the two ends of each range are what reaches the worker.
    const double values[] = {0.0, INFINITY, -INFINITY};
    for (SpectralFeature f : {SpectralFeature::Highs, SpectralFeature::HoleFiller, SpectralFeature::BassExciter}) {
        WorkerRig rig(f);
        const SpectralWorkerSettings defaults = rig.settings;
        std::vector<float> block = testBlock(4096, 3);
        rig.process(block.data());
        for (const FieldRow<SpectralWorkerSettings>& row : spectralWorkerFieldRows()) {
            for (double v : values) {
                rig.settings = defaults;
                row.assign(rig.settings, v);
                block = testBlock(4096, 4);
                rig.process(block.data());
                for (int32_t c = 0; c < 2; ++c) {
                    for (int32_t i = 0; i < 4096; ++i)
                        ASSERT_TRUE(std::isfinite(block[c * SpectralWorker::kStride + i]))
                            << row.key << " = " << v << " channel " << c << " sample " << i;
                }
            }
        }
        for (int i = 0; i < max_ss; ++i)
            EXPECT_FALSE(rig.lane.pool->ss_inuse[i]) << "scratch buffer " << i << " still claimed";
    }
}

}  // namespace
}  // namespace velorin
