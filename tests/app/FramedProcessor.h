// A processor with a framework and the real chain on factory settings,
// run through its per-sample entry with the given lane count.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "core/AffinitySetting.h"
#include "core/FftSpecs.h"
#include "engine/ChainConstruction.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "support/SettingsFixture.h"

namespace velorin {

struct FramedProcessor {
    explicit FramedProcessor(int32_t lanes) : settings(makeSettings()), p(new Processor())
    {
        initFftSpecs();
        if (!settings) return;
        p->settings = settings.get();
        fillTinyNoiseTable(p->tinyNoise, &p->tinyNoiseIndex);
        for (AffinitySetting& a : affinities) a.cpu = kAffinityAllCpus;
        own.cpu = kAffinityAllCpus;
        framework = createFrameWork(&own);
        chain = createProcessingChain(affinities, false, settings.get(), nullptr);
        if (!framework || !chain) return;
        framework->chain = chain;
        p->framework = framework;
        p->chains[0] = chain;
        p->stagedLaneCount[0] = lanes;
        p->copyStagedSettings();
    }
    ~FramedProcessor() { tearDownFramePath(framework, chain); }
    FramedProcessor(const FramedProcessor&) = delete;
    FramedProcessor& operator=(const FramedProcessor&) = delete;

    // The two channels through the processor at the rate; the output is
    // moved back by the processor's latency, so that out[c][t] belongs to
    // in[c][t] (the last `latency` samples are the tail of the input).
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in, float rate)
    {
        const int64_t frames = static_cast<int64_t>(in[0].size());
        std::vector<std::vector<float>> raw(2, std::vector<float>(frames + 16384, 0.0f));
        for (int64_t t = 0; t < frames + 16384; ++t) {
            for (int c = 0; c < 2; ++c) {
                float s = t < frames ? in[c][t] : 0.0f;
                p->processSample(s, c, rate);
                raw[c][t] = s;
            }
        }
        const int64_t delay = p->latencyTotal / 2;
        std::vector<std::vector<float>> out(2, std::vector<float>(frames, 0.0f));
        for (int c = 0; c < 2; ++c)
            for (int64_t t = 0; t < frames && t + delay < frames + 16384; ++t) out[c][t] = raw[c][t + delay];
        return out;
    }

    SettingsPtr settings;
    std::unique_ptr<Processor> p;
    AffinitySetting affinities[25];
    AffinitySetting own;
    FrameWork* framework = nullptr;
    ProcessingChain* chain = nullptr;
};

}  // namespace velorin
