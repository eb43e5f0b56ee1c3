// The walkers' rules that reach past the settings record: the processing
// preset record and the presets list (the preset library), the legacy CPU
// preset (the application's conversion), and the look of the level meters
// and strip headings that every walk restores.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"
#include "params/PDisplayMeters.h"
#include "params/PDisplayText.h"
#include "params/PString.h"
#include "settings/PresetLibrary.h"

namespace velorin {

namespace {

// A tree whose model has a preset library without user presets.
struct LibraryTree : WalkedTree {
    LibraryTree()
    {
        tree.model.presetLibrary = new PresetLibrary(&tree.model, nullptr);  // the model frees it
    }
    PresetLibrary& library() { return *tree.model.presetLibrary; }
};

void runWalker(WalkedTree& t, Walker walker)
{
    switch (walker) {
    case Walker::Load: t.walkers.setParametersFromSettings(); break;
    case Walker::Store: t.walkers.storeParametersInSettings(); break;
    case Walker::Visibility: t.walkers.updateVisibility(); break;
    case Walker::Greying: t.walkers.updateGreying(true); break;
    }
}

}  // namespace

// The active processing preset is looked up again (which renames the
// current preset) when a client changes its name or its hash, once the
// store walk has both; without a change the current name stays.
TEST(PresetsAndMetersWalkers, AChangedProcessingPresetRecordIsLookedUp)
{
    struct Case {
        const char* what;
        bool changeName;
        bool changeHash;
        const char* currentAfter;
    } cases[] = {
        {"name", true, false, "Evening talk"},
        {"hash", false, true, "Morning show"},
        {"both", true, true, "Evening talk"},
        {"neither", false, false, "stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryTree t;
        std::strcpy(t.library().activeNames[kPresetClassProcessing], "Morning show");
        t.walkers.setParametersFromSettings();
        t.update();
        std::strcpy(t.library().currentName, "stale");
        if (c.changeName)
            static_cast<PString*>(t.byId(ID_PRESETTRESK_ACTIVE_PROCESSING))->setText("Evening talk");
        if (c.changeHash) setParameterValue(t.byId(ID_PRESETTRESK_ACTIVE_PROCESSING_H), 0x1234);
        t.walkers.storeParametersInSettings();
        EXPECT_STREQ(t.library().currentName, c.currentAfter);
        EXPECT_EQ(t.library().activeHashes[kPresetClassProcessing], c.changeHash ? 0x1234 : 0);
        // The flags were taken: the next store looks nothing up.
        std::strcpy(t.library().currentName, "stale");
        t.walkers.storeParametersInSettings();
        EXPECT_STREQ(t.library().currentName, "stale");
    }
}

// The presets list shows the current preset after a load walk, and the
// store walk hands the list's text (shown or chosen by a client) to the
// library once per change.
TEST(PresetsAndMetersWalkers, ThePresetsListFollowsTheLibrary)
{
    LibraryTree t;
    auto* list = dynamic_cast<PDisplayText*>(t.byId(ID_ENUMACTION_PRESETTRESK));
    ASSERT_NE(list, nullptr);
    std::strcpy(t.library().currentName, "Morning show");
    t.walkers.setParametersFromSettings();
    EXPECT_STREQ(list->text(), "Morning show");
    t.walkers.storeParametersInSettings();
    EXPECT_STREQ(t.library().selectedText, "Morning show");

    list->setText("Evening talk");
    t.walkers.storeParametersInSettings();
    EXPECT_STREQ(t.library().selectedText, "Evening talk");
    std::strcpy(t.library().selectedText, "kept");
    t.walkers.storeParametersInSettings();
    EXPECT_STREQ(t.library().selectedText, "kept") << "an unchanged list copies nothing";
}

namespace {

class ConversionCounter : public TreeServices {
public:
    void convertLegacyCpuPreset(ParSet&) override { ++conversions; }
    int conversions = 0;
};

}  // namespace

// A legacy CPU preset chosen by a client is converted once, by the first
// walker that reaches it; loading or walking without a change converts
// nothing.
TEST(PresetsAndMetersWalkers, AChosenLegacyCpuPresetIsConvertedOnce)
{
    for (Walker first : {Walker::Load, Walker::Store, Walker::Visibility, Walker::Greying}) {
        SCOPED_TRACE(static_cast<int>(first));
        WalkedTree t;
        auto services = std::make_unique<ConversionCounter>();
        ConversionCounter& counter = *services;
        t.tree.model.setServices(std::move(services));
        t.walkers.setParametersFromSettings();
        t.update();
        ASSERT_EQ(counter.conversions, 0);

        Parameter* presets = t.byId(PARAM_CPU_PRESETS);
        const OptionList* list = static_cast<PEnum*>(presets)->optionList();
        ASSERT_GT(list->count(), 1);
        const int32_t other = list->item(0)->value == static_cast<int32_t>(parameterValue(presets))
                                  ? list->item(1)->value
                                  : list->item(0)->value;
        setParameterValue(presets, other);
        runWalker(t, first);
        EXPECT_EQ(counter.conversions, 1);
        t.update();
        t.walkers.setParametersFromSettings();
        EXPECT_EQ(counter.conversions, 1);
    }
}

namespace {

PDisplayTwo* meter(WalkedTree& t, int32_t id)
{
    return dynamic_cast<PDisplayTwo*>(t.byId(id));
}

constexpr int32_t kStripHeadings[] = {
    ID_OPEN_WAVE_INPUT,
    ID_OPEN_WAVE_OUTPUT,
    ID_OPEN_WAVE_OUTPUT_MPX_VNKFP,
    ID_OPEN_IO_MPX,
    ID_OPEN_IO_ITU,
    ID_OPEN_IO_IN_SC,
    ID_OPEN_IO_OUT_MPX,
    ID_OPEN_IO_OUT_SC,
    ID_OPEN_NCME_OUT3_METERBAR,
    ID_OPEN_AGC_OUT3_METERBAR,
    ID_OPEN_NCME_BASS_OUT3_METERBAR,
    ID_OPEN_MULTIBAND_OUT3,
    ID_OPEN_MULTIBAND3_OUT3,
    ID_OPEN_NCME_BASS_OUT3_METERBAR_1,
    ID_OPEN_MULTIBAND5_OUT3,
    ID_OPEN_CLIPPER_BC3_1,
    ID_OPEN_SINGLEBAND_OUT3,
    ID_OPEN_SINGLEBAND2_OUT3,
    ID_OPEN_CLIPPER_BC3,
    ID_OPEN_CLIPPER_OUT3,
};

}  // namespace

// Whichever walker runs alone, the level meters get their look back and the
// strip's headings are in every view again; other headings keep their view
// mode and the headings that follow a module keep following it.
TEST(PresetsAndMetersWalkers, EveryWalkRestoresTheMeterStrip)
{
    for (Walker walker : {Walker::Load, Walker::Store, Walker::Visibility, Walker::Greying}) {
        SCOPED_TRACE(static_cast<int>(walker));
        WalkedTree t;
        for (int32_t id : {OUTPUT_LEVEL_INPUT, OUTPUT_LEVEL_HARDLIMIT, OUTPUT_LEVEL_HARDLIMIT2}) {
            ASSERT_NE(meter(t, id), nullptr) << parameterIdName(id);
            meter(t, id)->setMeterStyle(0, 0)->setMeterTimes(0, 0)->setDecayFactor(false);
        }
        for (int32_t id : kStripHeadings) t.byId(id)->setViewMode(1);
        t.byId(ID_OPEN_WAVE_OUTPUT_FM)->setViewMode(1);

        runWalker(t, walker);

        PDisplayTwo* input = meter(t, OUTPUT_LEVEL_INPUT);
        EXPECT_EQ(input->meterStyle, 1);
        EXPECT_EQ(input->meterCount, 16);
        EXPECT_EQ(input->meterTimes[0], 28);
        EXPECT_EQ(input->meterTimes[1], 35);
        EXPECT_EQ(input->meterTimes[2], 35);
        EXPECT_EQ(meter(t, OUTPUT_LEVEL_HARDLIMIT)->meterStyle, 2);
        EXPECT_EQ(meter(t, OUTPUT_LEVEL_HARDLIMIT)->meterCount, 16);
        EXPECT_FLOAT_EQ(meter(t, OUTPUT_LEVEL_HARDLIMIT2)->decayFactor, 1.0005f);
        for (int32_t id : kStripHeadings) EXPECT_EQ(t.byId(id)->viewMode, 0) << parameterIdName(id);
        EXPECT_EQ(t.byId(ID_OPEN_WAVE_OUTPUT_FM)->viewMode, 1);
    }
    // A heading that follows its module still does: the bass clipper's
    // heading before the multiband shows while the clipper is on there.
    // (The bass clipper is offered from 256-sample blocks on.)
    WalkedTree t;
    setParameterValue(t.byId(PARAM_QualityLatency_BlockSize), 12);
    setParameterValue(t.byId(PARAM_BassClipper_Location), 0);
    for (double on : {1.0, 0.0}) {
        setParameterValue(t.byId(PARAM_BassClipper_Enabled), on);
        t.walkers.updateVisibility();
        t.walkers.updateVisibility();
        EXPECT_EQ(t.byId(ID_OPEN_CLIPPER_BC3)->enabled, on != 0.0);
    }
}

// The MPX power meters are active while FM processing is on.
TEST(PresetsAndMetersWalkers, MpxPowerMetersFollowFmProcessing)
{
    for (double fm : {1.0, 0.0}) {
        SCOPED_TRACE(fm);
        WalkedTree t;
        setParameterValue(t.byId(PARAM_FM_Enabled), fm);
        t.walkers.updateVisibility();
        t.walkers.updateGreying(true);
        EXPECT_EQ(t.byId(ID_MpxPowerOut)->active, fm != 0.0);
        EXPECT_EQ(t.byId(PARAM_MpxputLevel_Display_DBS)->active, fm != 0.0);
    }
}

}  // namespace velorin
