// Processors for the app tests: a bare processor on its own settings
// (without framework or chain), and one with a framework and a chain built
// from the construction table, run through processSample.
#pragma once

#include <cstdint>
#include <memory>

#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "framework/base/AffinitySetting.h"
#include "framework/base/FftSpecs.h"
#include "framework/frame/ChainConstruction.h"
#include "framework/frame/FrameWork.h"
#include "framework/frame/ProcessorTeardown.h"
#include "support/SettingsFixture.h"

namespace velorin {

struct Bare {
    Bare() : settings(makeSettings()), p(new Processor())
    {
        p->settings = settings.get();
        fillTinyNoiseTable(p->tinyNoise, &p->tinyNoiseIndex);
    }
    SettingsPtr settings;
    std::unique_ptr<Processor> p;
};

// The given number of processing lanes (0: blocks run inline).
struct FramedProcessor {
    explicit FramedProcessor(int32_t lanes) : bare()
    {
        initFftSpecs();
        for (AffinitySetting& a : table)
            a.cpu = kAffinityAllCpus;
        own.cpu = kAffinityAllCpus;
        framework = createFrameWork(&own);
        chain = createProcessingChain(table, false, bare.settings.get(), nullptr);
        if (!framework || !chain)
            return;
        framework->chain = chain;
        Processor& p = *bare.p;
        p.framework = framework;
        p.chains[0] = chain;
        p.stagedLaneCount[0] = lanes;
        p.copyStagedSettings();
    }
    ~FramedProcessor() { tearDownFramePath(framework, chain); }
    FramedProcessor(const FramedProcessor&) = delete;
    FramedProcessor& operator=(const FramedProcessor&) = delete;

    Bare bare;
    AffinitySetting table[25];
    AffinitySetting own;
    FrameWork* framework = nullptr;
    ProcessingChain* chain = nullptr;
};

}  // namespace velorin
