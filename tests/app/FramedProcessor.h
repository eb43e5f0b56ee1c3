// A processor with a framework and the real chain on factory settings,
// run through its per-sample entry with the given lane count.
#pragma once

#include <memory>

#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "framework/base/AffinitySetting.h"
#include "framework/base/FftSpecs.h"
#include "framework/frame/ChainConstruction.h"
#include "framework/frame/FrameWork.h"
#include "framework/frame/ProcessorTeardown.h"
#include "support/SettingsFixture.h"

namespace velorin {

struct FramedProcessor {
    explicit FramedProcessor(int32_t lanes) : settings(makeSettings()), p(new Processor())
    {
        initFftSpecs();
        if (!settings)
            return;
        p->settings = settings.get();
        fillTinyNoiseTable(p->tinyNoise, &p->tinyNoiseIndex);
        for (AffinitySetting& a : affinities)
            a.cpu = kAffinityAllCpus;
        own.cpu = kAffinityAllCpus;
        framework = createFrameWork(&own);
        chain = createProcessingChain(affinities, false, settings.get(), nullptr);
        if (!framework || !chain)
            return;
        framework->chain = chain;
        p->framework = framework;
        p->chains[0] = chain;
        p->stagedLaneCount[0] = lanes;
        p->copyStagedSettings();
    }
    ~FramedProcessor() { tearDownFramePath(framework, chain); }

    SettingsPtr settings;
    std::unique_ptr<Processor> p;
    AffinitySetting affinities[25];
    AffinitySetting own;
    FrameWork* framework = nullptr;
    ProcessingChain* chain = nullptr;
};

}  // namespace velorin
