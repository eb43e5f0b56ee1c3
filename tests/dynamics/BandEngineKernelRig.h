// The rig of the band engine kernel tests: one band engine with its
// settings and a band signal of two rows.
#pragma once

#include <vector>

#include "core/AlignedAlloc.h"
#include "dynamics/BandEngine.h"

namespace velorin::bandkerneltest {

constexpr int32_t kRow = BandEngine::kRow;

struct Rig {
    AgcEngineSubSettings sub;
    CompressorTypeSettings settings;
    AlignedPtr<BandEngine> engine;
    std::vector<float> band = std::vector<float>(2 * kRow, 1.0f);

    Rig()
    {
        settings.engine = &sub;
        sub.feedback = 0.0f;
        sub.threshold = 1000.0f;
        sub.ratio = 4.0f;
        sub.knee = 3.0f;
        sub.attackMs = 20.0f;
        sub.releaseMs = 50.0f;
        sub.gateLevel = 300.0f;
        sub.limitLevel = 4000.0f;
        settings.slewSmoothing = 0;
        settings.releaseHoldMs = 10.0f;
        settings.releaseInertia = 0.5f;
        settings.fastAttackMs = 0.5f;
        settings.fastMinimumDrop = 1.2f;
        settings.fastAttackRatio = 0.5f;
        engine = makeBandEngine(&settings);
        engine->setBandSignal(band.data());
    }
    BandEngine& e() { return *engine; }
};

}  // namespace velorin::bandkerneltest
