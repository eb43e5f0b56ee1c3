#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "ModelTestSupport.h"
#include "TestTree.h"
#include "dsp/ParametricEqState.h"
#include "params/JsonText.h"
#include "params/ValueParameter.h"
#include "settings/SettingsTree.h"

namespace velorin {

using namespace modeltest;

namespace {

// Values with at most seven decimals, so that their settings text reads back
// exactly: quarter steps plus multiples of 1/128.
float pointValue(int i, float offset)
{
    return static_cast<float>((i * 7) % 37 - 18) * 0.25f + static_cast<float>(i % 5) / 128.0f + offset;
}

void fillCurve(ParametricEq& eq, float offset)
{
    for (int i = 0; i < kPeqPoints; ++i) eq.setCurvePoint(i, pointValue(i, offset));
}

bool samePoints(const ParametricEq* a, const ParametricEq& b)
{
    return std::memcmp(a->curve(), b.curve(), sizeof b.curve()) == 0;
}

void clearFlags(Parameter& p)
{
    for (int i = 0; i < kViewCount; ++i) {
        p.takeChangeFlag(i);
        p.takeRedraw(i);
    }
}

int changedViews(const Parameter& p)
{
    int n = 0;
    for (int v = 0; v < kClientViews; ++v) n += p.valueChanged[v];
    return n;
}

// A curve setting bound to a record with its own band settings, display
// range 60 and mode byte 1 (the phase equaliser's).
struct CurveFixture : ::testing::Test {
    TestTree tree;
    LabelRecord section = makeLabel("Equalizer");
    LabelRecord label = makeLabel("PEQ");
    ParametricEq bound;
    PCurveBase p{&tree, kMask, 4100, TYPE_PEQ, "PEQ", "EqPeq", &section, &label};

    void SetUp() override
    {
        fillCurve(bound, 0.0f);
        bound.setCarriedValue(60);
        PeqState::carriedFlag(bound) = 1;
        PeqState::ownSettings(bound).gain[3] = 4.5f;
        p.setAllValues(&bound);
        p.recomputeViewFlags();
        clearFlags(p);
    }
};

}  // namespace

TEST_F(CurveFixture, EachCopyIsARecordOfItsOwn)
{
    const ParametricEq* copies[] = {p.value(ValueCopy::Default), p.value(ValueCopy::Stored),
                                    p.value(ValueCopy::Reference), p.value(ValueCopy::Current)};
    std::set<const ParametricEq*> distinct(std::begin(copies), std::end(copies));
    distinct.insert(&bound);
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(p.value(ValueCopy::Default), p.value(ValueCopy::DefaultOnly));
    EXPECT_EQ(p.value(ValueCopy::Reference), p.value(ValueCopy::ReferenceIfDifferent));
    for (const ParametricEq* c : copies) {
        EXPECT_TRUE(samePoints(c, bound));
        EXPECT_EQ(c->carriedValue(), 60);
        EXPECT_EQ(c->carriedFlag(), 1);
        // Band settings owned by the bound record are copied, not pointed at.
        EXPECT_NE(c->bandSettings(), &PeqState::ownSettings(bound));
        EXPECT_EQ(c->bandSettings()->gain[3], 4.5f);
    }

    // Changing the bound record or the current curve leaves every other copy.
    bound.setCurvePoint(10, 99.0f);
    ParametricEq edited = bound;
    edited.setCurvePoint(20, -7.0f);
    ASSERT_TRUE(p.setValue(&edited));
    EXPECT_EQ(p.value(ValueCopy::Current)->curve()[20], -7.0f);
    EXPECT_EQ(p.value(ValueCopy::Current)->curve()[10], 99.0f);
    for (ValueCopy copy : {ValueCopy::Default, ValueCopy::Stored, ValueCopy::Reference}) {
        EXPECT_EQ(p.value(copy)->curve()[10], pointValue(10, 0.0f)) << static_cast<int>(copy);
        EXPECT_EQ(p.value(copy)->curve()[20], pointValue(20, 0.0f)) << static_cast<int>(copy);
    }
    EXPECT_FALSE(p.isAtDefault());
}

TEST_F(CurveFixture, SettingACurveCountsEveryChangedPoint)
{
    const ParametricEq* current = p.value(ValueCopy::Current);
    const int counter = current->changeCounter();

    // An equal curve changes nothing and marks nothing, whatever its header.
    ParametricEq equal;
    fillCurve(equal, 0.0f);
    PeqState::changeCounter(equal) = 1000;
    EXPECT_FALSE(p.setValue(&equal));
    EXPECT_EQ(current->changeCounter(), counter);
    EXPECT_EQ(changedViews(p), 0);
    EXPECT_EQ(p.valueChanged[kSummaryIndex], 0);

    // Three points differ: three counts, every view marked.
    ParametricEq other = equal;
    other.setCurvePoint(0, other.curve()[0] + 1.0f);
    other.setCurvePoint(128, 12.0f);
    other.setCurvePoint(255, other.curve()[255] - 0.5f);
    other.setCarriedValue(9);
    PeqState::carriedFlag(other) = 0;
    EXPECT_TRUE(p.setValue(&other));
    EXPECT_EQ(current->changeCounter(), counter + 3);
    EXPECT_EQ(changedViews(p), kClientViews);
    EXPECT_EQ(p.valueChanged[kSummaryIndex], 1);
    EXPECT_EQ(p.lastChangeKind, kChangeKindValueSet);
    EXPECT_TRUE(samePoints(current, other));
    // Display range and mode byte are the curve's own.
    EXPECT_EQ(current->carriedValue(), 60);
    EXPECT_EQ(current->carriedFlag(), 1);

    // Setting it again counts nothing.
    clearFlags(p);
    EXPECT_FALSE(p.setValue(&other));
    EXPECT_EQ(current->changeCounter(), counter + 3);
    EXPECT_EQ(changedViews(p), 0);

    // A blocked entry refuses.
    p.setGuiOverride(true, false);
    EXPECT_FALSE(p.setValue(&equal));
    EXPECT_FALSE(p.setFromClient(0, &equal));
    EXPECT_TRUE(samePoints(current, other));
}

TEST_F(CurveFixture, ResetsToEachCopy)
{
    ParametricEq reference;
    fillCurve(reference, 3.0f);
    p.initValue(&reference);
    EXPECT_EQ(p.resetWhenHidden, 1);
    ASSERT_TRUE(p.setFromSettingsText(5, "2.5"));  // stored and current
    ParametricEq client;
    fillCurve(client, -1.0f);
    ASSERT_TRUE(p.setFromClient(0, &client));
    EXPECT_EQ(tree.saveRequests, 1);

    // Copy 1: the default, the stored curve stays.
    const int counter = p.value(ValueCopy::Current)->changeCounter();
    EXPECT_TRUE(p.resetTo(0, ValueCopy::DefaultOnly, true));
    EXPECT_TRUE(samePoints(p.value(ValueCopy::Current), bound));
    EXPECT_GT(p.value(ValueCopy::Current)->changeCounter(), counter);
    EXPECT_EQ(p.value(ValueCopy::Stored)->curve()[5], 2.5f);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::DefaultOnly);
    EXPECT_EQ(tree.saveRequests, 2);

    // Copy 2: back to the stored curve.
    EXPECT_TRUE(p.resetTo(0, ValueCopy::Stored, true));
    EXPECT_EQ(p.value(ValueCopy::Current)->curve()[5], 2.5f);
    EXPECT_EQ(p.value(ValueCopy::Current)->curve()[6], pointValue(6, 0.0f));

    // Copy 4 with a reference unlike the default acts as copy 3: stored and
    // current become the reference.
    EXPECT_TRUE(p.resetTo(0, ValueCopy::ReferenceIfDifferent, true));
    EXPECT_TRUE(samePoints(p.value(ValueCopy::Stored), reference));
    EXPECT_TRUE(samePoints(p.value(ValueCopy::Current), reference));
    EXPECT_TRUE(p.isUnchangedFrom(ValueCopy::Reference));
    EXPECT_NE(p.value(ValueCopy::Stored), p.value(ValueCopy::Reference));

    // Copy 0: stored and current back to the default.
    p.setValue(&client);
    EXPECT_TRUE(p.resetTo(0, ValueCopy::Default, true));
    EXPECT_TRUE(samePoints(p.value(ValueCopy::Stored), bound));
    EXPECT_TRUE(samePoints(p.value(ValueCopy::Current), bound));
    EXPECT_TRUE(p.isAtDefault());
    EXPECT_TRUE(samePoints(p.value(ValueCopy::Reference), reference));  // the reference stays

    // Resetting to the curve it already holds reports nothing.
    EXPECT_FALSE(p.resetTo(0, ValueCopy::Default, true));

    // Save mode 0 refuses.
    p.setValue(&client);
    p.setSaveMode(0);
    EXPECT_FALSE(p.resetTo(0, ValueCopy::Default, true));
    EXPECT_TRUE(samePoints(p.value(ValueCopy::Current), client));
}

TEST_F(CurveFixture, ReferenceEqualToDefaultIsNoReset)
{
    EXPECT_FALSE(p.setValue(nullptr));
    ParametricEq client;
    fillCurve(client, 1.0f);
    p.setValue(&client);
    EXPECT_FALSE(p.resetTo(0, ValueCopy::ReferenceIfDifferent, true));
    EXPECT_EQ(p.lastChangeKind, ValueCopy::ReferenceIfDifferent);
    EXPECT_TRUE(samePoints(p.value(ValueCopy::Current), client));
}

TEST_F(CurveFixture, HasNoDisplayTextNoFloatAndNoClientText)
{
    EXPECT_STREQ(p.displayText(0, ValueCopy::Current), "");
    EXPECT_STREQ(p.displayText(-1, ValueCopy::Default), "");
    EXPECT_STREQ(p.valueText(), "");

    char buffer[256] = "{";
    JsonReply reply{buffer, sizeof buffer, 0};
    p.writeJson(reply);
    EXPECT_STREQ(buffer, "{, \"value_text\": \"\"");

    const int counter = p.value(ValueCopy::Current)->changeCounter();
    p.setFromClientText(0, "1.5");
    EXPECT_FALSE(p.setFromFloat(2.0f));
    EXPECT_EQ(p.value(ValueCopy::Current)->changeCounter(), counter);
    EXPECT_TRUE(samePoints(p.value(ValueCopy::Current), bound));
    EXPECT_EQ(tree.saveRequests, 0);
    EXPECT_EQ(changedViews(p), 0);
}

TEST_F(CurveFixture, ElementNamesAndTexts)
{
    EXPECT_EQ(p.settingsEntryCount(), kPeqPoints);
    EXPECT_EQ(p.valueCount(), kPeqPoints);
    struct {
        int element;
        const char* name;
    } names[] = {
        {0, "PEQ 10 Hz"}, {1, "PEQ 10 Hz"}, {128, "PEQ 490 Hz"}, {212, "PEQ 6298 Hz"}, {255, "PEQ 23281 Hz"}};
    for (auto n : names) EXPECT_STREQ(p.settingsKey(n.element), n.name) << n.element;
    EXPECT_STREQ(p.settingsKey(256), "");
    EXPECT_STREQ(p.settingsKey(-1), "");

    std::set<std::string> distinct;
    for (int i = 0; i < kPeqPoints; ++i) distinct.insert(p.settingsKey(i));
    EXPECT_EQ(distinct.size(), 240u);

    // Element 212 also answers to its older name; no other element has one.
    const LabelRecord* alias = p.settingsKeyLabel(212);
    EXPECT_EQ(alias->count, 2);
    EXPECT_STREQ(alias->name, "PEQ 6298 Hz");
    EXPECT_STREQ(alias->alternativeName, "PEQ 6299 Hz");
    const LabelRecord* plain = p.settingsKeyLabel(211);
    EXPECT_EQ(plain->count, 1);
    EXPECT_STREQ(plain->name, "PEQ 6110 Hz");

    struct {
        float value;
        const char* text;
    } texts[] = {{0.0f, "0"},     {-0.0f, "-0"},       {2.0f, "2"},
                 {-1.5f, "-1.5"}, {0.1f, "0.1"},       {0.0078125f, "0.0078125"},
                 {1e-9f, "0"},    {-12.25f, "-12.25"}, {100.0f, "100"}};
    for (auto t : texts) {
        char text[64];
        curvePointText(text, sizeof text, t.value);
        EXPECT_STREQ(text, t.text) << t.value;
    }
    ParametricEq c;
    fillCurve(c, 0.0f);
    c.setCurvePoint(7, -12.25f);
    p.setValue(&c);
    EXPECT_STREQ(p.settingsValueText(7), "-12.25");
    EXPECT_STREQ(p.settingsValueText(8), "0.2734375");  // pointValue(8, 0)
}

// Element names are snprintf's "%s %d Hz", cut at the capacity alike.
TEST(CurveElementName, IsTheTextOfTheFormat)
{
    const std::string longLabel(120, 'L');
    const char* labels[] = {"PEQ", "", nullptr, "Equalizer curve", longLabel.c_str()};
    const size_t capacities[] = {1, 2, 4, 5, 8, 9, 12, 64, 200};
    for (const char* label : labels) {
        for (const size_t capacity : capacities) {
            for (const int count : {0, 1, 7, 256}) {
                for (int i = -2; i <= count + 1; ++i) {
                    SCOPED_TRACE(testing::Message() << (label ? label : "(null)") << " " << capacity << " "
                                                    << i << "/" << count);
                    std::string expected(capacity + 1, '#');
                    std::snprintf(expected.data(), capacity, "%s %d Hz", label != nullptr ? label : "",
                                  curveElementFrequency(i, count));
                    std::string name(capacity + 1, '#');
                    curveElementName(name.data(), capacity, label, i, count);
                    EXPECT_EQ(name, expected);
                }
            }
        }
    }
}

TEST_F(CurveFixture, ReadingOnePointMovesCurrentAndStored)
{
    ParametricEq* current = const_cast<ParametricEq*>(p.value(ValueCopy::Current));
    const int counter = current->changeCounter();

    // An empty text changes nothing, not even the last change.
    p.lastChangeKind = kChangeKindValueSet;
    EXPECT_FALSE(p.setFromSettingsText(3, ""));
    EXPECT_EQ(p.lastChangeKind, kChangeKindValueSet);

    // A new value: current and stored, one count.
    EXPECT_TRUE(p.setFromSettingsText(3, "-4.75"));
    EXPECT_EQ(current->curve()[3], -4.75f);
    EXPECT_EQ(p.value(ValueCopy::Stored)->curve()[3], -4.75f);
    EXPECT_EQ(current->changeCounter(), counter + 1);
    EXPECT_EQ(changedViews(p), kClientViews);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Stored);

    // The value it already holds: nothing stored, still a load.
    clearFlags(p);
    EXPECT_FALSE(p.setFromSettingsText(3, "-4.75"));
    EXPECT_EQ(changedViews(p), 0);
    EXPECT_EQ(p.lastChangeKind, ValueCopy::Stored);
    EXPECT_TRUE(p.isUnchangedFrom(ValueCopy::Stored));

    // The current point already holds it but the stored one does not: only
    // the stored point moves, without a count.
    current->setCurvePoint(4, 8.0f);
    EXPECT_TRUE(p.setFromSettingsText(4, "8"));
    EXPECT_EQ(p.value(ValueCopy::Stored)->curve()[4], 8.0f);
    EXPECT_EQ(current->changeCounter(), counter + 1);
    EXPECT_EQ(changedViews(p), kClientViews);

    // No element of that number.
    EXPECT_FALSE(p.setFromSettingsText(256, "1"));
    EXPECT_FALSE(p.setFromSettingsText(-1, "1"));
}

namespace {

// A curve among other settings of a ParSet, written and read through the
// settings tree.
class CurveSettingsTree : public ::testing::Test {
protected:
    CurveSettingsTree()
    {
        TreeBuilder b(*fixture.parSet);
        gain = b.floatValue(4000, "Gain", 1.5f, "Equalizer");
        LabelRecord s = makeLabel("Equalizer");
        LabelRecord k = makeLabel("PEQ");
        fillCurve(bound, 0.0f);
        curve = b.add(new PCurveBase(fixture.parSet, kViewMask, 4001, TYPE_PEQ, "PEQ", "EqPeq", &s, &k));
        curve->setAllValues(&bound);
        b.finish();
    }

    ModelFixture fixture;
    ParametricEq bound;
    PFloatBase* gain;
    PCurveBase* curve;
};

}  // namespace

TEST_F(CurveSettingsTree, A256PointCurveSurvivesItsSettingsText)
{
    ParametricEq written;
    fillCurve(written, 0.5f);
    for (int i = 0; i < kPeqPoints; ++i)
        written.setCurvePoint(i, written.curve()[i] + static_cast<float>(i) * 0.0625f);
    ASSERT_TRUE(curve->setValue(&written));

    SettingsTree tree;
    fixture.parSet->writeSettingsTree(tree, ID_SAVE_TOTALINI, 0, -1);
    const SettingsTree::Section* section = tree.findSection("Equalizer");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->size(), 240u + 1u);  // distinct point names and the gain
    ASSERT_NE(tree.findValue("Equalizer", "PEQ 6298 Hz"), nullptr);
    EXPECT_EQ(tree.findValue("Equalizer", "PEQ 6299 Hz"), nullptr);
    // Of the elements sharing a name, the first is written.
    EXPECT_EQ(*tree.findValue("Equalizer", "PEQ 10 Hz"), std::string(curve->settingsValueText(0)));

    for (Parameter* p : fixture.parSet->creationOrder) p->resetTo(-1, ValueCopy::Default, false);
    ASSERT_TRUE(samePoints(curve->value(ValueCopy::Current), bound));
    ASSERT_TRUE(fixture.parSet->applySettingsTree(tree, ID_SAVE_TOTALINI, false, -1));

    // Every point reads back as written, except that the elements sharing a
    // name take the value of the first of them.
    const ParametricEq* current = curve->value(ValueCopy::Current);
    std::string previousName;
    float expected = 0.0f;
    for (int i = 0; i < kPeqPoints; ++i) {
        std::string name = curve->settingsKey(i);
        if (name != previousName) expected = written.curve()[i];
        previousName = name;
        EXPECT_EQ(current->curve()[i], expected) << i;
        EXPECT_EQ(curve->value(ValueCopy::Stored)->curve()[i], expected) << i;
    }
    EXPECT_EQ(curve->lastChangeKind, ValueCopy::Stored);
    EXPECT_TRUE(samePoints(curve->value(ValueCopy::Default), bound));
}

TEST_F(CurveSettingsTree, Element212AlsoReadsTheOlderName)
{
    SettingsTree tree;
    tree.setValue("Equalizer", "PEQ 6299 Hz", "7.25");
    tree.setValue("Equalizer", "PEQ 6110 Hz", "-3");
    ASSERT_TRUE(fixture.parSet->applySettingsTree(tree, ID_SAVE_TOTALINI, false, -1));
    EXPECT_EQ(curve->value(ValueCopy::Current)->curve()[212], 7.25f);
    EXPECT_EQ(curve->value(ValueCopy::Current)->curve()[211], -3.0f);
    EXPECT_EQ(curve->value(ValueCopy::Current)->curve()[213], pointValue(213, 0.0f));

    // With both lines the current name wins.
    tree.setValue("Equalizer", "PEQ 6298 Hz", "1.5");
    ASSERT_TRUE(fixture.parSet->applySettingsTree(tree, ID_SAVE_TOTALINI, false, -1));
    EXPECT_EQ(curve->value(ValueCopy::Current)->curve()[212], 1.5f);

    // The older name is written back as the current one.
    SettingsTree written;
    fixture.parSet->writeSettingsTree(written, ID_SAVE_TOTALINI, 0, -1);
    ASSERT_NE(written.findValue("Equalizer", "PEQ 6298 Hz"), nullptr);
    EXPECT_EQ(*written.findValue("Equalizer", "PEQ 6298 Hz"), "1.5");
    EXPECT_EQ(written.findValue("Equalizer", "PEQ 6299 Hz"), nullptr);
}

}  // namespace velorin
