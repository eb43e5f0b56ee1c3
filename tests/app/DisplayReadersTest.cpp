// Display feeds without a reader: a built application gives the same
// programme output whoever reads its displays, and the rings nobody reads
// stay untouched (the console's level meters keep their input and output
// rings).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/LevelMeters.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRing.h"
#include "dsp/DisplayRingState.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "platform/VectorForms.h"
#include "support/MusicFiles.h"

namespace velorin {

namespace {

bool written(const DisplayRing* ring)
{
    return ring && (RingState::writePos(*ring).load() != 0 || RingState::wrapCount(*ring).load() != 0);
}

struct Outcome {
    std::vector<float> output;
    bool inputRaw = false;
    bool outputView = false;
    bool inputView = false;
    bool inputA = false;
    bool scope = false;
    float consoleLevel = -1.0f;
    bool compositeRing = false;  // the framework's ring 0 holds samples
    bool secondRing = false;     // and its ring 2
};

bool anySample(const float* ring)
{
    return !allZeroBits(ring, 2 * static_cast<size_t>(kRingFrames));
}

Outcome runWith(DisplayReaders readers, const std::vector<float>& music, float rate = 44100.0f)
{
    initProcessing();
    Model* model = new Model();
    createApplication(model, ApplicationOptions());
    Processor* p = model->processor();
    p->stagedLaneCount[0] = 1;
    p->copyStagedSettings();
    p->framework->displayReaders = readers;
    Outcome o;
    o.output = music;
    const int32_t frames = static_cast<int32_t>(o.output.size() / 2);
    for (int32_t f = 0; f < frames; f += 512)
        p->processFrames(o.output.data() + 2 * f, std::min(512, frames - f), true, rate);
    // Wait for the lane: the last blocks' feeds are in by the next hand-over.
    stopFramePath(p->framework);
    const DisplayHistory& h = *p->displayHistory;
    o.inputRaw = written(h.rings().inputRaw[0]) && written(h.rings().inputRaw[1]);
    o.outputView = written(h.rings().outputViewRing[0]) && written(h.rings().outputViewRing[1]);
    o.inputView = written(h.rings().inputViewRing[0]);
    o.inputA = written(h.rings().inputA[0]);
    o.scope = written(h.rings().inputScopeRing) || written(h.rings().compositeRing[0]);
    o.consoleLevel = p->levelMeters->consoleLevels[0];
    o.compositeRing = anySample(p->framework->outputRings[0]);
    o.secondRing = anySample(p->framework->outputRings[2]);
    model->stop();
    delete model;
    shutdownProcessing();
    return o;
}

}  // namespace

TEST(DisplayReaders, SkippedFeedsLeaveTheOutputAlone)
{
    std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 2u * 66150u);
    music.resize(2 * 66150);  // 1.5 s

    const Outcome viewers = runWith(DisplayReaders::Viewers, music);
    EXPECT_TRUE(viewers.inputRaw && viewers.outputView && viewers.inputView && viewers.inputA &&
                viewers.scope);
    EXPECT_GT(viewers.consoleLevel, 0.0f);

    const Outcome console = runWith(DisplayReaders::ConsoleMeters, music);
    EXPECT_TRUE(console.inputRaw && console.outputView);
    EXPECT_FALSE(console.inputView || console.inputA || console.scope);
    EXPECT_GT(console.consoleLevel, 0.0f);

    const Outcome none = runWith(DisplayReaders::None, music);
    EXPECT_FALSE(none.inputRaw || none.outputView || none.inputView || none.inputA || none.scope);
    EXPECT_EQ(none.consoleLevel, -1.0f);

    for (const Outcome* o : {&console, &none}) {
        ASSERT_EQ(o->output.size(), viewers.output.size());
        EXPECT_EQ(std::memcmp(o->output.data(), viewers.output.data(), viewers.output.size() * sizeof(float)),
                  0);
    }
}

// At 192 kHz the lanes decimate, and the composite outputs (rings 0 and 1)
// are asked for: they are built for viewers only, the second output (ring
// 2) for any display reader, and the programme output stays the same.
TEST(DisplayReaders, DecimatedOutputsWithoutReadersAreLeftOut)
{
    std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 2u * 192000u);
    music.resize(2 * 192000);  // 1 s at 192 kHz

    const Outcome viewers = runWith(DisplayReaders::Viewers, music, 192000.0f);
    EXPECT_TRUE(viewers.compositeRing && viewers.secondRing && viewers.scope);
    const Outcome console = runWith(DisplayReaders::ConsoleMeters, music, 192000.0f);
    EXPECT_FALSE(console.compositeRing);
    EXPECT_TRUE(console.secondRing && console.outputView);
    EXPECT_GT(console.consoleLevel, 0.0f);
    const Outcome none = runWith(DisplayReaders::None, music, 192000.0f);
    EXPECT_FALSE(none.compositeRing || none.secondRing);

    for (const Outcome* o : {&console, &none}) {
        ASSERT_EQ(o->output.size(), viewers.output.size());
        EXPECT_EQ(std::memcmp(o->output.data(), viewers.output.data(), viewers.output.size() * sizeof(float)),
                  0);
    }
}

}  // namespace velorin
