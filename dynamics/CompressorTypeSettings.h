// Settings record of one band engine: the compressor type and a pointer to the
// detector record it drives. The multiband blocks keep one per band, and the
// settings record keeps two for the wideband engines.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"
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
    // A stand-alone engine's peak detector (detection type "Peak"): its
    // level falls back with "Peak smoothing" (ms); with a "Smoothing bass
    // power" above 0 its bass (below "Peak bass detection", Hz) falls back
    // that power of (bass detection / the bass range's centre) slower.
    float peakSmoothingMs = 1.0f;
    float peakBassHz = 100.0f;
    int32_t peakBassPower = 0;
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
        peakSmoothingMs = initial.peakSmoothingMs;
        peakBassHz = initial.peakBassHz;
        peakBassPower = initial.peakBassPower;
        attackDivisor = initial.attackDivisor;
        releaseHoldScale = initial.releaseHoldScale;
        if (variant && engine) engine->feedback = 0.0f;
    }
};

// The per-band records of a multiband block have the same layout.
using MultibandBandSettings = CompressorTypeSettings;

// The longest look-ahead of the band engine's gain loop (its buffers' reach).
inline constexpr double kBandLookaheadMaxMs = 4.0;

// The gain kernel's own values, by the keys of the compressor after the AGC
// (the wideband compressor and the multiband bands name keys of their own
// and take these ranges), with the ranges of their controls; the band engine
// reads its record through these rows once per block. A value that is not
// finite takes its factory value; the engine takes any finite value but the
// look-ahead's, which it holds in the gain loop's reach (a look-ahead
// that is not a number is 0, an infinity the range's end). The container's
// trims and the switches without a control keep their own rules in the
// engine.
inline constexpr FieldRow<CompressorTypeSettings> kBandEngineKernelRows[] = {
    switchRow<&CompressorTypeSettings::fastAttackOn>("PACFAOn"),
    fieldRow<&CompressorTypeSettings::releaseHoldMs>("PACBrak", 0, 1000).kept(),
    fieldRow<&CompressorTypeSettings::releaseCurveWeight>("PACDyRi", 0, 1).kept(),
    fieldRow<&CompressorTypeSettings::releaseTargetBlend>("PACDyR1", 0, 1).kept(),
    // The bands' burst threshold reaches 1.1 .. 8.
    fieldRow<&CompressorTypeSettings::fastAttackRatio>("PACFARat", 1.25, 4).heldIn(1.1, 8).kept(),
    fieldRow<&CompressorTypeSettings::fastAttackMs>("PACFAttF", 0, 1000).kept(),
    fieldRow<&CompressorTypeSettings::fastReleaseSpeedup>("PACFRelF", 1, 500).kept(),
    fieldRow<&CompressorTypeSettings::fastMinimumDrop>("PACFMin", 1, 16).kept(),
    numberRow<&CompressorTypeSettings::lookaheadMs>("PACLook", 0, kBandLookaheadMaxMs),
    fieldRow<&CompressorTypeSettings::attackGamma>("PACAtGa", 0.5, 5).kept(),
    fieldRow<&CompressorTypeSettings::releaseGamma>("PACRlGa", 0.5, 10).kept(),
    fieldRow<&CompressorTypeSettings::releaseInertia>("PACUpTr", 0, 2).kept(),
    fieldRow<&CompressorTypeSettings::limiterAttackDistortion>("Si1LimD", 0.002, 0.2).kept(),
    fieldRow<&CompressorTypeSettings::clipReleaseMs>("PACLimRl", 0.001, 500).kept(),
    fieldRow<&CompressorTypeSettings::continuousRelease>("PACSpri", 0, 1).kept(),
    fieldRow<&CompressorTypeSettings::rmsBlockMs>("PACRmsBS", 0.1, 40).kept(),
    fieldRow<&CompressorTypeSettings::peakSmoothingMs>("PACPkBV", 0.1, 10).kept(),
    fieldRow<&CompressorTypeSettings::peakBassHz>("PACPkBS", 40, 400).kept(),
    fieldRow<&CompressorTypeSettings::peakBassPower>("PACPkBP", 0, 5),
};
template <>
inline constexpr std::span<const FieldRow<CompressorTypeSettings>> kFieldRows<CompressorTypeSettings> =
    kBandEngineKernelRows;

}  // namespace velorin
