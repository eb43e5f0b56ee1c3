#include <gtest/gtest.h>

#include <string>

#include "TestTree.h"
#include "model/Parameter.h"
#include "params/ValueParameter.h"

namespace velorin {

namespace {

void clearAll(Parameter& p)
{
    for (int i = 0; i < kViewCount; ++i) {
        p.takeChangeFlag(i);
        p.takeStateChange(i);
        p.takeCaptionChange(i);
        p.takeRedraw(i);
    }
}

}  // namespace

TEST(ParameterKinds, NamesAndGuiClasses)
{
    EXPECT_STREQ(parameterTypeName(TYPE_HR), "TYPE_HR");
    EXPECT_STREQ(parameterTypeName(TYPE_WAVE), "TYPE_WAVE");
    EXPECT_STREQ(parameterTypeName(7), "UNKNOWN");
    EXPECT_STREQ(parameterTypeName(45), "UNKNOWN");
    EXPECT_STREQ(parameterTypeName(-1), "UNKNOWN");
    struct {
        int kind;
        int gui;
    } cases[] = {
        {TYPE_BEGIN, 38},
        {TYPE_BOOL, 3},
        {7, 7},
        {TYPE_DISPLAYTEXT, 33},
        {TYPE_FLOATDB, 31},
        {TYPE_HR, 17},
        {TYPE_PRESETS, 14},
        {TYPE_SUBLEVEL, 39},
        {TYPE_TILT, 31},
        {TYPE_CRVXRECEIVER, 22},
        {TYPE_WAVE, 37},
        {45, 38},
        {1000, 38},
    };
    for (auto c : cases) EXPECT_EQ(parameterGuiClass(c.kind), c.gui) << c.kind;
    TestTree tree;
    Parameter p(&tree, kMask, 5, TYPE_HR, "Heading");
    EXPECT_EQ(p.guiClass(), GUI_HEADER);
}

TEST(Parameter, ConstructionDefaultsAndCaptionCut)
{
    TestTree tree;
    std::string longCaption(300, 'c');
    Parameter p(&tree, kMask, 42, TYPE_HR, longCaption.c_str());
    EXPECT_EQ(p.captionLength(), 191u);
    EXPECT_EQ(std::string(p.caption()), std::string(191, 'c'));
    EXPECT_EQ(std::string(p.englishCaptionText()), std::string(191, 'c'));
    EXPECT_EQ(p.id, 42);
    EXPECT_EQ(p.translatable, 1);
    EXPECT_EQ(p.enabled, 1);
    EXPECT_EQ(p.active, 1);
    EXPECT_EQ(p.available, 1);
    EXPECT_EQ(p.changeable, 1);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Default);
    for (int v = 0; v < kViewCount; ++v) EXPECT_EQ(p.shownInView[v], 1);
    EXPECT_EQ(countViews(p.valueChanged), 0);
    // The base's value operations do nothing.
    EXPECT_TRUE(p.isUnchangedFrom(ValueCopy::Stored));
    EXPECT_FALSE(p.resetTo(-1, ValueCopy::Default, true));
    EXPECT_STREQ(p.displayText(0, ValueCopy::Current), "");
    EXPECT_EQ(p.setSaveMode(1), &p);
}

TEST(Parameter, ShownInViewsFollowsMasksAndViewMode)
{
    TestTree tree;
    for (int v = 0; v < 12; ++v) tree.showMask[v] = (v % 2) ? 0x8u : 0x1u;
    Parameter p(&tree, kMask, 1, TYPE_HR, "x");
    p.recomputeViewFlags();
    for (int v = 0; v < 12; ++v) EXPECT_EQ(p.shownInView[v], v % 2) << v;
    // Views that turned hidden got a redraw mark with reason 0.
    EXPECT_EQ(p.redrawNeeded[0], 1);
    EXPECT_EQ(p.redrawNeeded[1], 0);
    EXPECT_EQ(p.redrawNeeded[kSummaryIndex], 0);

    for (int v = 0; v < 12; ++v) tree.showMask[v] = 0x8u;
    p.setViewMode(1);
    for (int v = 0; v < 12; ++v) EXPECT_EQ(p.shownInView[v], v == 0 ? 1 : 0) << v;
    p.setViewMode(2);
    for (int v = 0; v < 12; ++v) EXPECT_EQ(p.shownInView[v], v == 0 ? 0 : 1) << v;
}

TEST(Parameter, ChangeFlagGroups)
{
    TestTree tree;
    Parameter p(&tree, kMask, 1, TYPE_HR, "x");
    p.markChanged(11, 1);
    EXPECT_EQ(countViews(p.valueChanged), 0);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Current);
    EXPECT_EQ(p.takeChangeFlag(11), 1);
    EXPECT_EQ(p.takeChangeFlag(11), 0);

    p.markChanged(3, 2);
    EXPECT_EQ(countViews(p.valueChanged), 1);
    EXPECT_EQ(p.valueChanged[3], 1);
    p.markChanged(4, 1);
    EXPECT_EQ(p.takeChangeFlag(11), 3);  // reasons are ORed

    p.markAllChanged(0);
    EXPECT_EQ(countViews(p.valueChanged), kClientViews);
    EXPECT_EQ(p.valueChanged[kSummaryIndex], 0);
    EXPECT_EQ(p.takeChangeFlag(7), 1);
    EXPECT_EQ(p.takeChangeFlag(7), 0);
    EXPECT_EQ(p.takeChangeFlag(12), 0);

    p.markRedraw(-1, 1);
    EXPECT_EQ(countViews(p.redrawNeeded), kClientViews);
    EXPECT_EQ(p.takeRedraw(11), 1);
}

TEST(Parameter, SetEnabledGreysFollowersAndRaisesStateChanges)
{
    TestTree tree;
    Parameter p(&tree, kMask, 1, TYPE_HR, "x");
    p.setActiveFollowsEnabled(true);
    p.setEnabled(false);
    EXPECT_EQ(p.enabled, 0);
    EXPECT_EQ(p.active, 0);
    for (int i = 0; i < kViewCount; ++i) EXPECT_EQ(p.stateChanged[i], 1);
    EXPECT_EQ(countViews(p.redrawNeeded), kClientViews);
    EXPECT_EQ(p.redrawNeeded[kSummaryIndex], 1);

    // Already disabled: only the bypass copy changes.
    clearAll(p);
    tree.bypass = true;
    p.setEnabled(false);
    EXPECT_EQ(p.bypassState, 1);
    EXPECT_EQ(countViews(p.stateChanged), 0);
    EXPECT_EQ(countViews(p.redrawNeeded), 0);

    p.setEnabled(true);
    EXPECT_EQ(p.active, 1);
    EXPECT_EQ(p.stateChanged[kSummaryIndex], 1);
}

TEST(Parameter, BypassFollowerReportsSwitchFlips)
{
    TestTree tree;
    Parameter p(&tree, kMask, 1, TYPE_HR, "x");
    p.followBypass();
    EXPECT_EQ(p.followsBypass, 1);
    EXPECT_EQ(countViews(p.stateChanged), 0);
    tree.bypass = true;
    p.followBypass();
    EXPECT_EQ(p.bypassState, 1);
    for (int i = 0; i < kViewCount; ++i) EXPECT_EQ(p.stateChanged[i], 1);

    // While bypassed the effective state is off; enabling it again under bypass
    // keeps it off, so no state change is raised.
    clearAll(p);
    p.setEnabled(true);
    EXPECT_EQ(countViews(p.stateChanged), 0);
    // A disabled follower records the switch without a state change.
    p.setEnabled(false);
    clearAll(p);
    tree.bypass = false;
    p.followBypass();
    EXPECT_EQ(p.bypassState, 0);
    EXPECT_EQ(countViews(p.stateChanged), 0);
}

TEST(Parameter, DeprecatedEntryIsActiveOnlyWhileEnabledAndChanged)
{
    TestTree tree;
    PIntBase p(&tree, kMask, 1, TYPE_INT, "x", "key", nullptr, nullptr);
    p.setAllValues(10);
    p.setDeprecated(true, false);
    EXPECT_FALSE(p.isActiveInView(0));
    EXPECT_EQ(p.redrawNeeded[kSummaryIndex], 1);  // the display state changed

    p.setValue(11);
    EXPECT_TRUE(p.isActiveInView(0));
    p.setEnabled(false);
    EXPECT_FALSE(p.isActiveInView(0));
    p.setEnabled(true);
    // Current back at the default but the stored copy differs.
    p.storeValue64(12);
    p.setValue(10);
    EXPECT_TRUE(p.isActiveInView(0));
    // Shown anyway.
    p.setDeprecated(true, true);
    p.storeValue64(10);
    EXPECT_TRUE(p.isActiveInView(0));
    // Not available (a "hide" line) wins over everything.
    p.setGuiOverride(false, true);
    EXPECT_FALSE(p.isActiveInView(0));
    // Greyed entries store deprecation without any redraw.
    clearAll(p);
    p.setActive(false);
    EXPECT_EQ(p.takeRedraw(11), 1);
    clearAll(p);
    p.setDeprecated(false, false);
    EXPECT_EQ(countViews(p.redrawNeeded), 0);
}

TEST(Parameter, SettersReturnThemselvesAndMarkOnlyOnChange)
{
    TestTree tree;
    Parameter p(&tree, kMask, 1, TYPE_HR, "x");
    EXPECT_EQ(p.setActive(true), &p);
    EXPECT_EQ(countViews(p.redrawNeeded), 0);
    EXPECT_EQ(p.setActive(false)->setViewMode(0)->setTranslatable(true), &p);
    EXPECT_EQ(countViews(p.redrawNeeded), kClientViews);

    clearAll(p);
    p.setGuiOverride(true, false);
    EXPECT_EQ(p.changeable, 0);
    EXPECT_EQ(countViews(p.redrawNeeded), 0);
}

TEST(Parameter, TranslationMarksCaptionChangesOnlyWhenTheCaptionChanges)
{
    TestTree tree;
    tree.translations["Gain"] = "Verstärkung";
    Parameter p(&tree, kMask, 1, TYPE_HR, "Gain");
    p.translateCaptions();
    EXPECT_STREQ(p.caption(), "Verstärkung");
    EXPECT_STREQ(p.englishCaptionText(), "Gain");
    for (int i = 0; i < kViewCount; ++i) EXPECT_EQ(p.takeCaptionChange(i), 1);
    p.translateCaptions();
    EXPECT_EQ(p.takeCaptionChange(0), 0);
    // Not translatable: back to English.
    p.setTranslatable(false);
    EXPECT_STREQ(p.caption(), "Gain");
    EXPECT_EQ(p.takeCaptionChange(11), 1);
}

// Captions lie packed side by side in the tree's storage: a translation
// longer than the built caption moves to room of its own and leaves the
// neighbours' captions whole, in either direction.
TEST(Parameter, CaptionsKeepTheirNeighboursWholeAcrossTranslations)
{
    TestTree tree;
    const std::string longest(191, 'L');
    tree.translations["Gain"] = longest;
    tree.translations["Mix"] = "M";
    Parameter before(&tree, kMask, 1, TYPE_HR, "Low");
    Parameter gain(&tree, kMask, 2, TYPE_HR, "Gain");
    Parameter mix(&tree, kMask, 3, TYPE_HR, "Mix");
    Parameter after(&tree, kMask, 4, TYPE_HR, "High");
    for (int round = 0; round < 2; ++round) {
        for (Parameter* p : {&before, &gain, &mix, &after}) p->translateCaptions();
        EXPECT_EQ(std::string(gain.caption()), longest);
        EXPECT_STREQ(mix.caption(), "M");
        EXPECT_STREQ(before.caption(), "Low");
        EXPECT_STREQ(after.caption(), "High");
        EXPECT_STREQ(gain.englishCaptionText(), "Gain");
        EXPECT_STREQ(mix.englishCaptionText(), "Mix");
        EXPECT_STREQ(before.englishCaptionText(), "Low");
        EXPECT_EQ(before.takeCaptionChange(0), 0);
        // Back to English.
        for (Parameter* p : {&gain, &mix}) p->setTranslatable(false);
        EXPECT_STREQ(gain.caption(), "Gain");
        EXPECT_STREQ(mix.caption(), "Mix");
        EXPECT_STREQ(before.caption(), "Low");
        EXPECT_STREQ(after.caption(), "High");
        for (Parameter* p : {&gain, &mix}) p->setTranslatable(true);
    }
    // Without an owner a parameter keeps its caption itself.
    Parameter alone(nullptr, kMask, 5, TYPE_HR, "Alone");
    alone.translateCaptions();
    EXPECT_STREQ(alone.caption(), "Alone");
    EXPECT_EQ(alone.captionLength(), 5u);
}

TEST(LabelRecord, NamesAndMatching)
{
    LabelRecord r;
    makeLabelRecord(r, "Main", nullptr);
    EXPECT_EQ(r.count, 1);
    EXPECT_STREQ(r.writeName(), "Main");
    EXPECT_TRUE(r.matches("Main"));
    EXPECT_FALSE(r.matches(""));
    makeLabelRecord(r, "Main", "Alt");
    EXPECT_EQ(r.count, 2);
    EXPECT_STREQ(r.writeName(), "Alt");
    EXPECT_TRUE(r.matches("Main"));
    EXPECT_TRUE(r.matches("Alt"));
    std::string longName(150, 'n');
    makeLabelRecord(r, longName.c_str(), nullptr);
    EXPECT_EQ(std::string(r.name).size(), 100u);
    makeLabelRecord(r, nullptr, "ignored");
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.matches(""));
}

}  // namespace velorin
