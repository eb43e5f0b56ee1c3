// The declipper's restoration kernel and stage: the run fill, the decision,
// the short-frame and matching steps, the display snapshot, order changes,
// threaded and inline runs, a short pool, and clipped signals through the
// framework's overlap-add.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/DspTestSupport.h"
#include "modules/RepairTestSupport.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/RestorationKernelState.h"
#include "modules/restoration/RestorationWideLoops.h"

namespace velorin {

template <>
struct ModuleStateAccess<DeclipperStage> {
    static auto& displayCount(DeclipperStage& m) { return m.displayCount; }
    static auto& display(DeclipperStage& m) { return m.display; }
    static auto& updated(DeclipperStage& m) { return m.updated; }
    static auto& restartMaxima(DeclipperStage& m) { return m.restartMaxima; }
    static auto& newData(DeclipperStage& m) { return m.newData; }
    static auto& displayMaxima(DeclipperStage& m) { return m.displayMaxima; }
};
using DeclipperStageState = ModuleStateAccess<DeclipperStage>;

template <>
struct ModuleStateAccess<Declipper> {
    static auto& channels(Declipper& m) { return m.channels; }
    static auto& peak(Declipper& m) { return m.peak; }
};
using EngineState = ModuleStateAccess<Declipper>;

namespace {

struct StageRig {
    explicit StageRig(int order = 12, float rate = 44100.0f) : lane(order, -1, rate)
    {
        engine = Declipper::create(&settings, 10);
        stage = DeclipperStage::create(engine.get());
        settings.enabled = 1;
    }
    void frame(float* block, ChainJobSlot* slot = nullptr, int channels = 2)
    {
        const int free = lane.freeBuffers();
        stage->process(lane.context(block, channels, slot));
        EXPECT_EQ(lane.freeBuffers(), free);
    }
    std::vector<float> run(const std::vector<float>& input, ChainJobSlot* slot = nullptr)
    {
        return runBlocks(lane, input, [&](float* block) { frame(block, slot); });
    }
    LaneFraming lane;
    DeclipperSettings settings;
    AlignedPtr<Declipper> engine;
    AlignedPtr<DeclipperStage> stage;
};

// One channel of the engine ready for the kernel at order n.
struct KernelRig : StageRig {
    explicit KernelRig(int order, float rate = 44100.0f) : StageRig(order, rate)
    {
        DeclipperChannel& ch = EngineState::channels(*engine)[0];
        ch.resetHistory(order);
        ch.attachWorkMemory(lane.work[0]);
        ch.setSampleRate(rate);
        ones.assign(4224, 1.0f);
        ChannelState::parameters(ch).weight = ChannelState::parameters(ch).reciprocal =
            ChannelState::parameters(ch).edgeFree = ones.data();
        buffers.assign(5 * 4224, 0.0f);
    }
    DeclipperChannel& channel() { return EngineState::channels(*engine)[0]; }
    float* frameRow() { return buffers.data(); }
    float* raw() { return buffers.data() + 4224; }
    float* restored() { return buffers.data() + 2 * 4224; }
    bool restore(int passes = 8)
    {
        std::vector<float> dry(raw(), raw() + 4224), copy(4224), work(4224);
        std::memcpy(frameRow(), raw(), 4224 * sizeof(float));
        float gain = 0.0f;
        const int n = lane.length();
        return channel().restore(frameRow(), raw(), restored(), passes, &gain, dry.data(), copy.data(),
                                 work.data(), n / 2, n / 2);
    }
    std::vector<float> ones;
    std::vector<float> buffers;
};

float peakOf(const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = 2 * from; i < 2 * to; ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

}  // namespace

// A lone unreliable sample whose ends are not pinned gets
// x[p] + (A_left + B_right) / 2; with DcForHi no sample ends up smaller than
// its input in the input's direction, even beyond the ceiling. The trusted
// samples are the caller's (taken from the input once for all passes) and
// are not written.
TEST(DeclipperKernel, RunFill)
{
    KernelRig rig(8);
    DeclipperChannel& ch = rig.channel();
    std::vector<float> raw(256, 100.0f), x(256, 0.0f), out(256, -7.0f);
    std::memset(ChannelState::mask(ch), 1, 256);
    ChannelState::mask(ch)[60] = 0;
    ChannelState::gapLength(ch)[60] = 1;
    x[59] = 90.0f;
    x[60] = 150.0f;
    x[61] = 80.0f;
    ch.fillRuns(raw.data(), x.data(), out.data(), 1000.0f);
    EXPECT_NEAR(out[60], 150.0f + (10.0f + 20.0f) / 2.0f, 0.05f);
    EXPECT_EQ(out[59], -7.0f);
    EXPECT_EQ(out[61], -7.0f);

    // A run of four: ceiling 4 x 10 x w = 40 below the input of 100, with
    // DcForHi raised back to the input.
    for (int i = 100; i < 104; ++i) ChannelState::mask(ch)[i] = 0;
    ChannelState::gapLength(ch)[100] = 4;
    ChannelState::parameters(ch).settings.forceHigher = 1;
    ch.fillRuns(raw.data(), x.data(), out.data(), 10.0f);
    for (int i = 100; i < 104; ++i) EXPECT_GE(out[i], raw[i]) << i;
    ChannelState::parameters(ch).settings.forceHigher = 0;
    ch.fillRuns(raw.data(), x.data(), out.data(), 10.0f);
    for (int i = 100; i < 104; ++i) EXPECT_LE(out[i], 40.0f) << i;
}

// A later pass of a restoration gives what a fresh fill of the same shrunk
// signal gives, bit for bit, while the runs' ends move between pinned and
// blended from pass to pass (runs of 1 to 9 samples, signals of both signs).
TEST(DeclipperKernel, LaterPassesFillAsAFreshFill)
{
    KernelRig rig(10);
    DeclipperChannel& ch = rig.channel();
    const int n = 1024;
    std::vector<float> raw(n), x(n), later(n), fresh(n);
    fillNoise(raw.data(), n, 3000.0f, 11);
    std::memset(ChannelState::mask(ch), 1, n);
    for (int start = 20, length = 1; start + length + 20 < n; start += length + 7, length = length % 9 + 1) {
        for (int i = start; i < start + length; ++i) ChannelState::mask(ch)[i] = 0;
        ChannelState::gapLength(ch)[start] = static_cast<uint16_t>(length);
    }
    later = raw;
    for (int pass = 0; pass < 6; ++pass) {
        SCOPED_TRACE(pass);
        fillNoise(x.data(), n, 3000.0f, 40 + pass);
        const float changeLater = ch.fillRuns(raw.data(), x.data(), later.data(), 2000.0f, pass == 0);
        fresh = raw;
        const float changeFresh = ch.fillRuns(raw.data(), x.data(), fresh.data(), 2000.0f, true);
        ASSERT_EQ(std::memcmp(later.data(), fresh.data(), sizeof(float) * n), 0);
        ASSERT_EQ(changeLater, changeFresh);
        // The fresh fill left the kept fades at this pass's: take them
        // back to the later fill's state for the next pass.
        ch.fillRuns(raw.data(), x.data(), later.data(), 2000.0f, true);
    }
}

// Without unreliable samples the decision keeps the input; with DcIncStr 0
// every frame uses the restoration.
TEST(DeclipperKernel, Decision)
{
    KernelRig rig(10);
    fillNoise(rig.raw(), 1024, 3000.0f, 7);
    std::memset(ChannelState::mask(rig.channel()), 1, 4224);
    EXPECT_FALSE(rig.restore());
    std::memset(ChannelState::mask(rig.channel()), 1, 4224);
    ChannelState::parameters(rig.channel()).settings.resembleThreshold = 0.0f;
    EXPECT_TRUE(rig.restore());
}

// 256 samples: no short-frame steps (density 0, output peak from the dry
// limit). A density of 214 or more skips the final matching.
TEST(DeclipperKernel, ShortFramesAndDenseClipping)
{
    KernelRig small(8);
    fillNoise(small.raw(), 256, 3000.0f, 8);
    std::memset(ChannelState::mask(small.channel()), 1, 4224);
    for (int i = 100; i < 140; ++i) ChannelState::mask(small.channel())[i] = 0;
    small.restore();
    EXPECT_EQ(ChannelState::clippedDensity(small.channel()), 0);
    float core = 0.0f;
    for (int i = 64; i < 192; ++i) core = std::max(core, small.restored()[i]);
    EXPECT_EQ(ChannelState::frameValues(small.channel())[1], core);

    // 213 unreliable samples in a 256-sample window are matched, 214 are not.
    for (int density : {213, 214}) {
        KernelRig dense(10);
        for (int i = 0; i < 1024; ++i)
            dense.raw()[i] = 5000.0f * static_cast<float>(std::sin(kTwoPi * 3.0 * i / 1024.0));
        std::memset(ChannelState::mask(dense.channel()), 1, 4224);
        for (int i = 300; i < 300 + density; ++i) ChannelState::mask(dense.channel())[i] = 0;
        dense.restore();
        EXPECT_EQ(ChannelState::clippedDensity(dense.channel()), density);
        const bool same = std::memcmp(dense.restored(), ChannelState::restorationBuffer(dense.channel()),
                                      1024 * sizeof(float)) == 0;
        EXPECT_EQ(same, density >= 214) << density;
    }
}

// A low sample rate puts 5 kHz above Nyquist: the band sums stop at N/2.
TEST(DeclipperKernel, BandSumsStayInsideTheSpectrum)
{
    KernelRig rig(8, 4000.0f);
    fillNoise(rig.raw(), 256, 3000.0f, 9);
    std::memset(ChannelState::mask(rig.channel()), 1, 4224);
    ChannelState::mask(rig.channel())[100] = 0;
    rig.restore();
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(rig.restored()[i])) << i;
}

// Display rows: the middle 2,368 samples from 864 of a 4,096-sample frame,
// the input row the frame divided by the window; maxima and update flags.
TEST(DeclipperStage, DisplaySnapshot)
{
    StageRig rig(12);
    std::vector<float> block(2 * kPlanarStride);
    fillNoise(block.data(), block.size(), 2000.0f, 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i) block[c * kPlanarStride + i] *= rig.lane.tables->synthesisWindow[i];
    const std::vector<float> in = block;
    rig.frame(block.data());
    DeclipperStage& s = *rig.stage;
    EXPECT_EQ(DeclipperStageState::displayCount(s), 2368);
    for (int i = 0; i < 2368; i += 97) {
        const float expected = in[kPlanarStride + 864 + i] * rig.lane.tables->inverseWindowSoft[864 + i];
        EXPECT_NEAR(DeclipperStageState::display(s)[1][i], expected, 1e-3f * std::fabs(expected) + 1e-3f)
            << i;
    }
    EXPECT_EQ(DeclipperStageState::updated(s), 1);
    EXPECT_EQ(DeclipperStageState::restartMaxima(s), 0);
    EXPECT_EQ(DeclipperStageState::newData(s)[11], 1);
    EXPECT_GT(DeclipperStageState::displayMaxima(s)[0], 0.0f);
}

// An order change between frames resets the clip-level history in the same
// frame (64 slots at 1,024 samples, 32 at 2,048).
TEST(DeclipperStage, OrderChangeResetsTheHistory)
{
    LaneFraming second(11);
    StageRig rig(10);
    std::vector<float> block(2 * kPlanarStride);
    fillNoise(block.data(), block.size(), 2000.0f, 5);
    rig.frame(block.data());
    EXPECT_EQ(ChannelState::ringLength(EngineState::channels(*rig.engine)[1]), 64);
    EXPECT_EQ(ChannelState::ringIndex(EngineState::channels(*rig.engine)[1]), 1);
    fillNoise(block.data(), block.size(), 2000.0f, 6);
    rig.stage->process(second.context(block.data()));
    EXPECT_EQ(rig.engine->fftOrder(), 11);
    EXPECT_EQ(ChannelState::ringLength(EngineState::channels(*rig.engine)[1]), 32);
    EXPECT_EQ(ChannelState::ringIndex(EngineState::channels(*rig.engine)[1]), 1);
}

// A pool that cannot give four buffers: the frame passes unchanged.
TEST(DeclipperStage, ShortPoolPassesTheFrame)
{
    StageRig rig(10);
    const PoolHog hog(rig.lane, 3);
    std::vector<float> block(2 * kPlanarStride);
    fillNoise(block.data(), block.size(), 8000.0f, 3);
    const std::vector<float> before = block;
    rig.frame(block.data());
    EXPECT_EQ(block, before);
}

// A clean -6 dBFS sine passes within 0.1 dB; a 0.9 FS sine clipped at 0.5
// FS comes back with peaks above 0.55 FS and at least 3 dB less error; the
// worker and the inline run give the same bits.
TEST(DeclipperStage, ClippedSineIsRebuilt)
{
    const size_t frames = 40000, from = 8192, to = frames - 8192;
    const std::vector<float> clean = stereoSine(frames, 313.0, 16384.0);
    StageRig plain(12);
    const std::vector<float> passed = plain.run(clean);
    EXPECT_NEAR(decibels(rmsOf(passed, from, to) / rmsOf(clean, from, to)), 0.0, 0.1);

    const std::vector<float> loud = stereoSine(frames, 313.0, 0.9 * 32768.0);
    const std::vector<float> damaged = clipped(loud, 0.5f * 32768.0f);
    StageRig rig(12);
    const std::vector<float> out = rig.run(damaged);
    EXPECT_GT(peakOf(out, from, to), 0.55f * 32768.0f);
    const double before = rmsDifference(damaged, loud, from, to);
    const double after = rmsDifference(out, loud, from, to);
    EXPECT_LT(decibels(after / before), -3.0) << before << " " << after;

    StageRig threaded(12);
    SlotWorker worker([&](int c) { threaded.engine->channelJob(c); });
    const std::vector<float> viaWorker = threaded.run(damaged, &worker.slot);
    EXPECT_EQ(std::memcmp(viaWorker.data(), out.data(), sizeof(float) * out.size()), 0);
    EXPECT_GT(worker.jobs.load(), 10);
}

// A frame in three parts on two lanes, each frame analysed before the
// frame before it is restored (the order of the chain's lanes), with a
// worker per lane for the analysis share (job 10) and its lane's
// restoration (job 11): process's bytes, display rows, maxima, marks and
// frame values, and every scratch buffer back in the pool.
TEST(DeclipperStage, SplitFramesOverTwoLanesGiveTheBytesOfProcess)
{
    const std::vector<float> damaged = clipped(stereoSine(40000, 313.0, 0.9 * 32768.0), 0.5f * 32768.0f);
    StageRig whole(12);
    SlotWorker wholeWorker([&](int c) { whole.engine->channelJob(c); });
    const std::vector<float> expected = whole.run(damaged, &wholeWorker.slot);

    StageRig rig(12);
    AlignedPtr<Declipper> laneEngines[2];
    AlignedPtr<DeclipperStage> lanes[2];
    std::unique_ptr<SlotWorker> workers[2];
    for (int l = 0; l < 2; ++l) {
        laneEngines[l] = Declipper::create(&rig.settings, 11);
        lanes[l] = DeclipperStage::create(laneEngines[l].get());
        workers[l] = std::make_unique<SlotWorker>([&, l](int c) {
            if (workers[l]->slot.jobCode == 11)
                laneEngines[l]->channelJob(c);
            else
                rig.engine->channelJob(c);
        });
    }
    const int n = rig.lane.length();
    const int free = rig.lane.freeBuffers();
    std::vector<size_t> starts;
    for (size_t s = 0; s + static_cast<size_t>(n) <= damaged.size() / 2;
         s += static_cast<size_t>(rig.lane.hop()))
        starts.push_back(s);
    std::vector<float> blocks[2] = {std::vector<float>(2 * kPlanarStride + 64),
                                    std::vector<float>(2 * kPlanarStride + 64)};
    std::vector<float> out(damaged.size(), 0.0f);
    const float* window = rig.lane.tables->synthesisWindow;
    const float* ratio = rig.lane.tables->analysisRatio;
    const auto analyse = [&](size_t k) {
        float* block = blocks[k % 2].data();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block[c * kPlanarStride + i] = damaged[2 * (starts[k] + i) + c] * window[i];
        return rig.stage->analyse(rig.lane.context(block, 2, &workers[k % 2]->slot), *lanes[k % 2]);
    };
    ASSERT_TRUE(analyse(0));
    for (size_t k = 0; k < starts.size(); ++k) {
        if (k + 1 < starts.size()) {
            ASSERT_TRUE(analyse(k + 1)) << k + 1;
        }
        lanes[k % 2]->restore();
        rig.stage->finish(*lanes[k % 2]);
        const float* block = blocks[k % 2].data();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                out[2 * (starts[k] + i) + c] += block[c * kPlanarStride + i] * ratio[i];
    }
    EXPECT_EQ(rig.lane.freeBuffers(), free);
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), sizeof(float) * out.size()), 0);
    EXPECT_GT(workers[0]->jobs.load() + workers[1]->jobs.load(), 20);

    DeclipperStage& a = *rig.stage;
    DeclipperStage& b = *whole.stage;
    ASSERT_EQ(DeclipperStageState::displayCount(a), DeclipperStageState::displayCount(b));
    const size_t rowBytes = sizeof(float) * static_cast<size_t>(DeclipperStageState::displayCount(b));
    for (int row = 0; row < DeclipperStage::kDisplayRows; ++row) {
        EXPECT_EQ(
            std::memcmp(DeclipperStageState::display(a)[row], DeclipperStageState::display(b)[row], rowBytes),
            0)
            << row;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(DeclipperStageState::displayMaxima(a)[k], DeclipperStageState::displayMaxima(b)[k]) << k;
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(std::memcmp(rig.engine->marks(c), whole.engine->marks(c), static_cast<size_t>(n)), 0) << c;
        EXPECT_EQ(rig.engine->frameValues(c)[0], whole.engine->frameValues(c)[0]) << c;
        EXPECT_EQ(rig.engine->frameValues(c)[1], whole.engine->frameValues(c)[1]) << c;
    }
}

// The split cannot take the chain's stage as its own lane, and a lane
// without a held frame restores nothing and finishes nothing.
TEST(DeclipperStage, SplitNeedsALaneOfItsOwn)
{
    StageRig rig(10);
    std::vector<float> block(2 * kPlanarStride);
    fillNoise(block.data(), block.size(), 8000.0f, 4);
    const std::vector<float> before = block;
    EXPECT_FALSE(rig.stage->analyse(rig.lane.context(block.data()), *rig.stage));
    AlignedPtr<Declipper> laneEngine = Declipper::create(&rig.settings, 11);
    AlignedPtr<DeclipperStage> lane = DeclipperStage::create(laneEngine.get());
    lane->restore();
    rig.stage->finish(*lane);
    EXPECT_EQ(block, before);
    EXPECT_EQ(DeclipperStageState::updated(*rig.stage), 0);

    // A short pool: nothing held, the frame passes.
    const PoolHog hog(rig.lane, 3);
    EXPECT_FALSE(rig.stage->analyse(rig.lane.context(block.data()), *lane));
    lane->restore();
    EXPECT_EQ(block, before);
}

// The frame's input peak (the largest |x / window| the analysis starts
// from) with the eight-lane scan is the one-sample chain of the library's
// fmax, bit for bit: on music, and where NaN (quiet or signalling, first or
// late in the frame) makes that chain depend on its order, so the scan
// hands over to it; signed zeros and infinities.
TEST(DeclipperStage, InputPeakIsTheOneSampleChain)
{
    struct WideBack {
        ~WideBack() { useWideRestorationLoops(true); }
    } back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    const float quiet = std::bit_cast<float>(0xFFC01234u);
    const float signalling = std::bit_cast<float>(0x7F800001u);
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> set;
    };
    const Case cases[] = {
        {"plain", {}},
        {"quiet NaN", {{5, quiet}, {3000, 9000.0f}}},
        {"signalling NaN, larger values after it", {{100, signalling}, {101, 20.0f}, {4000, 30.0f}}},
        {"signalling NaN in the last eight", {{4093, signalling}}},
        {"infinity", {{2222, -std::numeric_limits<float>::infinity()}}},
        {"signed zeros", {{0, -0.0f}, {1, 0.0f}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t bits[2][2];
        for (const bool wide : {true, false}) {
            useWideRestorationLoops(wide);
            StageRig rig(12);
            std::vector<float> block(2 * kPlanarStride + 64, 0.0f);
            for (int i = 0; i < 4096; ++i) {
                block[i] = static_cast<float>(std::sin(0.01 * i) * 12000.0);
                block[kPlanarStride + i] = std::strcmp(c.name, "signed zeros") == 0 ? (i % 2 ? -0.0f : 0.0f)
                                                                                    : block[i] * 0.5f;
            }
            for (const auto& [at, value] : c.set) block[at] = block[kPlanarStride + at] = value;
            rig.frame(block.data());
            for (int ch = 0; ch < 2; ++ch)
                bits[wide][ch] = std::bit_cast<uint32_t>(EngineState::peak(*rig.engine)[ch]);
        }
        EXPECT_EQ(bits[1][0], bits[0][0]);
        EXPECT_EQ(bits[1][1], bits[0][1]);
    }
}

}  // namespace velorin
