// Settings files reach the processor through the walkers, in the program
// itself and in an application built in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include <unistd.h>

#include "QuickProgram.h"
#include "WalkersTestSupport.h"
#include "app/Application.h"
#include "app/DriverTestSupport.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "model/Model.h"
#include "model/SettingsFileIo.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "settings/FactoryPresets.h"

namespace velorin {

using namespace driver_test;

namespace {

class InProcessApplication {
public:
    InProcessApplication()
    {
        initProcessing();
        model = new Model();
        createApplication(model, ApplicationOptions());
    }
    ~InProcessApplication()
    {
        model->stop();
        delete model;
        shutdownProcessing();
    }
    Processor* processor() const { return model->processor(); }
    ParSet& parSet() const { return *model->parSet(); }

    Model* model = nullptr;
};

void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, Bytes(text.begin(), text.end()));
}

TEST(ProgramSettings, AFileSetsTheProcessorsOwnFields)
{
    writeText("walk-latency.vnx",
              "[Common]\nLatency (samples)=1024\n[Velorin Configuration]\nBypass Velorin=1\n");
    InProcessApplication app;
    ASSERT_NE(app.processor(), nullptr);
    ASSERT_NE(app.processor()->sw.blockOrder, 10);
    ASSERT_EQ(app.processor()->bypass, 0);
    testing::internal::CaptureStderr();
    const int loaded = loadProcessorSettings(app.model, "walk-latency.vnx", 0, true);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(app.processor()->sw.blockOrder, 10);
    EXPECT_EQ(app.processor()->bypass, 1);
}

TEST(ProgramSettings, TheLatencyOfAFileKeepsTheOutputLength)
{
    writeText("walk-latency2.vnx", "[Common]\nLatency (samples)=1024\n");
    const std::vector<double> signal = testSignal(44100 / 2);
    const WaveParts w = makeWave(encodeSamples(signal, 16, false), 16, false, false);
    writeFile("walk-in.wav", w.whole());
    const RunResult r = velorin({"-q", "-s", "walk-latency2.vnx", "walk-in.wav", "walk-out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile("walk-out.wav").size(), w.whole().size());
}

// The BS.412 keys of a file reach the level history and its safety
// compressor.
TEST(ProgramSettings, Bs412KeysReachTheLevelHistory)
{
    writeText("walk-bs412.vnx",
              "[BS412]\nHeadroom=0.3\nAllowed dynamics (dB)=1.5\nMultiply 60.0 sec by=1.5\n"
              "Lower level more if output exceeds target=0\nHot Compressor Threshold level=9000\n"
              "Hot Compressor Enabled=1\n");
    InProcessApplication app;
    testing::internal::CaptureStderr();
    const int loaded = loadProcessorSettings(app.model, "walk-bs412.vnx", 0, true);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1);
    const LevelHistorySettings& h = app.processor()->settings->levelHistory;
    EXPECT_FLOAT_EQ(h.headroom, 0.3f);
    EXPECT_FLOAT_EQ(h.allowedDynamics, 1.5f);
    EXPECT_FLOAT_EQ(h.windowWeight[0], 1.5f);
    EXPECT_EQ(h.dropOnHighOutput, 0);
    EXPECT_FLOAT_EQ(h.compressorSubSettings->threshold, 9000.0f);
    EXPECT_EQ(h.compressorSubSettings->enabled, 1);
    // Keys the file leaves out keep the factory values.
    EXPECT_FLOAT_EQ(h.windowWeight[7], LevelHistoryValues().windowWeight[7]);
    EXPECT_FLOAT_EQ(h.removePeaksAbove, LevelHistoryValues().removePeaksAbove);
}

// The keys of the bass, BS.412 compressor and bass clipper pages reach the
// blocks their modules read; keys the file leaves out keep the blocks'
// factory values.
TEST(ProgramSettings, BassPageKeysReachTheirBlocks)
{
    writeText(
        "walk-bass.vnx",
        "[True Bass]\nVolume 1=2\nPeak frequency 1=80\nLook at frequencies upto 2=3\nSub Bass Boost "
        "Enabled=1\n"
        "Parametric equalizer frequency 1=60\nMinimum remaining level=0.25\nCompressor Effect strength=2\n"
        "Ratio=4\n"
        "[Basspeltozer]\nStrength=0.5\nMaximum harmonic x4=-30\n"
        "[Basstardizer]\nLookahead=20\n[Bass Boost]\nEnd lowpass frequency of output filter=300\n"
        "[Spectrum Bass Correction]\nCenter frequency band 2=200\n"
        "[BS412]\nHot Compressor Density=2\nHot Compressor Ratio=4\nHot Compressor Attack Time=100\n"
        "[Bass Clipper]\nInput lowpass frequency=90\nMaximum harmonic x5=-30\n"
        "[Clipper]\nBass protection - Clip level=120\n");
    InProcessApplication app;
    testing::internal::CaptureStderr();
    const int loaded = loadProcessorSettings(app.model, "walk-bass.vnx", 0, true);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1) << messages;
    const ProcessorSettings& s = *app.processor()->settings;
    EXPECT_FLOAT_EQ(s.trueBass.bands[0].strength, 2.0f);
    EXPECT_FLOAT_EQ(s.trueBass.bands[0].peakFrequency, 80.0f);
    EXPECT_FLOAT_EQ(s.trueBass.bands[1].lookUpTo, 3.0f);
    EXPECT_FLOAT_EQ(s.trueBass.bands[1].strength, TrueBassBand::second().strength);
    EXPECT_EQ(s.subBassBoostEq.enabled, 1);
    EXPECT_FLOAT_EQ(s.subBassBoostEq.eq.bandSettings()->frequency[0], 60.0f);
    EXPECT_FLOAT_EQ(s.subBassBoostEq.scale[0], 0.25f);
    EXPECT_FLOAT_EQ(s.subBassBoostEq.scale[1], 2.0f);
    EXPECT_FLOAT_EQ(s.subBassBoostAgcSub.ratio, 4.0f);
    EXPECT_FLOAT_EQ(s.immersiveBass.multiplyEffect, 0.5f);
    EXPECT_FLOAT_EQ(s.immersiveBass.harmonicLevelDb[1], -30.0f);
    EXPECT_FLOAT_EQ(s.immersiveBass.harmonicLevelDb[2], ImmersiveBassSettings().harmonicLevelDb[2]);
    EXPECT_FLOAT_EQ(s.legacyBassBoost.lookaheadMs, 20.0f);
    EXPECT_FLOAT_EQ(s.bassBoost.harmonicsEndHz, 300.0f);
    EXPECT_FLOAT_EQ(s.bassEq.lowerEdge[1], 200.0f);
    const AgcEngineSubSettings& compressor = *s.levelHistory.compressorSubSettings;
    EXPECT_FLOAT_EQ(compressor.thresholdTrim, 2.0f);
    EXPECT_FLOAT_EQ(compressor.ratio, 4.0f);
    EXPECT_FLOAT_EQ(compressor.attackMs, 100.0f);
    EXPECT_FLOAT_EQ(s.levelHistory.compressorSubSettings->releaseMs, 375.0f);
    EXPECT_FLOAT_EQ(s.bassClipper.inLowpassHz, 90.0f);
    EXPECT_FLOAT_EQ(s.bassClipper.harmonicMaxLevel[5], -30.0f);
    EXPECT_FLOAT_EQ(s.bassClipper.harmonicMaxLevel[7], BassClipperSettings().harmonicMaxLevel[7]);
    EXPECT_FLOAT_EQ(s.bassExciter.drive, 120.0f);
}

// The dehummer's place reaches the processor's switch the chain reads, and
// the Simple Clipper's reduced CPU processing its limiting mode.
TEST(ProgramSettings, DehummerPlaceAndSimpleClipperModeReachTheProcessor)
{
    writeText("walk-place.vnx", "[PNR]\nAfter declipper=1\n[Final Limiter]\nReduced CPU processing=1\n");
    InProcessApplication app;
    ASSERT_EQ(app.processor()->sw.dehummerLocation, 0);
    ASSERT_EQ(app.processor()->settings->finalLimiter.limiterMode, 0);
    testing::internal::CaptureStderr();
    const int loaded = loadProcessorSettings(app.model, "walk-place.vnx", 0, true);
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1) << messages;
    EXPECT_EQ(app.processor()->sw.dehummerLocation, 1);
    EXPECT_EQ(app.processor()->settings->finalLimiter.limiterMode, 1);
}

// The audio of a 32-bit float WAV file.
std::vector<double> floatAudio(const std::string& path)
{
    const Bytes b = readFile(path);
    for (size_t i = 12; i + 8 <= b.size();) {
        const uint32_t size = b[i + 4] | b[i + 5] << 8 | b[i + 6] << 16 |
                              static_cast<uint32_t>(b[i + 7]) << 24;
        if (std::memcmp(&b[i], "data", 4) == 0) return decodeSamples(b, i + 8, size / 4, 32, true);
        i += 8 + size + (size & 1);
    }
    return {};
}

// The post amplifier of a file scales the output; above 1 it lifts the
// 0 dB limit instead of being cut.
TEST(ProgramSettings, PostAmplifierScalesTheOutput)
{
    const std::vector<double> signal = testSignal(44100 / 2, 0.25);
    writeFile("walk-amp-in.wav", makeWave(encodeSamples(signal, 32, true), 32, true, false).whole());
    writeText("walk-amp-half.vnx", "[Common]\nPost amplifier=0.5\n");
    writeText("walk-amp-double.vnx", "[Common]\nPost amplifier=2\n");
    writeText("walk-amp-unity.vnx", "[Common]\nPost amplifier=1\n");
    for (const char* name : {"unity", "half", "double"}) {
        const std::string settings = std::string("walk-amp-") + name + ".vnx";
        const RunResult r = velorin(
            {"-q", "-s", settings, "walk-amp-in.wav", std::string("walk-amp-") + name + ".wav"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::vector<double> unity = floatAudio("walk-amp-unity.wav");
    const std::vector<double> half = floatAudio("walk-amp-half.wav");
    const std::vector<double> twice = floatAudio("walk-amp-double.wav");
    ASSERT_FALSE(unity.empty());
    ASSERT_EQ(half.size(), unity.size());
    ASSERT_EQ(twice.size(), unity.size());
    double peak = 0.0;
    for (size_t i = 0; i < unity.size(); ++i) {
        peak = std::max(peak, std::fabs(unity[i]));
        ASSERT_NEAR(half[i], 0.5 * unity[i], 1e-6) << i;
        ASSERT_NEAR(twice[i], 2.0 * unity[i], 1e-6) << i;
    }
    EXPECT_GT(peak, 0.1);
}

TEST(ProgramSettings, VerboseSummaryShowsTheRepairBassAndClipperPages)
{
    writeText("walk-summary.vnx", "[Noise Gate]\nEnabled=1\nNoise level=0.5\n"
                                  "Relative noise gate level - Band 3=2\n"
                                  "[Common]\nExtra loudness - Enabled=1\nExtra loudness=1.3\n"
                                  "[Basspeltozer]\nEnabled=1\n[True Bass]\nEnabled=1\n");
    writeFile("walk-summary-in.wav",
              makeWave(encodeSamples(testSignal(4410), 16, false), 16, false, false).whole());
    const RunResult plain = velorin({"-V", "walk-summary-in.wav", "walk-summary-plain.wav"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(contains(plain.err + plain.out, "NOISE GATE:     OFF\n"));
    const RunResult r = velorin(
        {"-V", "-s", "walk-summary.vnx", "walk-summary-in.wav", "walk-summary-out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = r.err + r.out;
    EXPECT_TRUE(
        contains(text, "NOISE GATE:     ON  remove below:  0.5%  0.5%  1.0%  0.5%  0.5%  0.5%  0.5%\n"))
        << text;
    EXPECT_TRUE(contains(text, "CLIPPER:        ON  x1.30\n")) << text;
    EXPECT_TRUE(contains(text, "BASS EFFECTS:   IMMERSIVE TRUEBASS \n")) << text;
}

// Each factory preset leaves its band counts and compressor types in the
// multiband blocks.
TEST(ProgramSettings, FactoryPresetsReachTheMultibandBlocks)
{
    InProcessApplication app;
    ASSERT_GT(factoryPresetCount(), 0);
    for (int i = 0; i < factoryPresetCount(); ++i) {
        const std::string_view text = factoryPresetTextOf(i);
        SCOPED_TRACE(factoryPreset(i).name);
        writeText("walk-preset.vnx", std::string(text));
        testing::internal::CaptureStderr();
        const int loaded = loadProcessorSettings(app.model, "walk-preset.vnx", 0, true);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(loaded, 1);
        const ProcessorSettings& s = *app.processor()->settings;
        // The values of the text's two multiband sections.
        for (const auto& [section, block] : {std::pair{"[Multiband Compressor 3]", &s.multiband1},
                                             std::pair{"[Multiband Compressor 5]", &s.multiband2}}) {
            const size_t at = text.find(section);
            if (at == std::string_view::npos) continue;
            const std::string_view body = text.substr(at, text.find("\n[", at + 1) - at);
            const size_t bands = body.find("Number of bands=");
            ASSERT_NE(bands, std::string_view::npos);
            EXPECT_EQ(block->bandCount, std::atoi(std::string(body.substr(bands + 16, 1)).c_str()))
                << section;
            const int32_t kind = body.find("Compressor Type=Dynamic") != std::string_view::npos ? 3
                                 : body.find("Compressor Type=New") != std::string_view::npos
                                     ? 2
                                     : block->engineKind;
            EXPECT_EQ(block->engineKind, kind) << section;
        }
    }
}

// Seeded random values on the processing pages, exported after two updates,
// read back by the program and exported again: the same file.
TEST(ProgramSettings, ProcessingPagesReadBackAsExported)
{
    {
        InProcessApplication app;
        ParSet& parSet = app.parSet();
        std::mt19937 random(34);
        bool inside = false;
        int changed = 0;
        for (size_t i = 0; i < parSet.creationOrder.size(); ++i) {
            Parameter* p = parSet.creationOrder[i];
            const ParameterRow* row = parSet.rowPositions[i].row;
            if (p->id == ID_OPEN_PHASE_EFFECTS) inside = true;
            if (pagesHold(kBassHighsClippingPages, row)) break;
            if (!inside || !p->isSaved()) continue;
            const std::string text = randomValueText(p, random);
            if (text.empty()) continue;
            p->setFromSettingsText(0, text.c_str());
            ++changed;
        }
        ASSERT_GT(changed, 500);
        app.model->updateModel();
        app.model->updateModel();
        // Loading a file resets hidden settings still at their legacy values:
        // the file that reads back is the one after its own load.
        ASSERT_TRUE(exportProcessorSettings(app.model, "walk-processing-random.vnx", 0));
        testing::internal::CaptureStderr();
        const int loaded = loadProcessorSettings(app.model, "walk-processing-random.vnx", 0, true);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(loaded, 1);
        app.model->updateModel();
        app.model->updateModel();
        unlink("walk-processing-a.vnx");
        ASSERT_TRUE(exportProcessorSettings(app.model, "walk-processing-a.vnx", 0));
    }
    unlink("walk-processing-b.vnx");
    const RunResult r = velorinWithEstimatedPlans(
        {"-s", "walk-processing-a.vnx", "-x", "walk-processing-b.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string a = readText("walk-processing-a.vnx");
    const std::string b = readText("walk-processing-b.vnx");
    ASSERT_FALSE(a.empty());
    if (a == b) return;
    // The first line that differs.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const size_t from = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    const size_t section = a.rfind("\n[", at);
    ADD_FAILURE() << a.substr(section + 1, a.find('\n', section + 1) - section - 1)
                  << "\na: " << a.substr(from, a.find('\n', at) - from)
                  << "\nb: " << b.substr(from, b.find('\n', at) - from);
}

// A legacy CPU preset chosen by a client becomes the CPU preference in the
// application's next update: "User defined" (1) and per-thread (0).
TEST(ProgramSettings, AChosenLegacyCpuPresetBecomesThePreference)
{
    InProcessApplication app;
    ParSet& parSet = app.parSet();
    Parameter* preference = parSet.parameterById(PARAM_CPU_PREFERENCES);
    Parameter* legacy = parSet.parameterById(PARAM_CPU_PRESETS);
    ASSERT_NE(preference, nullptr);
    ASSERT_NE(legacy, nullptr);
    setParameterValue(preference, 2);
    app.model->updateModel();
    ASSERT_EQ(parameterValue(preference), 2.0);
    setParameterValue(legacy, 1);
    app.model->updateModel();
    EXPECT_EQ(parameterValue(preference), 0.0);
    setParameterValue(legacy, 0);
    app.model->updateModel();
    EXPECT_EQ(parameterValue(preference), 3.0);
}

// A file exported after random values and two updates comes back from the
// program byte for byte.
TEST(ProgramSettings, ExportedSettingsRoundTripThroughTheProgram)
{
    {
        InProcessApplication app;
        std::mt19937 random(11);
        ParSet& parSet = app.parSet();
        int moved = 0;
        for (int i = 0; i < parSet.savedParameterCount; ++i) {
            Parameter* p = parSet.creationOrder[static_cast<size_t>(i)];
            if (!p->isSaved() || p->settingsEntryCount() != 1) continue;
            const std::string text = randomValueText(p, random);
            if (text.empty()) continue;
            p->setFromSettingsText(0, text.c_str());
            ++moved;
        }
        EXPECT_GT(moved, 500);
        app.model->updateModel();
        app.model->updateModel();
        app.model->services().setParametersFromSettings(parSet);
        ASSERT_TRUE(exportProcessorSettings(app.model, "walk-a.vnx", 0));
    }
    const RunResult r = velorin({"-q", "-s", "walk-a.vnx", "-x", "walk-b.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string a = readText("walk-a.vnx");
    const std::string b = readText("walk-b.vnx");
    EXPECT_EQ(a, b);
}

}  // namespace

}  // namespace velorin
