// The highs stage around a spectral worker: which path a run takes, what
// the worker and the gate see and what the block, the mirror buffer and the
// scratch pool hold afterwards. A stand-in worker adds a known change (a
// 9 kHz tone, different per channel) to music; a stand-in gate halves what it
// is given.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ScratchPool.h"
#include "modules/input/NoiseGateStage.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

constexpr int kStride = 4224;
constexpr int kLength = 2048;

struct Host final : NoiseGateStageHost {
    ScratchPool* pool = nullptr;
    std::vector<float> change = std::vector<float>(2 * kStride, 0.0f);
    int workerRuns = 0;
    bool workerDifference = false;
    int freeAtWorker = -1;
    std::vector<float> gateInput;

    void runWorker(float* samples, bool differenceOutput) override
    {
        ++workerRuns;
        workerDifference = differenceOutput;
        freeAtWorker = freeBuffers(pool);
        for (int i = 0; i < 2 * kStride; ++i)
            samples[i] = differenceOutput ? change[i] : samples[i] + change[i];
    }
    void runGate(float* samples) override
    {
        gateInput.assign(samples, samples + 2 * kStride);
        for (int i = 0; i < 2 * kStride; ++i) samples[i] *= 0.5f;
    }

    static int freeBuffers(const ScratchPool* p)
    {
        int n = 0;
        for (bool used : p->ss_inuse) n += used ? 0 : 1;
        return n;
    }
};

class NoiseGateStageRun : public ::testing::Test {
public:
    void SetUp() override
    {
        pool = ScratchPool::create();
        ASSERT_NE(pool, nullptr);
        host.pool = pool;
        const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
        ASSERT_GE(music.size(), static_cast<size_t>(2 * (20000 + kLength)));
        input.assign(2 * kStride, 0.0f);
        for (int i = 0; i < kLength; ++i) {
            input[i] = music[2 * (20000 + i)];
            input[kStride + i] = music[2 * (20000 + i) + 1];
            host.change[i] = static_cast<float>(300.0 * std::sin(2.0 * M_PI * 9000.0 * i / 44100.0));
            host.change[kStride + i] = static_cast<float>(200.0 *
                                                          std::cos(2.0 * M_PI * 9000.0 * i / 44100.0));
        }
        block = input;
        mirror.assign(2 * kStride, 1.0f);
    }
    void TearDown() override { ScratchPool::destroy(pool); }

    NoiseGateStageCall call(float gateLevel, bool mirrorChange, bool swap, bool difference,
                            bool laneDifference)
    {
        NoiseGateStageCall c;
        c.block = block.data();
        c.length = kLength;
        c.channels = 2;
        c.mirrorChange = mirrorChange;
        c.mirrorBuffer = mirror.data();
        c.orderToggle = &toggle;
        c.gateLevel = gateLevel;
        c.swapChanges = swap;
        c.difference = difference;
        c.laneDifference = laneDifference;
        c.pool = pool;
        return c;
    }

    float in(int ch, int i) const { return input[ch * kStride + i]; }
    float dx(int ch, int i) const { return host.change[ch * kStride + i]; }
    float out(int ch, int i) const { return block[ch * kStride + i]; }

    ScratchPool* pool = nullptr;
    Host host;
    std::vector<float> input, block, mirror;
    uint8_t toggle = 0;
};

// What each combination of switches leaves in the block, the worker's
// difference flag, and whether the input copy was claimed.
TEST_F(NoiseGateStageRun, PathsAndOutputs)
{
    struct Case {
        const char* name;
        float gate;
        bool swap, difference, laneDifference;
        bool copies;
        bool workerDifference;
        // Expected sample of channel ch at i.
        float (*expected)(const NoiseGateStageRun&, int ch, int i);
    };
    const Case cases[] = {
        {"direct", 1.0f, false, false, true, false, false,
         [](const NoiseGateStageRun& t, int ch, int i) { return t.in(ch, i) + t.dx(ch, i); }},
        {"direct, difference", 0.5f, false, true, true, false, true,
         [](const NoiseGateStageRun& t, int ch, int i) { return t.dx(ch, i); }},
        {"direct, difference without the lane's flag", 1.0f, false, true, false, false, false,
         [](const NoiseGateStageRun& t, int ch, int i) { return t.in(ch, i) + t.dx(ch, i); }},
        {"swap", 1.0f, true, false, false, true, false,
         [](const NoiseGateStageRun& t, int ch, int i) { return t.in(ch, i) + t.dx(1 - ch, i); }},
        {"swap, difference", 1.0f, true, true, true, true, true,
         [](const NoiseGateStageRun& t, int ch, int i) { return t.dx(1 - ch, i); }},
        {"gate", 4.0f, false, false, true, true, false,
         [](const NoiseGateStageRun& t, int ch, int i) { return t.in(ch, i) + 0.5f * t.dx(ch, i); }},
        {"gate, difference: the gated change alone", 4.0f, false, true, true, true, false,
         [](const NoiseGateStageRun& t, int ch, int i) { return 0.5f * t.dx(ch, i); }},
        {"gate, difference without the lane's flag", 4.0f, false, true, false, true, false,
         [](const NoiseGateStageRun& t, int ch, int i) { return t.in(ch, i) + 0.5f * t.dx(ch, i); }},
    };
    for (const Case& c : cases) {
        block = input;
        host.gateInput.clear();
        ASSERT_TRUE(runNoiseGateStage(call(c.gate, false, c.swap, c.difference, c.laneDifference), host))
            << c.name;
        EXPECT_EQ(host.freeAtWorker, c.copies ? max_ss - 1 : max_ss) << c.name;
        EXPECT_EQ(Host::freeBuffers(pool), max_ss) << c.name << ": released";
        EXPECT_EQ(host.workerDifference, c.workerDifference) << c.name;
        EXPECT_EQ(host.gateInput.empty(), c.gate <= 1.0f) << c.name;
        if (!host.gateInput.empty()) {
            EXPECT_NEAR(host.gateInput[100], dx(0, 100), 1e-3)
                << c.name << ": the gate sees the change alone";
        }
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kLength; ++i)
                worst = std::max(worst,
                                 std::fabs(static_cast<double>(out(ch, i) - c.expected(*this, ch, i))));
        EXPECT_LT(worst, 2e-3) << c.name;
    }
}

// The mirror buffer receives the worker's change on top of what it held;
// one channel with the swap byte set still copies but does not swap; every
// per-channel pass flips the order byte.
TEST_F(NoiseGateStageRun, MirrorOneChannelSwapAndChannelOrder)
{
    ASSERT_TRUE(runNoiseGateStage(call(1.0f, true, false, false, false), host));
    for (int ch = 0; ch < 2; ++ch)
        for (int i : {0, 777, kLength - 1}) {
            EXPECT_NEAR(mirror[ch * kStride + i], 1.0f + dx(ch, i), 2e-3);
            EXPECT_NEAR(out(ch, i), in(ch, i) + dx(ch, i), 2e-3);
        }
    EXPECT_EQ(toggle, 0) << "two passes: copy and mirror";

    block = input;
    NoiseGateStageCall mono = call(1.0f, false, true, false, false);
    mono.channels = 1;
    ASSERT_TRUE(runNoiseGateStage(mono, host));
    EXPECT_EQ(host.freeAtWorker, max_ss - 1) << "the swap byte forces the copy";
    EXPECT_NEAR(out(0, 5), in(0, 5) + dx(0, 5), 2e-3) << "no swap with one channel";
    EXPECT_EQ(toggle, 1) << "one pass: the copy";

    block = input;
    toggle = 0;
    ASSERT_TRUE(runNoiseGateStage(call(4.0f, false, false, false, true), host));
    EXPECT_EQ(toggle, 1) << "three passes: copy, subtract, add back";
}

// An exhausted pool: the full path leaves the block unchanged and the worker
// does not run; the direct path needs no buffer and runs.
TEST_F(NoiseGateStageRun, NoScratchLeavesTheBlockUnchanged)
{
    std::vector<float*> taken;
    while (float* b = claim_ss(pool)) taken.push_back(b);
    EXPECT_FALSE(runNoiseGateStage(call(4.0f, true, true, false, true), host));
    EXPECT_EQ(host.workerRuns, 0);
    EXPECT_EQ(block, input);
    EXPECT_EQ(mirror, std::vector<float>(2 * kStride, 1.0f));
    EXPECT_TRUE(runNoiseGateStage(call(1.0f, false, false, false, true), host));
    EXPECT_EQ(host.workerRuns, 1);
    for (float* b : taken) release_ss(pool, b);
}

}  // namespace

}  // namespace velorin
