// Every field of the four repair blocks in turn at extreme values (0, -1,
// 1e30, not a number, the infinities, integer extremes) on music: no crash,
// finite output, and normal output again within two seconds of the
// defaults. The blocks per value come from VELORIN_SWEEP_BLOCKS (a short
// run by default; the sanitizer run takes 8, about 50 blocks per field).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/RepairTestSupport.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Delossifier.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/spectral/Dehummer.h"

namespace velorin {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int kRecoveryBlocks = 44;  // two seconds at a hop of 2,048
constexpr int kShortRecoveryBlocks = 6;

int blocksPerValue()
{
    const char* text = std::getenv("VELORIN_SWEEP_BLOCKS");
    const int n = text ? std::atoi(text) : 1;
    return n > 0 ? n : 1;
}

// Two seconds in the full run; a few blocks in the short one.
int recoveryBlocks()
{
    return std::getenv("VELORIN_SWEEP_BLOCKS") ? kRecoveryBlocks : kShortRecoveryBlocks;
}

// Feeds blocks of music (clipped at -6 dBFS, so that the declipper works)
// to a module, block after block.
class MusicFeed {
public:
    explicit MusicFeed(LaneFraming& laneIn) : lane(laneIn)
    {
        music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
        for (float& v : music) v = std::clamp(v, -16384.0f, 16384.0f);
        block.resize(2 * kPlanarStride);
    }

    // The next block, carrying the frame window; its input level in *level.
    float* next(double* level)
    {
        const int n = lane.length();
        const size_t frames = music.size() / 2;
        if ((position + static_cast<size_t>(n)) > frames) position = 0;
        double sum = 0.0;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < n; ++i) {
                const float v = music[2 * (position + i) + c];
                block[c * kPlanarStride + i] = v * lane.tables->synthesisWindow[i];
                sum += static_cast<double>(block[c * kPlanarStride + i]) * block[c * kPlanarStride + i];
            }
        }
        position += static_cast<size_t>(lane.hop());
        *level = sum;
        return block.data();
    }

    bool finite() const
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < lane.length(); ++i)
                if (!std::isfinite(block[c * kPlanarStride + i])) return false;
        return true;
    }

    double energy() const
    {
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < lane.length(); ++i)
                sum += static_cast<double>(block[c * kPlanarStride + i]) * block[c * kPlanarStride + i];
        return sum;
    }

private:
    LaneFraming& lane;
    std::vector<float> music;
    std::vector<float> block;
    size_t position = 0;
};

// The values a field of the row's kind is tried at.
template <class Block>
std::vector<float> realValues()
{
    return {0.0f, -1.0f, 1e30f, kNan, kInf, -kInf};
}

// Sweeps every row of a block: each value for a few blocks, then the
// defaults (and what `restore` adds) for two seconds; `run` processes one
// block in place.
template <class Live, class Block>
void sweep(Live& live, std::span<const FieldRow<Block>> rows, LaneFraming& lane,
           const std::function<void(float*)>& run, double tolerancedB,
           const std::function<void()>& restore = nullptr)
{
    MusicFeed feed(lane);
    const int blocks = blocksPerValue();
    for (const FieldRow<Block>& row : rows) {
        SCOPED_TRACE(row.key);
        std::vector<std::function<void()>> values;
        if (row.kind == FieldKind::Byte) {
            for (uint8_t v : {uint8_t{0}, uint8_t{1}, uint8_t{255}})
                values.push_back([&live, &row, v] { row.assign(live, v); });
        } else if (row.kind == FieldKind::Integer) {
            for (int32_t v : {0, -1, kIntMax, kIntMin})
                values.push_back([&live, &row, v] { row.assign(live, v); });
        } else {
            for (float v : realValues<Block>()) values.push_back([&live, &row, v] { row.assign(live, v); });
        }
        for (const auto& set : values) {
            set();
            for (int b = 0; b < blocks; ++b) {
                double level = 0.0;
                run(feed.next(&level));
                ASSERT_TRUE(feed.finite());
            }
        }
        live.setDefaults();
        if (restore) restore();
        const int recovery = recoveryBlocks();
        double in = 0.0, out = 0.0;
        for (int b = 0; b < recovery; ++b) {
            double level = 0.0;
            run(feed.next(&level));
            ASSERT_TRUE(feed.finite());
            if (b >= recovery - 4) {
                in += level;
                out += feed.energy();
            }
        }
        EXPECT_NEAR(10.0 * std::log10((out + 1.0) / (in + 1.0)), 0.0, tolerancedB);
    }
}

}  // namespace

TEST(RepairSettingsSweep, Declipper)
{
    LaneFraming lane(12);
    DeclipperSettings settings;
    AlignedPtr<Declipper> engine = Declipper::create(&settings, 10);
    AlignedPtr<DeclipperStage> stage = DeclipperStage::create(engine.get());
    sweep<DeclipperSettings>(
        settings, DeclipperSettings::rows(), lane, [&](float* block) { stage->process(lane.context(block)); },
        1.0);
}

TEST(RepairSettingsSweep, Dequantizer)
{
    LaneFraming lane(12);
    DequantizerSettings settings;
    AlignedPtr<Dequantizer> engine = Dequantizer::create(&settings, 50);
    AlignedPtr<DequantizerStage> stage = makeAligned<DequantizerStage>(engine.get());
    std::vector<float> subBlocks(2 * kPlanarStride);
    sweep<DequantizerSettings>(
        settings, DequantizerSettings::rows(), lane,
        [&](float* block) {
            BlockContext c = lane.context(block);
            c.scratch = subBlocks.data();
            stage->process(c);
        },
        1.0);
}

// The delossifier delays by 2,880 samples; the level over the last blocks
// still matches.
TEST(RepairSettingsSweep, Delossifier)
{
    LaneFraming lane(12);
    DelossifierSettings settings;
    AlignedPtr<Delossifier> delossifier = makeAligned<Delossifier>(&settings);
    uint8_t toggle = 0;
    sweep<DelossifierSettings>(
        settings, DelossifierSettings::rows(), lane,
        [&](float* block) {
            BlockContext c = lane.context(block);
            c.traversal = &toggle;
            delossifier->setDifference(settings.difference != 0);
            delossifier->process(c);
        },
        3.0);
}

// Back at the defaults, "Clear training data" forgets what a training or a
// continuous learning left; the dehummer then passes the music.
TEST(RepairSettingsSweep, Dehummer)
{
    LaneFraming lane(12);
    auto settings = std::make_unique<DehummerSettings>();
    AlignedPtr<Dehummer> dehummer = makeAligned<Dehummer>(settings.get(), false, uint8_t{0});
    dehummer->prepare(chainBlockSpec());
    std::vector<float> spectrum(kPlanarStride);
    sweep<DehummerSettings>(
        *settings, DehummerSettings::rows(), lane,
        [&](float* block) {
            uint8_t order = 0;
            BlockContext c = lane.context(block);
            c.scratch = spectrum.data();
            c.traversal = &order;
            dehummer->process(c);
        },
        0.5, [&] { settings->clearRequest[0] = static_cast<uint8_t>(dehummer->status().clearTaken + 1); });
}

}  // namespace velorin
