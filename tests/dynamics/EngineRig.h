// An AGC engine with everything a block needs: its two settings records in
// zeroed aligned storage (built as the settings record builds them), a
// lane's scratch pool, analysis tables built for the block geometry and two
// FFT work-memory records.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/AgcEngine.h"
#include "support/TestSupport.h"

namespace velorin::enginetest {

constexpr int32_t kRow = AgcEngine::kRow;

// T in zeroed 64-byte aligned storage, as the settings record keeps its blocks.
template <class T>
struct ZeroedBox {
    ZeroedBox()
    {
        void* memory = allocAligned64Zeroed(static_cast<int32_t>(sizeof(T)));
        object = new (memory) T();
    }
    ~ZeroedBox()
    {
        object->~T();
        freeAligned(object);
    }
    ZeroedBox(const ZeroedBox&) = delete;
    ZeroedBox& operator=(const ZeroedBox&) = delete;
    T* operator->() { return object; }
    T& operator*() { return *object; }
    T* object;
};

// Free buffers of a pool.
inline int32_t freeBuffers(const ScratchPool* pool)
{
    int32_t n = 0;
    for (bool used : pool->ss_inuse) n += used ? 0 : 1;
    return n;
}

struct Switches {
    uint8_t lowLevelBoost = 0;
    uint8_t symmetric = 0;
    uint8_t secondPath = 0;
    uint8_t variantModifier = 0;
};

struct EngineRig {
    explicit EngineRig(int32_t resolution = 64, Switches sw = {}, int32_t order = 12, int32_t overlap = 2048,
                       float rate = 48000.0f)
    {
        ensureFftSpecs();
        sub->kindInit = 2;
        sub->setDefaults();
        settings->configured = 1;
        settings->subSettings = sub.object;
        settings->shapeDisplay = &shapes;
        settings->lowLevelBoostMode = sw.lowLevelBoost;
        settings->symmetricAgc = sw.symmetric;
        settings->secondGainPath = sw.secondPath;
        settings->setDefaults();
        if (sw.variantModifier) {
            settings->variantModifier = 1;
            settings->setDefaults();
        }
        pool = ScratchPool::create();
        tables = AnalysisTables::create(4096);
        work[0].allocate(false);
        work[1].allocate(false);
        setGeometry(order, overlap, rate);
        engine = AgcEngine::create(settings.object, static_cast<uint8_t>(0), resolution);
    }
    ~EngineRig()
    {
        engine.reset();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
        work[0].release();
        work[1].release();
    }

    void setGeometry(int32_t order, int32_t overlap, float rate)
    {
        info.frameLength = 1 << order;
        info.overlap = overlap;
        info.tailOverlap = overlap;
        info.fftOrder = order;
        info.sampleRate = rate;
        info.overlapsHalf = info.frameLength / 2 < overlap;
        info.hop = info.frameLength - overlap;
        info.tables = tables;
        info.scratchPool = pool;
        pool->reset();
        AnalysisTables::rebuild(tables, info, 0);
    }

    // One block through process; the pool is reset first, as a lane does.
    void run(float* audio, int32_t channels = 2)
    {
        pool->reset();
        engine->process(blockOf(audio, channels, info, work, &orderFlag));
    }

    // The set-up alone, with the nine buffers given back at once.
    void prepare()
    {
        pool->reset();
        engine->prepareBlock(work, info);
        engine->releaseScratch();
    }

    ZeroedBox<AgcEngineSubSettings> sub;
    ZeroedBox<AgcEngineSettings> settings;
    AgcShapeDisplay shapes;  // where the engine shows its shape factors
    ScratchPool* pool = nullptr;
    AnalysisTables* tables = nullptr;
    FftWorkMemory work[2];
    BlockInfo info;
    AlignedPtr<AgcEngine> engine;
    uint8_t orderFlag = 0;
};

// A stream of hop-sized sample pairs cut into overlapping blocks the way a
// lane hands them to its modules: each block holds the last frameLength
// samples, windowed by the tables' synthesis window.
struct LaneBlockStream {
    explicit LaneBlockStream(const EngineRig& rig)
        : length(rig.info.frameLength)
        , hop(rig.info.hop)
        , tables(rig.tables)
    {}

    // Fills the planar block for the block ending at sample `end` (exclusive).
    template <class Signal>
    void fill(float* block, int64_t end, Signal&& signal) const
    {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < length; ++i)
                block[c * kRow + i] = signal(end - length + i, c) * tables->synthesisWindow[i];
    }

    int32_t length;
    int32_t hop;
    const AnalysisTables* tables;
};

inline float sine(int64_t t, float amplitude, float frequency, float rate)
{
    if (t < 0) return 0.0f;
    return amplitude *
           static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(t) / rate));
}

}  // namespace velorin::enginetest
