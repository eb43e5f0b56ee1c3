#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "TestTree.h"
#include "dsp/MeterHistory.h"
#include "params/GuiStream.h"
#include "params/PBandpassMini.h"
#include "params/PBool.h"
#include "params/PBs412.h"
#include "params/PButton.h"
#include "params/PDisplayMeters.h"
#include "params/PDisplayText.h"
#include "params/PFloat.h"
#include "params/PFloatDb.h"
#include "params/PFloatVariants.h"
#include "params/PHeading.h"
#include "params/PInt.h"
#include "params/PSourceDisplays.h"

namespace velorin {

namespace {

void clearChanges(Parameter& p)
{
    for (int i = 0; i < kViewCount; ++i) p.takeChangeFlag(i);
}

PFloat makeFloat(TestTree& tree, int32_t decimals, float lo, float hi, float initial, const char* format,
                 float displayScale = 1.0f, bool ratio = false)
{
    return PFloat(&tree, kMask, 1, TYPE_FLOAT, decimals, lo, hi, 1.0f, initial, 1.0f, displayScale, "Flt",
                  nullptr, nullptr, "Float", format, false, ratio);
}

}  // namespace

TEST(PFloatTest, DecimalsCodes)
{
    struct {
        int32_t code;
        int mode;
        int decimals;
    } cases[] = {
        {0, 0, 0},
        {2, 0, 2},
        {0x0FFFFF9C, 1, -100},
        {0x10000001, 1, 1},
        {0x10FFFF9B, 1, 0xFFFF9B},
        {0x10FFFF9C, 2, -100},
        {0x11000002, 2, 2},
        {0x11FFFF9C, 3, -100},
        {0x12000000, 3, 0},
    };
    for (auto c : cases) {
        PFloat::Decimals d = PFloat::decodeDecimals(c.code);
        EXPECT_EQ(d.mode, c.mode) << std::hex << c.code;
        EXPECT_EQ(d.decimals, c.decimals) << std::hex << c.code;
    }
}

TEST(PFloatTest, SliderStepsFollowTheDecimals)
{
    TestTree tree;
    struct {
        int32_t decimals;
        float hi;
        float steps;
        int sizes[3];
    } cases[] = {
        {1, 10.0f, 100.0f, {5, 1, 10}},
        {1, 100.0f, 1000.0f, {5, 5, 10}},
        {2, 10.0f, 1000.0f, {10, 10, 100}},
        {2, 100.0f, 10000.0f, {10, 50, 100}},
        {0, 10.0f, 10.0f, {1, 1, 5}},
        {0x10000001, 10.0f, 200.0f, {5, 1, 10}},  // halves: twice the steps
    };
    for (auto c : cases) {
        PFloat f = makeFloat(tree, c.decimals, 0.0f, c.hi, 1.0f, "%.1f");
        EXPECT_FLOAT_EQ(f.stepCount(), c.steps) << c.decimals;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f.stepSizes()[i], c.sizes[i]) << c.decimals << " " << i;
    }
}

TEST(PFloatTest, DisplayTexts)
{
    TestTree tree;
    struct {
        int32_t decimals;
        const char* format;
        float value;
        const char* expected;
    } cases[] = {
        {1, "%.1f dB", 3.14159f, "3.1 dB"},
        {3, "%.3f$ s", 1.5f, "1.5 s"},
        {2, "%.2f$", 2.0f, "2"},
        {1, "%.1f", -0.04f, "0.0"},  // a sign before zeros only is blanked
        {1, "%.1f", -0.4f, "-0.4"},
        {0x10000001, "%.1f", 2.3f, "2.5"},        // halves
        {0x11000001, "%.1f", 1234.0f, "1200.0"},  // magnitude rounding
        {0x11000001, "%.1f", 7.33f, "7.4"},
        {0x11000001, "%.1f", 0.77f, "0.8"},
        {0x12000001, "%.1f", 12345.0f, "12300.0"},
        {0x12000001, "%.2f", 15.55f, "15.60"},
        {2, "", 1.5f, "1.50"},
    };
    for (auto c : cases) {
        PFloat f = makeFloat(tree, c.decimals, -100000.0f, 100000.0f, c.value, c.format);
        EXPECT_STREQ(f.valueText(), c.expected) << c.format << " " << c.value;
    }
}

TEST(PFloatTest, DisplayScaleMultiplierOffsetAndTypedText)
{
    TestTree tree;
    PFloat f = makeFloat(tree, 1, 0.0f, 100.0f, 10.0f, "%.1f", 2.0f);
    f.recomputeViewFlags();
    EXPECT_STREQ(f.valueText(), "20.0");
    clearChanges(f);
    f.setDisplayMultiplier(3.0f)->setDisplayOffset(1.0f);
    EXPECT_EQ(f.takeChangeFlag(0), 1);
    EXPECT_STREQ(f.valueText(), "61.0");
    clearChanges(f);
    f.setDisplayOffset(1.0f);
    EXPECT_EQ(f.takeChangeFlag(0), 0);
    // Typed text is converted back: (7 - 1) / (2 x 3) = 1.
    f.setFromClientText(0, "7");
    EXPECT_FLOAT_EQ(f.value(ValueCopy::Current), 1.0f);
    f.setFromClientText(0, "not a number");
    EXPECT_FLOAT_EQ(f.value(ValueCopy::Current), 1.0f);
}

TEST(PFloatTest, EndLabels)
{
    TestTree tree;
    PFloat f = makeFloat(tree, 1, -10.0f, 10.0f, 5.0f, "%.1f");
    f.recomputeViewFlags();
    EXPECT_TRUE(f.isBetweenLabels());
    f.setLowLabel("Off", 0.0f)->setHighLabel("Max", 8.0f);
    EXPECT_FLOAT_EQ(f.minimum(), 0.0f);
    EXPECT_FLOAT_EQ(f.maximum(), 8.0f);
    EXPECT_TRUE(f.isBetweenLabels());
    // Values at or beyond a threshold snap to the label's value.
    EXPECT_TRUE(f.setValue(-3.0f));
    EXPECT_FLOAT_EQ(f.value(ValueCopy::Current), 0.0f);
    EXPECT_STREQ(f.valueText(), "Off");
    EXPECT_FALSE(f.isBetweenLabels());
    EXPECT_STREQ(f.settingsValueText(0), "0 [Off]");
    // The high threshold is widened by |value| x 1e-6.
    EXPECT_TRUE(f.setValue(7.999995f));
    EXPECT_FLOAT_EQ(f.value(ValueCopy::Current), 8.0f);
    EXPECT_STREQ(f.valueText(), "Max");
    EXPECT_TRUE(f.setValue(7.99f));
    EXPECT_STREQ(f.valueText(), "8.0");
    EXPECT_TRUE(f.isBetweenLabels());
    // Typed text that begins with a label selects its value.
    f.setFromClientText(0, "Off please");
    EXPECT_FLOAT_EQ(f.value(ValueCopy::Current), 0.0f);
    EXPECT_FLOAT_EQ(f.parseValue("Max"), 8.0f);
}

TEST(PFloatTest, SettingsTextAndNormalisedValue)
{
    TestTree tree;
    PFloat f(&tree, kMask, 1, TYPE_FLOAT, 2, -10.0f, 10.0f, 20.0f, 1.25f, 1.0f, 1.0f, "Flt", nullptr, nullptr,
             "Float", "%.2f", false, false);
    EXPECT_STREQ(f.settingsValueText(0), "1.25");
    f.setValue(2.0f);
    EXPECT_STREQ(f.settingsValueText(0), "2");
    f.setValue(-0.5f);
    EXPECT_STREQ(f.settingsValueText(0), "-0.5");
    // Negative minimum: normalised = value / scale + 0.5.
    EXPECT_FLOAT_EQ(f.valueAsFloat(), 0.475f);
    EXPECT_TRUE(f.setFromFloat(0.75f));
    EXPECT_FLOAT_EQ(f.value(ValueCopy::Current), 5.0f);
    EXPECT_TRUE(f.setFromSettingsText(0, "3.5"));
    EXPECT_FLOAT_EQ(f.value(ValueCopy::Stored), 3.5f);
}

TEST(PFloatTest, DefaultMaximumAndSliderLaw)
{
    TestTree tree;
    PFloat f = makeFloat(tree, 1, 0.0f, 10.0f, 5.0f, "%.1f");
    clearChanges(f);
    f.setDefaultValue(5.0f);
    EXPECT_EQ(f.takeChangeFlag(11), 0);
    f.setDefaultValue(6.0f);
    EXPECT_FLOAT_EQ(f.value(ValueCopy::Default), 6.0f);
    EXPECT_EQ(f.takeChangeFlag(11), 1);

    f.hardLimit = 16.0f;
    f.setMaximum(32.0f);
    EXPECT_FLOAT_EQ(f.maximum(), 16.0f);
    EXPECT_FLOAT_EQ(f.maximumLog2(), 4.0f);
    EXPECT_EQ(f.takeChangeFlag(3), 1);

    EXPECT_FLOAT_EQ(f.sliderPosition(4.0f), 0.25f);
    EXPECT_FLOAT_EQ(f.valueAtPosition(0.25f), 4.0f);
    PFloat r(&tree, kMask, 2, TYPE_FLOAT, 1, 0.0f, 10.0f, 1.0f, 1.0f, 2.0f, 1.0f, "R", nullptr, nullptr, "R",
             "%.1f", true, false);
    EXPECT_FLOAT_EQ(r.sliderPosition(2.5f), 0.5f);  // (0.25)^(1/2), reversed
    EXPECT_NEAR(r.valueAtPosition(0.5f), 2.5f, 1e-5f);
}

TEST(PFloatTest, RatioDisplay)
{
    TestTree tree;
    PFloat f = makeFloat(tree, 1, 0.1f, 10.0f, 2.0f, "%.1f", 1.0f, true);
    EXPECT_STREQ(f.valueText(), "x 2.0");
    f.setValue(0.5f);
    EXPECT_STREQ(f.valueText(), "/ 2.0");
    f.setValue(1.0f);
    EXPECT_STREQ(f.valueText(), "1.0");
    EXPECT_FLOAT_EQ(f.sliderPosition(1.0f), 0.5f);
    EXPECT_FLOAT_EQ(f.sliderPosition(10.0f), 1.0f);
    EXPECT_FLOAT_EQ(f.sliderPosition(0.1f), 0.0f);
}

TEST(PFloatVariantsTest, DecibelDisplayAndRange)
{
    TestTree tree;
    PFloatDb db(&tree, kMask, 1, 1, "Gain", 0.0f, 10.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, nullptr, nullptr,
                "Gain", "%.1f dB");
    EXPECT_STREQ(db.valueText(), "-6.0 dB");
    EXPECT_EQ(db.minimumReplaced, 1);
    EXPECT_DOUBLE_EQ(db.minimumDb(), -100.0);
    EXPECT_DOUBLE_EQ(db.maximumDb(), 20.0);
    EXPECT_TRUE(db.slidesInDb());
    EXPECT_NEAR(db.sliderPosition(1.0f), 100.0f / 120.0f, 1e-6f);
    EXPECT_NEAR(db.valueAtPosition(100.0f / 120.0f), 1.0f, 1e-5f);

    // Beyond +42.15 dB the slider is linear.
    PFloatDb wide(&tree, kMask, 2, 1, "G", 0.01f, 1000.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, nullptr, nullptr,
                  "G", "%.1f dB");
    EXPECT_FALSE(wide.slidesInDb());
    wide.setMaximum(100.0f);
    EXPECT_TRUE(wide.slidesInDb());

    // Reference 0: the dB value of 1 + value; two numbers get dB and linear.
    PFloatDb offset(&tree, kMask, 3, 1, "O", 0.0f, 3.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f, nullptr, nullptr, "O",
                    "%.1f dB (%.2f)");
    EXPECT_STREQ(offset.valueText(), "0.0 dB (0.00)");
    offset.setValue(1.0f);
    EXPECT_STREQ(offset.valueText(), "6.0 dB (2.00)");

    PFloatInvDisp inv(&tree, kMask, 4, 1, "T", 0.001f, 1.0f, 1.0f, 0.01f, 1.0f, 1.0f, 1000.0f, nullptr,
                      nullptr, "T", "%.1f ms %.0f Hz");
    EXPECT_STREQ(inv.valueText(), "10.0 ms 100 Hz");

    PFloatRev rev(&tree, kMask, 5, 1, "R", 1.0f, 4.0f, 1.0f, 2.0f, 1.0f, 1.0f, nullptr, nullptr, "R", "%.1f");
    EXPECT_NEAR(rev.sliderPosition(2.0f), (1.0 - 0.5) / (1.0 - 0.25), 1e-6);
    EXPECT_NEAR(rev.valueAtPosition(rev.sliderPosition(3.0f)), 3.0f, 1e-5f);
}

TEST(PIntTest, LimitsScaleAndDisplay)
{
    TestTree tree;
    PInt p(&tree, kMask, 1, TYPE_INT, 0, 100, 10, 50, "Cnt", nullptr, nullptr, "Count", "%d Hz");
    EXPECT_EQ(p.value(), 50);
    EXPECT_EQ(p.maximum(), 100);
    EXPECT_TRUE(p.setValue(500));
    EXPECT_EQ(p.value(), 100);
    EXPECT_TRUE(p.setValue(-5));
    EXPECT_EQ(p.value(), 0);
    EXPECT_STREQ(p.valueText(), "0 Hz");
    p.setDisplayOffset(3);
    EXPECT_STREQ(p.valueText(), "3 Hz");
    EXPECT_STREQ(p.settingsValueText(0), "0");
    p.setHighLabel("All", 90);
    p.setValue(95);
    EXPECT_STREQ(p.valueText(), "All");
    EXPECT_FLOAT_EQ(p.valueAsFloat(), 9.5f);
    EXPECT_TRUE(p.setFromFloat(2.29f));  // 22.9 + 0.125 -> 23
    EXPECT_EQ(p.value(), 23);
    p.setMinimum(30);
    EXPECT_TRUE(p.setFromFloat(0.0f));
    EXPECT_EQ(p.value(), 30);

    PInt open(&tree, kMask, 2, TYPE_INT, 0, -1, 1, 0, "Big", nullptr, nullptr, "Big", "");
    EXPECT_TRUE(open.setValue(int64_t{1} << 40));
    EXPECT_EQ(open.value(), int64_t{1} << 40);
    EXPECT_TRUE(open.setFromFloat(-7.0f));  // -7 + 0.125 -> -6, not limited
    EXPECT_EQ(open.value(), -6);
}

TEST(PIntTest, FormatIntegerIsSafeForAnyFormat)
{
    char buf[64];
    struct {
        const char* format;
        int64_t v;
        const char* expected;
    } cases[] = {
        {"%d Hz", 5, "5 Hz"},
        {"%lld", int64_t{1} << 40, "1099511627776"},
        {"%5.1f%%", 3, "  3.0%"},
        {"100%% %x", 255, "100% ff"},
        {"no number", 5, "no number"},
        {"%d %s %d", 7, "7 %s %d"},  // only the first conversion takes the value
        {"", 42, "42"},
    };
    for (auto c : cases) {
        formatInteger(buf, sizeof buf, c.format, c.v);
        EXPECT_STREQ(buf, c.expected) << c.format;
    }
}

TEST(PIntTest, DecimalAndHexadecimalNumbers)
{
    TestTree tree;
    PDec d(&tree, kMask, 1, 3, 5000, "D", nullptr, nullptr, "D", "%d");
    EXPECT_EQ(d.value(), 5000);  // the initial value is not limited
    EXPECT_TRUE(d.setValue(5000 - 1));
    EXPECT_EQ(d.value(), 999);

    PHex h(&tree, kMask, 2, 4, 0xFF, "H", nullptr, nullptr, "H", "", 5);
    EXPECT_STREQ(h.valueText(), "00FF");
    EXPECT_TRUE(h.setFromSettingsText(0, "1abc"));
    EXPECT_EQ(h.value(), 0x1ABC);
    EXPECT_STREQ(h.settingsValueText(0), "1ABC");
    EXPECT_TRUE(h.setValue(0x12345));
    EXPECT_EQ(h.value(), 0xFFFF);

    PHex full(&tree, kMask, 3, 16, 0, "F", nullptr, nullptr, "F", "", 5);
    EXPECT_TRUE(full.setFromSettingsText(0, "FFFFFFFFFFFFFFFF"));
    EXPECT_EQ(full.value(), -1);
    EXPECT_STREQ(full.valueText(), "FFFFFFFFFFFFFFFF");
}

TEST(PBoolTest, StylesAndBuilderValue)
{
    TestTree tree;
    PBool check(&tree, kMask, 1, true, PBool::STYLE_CHECK, "A", nullptr, nullptr, "A", false);
    PBool sw(&tree, kMask, 2, false, PBool::STYLE_SWITCH, "B", nullptr, nullptr, "B", true);
    PBool lamp(&tree, kMask, 3, false, PBool::STYLE_STATUS, "C", nullptr, nullptr, "C", false);
    EXPECT_EQ(check.guiClass(), GUI_BOOL_CHECK);
    EXPECT_EQ(sw.guiClass(), GUI_BOOL_SWITCH);
    EXPECT_EQ(lamp.guiClass(), GUI_BOOL_STATUS);
    EXPECT_TRUE(check.isSaved());
    EXPECT_FALSE(lamp.isSaved());
    lamp.recomputeViewFlags();
    EXPECT_FALSE(lamp.isEditableInView(0));
    EXPECT_EQ(sw.inverted, 1);

    clearChanges(check);
    check.initValue(false);
    EXPECT_TRUE(check.value(ValueCopy::Current));
    EXPECT_FALSE(check.value(ValueCopy::Reference));
    EXPECT_EQ(check.resetWhenHidden, 1);
    EXPECT_EQ(check.takeChangeFlag(11), 1);
    EXPECT_TRUE(check.setFromSettingsText(0, "0"));
    EXPECT_FALSE(check.value(ValueCopy::Current));
}

TEST(PDisplayTextTest, TextChangesAndCaptionPattern)
{
    TestTree tree;
    PDisplayText t(&tree, kMask, 1, TYPE_DISPLAYTEXT, 8, "idle", "State: %s (100%%)", "");
    EXPECT_STREQ(t.caption(), "State: idle (100%)");
    clearChanges(t);
    t.setText("running now");
    EXPECT_STREQ(t.text(), "running ");
    EXPECT_EQ(countViews(t.valueChanged), kClientViews);
    clearChanges(t);
    t.setText("running now!");  // the kept part is the same
    EXPECT_EQ(countViews(t.valueChanged), 0);

    char copy[9] = "x";
    t.copyTextIfChanged(copy);
    EXPECT_STREQ(copy, "running ");
    std::strcpy(copy, "x");
    t.copyTextIfChanged(copy);
    EXPECT_STREQ(copy, "x");

    PDisplayText label(&tree, kMask, 2, TYPE_DISPLAYTEXT, 0, "", "Fixed %s", "");
    EXPECT_STREQ(label.caption(), "Fixed %s");
    EXPECT_EQ(label.saveMode, 3);
}

TEST(PButtonTest, PressRunsUnderTheLockWhenEnabledAndEditable)
{
    TestTree tree;
    struct Calls {
        int count = 0;
        int view = -2;
    } calls;
    ButtonCallback cb{[](void* ctx, int view) {
                          auto* c = static_cast<Calls*>(ctx);
                          ++c->count;
                          c->view = view;
                      },
                      &calls};
    PButton b(&tree, kMask, 1, TYPE_BUTTON, cb, "Go");
    EXPECT_FALSE(b.press(0));  // view flags not computed yet: not editable
    b.recomputeViewFlags();
    EXPECT_TRUE(b.press(3));
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.view, 3);
    b.setEnabled(false);
    EXPECT_FALSE(b.press(3));
    EXPECT_EQ(calls.count, 1);
}

TEST(DisplaysTest, BandpassNote)
{
    TestTree tree;
    PBandpassMini bp(&tree, kMask, 1);
    EXPECT_STREQ(bp.noteText(), "");
    bp.setFrequencies(30, 15000, 15000);
    EXPECT_EQ(bp.takeChangeFlag(2), 1);
    bp.setFrequencies(30, 15000, 15000);
    EXPECT_EQ(bp.takeChangeFlag(2), 0);
    bp.setTransmitterNote(true, 2);
    EXPECT_EQ(tree.updatePending, 1);
    EXPECT_STREQ(bp.noteText(), "FM transmitter is removing audio above 15000 Hz");
    bp.setTransmitterNote(true, 1);
    EXPECT_STREQ(bp.noteText(), "AM transmitter is removing audio above 15000 Hz");
    bp.setTransmitterNote(true, 0);
    EXPECT_STREQ(bp.noteText(), "Error: the lowpass frequency comes from an unknown transmitter");
    bp.setTransmitterNote(false, 0);
    EXPECT_STREQ(bp.noteText(), "Error: the lowpass frequency comes from an unknown transmitter");
    EXPECT_EQ(tree.updatePending, 4);
    bp.setTransmitterNote(false, 0);
    EXPECT_EQ(tree.updatePending, 4);
}

// Two displays of one view on one meter history record both take its steps
// (the Buttons page shows the input pair twice), and a dB scale with
// sources sends its scale, then the bars as a meter does.
TEST(DisplaysTest, DisplaysSharingARecordBothMove)
{
    TestTree tree;
    auto record = std::make_unique<MeterHistoryRecord>();
    record->reset();
    PDisplayTwo top(&tree, kMask, 1, 1, 30, -30, 6, 1, record.get(), record.get(), 0, 1, 4, "In");
    PDisplayTwo lower(&tree, kMask, 2, 1, 30, -30, 6, 1, record.get(), record.get(), 0, 1, 4, "In");
    PDisplayDbs scale(&tree, kMask, 3, -36, 0, 6, 1, 1, record.get(), record.get());
    PDisplayDbs bare(&tree, kMask, 4, -12, 0, 3, 1, 1);
    uint16_t words[64];
    auto newest = [&](Parameter& p, size_t skip) {
        GuiStream stream;
        stream.words = words;
        stream.capacity = 64;
        stream.view = 0;
        p.writeGuiUpdate(stream);
        float v = -2.0f;
        if (stream.index >= skip + 3 && words[skip] == 2) std::memcpy(&v, &words[skip + 1], sizeof v);
        return std::make_pair(v, stream.index);
    };
    // A display takes the steps written after its first read.
    for (Parameter* p :
         {static_cast<Parameter*>(&top), static_cast<Parameter*>(&lower), static_cast<Parameter*>(&scale)})
        EXPECT_FLOAT_EQ(newest(*p, p == &scale ? 5 : 0).first, -1.0f);
    for (float level : {0.25f, 0.5f}) {
        const float values[kMeterHistoryTracks] = {level, -1.0f, -1.0f, -0.0f};
        record->appendStep(values, 0.01f);
        EXPECT_TRUE(top.hasListChange(0));
        EXPECT_TRUE(lower.hasListChange(0));
        EXPECT_FLOAT_EQ(newest(top, 0).first, level);
        EXPECT_FLOAT_EQ(newest(lower, 0).first, level);
        EXPECT_FLOAT_EQ(newest(scale, 5).first, level);
    }
    const auto [none, length] = newest(bare, 5);
    EXPECT_EQ(length, 6u);  // the five scale words and no bars
    EXPECT_EQ(words[5], 0);
    EXPECT_EQ(static_cast<int16_t>(words[0]), -12);
    EXPECT_FALSE(bare.hasListChange(0));
}

TEST(DisplaysTest, MetersHeadingsAndSources)
{
    TestTree tree;
    PDisplayTwo two(&tree, kMask, 1, 0, -60, 0, 10, 5, nullptr, nullptr, 0, 0, -1, "Level");
    two.setDecayFactor(true);
    EXPECT_FLOAT_EQ(two.decayFactor, 1.0005f);
    two.setDecayFactor(false);
    EXPECT_FLOAT_EQ(two.decayFactor, 1.025f);
    two.setMeterTimes(10, 20);
    EXPECT_EQ(two.meterTimes[0], 10);
    EXPECT_EQ(two.meterTimes[1], 20);
    EXPECT_EQ(two.meterTimes[2], 20);
    EXPECT_EQ(countViews(two.valueChanged), 0);
    two.setMeterStyle(2, 64);
    EXPECT_EQ(two.takeChangeFlag(0), 1);
    two.setMeterStyle(2, 64);
    EXPECT_EQ(two.takeChangeFlag(0), 0);

    char buffer[256] = "";
    JsonReply reply{buffer, sizeof buffer, 0};
    two.writeJson(reply);
    EXPECT_STREQ(buffer, ", \"db_range\": \"60\", \"color\": \"3\"");

    PHr hr(&tree, kMask, 2, "Heading");
    PBegin begin(&tree, kMask, 3, "---AUDIO END---");
    EXPECT_EQ(hr.guiClass(), GUI_HEADER);
    EXPECT_EQ(begin.guiClass(), GUI_UNKNOWN);
    EXPECT_EQ(begin.translatable, 0);

    std::atomic<uint8_t> ready{0};
    PFmHiss hiss(&tree, kMask, 4, &ready);
    hiss.pollSource();
    EXPECT_EQ(hiss.takeRedraw(0), 0);
    ready = 1;
    hiss.pollSource();
    EXPECT_EQ(static_cast<int>(ready), 0);
    EXPECT_EQ(hiss.takeRedraw(0), 1);
}

TEST(PFloatTest, FormatTranslationAndTemplate)
{
    TestTree tree;
    tree.translations["%.1f s"] = "%.1f sek";
    tree.translations["Float"] = "Zeit";
    PFloat f = makeFloat(tree, 1, 0.0f, 10.0f, 2.0f, "%.1f s");
    f.translateCaptions();
    EXPECT_STREQ(f.caption(), "Zeit");
    EXPECT_STREQ(f.valueText(), "2.0 sek");
    EXPECT_EQ(f.takeChangeFlag(11), 1);
    f.translateCaptions();
    EXPECT_EQ(f.takeChangeFlag(11), 0);

    CaptionTemplate tmpl;
    f.writeCaptionTemplate(tmpl);
    ASSERT_EQ(tree.templateLines.size(), 2u);
    EXPECT_EQ(tree.templateLines[0], "Float");
    EXPECT_EQ(tree.templateLines[1], "%.1f s");
    // Not translatable: only the format.
    tree.templateLines.clear();
    f.translatable = 0;
    f.writeCaptionTemplate(tmpl);
    ASSERT_EQ(tree.templateLines.size(), 1u);
}

TEST(DisplaysTest, Bs412IsSavedOnlyWithANamedLabel)
{
    TestTree tree;
    LabelRecord named, unnamed;
    makeLabelRecord(named, "BS412", nullptr);
    makeLabelRecord(unnamed, "", nullptr);
    PBs412 a(&tree, kMask, 1, nullptr, nullptr, 0.5f, true, "B", nullptr, &named);
    PBs412 b(&tree, kMask, 2, nullptr, &a, 0.5f, false, "B", nullptr, &unnamed);
    EXPECT_TRUE(a.isSaved());
    EXPECT_FALSE(b.isSaved());
    EXPECT_EQ(a.guiClass(), GUI_BS412);
    EXPECT_FLOAT_EQ(b.value(ValueCopy::Stored), 0.5f);
}

}  // namespace velorin
