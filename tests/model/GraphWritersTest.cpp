// The stream words of the graph displays' static info and canvases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "ModelTestSupport.h"
#include "TestTree.h"
#include "dsp/DisplayRing.h"
#include "dsp/GraphWorkspace.h"
#include "dsp/ParametricEqState.h"
#include "dsp/RfSpectrumMask.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "params/GuiStream.h"
#include "params/PGraphDisplays.h"
#include "params/PObjectDisplays.h"
#include "params/ValueScale.h"
#include "support/FilledDisplayRing.h"

namespace velorin {

template <>
struct ModuleStateAccess<RfSpectrumMask> {
    static auto& displayValues(RfSpectrumMask& m) { return m.displayValues_; }
    static auto& displayMaxima(RfSpectrumMask& m) { return m.displayMaxima_; }
};
using RfMask = ModuleStateAccess<RfSpectrumMask>;

using namespace modeltest;

namespace {

struct Words {
    std::vector<uint16_t> buffer = std::vector<uint16_t>(65536);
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
    PRf display(&tree, kMask, OUTPUT_FM_RF, nullptr);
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
        PPeq curve(&tree, kMask, PARAM_Distortion_per, c.unipolar, nullptr, nullptr, nullptr, "ClPEQ",
                   &section, &label, "Maximum distortion per frequency");
        ParametricEq record;
        PeqState::carriedFlag(record) = c.mode;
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
    PRf display(&tree, kMask, OUTPUT_FM_RF, nullptr);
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

// ---- stream writers ----

std::vector<float> tone(float hz, float rate, size_t n, float amplitude)
{
    std::vector<float> samples(n);
    for (size_t i = 0; i < n; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return samples;
}

struct CurveFixture {
    TestTree tree;
    LabelRecord section = makeLabel("Common");
    LabelRecord label = makeLabel("PEQ");
    ParametricEq record;
    PPeq curve;
    explicit CurveFixture(DisplayRing* source = nullptr)
        : curve(&tree, kMask, PARAM_equalizer_peq, 0, nullptr, source, nullptr, "EqPeq", &section, &label,
                "PEQ")
    {
        ensureFftSpecs();
        curve.setAllValues(&record);
        curve.shownInView[0] = 1;
        std::fill(std::begin(curve.valueChanged), std::end(curve.valueChanged), 0);
    }
};

// Nothing asked: the display range and a spectrum flag 0. A full refresh
// sends the spectrum flag, a 0 per absent source and every drawable canvas
// with W curve and W response rows; a canvas of width 0 its index and 0.
TEST(GraphStreams, CurveWords)
{
    CurveFixture f;
    Words idle;
    f.curve.writeGuiUpdate(idle.stream);
    EXPECT_EQ(idle.written(), (std::vector<uint16_t>{9, 0}));

    ParametricEq raised;
    for (float& p : PeqState::curve(raised)) p = 4.5f;
    for (int i = 120; i <= 136; ++i) raised.setCurvePoint(i, 9.0f);
    ASSERT_TRUE(f.curve.setValue(&raised));
    f.curve.updateResponse(3, false);
    CanvasSet canvases(2);
    canvases.canvases[0] = {.index = 0, .flag = 0, .width = 0, .height = 0};
    canvases.canvases[1] = {.index = 2, .flag = 0, .width = 256, .height = 100};
    Words full;
    full.stream.fullRefresh = 1;
    full.stream.canvases = &canvases;
    f.curve.writeGuiUpdate(full.stream);
    const std::vector<uint16_t> w = full.written();
    ASSERT_EQ(w.size(), 4u + 2u + 3u + 2u * 256u);
    EXPECT_EQ(std::vector<uint16_t>(w.begin(), w.begin() + 9),
              (std::vector<uint16_t>{9, 1, 0, 0, 0, 0, 2, 256, 100}));
    const uint16_t* curveRow = w.data() + 9;
    const uint16_t* responseRow = curveRow + 256;
    // +4.5 of +-9 is a quarter down; the +9 points reach the top row.
    EXPECT_EQ(curveRow[10], 25);
    EXPECT_EQ(curveRow[128], 0);
    EXPECT_EQ(curveRow[250], 25);
    // The response of a curve at +4.5 dB lies on the same row away from the
    // raised points (about 380 to 630 Hz, columns 120 to 136).
    for (int c : {20, 60, 200, 240}) EXPECT_NEAR(responseRow[c], 25, 1) << c;
    EXPECT_LE(responseRow[128], 1);
}

TEST(GraphStreams, CurveCommands)
{
    CurveFixture f;
    const uint16_t setPoints[] = {0, 1, 5, 32768 + 512, 256, 40000, 7};
    EXPECT_EQ(f.curve.handleClientInput(setPoints, 7, 0, nullptr), 1);
    EXPECT_EQ(f.curve.currentValue()->curve()[5], 1.0f);
    EXPECT_EQ(f.tree.updatePending, 1);
    EXPECT_EQ(countViews(f.curve.valueChanged), kClientViews);
    EXPECT_EQ(f.curve.handleClientInput(setPoints, 7, 0, nullptr), 0);  // nothing new
    const uint16_t revert[] = {0, 2};
    const uint16_t reset[] = {0, 3};
    const uint16_t unknown[] = {0, 4};
    f.curve.saveMode = 0;
    EXPECT_EQ(f.curve.handleClientInput(revert, 2, 0, nullptr), 0);
    EXPECT_EQ(f.curve.currentValue()->curve()[5], 1.0f);
    f.curve.saveMode = 3;
    EXPECT_EQ(f.curve.handleClientInput(unknown, 2, 0, nullptr), 0);
    EXPECT_EQ(f.curve.handleClientInput(reset, 2, 0, nullptr), 1);
    EXPECT_EQ(f.curve.currentValue()->curve()[5], 0.0f);
    EXPECT_EQ(f.curve.lastChangeKind, ValueCopy::DefaultOnly);
    EXPECT_EQ(f.curve.handleClientInput(revert, 1, 0, nullptr), 0);  // no command
}

// New samples in a source ring raise the spectrum flag once; the stream
// then carries 33 levels for the source and 0 for the absent second one.
TEST(GraphStreams, CurveSpectrumFollowsTheRing)
{
    auto ring = filledDisplayRing(tone(1000.0f, 48000.0f, 20000, 10000.0f), 48000.0f);
    CurveFixture f(ring.get());
    f.curve.pollSource();
    EXPECT_TRUE(f.curve.hasListChange(0));
    Words w;
    f.curve.writeGuiUpdate(w.stream);
    const std::vector<uint16_t> words = w.written();
    ASSERT_EQ(words.size(), 2u + 34u + 1u);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(words[2], 33);
    const auto loudest = std::max_element(words.begin() + 3, words.begin() + 36) - (words.begin() + 3);
    EXPECT_TRUE(loudest == 19 || loudest == 20) << loudest;
    EXPECT_EQ(words.back(), 0);
    f.curve.pollSource();  // the ring did not move
    EXPECT_FALSE(f.curve.hasListChange(0));
}

struct BandFixture {
    std::unique_ptr<MultibandSettings> settings = std::make_unique<MultibandSettings>();
    AlignedPtr<MultibandDynamics> module;
    FftWorkMemory work[2];
    BlockInfo info;
    TestTree tree;
    int64_t titleColour = 0x202020;  // dark
    std::unique_ptr<PMbBands> graph;

    BandFixture()
    {
        ensureFftSpecs();
        EXPECT_TRUE(settings->init(0, 1, MultibandSettings::kCompressorBands, 0, 0, 0, 0, 0));
        settings->engineKind = 1;
        settings->bandCount = 4;
        module = makeMultibandDynamics(settings.get(), 30, false, false);
        for (FftWorkMemory& w : work) EXPECT_TRUE(w.allocate(false));
        info.frameLength = 4096;
        info.overlap = 1024;
        info.fftOrder = 12;
        info.sampleRate = 48000.0f;
        graph = std::make_unique<PMbBands>(&tree, kMask, ID_NCME_BASS_GRAPH, settings.get(), module.get(),
                                           nullptr, nullptr, &titleColour);
        graph->shownInView[0] = 1;
    }
    ~BandFixture()
    {
        graph.reset();
        module.reset();
        for (FftWorkMemory& w : work) w.release();
    }
    void run()
    {
        std::vector<float> block(2 * MultibandDynamics::kRow, 0.0f);
        module->process(blockOf(block.data(), 2, info, work));
    }
};

TEST(GraphStreams, BandDisplay)
{
    BandFixture f;
    // Not running yet: no words, even on a full refresh.
    CanvasSet canvases(1);
    canvases.canvases[0] = {.index = 1, .flag = 0, .width = 300, .height = 48};
    Words idle;
    idle.stream.fullRefresh = 1;
    idle.stream.canvases = &canvases;
    f.graph->writeGuiUpdate(idle.stream);
    EXPECT_TRUE(idle.written().empty());

    f.run();
    f.graph->pollSource();  // the first poll always marks a change
    EXPECT_EQ(countViews(f.graph->valueChanged), kClientViews);
    Words drawn;
    drawn.stream.canvases = &canvases;
    f.graph->writeGuiUpdate(drawn.stream);
    std::vector<uint16_t> w = drawn.written();
    ASSERT_EQ(w.size(), 3u + 3u + 4u * (2u + 300u));
    EXPECT_EQ(std::vector<uint16_t>(w.begin(), w.begin() + 6), (std::vector<uint16_t>{1, 4, 0, 1, 300, 48}));
    // Band 0 passes the lowest frequencies at 0 dB and the top ones far down.
    EXPECT_EQ(w[6], 0x0000);  // 0x00FFFF: high and low half
    EXPECT_EQ(w[7], 0xFFFF);
    EXPECT_EQ(w[8 + 10], 0);
    EXPECT_GT(w[8 + 290], 40);

    // A full refresh alone does not resend the canvas.
    Words again;
    again.stream.fullRefresh = 1;
    again.stream.canvases = &canvases;
    f.graph->writeGuiUpdate(again.stream);
    EXPECT_EQ(again.written(), (std::vector<uint16_t>{1, 4, 1, 0, 0, 1, 0}));

    // Monitoring band 3 of four on a dark title bar: white for it, the faded
    // colours for the others; the change shows at the next poll.
    f.settings->monitor[3] = 1;
    f.graph->pollSource();
    const uint32_t colours[] = {0x006060, 0x600060, 0x606000, 0xFFFFFF};
    for (int b = 0; b < 4; ++b) EXPECT_EQ(f.graph->bandColour(b), colours[b]) << b;
    f.titleColour = 0xF0F0F0;
    EXPECT_EQ(f.graph->bandColour(3), 0x000000u);
    EXPECT_EQ(f.graph->bandColour(0), 0xFF9F9Fu);

    // Band count 0: the canvas carries only its index and size.
    f.settings->bandCount = 0;
    f.graph->pollSource();
    Words none;
    none.stream.canvases = &canvases;
    f.graph->writeGuiUpdate(none.stream);
    EXPECT_EQ(none.written(), (std::vector<uint16_t>{1, 0, 0, 1, 300, 48}));
}

// A 1 kHz tone in the MPX ring peaks where a naive DFT of the same samples
// puts it; an unchanged canvas costs two words; the window stays -8,192.
TEST(GraphStreams, MpxSpectrum)
{
    ensureFftSpecs();
    const float rate = 192000.0f;
    const std::vector<float> samples = tone(1000.0f, rate, 40000, 20000.0f);
    auto ring = filledDisplayRing(samples, rate);
    TestTree tree;
    PMpx mpx(&tree, kMask, OUTPUT_FM_MPX, ring.get(), 62000, 1);
    mpx.shownInView[0] = 1;
    const uint16_t zoom[] = {0, 40000};
    EXPECT_EQ(mpx.handleClientInput(zoom, 2, 0, nullptr), 0);
    EXPECT_EQ(mpx.currentValue(), -8192.0f);

    const int32_t m = static_cast<int32_t>(std::lround(8192 * 62000.0 / 192000.0));
    ASSERT_EQ(m, 2645);
    CanvasSet canvases(1);
    canvases.canvases[0] = {.index = 0, .flag = 1, .width = m + 1, .height = 200};
    Words w;
    w.stream.canvases = &canvases;
    mpx.writeGuiUpdate(w.stream);
    ASSERT_EQ(w.written().size(), 3u + 6u * static_cast<size_t>(m + 1));
    const auto& records = PWave::sharedGraphBuffer().records;
    int32_t peakColumn = 0;
    int32_t peakRow = 1 << 30;
    for (int32_t c = 0; c <= m; ++c) {
        const int32_t top = *std::min_element(records[c].minima, records[c].minima + 4);
        if (top < peakRow) {
            peakRow = top;
            peakColumn = c;
        }
    }
    // The same 8,192 samples, straight from the signal: they end 256
    // samples before the newest.
    const size_t end = samples.size() - 256;
    int32_t dftPeak = 0;
    double dftBest = -1.0;
    for (int32_t k = 30; k < 60; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < 8192; ++j)
            sum += static_cast<double>(samples[end - 8192 + j]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * k * j / 8192.0);
        if (std::abs(sum) > dftBest) {
            dftBest = std::abs(sum);
            dftPeak = k;
        }
    }
    // Columns are bins here; the level sums bins k - 2 .. k.
    EXPECT_LE(std::abs(peakColumn - (dftPeak + 1)), 1) << peakColumn << " " << dftPeak;
    EXPECT_LT(peakRow, 60);

    Words unchanged;
    canvases.canvases[0].flag = 0;
    unchanged.stream.canvases = &canvases;
    mpx.writeGuiUpdate(unchanged.stream);
    EXPECT_EQ(unchanged.written(), (std::vector<uint16_t>{0, 0}));
}

TEST(GraphStreams, RfTraces)
{
    TestTree tree;
    std::unique_ptr<RfSpectrumMask> source(new RfSpectrumMask(nullptr, nullptr));
    PRf display(&tree, kMask, OUTPUT_FM_RF, source.get());
    display.shownInView[0] = 1;
    const struct {
        float amplitude;
        uint16_t row;
    } rows[] = {{1.0f, 0}, {0.1f, 20}, {0.01f, 40}, {0.0f, 49}, {2.0f, 0}};
    for (const auto& r : rows) EXPECT_EQ(PRf::amplitudeRow(r.amplitude, 50), r.row) << r.amplitude;

    RfMask::displayValues(*source)[9] = 0.1f;  // entry 10
    RfMask::displayMaxima(*source)[0] = 1.0f;  // entry 1
    display.pollSource();             // counters differ: merged and marked
    EXPECT_EQ(display.valueChanged[0], 1);
    RfMask::displayValues(*source)[9] = 0.0f;
    display.valueChanged[0] = 0;
    display.pollSource();  // same frame: nothing
    EXPECT_EQ(display.valueChanged[0], 0);

    CanvasSet canvases(1);
    canvases.canvases[0] = {.index = 0, .flag = 0, .width = 10, .height = 50};
    Words first;
    first.stream.canvases = &canvases;
    display.valueChanged[0] = 1;
    display.writeGuiUpdate(first.stream);
    std::vector<uint16_t> w = first.written();
    ASSERT_EQ(w.size(), 4u + 2u * PRf::kTraceEntries);
    EXPECT_EQ(w[4], 0);                            // held maximum, entry 1
    EXPECT_EQ(w[4 + PRf::kTraceEntries + 9], 20);  // peak, entry 10
    // The peak trace was sent and cleared.
    Words second;
    second.stream.canvases = &canvases;
    display.valueChanged[0] = 1;
    display.writeGuiUpdate(second.stream);
    EXPECT_EQ(second.written()[4 + PRf::kTraceEntries + 9], 49);

    // Reset: only the argument 1 clears, and every view merges again.
    const uint16_t other[] = {0, 2};
    display.handleClientInput(other, 2, 0, nullptr);
    EXPECT_EQ(RfMask::displayMaxima(*source)[0], 1.0f);
    const uint16_t reset[] = {0, 1};
    display.handleClientInput(reset, 2, 0, nullptr);
    EXPECT_EQ(RfMask::displayMaxima(*source)[0], 0.0f);
    display.valueChanged[0] = 0;
    display.pollSource();
    EXPECT_EQ(display.valueChanged[0], 1);
}

TEST(GraphStreams, SpectrogramColumns)
{
    TestTree tree;
    auto ring = std::make_unique<SpectrumHistoryRing>();
    ring->reset();
    for (int f = 0; f < 16; ++f) {
        float* frame = ring->frame(0, f);
        for (int i = 0; i <= 8; ++i) frame[i] = 1.0f;
        frame[kMagnitudeFrameCount] = 8.0f;
    }
    // All bins 1, eight rows of eight bins: each row sums 2 against 512.
    EXPECT_EQ(PSpectrum::rowByte(ring->frame(0, 0), 3, 8, 512.0f), 64);
    ring->advance(6);
    ring->advance(4);  // previous = 6
    PSpectrum input(&tree, kMask, INPUT_BIYF, ring.get(), 0);
    PSpectrum none(&tree, kMask, OUTPUT_BIYF, ring.get(), -1);
    for (PSpectrum* p : {&input, &none}) p->shownInView[0] = 1;
    input.pollSource();
    EXPECT_EQ(input.valueChanged[0], 1);
    input.valueChanged[0] = 0;
    input.pollSource();
    EXPECT_EQ(input.valueChanged[0], 0);  // the ring did not move

    CanvasSet canvases(1);
    canvases.canvases[0] = {.index = 3, .flag = 1, .width = 4, .height = 5};
    Words w;
    w.stream.canvases = &canvases;
    input.writeGuiUpdate(w.stream);
    const std::vector<uint16_t> words = w.written();
    // Four columns of one word h - 1 and three words of two rows each.
    ASSERT_EQ(words.size(), 3u + 4u * 4u);
    EXPECT_EQ(words[3], 4);
    EXPECT_EQ(words[6] & 0xFF, words[6] >> 8);  // odd height: the last row repeated
    Words empty;
    empty.stream.canvases = &canvases;
    none.writeGuiUpdate(empty.stream);
    EXPECT_EQ(empty.written(), (std::vector<uint16_t>{3, 4, 5}));
}

TEST(GraphStreams, RdsAndPreclipWithoutData)
{
    TestTree tree;
    PRds rds(&tree, kMask, OUTPUT_FM_RDS_BOTH, nullptr, 2);
    Words quiet;
    rds.writeGuiUpdate(quiet.stream);
    EXPECT_TRUE(quiet.written().empty());
    Words refresh;
    refresh.stream.fullRefresh = 1;
    rds.writeGuiUpdate(refresh.stream);
    EXPECT_EQ(refresh.written(), (std::vector<uint16_t>{0, 0, 0}));

    uint8_t newData = 0;
    PPreclip preclip(&tree, kMask, OUTPUT_PRECLIP, &newData);
    preclip.pollSource();
    EXPECT_EQ(countViews(preclip.valueChanged), 0);
    newData = 1;
    preclip.pollSource();
    EXPECT_EQ(newData, 0);
    EXPECT_EQ(countViews(preclip.valueChanged), kClientViews);
    Words none;
    none.stream.fullRefresh = 1;
    preclip.writeGuiUpdate(none.stream);
    EXPECT_TRUE(none.written().empty());
}

}  // namespace

}  // namespace velorin
