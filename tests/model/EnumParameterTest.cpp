#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestTree.h"
#include "params/GuiStream.h"
#include "params/PEnum.h"

namespace velorin {

namespace {

struct EnumFixture : ::testing::Test {
    TestTree tree;
    OwnedOptionItem items[4] = {
        {0, "off", "Off"}, {4, "on", "On"}, {-1, "auto", "Automatic"}, {7, "hidden", "Hidden", 1, false}};
    ItemArrayList<OwnedOptionItem> list{items, 4};

    std::unique_ptr<PEnum> make(bool unknown, int32_t initial, float scale = 1.0f, int32_t id = 100)
    {
        auto e = std::make_unique<PEnum>(&tree, kMask, id, &list, unknown, scale, initial, "Mode", nullptr,
                                         nullptr, "Mode", 0);
        e->translateCaptions();
        e->recomputeViewFlags();
        for (int i = 0; i < kViewCount; ++i) e->takeChangeFlag(i);
        return e;
    }
};

}  // namespace

TEST_F(EnumFixture, HoldsTheOptionValueNotItsPosition)
{
    auto e = make(false, 4);
    EXPECT_EQ(e->value(ValueCopy::Current), 4);
    EXPECT_STREQ(e->valueText(), "On");
    EXPECT_STREQ(e->settingsValueText(0), "on");
    EXPECT_EQ(e->currentIndex(&list), 4);
    EXPECT_TRUE(e->setValue(-1));
    EXPECT_EQ(e->value(ValueCopy::Current), -1);
    EXPECT_STREQ(e->settingsValueText(0), "auto");
    EXPECT_STREQ(e->displayText(0, ValueCopy::Current), "Automatic");
    EXPECT_STREQ(e->displayText(0, ValueCopy::Default), "On");  // the default copy
    EXPECT_STREQ(e->optionText(&list, 2), "Automatic");
}

TEST_F(EnumFixture, ValueOutsideTheListFallsBackToTheDefault)
{
    auto e = make(false, 4);
    e->setValue(0);
    EXPECT_TRUE(e->setValue(2));
    EXPECT_EQ(e->value(ValueCopy::Current), 4);
    EXPECT_STREQ(e->keyText(), "");
    // The unknown value is no exception.
    e->setValue(0);
    EXPECT_TRUE(e->setValue(kEnumUnknown));
    EXPECT_EQ(e->value(ValueCopy::Current), 4);
    EXPECT_FALSE(e->inUnknownState());
    // Refused by a client outright.
    e->setValue(0);
    EXPECT_FALSE(e->setFromClient(0, 2));
    EXPECT_EQ(e->value(ValueCopy::Current), 0);
}

TEST_F(EnumFixture, UnknownValuesAreKeptWhereAdmitted)
{
    auto e = make(true, 4);
    EXPECT_TRUE(e->setFromSettingsText(0, "turbo"));
    EXPECT_EQ(e->value(ValueCopy::Current), kEnumUnknown);
    EXPECT_TRUE(e->inUnknownState());
    // Written back unchanged, shown as not detected.
    EXPECT_STREQ(e->settingsValueText(0), "turbo");
    EXPECT_STREQ(e->valueText(), "turbo (not detected)");
    EXPECT_EQ(e->currentIndex(&list), kEnumUnknown);
    // -9999 again is no change.
    EXPECT_FALSE(e->setValue(kEnumUnknown));
    // A value outside the list is held as well.
    EXPECT_TRUE(e->setValue(12));
    EXPECT_EQ(e->value(ValueCopy::Current), 12);
    EXPECT_STREQ(e->displayText(0, ValueCopy::Current), "turbo (not detected)");
    // A known key leaves the unknown state.
    EXPECT_TRUE(e->setFromSettingsText(0, "off"));
    EXPECT_FALSE(e->inUnknownState());
    EXPECT_EQ(e->value(ValueCopy::Current), 0);

    e->setFromSettingsText(0, "");
    EXPECT_STREQ(e->unknownDisplayText(), "(Last selected value unknown)");
}

TEST_F(EnumFixture, SettingsTextParsing)
{
    auto e = make(false, 4);
    EXPECT_EQ(e->parseValue("on  "), 4);
    EXPECT_EQ(e->parseValue("auto"), -1);
    EXPECT_EQ(e->parseValue("On"), kEnumUnknown);  // keys are case significant
    EXPECT_EQ(e->parseValue(" on"), kEnumUnknown);
    std::string longKey(300, 'k');
    EXPECT_EQ(e->parseValue(longKey.c_str()), kEnumUnknown);
    EXPECT_EQ(std::string(e->keyText()).size(), 255u);
    EXPECT_EQ(std::string(e->unknownDisplayText()), std::string(240, 'k') + " (not detected)");

    // Not admitting unknown values: an unknown key falls back to the default.
    e->setValue(0);
    EXPECT_TRUE(e->setFromSettingsText(0, "bogus"));
    EXPECT_EQ(e->value(ValueCopy::Current), 4);
    EXPECT_EQ(e->lastChangeKind, ValueCopy::Stored);
}

TEST_F(EnumFixture, DisplayTexts)
{
    auto e = make(false, 7);
    EXPECT_STREQ(e->valueText(), "");  // the option is not selectable

    PEnum none(&tree, kMask, 5, nullptr, false, 1.0f, 0, "N", nullptr, nullptr, "N", 0);
    EXPECT_STREQ(none.valueText(), "---");
    EXPECT_STREQ(none.displayText(0, ValueCopy::Current), "ENUM INVALID");
    EXPECT_EQ(none.currentIndex(nullptr), kEnumUnknown);

    testing::internal::CaptureStderr();
    EXPECT_STREQ(e->optionText(&list, 4), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("index is 4/4 while unknown is not active"),
              std::string::npos);
    // A position outside the list gives the unknown display text, never an
    // option past the end.
    e->parseValue("bogus");
    testing::internal::CaptureStderr();
    EXPECT_STREQ(e->optionText(&list, 9), "bogus (not detected)");
    EXPECT_STREQ(e->optionText(&list, -1), "bogus (not detected)");
    EXPECT_STREQ(e->optionText(nullptr, 0), "bogus (not detected)");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("index is -1/4 while unknown is not active"),
              std::string::npos);
}

TEST_F(EnumFixture, FloatConversionUsesTheScaleAndRoundsBothWays)
{
    auto e = make(false, 4, 10.0f);
    EXPECT_FLOAT_EQ(e->valueAsFloat(), 0.4f);
    EXPECT_TRUE(e->setFromFloat(-0.1f));  // -1 - 0.125, truncated
    EXPECT_EQ(e->value(ValueCopy::Current), -1);
    EXPECT_TRUE(e->setFromFloat(0.38f));  // 3.8 + 0.125 = 3.925 -> 3, not an option
    EXPECT_EQ(e->value(ValueCopy::Current), 4);
    EXPECT_TRUE(e->setFromFloat(0.0f));
    EXPECT_EQ(e->value(ValueCopy::Current), 0);
}

TEST_F(EnumFixture, OptionListChangeReappliesTheKey)
{
    auto e = make(false, 4);
    OwnedOptionItem other[] = {{40, "on", "On"}, {50, "off", "Off"}};
    ItemArrayList<OwnedOptionItem> otherList(other, 2);
    e->setOptionList(&otherList);
    EXPECT_EQ(e->value(ValueCopy::Current), 40);
    EXPECT_TRUE(e->takeListChange(3));
    EXPECT_FALSE(e->takeListChange(3));
    EXPECT_TRUE(e->hasListChange(4));
    EXPECT_EQ(e->valueChanged[0], 1);
    // The same list again does nothing.
    e->takeListChange(4);
    e->setOptionList(&otherList);
    EXPECT_FALSE(e->hasListChange(4));
}

TEST_F(EnumFixture, MissingValueIsReported)
{
    auto e = make(false, 4);
    OwnedOptionItem other[] = {{1, "a", "A"}};
    ItemArrayList<OwnedOptionItem> otherList(other, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(e->currentIndex(&otherList), kEnumUnknown);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Enum ID_100 index is 1/1 while unknown is not active\n");

    // The reset commands stay silent.
    auto reset = make(false, 4, 1.0f, kEnumActionResetId);
    testing::internal::CaptureStderr();
    reset->currentIndex(&otherList);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(EnumFixture, ClientChoiceShowsTheWarningDialog)
{
    auto e = make(false, 4);
    e->confirmDialogId = 10830;
    EXPECT_TRUE(e->setFromClient(2, 0));
    ASSERT_EQ(tree.dialogs.size(), 1u);
    EXPECT_EQ(tree.dialogs[0].id, 10830);
    EXPECT_EQ(tree.dialogs[0].view, 2);
    EXPECT_EQ(tree.saveRequests, 1);
    EXPECT_TRUE(tree.resetActions.empty());
}

TEST_F(EnumFixture, ResetCommandRunsOnEveryChoice)
{
    auto e = make(false, -9999, 1.0f, kEnumActionResetWebId);
    // Built with "nothing selected": the reset command keeps -9999.
    EXPECT_EQ(e->value(ValueCopy::Current), kEnumUnknown);
    EXPECT_TRUE(e->setFromClient(1, 4));
    EXPECT_FALSE(e->setFromClient(1, 4));
    ASSERT_EQ(tree.resetActions.size(), 2u);
    EXPECT_EQ(tree.resetActions[1].id, 4);
    EXPECT_EQ(tree.resetActions[1].view, 1);
    // A value outside the list leaves it alone.
    e->selectValue(2);
    EXPECT_EQ(e->value(ValueCopy::Current), 4);
}

TEST_F(EnumFixture, StreamRecordListsTheOptions)
{
    auto e = make(true, 4);
    e->setFromSettingsText(0, "zz");
    std::vector<uint16_t> words(256);
    GuiStream s;
    s.words = words.data();
    s.capacity = words.size();
    s.fullRefresh = 1;
    e->writeGuiUpdate(s);
    size_t i = 0;
    EXPECT_EQ(words[i++], 0xD8F1);  // -9999 low word
    EXPECT_EQ(words[i++], 0xFFFF);
    EXPECT_EQ(words[i++], 5);  // four options and the unknown entry
    // First option: value 0, level 0, selectable 1, "Off".
    EXPECT_EQ(words[i++], 0);
    EXPECT_EQ(words[i++], 0);
    EXPECT_EQ(words[i++], 0);
    EXPECT_EQ(words[i++], 1);
    EXPECT_EQ(words[i++], 3);
    EXPECT_EQ(words[i++], 0x4F66);
    EXPECT_EQ(words[i++], 0x6600);

    GuiStream shortRecord;
    shortRecord.words = words.data();
    shortRecord.capacity = words.size();
    e->writeGuiUpdate(shortRecord);
    EXPECT_EQ(shortRecord.index, 2u);
}

}  // namespace velorin
