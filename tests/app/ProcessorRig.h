// Processors for the app tests: a bare processor on its own settings
// (without framework or chain); the one with a framework and a chain is
// FramedProcessor.
#pragma once

#include <cstdint>
#include <memory>

#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/AffinitySetting.h"
#include "core/FftSpecs.h"
#include "engine/ChainConstruction.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "support/SettingsFixture.h"
#include "tests/app/FramedProcessor.h"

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

}  // namespace velorin
