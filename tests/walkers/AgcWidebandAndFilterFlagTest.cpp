// Run state the processing pages read while the lanes write it: the AGC
// container's wideband-link flag with its "Wideband level" meter, and the
// chain filter flag that picks the high-pass option the bandpass page
// offers. Everything runs through an application built in process, its
// frames inline, and the pages read it after the model's update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"
#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"
#include "dsp/AnalysisTables.h"
#include "dsp/MeterHistory.h"
#include "dynamics/MultibandDynamics.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "model/SettingsFileIo.h"
#include "pages/PageRules.h"
#include "params/PDisplayMeters.h"
#include "support/InlineApplication.h"
#include "support/MusicFiles.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kView = 5;

std::vector<float> music(double seconds, float gain)
{
    std::vector<float> x = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    x.resize(std::min(x.size(), static_cast<size_t>(2 * seconds * kRate)));
    for (float& v : x) v *= gain;
    return x;
}

// The in-process application with a settings file loader and the pages'
// view of the AGC container's flag.
class InlineProgram : public InlineApplication {
public:
    bool load(const std::string& text) { return loadSettingsText(text, "agc-wideband.vnx"); }
    bool widebandLink() const { return readField(p->chains[0]->multiband110->widebandLinkField()) != 0; }
};

// The newest step of channel c's history of the wideband meter, through the
// source the page's display was given.
NewestStep widebandMeter(const InlineProgram& app, int c)
{
    auto* meter = dynamic_cast<PDisplayTwo*>(app.byId(ID_Agc_OutBar_S));
    if (meter == nullptr || meter->sources[c] == nullptr) return {};
    return newestStep(
        const_cast<MeterHistoryRecord*>(static_cast<const MeterHistoryRecord*>(meter->sources[c])), kView);
}

// The multiband AGC on (its container runs for AGC types 2 and 3).
void runContainer(InlineProgram& app)
{
    AgcEngineSubSettings& agc = *app.p->settings->agc.engine;
    agc.enabled = 1;
    agc.kind = 2;
}

// A settings file of the current AGC with its band count and every link
// key: "off" unless `linked` names it (kept above 0.5, below 2).
std::string agcFile(const char* enabled, int bands, std::initializer_list<const char*> linked)
{
    static const char* const kAbove[] = {"Singleband link bass above", "Singleband link above",
                                         "Singleband link above - band 3", "Singleband link above - band 4"};
    static const char* const kBelow[] = {"Singleband link bass below", "Singleband link below",
                                         "Singleband link below - band 3", "Singleband link below - band 4"};
    auto named = [&](const char* key) {
        return std::find_if(linked.begin(), linked.end(),
                            [&](const char* k) { return std::string(k) == key; }) != linked.end();
    };
    std::string text = std::string("[Pre Compressor]\nAGC Type=AGC 2\nEnabled=") + enabled +
                       "\nNumber of AGC2 bands=" + std::to_string(bands) + "\n";
    for (const char* key : kAbove) text += std::string(key) + "=" + (named(key) ? "0.5" : "0.25") + "\n";
    for (const char* key : kBelow) text += std::string(key) + "=" + (named(key) ? "2" : "4") + "\n";
    return text;
}

}  // namespace

// The chain sets the flag at every block from the bands below the band
// count: a link above over 0.25 or a link below under 4 ("off") links a
// band; a band beyond the count does not count, whatever it holds.
TEST(AgcWidebandLink, TheChainSetsTheFlagFromTheBandsInUse)
{
    struct Case {
        const char* what;
        int bands;
        std::initializer_list<const char*> linked;
        bool flag;
    } cases[] = {
        {"every band off", 4, {}, false},
        {"main band kept above", 2, {"Singleband link above"}, true},
        {"bass band kept below", 2, {"Singleband link bass below"}, true},
        {"third band kept below", 3, {"Singleband link below - band 3"}, true},
        {"main band beyond one band", 1, {"Singleband link above"}, false},
        {"fourth band beyond three", 3, {"Singleband link above - band 4"}, false},
        {"back to off", 2, {}, false},
    };
    InlineProgram app;
    ASSERT_TRUE(app.p && app.p->chains[0] && app.p->chains[0]->multiband110);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(app.load(agcFile("1", c.bands, c.linked)));
        app.run(music(0.1, 1.0f));
        EXPECT_EQ(app.widebandLink(), c.flag);
    }
}

// With a band linked the container publishes its output level, which the
// wideband meter shows: lower for a quiet input than for a loud one. Without
// linking, or with the AGC's container off, the meter gets no step; the bar
// and its label are shown and active exactly while the AGC is on and a band
// is linked.
TEST(AgcWidebandLink, TheWidebandMeterFollowsTheInputWhileABandIsLinked)
{
    struct Case {
        const char* what;
        std::initializer_list<const char*> linkKeys;
        bool containerOn;
        float gain;
        bool meterData;
        bool linked;
    } cases[] = {
        {"linked, loud", {"Singleband link above"}, true, 1.0f, true, true},
        {"linked, quiet", {"Singleband link above"}, true, 0.01f, true, true},
        {"not linked", {}, true, 1.0f, false, false},
        {"AGC off, linked", {"Singleband link above"}, false, 1.0f, false, true},
    };
    float loud[2] = {NAN, NAN};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InlineProgram app;
        ASSERT_TRUE(app.p && app.p->chains[0] && app.p->chains[0]->multiband110);
        ASSERT_TRUE(app.load(agcFile(c.containerOn ? "1" : "0", 2, c.linkKeys)));
        if (c.containerOn) runContainer(app);
        app.run(music(1.5, c.gain));
        app.model->updateModel();
        for (int ch = 0; ch < 2; ++ch) {
            const NewestStep n = widebandMeter(app, ch);
            if (!c.meterData) {
                EXPECT_EQ(n.steps, 0) << ch;
                continue;
            }
            ASSERT_GT(n.steps, 10) << ch;
            EXPECT_EQ(n.value, app.p->chains[0]->multiband110->widebandLevelOf(ch)) << ch;
            if (c.gain == 1.0f) {
                loud[ch] = n.value;
                EXPECT_GT(n.value, 0.01f) << ch;
                EXPECT_LT(n.value, 1.0f) << ch;
            } else {
                // 40 dB less input: more than 10 dB less output.
                EXPECT_LT(n.value, 0.3f * loud[ch]) << ch;
                EXPECT_GT(n.value, 0.0f) << ch;
            }
        }
        EXPECT_EQ(app.widebandLink(), c.linked);
        const bool agcOn = c.containerOn;
        for (int32_t id : {ID_Agc_OutBar_S, PARAM_AGC_Wideband_Display_Label}) {
            EXPECT_EQ(app.byId(id)->enabled != 0, agcOn && c.linked) << parameterIdName(id);
            EXPECT_EQ(app.byId(id)->active != 0, c.linked) << parameterIdName(id);
        }
    }
}

// The legacy AGC shows the wideband bar only with more than two bands, the
// current one whenever a band is linked.
TEST(AgcWidebandLink, TheLegacyAgcNeedsMoreThanTwoBandsForTheBar)
{
    struct Case {
        const char* keys;
        bool shown;
    } cases[] = {
        {"AGC Type=AGC 1\nNumber of AGC bands=2\n", false},
        {"AGC Type=AGC 1\nNumber of AGC bands=3\n", true},
        {"AGC Type=AGC 2\nNumber of AGC bands=2\n", true},
    };
    InlineProgram app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(app.load(std::string("[Pre Compressor]\nEnabled=1\nNumber of AGC2 bands=2\n"
                                         "Singleband link above=0.5\n") +
                             c.keys));
        app.run(music(0.1, 1.0f));
        ASSERT_TRUE(app.widebandLink());
        app.model->updateModel();
        EXPECT_EQ(app.byId(ID_Agc_OutBar_S)->enabled != 0, c.shown);
        EXPECT_EQ(app.byId(ID_Agc_OutBar_S)->active != 0, c.shown);
        EXPECT_EQ(app.byId(PARAM_AGC_Wideband_Display_Label)->active != 0, c.shown);
    }
}

// The frame update sets the chain filter flag exactly while the bandpass
// runs with its high-pass above 1 Hz and not phase linear (linearity "No",
// or "Auto" at 1024 samples or less); the bandpass page then offers the
// non-phase-linear order in "Auto" mode, else the legacy filter switch.
TEST(ChainFilterFlag, FollowsTheBandpassAndItsLinearity)
{
    struct Case {
        const char* what;
        uint8_t bandpassOn;
        float highPassHz;
        int32_t linearity;  // 0 Auto, 1 Yes, 2 No
        int32_t blockOrder;
        bool flag;
    } cases[] = {
        {"never phase linear", 1, 30.0f, 2, 12, true}, {"auto, short blocks", 1, 30.0f, 0, 10, true},
        {"auto, long blocks", 1, 30.0f, 0, 12, false}, {"always phase linear", 1, 30.0f, 1, 10, false},
        {"bandpass off", 0, 30.0f, 2, 12, false},      {"high-pass at 1 Hz", 1, 1.0f, 2, 12, false},
        {"high-pass off", 1, 0.0f, 2, 12, false},
    };
    InlineProgram app;
    ASSERT_TRUE(app.p && app.p->chains[0]);
    EXPECT_EQ(readField(app.p->chains[0]->nonLinearHighPass), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Processor& p = *app.p;
        p.sw.bandpassOn = c.bandpassOn;
        p.sw.blockOrderOverride = c.linearity;
        p.sw.blockOrder = c.blockOrder;
        p.settings->bandpass.filter[0].highPassHz = c.highPassHz;
        p.updateProcessingState(kRate);
        EXPECT_EQ(readField(p.chains[0]->nonLinearHighPass) != 0, c.flag);

        // The page in "Auto" mode with the filter switched on.
        setParameterValue(app.byId(PARAM_LowpassFilterEnabled), 1.0);
        setParameterValue(app.byId(PARAM_HighpassFilterFrequency), c.highPassHz);
        setParameterValue(app.byId(PARAM_HighpassFilterPhaseLinearMode), 0.0);
        app.model->updateModel();
        const bool highPassInUse = c.highPassHz > 0.0f;
        EXPECT_EQ(app.byId(PARAM_HighpassFilter_non_phase_linear_order)->enabled != 0,
                  highPassInUse && c.flag);
        EXPECT_EQ(app.byId(PARAM_highpass_precise_filter_2019)->enabled != 0, highPassInUse && !c.flag);
    }
}

// The FFT filters' high-pass enable is the frame update's own value, not a
// settings field: it follows the phase-linear decision while the bandpass
// runs, holds its last value while the bandpass is off, and reaches the
// chain's "bandpass high-pass on" byte. The pre-low-pass byte is the
// bandpass switch with "Lowpass filter before processing", whatever the
// linearity.
TEST(ChainFilterFlag, TheFftHighPassIsTheFrameUpdatesAndThePreLowPassItsSwitch)
{
    struct Step {
        const char* what;
        uint8_t bandpassOn;
        int32_t blockOrder;
        uint8_t before;
        uint8_t fftHighPass;
        uint8_t preLowPass;
    } steps[] = {
        {"phase linear at 4096 samples", 1, 12, 1, 1, 1},
        {"bandpass off: the high-pass holds", 0, 10, 1, 1, 0},
        {"bandpass on at 1024 samples: recursive", 1, 10, 1, 0, 1},
        {"the switch off", 1, 12, 0, 1, 0},
    };
    InlineProgram app;
    ASSERT_TRUE(app.p && app.p->chains[0]);
    Processor& p = *app.p;
    p.settings->bandpass.filter[0].highPassHz = 30.0f;
    AnalysisTableSpec internal;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        p.sw.bandpassOn = s.bandpassOn;
        p.sw.blockOrder = s.blockOrder;
        p.sw.lowPassBeforeProcessing = s.before;
        p.updateProcessingState(kRate);
        p.publishChainFlags(p.chains[0], internal);
        const ChainControl& control = p.chains[0]->control;
        EXPECT_EQ(p.fftHighPass, s.fftHighPass);
        EXPECT_EQ(readField(control.bandpassHighPassOn), s.fftHighPass);
        EXPECT_EQ(readField(control.runPreLowPass), s.preLowPass);
        EXPECT_FALSE(p.settings->bandpass.filter[0].highPassOn) << "the settings field stays as loaded";
    }
}

// The output filter's switch and linearity keys of a settings file reach
// the processor, whose next frame update sets the flag; in "Auto" mode the
// page then offers the order at 1024 samples of latency and the legacy
// switch at 4096.
TEST(ChainFilterFlag, TheOutputFilterKeysOfAFileReachTheFlag)
{
    struct Case {
        const char* what;
        const char* keys;
        int32_t linearity;
        bool flag;
        bool orderShown;
    } cases[] = {
        {"never phase linear", "Highpass filter linearity=No\n[Common]\nLatency (samples)=4096\n", 2, true,
         true},
        {"auto, 1024 samples", "Highpass filter linearity=Auto\n[Common]\nLatency (samples)=1024\n", 0, true,
         true},
        {"auto, 4096 samples", "Highpass filter linearity=Auto\n[Common]\nLatency (samples)=4096\n", 0, false,
         false},
        {"always phase linear", "Highpass filter linearity=Yes\n[Common]\nLatency (samples)=1024\n", 1, false,
         false},
    };
    InlineProgram app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(app.load(std::string("[Output Filter]\nEnabled=1\nHighpass filter=30\n") + c.keys));
        Processor& p = *app.p;
        EXPECT_EQ(p.sw.bandpassOn, 1);
        EXPECT_EQ(p.sw.blockOrderOverride, c.linearity);
        p.updateProcessingState(kRate);
        EXPECT_EQ(readField(p.chains[0]->nonLinearHighPass) != 0, c.flag);
        app.model->updateModel();
        EXPECT_EQ(app.byId(PARAM_HighpassFilter_non_phase_linear_order)->enabled != 0, c.orderShown);
        EXPECT_EQ(app.byId(PARAM_highpass_precise_filter_2019)->enabled != 0, !c.orderShown);
    }
}

}  // namespace velorin
