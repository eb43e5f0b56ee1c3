// A run that processes files builds its lanes, each with its chain record,
// while the parameter tree is built; they are in place when the application
// is, and the blocks they process come out as from lanes built at their
// first block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Application.h"
#include "app/Processor.h"
#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "engine/FrameWork.h"
#include "support/InlineApplication.h"
#include "support/MusicFiles.h"

namespace velorin {

namespace {

const std::string kMusic = std::string(VELORIN_TEST_DATA) + "/music-a.wav";

struct LaneState {
    bool lanes[kMaxFileLanes] = {};
    bool records[kMaxFileLanes] = {};
};

LaneState lanesOf(const Processor& p)
{
    LaneState state;
    for (int32_t i = 0; i < kMaxFileLanes; ++i) {
        state.lanes[i] = p.framework->lanes[i] != nullptr;
        state.records[i] = p.chains[0]->instance(i) != nullptr;
    }
    return state;
}

// Four seconds of music through four threaded lanes; halfway (at a frame
// that is no hand-over) the caller may change the settings.
std::vector<float> processOnFourLanes(InlineApplication& app, const std::vector<float>& music,
                                      const std::function<void()>& halfway = nullptr)
{
    Processor* p = app.p;
    p->stagedLaneCount[0] = 4;
    p->copyStagedSettings();
    std::vector<float> samples = music;
    const int32_t n = static_cast<int32_t>(samples.size() / 2);
    for (int32_t f = 0; f < n; f += 1024) {
        if (halfway && f == 86 * 1024) halfway();
        p->processFrames(samples.data() + 2 * f, std::min(1024, n - f), f % 2048 == 0, 44100.0f);
    }
    return samples;
}

}  // namespace

TEST(LanesBuiltAhead, FileProcessingFindsItsLanesBuiltWithTheApplication)
{
    struct Case {
        int32_t processors;
        int32_t lanes;  // lanes there after the application is built
    };
    for (const Case c : {Case{0, 1}, Case{1, 7}, Case{2, 7}, Case{4, 7}, Case{8, 7}, Case{64, 7}}) {
        SCOPED_TRACE(c.processors);
        ApplicationOptions options;
        options.fileProcessors = c.processors;
        InlineApplication app(options);
        ASSERT_NE(app.p, nullptr);
        const LaneState state = lanesOf(*app.p);
        for (int32_t i = 0; i < kMaxFileLanes; ++i) {
            EXPECT_EQ(state.lanes[i], i < c.lanes) << "lane " << i;
            EXPECT_EQ(state.records[i], i < c.lanes) << "record " << i;
        }
    }
}

TEST(LanesBuiltAhead, BlocksComeOutAsFromLanesBuiltAtTheirFirstBlock)
{
    std::vector<float> music = readStereoWave(kMusic);
    ASSERT_GE(music.size(), 2u * 4 * 44100);
    music.resize(2u * 4 * 44100);

    std::vector<float> late;
    {
        InlineApplication app;
        late = processOnFourLanes(app, music);
        EXPECT_TRUE(lanesOf(*app.p).records[3]);
    }
    std::vector<float> ahead;
    {
        ApplicationOptions options;
        options.fileProcessors = 3;  // four lanes built ahead
        InlineApplication app(options);
        ahead = processOnFourLanes(app, music);
    }
    ASSERT_EQ(late.size(), ahead.size());
    EXPECT_EQ(0, std::memcmp(late.data(), ahead.data(), late.size() * sizeof(float)));
    EXPECT_NE(0, std::memcmp(late.data(), music.data(), late.size() * sizeof(float)));
}

// A file run's lane records leave their own modules of stages that are off
// out. Switched on halfway by a settings load, the lanes build one before
// their first block that runs it, and the output is the one of lanes that
// had it from the start; the first half is the run without the stage.
// (Lane 0's record is built before the chain's brilliance modules: it runs
// those.)
TEST(LanesBuiltAhead, AStageSwitchedOnMidRunComesOutAsWithItsModulesBuiltAhead)
{
    std::vector<float> music = readStereoWave(kMusic);
    ASSERT_GE(music.size(), 2u * 4 * 44100);
    music.resize(2u * 4 * 44100);
    const std::string path = "/tmp/velorin-late-modules-" + std::to_string(getpid()) + ".vnx";

    struct Case {
        const char* name;
        const char* settings;
        uint8_t bit;
        bool (*built)(const ChainInstance&);
        int32_t firstLane;
    };
    const Case cases[] = {
        {"brilliance", "[Brightness]\nBrilliance On=1\n", ChainInstance::kLateClips,
         [](const ChainInstance& r) { return r.stereoClips[0] != nullptr; }, 1},
        {"declipper", "[Declipper]\nEnabled=1\n", ChainInstance::kLateDeclipper,
         [](const ChainInstance& r) { return r.declipperStage != nullptr; }, 0},
        {"dequantizer", "[Dequantizer]\nEnabled=1\n", ChainInstance::kLateDequantizer,
         [](const ChainInstance& r) { return r.dequantizerStage != nullptr; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enum class Modules { Pending, BuiltFirst, Off };
        const auto run = [&](Modules modules) {
            ApplicationOptions options;
            options.fileProcessors = 3;  // four lanes built ahead
            InlineApplication app(options);
            ProcessingChain* chain = app.p->chains[0];
            for (int32_t i = c.firstLane; i < 4; ++i) {
                EXPECT_NE(chain->instance(i)->lateModulesPending & c.bit, 0) << "lane " << i;
                EXPECT_FALSE(c.built(*chain->instance(i))) << "lane " << i;
            }
            if (modules == Modules::BuiltFirst) chain->buildPendingLaneModules(0xff);
            const auto switchOn = [&] {
                if (modules == Modules::Off) return;
                EXPECT_TRUE(app.loadSettingsText(c.settings, path));
                // The load gives the lane count of its settings: four again.
                app.p->stagedLaneCount[0] = 4;
                app.p->copyStagedSettings();
            };
            std::vector<float> out = processOnFourLanes(app, music, switchOn);
            for (int32_t i = c.firstLane; i < 4; ++i) {
                EXPECT_EQ((chain->instance(i)->lateModulesPending & c.bit) != 0, modules == Modules::Off)
                    << "lane " << i;
                EXPECT_EQ(c.built(*chain->instance(i)), modules != Modules::Off) << "lane " << i;
            }
            return out;
        };
        const std::vector<float> late = run(Modules::Pending);
        const std::vector<float> ahead = run(Modules::BuiltFirst);
        const std::vector<float> off = run(Modules::Off);
        ASSERT_EQ(late.size(), ahead.size());
        EXPECT_EQ(0, std::memcmp(late.data(), ahead.data(), late.size() * sizeof(float)));
        // The stage changes the second half only.
        const size_t half = 2u * 86 * 1024;
        EXPECT_EQ(0, std::memcmp(late.data(), off.data(), half * sizeof(float)));
        EXPECT_NE(0,
                  std::memcmp(late.data() + half, off.data() + half, (late.size() - half) * sizeof(float)));
    }
    unlink(path.c_str());
}

}  // namespace velorin
