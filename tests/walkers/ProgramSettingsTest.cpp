// Settings files reach the processor through the walkers, in the program
// itself and in an application built in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "WalkersTestSupport.h"
#include "app/Application.h"
#include "app/DriverTestSupport.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "model/Model.h"
#include "model/SettingsFileIo.h"
#include "pages/PageRules.h"

namespace velorin {

using namespace driver_test;

namespace {

class InProcessApplication {
public:
    InProcessApplication() {
        initProcessing();
        model = new Model();
        createApplication(model, ApplicationOptions());
    }
    ~InProcessApplication() {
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
    writeText("walk-latency.vnx", "[Common]\nLatency (samples)=1024\n[Velorin Configuration]\nBypass Velorin=1\n");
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
