// Rows of the compressor and multiband pages that stand for a field the
// processing reads: a settings text reaches the field through the walkers,
// the field comes back to the row, and the factory value of the row is the
// field's. Through the program: a file's value changes the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WalkersTestSupport.h"
#include "app/DriverTestSupport.h"
#include "pages/PageRules.h"

namespace velorin {

namespace {

// Where a row's value lives in the tree's settings record.
using FloatAt = float* (*)(ProcessorSettings& s);
using ByteAt = uint8_t* (*)(ProcessorSettings& s);

struct FloatRow {
    const char* name;
    int32_t id;
    FloatAt field;
    float factory;
    const char* text;  // a settings text and the value it gives
    float value;
};

// The compressors' quick adjust rows, which the engines read; and the
// multiband compressors' flat response and main-page master values, which
// the block keeps for its engine.
const FloatRow kFloatRows[] = {
    {"Post AGC compressor Hotter", PARAM_Singleband1_TotalMultiplier,
     [](ProcessorSettings& s) { return &s.postAgcSub.releaseDivisor; }, 1.0f, "4", 4.0f},
    {"Wideband compressor Hotter", PARAM_Singleband2_TotalMultiplier,
     [](ProcessorSettings& s) { return &s.widebandAgcSub.releaseDivisor; }, 1.0f, "0.5", 0.5f},
    {"Wideband compressor Density", PARAM_Singleband2_DensityDrive,
     [](ProcessorSettings& s) { return &s.widebandAgcSub.thresholdTrim; }, 1.0f, "2", 2.0f},
    {"Multiband 1 flat response", PARAM_Multiband3_flat_frequency_response_new,
     [](ProcessorSettings& s) { return &s.multiband1.flatness; }, 0.0f, "0.25", 0.25f},
    {"Multiband 2 flat response", PARAM_Multiband5_flat_frequency_response_new,
     [](ProcessorSettings& s) { return &s.multiband2.flatness; }, 0.0f, "0.75", 0.75f},
    {"Multiband 1 Density", PARAM_Multiband3_DensityDrive,
     [](ProcessorSettings& s) { return &s.multiband1.density; }, 1.0f, "2", 2.0f},
    {"Multiband 2 Density", PARAM_Multiband5_DensityDrive,
     [](ProcessorSettings& s) { return &s.multiband2.density; }, 1.0f, "0.5", 0.5f},
    {"Multiband 1 Hotter", PARAM_Multiband3_TotalMultiplier,
     [](ProcessorSettings& s) { return &s.multiband1.aggressiveness; }, 1.0f, "3", 3.0f},
    {"Multiband 2 Hotter", PARAM_Multiband5_TotalMultiplier,
     [](ProcessorSettings& s) { return &s.multiband2.aggressiveness; }, 1.0f, "0.5", 0.5f},
    {"Multiband 1 Master release hold", PARAM_Multiband3_ReleaseHoldMultiplier,
     [](ProcessorSettings& s) { return &s.multiband1.releaseHoldMultiplier; }, 1.0f, "2", 2.0f},
};

struct ByteRow {
    const char* name;
    int32_t id;
    ByteAt field;
};

const ByteRow kByteRows[] = {
    {"Multiband 1 flat band tops", PARAM_Multiband3_wavessquared,
     [](ProcessorSettings& s) { return &s.multiband1.flatBandTops; }},
    {"Multiband 2 flat band tops", PARAM_Multiband5_wavessquared,
     [](ProcessorSettings& s) { return &s.multiband2.flatBandTops; }},
    {"Multiband 1 odd shapes", PARAM_Multiband3_protect_weird_shapes,
     [](ProcessorSettings& s) { return &s.multiband1.protectOddShapes; }},
    {"Multiband 2 odd shapes", PARAM_Multiband5_protect_weird_shapes,
     [](ProcessorSettings& s) { return &s.multiband2.protectOddShapes; }},
};

}  // namespace

// Each row: the factory tree holds the field's value; a settings text
// reaches the field in one walk; a new field value reaches the row.
TEST(CompressorMultibandBindings, ValueRowsAreTheirFields)
{
    for (const FloatRow& r : kFloatRows) {
        SCOPED_TRACE(r.name);
        WalkedTree t;
        Parameter* p = t.byId(r.id);
        ASSERT_NE(p, nullptr);
        float& field = *r.field(*t.tree.settings);
        EXPECT_EQ(parameterValue(p), r.factory);
        t.update();  // a walk keeps the factory value exactly
        EXPECT_EQ(field, r.factory);

        p->setFromSettingsText(0, r.text);
        t.update();
        EXPECT_FLOAT_EQ(field, r.value);

        field = 0.5f;
        t.walkers.setParametersFromSettings();
        EXPECT_NEAR(parameterValue(p), 0.5, 1e-6);
    }
}

TEST(CompressorMultibandBindings, SwitchRowsAreTheirFields)
{
    for (const ByteRow& r : kByteRows) {
        SCOPED_TRACE(r.name);
        WalkedTree t;
        Parameter* p = t.byId(r.id);
        ASSERT_NE(p, nullptr);
        uint8_t& field = *r.field(*t.tree.settings);
        EXPECT_EQ(field, 0);
        EXPECT_EQ(parameterValue(p), 0.0);

        setParameterValue(p, 1);
        t.update();
        EXPECT_EQ(field, 1);

        field = 0;
        t.walkers.setParametersFromSettings();
        EXPECT_EQ(parameterValue(p), 0.0);
    }
}

// Multiband 2's two switches that join it to Multiband 1 are the
// processor's link and follow switches, which the chain's run flags read.
TEST(CompressorMultibandBindings, Multiband2JoiningSwitchesAreTheProcessorSwitches)
{
    struct SwitchRow {
        const char* name;
        int32_t id;
        uint8_t* ProcessorFields::*field;
    };
    const SwitchRow rows[] = {
        {"parallel with Multiband 1", PARAM_Multiband5A_parallel_with_mb1,
         &ProcessorFields::multibandParallel},
        {"combine with previous filter", PARAM_multiband5_combine_with_previous_filter,
         &ProcessorFields::multibandCombined},
    };
    for (const SwitchRow& r : rows) {
        SCOPED_TRACE(r.name);
        WalkedTree t;
        uint8_t processorSwitch = 0;
        t.tree.sources.processor.*r.field = &processorSwitch;
        Parameter* p = t.byId(r.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(parameterValue(p), 0.0);  // the factory value is the switch's

        setParameterValue(p, 1);
        t.update();
        EXPECT_EQ(processorSwitch, 1);

        processorSwitch = 0;
        t.walkers.setParametersFromSettings();
        EXPECT_EQ(parameterValue(p), 0.0);
    }
}

// Multiband 2's "Response speed" of soft linking follows only whether soft
// linking is on: not the compressor type, which greys the soft linking
// switch itself.
TEST(CompressorMultibandBindings, Multiband2SoftLinkSpeedFollowsSoftLinkingOnly)
{
    struct Case {
        const char* name;
        double type;
        double softLinking;
        bool active;
    };
    const Case cases[] = {
        {"Analog, soft linking on", 2, 1, true},
        {"Adaptive, soft linking on", 3, 1, true},
        {"fully Adaptive, soft linking upwards", 7, 2, true},
        {"Adaptive, soft linking off", 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        setParameterValue(t.byId(PARAM_multiband5_on), 1);
        setParameterValue(t.byId(PARAM_Multiband55_Type12), c.type);
        setParameterValue(t.byId(PARAM_Multiband5A_dBlink_soft), c.softLinking);
        t.update();
        t.update();
        const Parameter* speed = t.byId(PARAM_Multiband5A_dBlink_slow);
        EXPECT_EQ(speed->enabled != 0, c.active);
        EXPECT_EQ(speed->active != 0, c.active);
        EXPECT_EQ(t.byId(PARAM_Multiband5A_dBlink_soft)->active != 0, c.type != 2);
    }
}

// ---- through the program ----

namespace {

using namespace driver_test;

// The program on the first seconds of music-a.wav with a settings text.
Bytes programOutput(const std::string& name, const std::string& settings)
{
    const std::string file = "row-bindings-" + name + ".vnx";
    const std::string out = "row-bindings-" + name + ".wav";
    writeFile(file, Bytes(settings.begin(), settings.end()));
    const RunResult r = velorin({"-q", std::string(VELORIN_TEST_DATA) + "/music-a.wav", out, "-s", file});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    return readFile(out);
}

}  // namespace

// A file's Hotter reaches both compressors and its Density the wideband
// compressor; a file's parallel switch runs Multiband 2 beside Multiband 1,
// but not with the partly adaptive type whose greying keeps the switch off.
TEST(CompressorMultibandBindings, FileValuesChangeTheProgramsOutput)
{
    const std::string wideband = "[Singleband Compressor 2]\nEnabled=1\n";
    const Bytes plainWideband = programOutput("wideband", wideband);
    EXPECT_NE(programOutput("hotter", wideband + "Aggressiveness=4\n"), plainWideband);
    EXPECT_NE(programOutput("density", wideband + "Density=2\n"), plainWideband);
    // The compressor after the AGC works above the AGC's target: the AGC's
    // drive brings the music up to it.
    const std::string postAgc =
        "[Pre Compressor]\nAGC Type=AGC 1\nEnabled=1\nDrive=4\n[Post Agc Compressor]\nEnabled=1\n";
    EXPECT_NE(programOutput("post-hotter", postAgc + "Aggressiveness=4\n"), programOutput("post", postAgc));

    const std::string both = "[Multiband Compressor 3]\nEnabled=1\n[Multiband Compressor 5]\nEnabled=1\n";
    const std::string fully = both + "Compressor Type=Dynamic (Full)\n";
    EXPECT_NE(programOutput("parallel", fully + "Parallel with Multiband 1=1\n"),
              programOutput("serial", fully));
    const std::string partly = both + "Compressor Type=Dynamic\n";
    EXPECT_EQ(programOutput("partly-parallel", partly + "Parallel with Multiband 1=1\n"),
              programOutput("partly-serial", partly));
}

}  // namespace velorin
