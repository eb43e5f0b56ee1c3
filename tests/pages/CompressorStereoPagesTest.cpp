// The AGC side chain, Power Bass, compressor, wideband compressor and stereo
// pages: their place and size in the tree, their file sections, the start
// states the builder computes from the settings record, display texts, and
// their settings files through the program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "model/SaveKinds.h"
#include "model/SettingsFileIo.h"
#include "pages/PageRules.h"
#include "pages/TreeBuilder.h"
#include "pages/options/OptionLists.h"
#include "params/PBool.h"
#include "params/PDisplayText.h"
#include "params/PEnum.h"
#include "params/PFloat.h"

namespace velorin {

namespace {

PFloat* slider(const BuiltTree& tree, int32_t id)
{
    auto* p = dynamic_cast<PFloat*>(tree.byId(id));
    EXPECT_NE(p, nullptr) << parameterIdName(id);
    return p;
}

bool active(const BuiltTree& tree, int32_t id)
{
    const Parameter* p = tree.byId(id);
    EXPECT_NE(p, nullptr) << parameterIdName(id);
    return p != nullptr && p->active != 0;
}

std::string shown(const BuiltTree& tree, int32_t id)
{
    Parameter* p = tree.byId(id);
    return p != nullptr && p->valueText() != nullptr ? p->valueText() : "";
}

// Parameters from `first` up to and including `last`, in creation order.
int stretch(const BuiltTree& tree, int32_t first, int32_t last)
{
    return tree.indexOf(last) - tree.indexOf(first) + 1;
}

std::string textOf(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the sections these pages write.
std::string ownSections(const std::string& text)
{
    static const std::set<std::string> own = {"[Pre Compressor]",        "[Pre Compressor Bass]",
                                              "[Post Agc Compressor]",   "[Singleband Compressor 2]",
                                              "[Singleband Compressor]", "[Stereo]",
                                              "[Stereo Delay]",          "[Stereo L-R Reverb]",
                                              "[Channel Delay]"};
    std::istringstream in(text);
    std::string out;
    bool keep = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') keep = own.count(line) != 0;
        if (keep) out += line + "\n";
    }
    return out;
}

// The first line where two texts differ, with its line in the second ("" when
// they are the same).
std::string firstDifference(const std::string& a, const std::string& b)
{
    std::istringstream left(a), right(b);
    std::string l, r;
    while (true) {
        const bool moreLeft = static_cast<bool>(std::getline(left, l));
        const bool moreRight = static_cast<bool>(std::getline(right, r));
        if (!moreLeft && !moreRight) return "";
        if (!moreLeft || !moreRight || l != r) return l + " / " + r;
    }
}

}  // namespace

// The pages stand in builder order with the sizes of their groups, every
// loop member made once, and the processing pages end with the goniometer
// of the processed stereo image.
TEST(CompressorStereoPages, PagesStandInOrderWithTheirSizes)
{
    BuiltTree tree;
    EXPECT_EQ(firstUnrecordedParameter(*tree.parSet), -1);
    // Side chain with its 18 parametric sliders, Power Bass, bass AGC.
    EXPECT_EQ(stretch(tree, ID_SUBLEVEL_AGC_SIDECHAIN, PARAM_AGC2_PEQ_Q_LF_DOZUV), 34);
    EXPECT_EQ(stretch(tree, ID_SUBLEVEL_NEW_AGC_BASS, PARAM_PreCompBass_RemoveRemainingPeaksAbove), 28);
    EXPECT_EQ(stretch(tree, ID_SUBLEVEL_SINGLEBAND1, PARAM_Singleband1_peq), 104);
    EXPECT_EQ(stretch(tree, ID_SUBLEVEL_SINGLEBAND2, PARAM_Singleband_AgcStyle_remove_remaining_peaks_above),
              160);
    EXPECT_EQ(stretch(tree, ID_SUBLEVEL_STEREO, OUTPUT_GONIO2_2), 163);
    EXPECT_EQ(tree.indexOf(ID_SUBLEVEL_NEW_AGC_BASS), tree.indexOf(PARAM_AGC2_PEQ_Q_LF_DOZUV) + 1);
    EXPECT_EQ(tree.indexOf(ID_SUBLEVEL_SINGLEBAND1),
              tree.indexOf(PARAM_PreCompBass_RemoveRemainingPeaksAbove) + 1);
    EXPECT_EQ(tree.indexOf(ID_SUBLEVEL_STEREO),
              tree.indexOf(PARAM_Singleband_AgcStyle_remove_remaining_peaks_above) + 1);
    // The deprecated bass AGC and Multiband Compressor 1 start walker groups.
    const int builderStart = tree.indexOf(ID_OPEN_PHASE_EFFECTS);
    EXPECT_EQ(tree.indexOf(ID_SUBLEVEL_AGC_BASS) - builderStart, 1075);
    EXPECT_EQ(tree.indexOf(ID_SUBLEVEL_MULTIBAND3) - builderStart, 1190);
    // Six parametric bands of ten ids: the seventh and later are never made.
    for (int32_t first :
         {PARAM_AGC2_PEQ_Gain_0, PARAM_AGC2_PEQ_Frequency_0, PARAM_AGC2_PEQ_Q_0, PARAM_REVERB_EQ_PEQ_Gain_0,
          PARAM_REVERB_EQ_PEQ_Frequency_0, PARAM_REVERB_EQ_PEQ_Q_0}) {
        EXPECT_GE(tree.indexOf(first + 5), 0) << first;
        for (int k = 6; k < 10; ++k) EXPECT_EQ(tree.indexOf(first + k), -1) << first + k;
    }
    // Bands are numbered from 1 in files and keys.
    EXPECT_STREQ(tree.byId(PARAM_REVERB_EQ_PEQ_Gain_0)->settingsKey(0), "Parametric equalizer gain 1");
    EXPECT_STREQ(tree.byId(PARAM_REVERB_EQ_PEQ_Gain_0 + 5)->shortKey(), "RStPGai6");
    EXPECT_STREQ(tree.byId(PARAM_AGC2_PEQ_Q_0 + 2)->shortKey(), "AgPQ3");
    EXPECT_STREQ(tree.byId(PARAM_Singleband2_downspeed)->settingsKey(0), "Attack (time to drop 86%% in ms)");
}

// No parameter of these pages stands for a settings field that another
// parameter of the tree stands for: the walkers would copy both into it and
// one would lose.
TEST(CompressorStereoPages, EveryFieldHasOneParameter)
{
    BuiltTree tree;
    const int sideChain = tree.indexOf(ID_SUBLEVEL_AGC_SIDECHAIN),
              compressorEnd = tree.indexOf(PARAM_Singleband1_peq);
    const int wideband = tree.indexOf(ID_SUBLEVEL_SINGLEBAND2), stereoEnd = tree.indexOf(OUTPUT_GONIO2_2);
    auto ours = [&](int i) {
        return (i >= sideChain && i <= compressorEnd) || (i >= wideband && i <= stereoEnd);
    };
    std::map<const void*, int> owners;
    int checked = 0;
    for (size_t i = 0; i < tree.parSet->rowPositions.size(); ++i) {
        const RowPosition& position = tree.parSet->rowPositions[i];
        const Binding& b = position.row->bound;
        const RowContext c{*tree.parSet,   tree.sources,        tree.parSet->conditions,
                           position.index, position.outerIndex, tree.parSet->creationOrder[i]};
        const void* at = boundAddress(b, c);
        if (at == nullptr) continue;
        const int index = static_cast<int>(i);
        const auto [entry, added] = owners.emplace(at, index);
        if (ours(index)) ++checked;
        if (added || !(ours(index) || ours(entry->second))) continue;
        ADD_FAILURE() << parameterIdName(tree.parSet->creationOrder[i]->id) << " and "
                      << parameterIdName(tree.parSet->creationOrder[static_cast<size_t>(entry->second)]->id)
                      << " share a field";
    }
    EXPECT_GT(checked, 250);
}

TEST(CompressorStereoPages, ParametersStandInTheirFileSections)
{
    BuiltTree tree;
    const struct {
        int32_t id;
        const char* section;
    } cases[] = {
        {PARAM_AGC2_PEQ_Q_LF_DOZUV, "Pre Compressor"},
        {PARAM_DualBand_SeparateHigh_increase_release, "Pre Compressor"},
        {PARAM_PreCompBass_on, "Pre Compressor Bass"},
        {PARAM_PreCompBass_RemoveRemainingPeaksAbove, "Pre Compressor Bass"},
        {PARAM_Singleband1_on, "Post Agc Compressor"},
        {PARAM_Singleband1_peq, "Post Agc Compressor"},
        {PARAM_Singleband2_on, "Singleband Compressor 2"},
        {PARAM_Singleband2_peq_on, "Singleband Compressor 2"},
        {PARAM_Singleband_on, "Singleband Compressor"},
        {PARAM_StereoLminRBoost, "Stereo"},
        {PARAM_StereoDelay_lookahead, "Stereo Delay"},
        {PARAM_REVERB_EQ_PEQ_Q_LF_DOZUV, "Stereo L-R Reverb"},
        {PARAM_ChannelDelayLeftDelay, "Channel Delay"},
    };
    for (const auto& c : cases) {
        const Parameter* p = tree.byId(c.id);
        ASSERT_NE(p, nullptr) << parameterIdName(c.id);
        ASSERT_NE(p->settingsSectionName(), nullptr) << parameterIdName(c.id);
        EXPECT_STREQ(p->settingsSectionName(), c.section) << parameterIdName(c.id);
    }
}

// The compressor after the AGC belongs to the legacy AGC; its Digital and
// Analog types grey each other's controls, and its detection list shows
// the texts of the type.
TEST(CompressorStereoPages, CompressorFollowsAgcAndCompressorType)
{
    struct Case {
        const char* name;
        int32_t agcKind, type;
        bool page, analog, digital;
        const OptionList* detection;
    } cases[] = {
        {"legacy AGC, digital", 1, 1, true, false, true, &digitalDetectionTypeOptions},
        {"legacy AGC, analog", 1, 2, true, true, false, &detectionTypeOptions},
        {"current AGC", 2, 2, false, false, false, &detectionTypeOptions},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BuiltTree tree({}, [&](ProcessorSettings& s) {
            s.agcMultiband.bandEngine[1]->kind = k.agcKind;
            s.postAgcSub.kind = k.type;
        });
        EXPECT_EQ(active(tree, ID_SUBLEVEL_SINGLEBAND1), k.page);
        EXPECT_EQ(active(tree, ID_SUBLEVEL_SINGLEBAND1_SIDECHAIN), k.page);
        EXPECT_EQ(active(tree, PARAM_Singleband1_ratio), k.page);
        for (int32_t id : {PARAM_Singleband1A_threshold_stop, PARAM_Singleband1A_attackSpeedThreshold,
                           PARAM_Singleband1A_gate_threshold_hard, PARAM_Singleband1A_lookahead,
                           PARAM_Singleband1A_feedback_pow2, PARAM_Singleband1A_channel_linking})
            EXPECT_EQ(active(tree, id), k.analog) << parameterIdName(id);
        for (int32_t id :
             {PARAM_Singleband1_attack_gamma, PARAM_Singleband1_brake, PARAM_Singleband1_lookahead,
              PARAM_Singleband1_RMS_block_size, ID_OPEN_SINGLE1_NONSTANDARDATTACK})
            EXPECT_EQ(active(tree, id), k.digital) << parameterIdName(id);
        // Never greyed by the builder: the switch, the "More" headings.
        EXPECT_TRUE(active(tree, PARAM_Singleband1_on));
        EXPECT_TRUE(active(tree, ID_OPEN_SINGLEBAND1A_MORE_ATTACK));
        EXPECT_FALSE(active(tree, PARAM_Singleband1_attack_compatibility_mode));
        EXPECT_EQ(dynamic_cast<PEnum*>(tree.byId(PARAM_Singleband1_DetectionType))->optionList(),
                  k.detection);
        // The Power Bass and bass AGC switches need the legacy AGC too.
        EXPECT_EQ(active(tree, PARAM_Dualband_SeparateBass), k.agcKind == 1);
        EXPECT_EQ(active(tree, ID_SUBLEVEL_AGC_BASS), k.agcKind == 1);
        EXPECT_FALSE(active(tree, PARAM_Dualband_SeparateBass_aggressive_sc_mode));
    }
}

// Display factors the builder takes from other controls: the release time
// and hold follow "Hotter" (k = 100 below 0.01), the maximum speeds follow
// the attack and release times.
TEST(CompressorStereoPages, DisplayFactorsFollowHotterAndTimes)
{
    struct Case {
        float hotter, attack, release;
        float releaseFactor, holdFactor, attackSpeedFactor, releaseSpeedFactor;
    } cases[] = {
        {0.005f, 187.5f, 31.5f, 40.0f, 100.0f, 40.0f, 40.0f},
        {2.0f, 0.75f, 0.63f, 0.2f, 0.5f, 10000.0f, 2000.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hotter);
        BuiltTree tree({}, [&](ProcessorSettings& s) {
            s.widebandAgcSub.attackMs = k.attack;
            s.widebandAgcSub.releaseMs = k.release;
            s.postAgcSub.attackMs = k.attack;
            s.postAgcSub.releaseMs = k.release;
        });
        // "Hotter" has no field of its own: set it and run the rows again.
        for (int32_t hotter : {PARAM_Singleband1_TotalMultiplier, PARAM_Singleband2_TotalMultiplier})
            slider(tree, hotter)->setAllValues(k.hotter);
        for (int32_t id : {PARAM_Singleband1_upspeed, PARAM_Singleband1_brake, PARAM_Singleband2_upspeed,
                           PARAM_Singleband2_brake}) {
            const RowPosition& position = tree.parSet->rowPositions[static_cast<size_t>(tree.indexOf(id))];
            position.row->after({*tree.parSet, tree.sources, tree.parSet->conditions, position.index,
                                 position.outerIndex, tree.byId(id)});
        }
        for (int32_t id : {PARAM_Singleband1_upspeed, PARAM_Singleband2_upspeed})
            EXPECT_NEAR(slider(tree, id)->displayMultiplier, k.releaseFactor, 1e-4f * k.releaseFactor);
        for (int32_t id : {PARAM_Singleband1_brake, PARAM_Singleband2_brake})
            EXPECT_NEAR(slider(tree, id)->displayMultiplier, k.holdFactor, 1e-4f * k.holdFactor);
        for (int32_t id : {PARAM_Singleband1A_attackSpeedThreshold, PARAM_Singleband3_attackSpeedThreshold})
            EXPECT_NEAR(slider(tree, id)->displayMultiplier, k.attackSpeedFactor,
                        1e-3f * k.attackSpeedFactor);
        for (int32_t id : {PARAM_Singleband1A_releaseSpeedThreshold, PARAM_Singleband3_releaseSpeedThreshold})
            EXPECT_NEAR(slider(tree, id)->displayMultiplier, k.releaseSpeedFactor,
                        1e-3f * k.releaseSpeedFactor);
        EXPECT_FLOAT_EQ(slider(tree, PARAM_Singleband2_downspeed)->displayMultiplier, 0.25f);
    }
    // Below 3 us of attack (a time the slider itself never offers) the
    // maximum attack speed shows times 2,500,000.
    BuiltTree tree;
    slider(tree, PARAM_Singleband2_downspeed)->setAllValues(0.002f);
    const RowPosition& position =
        tree.parSet->rowPositions[static_cast<size_t>(tree.indexOf(PARAM_Singleband3_attackSpeedThreshold))];
    position.row->after({*tree.parSet, tree.sources, tree.parSet->conditions, position.index,
                         position.outerIndex, tree.byId(PARAM_Singleband3_attackSpeedThreshold)});
    EXPECT_FLOAT_EQ(slider(tree, PARAM_Singleband3_attackSpeedThreshold)->displayMultiplier, 2500000.0f);
}

// The wideband compressor: type and limit type grey their groups, the
// limiter at "off" greys "Limit before compress", a gate's slowdown starts
// at least at its freeze, and some rows are never active.
TEST(CompressorStereoPages, WidebandCompressorFollowsTypeLimitAndGates)
{
    struct Case {
        const char* name;
        int32_t type, limitType;
        float limit;
        bool on;
        bool adaptive, analog, digital, traditional, limitBefore, digitalMeter, otherMeter;
    } cases[] = {
        {"digital, limiting", 1, 1, 65536, true, false, false, true, false, true, true, false},
        {"analog, limiter off", 2, 1, 2050000, true, false, true, false, false, false, false, true},
        {"adaptive, traditional limiter", 3, 3, 65536, false, true, false, false, true, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BuiltTree tree({}, [&](ProcessorSettings& s) {
            s.widebandAgcSub.kind = k.type;
            s.widebandAgc.limitType = k.limitType;
            s.widebandAgcSub.limitLevel = k.limit;
            s.widebandAgcSub.enabled = k.on ? 1 : 0;
        });
        EXPECT_EQ(active(tree, PARAM_Singleband3A_ADAPTIVE_window_center_speed), k.adaptive);
        EXPECT_EQ(active(tree, PARAM_Singleband2_feedback), k.adaptive);
        EXPECT_EQ(active(tree, PARAM_Singleband3A_ADAPTIVE_limiter), k.traditional);
        EXPECT_EQ(active(tree, PARAM_Singleband3_attackSpeedThreshold), k.analog);
        EXPECT_EQ(active(tree, PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change), k.analog);
        EXPECT_EQ(active(tree, PARAM_Singleband2_attack_gamma), k.digital);
        EXPECT_EQ(active(tree, PARAM_Singleband2_clip), !k.traditional);
        EXPECT_EQ(active(tree, PARAM_Singleband3_limit_before_compress), k.limitBefore);
        EXPECT_EQ(shown(tree, PARAM_Singleband2_clip) == "off", k.limit > 262144)
            << shown(tree, PARAM_Singleband2_clip);
        EXPECT_EQ(active(tree, ID_Singleband2_OutBar), k.digitalMeter);
        EXPECT_EQ(active(tree, ID_Singleband_OutBar3), k.otherMeter);
        // The old compressor's page, switch and meter while the new one is off.
        EXPECT_EQ(active(tree, ID_SUBLEVEL_SINGLEBAND), !k.on);
        EXPECT_EQ(active(tree, PARAM_Singleband_on), !k.on);
        EXPECT_EQ(active(tree, ID_Singleband_OutBar2), !k.on);
        EXPECT_EQ(dynamic_cast<PEnum*>(tree.byId(PARAM_Singleband2_DetectionType))->optionList(),
                  k.type == 1 ? &digitalDetectionTypeOptions : &detectionTypeOptions);
        for (int32_t id :
             {PARAM_Singleband3_limit_speed_right, PARAM_Singleband3_max_gate_speed,
              PARAM_Singleband3_gate_speed, PARAM_Singleband3_rms_size, PARAM_Singleband3_ratio_progressive,
              PARAM_Singleband3_ratio_progressive_UPDATED, PARAM_Singleband3_ratio_max_at})
            EXPECT_FALSE(active(tree, id)) << parameterIdName(id);
    }

    struct Gate {
        float slowdown, freeze, expected;
    };
    for (const Gate& g : {Gate{0.2f, 0.5f, 0.5f}, Gate{0.7f, 0.5f, 0.7f}}) {
        BuiltTree tree({}, [&](ProcessorSettings& s) {
            s.widebandAgc.dynGateSlowdown = g.slowdown;
            s.widebandAgc.dynGateFreeze = g.freeze;
        });
        EXPECT_FLOAT_EQ(slider(tree, PARAM_Singleband3A_ADAPTIVE_green_line_soft_gate)->currentValue(),
                        g.expected);
    }
    // An input gate slowdown below its freeze takes the freeze; one at the
    // "off" end reads the label's value.
    for (const Gate& g : {Gate{1000, 2000, 2000}, Gate{0.1f, 0, 0.3f}}) {
        BuiltTree tree({}, [&](ProcessorSettings& s) {
            s.widebandAgcSub.gateLevel = g.slowdown;
            s.widebandAgc.gateFreeze = g.freeze;
        });
        EXPECT_FLOAT_EQ(slider(tree, PARAM_Singleband2_gate)->currentValue(), g.expected) << g.slowdown;
    }
    // "Constant sum" needs separation below 1 or linking below "none".
    BuiltTree tree({}, [](ProcessorSettings& s) {
        s.widebandAgcSub.kind = 2;
        s.widebandAgcSub.channelSeparation = 1;
        s.widebandAgc.channelLinking = 32;
    });
    EXPECT_FALSE(active(tree, PARAM_Singleband3_keep_sum_of_channels_constant));
}

// The stereo pages' displays: degrees, dB, milliseconds, the reverb's room
// text and the greyed third dimension of a plate, the flip switch that needs
// a delay, and typed milliseconds stored as seconds.
TEST(CompressorStereoPages, StereoPagesShowTheirValues)
{
    for (int32_t type : {0, 1}) {
        SCOPED_TRACE(type);
        BuiltTree tree({}, [&](ProcessorSettings& s) {
            s.stereo[1].phaseShift = -1.0f;
            s.stereo[1].lminRBoost = 2.0f;
            s.sampleRing.delaySeconds = 0.005f;
            s.stereoReverb.type = type;
            s.stereoReverb.size[0] = 12.25f;
            s.stereoReverb.size[1] = 8.0f;
            s.stereoReverb.size[2] = 3.0f;
            s.stereoDelay.delayMs = type == 0 ? 0.0f : 0.1f;
        });
        EXPECT_EQ(shown(tree, PARAM_StereoPhaseShift), "-180 deg");
        EXPECT_EQ(shown(tree, PARAM_StereoLminRBoost), "+6.0 dB");
        EXPECT_EQ(shown(tree, PARAM_ChannelDelayLeftDelay), "5.00 ms");
        EXPECT_EQ(shown(tree, PARAM_StereoReverb_wall_smoothness_errors), "0.0 mm");
        EXPECT_STREQ(dynamic_cast<PDisplayText*>(tree.byId(ID_TEXT_ROOMINFO))->text(),
                     type == 0 ? "Room, 12.2 x 8.0 x 3.0 meters" : "Plate, 12.2 x 8.0 meters");
        for (int32_t id : {PARAM_StereoReverb_size_room_z, PARAM_StereoReverb_source_room_z,
                           PARAM_StereoReverb_pos_room_z})
            EXPECT_EQ(active(tree, id), type == 0) << parameterIdName(id);
        EXPECT_EQ(shown(tree, PARAM_StereoDelay_Delay), type == 0 ? "off" : "0.1 msec");
        EXPECT_EQ(active(tree, PARAM_StereoDelay_flip_phase), type != 0);
        // Both master switches are on, whatever the record holds.
        EXPECT_NE(parameterValue(tree.byId(PARAM_StereoEnabled)), 0.0);
        EXPECT_NE(parameterValue(tree.byId(PARAM_AllStereo_Enabled)), 0.0);

        PFloat* delay = slider(tree, PARAM_ChannelDelayLeftDelay);
        delay->setFromClientText(-1, "-2.5");
        EXPECT_FLOAT_EQ(delay->currentValue(), -0.0025f);
    }
}

// Settings files of these pages: the sections are written under their file
// names without the unsaved switches; a file with seeded random values on
// every slider of these pages reads back into a fresh tree with the same
// values and gives the same text again.
TEST(CompressorStereoPages, SettingsFilesRoundTrip)
{
    BuiltTree tree;
    ASSERT_TRUE(saveSettings(tree.parSet, "cs-default.vnx", ID_SAVE_TOTALINI, 0, true, -1));
    const std::string exported = textOf("cs-default.vnx");
    for (const char* section :
         {"[Pre Compressor Bass]", "[Post Agc Compressor]", "[Singleband Compressor 2]",
          "[Singleband Compressor]", "[Stereo]", "[Stereo Delay]", "[Stereo L-R Reverb]", "[Channel Delay]"})
        EXPECT_NE(exported.find(section), std::string::npos) << section;
    for (const char* absent :
         {"[AGC Bass (DEPRECATED)]", "New style bass AGC - Ignore side chain=", "Attack compatibility mode=",
          "Image phase amplifier maximum separation strength (new)=",
          "Block during calculation of room shape="})
        EXPECT_EQ(exported.find(absent), std::string::npos) << absent;
    EXPECT_EQ(valueIn(exported, "Stereo", "Enabled"), "");
    EXPECT_EQ(valueIn(exported, "Stereo Delay", "Hear"), "");
    EXPECT_EQ(valueIn(exported, "Singleband Compressor 2", "Attack (time to drop 86%% in ms)"), "30");
    EXPECT_EQ(valueIn(exported, "Singleband Compressor 2", "Limit level"), "2050000 [off]");

    // Seeded random values on every saved slider of these pages.
    std::mt19937 random(32);
    std::vector<std::pair<PFloat*, float>> written;
    const int firstWideband = tree.indexOf(ID_SUBLEVEL_SINGLEBAND2);
    for (int i = tree.indexOf(ID_SUBLEVEL_AGC_SIDECHAIN); i <= tree.indexOf(OUTPUT_GONIO2_2); ++i) {
        if (i > tree.indexOf(PARAM_Singleband1_peq) && i < firstWideband) continue;
        auto* p = dynamic_cast<PFloat*>(tree.parSet->creationOrder[static_cast<size_t>(i)]);
        if (p == nullptr || !p->isSaved()) continue;
        const ParameterRow& row = *tree.parSet->rowPositions[static_cast<size_t>(i)].row;
        std::uniform_real_distribution<double> pick(row.args.minimum, row.args.maximum);
        p->setValue(static_cast<float>(pick(random)));
        written.emplace_back(p, p->currentValue());
    }
    ASSERT_GT(written.size(), 250u);
    ASSERT_TRUE(saveSettings(tree.parSet, "cs-a.vnx", ID_SAVE_TOTALINI, 0, true, -1));
    BuiltTree fresh;
    ASSERT_TRUE(fresh.parSet->loadSettingsFile(0, "cs-a.vnx", ID_SAVE_TOTALINI, false, -1));
    for (const auto& [p, value] : written)
        EXPECT_NEAR(slider(fresh, p->id)->currentValue(), value, 1e-5f * std::fabs(value) + 1e-9f)
            << parameterIdName(p->id);
    ASSERT_TRUE(saveSettings(fresh.parSet, "cs-b.vnx", ID_SAVE_TOTALINI, 0, true, -1));
    EXPECT_EQ(firstDifference(ownSections(textOf("cs-a.vnx")), ownSections(textOf("cs-b.vnx"))), "");
}

}  // namespace velorin
