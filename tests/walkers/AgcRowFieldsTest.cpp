// The AGC pages' settings reach the records the AGC reads: the legacy AGC's
// block and the detector record it shares with the current AGC's main band
// (target, drive, ratio, weighting), the main band's gain-loop record, the
// per-band window tracking, the pre-AGC engine; and the buttons
// page's wideband AGC meter follows the AGC container's wideband-link flag
// for the current and adaptive AGC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"
#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"
#include "dynamics/MultibandDynamics.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "model/SettingsFileIo.h"
#include "support/InlineApplication.h"
#include "support/MusicFiles.h"

namespace velorin {

using namespace driver_test;

namespace {

class AgcProgram : public InlineApplication {
public:
    bool load(const std::string& text) { return loadSettingsText(text, "agc-row-fields.vnx"); }
    ProcessorSettings& settings() const { return *p->settings; }
};

using FieldRead = std::function<double(const ProcessorSettings&)>;

struct KeyCase {
    const char* key;   // in "Pre Compressor"
    const char* text;  // the value the file gives
    double expected;   // the field's value after the load
    FieldRead field;
    // Keys that show the row: a hidden row whose value is its page default
    // goes back to its field's value.
    const char* shownBy = "";
};

// The AGC on with the current type: the main page's rows are shown.
constexpr const char* kCurrentAgcOn = "Enabled=1\nAGC Type=AGC 2\n";

const AgcEngineSubSettings& detector(const ProcessorSettings& s)
{
    return *s.agcMultiband.bandEngine[1];
}
const AgcEngineSettings& band(const ProcessorSettings& s, int b)
{
    return *s.agcMultiband.bandAgc[b];
}

// Every key a row of the AGC pages stores, with a value away from the
// factory one.
std::vector<KeyCase> agcKeys()
{
    using S = const ProcessorSettings&;
    return {
        // Main page: the shared detector record.
        {"Drive", "4", 4.0, [](S s) { return detector(s).levelScale; }},
        {"Maximum volume - Band 1", "16384", 16384.0, [](S s) { return detector(s).threshold; }},
        {"Ratio", "4", 4.0, [](S s) { return detector(s).ratio; }},
        {"Use ITU-BS.1770 Head", "1", 1.0, [](S s) { return detector(s).bs1770Head; }},
        {"Use ITU-BS.1770 Bass", "1", 1.0, [](S s) { return detector(s).bs1770Bass; }},
        // Main page: the legacy AGC's block.
        {"Matrix mode", "1", 1.0, [](S s) { return s.agc.matrix; }},
        {"Matrix mode stereo reduction", "0.25", 0.25, [](S s) { return s.agc.reduceStereo; }},
        {"Matrix mode L+R to L-R channel mix", "0.5", 0.5, [](S s) { return s.agc.channelMix; }},
        {"Matrix mode channel hmax instead of channel mix", "1", 1.0,
         [](S s) { return s.agc.channelMixMax; }},
        {"Ratio DB style", "1", 1.0, [](S s) { return s.agc.reciprocalKnee; }},
        // Main page: the main band's gain-loop record.
        {"Matrix mode 2", "1", 1.0, [](S s) { return band(s, 1).midSide; }},
        {"Matrix mode 2 boost L-R", "2", 2.0, [](S s) { return band(s, 1).sideGain; }},
        {"Matrix mode 2 L-R threshold", "0.5", 0.5, [](S s) { return band(s, 1).sideDetectGain; }},
        {"Matrix mode 2 don't reduce L-R", "0", 0.0, [](S s) { return band(s, 1).neverReduceStereo; },
         "Enabled=1\nAGC Type=AGC 2\nMatrix mode 2=1\n"},
        {"Matrix mode relative ratio", "4", 4.0, [](S s) { return band(s, 1).matrixRelativeRatio; }},
        {"Speedup start of attack", "0.5", 0.5, [](S s) { return band(s, 1).attackStartSpeedup; }},
        {"Release hold speed", "100", 100.0, [](S s) { return band(s, 1).releaseHoldMs; }},
        {"Release Gate Speed follow RMS", "0", 0.0, [](S s) { return band(s, 1).gateSpeedFollowsRms; },
         "Enabled=1\nAGC Type=AGC 2\nRMS size (ms)=20\n"},
        {"Release Gate Speed", "8", 8.0, [](S s) { return band(s, 1).gateSpeed; }},
        {"Maximum dynamic attack/release speed adjustment", "2", 2.0,
         [](S s) { return band(s, 1).maxDynamicAdjust; }},
        {"Dynamic attack/release speed prefer slow moving", "3", 3.0,
         [](S s) { return band(s, 1).reduceFastMoves; }},
        {"Dynamic attack/release speed dislike slow moving", "2", 2.0,
         [](S s) { return band(s, 1).reduceSlowMoves; }},
        {"Override relative attack/release speedup", "0.5", 0.5, [](S s) { return band(s, 1).maxSpeedup; }},
        {"Override relative attack/release slowdown", "1.5", 1.5, [](S s) { return band(s, 1).maxSlowdown; }},
        {"Override fast attack for relative attack/release", "1", 1.0,
         [](S s) { return band(s, 1).fastSpeedForAttack; }},
        {"RMS size (ms)", "20", 20.0, [](S s) { return band(s, 1).rmsSizeMs; }},
        {"Ratio progressive", "1", 1.0, [](S s) { return band(s, 1).ratioProgressive; }},
        {"Symmetry: Relative release distance", "0.5", 0.5,
         [](S s) { return band(s, 1).relativeReleaseDistance; }},
        {"RMS^2 release compensation", "2", 2.0, [](S s) { return band(s, 1).releaseCompensation; }},
        {"RMS^2 attack compensation", "24", 24.0, [](S s) { return band(s, 1).attackSlowdownAbove; }},
        {"Legacy mode", "1", 1.0, [](S s) { return band(s, 1).legacyMode; }, kCurrentAgcOn},
        {"Low CPU", "0", 0.0, [](S s) { return band(s, 1).lowCpu; },
         "Enabled=1\nAGC Type=AGC 2\nLegacy mode=0\nRMS size (ms)=0\n"},
        // General, bands and band links of the legacy AGC.
        {"Gating based on volume before Pre Amp", "0", 0.0, [](S s) { return s.agc.gateFollowsBlockFactor; }},
        {"Gating level", "1024", 1024.0, [](S s) { return s.agc.gateLevel; }},
        {"Level jump protection threshold", "3", 3.0, [](S s) { return s.agc.slowThreshold; }},
        {"Level jump protection threshold width", "1.5", 1.5, [](S s) { return s.agc.slowRange; }},
        {"Allow louder female voices", "0.25", 0.25, [](S s) { return s.agc.sideChainPeakStrength; }},
        {"Prepare for BS412", "0", 0.0, [](S s) { return s.agc.bs412Prepare; }},
        {"Startup input level", "0.5", 0.5, [](S s) { return s.agc.startupInputLevel; }},
        {"Minimum attack speed near top", "2", 2.0, [](S s) { return s.agc.releaseGrowth; }},
        {"Attack speed - Band 1", "0.5", 0.5, [](S s) { return s.agc.attackRate; }},
        {"Attack speed - Band 3", "0.25", 0.25, [](S s) { return s.agc.attackRateBand3; }},
        {"Decay speed - Band 1", "0.5", 0.5, [](S s) { return s.agc.releaseRate; }},
        {"Decay speed - Band 3", "0.25", 0.25, [](S s) { return s.agc.releaseRateBand3; }},
        {"Remove remaining peaks above (relative to maximum volume)", "2", 2.0,
         [](S s) { return s.agc.ceilingScale; }},
        {"Remove remaining peaks above (relative to maximum volume) - band 2", "3", 3.0,
         [](S s) { return s.agc.ceilingScaleUpper; }},
        {"Improved Release", "0", 0.0, [](S s) { return s.agc.releaseToTarget; }, kCurrentAgcOn},
        {"AGC block size", "1024", 1024.0, [](S s) { return s.agc.frameLength; }},
        {"Channel separation", "0.5", 0.5, [](S s) { return s.agc.channelLink; }},
        {"Remove remaining peaks in mono", "0", 0.0, [](S s) { return s.agc.stereoLink; }},
        {"Relative expected volume of highs", "0.5", 0.5, [](S s) { return s.agc.band2Ratio; }},
        {"Relative maximum volume of highs", "2", 2.0, [](S s) { return s.agc.handoverScale; }},
        {"Lock bass to band 2 strength", "2", 2.0, [](S s) { return s.agc.ratioBoost; }},
        {"Relative maximum volume of very highs", "0.5", 0.5, [](S s) { return s.agc.band3Ratio; }},
        // The voice-tracking pre-AGC.
        {"Pre-AGC relative threshold", "10", 10.0, [](S s) { return s.preAgc.preAgcThreshold; }},
        {"Pre-AGC Attack speedup", "5", 5.0, [](S s) { return s.preAgc.preAgcAttackSpeedup; }},
        {"Pre-AGC Release speedup", "2", 2.0, [](S s) { return s.preAgc.preAgcReleaseSpeedup; }},
        // Band behaviour and bands: each band's own record ("band 4" is
        // band index 2, "band 5" index 3).
        {"Bass band window inside half-life", "50", 50.0, [](S s) { return band(s, 0).windowTime; }},
        {"Window inside half-life", "20", 20.0, [](S s) { return band(s, 1).windowTime; }},
        {"Window inside half-life - band 4", "30", 30.0, [](S s) { return band(s, 2).windowTime; }},
        {"Bass band window inside rise speed", "8", 8.0, [](S s) { return band(s, 0).windowGrowPerSecond; }},
        {"Window inside fall speed", "4", 4.0, [](S s) { return band(s, 1).windowShrinkPerSecond; }},
        {"Window inside rise speed - band 5", "16", 16.0, [](S s) { return band(s, 3).windowGrowPerSecond; }},
        {"Flat band tops", "1", 1.0, [](S s) { return s.agcMultiband.flatBandTops; }},
        {"Adaptive - Vavazadoruvo offset band 2", "8", 8.0,
         [](S s) { return band(s, 1).vavazadoruvoOffset; }},
    };
}

// Interleaved stereo music at `gain`.
std::vector<float> music(double seconds, float gain)
{
    std::vector<float> x = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    x.resize(std::min(x.size(), static_cast<size_t>(2 * seconds * 44100.0)));
    for (float& v : x) v *= gain;
    return x;
}

}  // namespace

// A settings file's key lands in the field the AGC reads (each field away
// from its factory value before).
TEST(AgcRowFields, SettingsFileKeysReachTheAgcRecords)
{
    AgcProgram app;
    ASSERT_TRUE(app.p && app.p->settings);
    const std::vector<KeyCase> cases = agcKeys();
    for (const KeyCase& c : cases)
        EXPECT_NE(c.field(app.settings()), c.expected) << c.key << ": the case must change the field";
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(app.load(std::string("[Pre Compressor]\n") + c.shownBy + c.key + "=" + c.text + "\n"));
        EXPECT_FLOAT_EQ(static_cast<float>(c.field(app.settings())), static_cast<float>(c.expected));
    }
}

// The pages start from the records: at the factory settings a store walk
// leaves every field as the settings record's defaults wrote it (a page
// value that differed would change the sound of every AGC switched on).
TEST(AgcRowFields, TheFactoryPagesLeaveTheRecordsAsTheyAre)
{
    AgcProgram app;
    ASSERT_TRUE(app.p && app.p->settings);
    const std::vector<KeyCase> cases = agcKeys();
    std::vector<double> factory;
    for (const KeyCase& c : cases) factory.push_back(c.field(app.settings()));
    // The adaptive AGC's Vavazadoruvo offset keeps its "off" value.
    EXPECT_EQ(band(app.settings(), 1).vavazadoruvoOffset, 1024.0f);
    app.model->updateModel();
    app.model->updateModel();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(cases[i].field(app.settings())), static_cast<float>(factory[i]))
            << cases[i].key;
    EXPECT_EQ(band(app.settings(), 1).vavazadoruvoOffset, 1024.0f);
}

// The buttons page's wideband AGC meter: for the current and adaptive AGC
// it is shown exactly while the AGC's container reports a linked band; for
// the legacy AGC it follows the AGC page's wideband bar (more than two
// bands).
TEST(AgcRowFields, TheButtonsPageWidebandMeterFollowsTheContainerFlag)
{
    struct Case {
        const char* keys;
        bool shown;
    } cases[] = {
        {"AGC Type=AGC 2\nSingleband link above=0.5\n", true},
        {"AGC Type=AGC 2\nSingleband link above=0.25\n", false},
        {"AGC Type=Adaptive\nSingleband link above=0.5\n", true},
        {"AGC Type=Adaptive\nSingleband link above=0.25\n", false},
        {"AGC Type=AGC 1\nNumber of AGC bands=2\nSingleband link above=0.5\n", false},
        {"AGC Type=AGC 1\nNumber of AGC bands=3\nSingleband link above=0.5\n", true},
    };
    AgcProgram app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(app.load(std::string("[Pre Compressor]\nEnabled=1\nNumber of AGC2 bands=2\n") + c.keys));
        app.run(music(0.1, 1.0f));
        app.model->updateModel();
        EXPECT_EQ(app.byId(PARAM_AGC_Wideband_Display_DBS)->enabled != 0, c.shown);
        EXPECT_EQ(app.byId(ID_Agc_OutBar_S)->enabled != 0, c.shown);
    }
}

// Through the program: keys of the legacy AGC's shared detector record and
// of its block, and the current AGC's drive, each change what the AGC does
// to music.
TEST(AgcRowFields, TheProgramsAgcFollowsItsKeys)
{
    // The first three seconds of music-a.wav.
    const std::string in = "agc-row-fields-in.wav";
    {
        const Bytes wav = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
        size_t at = 12;
        while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) {
            const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                                  static_cast<uint32_t>(wav[at + 7]) << 24;
            at += 8 + size + (size & 1);
        }
        constexpr size_t kFrames = 3 * 44100;
        ASSERT_LE(at + 8 + 4 * kFrames, wav.size());
        const std::vector<double> excerpt = decodeSamples(wav, at + 8, 2 * kFrames, 16, false);
        writeFile(in, makeWave(encodeSamples(excerpt, 16, false), 16, false, false).whole());
    }
    int runs = 0;
    auto run = [&](const std::string& settings) {
        const std::string name = "agc-row-fields-" + std::to_string(runs++);
        writeFile(name + ".vnx", Bytes(settings.begin(), settings.end()));
        const RunResult r = velorin({"-q", in, name + ".wav", "-s", name + ".vnx"});
        EXPECT_EQ(r.exitCode, 0) << settings << r.err;
        return readFile(name + ".wav");
    };
    auto agcFile = [](const char* type) {
        return std::string("[Pre Compressor]\nEnabled=1\nNumber of AGC2 bands=2\nAGC Type=") + type + "\n";
    };
    const Bytes legacy = run(agcFile("AGC 1"));
    const Bytes current = run(agcFile("AGC 2"));
    ASSERT_GT(legacy.size(), 44u);
    EXPECT_NE(legacy, current);
    struct Case {
        const char* type;
        const char* key;
    } cases[] = {
        {"AGC 1", "Maximum volume - Band 1=8192"}, {"AGC 1", "Drive=4"},
        {"AGC 1", "Channel separation=1"},         {"AGC 1", "Matrix mode=1"},
        {"AGC 1", "AGC block size=1024"},          {"AGC 2", "Drive=4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ": " + c.key);
        const Bytes& plain = c.type == std::string("AGC 1") ? legacy : current;
        const Bytes changed = run(agcFile(c.type) + c.key + "\n");
        EXPECT_EQ(changed.size(), plain.size());
        EXPECT_NE(changed, plain);
    }
}

}  // namespace velorin
