// A chain with its lanes prepared block by block as a processing lane does,
// and a recording stage observer whose stand-in modules can change the audio.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "chain/StageObserver.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/DifferenceTap.h"
#include "engine/ChainConstruction.h"

namespace velorin {

namespace stagetest {

constexpr int32_t kStride = 4224;
constexpr const char* kPrefix = "Chain_HQ PC ";

struct RecordedCall {
    std::string stage;
    StageModule module;
    int32_t placement;
    StageBuffer buffer;
};

struct RecordedProgress {
    bool wait;
    int32_t after;
    int32_t then;
    int32_t slot;
};

// Records labels, module calls and progress; `act` stands in for the modules.
class Recorder : public StageObserver {
public:
    void label(int32_t, const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        labels.emplace_back(text);
        const std::string t(text);
        if (mainStart < 0 && (t == std::string(kPrefix) + "II" || t == std::string(kPrefix) + "412-1"))
            mainStart = static_cast<int32_t>(calls.size());
    }
    void module(const ModuleCall& call) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({call.stage ? call.stage : "", call.module, call.placement, call.buffer});
        }
        if (act) act(call);
    }
    void progress(int32_t, bool wait, int32_t after, int32_t then, int32_t slot) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        progressCalls.push_back({wait, after, then, slot});
    }

    // Calls of one module on a kind of buffer.
    std::vector<RecordedCall> callsOf(StageModule m, StageBuffer b = StageBuffer::Block) const
    {
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : calls)
            if (c.module == m && c.buffer == b) out.push_back(c);
        return out;
    }
    bool hasLabel(const std::string& text) const
    {
        for (const std::string& l : labels)
            if (l == text) return true;
        return false;
    }
    void clear()
    {
        labels.clear();
        calls.clear();
        progressCalls.clear();
        mainStart = -1;
    }

    std::mutex mutex;
    std::vector<std::string> labels;
    std::vector<RecordedCall> calls;
    std::vector<RecordedProgress> progressCalls;
    std::function<void(const ModuleCall&)> act;
    int32_t mainStart = -1;  // index of the first call of the main chain
};

// Block `block` of a steady two-channel sine of the given amplitude
// (planar, 4,096 samples a channel, the channels a radian apart), as the
// lanes take it in 2,048-frame hops.
inline std::vector<float> loudBlock(int32_t block, float amplitude)
{
    std::vector<float> b(2 * kStride, 0.0f);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 4096; ++i)
            b[c * kStride + i] = amplitude * std::sin(0.05f * static_cast<float>(i + 2048 * block) +
                                                      static_cast<float>(c));
    return b;
}

// Multiplies the call's buffer by g (planar: the first L samples of each channel).
inline void scaleCall(const ModuleCall& c, float g)
{
    if (c.buffer == StageBuffer::Interleaved) {
        for (int32_t i = 0; i < 2 * c.length; ++i) c.samples[i] *= g;
        return;
    }
    for (int32_t ch = 0; ch < c.channels; ++ch)
        for (int32_t i = 0; i < c.length; ++i) c.samples[ch * c.stride + i] *= g;
}

class ChainHarness {
public:
    ChainHarness()
    {
        initFftSpecs();
        settings = ProcessorSettings::create();
        settings->setDefaults();
        chain = createProcessingChain(nullptr, false, settings, nullptr);
        pool = ScratchPool::create();
        setGeometry(1024, 256, 10, 2);
        // Main stages on; every run flag off.
        chain->snapshot.runMode = 1;
        chain->snapshot.hearButtons = 1;
        settings->hear.hearButtonsEnabled = 0;
        settings->hear.hearIndex = 99;
    }
    ~ChainHarness()
    {
        setStageObserver(nullptr);
        destroyProcessingChain(chain);
        ScratchPool::destroy(pool);
        ProcessorSettings::destroy(settings);
        releaseFftSpecs();
    }
    ChainHarness(const ChainHarness&) = delete;
    ChainHarness& operator=(const ChainHarness&) = delete;

    void setGeometry(int32_t l, int32_t o, int32_t order, int32_t ch)
    {
        length = l;
        overlap = o;
        fftOrder = order;
        channels = ch;
        info.frameLength = l;
        info.overlap = o;
        info.tailOverlap = o;
        info.fftOrder = order;
        info.sampleRate = 48000.0f;
        info.overlapsHalf = o > l / 2;
        info.tables = nullptr;
        info.scratchPool = pool;
        info.hop = l - o;
    }

    // What the processing lane does before the chain halves of a block.
    void prepare(int32_t lane)
    {
        ChainInstance* in = chain->instance(lane);
        chain->laneRow[lane] = static_cast<int32_t>(blockCounter % ProcessingChain::kProgressRows);
        in->snapshot.copyFrom(chain->snapshot);
        in->fftOrder = fftOrder;
        in->length = length;
        in->overlap = overlap;
        in->overlapCopy = overlap;
        in->advance = length - overlap;
        in->blockInfo = &info;
        chain->channelCount = channels;
        in->releaseHeldTapCopy();
        in->scratchPool = pool;
        pool->reset();
        DifferenceTap* tap = in->difference;
        tap->setBlock(pool, length, channels, chain->snapshot.hearButtons != 0);
    }

    // One block through both halves on the lane, as the lane's run loop does.
    void runBlock(float* samples, int32_t lane = 0)
    {
        prepare(lane);
        chain->postProgress(lane, 1, 0);
        const char* label = "Framework";
        chain->processFront(lane, samples, &label);
        reportByte = false;
        auxReady = false;
        chain->processMain(lane, samples, auxA.data(), &reportByte, auxB.data(), &auxReady, &label);
        chain->postProgress(lane, ProcessingChain::kProgressFinished, 0);
        lastLabel = label;
        ++blockCounter;
    }

    // A block of distinct samples of magnitude 1 or more, so that the noise
    // floor (below 1e-9) leaves them unchanged.
    std::vector<float> testBlock() const
    {
        std::vector<float> b(2 * kStride, 0.0f);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < length; ++i)
                b[c * kStride + i] = (c == 0 ? 1.0f : -1.0f) *
                                     (100.0f + static_cast<float>((i * 37 + c * 11) % 997));
        return b;
    }

    ChainControl& controls() { return chain->control; }
    StageControls& stage() { return chain->stageControls; }

    ProcessorSettings* settings = nullptr;
    ProcessingChain* chain = nullptr;
    ScratchPool* pool = nullptr;
    BlockInfo info;
    int32_t length = 0;
    int32_t overlap = 0;
    int32_t fftOrder = 0;
    int32_t channels = 2;
    int64_t blockCounter = 0;
    std::vector<float> auxA = std::vector<float>(2 * kStride, 0.0f);
    std::vector<float> auxB = std::vector<float>(2 * kStride, 0.0f);
    bool reportByte = false;
    bool auxReady = false;
    const char* lastLabel = nullptr;
};

// Installs an observer for the scope.
class ObserverScope {
public:
    explicit ObserverScope(StageObserver* observer) { setStageObserver(observer); }
    ~ObserverScope() { setStageObserver(nullptr); }
};

}  // namespace stagetest

}  // namespace velorin
