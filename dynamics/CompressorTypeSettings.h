// Settings record of one band engine: the compressor type and a pointer to the
// detector record it drives. The multiband blocks keep one per band, and the
// settings record keeps two for the wideband engines.
#pragma once

#include <cstdint>

#include "dynamics/AgcEngineSettings.h"

namespace velorin {

struct alignas(64) CompressorTypeSettings {
    AgcEngineSubSettings* engine = nullptr;  // the detector record this type drives
    int32_t type = 0;                        // 0, 1, 2 or 3
    uint8_t variant = 0;                     // second default set
    uint8_t configured = 0;                  // set to 1 when the record is built

    // ---- Band engine: the gain kernel's own settings ----
    // `variant` doubles as the block-peak byte: its bands run the selected
    // member on the block's peak level (and look ahead 1 ms by default).
    uint8_t fastAttackOn = 0;               // "Loud burst protection"
    uint8_t slewSmoothing = 1;              // no control
    uint8_t fixedGainPath = 0;              // no control
    uint8_t gainCopyPath = 0;               // no control
    float releaseHoldMs = 25.0f;            // "Release hold": the release ramp time
    float releaseCurveWeight = 1.0f;        // "Dynamic release"
    float releaseTargetBlend = 0.0f;        // "Dynamic release to 0 dB"
    float fastAttackRatio = 2.0f;           // "Burst threshold"
    float fastAttackMs = 1.5f;              // "Burst Attack"
    float fastReleaseSpeedup = 1.0f;        // "Release speedup"
    float fastMinimumDrop = 4.0f;           // "Minimum drop", a gain ratio
    float lookaheadMs = 0.0f;               // "Look-ahead", 0..4 ms
    float attackGamma = 1.0f;               // "Attack Gamma"
    float releaseGamma = 1.0f;              // "Release Gamma"
    float releaseInertia = 0.0f;            // "Release Inertia"
    float limiterAttackDistortion = 0.03f;  // "Limiter attack distortion"
    float clipReleaseMs = 70.0f;            // "Override limiter release"
    float continuousRelease = 0.0f;         // "Continuous Release", 0..1
    float rmsBlockMs = 10.0f;               // "RMS block size": a stand-alone engine's RMS window
    float attackDivisor = 1.0f;             // written by the container each block
    float releaseHoldScale = 1.0f;          // written by the container each block

    // Writes the defaults of the type into the engine record; expects
    // engine, type and variant to be set.
    void setDefaults()
    {
        AgcEngineSubSettings* e = engine;
        if (!e) return;
        switch (type) {
        case 1:
            e->threshold = 1.5f;
            e->ratio = 3.0f;
            e->limitLevel = 2050000.0f;
            e->releaseMs = 50.0f;
            e->feedback = 0.0f;
            break;
        case 2:
            e->threshold = 8192.0f;
            e->ratio = 3.0f;
            e->limitLevel = 2050000.0f;
            e->releaseMs = 250.0f;
            break;
        case 3:
            e->threshold = 16384.0f;
            e->ratio = 1.0f;
            e->limitLevel = 24525.0f;
            e->attackMs = 10.0f;
            e->releaseMs = 250.0f;
            e->detectionType = 0;
            break;
        default:
            e->threshold = 16384.0f;
            e->ratio = 6.0f;
            e->limitLevel = 2050000.0f;
            e->releaseMs = 250.0f;
            break;
        }
        if (type != 3) e->detectionType = variant;
        if (variant) e->channelSeparation = 0.5f;
        writeKernelDefaults();
    }

    // The kernel fields' factory values (a block-peak band looks ahead 1 ms
    // and takes no feedback).
    void writeKernelDefaults()
    {
        const CompressorTypeSettings initial;
        fastAttackOn = initial.fastAttackOn;
        slewSmoothing = initial.slewSmoothing;
        fixedGainPath = initial.fixedGainPath;
        gainCopyPath = initial.gainCopyPath;
        releaseHoldMs = initial.releaseHoldMs;
        releaseCurveWeight = initial.releaseCurveWeight;
        releaseTargetBlend = initial.releaseTargetBlend;
        fastAttackRatio = initial.fastAttackRatio;
        fastAttackMs = initial.fastAttackMs;
        fastReleaseSpeedup = initial.fastReleaseSpeedup;
        fastMinimumDrop = initial.fastMinimumDrop;
        lookaheadMs = variant ? 1.0f : initial.lookaheadMs;
        attackGamma = initial.attackGamma;
        releaseGamma = initial.releaseGamma;
        releaseInertia = initial.releaseInertia;
        limiterAttackDistortion = initial.limiterAttackDistortion;
        clipReleaseMs = initial.clipReleaseMs;
        continuousRelease = initial.continuousRelease;
        rmsBlockMs = initial.rmsBlockMs;
        attackDivisor = initial.attackDivisor;
        releaseHoldScale = initial.releaseHoldScale;
        if (variant && engine) engine->feedback = 0.0f;
    }
};

// The per-band records of a multiband block have the same layout.
using MultibandBandSettings = CompressorTypeSettings;

}  // namespace velorin
