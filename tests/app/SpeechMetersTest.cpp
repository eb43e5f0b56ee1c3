// The speech detection's six meters reach the display-history entries the
// speech detection page reads (372 to 377: vowels, syllables, maximum level,
// decision, stereo is music, voice), one step per metered hop, through the
// processor's meter collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/LevelMeters.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "dsp/DisplayRecord.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "modules/input/AnalFmDeModule.h"
#include "support/InlineApplication.h"
#include "support/MusicFiles.h"

namespace velorin {

namespace {

constexpr int32_t kView = 3;

struct SpeechRun {
    float published[kSpeechMeters] = {};  // the module's values after the run
    float newest[kSpeechMeters] = {};     // the newest step of each entry
    int32_t steps[kSpeechMeters] = {};
};

// The music through an application built in process, inline (no lane
// threads), so that the last metered hop follows the last block.
SpeechRun runSpeech(const std::vector<float>& music, uint8_t monoOn, uint8_t sibilanceOn)
{
    InlineApplication app;
    Processor* p = app.p;
    SpeechRun run;
    if (p == nullptr || p->displayRecord == nullptr) {
        ADD_FAILURE() << "no processor or display record";
        return run;
    }
    VoiceDetectionSettings& s = p->settings->analFmDe;
    s.on = 1;
    s.monoOn = monoOn;
    s.sibilanceOn = sibilanceOn;
    app.run(music);

    const AnalFmDeModule& m = *p->chains[0]->analFmDe;
    const float published[kSpeechMeters] = {m.vowelsMeter(),   m.sibilanceMeter(), m.maximumMeter(),
                                            m.decisionMeter(), m.stereoMeter(),    m.voiceResult()};
    for (int k = 0; k < kSpeechMeters; ++k) {
        run.published[k] = published[k];
        const NewestStep n = newestStep(&p->displayRecord->meters[kMeterSpeechFirst + k], kView);
        run.steps[k] = n.steps;
        run.newest[k] = n.value;
    }
    return run;
}

}  // namespace

TEST(SpeechMeters, TheSixValuesReachTheirDisplayHistoryEntries)
{
    std::vector<float> stereo = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(stereo.size(), 2u * 4u * 44100u);
    stereo.resize(2 * 4 * 44100);  // 4 s
    std::vector<float> mono = stereo;
    for (size_t i = 0; i + 1 < mono.size(); i += 2)
        mono[i] = mono[i + 1] = 0.5f * (stereo[i] + stereo[i + 1]);

    struct Case {
        const char* name;
        const std::vector<float>* music;
        uint8_t monoOn, sibilanceOn;
        float expected[kSpeechMeters];  // NaN: whatever the analysis gives
    } cases[] = {
        // Identical channels: the stereo state falls to 0 within 4 s, so
        // "stereo is music" and the voice value are 1; without the vowel
        // analysis its three levels and the decision keep their start.
        {"mono music, stereo check alone", &mono, 1, 0, {1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f}},
        // Music: the vowel analysis moves its levels away from the start.
        {"stereo music, both checks", &stereo, 1, 1, {NAN, NAN, NAN, NAN, NAN, NAN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpeechRun run = runSpeech(*c.music, c.monoOn, c.sibilanceOn);
        for (int k = 0; k < kSpeechMeters; ++k) {
            SCOPED_TRACE(k);
            // About one step per 2,048-sample hop over 4 s.
            EXPECT_GT(run.steps[k], 60);
            EXPECT_EQ(run.newest[k], run.published[k]);
            if (!std::isnan(c.expected[k])) {
                EXPECT_NEAR(run.newest[k], c.expected[k], 1e-6f);
            }
        }
        if (c.sibilanceOn) {
            EXPECT_NE(run.newest[0], 1.0f);
            EXPECT_NE(run.newest[1], 1.0f);
            // The channels' mean of max(vowels, syllables).
            EXPECT_GE(run.newest[2], std::max(run.newest[0], run.newest[1]));
            EXPECT_GE(run.newest[5], 0.0f);
            EXPECT_LE(run.newest[5], 1.0f);
        }
    }
}

}  // namespace velorin
