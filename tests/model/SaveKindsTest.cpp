#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ModelTestSupport.h"
#include "model/SaveKinds.h"

namespace velorin {

using namespace modeltest;

TEST(SaveKinds, PresetTypesMapToSaveKinds)
{
    const std::pair<int, int> cases[] = {
        {0, -1},     {1, 10708},     {2, 10709},     {3, 10384},  {4, 10385},  {5, 10386},
        {6, 10178},  {7, 10699},     {8, 10194},     {11, 14159}, {12, 10555}, {13, 10212},
        {17, 10461}, {18, 10781},    {22, 10234},    {23, 11069}, {24, 11097}, {25, -1},
        {10000, -1}, {10001, 10001}, {14604, 14604}, {-3, -1},
    };
    for (auto [type, kind] : cases) EXPECT_EQ(presetTypeToSaveKind(type), kind) << "type " << type;
    EXPECT_EQ(presetClassSaveKind(0), ID_SUBLEVEL_GLOBAL);
    EXPECT_EQ(presetClassSaveKind(4), ID_SUBLEVEL_SIGNAL);
    EXPECT_EQ(presetClassSaveKind(5), -1);
}

namespace {

// Markers, pages and values of a small tree, creation index in comments.
class SaveKindTree : public ::testing::Test {
protected:
    SaveKindTree()
    {
        TreeBuilder b(*fixture.parSet);
        b.marker(ID_BEGIN_ALLSETTINGS_START);               // 0
        b.marker(ID_BEGIN_AUDIOFM_START);                   // 1
        b.marker(ID_BEGIN_AUDIO_START);                     // 2
        b.page(ID_SUBLEVEL_TOP1, 0);                        // 3
        b.marker(ID_BEGIN_REPAIR_START);                    // 4
        b.page(ID_SUBLEVEL_PNR, 1);                         // 5
        pnr = b.floatValue(1001, "Pnr", 1.0f);              // 6
        b.page(ID_SUBLEVEL_DECLIPPER, 1);                   // 7
        declip = b.floatValue(1002, "Declip", 2.0f);        // 8
        b.page(12000, 2);                                   // 9
        declipSub = b.floatValue(1003, "DeclipSub", 3.0f);  // 10
        b.marker(ID_BEGIN_REPAIR_END);                      // 11
        b.page(ID_SUBLEVEL_TOP2, 0);                        // 12
        b.marker(ID_BEGIN_PROCESSING_START);                // 13
        b.page(ID_SUBLEVEL_AGC, 1);                         // 14
        agc = b.floatValue(1004, "Agc", 4.0f);              // 15
        b.marker(ID_BEGIN_PROCESSING_END);                  // 16
        b.marker(ID_BEGIN_AUDIO_END);                       // 17
        b.page(ID_SUBLEVEL_SIGNAL, 0);                      // 18
        signal = b.floatValue(1005, "Signal", 5.0f);        // 19
        b.marker(ID_BEGIN_AUDIOFM_END);                     // 20
        b.page(ID_SUBLEVEL_GLOBAL, 0);                      // 21
        global = b.floatValue(1006, "Global", 6.0f);        // 22
        b.marker(ID_BEGIN_ALLSETTINGS_END);                 // 23
        b.finish();                                         // saved count 24
        unsaved = b.floatValue(1007, "Unsaved", 7.0f);      // 24, after the saved part
        unsaved->recomputeViewFlags();
        values = {pnr, declip, declipSub, agc, signal, global, unsaved};
    }

    std::pair<int, int> range(int kind) const
    {
        int first = 0;
        int last = 0;
        fixture.parSet->saveKindRange(kind, &first, &last);
        return {first, last};
    }

    // Moves every value away from its default (and stored copy).
    void changeAll()
    {
        for (PFloatBase* v : values) v->setValue(v->value(ValueCopy::Default) + 100.0f);
    }

    std::vector<int> changedIds() const
    {
        std::vector<int> ids;
        for (PFloatBase* v : values) {
            if (v->value(ValueCopy::Current) != v->value(ValueCopy::Default)) ids.push_back(v->id);
        }
        return ids;
    }

    ModelFixture fixture;
    PFloatBase *pnr, *declip, *declipSub, *agc, *signal, *global, *unsaved;
    std::vector<PFloatBase*> values;
};

std::vector<std::string> calls;

}  // namespace

TEST_F(SaveKindTree, RangesOfMarkedKindsAndPages)
{
    const std::pair<int, std::pair<int, int>> cases[] = {
        {ID_SAVE_AUDIO, {2, 17}},
        {ID_SAVE_AUDIOFM, {1, 20}},
        {ID_SAVE_ALLSETTINGS, {0, 23}},
        {ID_SAVE_SELECTED_SUBLEVELS, {0, 23}},
        {ID_SAVE_TOTALINI, {0, 24}},
        {ID_SAVE_REPAIR, {4, 11}},
        {ID_SAVE_PROCESSING, {13, 16}},
        {ID_SAVE_REPAIR_NOPNR, {7, 11}},  // the declipper page itself included
        {ID_SUBLEVEL_TOP1, {4, 12}},
        {ID_SUBLEVEL_DECLIPPER, {8, 12}},  // up to the next page of level 1 or less
        {12000, {10, 12}},
        {ID_SUBLEVEL_GLOBAL, {22, 24}},  // no page follows: up to the last entry, excluded
        {13000, {0, 0}},                 // a page the tree lacks: nothing
        {-1, {0, 0}},                    // no kind
    };
    for (const auto& [kind, expected] : cases) EXPECT_EQ(range(kind), expected) << parameterIdName(kind);
}

TEST_F(SaveKindTree, ResetCoversTheKindsRangeOnly)
{
    changeAll();
    fixture.parSet->resetSaveKind(ID_SAVE_REPAIR, ValueCopy::Default, false, false, -1);
    EXPECT_EQ(changedIds(), (std::vector<int>{1004, 1005, 1006, 1007}));
    fixture.parSet->resetSaveKind(ID_SAVE_TOTALINI, ValueCopy::Default, false, false, -1);
    EXPECT_EQ(changedIds(), (std::vector<int>{1007}));
    EXPECT_EQ(fixture.parSet->agcTargetPending, 1);
}

TEST_F(SaveKindTree, ResetToTheReferenceCopyByLoadingRules)
{
    // Reference values differ from the defaults.
    for (PFloatBase* v : values) v->initValue(v->value(ValueCopy::Default) + 0.5f);
    changeAll();
    agc->setLoadsFromSettings(false);  // not loaded from settings: back to the default
    signal->setEditable(false);        // loaded, but not editable in any view: kept
    global->setSaveMode(1);            // not reset by save kinds at all
    fixture.parSet->resetSaveKind(ID_SAVE_ALLSETTINGS, ValueCopy::ReferenceIfDifferent, false, false, -1);
    EXPECT_FLOAT_EQ(declip->value(ValueCopy::Current), 2.5f);    // the reference copy
    EXPECT_FLOAT_EQ(agc->value(ValueCopy::Current), 4.0f);       // the default
    EXPECT_FLOAT_EQ(signal->value(ValueCopy::Current), 105.0f);  // kept
    EXPECT_FLOAT_EQ(global->value(ValueCopy::Current), 106.0f);  // kept
}

TEST_F(SaveKindTree, FollowUpStepsOfAKindRunInOrder)
{
    calls.clear();
    TestServices& services = fixture.services;
    services.onSetParametersFromSettings = [](ParSet&) { calls.push_back("refresh"); };
    services.onClearActivePreset = [](Model&, int presetClass) {
        calls.push_back("marker" + std::to_string(presetClass));
    };
    services.onApplyCpuPreferences = [](ParSet&) { calls.push_back("cpu"); };
    services.onUpdateVisibility = [](ParSet&) { calls.push_back("visibility"); };
    services.onStoreParametersInSettings = [](ParSet&) { calls.push_back("store"); };

    fixture.parSet->resetSaveKind(ID_SAVE_ALLSETTINGS, ValueCopy::Default, true, true, -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"refresh", "marker0", "marker2", "marker3", "marker4", "cpu",
                                               "visibility", "store"}));
    EXPECT_EQ(fixture.parSet->equaliserRefresh, 1);

    calls.clear();
    fixture.parSet->equaliserRefresh = 0;
    fixture.parSet->resetSaveKind(ID_SUBLEVEL_TOP1, ValueCopy::Default, false, false, -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"marker2"}));
    EXPECT_EQ(fixture.parSet->equaliserRefresh, 0);

    calls.clear();
    fixture.parSet->resetSaveKind(ID_SUBLEVEL_AGC, ValueCopy::Default, false, false, -1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(fixture.parSet->equaliserRefresh, 1);
}

TEST_F(SaveKindTree, SelectedSublevelsWithoutSlotResetEverythingAndRunNoFollowUp)
{
    calls.clear();
    TestServices& services = fixture.services;
    services.onClearActivePreset = [](Model&, int presetClass) {
        calls.push_back("marker" + std::to_string(presetClass));
    };
    services.onApplyCpuPreferences = [](ParSet&) { calls.push_back("cpu"); };
    services.onIsSublevelUnselectedAlt = [](Model&, int, int, int, bool) { return true; };
    changeAll();
    fixture.parSet->resetSaveKind(ID_SAVE_SELECTED_SUBLEVELS, ValueCopy::Default, false, false, -1);
    EXPECT_EQ(changedIds(), (std::vector<int>{1007}));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(fixture.parSet->equaliserRefresh, 0);
}

TEST_F(SaveKindTree, SelectedSublevelsOfASlotSkipUnselectedPages)
{
    calls.clear();
    TestServices& services = fixture.services;
    services.onClearActivePreset = [](Model&, int presetClass) {
        calls.push_back("marker" + std::to_string(presetClass));
    };
    // Selected in slot 2: the declipper pages, the AGC page and the global page.
    services.onIsSublevelUnselectedAlt = [](Model&, int slot, int page, int, bool) {
        EXPECT_EQ(slot, 2);
        return !(page == ID_SUBLEVEL_DECLIPPER || page == 12000 || page == ID_SUBLEVEL_AGC ||
                 page == ID_SUBLEVEL_GLOBAL);
    };
    services.onIsSublevelUnselected = [](Model&, int page, int slot, int) {
        EXPECT_EQ(slot, 2);
        return !(page == ID_SUBLEVEL_AGC || page == ID_SUBLEVEL_GLOBAL);
    };
    changeAll();
    fixture.parSet->resetSaveKind(ID_SAVE_SELECTED_SUBLEVELS, ValueCopy::Default, false, false, 2);
    EXPECT_EQ(changedIds(), (std::vector<int>{1001, 1005, 1007}));
    EXPECT_EQ(calls, (std::vector<std::string>{"marker0"}));
    EXPECT_EQ(fixture.parSet->equaliserRefresh, 1);
}

}  // namespace velorin
