// The clip history shared across lanes: four lanes'
// clippers, whose stages share the chain's StageSharedBuffers, clip
// consecutive blocks of one signal on four threads, ordered only by the
// chain's progress table. The output equals the serial run's bit for bit,
// with channel 1 on the lanes' workers as well as inline. The suite runs
// 300 blocks; VELORIN_CLIP_SOAK_BLOCKS sets a longer run (scripts/clip-history-soak.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ClipTestSupport.h"
#include "chain/ChainChannelThread.h"
#include "chain/StageTestSupport.h"

namespace velorin {

using namespace cliptest;

namespace {

constexpr int32_t kLanes = 4;
constexpr int32_t kOrder = 10;
constexpr int32_t kN = 1 << kOrder;
constexpr int32_t kHop = kN / 2;

// The lane clipper's hand-over values at 412-2.
constexpr int32_t kWaitAfter = 32;
constexpr int32_t kPostValue = 33;
constexpr int32_t kEndWait = 43;

class LaneClippers {
public:
    explicit LaneClippers(bool worker)
    {
        harness.setGeometry(kN, kN - kHop, kOrder, 2);
        for (int32_t l = 1; l < kLanes; ++l)
            harness.chain->lanes[l] = ChainInstance::create(harness.chain, l);
        window.resize(kN);
        for (int32_t i = 0; i < kN; ++i) {
            const double s = std::sin(M_PI * (i + 0.5) / kN);
            window[i] = static_cast<float>(s * s);
        }
        for (int32_t l = 0; l < kLanes; ++l) {
            ChainInstance* in = harness.chain->instance(l);
            pools[l] = ScratchPool::create();
            // The lane record starts its worker itself.
            ClipperOptions o = in->clipper40->options();
            o.parallelStages = worker ? 1 : 0;
            in->clipper40->setOptions(o);
        }
        tables.synthesisWindow = window.data();
        info.frameLength = kN;
        info.overlap = kN - kHop;
        info.hop = kHop;
        info.fftOrder = kOrder;
        info.sampleRate = 44100.0f;
        info.tables = &tables;
    }
    ~LaneClippers()
    {
        for (int32_t l = 0; l < kLanes; ++l) ScratchPool::destroy(pools[l]);
    }

    // Block b on its lane, as the lane and the chain do it: its progress
    // row, the start value, the clipper, the chain's end wait and the end
    // values.
    void runBlock(int64_t b, const float* input, float* output)
    {
        const int32_t lane = static_cast<int32_t>(b % kLanes);
        ProcessingChain* chain = harness.chain;
        ChainInstance* in = chain->instance(lane);
        chain->laneRow[lane] = static_cast<int32_t>(b % ProcessingChain::kProgressRows);
        chain->postProgress(lane, 1, 0);
        pools[lane]->reset();
        ClipperOptions o = in->clipper40->options();
        o.progress = chain;
        o.progressLane = lane;
        o.waitAfter = kWaitAfter;
        o.postValue = kPostValue;
        in->clipper40->setOptions(o);
        BlockContext context = blockOf(const_cast<float*>(input), 2, info, &in->fftWork, nullptr, output);
        context.pool = pools[lane];
        context.secondWork = &in->fftWork2;
        context.worker = &in->jobs[1];
        in->clipper40->process(context);
        // The chain's end: after the previous block's end, the end values.
        chain->waitProgress(lane, kEndWait, kEndWait, 0);
        chain->postProgress(lane, ProcessingChain::kProgressFinished, 1);
        chain->postProgress(lane, ProcessingChain::kProgressFinished, 0);
    }

    stagetest::ChainHarness harness;
    ScratchPool* pools[kLanes] = {};
    std::vector<float> window;
    AnalysisTables tables;
    BlockInfo info;
};

// The windowed input blocks of music at +12 dB, looped.
std::vector<std::vector<float>> inputBlocks(int32_t count)
{
    const Stereo x = music("music-b.wav", 12.0f);
    std::vector<std::vector<float>> blocks(count, std::vector<float>(2 * kStride + 8, 0.0f));
    for (int32_t b = 0; b < count; ++b) {
        for (int32_t c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < kN; ++i) {
                const size_t at = (static_cast<size_t>(b) * kHop + i) % x.size();
                const double w = std::sin(M_PI * (i + 0.5) / kN);
                blocks[b][c * kStride + i] = x.channel[c][at] * static_cast<float>(w * w);
            }
        }
    }
    return blocks;
}

std::vector<std::vector<float>> runSerial(const std::vector<std::vector<float>>& in, bool worker)
{
    LaneClippers lanes(worker);
    std::vector<std::vector<float>> out(in.size(), std::vector<float>(2 * kStride + 8, 0.0f));
    for (size_t b = 0; b < in.size(); ++b)
        lanes.runBlock(static_cast<int64_t>(b), in[b].data(), out[b].data());
    return out;
}

std::vector<std::vector<float>> runThreads(const std::vector<std::vector<float>>& in, bool worker)
{
    LaneClippers lanes(worker);
    std::vector<std::vector<float>> out(in.size(), std::vector<float>(2 * kStride + 8, 0.0f));
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kLanes; ++t) {
        threads.emplace_back([&, t] {
            for (size_t b = static_cast<size_t>(t); b < in.size(); b += kLanes)
                lanes.runBlock(static_cast<int64_t>(b), in[b].data(), out[b].data());
        });
    }
    for (std::thread& th : threads) th.join();
    return out;
}

size_t firstDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    for (size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(float)) != 0) return k;
    return a.size();
}

}  // namespace

TEST(ClipHistoryThreads, FourLanesOnFourThreadsEqualTheSerialRun)
{
    const char* soak = std::getenv("VELORIN_CLIP_SOAK_BLOCKS");
    const int32_t blocks = soak ? std::max(std::atoi(soak), kLanes) : 300;
    const std::vector<std::vector<float>> in = inputBlocks(blocks);
    const auto serial = runSerial(in, false);
    // The clipper did clip: the history saw work.
    float peak = 0.0f;
    for (const auto& block : serial)
        for (int32_t i = 0; i < kN; ++i) peak = std::max(peak, std::fabs(block[i]));
    EXPECT_LT(peak, 1.01f * kFullScale);

    EXPECT_EQ(firstDifference(serial, runThreads(in, false)), in.size()) << "threads, inline";
    EXPECT_EQ(firstDifference(serial, runThreads(in, true)), in.size()) << "threads, workers";
    EXPECT_EQ(firstDifference(serial, runSerial(in, true)), in.size()) << "serial, workers";
}

}  // namespace velorin
