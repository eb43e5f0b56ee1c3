// A processor with a framework, its lanes and the real chain on factory
// settings, fed sample by sample as the console driver feeds it.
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

struct AffinityTable {
    AffinityTable()
    {
        for (AffinitySetting& a : entries)
            a.cpu = kAffinityAllCpus;
    }
    AffinitySetting entries[25];
};

struct FramedProcessor {
    explicit FramedProcessor(int32_t lanes) : settings(makeSettings()), p(new Processor())
    {
        initFftSpecs();
        if (!settings)
            return;
        p->settings = settings.get();
        fillTinyNoiseTable(p->tinyNoise, &p->tinyNoiseIndex);
        own.cpu = kAffinityAllCpus;
        framework = createFrameWork(&own);
        chain = createProcessingChain(table.entries, false, settings.get(), nullptr);
        if (!framework || !chain)
            return;
        framework->chain = chain;
        p->framework = framework;
        p->chains[0] = chain;
        p->stagedLaneCount[0] = lanes;
        p->copyStagedSettings();
    }
    ~FramedProcessor() { tearDownFramePath(framework, chain); }
    FramedProcessor(const FramedProcessor&) = delete;
    FramedProcessor& operator=(const FramedProcessor&) = delete;

    SettingsPtr settings;
    std::unique_ptr<Processor> p;
    AffinityTable table;
    AffinitySetting own;
    FrameWork* framework = nullptr;
    ProcessingChain* chain = nullptr;
};

}  // namespace velorin
