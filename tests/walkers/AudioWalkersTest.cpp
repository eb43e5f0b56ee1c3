// The walkers over the repair, processing-top, bass, highs, limiting and
// clipping pages: status texts, derived values, hear and block-size gates,
// greying, the legacy-clipper question and settling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "WalkersTestSupport.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "params/PDialog.h"
#include "params/PFloat.h"
#include "params/PGraphDisplays.h"
#include "params/PString.h"
#include "walkers/rules/AudioWalkerRules.h"

namespace velorin {

namespace {

// A tree whose processor fields the walkers reach.
struct AudioTree : WalkedTree {
    AudioTree()
    {
        ProcessorFields& f = tree.sources.processor;
        f.preAmp = &preAmp;
        f.postAmp = &postAmp;
        f.clipperOn = &clipperOn;
        f.clipperDrive = &clipperDrive;
    }
    ProcessorSettings& settings() { return *tree.settings; }
    void set(int32_t id, double value)
    {
        ASSERT_TRUE(byId(id) != nullptr) << id;
        setParameterValue(byId(id), value);
    }
    double value(int32_t id) { return parameterValue(byId(id)); }
    bool shown(int32_t id) { return byId(id)->enabled != 0; }
    bool active(int32_t id) { return byId(id)->active != 0; }
    const char* text(int32_t id) { return dynamic_cast<PString*>(byId(id))->text(); }
    // Pass `index` of the loop row whose first id is firstId (member ids of
    // some families coincide with other parameters').
    Parameter* loopMember(int32_t firstId, int32_t index)
    {
        ParSet& s = parSet();
        for (size_t i = 0; i < s.creationOrder.size(); ++i) {
            if (s.rowPositions[i].row->id == firstId && s.rowPositions[i].index == index)
                return s.creationOrder[i];
        }
        ADD_FAILURE() << "no member " << index << " of " << firstId;
        return byId(firstId);
    }

    float preAmp = 1.0f;
    float postAmp = 1.0f;
    uint8_t clipperOn = 0;
    float clipperDrive = 0.0f;
};

TEST(AudioWalkers, DehummerStatus)
{
    struct Case {
        const char* name;
        bool on;
        uint8_t training;
        bool filter;
        bool continuous;
        const char* status;
    };
    const Case cases[] = {
        {"off while training", false, 1, true, false, "Off."},
        {"training", true, 1, false, false, "Training..."},
        {"no filter", true, 0, false, false,
         "No filter data, please train based on silence with ONLY the disturbing tones present."},
        {"previous training", true, 0, true, false, "Filtering based on previous training."},
        {"continuous learning", true, 0, true, true, "Filtering based on continuous learning."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTree t;
        DehummerSettings& d = t.settings().dehummer1;
        d.collect = c.training;
        d.dataReady = c.filter ? 1 : 0;
        d.instance[0].valid = c.filter ? 1 : 0;
        d.continuousLearning = c.continuous ? 1 : 0;
        t.walkers.setParametersFromSettings();
        t.set(PARAM_pnr_on, c.on ? 1 : 0);
        t.walkers.storeParametersInSettings();
        EXPECT_STREQ(t.text(NOSAVEPARAM_dehummer_status), c.status);
    }
}

// The dehummer's answers reach its block through the repair section's
// walk once it has taken the block's last clear and load: the ready and
// format answers, and a training it ended clears the training byte.
TEST(AudioWalkers, DehummerAnswersReachTheBlockOnceTaken)
{
    struct Case {
        const char* name;
        uint8_t clearTaken, loadTaken;
        bool carried;
    };
    const Case cases[] = {
        {"taken", 3, 2, true},
        {"a clear not taken", 2, 2, false},
        {"a load not taken", 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTree t;
        DehummerStatus answers;
        answers.dataReady = 1;
        answers.valid = 1;
        answers.trainingEnded = 1;
        answers.clearTaken = c.clearTaken;
        answers.loadTaken = c.loadTaken;
        t.tree.sources.dehummerStatusRecord = &answers;
        DehummerSettings& d = t.settings().dehummer1;
        d.clearRequest[0] = 3;
        d.externalData[0] = 2;
        d.collect = 1;
        d.enable = 1;
        t.walkers.setParametersFromSettings();
        EXPECT_EQ(d.dataReady, c.carried ? 1 : 0);
        EXPECT_EQ(d.instance[0].valid, c.carried ? 1 : 0);
        EXPECT_EQ(d.collect, c.carried ? 0 : 1);
        t.walkers.storeParametersInSettings();
        EXPECT_STREQ(t.text(NOSAVEPARAM_dehummer_status),
                     c.carried ? "Filtering based on previous training." : "Training...");
    }
}

TEST(AudioWalkers, PhaseStatusTexts)
{
    struct Case {
        bool fixing;
        float amount;
        const char* text;
    };
    const Case cases[] = {
        {true, 0.5f, "SHIFTING INPUT PHASE BY 90 DEGREES."},
        {true, 0.0005f, "Input phase ok."},
        {true, 0.9995f, "INPUT IS IN ANTI-PHASE, INVERTING."},
        {true, std::numeric_limits<float>::quiet_NaN(), "INPUT IS IN ANTI-PHASE, INVERTING."},
        {false, 0.5f, "Off."},
    };
    for (const Case& c : cases) {
        char buffer[128];
        EXPECT_STREQ(phaseInversionStatusText(c.fixing, c.amount, buffer, sizeof buffer), c.text) << c.amount;
    }
}

// A client's training switch sets the training byte and both switches; the
// status follows from the next walk.
TEST(AudioWalkers, TrainingSwitchesShareOneByte)
{
    AudioTree t;
    t.set(PARAM_pnr_on, 1);
    t.walkers.storeParametersInSettings();
    Parameter* first = t.byId(PARAM_analysis_collect_data);
    Parameter* second = t.byId(PARAM_analysis_collect_data_add);
    first->setFromClientText(1, "1");
    t.walkers.storeParametersInSettings();
    EXPECT_EQ(t.settings().dehummer1.collect, 1);
    EXPECT_EQ(parameterValue(second), 1.0);
    t.walkers.storeParametersInSettings();
    EXPECT_STREQ(t.text(NOSAVEPARAM_dehummer_status), "Training...");
    // An unchanged second switch does not undo the first.
    second->setFromClientText(1, "0");
    t.walkers.storeParametersInSettings();
    EXPECT_EQ(t.settings().dehummer1.collect, 0);
    EXPECT_EQ(parameterValue(first), 0.0);
}

TEST(AudioWalkers, NoiseGateWorkingLevels)
{
    struct Case {
        float level;
        float band;
        float threshold;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.1f},   {0.01f, 1.0f, 0.4096f}, {0.25f, 1.0f, 10.24f},
        {0.001f, 1.0f, 0.1f}, {0.5f, 2.0f, 40.96f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        AudioTree t;
        t.set(PARAM_NoiseLevel, c.level);
        for (int b = 0; b < 7; ++b) t.set(PARAM_NoiseGate_Band1 + b, c.band);
        t.walkers.storeParametersInSettings();
        for (int b = 1; b <= 7; ++b)
            EXPECT_NEAR(t.settings().noiseGate[0].bandThreshold[b], c.threshold, 1e-5f) << b;
        EXPECT_FLOAT_EQ(dynamic_cast<PFloat*>(t.byId(PARAM_NoiseGate_Band1))->displayMultiplier, c.level);
    }
    EXPECT_EQ(gateWorkingLevel(std::numeric_limits<float>::quiet_NaN(), kRepairGateFactor), 0.1f);
    EXPECT_EQ(gateWorkingLevel(0.000244140625f * 0.999f, kHighsGateFactor), 0.1f);
    EXPECT_NEAR(gateWorkingLevel(0.001f, kHighsGateFactor), 0.4096f, 1e-6f);
}

TEST(AudioWalkers, QuickAdjustReachesBothMultibands)
{
    AudioTree t;
    t.set(PARAM_QUICK_Density, 4.0);
    t.set(PARAM_QUICK_Aggressiveness, 0.0);
    t.walkers.storeParametersInSettings();
    // One multiband in use (the other is not even offered in this tree).
    for (const MultibandSettings* block : {&t.settings().multiband1, &t.settings().multiband2}) {
        EXPECT_FLOAT_EQ(block->quick.density, 4.0f);
        EXPECT_FLOAT_EQ(block->quick.aggressiveness, 100.0f);
    }
    // Both in use: square roots.
    QuickAdjustValues v;
    v.density = 4.0f;
    v.aggressiveness = 0.0f;
    MultibandSettings& block = t.settings().multiband1;
    spreadQuickAdjust(v, true, block);
    EXPECT_FLOAT_EQ(block.quick.density, 2.0f);
    EXPECT_FLOAT_EQ(block.quick.aggressiveness, 10.0f);
}

TEST(AudioWalkers, PostAmplifierLimitAndRange)
{
    struct Case {
        double gain;
        bool limitAfter;
        float maximum;
        float stored;
    };
    const Case cases[] = {
        {2.0, false, 10.0f, 2.0f},
        {0.8, true, 1.0f, 0.8f},
        {10.0, false, 10.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        AudioTree t;
        t.set(PARAM_PostAmpLimit, 1);
        t.set(PARAM_PostAmp, c.gain);
        t.walkers.storeParametersInSettings();
        EXPECT_EQ(t.value(PARAM_PostAmpLimit) != 0.0, c.limitAfter);
        EXPECT_FLOAT_EQ(dynamic_cast<PFloat*>(t.byId(PARAM_PostAmp))->maximum(), c.maximum);
        EXPECT_FLOAT_EQ(t.postAmp, c.stored);
    }
    EXPECT_EQ(postAmplifierFactor(25.0f), 10.0f);
    EXPECT_EQ(postAmplifierFactor(std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_EQ(postAmplifierFactor(-1.0f), 1.0f);
}

TEST(AudioWalkers, HearSelectionHidesLaterStageSwitches)
{
    const int32_t early[] = {PARAM_pnr_on, PARAM_declipper_on, PARAM_dequantizer_on};
    const int32_t late[] = {PARAM_DelossifierEnabled, PARAM_StereoAzimuth_Enabled, PARAM_StereoFixPhase_on,
                            PARAM_StereoImage_PhaseFix_Enabled, PARAM_NoiseEnabled};
    for (int32_t heard : {2, 99}) {
        SCOPED_TRACE(heard);
        AudioTree t;
        t.settings().hear.hearButtonsEnabled = 1;
        t.settings().hear.hearIndex = heard;
        t.walkers.updateVisibility();
        for (int32_t id : early) EXPECT_TRUE(t.shown(id)) << parameterIdName(id);
        for (int32_t id : late) EXPECT_EQ(t.shown(id), heard == 99) << parameterIdName(id);
    }
}

// A movable stage's switch follows the hear position of its place.
TEST(AudioWalkers, MovableStagesFollowTheirPlace)
{
    AudioTree t;
    t.settings().hear.hearButtonsEnabled = 1;
    t.settings().hear.hearIndex = 40;
    t.set(PARAM_QualityLatency_BlockSize, 12);
    for (int place = 0; place < 3; ++place) {
        t.set(PARAM_biyf_before_mb, place);
        t.walkers.updateVisibility();
        EXPECT_EQ(t.shown(PARAM_biyf_on), place == 0) << place;
    }
    for (int place = 0; place < 6; ++place) {
        t.set(PARAM_BassPelto_place, place);
        t.walkers.updateVisibility();
        EXPECT_EQ(t.shown(PARAM_BassPelto_Enabled), immersiveBassHearIndex(place) <= 40) << place;
    }
}

TEST(AudioWalkers, BlockSizeGatesFlipAtTheirOrder)
{
    struct Case {
        int32_t id;
        int32_t order;
    };
    const Case cases[] = {
        {PARAM_biyf_on, 8},
        {PARAM_BE_on, 9},
        {PARAM_BassClipper_Enabled, 7},
        {PARAM_Delossifier_SpectralHole_On, 10},
        {PARAM_Delossifier_PreringingKiller_Enabled, 11},
    };
    AudioTree t;
    t.set(PARAM_DelossifierEnabled, 1);
    for (const Case& c : cases) {
        for (int32_t order : {c.order, c.order + 1}) {
            t.set(PARAM_QualityLatency_BlockSize, order);
            t.walkers.updateVisibility();
            EXPECT_EQ(t.shown(c.id), order > c.order) << parameterIdName(c.id) << " at " << order;
        }
    }
}

TEST(AudioWalkers, HearAndDifferenceButtons)
{
    AudioTree t;
    t.set(PARAM_NoiseEnabled, 1);
    for (bool buttons : {false, true}) {
        t.set(PARAM_GUI_enable_hear_and_difference, buttons ? 1 : 0);
        t.walkers.updateVisibility();
        for (int32_t id :
             {PARAM_pnr_hear, PARAM_NoiseHear, PARAM_BassPelto_Hear, PARAM_BassClipper_Hear, PARAM_NoiseDiff})
            EXPECT_EQ(t.shown(id), buttons) << parameterIdName(id);
    }
}

TEST(AudioWalkers, BassPageGreying)
{
    AudioTree t;
    // Bass EQ with two bands in plain mode: only band 0 below the top band.
    t.set(PARAM_NCME_BASS_Bands, 2);
    t.set(PARAM_ncme_bass_mode_dorin, 0);
    // Zazo Zido: the first frequency stays 50 Hz below the second.
    t.set(PARAM_BassBoost_Freq2, 220);
    t.set(PARAM_BassBoost_Freq1, 200);
    t.set(PARAM_BASSTARDIZER_on, 1);
    t.walkers.updateGreying(true);
    EXPECT_TRUE(t.loopMember(PARAM_NCME_BASS_effect_strength_band0, 0)->active);
    EXPECT_FALSE(t.loopMember(PARAM_NCME_BASS_effect_strength_band0, 1)->active);
    EXPECT_FLOAT_EQ(static_cast<float>(t.value(PARAM_BassBoost_Freq1)), 170.0f);
    EXPECT_TRUE(t.active(PARAM_BassBoost_Drive));
    EXPECT_FALSE(t.active(PARAM_BASSTARDIZER_headroom));
    t.set(PARAM_BASSTARDIZER_on, 0);
    t.walkers.updateGreying(true);
    EXPECT_FALSE(t.active(PARAM_BassBoost_Drive));
    EXPECT_TRUE(t.active(PARAM_BASSTARDIZER_headroom));
}

TEST(AudioWalkers, BassClipperGreying)
{
    struct Case {
        int mode;
        double softness;
        bool postClip;
        bool soft;
        bool after;
    };
    const Case cases[] = {
        {3, 0.0, true, true, true},
        {2, 0.0, true, false, false},
        {2, 0.5, false, true, false},
    };
    for (const Case& c : cases) {
        AudioTree t;
        t.set(PARAM_BASSCLIPPER_clipper_mode, c.mode);
        t.set(PARAM_BASSCLIPPER_extra_soft_mode, c.softness);
        t.set(PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on, c.postClip ? 1 : 0);
        t.walkers.updateGreying(true);
        EXPECT_EQ(t.active(PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on), c.soft) << c.mode;
        EXPECT_EQ(t.active(PARAM_BASSCLIPPER_extra_soft_mode_post_clip_level), c.soft) << c.mode;
        EXPECT_EQ(t.active(PARAM_BASSCLIPPER_post_clipper_after_harmonics_filter), c.after) << c.mode;
        EXPECT_EQ(t.active(PARAM_BASSCLIPPER_mode_3_deform_factor), c.mode == 3);
    }
}

// The final limiter follows the Advanced Clipper switch as it was when the
// walk entered the section: one walk late.
TEST(AudioWalkers, FinalLimiterFollowsTheClipperOneWalkLate)
{
    AudioTree t;
    t.walkers.updateGreying(true);
    EXPECT_TRUE(t.active(PARAM_FinalLimiterEnabled));
    t.set(PARAM_LoudnessOn, 1);
    t.walkers.updateGreying(true);
    EXPECT_FALSE(t.active(PARAM_FinalLimiterEnabled));
    EXPECT_FALSE(t.active(ID_SUBLEVEL_FINALLIMITER));
}

TEST(AudioWalkers, DistortionCurveLowerLimit)
{
    EXPECT_NEAR(perLowerLimitDb(1.0f), 6.0206f, 1e-4f);
    EXPECT_EQ(perLowerLimitDb(-1.0f), 0.0f);
    EXPECT_EQ(perLowerLimitDb(0.0f), 0.0f);
    AudioTree t;
    t.set(PARAM_ControlledDistortion_lowerlimit, 1.0);
    t.walkers.storeParametersInSettings();
    EXPECT_NEAR(t.settings().laneClipper.filterBank.lowerLimitDb(), 6.0206f, 1e-4f);
}

// The shown curve is floored at the limit its base gives, in the load and
// the visibility walks, and follows the base when it changes.
TEST(AudioWalkers, DistortionCurveDrawsItsLowerLimit)
{
    AudioTree t;
    auto* curve = dynamic_cast<PPeq*>(t.byId(PARAM_Distortion_per));
    ASSERT_NE(curve, nullptr);
    auto lowest = [&] { return *std::min_element(curve->response, curve->response + curve->responseCount); };
    t.set(PARAM_ControlledDistortion_lowerlimit, 1.0);
    t.walkers.updateVisibility();
    EXPECT_NEAR(curve->currentValue()->lowerLimitDb(), 6.0206f, 1e-4f);
    EXPECT_NEAR(lowest(), 6.0206f, 1e-4f);
    t.set(PARAM_ControlledDistortion_lowerlimit, 2.0);
    t.walkers.updateVisibility();
    EXPECT_NEAR(lowest(), 9.5424f, 1e-4f);
    // A load of a lower base redraws the curve at once.
    t.settings().laneClipper.controlledDistortionBase = 0.0f;
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(curve->currentValue()->lowerLimitDb(), 0.0f);
    EXPECT_LT(lowest(), 9.0f);
}

TEST(AudioWalkers, LegacyClipperQuestion)
{
    AudioTree t;
    auto* question = dynamic_cast<PDialog*>(t.byId(PARAM_WARNING_LEGACYCLIPPER));
    ASSERT_NE(question, nullptr);
    auto bothOptions = [&](bool on) {
        t.set(PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on, on ? 1 : 0);
        t.set(PARAM_clipper_bass_high_imd_reduction_legacy, on ? 1 : 0);
    };
    auto shownEverywhere = [&] {
        for (int view = 0; view < 11; ++view) {
            if (!question->isShown(view)) return false;
        }
        return true;
    };
    // Both options are offered with the Advanced Clipper on in a legacy mode.
    t.set(PARAM_LoudnessOn, 1);
    t.set(PARAM_bass_clipping_delay_legacy_mode, 1);
    t.set(PARAM_bass_clip_enabled, 1);
    bothOptions(true);
    t.parSet().legacyPromptFlag = 1;
    t.walkers.updateVisibility();
    EXPECT_TRUE(shownEverywhere());
    EXPECT_EQ(t.parSet().legacyPromptFlag, 0);
    t.walkers.storeParametersInSettings();
    EXPECT_TRUE(shownEverywhere());
    t.set(PARAM_clipper_bass_high_imd_reduction_legacy, 0);
    t.walkers.updateGreying(true);
    EXPECT_FALSE(question->isShown(1));
    bothOptions(true);
    t.update();
    EXPECT_FALSE(question->isShown(1));
}

TEST(AudioWalkers, HearAndTrainingSwitchesStayOutOfSettingsFiles)
{
    AudioTree t;
    t.update();
    for (int32_t id :
         {PARAM_pnr_hear, PARAM_declipper_Hear, PARAM_NoiseHear, PARAM_StereoAzimuth_hear,
          PARAM_BassPelto_Hear, PARAM_biyf_hear, PARAM_biyf_equalizer_hear, PARAM_BassClipper_Hear,
          PARAM_analysis_collect_data, PARAM_analysis_collect_data_add, PARAM_Delossifier_SpectralHole_Diff})
        EXPECT_FALSE(t.byId(id)->isSaved()) << parameterIdName(id);
    for (int32_t id : {PARAM_pnr_on, PARAM_NoiseEnabled, PARAM_BassPelto_Enabled, PARAM_biyf_on,
                       PARAM_BassClipper_Enabled, PARAM_LoudnessOn})
        EXPECT_TRUE(t.byId(id)->isSaved()) << parameterIdName(id);
}

TEST(AudioWalkers, PlacesAndAdvancedClipperSettle)
{
    for (int place = 0; place < 6; ++place) {
        for (bool clipper : {false, true}) {
            SCOPED_TRACE(std::to_string(place) + (clipper ? " clipper" : ""));
            AudioTree t;
            t.settings().hear.hearButtonsEnabled = 1;
            t.set(PARAM_BassPelto_place, place);
            t.set(PARAM_biyf_before_mb, place % 3);
            t.set(PARAM_LoudnessOn, clipper ? 1 : 0);
            t.set(PARAM_Loudness, 1.3);
            t.set(PARAM_BassPelto_Hear, 1);
            t.set(PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on, clipper ? 1 : 0);
            t.set(PARAM_clipper_bass_high_imd_reduction_legacy, clipper ? 1 : 0);
            t.parSet().legacyPromptFlag = 1;
            t.update();
            t.update();
            const Snapshot before = snapshotOf(t.parSet());
            t.update();
            EXPECT_TRUE(snapshotOf(t.parSet()) == before);
            EXPECT_EQ(t.settings().hear.immersiveBassSelector, place);
            EXPECT_EQ(t.settings().hear.hearIndex, immersiveBassHearIndex(place));
            EXPECT_EQ(t.clipperOn, clipper ? 1 : 0);
            EXPECT_NEAR(t.clipperDrive, 0.3f, 1e-6f);
        }
    }
}

// The extra loudness shows in units of the Quick adjust extra loudness
// times the Simple Clipper's pre-amplification while that clipper is on;
// the normal loudness in units of the extra loudness.
TEST(AudioWalkers, LoudnessDisplayFactors)
{
    struct Case {
        bool simpleClipper;
        double factor;
    };
    for (const Case& c : {Case{false, 1.2}, Case{true, 1.2 * 1.5}}) {
        SCOPED_TRACE(c.simpleClipper);
        AudioTree t;
        t.set(PARAM_QUICK_ExtraLoudness, 1.2);
        t.set(PARAM_FinalLimiterEnabled, c.simpleClipper ? 1 : 0);
        t.set(PARAM_FinalLimiterPreAmp, 1.5);
        t.set(PARAM_Loudness, 2.0);
        t.walkers.updateVisibility();
        EXPECT_NEAR(dynamic_cast<PFloat*>(t.byId(PARAM_Loudness))->displayMultiplier, c.factor, 1e-6);
        EXPECT_NEAR(dynamic_cast<PFloat*>(t.byId(PARAM_Loudness_Normal))->displayMultiplier,
                    2.0 * (c.simpleClipper ? 1.5 : 1.0), 1e-6);
    }
}

// Which gap-protection controls of the Advanced Clipper are active follows
// the legacy mode, the method in effect and the number of stages.
TEST(AudioWalkers, GapProtectionGreying)
{
    struct Case {
        const char* name;
        double legacy, method, stages;
        bool methodActive, priority, offset, prefilter, threshold, bassGap, always;
    };
    const Case cases[] = {
        {"not legacy", 0, 0, 5, false, true, true, true, true, false, false},
        {"legacy, method 1", 1, 1, 5, true, true, true, false, true, true, false},
        {"legacy, method 0", 1, 0, 5, true, false, false, false, true, true, false},
        {"no stages", 1, 2, 0, true, true, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTree t;
        t.set(PARAM_bass_clipping_delay_legacy_mode, c.legacy);
        t.set(PARAM_clipper_new_highs_gap_protection_LoudHighsGapProtectionMethod, c.method);
        t.set(PARAM_clipper_new_highs_gap_protection, c.stages);
        t.set(PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on, 0);
        t.walkers.updateGreying(true);
        EXPECT_EQ(t.active(PARAM_clipper_new_highs_gap_protection_LoudHighsGapProtectionMethod),
                  c.methodActive);
        EXPECT_EQ(t.active(PARAM_loudHighsGapProtection_high_frequency_priority), c.priority);
        EXPECT_EQ(t.active(PARAM_loudHighsGapProtection_highs_offset), c.offset);
        EXPECT_EQ(t.active(PARAM_clipper_new_highs_gap_protection_preclip_on), c.offset);
        EXPECT_EQ(t.active(PARAM_clipper_new_highs_gap_protection_prefilter_on), c.prefilter);
        EXPECT_EQ(t.active(PARAM_new_highs_gap_protection_threshold), c.threshold);
        EXPECT_EQ(t.active(PARAM_clipper_new_bass_gap_protection_on), c.bassGap);
        EXPECT_EQ(t.active(PARAM_clipper_highs_gap_protection_always), c.always);
        EXPECT_FALSE(t.active(PARAM_new_highs_gap_protection_bass_priority));
    }
}

// The distortion pages grey by the legacy mode, by their own switches, and
// whole groups while the output only feeds a lossy codec.
TEST(AudioWalkers, DistortionPagesGreying)
{
    struct Case {
        const char* name;
        double legacy, lossyOnly, sensitivity;
        bool legacyOnly, notLegacy, evenHarmonics, controlled, controlledThreshold;
    };
    const Case cases[] = {
        {"legacy", 1, 0, 1, true, false, true, true, true},
        {"not legacy", 0, 0, 1, false, true, true, true, true},
        {"no sensitivity", 0, 0, 0, false, true, true, true, false},
        {"lossy codec only", 0, 1, 1, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTree t;
        t.set(PARAM_bass_clipping_delay_legacy_mode, c.legacy);
        t.set(PARAM_override_optimize_for_lossy_codec, c.lossyOnly);
        t.set(PARAM_FM_Enabled, 0);
        t.set(PARAM_AM_Enabled, 0);
        t.set(PARAM_Clipper_even_harmonics_on, 1);
        t.set(PARAM_ControlledDistortion, 1);
        t.set(PARAM_ControlledDistortion_sensitivity, c.sensitivity);
        t.set(PARAM_bass_clip_enabled, 1);
        t.set(PARAM_stage1_clipper_lowbass_on, 0);
        t.update();
        t.update();
        t.walkers.updateGreying(true);
        EXPECT_EQ(t.active(PARAM_bass_clipping_smooth_slope), c.legacyOnly);
        EXPECT_EQ(t.active(PARAM_clipper_bass_high_imd_reduction_legacy), c.legacyOnly);
        EXPECT_EQ(t.active(PARAM_clipper_bass_mids_imd_reduction_strength), c.notLegacy);
        EXPECT_EQ(t.active(PARAM_clipper_hiss_safety_limiter), c.notLegacy);
        EXPECT_EQ(t.active(PARAM_Clipper_even_upto_start), c.evenHarmonics);
        EXPECT_EQ(t.active(PARAM_ControlledDistortion_lowerlimit), c.controlled);
        EXPECT_EQ(t.active(PARAM_ControlledDistortion_threshold), c.controlledThreshold);
        EXPECT_TRUE(t.active(ID_OPEN_LOUDNESS_DISTORTION_MORE));
        EXPECT_FALSE(t.active(PARAM_stage1_clipper_lowbass_static_clip_stopfreq_1));
    }
}

// The repair and Quick adjust rows follow the switches of what they adjust.
TEST(AudioWalkers, RepairRowsFollowTheirSwitches)
{
    struct Shown {
        int32_t id;
        bool shown;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, double>> values;
        std::vector<Shown> expected;
    };
    const Case cases[] = {
        {"dehummer without the declipper",
         {{PARAM_pnr_on, 1}, {PARAM_declipper_on, 0}, {PARAM_pnr_continuous_learning, 0}},
         {{PARAM_pnr_after_declipper, false},
          {ID_OPEN_PNR_LEARNING, true},
          {PARAM_analysis_collect_data, true},
          {PARAM_pnr_continuous_learning_time, false},
          {PARAM_pnr_min_multiplier, false}}},
        {"dehummer and declipper, continuous learning",
         {{PARAM_pnr_on, 1}, {PARAM_declipper_on, 1}, {PARAM_pnr_continuous_learning, 1}},
         {{PARAM_pnr_after_declipper, true},
          {PARAM_analysis_collect_data, false},
          {PARAM_pnr_continuous_learning_time, true}}},
        {"dehummer off",
         {{PARAM_pnr_on, 0}},
         {{ID_OPEN_PNR, true}, {ID_OPEN_PNR_LEARNING, false}, {NOSAVEPARAM_dehummer_status, false}}},
        {"declipper with MP3 margin samples",
         {{PARAM_declipper_on, 1},
          {PARAM_declipper_mp3, 1},
          {PARAM_declipper_mp3_margin_samples, 2},
          {PARAM_declip_if, 4}},
         {{PARAM_declipper_mp3_margin, true}, {PARAM_declip_if_long_margin, true}, {PARAM_DCWAVE_IN, true}}},
        {"declipper without MP3 margin samples",
         {{PARAM_declipper_on, 1},
          {PARAM_declipper_mp3, 1},
          {PARAM_declipper_mp3_margin_samples, 0},
          {PARAM_declip_if, 1}},
         {{PARAM_declipper_mp3_margin, false}, {PARAM_declip_if_long_margin, false}}},
        {"declipper off",
         {{PARAM_declipper_on, 0}},
         {{PARAM_declipper_mp3, false}, {PARAM_DCWAVE_IN, false}}},
        {"gates and hiss remover off",
         {{PARAM_NoiseEnabled, 0}, {PARAM_FmHiss_on, 0}, {PARAM_dequantizer_on, 0}},
         {{PARAM_NoiseLevel, false}, {PARAM_FmHiss_fm_delay_median, false}, {PARAM_dequantizer_bits, false}}},
        {"gates and hiss remover on",
         {{PARAM_NoiseEnabled, 1}, {PARAM_FmHiss_on, 1}, {PARAM_dequantizer_on, 1}},
         {{PARAM_NoiseLevel, true}, {PARAM_FmHiss_fm_delay_median, true}, {PARAM_dequantizer_bits, true}}},
        {"Quick adjust with the multibands and True Bass off",
         {{PARAM_multiband3_on, 0},
          {PARAM_multiband5_on, 0},
          {PARAM_biyf1_on, 0},
          {PARAM_biyf2_on, 0},
          {PARAM_biyf_equalizer_on, 0},
          {PARAM_BassBoost_Enabled, 0}},
         {{PARAM_QUICK_Density, false},
          {PARAM_QUICK_Highs_BandMix, false},
          {PARAM_QUICK_BIYF, false},
          {PARAM_QUICK_BB, false}}},
        {"Quick adjust with Multiband 2 and the Sub Bass Boost on",
         {{PARAM_multiband3_on, 0},
          {PARAM_multiband5_on, 1},
          {PARAM_biyf1_on, 0},
          {PARAM_biyf2_on, 0},
          {PARAM_biyf_equalizer_on, 1}},
         {{PARAM_QUICK_Density, true}, {PARAM_QUICK_Highs_BandMix, true}, {PARAM_QUICK_BIYF, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioTree t;
        for (const auto& [id, value] : c.values) t.set(id, value);
        t.walkers.updateVisibility();
        t.walkers.updateVisibility();
        for (const Shown& e : c.expected) EXPECT_EQ(t.shown(e.id), e.shown) << parameterIdName(e.id);
    }
}

// Deprecated pages and headings whose module is switched on stay in use.
TEST(AudioWalkers, DeprecatedPagesInUseWhileTheirSwitchIsOn)
{
    struct Case {
        int32_t page, moduleSwitch;
    };
    for (const Case& c : {Case{ID_SUBLEVEL_LOUDNESS_PRELIMITER, PARAM_Loudness_PreLimiter_On},
                          Case{ID_OPEN_CLIPBASSBOOST, PARAM_BassProtection_Enabled},
                          Case{ID_SUBLEVEL_BASSBOOST, PARAM_BassBoost_Enabled}}) {
        SCOPED_TRACE(parameterIdName(c.page));
        AudioTree t;
        t.clipperOn = 1;
        t.set(PARAM_LoudnessOn, 1);
        t.update();
        EXPECT_EQ(t.byId(c.page)->deprecated, 1);
        EXPECT_EQ(t.byId(c.page)->showDeprecated, 0);
        t.set(c.moduleSwitch, 1);
        t.update();
        t.update();
        ASSERT_TRUE(t.shown(c.moduleSwitch));
        EXPECT_EQ(t.byId(c.page)->showDeprecated, 1);
        t.set(c.moduleSwitch, 0);
        t.update();
        EXPECT_EQ(t.byId(c.page)->showDeprecated, 0);
    }
}

}  // namespace

}  // namespace velorin
