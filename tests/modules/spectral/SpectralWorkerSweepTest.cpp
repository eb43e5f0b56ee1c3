// Every field of the spectral worker's settings block at values a settings
// file or a request could carry: the worker keeps running, its output stays
// finite, and back at the defaults it works normally again. Short blocks
// keep the calibrations cheap; VELORIN_SWEEP_BLOCKS sets the blocks per value
// at the chain's long blocks (one in the suite; scripts/spectral-sweep.sh runs
// 50 and two seconds of recovery).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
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

int32_t blocksPerValue()
{
    const char* text = std::getenv("VELORIN_SWEEP_BLOCKS");
    const int32_t n = text ? std::atoi(text) : 1;
    return n > 0 ? n : 1;
}

// Blocks at the defaults before the output must be normal again: two seconds
// at a hop of 2,048 in the long run, a few in the suite.
int32_t recoveryBlocks()
{
    return std::getenv("VELORIN_SWEEP_BLOCKS") ? 44 : 6;
}

// A channel's samples of a block.
std::vector<float> channelOf(const std::vector<float>& block, int32_t c, int32_t n)
{
    return std::vector<float>(block.begin() + c * SpectralWorker::kStride,
                              block.begin() + c * SpectralWorker::kStride + n);
}

double rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// The recovery input: noise low-passed by a running mean of 8 (so the hole
// filler finds an empty top), and a tone in the other channel.
std::vector<float> recoveryBlock(int32_t n, unsigned seed)
{
    std::vector<float> block = testBlock(n, seed);
    float held[8] = {};
    for (int32_t i = 0; i < n; ++i) {
        held[i % 8] = block[static_cast<size_t>(i)];
        float sum = 0.0f;
        for (float v : held) sum += v;
        block[static_cast<size_t>(i)] = sum / 8.0f;
    }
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
        if (f == SpectralFeature::HoleFiller) continue;
        rig.settings = defaults;
        rig.settings.diff = 1;
        std::vector<float> block = testBlock(1024, 9);
        rig.process(block.data(), 2, true);
        EXPECT_GT(maxAbs(std::vector<float>(block.begin(), block.begin() + 1024), 0, 1024), 0.0);
    }
}

// The same at the chain's long blocks (N 4,096, overlap 2,048), where the
// hole filler's two short-time passes, the band loop and the refinement run.
// After the sweep the worker runs at the defaults beside a fresh one on the
// same input: what it adds (its difference output) comes back to the fresh
// worker's within 1 dB (not bit for bit: the calibration draws its noise
// from where the generator stands, and the hole filler's cutoff tracker and
// knee statistics carry their history; the cutoff tracker holds while a
// channel shows no knee, as the pure tone does). Where the fresh worker adds
// only rounding noise (below -100 dB of the channel's input), the swept one
// must stay below that too: a ratio of two rounding noises says nothing.
TEST(SpectralWorkerSweep, LongBlocksAtHostileValues)
{
    // The field rows clamp to their ranges and map NaN to the default: 0 and
    // the two ends of each range are what reaches the worker.
    const double values[] = {0.0, INFINITY, -INFINITY};
    const int32_t perValue = blocksPerValue();
    for (SpectralFeature f :
         {SpectralFeature::Highs, SpectralFeature::HoleFiller, SpectralFeature::BassExciter}) {
        SCOPED_TRACE(static_cast<int>(f));
        WorkerRig rig(f);
        const SpectralWorkerSettings defaults = rig.settings;
        std::vector<float> block = testBlock(4096, 3);
        rig.process(block.data());
        for (const FieldRow<SpectralWorkerSettings>& row : spectralWorkerFieldRows()) {
            for (double v : values) {
                rig.settings = defaults;
                row.assign(rig.settings, v);
                for (int32_t b = 0; b < perValue; ++b) {
                    block = testBlock(4096, 4 + b);
                    rig.process(block.data());
                    for (int32_t c = 0; c < 2; ++c) {
                        for (int32_t i = 0; i < 4096; ++i)
                            ASSERT_TRUE(std::isfinite(block[c * SpectralWorker::kStride + i]))
                                << row.key << " = " << v << " channel " << c << " sample " << i;
                    }
                }
            }
        }
        for (int i = 0; i < max_ss; ++i)
            EXPECT_FALSE(rig.lane.pool->ss_inuse[i]) << "scratch buffer " << i << " still claimed";

        rig.settings = defaults;
        rig.settings.diff = 1;
        WorkerRig fresh(f);
        fresh.settings.diff = 1;
        std::vector<float> swept, clean;
        for (int32_t b = 0; b < recoveryBlocks(); ++b) {
            swept = recoveryBlock(4096, 20 + b);
            clean = swept;
            rig.process(swept.data(), 2, true);
            fresh.process(clean.data(), 2, true);
        }
        const std::vector<float> input = recoveryBlock(4096, 20 + recoveryBlocks() - 1);
        for (int32_t c = 0; c < 2; ++c) {
            const double normal = rms(channelOf(clean, c, 4096));
            const double now = rms(channelOf(swept, c, 4096));
            const double floor = 1e-5 * rms(channelOf(input, c, 4096));
            if (normal <= floor) {
                EXPECT_LE(now, floor) << "channel " << c << ": " << now << " against " << normal;
                continue;
            }
            EXPECT_LT(std::fabs(20.0 * std::log10(now / normal)), 1.0)
                << "channel " << c << ": " << now << " against " << normal;
        }
    }
}

}  // namespace
}  // namespace velorin
