// The declipper's eight-lane loops (the spectral shrink, the tilt turn, the
// peak range, the clip-level maxima and the labels' definite and veil
// steps) against the four-lane and one-sample forms, bit for bit: the
// stage's output on music clipped at two levels, with the raised maybe
// thresholds on and off, and on clipped music with NaN, infinities, signed
// zeros and subnormals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/RepairTestSupport.h"
#include "modules/restoration/ClippedMusic.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/RestorationWideLoops.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

struct WideLoopsBack {
    ~WideLoopsBack() { useWideRestorationLoops(true); }
};

std::vector<float> declipped(const std::vector<float>& input, bool raiseMaybe, bool wide)
{
    useWideRestorationLoops(wide);
    LaneFraming lane(12);
    DeclipperSettings settings;
    AlignedPtr<Declipper> engine = Declipper::create(&settings, 10);
    AlignedPtr<DeclipperStage> stage = DeclipperStage::create(engine.get());
    settings.enabled = 1;
    settings.raiseMaybe = raiseMaybe ? 1 : 0;
    return runBlocks(lane, input, [&](float* block) { stage->process(lane.context(block, 2)); });
}

}  // namespace

TEST(DeclipperWideLoops, StageOutputIsTheFourLaneForms)
{
    WideLoopsBack back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    constexpr size_t kFrames = 12 * 4096;
    const auto awkward = awkwardClippedMusic();
    struct Case {
        const char* name;
        std::vector<float> input;
        bool raiseMaybe;
    };
    const Case cases[] = {{"clipped hard", clippedMusic(kFrames, 4.0f, 20000.0f), true},
                          {"clipped lightly", clippedMusic(kFrames, 1.5f, 28000.0f), true},
                          {"maybe thresholds not raised", clippedMusic(kFrames, 4.0f, 20000.0f), false},
                          {"non-finite and tiny", awkward, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wide = declipped(c.input, c.raiseMaybe, true);
        const auto four = declipped(c.input, c.raiseMaybe, false);
        ASSERT_EQ(wide.size(), four.size());
        EXPECT_EQ(std::memcmp(wide.data(), four.data(), wide.size() * sizeof(float)), 0);
    }
}

}  // namespace velorin
