#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestTree.h"
#include "params/ValueParameter.h"

namespace velorin {

namespace {

void clearFlags(Parameter& p)
{
    for (int i = 0; i < kViewCount; ++i) {
        p.takeChangeFlag(i);
        p.takeRedraw(i);
        p.takeEditabilityChange(i);
    }
}

struct IntFixture : ::testing::Test {
    TestTree tree;
    PIntBase p{&tree, kMask, 7, TYPE_INT, "Level", "Lvl", nullptr, nullptr};
    void SetUp() override
    {
        p.setAllValues(10);
        p.recomputeViewFlags();
        clearFlags(p);
    }
};

}  // namespace

TEST_F(IntFixture, ValueCopiesByNumber)
{
    p.initValue(30);     // reference, copies 3 and 4
    p.storeValue64(20);  // stored, copy 2
    p.setValue(50);      // current, copy 5
    EXPECT_EQ(p.value(ValueCopy::Default), 10);
    EXPECT_EQ(p.value(ValueCopy::DefaultOnly), 10);
    EXPECT_EQ(p.value(ValueCopy::Stored), 20);
    EXPECT_EQ(p.value(ValueCopy::Reference), 30);
    EXPECT_EQ(p.value(ValueCopy::ReferenceIfDifferent), 30);
    EXPECT_EQ(p.value(ValueCopy::Current), 50);
    EXPECT_EQ(p.value(static_cast<ValueCopy>(9)), 50);  // numbers above 5 read the current value
    EXPECT_STREQ(p.displayText(0, ValueCopy::Stored), "20");
    EXPECT_EQ(p.resetWhenHidden, 1);
}

TEST_F(IntFixture, SetValueMarksEveryViewOnce)
{
    EXPECT_TRUE(p.setValue(11));
    EXPECT_EQ(countViews(p.valueChanged), kClientViews);
    EXPECT_EQ(p.valueChanged[kSummaryIndex], 1);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Current);
    clearFlags(p);
    EXPECT_FALSE(p.setValue(11));
    EXPECT_EQ(countViews(p.valueChanged), 0);
    // Each view consumes its own byte.
    p.setValue(12);
    EXPECT_EQ(p.takeChangeFlag(2), 1);
    EXPECT_EQ(p.takeChangeFlag(2), 0);
    EXPECT_EQ(p.takeChangeFlag(3), 1);
}

TEST_F(IntFixture, BlockedEntryRefusesEveryChange)
{
    p.setGuiOverride(true, false);
    EXPECT_EQ(p.editabilityChanged[kSummaryIndex], 1);
    EXPECT_FALSE(p.setValue(11));
    p.setValue(11);
    EXPECT_FALSE(p.resetTo(0, ValueCopy::Default, true));
    EXPECT_FALSE(p.setFromClient(0, 12));
    EXPECT_EQ(p.value(ValueCopy::Current), 10);
    EXPECT_EQ(tree.saveRequests, 0);
}

TEST_F(IntFixture, ResetToReferenceEqualToDefault)
{
    p.setValue(15);
    EXPECT_FALSE(p.resetTo(0, ValueCopy::ReferenceIfDifferent, true));
    EXPECT_EQ(p.lastChangeKind, ValueCopy::ReferenceIfDifferent);
    EXPECT_EQ(p.value(ValueCopy::Current), 15);
    EXPECT_EQ(p.value(ValueCopy::Stored), 10);
}

TEST_F(IntFixture, ResetsMoveTheRightCopies)
{
    p.initValue(30);
    p.setFromSettingsText(0, "20");  // stored and current 20
    p.setValue(25);

    // Copy 1: current to default, stored stays.
    EXPECT_TRUE(p.resetTo(3, ValueCopy::DefaultOnly, true));
    EXPECT_EQ(p.value(ValueCopy::Current), 10);
    EXPECT_EQ(p.value(ValueCopy::Stored), 20);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::DefaultOnly);
    EXPECT_FALSE(p.isAtDefault());  // the stored copy still differs
    EXPECT_EQ(tree.saveRequests, 1);

    // Copy 2: back to the stored value.
    EXPECT_TRUE(p.resetTo(3, ValueCopy::Stored, true));
    EXPECT_EQ(p.value(ValueCopy::Current), 20);

    // Copy 4 with a reference that differs from the default acts as copy 3.
    EXPECT_TRUE(p.resetTo(3, ValueCopy::ReferenceIfDifferent, true));
    EXPECT_EQ(p.value(ValueCopy::Stored), 30);
    EXPECT_EQ(p.value(ValueCopy::Current), 30);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::ReferenceIfDifferent);
    EXPECT_TRUE(p.isUnchangedFrom(ValueCopy::Reference));

    // Copy 0: stored and current to the default.
    EXPECT_TRUE(p.resetTo(3, ValueCopy::Default, true));
    EXPECT_EQ(p.value(ValueCopy::Stored), 10);
    EXPECT_EQ(p.value(ValueCopy::Current), 10);
    EXPECT_TRUE(p.isAtDefault());

    // Without notify the model hears nothing and the call reports false.
    int saves = tree.saveRequests;
    p.setValue(40);
    EXPECT_FALSE(p.resetTo(3, ValueCopy::Stored, false));
    EXPECT_EQ(p.value(ValueCopy::Current), 10);
    EXPECT_EQ(tree.saveRequests, saves);

    // Save mode 0 refuses resets.
    p.setValue(40);
    p.setSaveMode(0);
    EXPECT_FALSE(p.resetTo(3, ValueCopy::Default, true));
    EXPECT_EQ(p.value(ValueCopy::Current), 40);
}

TEST_F(IntFixture, SaveModeBits)
{
    struct {
        int mode;
        bool saveKind;
        bool revert;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
    for (auto c : cases) {
        p.setSaveMode(c.mode);
        EXPECT_EQ(p.resetsWithSaveKind(), c.saveKind) << c.mode;
        EXPECT_EQ(p.mayRevertToStored(), c.revert) << c.mode;
    }
}

TEST_F(IntFixture, SettingsTextMovesCurrentAndStored)
{
    EXPECT_FALSE(p.setFromSettingsText(0, "10"));
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Stored);
    EXPECT_TRUE(p.isUnchangedFrom(ValueCopy::Stored));
    EXPECT_EQ(countViews(p.valueChanged), 0);

    EXPECT_TRUE(p.setFromSettingsText(0, "12"));
    EXPECT_EQ(p.value(ValueCopy::Current), 12);
    EXPECT_EQ(p.value(ValueCopy::Stored), 12);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Stored);
    EXPECT_TRUE(p.isUnchangedFrom(ValueCopy::Stored));

    // A client change makes a revert possible.
    p.setValue(14);
    EXPECT_FALSE(p.isUnchangedFrom(ValueCopy::Stored));

    // Settings text of the current value with a different stored copy: the
    // views are marked without the reason byte.
    clearFlags(p);
    EXPECT_FALSE(p.setFromSettingsText(0, "14"));
    EXPECT_EQ(p.value(ValueCopy::Stored), 14);
    EXPECT_EQ(countViews(p.valueChanged), kClientViews);
    EXPECT_EQ(p.valueChanged[kSummaryIndex], 0);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Stored);
}

TEST_F(IntFixture, IsUnchangedFromFollowsTheLastReset)
{
    p.initValue(30);
    p.setValue(30);
    EXPECT_TRUE(p.isUnchangedFrom(ValueCopy::Reference));  // equal values
    EXPECT_FALSE(p.isUnchangedFrom(ValueCopy::Default));   // last change was a value set
    p.resetTo(0, ValueCopy::Default, false);
    EXPECT_TRUE(p.isUnchangedFrom(ValueCopy::Default));
    EXPECT_TRUE(p.isUnchangedFrom(ValueCopy::DefaultOnly));  // copy 0 holds the same value as copy 1
}

TEST_F(IntFixture, ClientChangesShowTheConfirmationAndRequestASave)
{
    p.confirmDialogId = 13202;
    EXPECT_TRUE(p.setFromClient(4, 33));
    ASSERT_EQ(tree.dialogs.size(), 1u);
    EXPECT_EQ(tree.dialogs[0].id, 13202);
    EXPECT_EQ(tree.dialogs[0].view, 4);
    EXPECT_TRUE(tree.dialogs[0].shown);
    EXPECT_EQ(tree.updatePending, 1);
    EXPECT_EQ(tree.saveRequests, 1);
    // No change, no request.
    EXPECT_FALSE(p.setFromClient(4, 33));
    EXPECT_EQ(tree.saveRequests, 1);
}

TEST_F(IntFixture, ClientTextOnlyWhereEditable)
{
    for (int v = 0; v < 12; ++v) tree.editMask[v] = v == 2 ? 0x8u : 0x1u;
    p.recomputeViewFlags();
    EXPECT_TRUE(p.isEditableInView(2));
    EXPECT_FALSE(p.isEditableInView(3));
    EXPECT_TRUE(p.isEditableInView(-1));
    EXPECT_EQ(p.takeEditabilityChange(3), 1);  // view 3 lost its editability
    EXPECT_EQ(p.takeEditabilityChange(2), 0);

    p.setFromClientText(3, "77");
    EXPECT_EQ(p.value(ValueCopy::Current), 10);
    p.setFromClientText(2, "77");
    EXPECT_EQ(p.value(ValueCopy::Current), 77);
    p.setFromClientText(-1, "78");
    EXPECT_EQ(p.value(ValueCopy::Current), 78);
    p.setFromClientText(2, nullptr);
    EXPECT_EQ(p.value(ValueCopy::Current), 78);

    p.setEditable(false);
    EXPECT_EQ(p.editabilityChanged[kSummaryIndex], 1);
    EXPECT_FALSE(p.isEditableInView(2));
    p.setFromClientText(2, "79");
    EXPECT_EQ(p.value(ValueCopy::Current), 78);
}

TEST_F(IntFixture, HiddenEntryFallsBackToItsDefault)
{
    p.initValue(30);
    p.setValue(30);
    EXPECT_FALSE(p.resetIfHidden());  // enabled
    p.setEnabled(false);
    EXPECT_TRUE(p.resetIfHidden());
    EXPECT_EQ(p.value(ValueCopy::Current), 10);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::DefaultOnly);
    // Not holding the reference value: nothing.
    p.setValue(31);
    EXPECT_FALSE(p.resetIfHidden());
    EXPECT_EQ(p.value(ValueCopy::Current), 31);
}

TEST_F(IntFixture, LoadingAndSavingFlags)
{
    EXPECT_TRUE(p.loadsFromSettings(false));
    p.setLoadsFromSettings(false);
    EXPECT_FALSE(p.loadsFromSettings(true));
    p.setLoadsFromSettingsConditional(true);
    EXPECT_FALSE(p.loadsFromSettings(false));
    EXPECT_TRUE(p.loadsFromSettings(true));
    EXPECT_TRUE(p.loadsFromSettingsInView(true, 0));
    p.setEditable(false);
    // Restored by a full file alone (a key no client edits): still loaded
    // there, never from a preset; an entry presets load needs the edit right.
    EXPECT_TRUE(p.loadsFromSettingsInView(true, 0));
    EXPECT_FALSE(p.loadsFromSettingsInView(false, 0));
    p.setLoadsFromSettings(true);
    EXPECT_FALSE(p.loadsFromSettingsInView(true, 0));
    p.setLoadsFromSettings(false);

    EXPECT_TRUE(p.isOptionalInSave());
    p.setStoredInSettings(false);
    EXPECT_FALSE(p.isSaved());
    EXPECT_FALSE(p.isOptionalInSave());
    EXPECT_FALSE(p.isSavedInView(-1));
    EXPECT_STREQ(p.shortKey(), "Lvl");
    EXPECT_EQ(p.settingsEntryCount(), 1);
}

TEST_F(IntFixture, SetFromFloatKeepsTheLastChangeKindWhenNothingMoves)
{
    p.setFromSettingsText(0, "10");
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Stored);
    EXPECT_FALSE(p.setFromFloat(10.0f));
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Stored);
    EXPECT_TRUE(p.setFromFloat(11.0f));
    EXPECT_EQ(p.value(ValueCopy::Current), 11);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Current);
}

TEST(ValueFamilies, IntegerFloatConversion)
{
    // scale * x + 0.125, truncated, limited unless maximum -1 and minimum 0.
    struct {
        float x;
        int64_t scale, lo, hi, expected;
    } cases[] = {
        {0.28f, 10, 0, 100, 2},  // 2.8 + 0.125 = 2.925
        {0.29f, 10, 0, 100, 3},  // 2.9 + 0.125 = 3.025
        {0.3f, 10, 0, 100, 3},  {20.0f, 10, 0, 100, 100},
        {-1.0f, 10, 0, 100, 0}, {1e6f, 10, 0, -1, 10000000},  // no limits
        {-5.0f, 1, 0, -1, -4},                                // truncation toward zero of -4.875
        {0.5f, 4, 5, 9, 5},
    };
    for (auto c : cases) EXPECT_EQ(IntFamily::fromFloat(c.x, c.scale, c.lo, c.hi), c.expected) << c.x;
    EXPECT_FLOAT_EQ(IntFamily::toFloat(5, 10), 0.5f);
}

TEST(ValueFamilies, EnumFloatConversionRoundsTowardTheNearest)
{
    struct {
        float x;
        float scale;
        int32_t expected;
    } cases[] = {
        {2.88f, 1.0f, 3}, {2.8f, 1.0f, 2},    {-2.9f, 1.0f, -3}, {-2.8f, 1.0f, -2},
        {0.3f, 10.0f, 3}, {-0.3f, 10.0f, -3}, {0.0f, 1.0f, 0},
    };
    for (auto c : cases) EXPECT_EQ(EnumFamily::fromFloat(c.x, c.scale), c.expected) << c.x;
    EXPECT_FLOAT_EQ(EnumFamily::toFloat(3, 10.0f), 0.3f);
}

TEST(ValueFamilies, BooleanThreshold)
{
    EXPECT_FALSE(BoolFamily::fromFloat(0.49f));
    EXPECT_TRUE(BoolFamily::fromFloat(0.5f));
    EXPECT_TRUE(BoolFamily::parse("2"));
    EXPECT_FALSE(BoolFamily::parse("0"));
    EXPECT_FALSE(BoolFamily::parse("x"));

    TestTree tree;
    PBoolBase b(&tree, kMask, 1, TYPE_BOOL, "On", "On", nullptr, nullptr);
    EXPECT_STREQ(b.valueText(), "NO");
    EXPECT_TRUE(b.setFromFloat(0.5f));
    EXPECT_STREQ(b.valueText(), "YES");
    EXPECT_FLOAT_EQ(b.valueAsFloat(), 1.0f);
    EXPECT_TRUE(b.setFromFloat(0.49f));
    EXPECT_FLOAT_EQ(b.valueAsFloat(), 0.0f);
}

TEST(ValueFamilies, TextCopiesAreSeparateBuffers)
{
    TestTree tree;
    PTextBase t(&tree, kMask, 1, TYPE_DISPLAYTEXT, "Name", "Nm", nullptr, nullptr);
    t.currentValue_.resize(8);
    t.defaultValue_.resize(8);
    t.referenceValue_.resize(8);
    t.storedValue_.resize(8);
    t.setAllValues("abc");
    EXPECT_TRUE(t.setValue("hello world"));
    EXPECT_STREQ(t.value(ValueCopy::Current), "hello wo");
    EXPECT_STREQ(t.value(ValueCopy::Default), "abc");
    EXPECT_FALSE(t.setValue("hello wo"));
    EXPECT_TRUE(t.setFromSettingsText(0, "xyz"));
    EXPECT_STREQ(t.value(ValueCopy::Stored), "xyz");
    EXPECT_TRUE(t.resetTo(0, ValueCopy::DefaultOnly, false) == false);
    EXPECT_STREQ(t.value(ValueCopy::Current), "abc");
    EXPECT_STREQ(t.value(ValueCopy::Stored), "xyz");
}

TEST(ValueFamilies, Utf8AwareTextCopy)
{
    char buf[8];
    EXPECT_EQ(copyTextBounded(buf, 4, "abcde"), 4u);
    EXPECT_STREQ(buf, "abcd");
    // Two ASCII letters and a two-byte letter: the sequence would reach the
    // maximum length of 3.
    EXPECT_EQ(copyTextBounded(buf, 3, "ab\xc3\xa9"), 2u);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(copyTextBounded(buf, 4, "ab\xc3\xa9"), 4u);
    EXPECT_STREQ(buf, "ab\xc3\xa9");
    EXPECT_EQ(copyTextBounded(buf, 3, "a\xe2\x82\xac"), 1u);  // the euro sign needs 3 bytes
    EXPECT_EQ(copyTextBounded(buf, 4, "a\xe2\x82\xac"), 4u);
    EXPECT_EQ(copyTextBounded(buf, 5, nullptr), 0u);
    EXPECT_EQ(buf[5], 0);
}

TEST(ValueFamilies, SettingsKeyIsCutToEightCharacters)
{
    TestTree tree;
    testing::internal::CaptureStderr();
    PIntBase p(&tree, kMask, 1, TYPE_INT, "x", "TooLongKey", nullptr, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "TooLongKey\n");
    EXPECT_STREQ(p.shortKey(), "TooLongK");

    LabelRecord section, label;
    makeLabelRecord(section, "Main", "Alt");
    makeLabelRecord(label, "Gain", nullptr);
    PIntBase q(&tree, kMask, 2, TYPE_INT, "y", "Gn", &section, &label);
    EXPECT_STREQ(q.settingsSectionName(), "Alt");
    EXPECT_STREQ(q.settingsKey(0), "Gain");
    EXPECT_TRUE(q.settingsSectionLabel()->matches("Main"));
}

}  // namespace velorin
