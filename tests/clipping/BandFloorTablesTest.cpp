// The band floors' bin pass with its per-range tables (each bin's place in
// its band, its band, ramp and cap share made once) against the pass that
// steps its counters and takes its quotients and roots bin by bin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/ClipStage.h"

namespace velorin {

using namespace cliptest;

namespace {

// A ceiling row of pairs from music: bin k's value (both floats) the
// magnitude of a plain DFT bin of 2 bins samples, raised so that the rows'
// means above 8 kHz lie where the floors act.
std::vector<float> musicRow(const Stereo& x, int32_t bins, size_t start)
{
    std::vector<float> row(2 * bins + 16, 0.0f);
    const int32_t size = 2 * bins;
    for (int32_t k = 0; k <= bins; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (int32_t i = 0; i < size; ++i) {
            const double a = 2.0 * M_PI * static_cast<double>(k) * i / size;
            re += x.channel[0][start + i] * std::cos(a);
            im -= x.channel[0][start + i] * std::sin(a);
        }
        row[2 * k] = row[2 * k + 1] = 64.0f * static_cast<float>(std::sqrt(re * re + im * im));
    }
    return row;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

// The three ranges the stage takes (block rows from bin 128 of 2048, medium
// rows from 16 of 512, short rows from 8 of 128 with the narrow
// neighbourhood), both stage modes, a ramp step that stays below 1, one that
// reaches it and one that is not a number, rows of music with a quiet and a
// loud stretch and with not-a-numbers, infinities and signed zeros planted;
// the calls cycle through more ranges than the stage keeps tables for, so
// tables are made, found and replaced. Each row the same bits both ways,
// and the pass changed it.
TEST(BandFloorTables, BinPassAsStepByStep)
{
    const Stereo x = music("music-b.wav", 6.0f, 30000);
    ASSERT_GE(x.size(), size_t{20000});
    ClipperRig rig;
    rig.runBlock(rig.call());
    ClipStage& st = *rig.clipper->stage(0);
    StageParameters& q = CoreState::params(st);
    q.floorStrengthSmall = 0.4f;
    q.floorStrengthLarge = 1.5f;
    q.floorOffsetScale = 0.5f;
    q.floorCapFactor = 0.8f;
    struct Range {
        int32_t first;
        int32_t bins;
        bool narrow;
        float rampStep;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Range ranges[] = {{128, 2048, false, 0.05f}, {16, 512, false, 0.05f}, {8, 128, true, 0.1f},
                            {8, 128, true, 0.003f},    {16, 512, false, 0.05f}, {8, 128, true, nan}};
    std::map<std::pair<int32_t, size_t>, std::vector<float>> rows;
    auto rowAt = [&](int32_t bins, size_t start) -> const std::vector<float>& {
        auto [it, made] = rows.try_emplace({bins, start});
        if (made) it->second = musicRow(x, bins, start);
        return it->second;
    };
    int32_t changed = 0;
    int32_t calls = 0;
    for (int32_t round = 0; round < 2; ++round) {
        for (const int32_t mode : {0, 1}) {
            q.stageMode = mode;
            for (const Range& r : ranges) {
                for (const int32_t variant : {0, 1, 2}) {
                    std::vector<float> row = rowAt(r.bins, 4000 + 3000 * variant + 100 * round);
                    if (variant == 1) {
                        for (int32_t k = r.bins / 3; k < r.bins / 2; ++k)
                            row[2 * k] = row[2 * k + 1] *= 1e-4f;
                    } else if (variant == 2) {
                        row[2 * 40] = row[2 * 40 + 1] = nan;
                        row[2 * 41] = row[2 * 41 + 1] = std::numeric_limits<float>::infinity();
                        row[2 * 60] = row[2 * 60 + 1] = -0.0f;
                        row[2 * 61] = row[2 * 61 + 1] = 0.0f;
                        row[2 * 100 + 1] = nan;
                    }
                    std::vector<float> tabled = row;
                    std::vector<float> stepped = row;
                    ClipStage::useFloorBinTables(true);
                    if (r.narrow)
                        st.applyBandFloorNarrow(r.first, r.bins, 2, tabled.data(), r.rampStep, 1.0f);
                    else
                        st.applyBandFloor(r.first, r.bins, tabled.data(), 1.0f);
                    ClipStage::useFloorBinTables(false);
                    if (r.narrow)
                        st.applyBandFloorNarrow(r.first, r.bins, 2, stepped.data(), r.rampStep, 1.0f);
                    else
                        st.applyBandFloor(r.first, r.bins, stepped.data(), 1.0f);
                    ClipStage::useFloorBinTables(true);
                    ++calls;
                    if (!sameBits(tabled, row)) ++changed;
                    ASSERT_TRUE(sameBits(tabled, stepped))
                        << "mode " << mode << ", range " << r.first << " of " << r.bins << ", ramp "
                        << r.rampStep << ", variant " << variant << ", round " << round;
                }
            }
        }
    }
    EXPECT_GT(changed, calls * 3 / 4);
}

}  // namespace velorin
