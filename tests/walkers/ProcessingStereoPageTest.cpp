// The stereo pages through the real walkers: stage switches follow the
// master switch and the hear point, page bodies follow their switches, the
// goniometer headings grey with the stages, and the reverb's post-filter
// equalizer reaches the reverb's equalizer block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WalkersTestSupport.h"
#include "model/ParameterIds.h"
#include "pages/PageRules.h"
#include "params/PDisplayText.h"

namespace velorin {

namespace {

struct StereoTree : WalkedTree {
    StereoTree()
    {
        update();
        update();
    }
    ProcessorSettings& settings() { return *tree.settings; }
    void set(int32_t id, double value)
    {
        ASSERT_TRUE(byId(id) != nullptr) << parameterIdName(id);
        setParameterValue(byId(id), value);
    }
    double value(int32_t id) { return parameterValue(byId(id)); }
};

enum class Is { Shown, Hidden, Active, Greyed };

struct Setting {
    int32_t id;
    double value;
};
struct Expect {
    int32_t id;
    Is is;
};

}  // namespace

TEST(ProcessingStereoPages, RowsFollowSwitchesHearPointAndBlockSize)
{
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        int32_t hearIndex;
        std::vector<Expect> expects;
    };
    const int32_t reverbEqGain0 = familyMemberId(PARAM_REVERB_EQ_PEQ_Gain_0, 0);
    const int32_t reverbEqFrequency0 = familyMemberId(PARAM_REVERB_EQ_PEQ_Frequency_0, 0);
    const std::vector<Case> cases = {
        {"everything on",
         {},
         kHearNone,
         {{PARAM_StereoBoost_Enabled, Is::Shown},
          {PARAM_StereoBoost_Strength, Is::Shown},
          {PARAM_StereoPhaseWidth, Is::Shown},
          {PARAM_StereoLminRPhase, Is::Shown},
          {PARAM_StereoDelay_lowpass_start, Is::Shown},
          {PARAM_StereoDelay_highpass_start, Is::Shown},
          {PARAM_stereo_reverb_on, Is::Shown},
          {PARAM_StereoReverb_size_room_z, Is::Shown},
          {PARAM_ChannelDelayLeftDelay, Is::Shown},
          {ID_OPEN_GONIO2_2, Is::Active}}},
        {"stereo processing off",
         {{PARAM_AllStereo_Enabled, 0}},
         kHearNone,
         {{PARAM_AllStereo_Enabled, Is::Shown},
          {PARAM_StereoBoost_Enabled, Is::Hidden},
          {PARAM_StereoImage_Enabled, Is::Hidden},
          {PARAM_StereoDelay_Enabled, Is::Hidden},
          {PARAM_stereo_reverb_on, Is::Hidden},
          {PARAM_stereo_channeldelay_on, Is::Hidden},
          {PARAM_StereoBoost_Strength, Is::Hidden},
          {PARAM_StereoReverb_wall_fade, Is::Hidden},
          {ID_OPEN_GONIO2_2, Is::Shown}}},
        {"hear point at the reverb",
         {},
         12,
         {{PARAM_StereoDelay_Enabled, Is::Shown},
          {PARAM_stereo_reverb_on, Is::Hidden},
          {PARAM_stereo_channeldelay_on, Is::Hidden}}},
        {"hear point at the delay",
         {},
         11,
         {{PARAM_StereoDelay_Enabled, Is::Shown}, {PARAM_stereo_reverb_on, Is::Hidden}}},
        {"hear point at the boost",
         {},
         8,
         {{PARAM_AllStereo_Enabled, Is::Shown},
          {PARAM_StereoBoost_Enabled, Is::Shown},
          {PARAM_StereoImage_Enabled, Is::Hidden}}},
        {"small blocks",
         {{PARAM_QualityLatency_BlockSize, 8}},
         kHearNone,
         {{PARAM_StereoDelay_highpass_start, Is::Hidden},
          {PARAM_StereoDelay_highpass_end, Is::Hidden},
          {PARAM_StereoDelay_lowpass_start, Is::Shown}}},
        {"delay at its off position",
         {{PARAM_StereoDelay_Delay, 0}},
         kHearNone,
         {{PARAM_StereoDelay_flip_phase, Is::Hidden}, {PARAM_StereoDelay_flip_phase, Is::Greyed}}},
        {"plate",
         {{PARAM_StereoReverb_plate, 1}},
         kHearNone,
         {{PARAM_StereoReverb_size_room_z, Is::Hidden},
          {PARAM_StereoReverb_pos_room_z, Is::Greyed},
          {PARAM_StereoReverb_size_room_y, Is::Shown}}},
        {"stages off",
         {{PARAM_StereoBoost_Enabled, 0},
          {PARAM_StereoImage_Enabled, 0},
          {PARAM_StereoDelay_Enabled, 0},
          {PARAM_stereo_reverb_on, 0},
          {PARAM_StereoLminR_Enabled, 0},
          {PARAM_stereo_channeldelay_on, 0}},
         kHearNone,
         {{PARAM_StereoBoost_Strength, Is::Hidden},
          {ID_OPEN_STEREO_BOOST, Is::Hidden},
          {PARAM_StereoCenterBass, Is::Hidden},
          {PARAM_StereoLminRBoost, Is::Hidden},
          {PARAM_StereoDelay_Level, Is::Hidden},
          {PARAM_StereoReverb_plate, Is::Hidden},
          {PARAM_ChannelDelayLeftDelay, Is::Hidden},
          {ID_OPEN_GONIO2_2, Is::Greyed},
          {ID_OPEN_GONIO2_2, Is::Shown}}},
        {"equalizer drawn by hand",
         {{PARAM_reverb_equalizer_on, 1}, {PARAM_REVERB_EQ_PEQ_on, 0}},
         kHearNone,
         {{PARAM_reverb_equalizer_peq, Is::Shown},
          {PARAM_REVERB_EQ_PEQ_on, Is::Shown},
          {reverbEqGain0, Is::Hidden},
          {ID_REVERB_EQ_PEQ, Is::Hidden}}},
        {"parametric equalizer, flat band",
         {{PARAM_reverb_equalizer_on, 1}, {PARAM_REVERB_EQ_PEQ_on, 1}, {reverbEqGain0, 0}},
         kHearNone,
         {{reverbEqGain0, Is::Shown}, {reverbEqFrequency0, Is::Hidden}, {ID_REVERB_EQ_PEQ, Is::Active}}},
        {"parametric equalizer, band in use",
         {{PARAM_reverb_equalizer_on, 1}, {PARAM_REVERB_EQ_PEQ_on, 1}, {reverbEqGain0, 6}},
         kHearNone,
         {{reverbEqGain0, Is::Shown}, {reverbEqFrequency0, Is::Shown}}},
        {"equalizer off",
         {{PARAM_reverb_equalizer_on, 0}, {PARAM_REVERB_EQ_PEQ_on, 1}},
         kHearNone,
         {{PARAM_reverb_equalizer_peq, Is::Hidden},
          {PARAM_REVERB_EQ_PEQ_on, Is::Hidden},
          {reverbEqGain0, Is::Hidden}}},
    };
    // One tree for the table: each case's values are set, walked and put back.
    StereoTree t;
    for (int32_t id : {PARAM_AllStereo_Enabled, PARAM_StereoBoost_Enabled, PARAM_StereoImage_Enabled,
                       PARAM_StereoLminR_Enabled, PARAM_StereoDelay_Enabled, PARAM_stereo_reverb_on,
                       PARAM_stereo_channeldelay_on})
        t.set(id, 1);
    t.set(PARAM_QualityLatency_BlockSize, 10);
    t.set(PARAM_StereoDelay_Delay, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Setting> before;
        for (const Setting& s : c.settings) before.push_back({s.id, t.value(s.id)});
        for (const Setting& s : c.settings) t.set(s.id, s.value);
        t.settings().hear.hearButtonsEnabled = 0;
        t.update();
        t.update();
        // The store walk writes the hear selection: set it for the
        // visibility walks alone.
        t.settings().hear.hearButtonsEnabled = 1;
        t.settings().hear.hearIndex = c.hearIndex;
        t.walkers.updateVisibility();
        t.walkers.updateVisibility();
        for (const Expect& e : c.expects) {
            const Parameter* p = t.byId(e.id);
            ASSERT_NE(p, nullptr) << parameterIdName(e.id);
            switch (e.is) {
            case Is::Shown: EXPECT_TRUE(p->enabled != 0) << parameterIdName(e.id) << " shown"; break;
            case Is::Hidden: EXPECT_FALSE(p->enabled != 0) << parameterIdName(e.id) << " hidden"; break;
            case Is::Active: EXPECT_TRUE(p->active != 0) << parameterIdName(e.id) << " active"; break;
            case Is::Greyed: EXPECT_FALSE(p->active != 0) << parameterIdName(e.id) << " greyed"; break;
            }
        }
        for (auto s = before.rbegin(); s != before.rend(); ++s) t.set(s->id, s->value);
    }
}

// The reverb's equalizer switch, mode and bands reach the reverb's own
// equalizer block on a store walk and come back from it on a load walk (they
// were bound to constants, so the reverb's equalizer could never be used).
TEST(ProcessingStereoPages, ReverbEqualizerReachesItsBlock)
{
    StereoTree t;
    const int32_t gain2 = familyMemberId(PARAM_REVERB_EQ_PEQ_Gain_0, 2);
    t.set(PARAM_reverb_equalizer_on, 1);
    t.set(PARAM_REVERB_EQ_PEQ_on, 1);
    t.set(gain2, 4.5);
    t.set(PARAM_REVERB_EQ_PEQ_Gain_HF, -3);
    t.update();
    EqualizerSettings& eq = t.settings().equalizer3;
    ASSERT_NE(eq.eq.bandSettings(), nullptr);
    EXPECT_EQ(eq.enabled, 1);
    EXPECT_EQ(eq.eq.bandSettings()->enabled, 1);
    EXPECT_FLOAT_EQ(eq.eq.bandSettings()->gain[2], 4.5f);
    EXPECT_FLOAT_EQ(eq.eq.bandSettings()->gain[11], -3.0f);

    eq.eq.bandSettings()->gain[2] = -2.0f;
    eq.enabled = 0;
    t.walkers.setParametersFromSettings();
    EXPECT_DOUBLE_EQ(t.value(gain2), -2.0);
    EXPECT_DOUBLE_EQ(t.value(PARAM_reverb_equalizer_on), 0.0);
}

// A settings text with a reverb type the list does not offer is refused and
// the type falls back to its default (a room): the room description's
// "Error" text cannot be reached from a file, and no undefined type reaches
// the reverb.
TEST(ProcessingStereoPages, AnUnknownReverbTypeFallsBackToARoom)
{
    StereoTree t;
    t.set(PARAM_StereoReverb_plate, 1);
    t.update();
    ASSERT_EQ(t.settings().stereoReverb.type, 1);
    t.byId(PARAM_StereoReverb_plate)->setFromSettingsText(0, "2");
    t.update();
    EXPECT_EQ(t.value(PARAM_StereoReverb_plate), 0.0);
    EXPECT_EQ(t.settings().stereoReverb.type, 0);
    const std::string text = dynamic_cast<PDisplayText*>(t.byId(ID_TEXT_ROOMINFO))->text();
    EXPECT_EQ(text.rfind("Room, ", 0), 0u) << text;
}

}  // namespace velorin
