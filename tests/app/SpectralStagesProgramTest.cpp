// The highs generator with its noise gate, the spectral hole filler, the FM
// hiss remover, the speech detection and the noise gate switched on by a
// settings file: the file's keys reach their settings blocks through the
// walkers, the stages change the music, and the output is the same with 0,
// 1 and 4 processing lanes in process, and with the lanes the program picks
// for a file and with two.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "app/Application.h"
#include "app/AudioPasses.h"
#include "app/Processor.h"
#include "app/SampleProcessor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessorSettings.h"
#include "model/Model.h"
#include "model/SettingsFileIo.h"
#include "support/TestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kFrames = 44100;
// The frame path's first block differs between lane counts by a rounding
// residue (below 1e-12); the FM hiss remover, which streams across blocks,
// carries it a little further (below 1e-7 over the first quarter second).
constexpr size_t kStartFrames = 16384;

constexpr const char* kStagesFile =
    "[Zivodiva Ridid]\nHighs On=1\nThreshold (gate)=2\nEffect strength=0.8\n"
    "[Delossifier]\nEnabled=1\nSpectral hole filler - Enabled=1\nSpectral hole filler - strength=1.5\n"
    "[FM Hiss]\nEnabled=1\nFM reduce=200\n"
    "[Speech Detection]\nEnabled=1\n"
    "[Noise Gate]\nEnabled=1\nNoise level=0.5\n";

const Bytes& musicWave()
{
    static const Bytes wave = [] {
        const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
        std::vector<double> x;
        for (size_t i = 0; i < music.size() && i < 2 * kFrames; ++i) x.push_back(music[i] / 32768.0);
        return makeWave(encodeSamples(x, 32, true), 32, true, false).whole();
    }();
    return wave;
}

// What the file's keys left in the settings blocks.
struct StageFields {
    uint8_t highsOn = 0;
    float highsVolume = 0.0f;
    float highsGateLevel = 0.0f;
    float highsGateBand = 0.0f;
    uint8_t holeFillerOn = 0;
    float holeFillerVolume = 0.0f;
    uint8_t hissOn = 0;
    float hissReduce = 0.0f;
    uint8_t speechOn = 0;
    uint8_t gateOn = 0;
};

// The music through an application built in process, with the settings file
// loaded as the program loads it, on `lanes` lanes.
// The blocks the file names are copied out for the caller.
Bytes runInProcess(const std::string& settingsFile, int32_t lanes, StageFields* fields)
{
    const std::string in = "spectral-in.wav";
    const std::string out = "spectral-out-" + std::to_string(lanes) + ".wav";
    writeFile(in, musicWave());
    initProcessing();
    Model* model = new Model();
    createApplication(model, ApplicationOptions());
    Bytes written;
    if (Processor* processor = model->processor()) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadProcessorSettings(model, settingsFile.c_str(), 0, true), 1);
        // As the program: the parameters take the values of the settings.
        model->services().setParametersFromSettings(*model->parSet());
        processor->stagedLaneCount[0] = lanes;
        processor->copyStagedSettings();
        ConsoleOptions options;
        options.inputName = in.c_str();
        options.outputName = out.c_str();
        options.fileCount = 2;
        options.quiet = true;
        AudioPasses passes(*applicationSampleProcessor(model), options);
        EXPECT_EQ(passes.run(), 0);
        testing::internal::GetCapturedStderr();
        written = driver_test::readFile(out);
        if (fields != nullptr) {
            const ProcessorSettings& s = *processor->settings;
            *fields = {s.highsWorker.on,
                       s.highsWorker.volume,
                       s.noiseGateLevels[1].scale,
                       s.noiseGate[1].bandThreshold[1],
                       s.holeFillerWorker.on,
                       s.holeFillerWorker.volume,
                       s.fmHissRemover.enabled,
                       s.fmHissRemover.reduce,
                       s.analFmDe.on,
                       s.noiseGate[0].enabled};
        }
    } else {
        ADD_FAILURE() << "no processor";
    }
    model->stop();
    delete model;
    shutdownProcessing();
    std::remove(in.c_str());
    std::remove(out.c_str());
    return written;
}

std::vector<double> samplesOf(const Bytes& wave)
{
    return decodeSamples(wave, makeWave({}, 32, true, false).head.size(), 2 * kFrames, 32, true);
}

// The same samples after the start, and within 1e-6 in it.
void expectSameOutput(const std::vector<double>& x, const std::vector<double>& y)
{
    ASSERT_EQ(x.size(), y.size());
    size_t differing = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (i < 2 * kStartFrames)
            EXPECT_NEAR(x[i], y[i], 1e-6) << i;
        else if (x[i] != y[i])
            ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

}  // namespace

TEST(SpectralStagesProgram, AFileSwitchesTheStagesOnAndTheLaneCountChangesNothing)
{
    writeFile("spectral-stages.vnx", Bytes(kStagesFile, kStagesFile + std::string(kStagesFile).size()));

    StageFields f;
    const Bytes oneLane = runInProcess("spectral-stages.vnx", 1, &f);
    ASSERT_GT(oneLane.size(), 2 * kFrames * 4);
    EXPECT_EQ(f.highsOn, 1);
    EXPECT_FLOAT_EQ(f.highsVolume, 0.8f);
    EXPECT_FLOAT_EQ(f.highsGateLevel, 2.0f);
    EXPECT_FLOAT_EQ(f.highsGateBand, 2.0f * 409.6f);
    EXPECT_EQ(f.holeFillerOn, 1);
    EXPECT_FLOAT_EQ(f.holeFillerVolume, 1.5f);
    EXPECT_EQ(f.hissOn, 1);
    EXPECT_FLOAT_EQ(f.hissReduce, 200.0f);
    EXPECT_EQ(f.speechOn, 1);
    EXPECT_EQ(f.gateOn, 1);

    const std::vector<double> reference = samplesOf(oneLane);

    for (int32_t lanes : {0, 4}) {
        SCOPED_TRACE(lanes);
        expectSameOutput(samplesOf(runInProcess("spectral-stages.vnx", lanes, nullptr)), reference);
    }

    // The program itself, with the lanes it picks for a file and with two.
    writeFile("spectral-in-program.wav", musicWave());
    const std::string twoLanes = std::string(kStagesFile) + "[Velorin Configuration]\nCPU threads=2\n";
    writeFile("spectral-stages-2.vnx", Bytes(twoLanes.begin(), twoLanes.end()));
    std::vector<double> outputs[2];
    const char* files[2] = {"spectral-stages.vnx", "spectral-stages-2.vnx"};
    for (int run = 0; run < 2; ++run) {
        const RunResult r = velorin(
            {"-q", "-s", files[run], "spectral-in-program.wav", "spectral-out-program.wav"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        outputs[run] = samplesOf(driver_test::readFile("spectral-out-program.wav"));
    }
    expectSameOutput(outputs[0], outputs[1]);
    for (const char* name : {"spectral-in-program.wav", "spectral-out-program.wav", "spectral-stages.vnx",
                             "spectral-stages-2.vnx"})
        std::remove(name);
}

}  // namespace velorin
