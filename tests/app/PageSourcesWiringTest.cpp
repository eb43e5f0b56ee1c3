// The repair, processing-top and clipping displays of a built application
// read the processor's own objects: the meters their meter histories, the
// azimuth display and the phase status the first lane's repair stereo
// processor, the pre-clip display the first clip stage; the Quick adjust
// values and the loudness switch reach what they steer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StageRunFlags.h"
#include "app/StaticSetup.h"
#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "clipping/AdvancedClipper.h"
#include "dsp/DisplayRecord.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "pages/PageSources.h"
#include "params/PDisplayMeters.h"
#include "params/PGraphDisplays.h"
#include "params/PSourceDisplays.h"
#include "params/PString.h"
#include "support/MusicFiles.h"

namespace velorin {

namespace {

constexpr float kRate = 44100.0f;

class Application {
public:
    Application()
    {
        initProcessing();
        model = new Model();
        createApplication(model, ApplicationOptions());
        p = model->processor();
        p->stagedLaneCount[0] = 1;
        p->copyStagedSettings();
    }
    ~Application()
    {
        model->stop();
        delete model;
        shutdownProcessing();
    }
    Parameter* byId(int32_t id) const { return model->parSet()->parameterById(id); }
    // A value as a settings file gives it, then the walks that carry it
    // into the settings.
    void set(int32_t id, const char* text)
    {
        byId(id)->setFromSettingsText(0, text);
        model->updateModel();
        model->updateModel();
    }
    // Interleaved frames through the processor; returns when the lane has
    // handed its last block over.
    void run(std::vector<float> frames)
    {
        const int32_t n = static_cast<int32_t>(frames.size() / 2);
        for (int32_t f = 0; f < n; f += 512)
            p->processFrames(frames.data() + 2 * f, std::min(512, n - f), true, kRate);
        stopFramePath(p->framework);
    }
    ProcessingChain& chain() const { return *p->chains[0]; }

    Model* model = nullptr;
    Processor* p = nullptr;
};

std::vector<float> music(double seconds, float gain)
{
    std::vector<float> x = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    x.resize(std::min(x.size(), static_cast<size_t>(2 * seconds * kRate)));
    for (float& v : x) v *= gain;
    return x;
}

// The newest main value of a meter history and how many steps it holds.
struct Newest {
    int32_t steps = 0;
    float value = -2.0f;
};

Newest newest(const void* source)
{
    auto* record = const_cast<MeterHistoryRecord*>(static_cast<const MeterHistoryRecord*>(source));
    static float tracks[kMeterHistoryTracks][kMeterHistorySteps];
    const MeterHistoryView view = record->fetch(0, tracks, kMeterHistorySteps);
    return {view.steps, view.steps > 0 ? tracks[0][0] : -2.0f};
}

}  // namespace

TEST(PageSourcesWiring, DisplaysReadTheFirstLanesObjectsAndTheirMeterHistories)
{
    Application app;
    ASSERT_NE(app.p->chains[0], nullptr);
    const DisplayRecord* record = app.p->displayRecord;
    ASSERT_NE(record, nullptr);

    auto* azimuth = dynamic_cast<PAzimuth*>(app.byId(OUTPUT_AZIMUTH));
    ASSERT_NE(azimuth, nullptr);
    EXPECT_NE(azimuth->source, nullptr);
    EXPECT_EQ(azimuth->source, app.chain().stereoProcessors[0].get());

    auto* preclip = dynamic_cast<PPreclip*>(app.byId(OUTPUT_PRECLIP));
    ASSERT_NE(preclip, nullptr);
    const ChainInstance* lane = app.chain().instance(0);
    ASSERT_TRUE(lane != nullptr && lane->clipper40);
    EXPECT_EQ(preclip->newData, lane->clipper40->stage(0)->newDataFlag());

    // Single meters, pairs and numbered families by their entry numbers.
    struct Meter {
        int32_t id;
        int first;
        int second;  // -1: a single meter
    };
    const Meter meters[] = {
        {OUTPUT_DECLIPPER, 74, 75},
        {PARAM_NoiseGate_OutBar_Band1, 20, 21},
        {familyMemberId(PARAM_NoiseGate_OutBar_Band1, 6, 1), 32, 33},
        {ID_r128_normal_level, 360, -1},
        {ID_r128_normal_level_400m_3s, 365, -1},
        {ID_VoiceDetection_decision_is_voice, 377, -1},
        {ID_VoiceDetection_moving_level_vocals, 372, -1},
        {familyMemberId(ID_bs412_interval_level_band0, 7, 1), 345, -1},
        {familyMemberId(ID_bs412_interval_level_multiplied_band0, 2, 1), 350, -1},
        {familyMemberId(ID_NCME_BASS_OutBar_band0, 8, 1), 279, 288},
        {ID_bs412_interval_level_multiplied_total_out, 359, -1},
        {ID_Loudness_BassClip, 57, 58},
        {ID_OVERDRIVE_bar, 100, -1},
    };
    for (const Meter& m : meters) {
        Parameter* p = app.byId(m.id);
        ASSERT_NE(p, nullptr) << m.id;
        if (m.second < 0) {
            auto* one = dynamic_cast<PDisplayOne*>(p);
            ASSERT_NE(one, nullptr) << m.id;
            EXPECT_EQ(one->source, &record->meters[m.first]) << m.id;
        } else {
            auto* two = dynamic_cast<PDisplayTwo*>(p);
            ASSERT_NE(two, nullptr) << m.id;
            EXPECT_EQ(two->sources[0], &record->meters[m.first]) << m.id;
            EXPECT_EQ(two->sources[1], &record->meters[m.second]) << m.id;
        }
    }
}

// The noise gate's band meters carry the gate's band gains per channel,
// written once per meter hop while the processor runs.
TEST(PageSourcesWiring, NoiseGateMetersCarryTheGatesBandGains)
{
    Application app;
    app.set(PARAM_NoiseEnabled, "1");
    ASSERT_EQ(app.p->settings->noiseGate[0].enabled, 1);
    auto* first = dynamic_cast<PDisplayTwo*>(app.byId(PARAM_NoiseGate_OutBar_Band1));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(newest(first->sources[0]).steps, 0);

    app.run(music(2.0, 1.0f));
    const NoiseGate* gate = app.chain().noiseGate1.get();
    ASSERT_NE(gate, nullptr);
    bool belowOne = false;
    for (int b = 0; b < NoiseGate::kBands; ++b) {
        auto* meter = dynamic_cast<PDisplayTwo*>(
            app.byId(familyMemberId(PARAM_NoiseGate_OutBar_Band1, b, 1)));
        ASSERT_NE(meter, nullptr);
        for (int c = 0; c < 2; ++c) {
            const Newest n = newest(meter->sources[c]);
            EXPECT_GT(n.steps, 10) << b;
            EXPECT_GE(n.value, 0.0f) << b;
            EXPECT_LE(n.value, 1.0f) << b;
            // The lane is stopped: the last hop saw the gate's last gains.
            EXPECT_EQ(n.value, gate->displayedGain(b + 1, c)) << b << " " << c;
            belowOne = belowOne || n.value < 1.0f;
        }
    }
    EXPECT_TRUE(belowOne);
}

// Music with one channel inverted turns the phase fix to a full inversion
// (the repair stereo stage runs with azimuth correction on); the status line
// reads that amount from the processor.
TEST(PageSourcesWiring, PhaseStatusReadsTheStereoProcessorsCorrection)
{
    Application app;
    app.set(PARAM_StereoAzimuth_Enabled, "1");
    app.set(PARAM_StereoImage_PhaseFix_Enabled, "1");
    ASSERT_EQ(app.p->settings->stereo[0].phaseFixEnabled, 1);
    auto* status = dynamic_cast<PString*>(app.byId(NOSAVEPARAM_stereo_phase_inversion));
    ASSERT_NE(status, nullptr);

    PageSources sources;
    sources.settings = app.p->settings;
    sources.stereoRepair = app.chain().stereoProcessors[0].get();
    ParSet& parSet = *app.model->parSet();
    const RowContext context{parSet, sources, parSet.conditions, -1, -1, status};
    setPhaseInversionStatus(context);
    EXPECT_STREQ(status->text(), "Input phase ok.");

    std::vector<float> x = music(9.0, 1.0f);
    for (size_t i = 1; i < x.size(); i += 2) x[i] = -x[i - 1];
    app.run(x);
    EXPECT_EQ(phaseCorrectionAmount(context), app.chain().stereoProcessors[0]->phaseFixAmount());
    EXPECT_GE(phaseCorrectionAmount(context), 0.999f);
    setPhaseInversionStatus(context);
    EXPECT_STREQ(status->text(), "INPUT IS IN ANTI-PHASE, INVERTING.");
}

// The pre-limiter's analysis raises the first clip stage's new-data byte;
// one poll takes it and marks the display in every view, a second finds
// nothing.
TEST(PageSourcesWiring, PreclipPollTakesTheClipStagesNewData)
{
    Application app;
    app.set(PARAM_LoudnessOn, "1");
    app.set(PARAM_Loudness_PreLimiter_On, "1");
    auto* preclip = dynamic_cast<PPreclip*>(app.byId(OUTPUT_PRECLIP));
    ASSERT_TRUE(preclip != nullptr && preclip->newData != nullptr);
    for (int view = 0; view < kViewCount; ++view) preclip->takeChangeFlag(view);
    preclip->pollSource();
    EXPECT_EQ(preclip->takeChangeFlag(0), 0);

    app.run(music(1.0, 2.0f));
    ASSERT_EQ(*preclip->newData, 1);
    preclip->pollSource();
    EXPECT_EQ(*preclip->newData, 0);
    EXPECT_NE(preclip->takeChangeFlag(0), 0);
    EXPECT_NE(preclip->takeChangeFlag(5), 0);
    preclip->pollSource();
    EXPECT_EQ(preclip->takeChangeFlag(0), 0);
}

// The loudness display starts from the measuring switch, which the build
// then sets to the CPU-heavy displays switch; a Quick adjust value reaches
// both multiband blocks through the walks.
TEST(PageSourcesWiring, LoudnessSwitchAndQuickAdjustReachTheProcessor)
{
    Application app;
    EXPECT_EQ(app.p->liveLoudness, 1);
    EXPECT_EQ(parameterValue(app.byId(PARAM_itu1770_Display)), 0.0);
    EXPECT_EQ(app.p->settings->multiband1.quick.aggressiveness, 1.0f);
    EXPECT_EQ(app.p->settings->trueBass.bands[1].outputScale, 1.0f);

    app.set(PARAM_QUICK_Density, "1.5");
    EXPECT_FLOAT_EQ(app.p->settings->multiband1.quick.density, 1.5f);
    EXPECT_FLOAT_EQ(app.p->settings->multiband2.quick.density, 1.5f);
}

// The master stereo switch is the processor's byte: the page starts from it
// and a client's change reaches it, and with it off the Stereo Boost runs
// nowhere (neither its own stage nor inside the old multiband).
TEST(PageSourcesWiring, MasterStereoSwitchTurnsTheStereoStagesOff)
{
    Application app;
    EXPECT_EQ(parameterValue(app.byId(PARAM_AllStereo_Enabled)), 1.0);
    ProcessorSettings& s = *app.p->settings;
    s.stereo[1].boostEnabled = 1;
    s.stereo[1].enabled = 1;
    StageRunFlags flags{};
    deriveStageFlags(s, app.p->sw, StageContext{}, flags);
    EXPECT_EQ(flags.boostRun, 1);
    EXPECT_NE(app.byId(PARAM_StereoBoost_Enabled)->enabled, 0);

    setParameterValue(app.byId(PARAM_AllStereo_Enabled), 0);
    app.model->updateModel();
    app.model->updateModel();
    EXPECT_EQ(app.p->sw.groupA, 0);
    EXPECT_EQ(parameterValue(app.byId(PARAM_AllStereo_Enabled)), 0.0);
    deriveStageFlags(s, app.p->sw, StageContext{}, flags);
    EXPECT_EQ(flags.boostRun, 0);
    ASSERT_NE(app.p->chains[0], nullptr);
    app.p->flags = flags;
    app.p->publishChainFlags(app.p->chains[0], app.p->internalGeometry);
    EXPECT_EQ(app.p->chains[0]->control.oldMultibandBoost, 0);
    EXPECT_EQ(app.byId(PARAM_StereoBoost_Enabled)->enabled, 0);
}

// The azimuth limit is the repair stereo processor's; a client's change of
// it redraws the azimuth display in every view, once.
TEST(PageSourcesWiring, AzimuthLimitChangeRedrawsTheAzimuthDisplay)
{
    Application app;
    Parameter* limit = app.byId(PARAM_StereoLimitAzimuth);
    Parameter* display = app.byId(OUTPUT_AZIMUTH);
    ASSERT_TRUE(limit != nullptr && display != nullptr);
    app.model->updateModel();
    EXPECT_EQ(parameterValue(limit), 60.0);
    for (int view = 0; view < kViewCount; ++view) display->takeChangeFlag(view);

    limit->setFromClientText(3, "40");
    app.model->updateModel();
    EXPECT_EQ(app.p->settings->stereo[0].azimuthLimit, 40.0f);
    EXPECT_NE(display->takeChangeFlag(0), 0);
    EXPECT_NE(display->takeChangeFlag(7), 0);
    app.model->updateModel();
    EXPECT_EQ(display->takeChangeFlag(0), 0);
}

}  // namespace velorin
