// The design-A loop tests' rig: an engine set up for the whole-band loop
// with lively band-0 values, its own gain, level and second detector rows,
// and a test signal of bursts, level steps and silence.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/DesignAReference.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin::enginetest {

// An engine set up for design A with lively band-0 values, its own gain,
// level and aux rows.
struct LoopRig {
    explicit LoopRig(int32_t shift, uint32_t seed = 7) : rig(64, Switches{0, 1, 0, 0})
    {
        rig.prepare();
        AgcEngine& e = *rig.engine;
        e.setSampleRate(48000.0f);
        AgcEngineState::decimationShift(e) = shift;
        AgcEngineState::decimation(e) = 1 << shift;
        std::mt19937 rng(seed);
        livenDesignA(e, rng);
        gains.assign(2 * kRow, -1.0f);
        levels.assign(2 * kRow, 0.0f);
        aux.assign(2 * kRow, 0.0f);
        side.assign(kRow, 1.0f);
        AgcEngineState::bandGainBuffers(e)[0] = gains.data();
        AgcEngineState::auxLevels(e) = aux.data();
        AgcEngineState::rmsWindowActive(e) = 1;
    }
    AgcEngine& engine() { return *rig.engine; }

    EngineRig rig;
    std::vector<float> gains, levels, aux, side;
};

// Block b of the test signal: bursts, steps of +-20 dB, silence.
inline void fillBlock(LoopRig& r, int32_t block, int32_t n, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    static const float kLevels[] = {800.0f, 8000.0f, 80.0f, 8000.0f, 0.0f, 2500.0f, 25000.0f, 250.0f};
    const float base = kLevels[block % 8];
    const int32_t pattern = (block / 8) % 3;
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < n; ++i) {
            float x = base * (0.7f + 0.6f * u(rng));
            if (pattern == 1 && (i / 20) % 2) x *= 0.05f;  // bursts
            if (pattern == 2 && i > n / 2) x *= 10.0f;     // a step inside the block
            r.levels[c * kRow + i] = x;
            r.aux[c * kRow + i] = x * (1.0f + 2.0f * u(rng));
        }
    }
    for (int32_t i = 0; i < kRow; ++i) r.side[i] = u(rng) < 0.15f ? 0.0f : 1.0f;
}

}  // namespace velorin::enginetest
