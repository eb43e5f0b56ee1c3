// The surroundings of an AGC engine in the benchmarks: settings records,
// scratch pool, analysis tables, FFT work memory and the block geometry of
// 48 kHz blocks of 4096 samples with a hop of 2048.
#pragma once

#include <new>

#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/AgcEngine.h"

namespace velorin::benchrig {

constexpr float kRate = 48000.0f;
constexpr int32_t kOrder = 12;
constexpr int32_t kOverlap = 2048;

inline void prepareProcess()
{
    static bool done = false;
    if (!done) {
        initFftSpecs();
        detectCpu();
        done = true;
    }
}

template <class T>
T* zeroed()
{
    return new (allocAligned64Zeroed(static_cast<int32_t>(sizeof(T)))) T();
}

template <class T>
void release(T* p)
{
    p->~T();
    freeAligned(p);
}

// The block geometry of every benchmark here, with its tables built.
inline BlockInfo blockInfo(AnalysisTables* tables, ScratchPool* pool)
{
    BlockInfo info;
    info.frameLength = 1 << kOrder;
    info.overlap = kOverlap;
    info.tailOverlap = kOverlap;
    info.fftOrder = kOrder;
    info.sampleRate = kRate;
    info.overlapsHalf = false;
    info.hop = info.frameLength - kOverlap;
    info.tables = tables;
    info.scratchPool = pool;
    pool->reset();
    AnalysisTables::rebuild(tables, info, 0);
    return info;
}

// The engine's surroundings: settings records, scratch pool, analysis
// tables, FFT work memory and the block geometry.
struct BenchEngine {
    BenchEngine()
    {
        prepareProcess();
        sub->kindInit = 2;
        sub->setDefaults();
        settings->subSettings = sub;
        settings->setDefaults();
    }
    ~BenchEngine()
    {
        engine.reset();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
        work[0].release();
        work[1].release();
        release(settings);
        release(sub);
    }
    // The engine, after the settings are final.
    AgcEngine& make()
    {
        work[0].allocate(false);
        work[1].allocate(false);
        info = blockInfo(tables, pool);
        engine = AgcEngine::create(settings, static_cast<uint8_t>(0), 64);
        return *engine;
    }
    AgcEngineSubSettings* sub = zeroed<AgcEngineSubSettings>();
    AgcEngineSettings* settings = zeroed<AgcEngineSettings>();
    ScratchPool* pool = ScratchPool::create();
    AnalysisTables* tables = AnalysisTables::create(4096);
    FftWorkMemory work[2];
    BlockInfo info;
    AlignedPtr<AgcEngine> engine;
};

}  // namespace velorin::benchrig
