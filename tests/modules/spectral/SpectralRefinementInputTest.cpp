// The short blocks' refinement (orders up to 10) reads the input's spectrum
// the bands left in scratch[2] rather than transforming the input again:
// after each block's channel work that row is the input's transform bit
// for bit, with bands, with the wide band (which works on the row in
// place) and with the two alternating block by block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/RepairTestSupport.h"
#include "modules/SpectralWorkerSupport.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {
namespace {

using namespace spectral_worker;
using State = SpectralWorkerState;
constexpr int32_t kStride = SpectralWorker::kStride;

TEST(SpectralRefinementInput, RowIsTheInputTransformAfterEveryBlock)
{
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    const int32_t total = 60 * 512;
    ASSERT_GT(music.size(), 2u * total);
    std::vector<std::vector<float>> in(2, std::vector<float>(total));
    for (int32_t i = 0; i < total; ++i) {
        in[0][i] = music[2 * i];
        in[1][i] = music[2 * i + 1];
    }
    struct Case {
        const char* name;
        SpectralFeature feature;
        int32_t length;
        int mode;  // 0: bands, 1: wide band, 2: the two alternating
    } cases[] = {
        {"highs, bands", SpectralFeature::Highs, 1024, 0},
        {"highs, wide band", SpectralFeature::Highs, 1024, 1},
        {"highs, alternating", SpectralFeature::Highs, 512, 2},
        {"hole filler, bands", SpectralFeature::HoleFiller, 1024, 0},
        {"hole filler, alternating", SpectralFeature::HoleFiller, 1024, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig(c.feature, c.length, c.length / 2);
        ASSERT_LE(c.length, 1024);
        const int32_t n = c.length;
        std::vector<float> expected(static_cast<size_t>(n) + 2);
        int32_t checked = 0, differing = 0, wide = 0;
        SlotWorker channel([&](int ch) {
            SpectralWorker& w = *rig.worker;
            // Before the work, which writes its output over the input.
            forwardFft(State::call(w).input + ch * kStride, expected.data(), w.fftOrder(),
                       State::channelFftWork(w, ch));
            w.work(ch);
            if (State::call(w).calibrationPass) return;  // no refinement
            const float* row = State::scratch(w, 2) + ch * kStride;
            if (std::memcmp(row, expected.data(), expected.size() * sizeof(float)) != 0) ++differing;
            ++checked;
            if (State::cfg(w).one_band) ++wide;
        });
        State::useChannelThread(*rig.worker) = true;
        int32_t block = 0;
        rig.lane.run(in, [&](float* b) {
            rig.settings.one_band = c.mode == 1 || (c.mode == 2 && block % 2 == 1);
            rig.process(b, 2, false, &channel.slot);
            ++block;
        });
        EXPECT_GT(checked, 20);
        EXPECT_EQ(differing, 0);
        if (c.mode == 0) {
            EXPECT_EQ(wide, 0);
        } else {
            EXPECT_GT(wide, 5);
        }
        if (c.mode == 2) {
            EXPECT_GT(checked - wide, 5);
        }
    }
}

}  // namespace
}  // namespace velorin
