// The walkers over the processing pages: the section's place and groups,
// the rule families (band layouts, compressor timings, parametric side-chain
// equalizers, hear gates), greying that settles, and settings files that
// reach the processing blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "QuickProgram.h"
#include "WalkersTestSupport.h"
#include "app/DriverTestSupport.h"
#include "pages/PageRules.h"
#include "params/PDisplayText.h"
#include "params/PFloat.h"
#include "params/PGraphDisplays.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

using namespace driver_test;

namespace {

struct ProcessingTree : WalkedTree {
    ProcessingTree()
    {
        update();
        update();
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
    bool has(int32_t id) { return parSet().parameterById(id) != nullptr; }
};

// The first position of the processing section in creation order.
size_t processingStart(ParSet& parSet)
{
    for (size_t i = 0; i < parSet.creationOrder.size(); ++i) {
        if (parSet.creationOrder[i]->id == ID_OPEN_PHASE_EFFECTS) return i;
    }
    return parSet.creationOrder.size();
}

}  // namespace

// Every walker walks the processing pages as the builders made them: the
// section starts with the phase page, its settings groups start at their
// fixed positions and it holds the builders' 4,173 parameters.
TEST(ProcessingWalkers, GroupsStartAtTheirPositions)
{
    ProcessingTree t;
    ParSet& parSet = t.parSet();
    const size_t start = processingStart(parSet);
    ASSERT_LT(start, parSet.creationOrder.size());
    struct Group {
        size_t position;
        int32_t firstId;
    };
    const Group groups[] = {
        {0, ID_OPEN_PHASE_EFFECTS},      {19, ID_SUBLEVEL_PHEQ},        {29, ID_SUBLEVEL_BANDPASS},
        {54, PARAM_equalizer_before_mb}, {92, ID_SUBLEVEL_NCME},        {302, ID_SUBLEVEL_NATURALYDYNAMICS3},
        {606, ID_SUBLEVEL_LLB},          {686, ID_SUBLEVEL_AGC},        {1075, ID_SUBLEVEL_AGC_BASS},
        {1190, ID_SUBLEVEL_MULTIBAND3},  {2570, ID_SUBLEVEL_MULTIBAND}, {2682, ID_SUBLEVEL_MULTIBAND5},
        {3850, ID_SUBLEVEL_SINGLEBAND2}, {4010, ID_SUBLEVEL_STEREO},
    };
    for (const Group& g : groups) {
        ASSERT_LT(start + g.position, parSet.creationOrder.size());
        EXPECT_EQ(parSet.creationOrder[start + g.position]->id, g.firstId) << g.position;
    }
    // The walkers place exactly these pages in the processing section, in
    // one run from the phase page on.
    struct Seen {
        std::vector<WalkSection> sections;
    } seen;
    t.walkers.observer = [](void* user, Walker, int32_t, const Parameter&, const RowPosition&,
                            WalkSection section) { static_cast<Seen*>(user)->sections.push_back(section); };
    t.walkers.observerUser = &seen;
    t.walkers.updateGreying(false);
    t.walkers.observer = nullptr;
    const int32_t size = t.walkers.sectionSize(WalkSection::Processing);
    EXPECT_EQ(size, 4173);
    ASSERT_EQ(seen.sections.size(), parSet.creationOrder.size());
    for (size_t i = 0; i < seen.sections.size(); ++i) {
        const bool inside = i >= start && i < start + static_cast<size_t>(size);
        EXPECT_EQ(seen.sections[i] == WalkSection::Processing, inside) << i;
    }
}

// A parameter has one rule row: a second row for the same id would never be
// found.
TEST(ProcessingWalkers, EachParameterHasOneRuleRow)
{
    std::vector<const WalkerRules*> rules;
    for (const WalkerRuleTable& table :
         {processingWalkerRules(), processingAgcStereoWalkerRules(), processingMultibandMainWalkerRules(),
          processingEqualizerWalkerRules(), processingCompressorWalkerRules(),
          processingMultibandWalkerRules(), processingAgcWalkerRules()}) {
        for (int i = 0; i < table.count; ++i) {
            if (table.rules[i].family == MemberFamily::None && table.rules[i].id != ID_NONE)
                rules.push_back(&table.rules[i]);
        }
    }
    for (size_t i = 0; i < rules.size(); ++i) {
        for (int32_t m = 0; m < rules[i]->count; ++m) {
            const int32_t id = familyMemberId(rules[i]->id, m, rules[i]->idStep);
            for (size_t j = 0; j < i; ++j) {
                EXPECT_LT(familyMemberIndex(rules[j]->id, id, rules[j]->count, rules[j]->idStep), 0)
                    << parameterIdName(id) << " in rows " << j << " and " << i;
            }
        }
    }
}

// Every rule row and page run names rows of the tree (the standard tree and
// each edition's together): a rule for an id the pages never make is never
// found, and a page run from or to such an id covers nothing.
TEST(ProcessingWalkers, EveryRuleAndPageRunNamesARowOfTheTree)
{
    const TreeOptions editions[] = {{}, {.fm = false}, {.vop = true}, {.wix = true}, {.standalone = false}};
    std::vector<std::unique_ptr<BuiltTree>> trees;
    for (const TreeOptions& o : editions) trees.push_back(std::make_unique<BuiltTree>(o));
    auto inTree = [&](int32_t id) {
        for (const auto& t : trees)
            if (t->indexOf(id) >= 0) return true;
        return false;
    };
    std::vector<std::string> missing;
    for (auto table :
         {configurationWalkerRules, ioWalkerRules, fmSignalWalkerRules, amHdSignalWalkerRules, rdsWalkerRules,
          buttonsWalkerRules, repairWalkerRules, bassWalkerRules, highsWalkerRules, clippingWalkerRules,
          processingWalkerRules, processingAgcStereoWalkerRules, processingMultibandMainWalkerRules,
          processingEqualizerWalkerRules, processingCompressorWalkerRules, processingMultibandWalkerRules,
          processingAgcWalkerRules, azimuthWalkerRules, multiband1WalkerRules}) {
        const WalkerRuleTable t = table();
        for (int i = 0; i < t.count; ++i) {
            const WalkerRules& r = t.rules[i];
            if (r.family != MemberFamily::None || r.id == ID_NONE) continue;
            // A band or list rule covers the most members any tree makes:
            // some member is a row.
            bool found = false;
            for (int32_t m = 0; m < r.count && !found; ++m) found = inTree(familyMemberId(r.id, m, r.idStep));
            if (!found) missing.push_back(std::string("rule ") + parameterIdName(r.id));
        }
    }
    for (auto table : {repairPageVisibility, processingPageVisibility}) {
        const PageVisibilityTable t = table();
        for (int i = 0; i < t.count; ++i) {
            for (int32_t id : {t.runs[i].firstId, t.runs[i].lastId})
                if (!inTree(id)) missing.push_back(std::string("page run ") + parameterIdName(id));
        }
    }
    std::string list;
    for (const std::string& m : missing) list += m + "\n";
    EXPECT_TRUE(missing.empty()) << list;
}

TEST(ProcessingWalkers, CompressorTimingsAndDerivedValues)
{
    struct Case {
        const char* name;
        double got;
        double expected;
    };
    const Case cases[] = {
        {"attack 0.001", attackSpeedLimit(0.001), 2500000.0},
        {"attack 0.004", attackSpeedLimit(0.004), 1875000.0},
        {"attack 0.003", attackSpeedLimit(0.003), 2500000.0},
        {"release 0.0018", releaseSpeedLimit(0.0018), 700000.0},
        {"release 0.001", releaseSpeedLimit(0.001), 700000.0},
        {"release 0.0036", releaseSpeedLimit(0.0036), 350000.0},
        {"multiband attack", multibandAttackSpeed(0.01, 2.0), 37500.0},
        {"multiband release", multibandReleaseSpeed(0.1, 0.5), 10080.0},
        {"sudden drop", suddenDropFactor(3.0, 0.5, 2.0), 3.0},
        {"sudden drop unity", suddenDropFactor(1.0, 0.7, 9.0), 1.0},
        {"four-band count -1", static_cast<double>(agc2BandCount(-1)), 2.0},
        {"four-band count 0", static_cast<double>(agc2BandCount(0)), 2.0},
        {"four-band count 5", static_cast<double>(agc2BandCount(5)), 2.0},
        {"four-band count 3", static_cast<double>(agc2BandCount(3)), 3.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-6 * std::fabs(c.expected)) << c.name;
}

// One parametric gain change forces one response update; the next walk
// forces none.
TEST(ProcessingWalkers, AParametricChangeForcesOneResponseUpdate)
{
    ProcessingTree t;
    t.set(PARAM_equalizer_on, 1);
    t.set(PARAM_EQ_PEQ_on, 1);
    t.update();
    t.update();
    auto* curve = dynamic_cast<PPeq*>(t.byId(PARAM_equalizer_peq));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->isEditableInView(0), false);
    ASSERT_EQ(curve->responsePending, 0);
    Parameter* gain = t.byId(PARAM_EQ_PEQ_Gain_0 + 2);
    gain->setFromClientText(1, "3");
    t.walkers.updateGreying(false);
    EXPECT_EQ(gain->takeChangeFlag(kSummaryIndex), 0) << "the walk takes the change";
    EXPECT_EQ(curve->responsePending, 1) << "forced";
    t.walkers.storeParametersInSettings();
    EXPECT_EQ(curve->responsePending, 0) << "the store walk consumes the force";
    EXPECT_FLOAT_EQ(t.settings().mainEqualizer.eq.bandSettings()->gain[2], 3.0f);
    // The slope shelf's slope has a field of its own; the Q array keeps its
    // element.
    const float q12 = t.settings().mainEqualizer.eq.bandSettings()->q[12];
    t.set(PARAM_EQ_PEQ_Q_LF_DOZUV, 12.0);
    t.walkers.storeParametersInSettings();
    EXPECT_FLOAT_EQ(t.settings().mainEqualizer.eq.bandSettings()->extraShelfFactor, 12.0f);
    EXPECT_FLOAT_EQ(t.settings().mainEqualizer.eq.bandSettings()->q[12], q12);
    t.walkers.updateGreying(false);
    EXPECT_EQ(curve->responsePending, 0) << "no change, no force";
    // The hand-drawn mode makes the curve editable again.
    t.set(PARAM_EQ_PEQ_on, 0);
    t.walkers.updateGreying(false);
    EXPECT_EQ(curve->isEditableInView(0), true);
}

// Greying and visibility of the band layouts, the AGC types and the
// multiband band counts, one table.
TEST(ProcessingWalkers, BandLayoutsAndTypesGreyAndShow)
{
    struct Setting {
        int32_t id;
        double value;
    };
    struct Expect {
        int32_t id;
        bool active;
    };
    struct Case {
        const char* name;
        std::vector<Setting> settings;
        std::vector<Expect> expects;
    };
    const Case cases[] = {
        {"Auto EQ one band",
         {{PARAM_NCME_on, 1}, {PARAM_NCME_Bands, 1}},
         {{PARAM_NCME_Freq_band0, true},
          {PARAM_NCME_Freq_band0 + 1, false},
          {PARAM_NCME_steepness_right_band0, false},
          {ID_NCME_GRAPH, false}}},
        {"legacy AGC",
         {{PARAM_Agc_Type12, 1}},
         {{PARAM_Dualband_UseTwoBands, true},
          {ID_SUBLEVEL_AGC_BEHAVIOR, true},
          {PARAM_AGC2_UseTwoBands, false},
          {ID_SUBLEVEL_AGC2_BANDS, false},
          {ID_SUBLEVEL_AGC_PRE, false},
          {ID_SUBLEVEL_AGC2_BANDS_BEHAVIOR, false}}},
        {"adaptive AGC",
         {{PARAM_Agc_Type12, 3}},
         {{ID_OPEN_AGC2_DYNAMIC_SLOWER, false}, {ID_OPEN_AGC_MORE_ADAPTIVE_DYNAMIC_CONTROL, true}}},
        {"Multiband 1 four bands",
         {{PARAM_multiband3_on, 1}, {PARAM_Multiband3_Bands, 4}},
         {{ID_Multiband3_OutBar_band0, true},
          {ID_Multiband3_OutBar_band0 + 3, true},
          {ID_Multiband3_OutBar_band0 + 4, false},
          {ID_Multiband3_OutBar_band0 + 8, false}}},
        {"Multiband 1 four bands, coupling",
         {{PARAM_multiband3_on, 1}, {PARAM_Multiband34_Type12, 2}, {PARAM_Multiband3_Bands, 4}},
         {{PARAM_Multiband3_BandCouplingMatrix_1_1, true},
          {PARAM_Multiband3_BandCouplingMatrix_1_1 + 33, true},
          {PARAM_Multiband3_BandCouplingMatrix_1_1 + 4, false},
          {PARAM_Multiband3_BandCouplingMatrix_1_1 + 40, false},
          {PARAM_Multiband3_BandCouplingMatrix_1_1 + 88, false}}},
        {"Multiband 2 three bands, coupling",
         {{PARAM_multiband5_on, 1}, {PARAM_Multiband55_Type12, 2}, {PARAM_Multiband5_Bands, 3}},
         {{PARAM_Multiband5_BandCouplingMatrix_1_1 + 2, true},
          {PARAM_Multiband5_BandCouplingMatrix_1_1 + 3, false}}},
        {"Multiband 2 in parallel",
         {{PARAM_multiband3_on, 1},
          {PARAM_multiband5_on, 1},
          {PARAM_Multiband55_Type12, 2},
          {PARAM_Multiband5A_parallel_with_mb1, 1},
          {PARAM_multiband5_Hear, 1}},
         {{PARAM_multiband5_Hear, false}, {PARAM_Multiband5A_parallel_mix, true}}},
        {"Multiband 2 adaptive",
         {{PARAM_multiband3_on, 1}, {PARAM_multiband5_on, 1}, {PARAM_Multiband55_Type12, 3}},
         {{PARAM_multiband5_Hear, true}, {PARAM_Multiband5A_parallel_mix, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessingTree t;
        for (const Setting& s : c.settings) t.set(s.id, s.value);
        t.update();
        t.update();
        for (const Expect& e : c.expects) EXPECT_EQ(t.active(e.id), e.active) << parameterIdName(e.id);
        // A greyed hear switch is off.
        if (!t.active(PARAM_multiband5_Hear)) {
            EXPECT_EQ(t.value(PARAM_multiband5_Hear), 0.0);
        }
    }
}

TEST(ProcessingWalkers, AgcBandCountAndTypeReachTheirBlocks)
{
    ProcessingTree t;
    t.set(PARAM_Agc_Type12, 3);
    t.set(PARAM_AGC2_UseTwoBands, 3);
    t.set(PARAM_DualbandEnabled, 1);
    t.update();
    EXPECT_EQ(t.settings().agc.engine->enabled, 1);
    EXPECT_EQ(t.settings().agcMultiband.bandEngine[1]->enabled, 1);
    EXPECT_EQ(t.settings().agcMultiband.bandCount, 3);
    EXPECT_EQ(t.settings().agcMultiband.bandEngine[1]->kind, 3);
    // A count outside 1 to 4 never reaches the module: the control falls back
    // to its default, the block's start value.
    t.byId(PARAM_AGC2_UseTwoBands)->setFromSettingsText(0, "-1");
    t.update();
    EXPECT_EQ(t.settings().agcMultiband.bandCount, 1);
}

// The Post AGC compressor's feedback starts at 100 % and the store walk
// carries it into the detector record.
TEST(ProcessingWalkers, PostAgcFeedbackStartsAtFull)
{
    ProcessingTree t;
    EXPECT_FLOAT_EQ(t.value(PARAM_Singleband1_feedback), 1.0f);
    EXPECT_FLOAT_EQ(t.settings().postAgcSub.feedback, 1.0f);
    t.byId(PARAM_Singleband1_feedback)->resetTo(-1, ValueCopy::Default, false);
    EXPECT_FLOAT_EQ(t.value(PARAM_Singleband1_feedback), 1.0f);
}

// The compressors' speed limits show against their current times in every
// walk, and their gate slowdowns never sit below the freeze levels.
TEST(ProcessingWalkers, CompressorSpeedLimitsAndGates)
{
    ProcessingTree t;
    const struct {
        int32_t timeId;
        double time;
        int32_t limitId;
        float factor;
    } cases[] = {
        {PARAM_Singleband1_downspeed, 4.0, PARAM_Singleband1A_attackSpeedThreshold, 1875.0f},
        {PARAM_Singleband1_upspeed, 0.63, PARAM_Singleband1A_releaseSpeedThreshold, 2000.0f},
        {PARAM_Singleband2_downspeed, 7.5, PARAM_Singleband3_attackSpeedThreshold, 1000.0f},
    };
    for (const auto& c : cases) {
        t.set(c.timeId, c.time);
        t.walkers.updateGreying(false);
        auto* limit = dynamic_cast<PFloat*>(t.byId(c.limitId));
        ASSERT_NE(limit, nullptr);
        EXPECT_NEAR(limit->displayMultiplier, c.factor, c.factor * 1e-5f) << parameterIdName(c.limitId);
    }
    t.set(PARAM_Singleband3_gate_threshold_hard, 8192);
    t.set(PARAM_Singleband2_gate, 1024);
    t.walkers.updateGreying(false);
    EXPECT_FLOAT_EQ(t.value(PARAM_Singleband2_gate), t.value(PARAM_Singleband3_gate_threshold_hard));
}

// The reverb's room description follows its type.
TEST(ProcessingWalkers, RoomDescription)
{
    ProcessingTree t;
    ASSERT_TRUE(t.has(ID_TEXT_ROOMINFO));
    const struct {
        const char* type;
        const char* prefix;
    } cases[] = {{"Plate", "Plate, "}, {"Room", "Room, "}};
    for (const auto& c : cases) {
        t.byId(PARAM_StereoReverb_plate)->setFromSettingsText(0, c.type);
        t.update();
        const std::string text = dynamic_cast<PDisplayText*>(t.byId(ID_TEXT_ROOMINFO))->text();
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << c.type << ": " << text;
    }
}

// A gate slowdown below the freeze level reads the freeze level after the
// settings are loaded.
TEST(ProcessingWalkers, GateSlowdownNeverBelowFreeze)
{
    ProcessingTree t;
    t.set(PARAM_Multiband4_gate_threshold_hard, 8192);
    t.set(PARAM_Multiband4_gate, 2048);
    t.walkers.setParametersFromSettings();
    EXPECT_FLOAT_EQ(t.value(PARAM_Multiband4_gate), t.value(PARAM_Multiband4_gate_threshold_hard));
}

// A band frequency a client moves past its neighbour is kept between its
// neighbours at the next greying walk.
TEST(ProcessingWalkers, BandFrequenciesStayInOrder)
{
    struct Case {
        const char* name;
        int32_t countId;
        int32_t frequencyId;
        int32_t count;
        int32_t band;
    };
    const Case cases[] = {
        {"Natural Dynamics", PARAM_NATURALDYNAMICS_Bands, PARAM_NATURALDYNAMICS_Freq_band0, 5, 3},
        {"Auto EQ", PARAM_NCME_Bands, PARAM_NCME_Freq_band0, 5, 3},
        {"Multiband 1", PARAM_Multiband3_Bands, PARAM_Multiband3_Freq_band0, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessingTree t;
        if (!t.has(c.frequencyId)) continue;
        t.set(c.countId, c.count);
        t.update();
        const int32_t moved = familyMemberId(c.frequencyId, c.band - 1);
        const int32_t above = familyMemberId(c.frequencyId, c.band);
        const double neighbour = t.value(above);
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", neighbour + 500.0);
        t.byId(moved)->setFromClientText(1, text);
        ASSERT_GT(t.value(moved), neighbour);
        t.update();
        EXPECT_FLOAT_EQ(t.value(moved), neighbour);
    }
}

// The hear selection hides the switches of later processing stages, and a
// switched-off module hides its pages.
TEST(ProcessingWalkers, HearGateAndModuleSwitchesHidePages)
{
    ProcessingTree t;
    t.settings().hear.hearButtonsEnabled = 1;
    t.settings().hear.hearIndex = 7;
    t.walkers.updateVisibility();
    for (int32_t id : {PARAM_AllPhase_Enabled, PARAM_PhaseRotator_Enabled, PARAM_phaseequalizer_on,
                       PARAM_NATURALDYNAMICS_On, PARAM_NCME_on, PARAM_multiband3_on})
        EXPECT_FALSE(t.shown(id)) << parameterIdName(id);
    t.settings().hear.hearIndex = kHearNone;
    t.set(PARAM_NCME_on, 1);
    t.set(PARAM_NCME_Bands, 3);
    t.update();
    EXPECT_TRUE(t.shown(PARAM_NCME_on));
    EXPECT_TRUE(t.shown(PARAM_NCME_steepness_right_band0));
    EXPECT_TRUE(t.shown(PARAM_NCME_steepness_right_band0 + 1));
    EXPECT_FALSE(t.shown(PARAM_NCME_steepness_right_band0 + 2));
    EXPECT_TRUE(t.shown(PARAM_NCME_Freq_band0 + 2));
    EXPECT_FALSE(t.shown(PARAM_NCME_Freq_band0 + 3));
    // The Post AGC compressor belongs to the legacy AGC.
    t.set(PARAM_DualbandEnabled, 1);
    t.set(PARAM_Agc_Type12, 1);
    t.update();
    t.update();
    EXPECT_TRUE(t.shown(PARAM_Singleband1_on));
    t.set(PARAM_Agc_Type12, 2);
    t.update();
    EXPECT_FALSE(t.shown(PARAM_Singleband1_on));
    t.set(PARAM_NCME_on, 0);
    t.update();
    EXPECT_FALSE(t.shown(PARAM_NCME_Freq_band0));
    EXPECT_FALSE(t.shown(PARAM_NCME_steepness_right_band0));
    EXPECT_FALSE(t.shown(ID_NCME_GRAPH));
}

// Greying settles: after the settings of a type and band count, a greying
// walk and a visibility walk leave every active byte as the update left it.
TEST(ProcessingWalkers, GreyingSettlesForEveryTypeAndBandCount)
{
    struct Shape {
        int32_t typeId;
        double type;
        int32_t countId;
        double count;
    };
    std::vector<Shape> shapes;
    for (double type : {1.0, 2.0, 3.0})
        for (double bands : {1.0, 2.0, 4.0})
            shapes.push_back({PARAM_Agc_Type12, type, PARAM_AGC2_UseTwoBands, bands});
    for (double type : {1.0, 2.0, 3.0})
        for (double bands : {1.0, 4.0, 9.0})
            shapes.push_back({PARAM_Multiband34_Type12, type, PARAM_Multiband3_Bands, bands});
    for (double type : {2.0, 3.0, 7.0})
        for (double bands : {1.0, 4.0, 9.0})
            shapes.push_back({PARAM_Multiband55_Type12, type, PARAM_Multiband5_Bands, bands});
    ProcessingTree t;
    t.set(PARAM_DualbandEnabled, 1);
    t.set(PARAM_multiband3_on, 1);
    t.set(PARAM_multiband5_on, 1);
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::string(parameterIdName(s.typeId)) + " " + std::to_string(s.type) + " " +
                     std::to_string(s.count));
        t.set(s.typeId, s.type);
        t.set(s.countId, s.count);
        t.update();
        t.update();
        const Snapshot settled = snapshotOf(t.parSet());
        t.walkers.updateGreying(false);
        EXPECT_TRUE(snapshotOf(t.parSet()).active == settled.active);
        t.walkers.updateVisibility();
        EXPECT_TRUE(snapshotOf(t.parSet()) == settled);
    }
}

// A settings file switching the processing modules on reaches the blocks
// the processing reads.
TEST(ProcessingWalkers, AFileReachesTheProcessingBlocks)
{
    const std::string text =
        "[Natural Dynamics 2]\nEnabled=1\nNumber of bands=5\n"
        "[Multiband Compressor 3]\nEnabled=1\nNumber of bands=4\nCompressor Type=Dynamic\n"
        "[Multiband Compressor 5]\nEnabled=1\nNumber of bands=3\n"
        "[Singleband Compressor]\nEnabled=1\nMaximum volume=1.5\n"
        "[Multiband Compressor]\nEnabled=1\n";
    writeFile("walk-processing.vnx", Bytes(text.begin(), text.end()));
    writeFile("walk-processing-in.wav",
              makeWave(encodeSamples(testSignal(4410), 16, false), 16, false, false).whole());
    const RunResult r = velorinWithEstimatedPlans(
        {"-V", "-s", "walk-processing.vnx", "walk-processing-in.wav", "walk-processing-out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string out = r.err + r.out;
    EXPECT_TRUE(contains(out, "NAT. DYNAMICS:  ON  5 bands")) << out;
    EXPECT_TRUE(contains(out, "MULTIBAND 1:    ON  4 bands")) << out;
    EXPECT_TRUE(contains(out, "MULTIBAND 2:    ON  3 bands")) << out;
    EXPECT_TRUE(contains(out, "WIDEBAND COMPR: ON  x1.50 limit: 32767")) << out;
    EXPECT_TRUE(contains(out, "OLD MULTIBAND:  ON  limit: 6270 7290 7290 7120 7120 6780 5420 3560 2200 1190"))
        << out;
}

// The compressor type of a file is the multiband container's kind and its
// copy.
TEST(ProcessingWalkers, ACompressorTypeReachesTheContainer)
{
    ProcessingTree t;
    t.byId(PARAM_Multiband34_Type12)->setFromSettingsText(0, "Dynamic");
    ASSERT_EQ(t.value(PARAM_Multiband34_Type12), 3.0);
    t.update();
    EXPECT_EQ(t.settings().multiband1.engineKind, 3);
    EXPECT_EQ(t.settings().multiband1.engineKindCopy, 3);
}

}  // namespace velorin
