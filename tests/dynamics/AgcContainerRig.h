// A multiband container with AGC engines (id 110) on a settings block laid
// out by `init`, with the work memory, analysis tables and scratch pool one
// 4096-frame block at 48 kHz needs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dynamics/MultibandDynamics.h"

namespace velorin {

struct AgcContainerLayout {
    int32_t kind = 3;  // init's container type
    int32_t bandKinds = MultibandSettings::kAgcBands;
    uint8_t eqLayout = 0;
    uint8_t singleBand = 0;
    int32_t engineKind = -1;  // set after init when not -1
    int32_t bandCount = -1;   // likewise
    bool secondGroup = false;  // the container runs the second group of AGC selectors
};

struct AgcContainerRig {
    std::unique_ptr<MultibandSettings> settings = std::make_unique<MultibandSettings>();
    AlignedPtr<MultibandDynamics> module;
    FftWorkMemory work[2];
    BlockInfo info;
    ScratchPool* pool = ScratchPool::create();
    AnalysisTables* tables = AnalysisTables::create(4096);

    explicit AgcContainerRig(const AgcContainerLayout& layout)
    {
        initFftSpecs();
        EXPECT_TRUE(
            settings->init(0, layout.kind, layout.bandKinds, 0, layout.eqLayout, 0, layout.singleBand, 0));
        if (layout.engineKind != -1) settings->engineKind = layout.engineKind;
        if (layout.bandCount != -1) settings->bandCount = layout.bandCount;
        module = makeMultibandDynamics(settings.get(), 110, layout.secondGroup, false);
        for (FftWorkMemory& w : work) EXPECT_TRUE(w.allocate(false));
        info.frameLength = 4096;
        info.overlap = 1024;
        info.tailOverlap = 1024;
        info.fftOrder = 12;
        info.sampleRate = 48000.0f;
        info.overlapsHalf = false;
        info.hop = 3072;
        info.tables = tables;
        info.scratchPool = pool;
        AnalysisTables::rebuild(tables, info, 0);
    }
    ~AgcContainerRig()
    {
        module.reset();
        for (FftWorkMemory& w : work) w.release();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
    }
    AgcContainerRig(const AgcContainerRig&) = delete;
    AgcContainerRig& operator=(const AgcContainerRig&) = delete;

    void run(std::vector<float>& block, ChainJobSlot* slot = nullptr)
    {
        pool->reset();
        BlockContext c = blockOf(block.data(), 2, info, work);
        c.worker = slot;
        module->process(c);
    }
};

}  // namespace velorin
