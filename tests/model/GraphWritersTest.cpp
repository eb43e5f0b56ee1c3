// The stream words of the graph displays' static info and canvases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModelTestSupport.h"
#include "TestTree.h"
#include "params/PGraphDisplays.h"
#include "params/GuiStream.h"
#include "params/PObjectDisplays.h"
#include "params/ValueScale.h"

namespace velorin {

using namespace modeltest;

namespace {

struct Words {
    std::vector<uint16_t> buffer = std::vector<uint16_t>(8192);
    GuiStream stream;
    Words()
    {
        stream.words = buffer.data();
        stream.capacity = buffer.size();
    }
    std::vector<uint16_t> written() const { return {buffer.begin(), buffer.begin() + stream.index}; }
};

TEST(GraphWriters, StaticInfo)
{
    TestTree tree;
    Words rf;
    PRf display(&tree, kMask, OUTPUT_FM_RF, nullptr, 0);
    display.writeGuiStatic(rf.stream);
    EXPECT_EQ(rf.written(), (std::vector<uint16_t>{340, 2, 127, 128}));

    LabelRecord section = makeLabel("Common");
    LabelRecord label = makeLabel("PER");
    const struct {
        int unipolar;
        uint8_t mode;
        std::vector<uint16_t> words;
    } curves[] = {{1, 0, {256, 2}}, {0, 1, {256, 1}}, {1, 1, {256, 3}}};
    for (const auto& c : curves) {
        PPeq curve(&tree, kMask, PARAM_Distortion_per, c.unipolar, nullptr, nullptr, nullptr, "ClPEQ", &section,
                   &label, "Maximum distortion per frequency");
        ParametricEq record;
        record.carriedFlag = c.mode;
        curve.setAllValues(&record);
        Words w;
        curve.writeGuiStatic(w.stream);
        EXPECT_EQ(w.written(), c.words) << c.unipolar << " " << int(c.mode);
    }
}

// The RF canvas: the mask line when the client asks for the static part
// (W + 1 words, 0 near the carrier, 40 dB at the edges), else one word 0.
TEST(GraphWriters, RfMaskCanvas)
{
    TestTree tree;
    PRf display(&tree, kMask, OUTPUT_FM_RF, nullptr, 0);
    display.shownInView[0] = 1;
    const int width = 200, height = 100;
    for (const int redraw : {1, 0}) {
        SCOPED_TRACE(redraw);
        CanvasSet canvases(1);
        canvases.canvases[0] = {.index = 3, .flag = redraw, .width = width, .height = height};
        Words w;
        w.stream.canvases = &canvases;
        display.valueChanged[0] = 1;
        display.writeGuiUpdate(w.stream);
        const std::vector<uint16_t> words = w.written();
        ASSERT_GE(words.size(), 3u);
        EXPECT_EQ(words[0], 3);
        EXPECT_EQ(words[1], width);
        EXPECT_EQ(words[2], height);
        const size_t mask = redraw != 0 ? static_cast<size_t>(width + 1) : 1u;
        ASSERT_EQ(words.size(), 3 + mask + 2 * PRf::kTraceEntries);
        if (redraw != 0) {
            EXPECT_EQ(words[3 + width / 2], 0);
            EXPECT_EQ(words[3], std::lround(40.0 * height / 50.0));
            EXPECT_EQ(words[3 + width], std::lround(40.0 * height / 50.0));
        } else {
            EXPECT_EQ(words[3], 0);
        }
    }
    // The mask at its corners.
    const struct {
        double khz, db;
    } points[] = {{0, 0}, {74, 0}, {-107.5, 15}, {124, 30}, {152.5, 40}, {170, 40}};
    for (const auto& p : points) EXPECT_NEAR(PRf::maskDb(p.khz), p.db, 1e-9) << p.khz;
    // A canvas of width 0: its index and one word 0.
    CanvasSet empty(1);
    empty.canvases[0] = {.index = 1, .flag = 1, .width = 0, .height = 0};
    Words w;
    w.stream.canvases = &empty;
    display.valueChanged[0] = 1;
    display.writeGuiUpdate(w.stream);
    EXPECT_EQ(w.written(), (std::vector<uint16_t>{1, 0}));
}

}  // namespace

}  // namespace velorin
