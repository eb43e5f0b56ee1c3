#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestTree.h"
#include "params/GuiStream.h"
#include "params/PFloat.h"
#include "params/ValueScale.h"

namespace velorin {

namespace {

// A value part over an integer owner with a normalised value of its own.
class TestScale : public ValueScale {
public:
    explicit TestScale(Parameter* owner) : ValueScale(owner) { stepCount = 100.0f; }
    float currentStepCount() const override { return steps; }
    float normalisedValue() const override { return x; }
    void setNormalisedValue(int view, float value) override
    {
        x = value;
        lastView = view;
        ++sets;
    }
    void setValueFromText(int, const char* text) override { typed = text; }
    size_t maxTextLength() const override { return maxLength; }
    const char* valueTextForView(int) override { return "val"; }
    const char* secondText(int) override { return second; }

    float steps = 100.0f;
    float x = 0.0f;
    int lastView = -1;
    int sets = 0;
    std::string typed = "<none>";
    size_t maxLength = 4096;
    const char* second = nullptr;
};

struct ScaleFixture : ::testing::Test {
    TestTree tree;
    PIntBase owner{&tree, kMask, 1, TYPE_INT, "Level", "Lvl", nullptr, nullptr};
    TestScale scale{&owner};
    void SetUp() override { owner.recomputeViewFlags(); }
};

}  // namespace

TEST_F(ScaleFixture, StepByFollowsTheStepMode)
{
    struct {
        float x;
        int steps;
        int w;
        float expected;
    } cases[] = {
        {0.50f, 1, 10, 0.51f},                             // r = 51 < c + w: plain step
        {0.55f, 7, 10, 0.62f},                             // r = 62 < 65
        {0.50f, 15, 10, 0.60f},                            // r = 65 >= 60: multiple of w below r
        {0.50f, 10, 10, 0.60f},                            // r a multiple of w
        {0.55f, -1, 10, 0.54f},                            // r = 54 > o - w
        {0.55f, -15, 10, 0.40f}, {0.55f, -12, 10, 0.50f},  // r = 43 <= 45: multiple of w above r
        {0.006f, -1, 10, 0.0f},                            // o = 1: r = 0 -> 0
        {0.95f, 10, 10, 1.0f},                             // limited to N
        {0.50f, 1, 0, 0.51f},                              // a step mode of 0 moves single steps
    };
    for (auto c : cases) {
        scale.x = c.x;
        scale.sets = 0;
        scale.stepBy(2, c.steps, c.w);
        ASSERT_EQ(scale.sets, 1) << c.x << " " << c.steps;
        EXPECT_NEAR(scale.x, c.expected, 1e-6f) << c.x << " " << c.steps;
        EXPECT_EQ(scale.lastView, 2);
    }
}

TEST_F(ScaleFixture, StepByLeavesTheValueAlone)
{
    struct {
        float x;
        int steps;
    } cases[] = {
        {0.0f, -1},   // already at 0
        {0.5f, 0},    // no steps
        {0.999f, 0},  // o = N already
        {0.999f, 5},  // target N equals o
    };
    for (auto c : cases) {
        scale.x = c.x;
        scale.sets = 0;
        scale.stepBy(0, c.steps, 10);
        EXPECT_EQ(scale.sets, 0) << c.x << " " << c.steps;
    }
}

TEST_F(ScaleFixture, DragTurnsMovementIntoSteps)
{
    scale.extraRanges[0] = 10;
    scale.extraRanges[1] = 5;
    struct {
        int mode;
        float expected;
    } cases[] = {
        {0, 0.60f},  // 12 steps in mode 10
        {2, 0.60f},  // 12 steps in mode 5: r = 62 >= 55
        {3, 0.62f},  // single steps
        {1, 0.51f},  // movement x 10/100: one step
    };
    for (auto c : cases) {
        scale.x = 0.5f;
        scale.dragBy(1, c.mode, 0.62f);
        EXPECT_NEAR(scale.x, c.expected, 1e-6f) << c.mode;
    }
}

TEST_F(ScaleFixture, TypedTextIsCutAndCounted)
{
    std::vector<uint16_t> words = {3, 0, 4, '1', '2', '.', '5'};
    ClientInputResult result;
    EXPECT_EQ(scale.handleClientInput(0, words.data(), static_cast<int>(words.size()), &result), 7);
    EXPECT_EQ(scale.typed, "12.5");
    EXPECT_EQ(result.consumedWords, 7);

    // Cut to the maximum length; every sent word is still consumed.
    scale.maxLength = 2;
    EXPECT_EQ(scale.handleClientInput(0, words.data(), 7, nullptr), 7);
    EXPECT_EQ(scale.typed, "12");

    std::vector<uint16_t> longText(3 + 3000, 'a');
    longText[0] = 3;
    longText[2] = 3000;
    scale.maxLength = 100000;
    EXPECT_EQ(scale.handleClientInput(0, longText.data(), static_cast<int>(longText.size()), nullptr), 3003);
    EXPECT_EQ(scale.typed.size(), 2048u);

    // A length beyond the words sent reads only what was sent.
    std::vector<uint16_t> shortWords = {3, 0, 50, 'x'};
    EXPECT_EQ(scale.handleClientInput(0, shortWords.data(), 4, nullptr), 4);
    EXPECT_EQ(scale.typed, "x");

    // Not editable in the view: consumed but not applied.
    scale.typed = "<none>";
    owner.setEditable(false);
    EXPECT_EQ(scale.handleClientInput(0, words.data(), 7, nullptr), 7);
    EXPECT_EQ(scale.typed, "<none>");
}

TEST_F(ScaleFixture, TiltKindIgnoresTypedText)
{
    PIntBase tilt(&tree, kMask, 2, TYPE_TILT, "Tilt", "T", nullptr, nullptr);
    tilt.recomputeViewFlags();
    TestScale tiltScale(&tilt);
    std::vector<uint16_t> words = {3, 0, 1, '1'};
    tiltScale.handleClientInput(0, words.data(), 4, nullptr);
    EXPECT_EQ(tiltScale.typed, "<none>");
}

TEST_F(ScaleFixture, RevertCommand)
{
    owner.setAllValues(10);
    owner.setValue(12);
    uint16_t revert[] = {99};
    ClientInputResult result;
    scale.handleClientInput(3, revert, 1, &result);
    EXPECT_EQ(owner.value(ValueCopy::Current), 10);
    EXPECT_EQ(result.changeReason, 1);
    EXPECT_EQ(tree.saveRequests, 1);
    // Nothing to revert now.
    ClientInputResult again;
    scale.handleClientInput(3, revert, 1, &again);
    EXPECT_EQ(again.changeReason, 0);
    // Save mode 2 does not allow reverting.
    owner.setValue(12);
    owner.setSaveMode(2);
    scale.handleClientInput(3, revert, 1, nullptr);
    EXPECT_EQ(owner.value(ValueCopy::Current), 12);
}

TEST_F(ScaleFixture, StreamValueRecord)
{
    owner.setAllValues(10);
    owner.setValue(12);
    scale.state = 1;
    scale.second = "2nd";
    std::vector<uint16_t> words(64);
    GuiStream s;
    s.words = words.data();
    s.capacity = words.size();
    s.view = 0;
    scale.streamWriteString(s);
    std::vector<uint16_t> expected = {3, 0x7661, 0x6C00,  // "val"
                                      3, 0x326E, 0x6400,  // "2nd"
                                      7,                  // revertible, differs, state
                                      2, 0x3130};         // stored value "10"
    ASSERT_EQ(s.index, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(words[i], expected[i]) << i;

    // Not revertible: flags only, no stored text.
    owner.setSaveMode(2);
    scale.second = nullptr;
    scale.state = 0;
    GuiStream t;
    t.words = words.data();
    t.capacity = words.size();
    scale.streamWriteString(t);
    EXPECT_EQ(t.index, 5u);
    EXPECT_EQ(words[3], 0);  // empty second text
    EXPECT_EQ(words[4], 0);  // flags
}

TEST_F(ScaleFixture, UpdateRecordOnlyWhenChangedOrFullRefresh)
{
    std::vector<uint16_t> words(64);
    GuiStream s;
    s.words = words.data();
    s.capacity = words.size();
    s.view = 4;
    scale.writeUpdateRecord(s);
    EXPECT_EQ(s.index, 0u);
    scale.markChanged();
    scale.writeUpdateRecord(s);
    EXPECT_GT(s.index, 0u);
    size_t after = s.index;
    scale.writeUpdateRecord(s);
    EXPECT_EQ(s.index, after);
    s.fullRefresh = 1;
    scale.writeUpdateRecord(s);
    EXPECT_GT(s.index, after);
}

TEST(CanvasSetTest, StoresFourCanvasesAndReportsTheRest)
{
    CanvasSet set(5);
    std::vector<uint16_t> words = {0,         0 * 2 + 1, 300,    200, 1 * 2, 5000, 200,  // width limited
                                   2 * 2,     300,       0xFFFF,                         // height -1: both 0
                                   3 * 2 + 1, 300,       900,                            // height limited
                                   4 * 2,     10,        10};
    testing::internal::CaptureStderr();
    EXPECT_EQ(set.readClientSizes(words.data(), 1024, 768), 16);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ignored canvas IDX=4\n");
    EXPECT_EQ(set.canvases[0].index, 0);
    EXPECT_EQ(set.canvases[0].flag, 1);
    EXPECT_EQ(set.canvases[0].width, 300);
    EXPECT_EQ(set.canvases[1].width, 1024);
    EXPECT_EQ(set.canvases[2].width, 0);
    EXPECT_EQ(set.canvases[2].height, 0);
    EXPECT_EQ(set.canvases[3].height, 768);
    EXPECT_EQ(set.canvases[3].index, 3);

    CanvasSet none(0);
    EXPECT_EQ(none.readClientSizes(words.data(), 10, 10), 1);
}

TEST(FloatSliderStream, StepsMoveTheSlider)
{
    TestTree tree;
    PFloat f(&tree, kMask, 1, TYPE_FLOAT, 1, 0.0f, 10.0f, 1.0f, 5.0f, 1.0f, 1.0f, "F", nullptr, nullptr, "F",
             "%.1f", false, false);
    f.recomputeViewFlags();
    std::vector<uint16_t> out(64);
    GuiStream st;
    st.words = out.data();
    st.capacity = out.size();
    f.writeGuiStatic(st);
    EXPECT_EQ(out[0], 100);  // step count
    EXPECT_EQ(st.index, 10u);
    EXPECT_EQ(out[7], 5);  // step sizes of one decimal
    EXPECT_EQ(out[8], 1);
    EXPECT_EQ(out[9], 10);

    f.valueScale.stepBy(0, 1, 1);
    EXPECT_NEAR(f.value(ValueCopy::Current), 5.1f, 1e-5f);
    // Typed text through the widget protocol.
    // The widget's command word, then the slider's command.
    std::vector<uint16_t> words = {1, 3, 0, 3, '7', '.', '5'};
    f.handleClientInput(words.data(), static_cast<int>(words.size()), 0, nullptr);
    EXPECT_FLOAT_EQ(f.value(ValueCopy::Current), 7.5f);

    GuiStream s;
    s.words = out.data();
    s.capacity = out.size();
    f.writeGuiUpdate(s);  // changed since the last record
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 0x372E);
    EXPECT_EQ(out[2], 0x3500);
}

}  // namespace velorin
