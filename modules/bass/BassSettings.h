// Settings blocks of the bass group: bass boost, Immersive Bass, the legacy
// bass boost, the bass clipper, the bass exciter and the bass AGC. Each
// module adds the fields that only it reads.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

// The Zazo Zido block. `amount` is the strength, `location` the place in
// the chain, `relativeClipLevel` and `legacyDifference` the clip-level and
// difference switches; the chain reads them under these names.
struct alignas(64) BassBoostSettings {
    uint8_t enabled = 0;              // "BbEnable"
    uint8_t relativeClipLevel = 1;    // "BbClpRel": the clip level is relative to the detected peak level
    uint8_t legacyDifference = 0;     // "BbDiff": output only the added bass
    float clipLevel = 1.5f;           // "BbClp": the chain's ceiling, relative
    float amount = 1.0f;              // "BbStren": mix amount of the processed bass
    int32_t location = 1;             // "BbBefM": 1 between, 2 after the multibands; other: not run
    float drive = 0.5f;               // "BbDrive": below 0.01 acts as 0.01
    float boostFullHz = 0.0f;         // "BbFrq1": start of the bass band's ramp
    float boostEndHz = 120.0f;        // "BbFrq2": the bass band's low-pass
    float harmonicsFullHz = 120.0f;   // "BbHFrq1": start of the harmonics band's ramp
    float harmonicsEndHz = 250.0f;    // "BbHFrq2": the harmonics band's low-pass
    uint8_t preserveLouderPeaks = 1;  // "BbPreLou": hard clip before the soft clip
    float strengthScale = 1.0f;       // the "QBB" quick setting, multiplies the strength
};

inline constexpr FieldRow<BassBoostSettings> kBassBoostFloatRows[] = {
    fieldRow<&BassBoostSettings::amount>("BbStren", 0, 3).heldIn(-100.0f, 100.0f),
    fieldRow<&BassBoostSettings::drive>("BbDrive", 0, 16).heldIn(-1.0e6f, 1.0e6f),
    fieldRow<&BassBoostSettings::boostFullHz>("BbFrq1", 0, 1000).heldIn(-1.0f, 100000.0f),
    fieldRow<&BassBoostSettings::boostEndHz>("BbFrq2", 0, 1000).heldIn(0.0f, 100000.0f),
    fieldRow<&BassBoostSettings::harmonicsFullHz>("BbHFrq1", 0, 1000).heldIn(0.0f, 100000.0f),
    fieldRow<&BassBoostSettings::harmonicsEndHz>("BbHFrq2", 0, 1000).heldIn(0.0f, 100000.0f),
    fieldRow<&BassBoostSettings::strengthScale>(nullptr, -100.0f, 100.0f),
    // The switches, the place and the clip level, which the walkers' rules
    // bind; the chain reads them as they are.
    switchRow<&BassBoostSettings::enabled>("BbEnable"),
    switchRow<&BassBoostSettings::legacyDifference>("BbDiff"),
    plainRow<&BassBoostSettings::location>("BbBefM"),
    switchRow<&BassBoostSettings::relativeClipLevel>("BbClpRel"),
    plainRow<&BassBoostSettings::clipLevel>("BbClp", 0, 2.5),
    switchRow<&BassBoostSettings::preserveLouderPeaks>("BbPreLou"),
};
template <>
inline constexpr std::span<const FieldRow<BassBoostSettings>> kFieldRows<BassBoostSettings> =
    kBassBoostFloatRows;

// The control of one harmonic's highest level (element `Element` of the
// level array `Member`, in dB below the fundamental): its key and the
// control's range. The module reads and cleans the whole array by the
// array's own row; a harmonic's row gives its control alone.
template <auto Member, int Element>
constexpr FieldRow<field_rows::BlockOf<Member>> harmonicLevelControl(const char* key)
{
    return plainRow<Member, Element>(key, -80.0, 0.0);
}

// One layout for the two Basstardizer blocks: the legacy bass boost's
// ("Tard" keys; `enabled` is its "legacy mode" switch) and Immersive Bass
// ("BP" keys), which differ in their defaults.
struct alignas(64) BasstardizerSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;          // Immersive Bass: "BPDiff"
    int32_t placement = 1;           // Immersive Bass: "BMPlace" (1: before the AGC)
    float lookaheadMs = 10.0f;       // "TardLook": the legacy shaper's look-ahead
    float softness = 1.0f;           // "TardHead"
    float inLowpassHz = 65.0f;       // "TardILPF", "BPILPF"
    float inLowpassSlope = 32.0f;    // dB per octave
    float outHighpassHz = 70.0f;     // "BPOHPF"
    float outHighpassSlope = 18.0f;  // "BPOHPS"
    float outLowpassHz = 120.0f;     // "TardOLPF", "BPOLPF"
    float outLowpassSlope = 12.0f;
    float multiplyEffect = 1.0f;  // "BASTMulE", "BPMulE"
    float evenMinAmp = 0.5f;      // "BPMulMiA"
    float evenMaxAmp = 4.0f;      // "BPMulMaA"
    float effectScale = 1.0f;     // the "QBB" quick setting
    float cleanupAmount = 0.0f;   // "BPClean", 0..1
    float harmonicLevelDb[9] = {0.0f,   -25.0f, -35.0f, -45.0f, -55.0f,
                                -65.0f, -75.0f, -80.0f, -80.0f};  // orders 2..18
    uint8_t bypassCleanupFilter = 0;                              // "BPClFilt"
    float cleanupOffsetDb = 0.0f;                                 // "BPClOff"
};

inline constexpr FieldRow<BasstardizerSettings> kBasstardizerFloatRows[] = {
    fieldRow<&BasstardizerSettings::lookaheadMs>(nullptr, 0.0f, 1000.0f),
    fieldRow<&BasstardizerSettings::softness>(nullptr, 0.0f, 100.0f),
    fieldRow<&BasstardizerSettings::inLowpassHz>("BMILPF", 0, 200).heldIn(0.0f, 100000.0f),
    fieldRow<&BasstardizerSettings::inLowpassSlope>("BMILPS", 6, 32).heldIn(0.0f, 200.0f),
    fieldRow<&BasstardizerSettings::outHighpassHz>("BMOHPF", 0, 100).heldIn(0.0f, 100000.0f),
    fieldRow<&BasstardizerSettings::outHighpassSlope>("BMOHPS", 6, 32).heldIn(0.0f, 200.0f),
    fieldRow<&BasstardizerSettings::outLowpassHz>("BMOLPF", 0, 250).heldIn(0.0f, 100000.0f),
    fieldRow<&BasstardizerSettings::outLowpassSlope>("BMOLPS", 6, 32).heldIn(0.0f, 200.0f),
    fieldRow<&BasstardizerSettings::multiplyEffect>("BMMulE", 0.125, 1).heldIn(-100.0f, 100.0f),
    fieldRow<&BasstardizerSettings::evenMinAmp>("BMMulMiA", 0.0625, 1).heldIn(-100.0f, 100.0f),
    fieldRow<&BasstardizerSettings::evenMaxAmp>("BMMulMaA", 1, 8).heldIn(-100.0f, 100.0f),
    fieldRow<&BasstardizerSettings::effectScale>(nullptr, -100.0f, 100.0f),
    fieldRow<&BasstardizerSettings::cleanupAmount>("BMClean", 0.0f, 1.0f),
    // The harmonic levels (dB): each entry finite and held.
    fieldRow<&BasstardizerSettings::harmonicLevelDb>(nullptr, -200.0f, 100.0f),
    fieldRow<&BasstardizerSettings::cleanupOffsetDb>("BMClOff", -12, 12).heldIn(-100.0f, 100.0f),
    // Immersive Bass's switches and place, which the walkers' rules bind.
    switchRow<&BasstardizerSettings::enabled>("BMEnable"),
    switchRow<&BasstardizerSettings::difference>("BMDiff"),
    plainRow<&BasstardizerSettings::placement>("BMPlace"),
    // Immersive Bass's controls of the harmonic levels, orders 2, 4 .. 18.
    harmonicLevelControl<&BasstardizerSettings::harmonicLevelDb, 0>("BMCl02"),
    harmonicLevelControl<&BasstardizerSettings::harmonicLevelDb, 1>("BMCl04"),
    harmonicLevelControl<&BasstardizerSettings::harmonicLevelDb, 2>("BMCl06"),
    harmonicLevelControl<&BasstardizerSettings::harmonicLevelDb, 3>("BMCl08"),
    harmonicLevelControl<&BasstardizerSettings::harmonicLevelDb, 4>("BMCl10"),
    harmonicLevelControl<&BasstardizerSettings::harmonicLevelDb, 5>("BMCl12"),
    harmonicLevelControl<&BasstardizerSettings::harmonicLevelDb, 6>("BMCl14"),
    harmonicLevelControl<&BasstardizerSettings::harmonicLevelDb, 7>("BMCl16"),
    harmonicLevelControl<&BasstardizerSettings::harmonicLevelDb, 8>("BMCl18"),
};
template <>
inline constexpr std::span<const FieldRow<BasstardizerSettings>> kFieldRows<BasstardizerSettings> =
    kBasstardizerFloatRows;

// ---- The legacy bass boost's controls ----
//
// The legacy bass boost runs the Immersive Bass module on a block of its
// own, with keys and control ranges of its own: its table holds them over
// the shared rows (the module's ranges are the shared rows').
inline constexpr FieldRow<BasstardizerSettings> kLegacyBassBoostRows[] = {
    featureControl<&BasstardizerSettings::enabled>("TardEnab"),
    featureControl<&BasstardizerSettings::multiplyEffect>("BASTMulE", 0.0625, 1),
    featureControl<&BasstardizerSettings::softness>("TardHead", 0.4, 10),
    featureControl<&BasstardizerSettings::lookaheadMs>("TardLook", 0, 50),
    featureControl<&BasstardizerSettings::inLowpassHz>("TardILPF", 0, 200),
    featureControl<&BasstardizerSettings::inLowpassSlope>("TardILPS", 6, 64),
    featureControl<&BasstardizerSettings::outLowpassHz>("TardOLPF", 0, 250),
    featureControl<&BasstardizerSettings::outLowpassSlope>("TardOLPS", 6, 64),
};

struct alignas(64) ImmersiveBassSettings : BasstardizerSettings {
    ImmersiveBassSettings()
    {
        inLowpassHz = 60.0f;
        inLowpassSlope = 12.0f;
        outHighpassHz = 30.0f;
        outLowpassHz = 80.0f;
        multiplyEffect = 0.3548f;
    }
};

struct alignas(64) LegacyBassBoostSettings : BasstardizerSettings {};

struct alignas(64) BassClipperSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
    int32_t location = 0;            // 1: before the final clipper (LP ETC), 0: late (LP2 ETC)
    float threshold = 0.71f;         // "BcThres": clip level, relative to full scale
    float inLowpassHz = 70.0f;       // "BcILPF"
    float inLowpassSlope = 12.0f;    // "BcILPS", dB per octave
    float outLowpassHz = 125.0f;     // "BcOLPF"
    float outLowpassSlope = 12.0f;   // "BcOLPS", dB per octave
    int32_t shape = 1;               // "BcMode": 0 hard, 1 cubic, 2 sine, 3 asymptotic; others bypass
    float drive = 1.0f;              // "BcDrive"
    uint8_t reduceValleys = 1;       // "BcVall": flat tops instead of valleys
    float overshootSoftness = 2.0f;  // "BcExtra": exponent of the overshoot softening
    uint8_t postClip = 0;            // "BcExtraC"
    float postClipLevel = 1.42f;     // "BcExtraL", relative to the threshold
    float deformFactor = 1.13f;      // "BcDeFFac": small-signal gain of the asymptotic shape
    float removeHarmonics = 0.0f;    // "BcClean", 0..1
    int32_t harmonicsType = 1;       // "BcClType": 1 limit below levels, 0 reduce by the amount
    // "BcCl%02d": the highest level (dB) of odd harmonic h relative to its fundamental.
    float harmonicMaxLevel[20] = {0, 0,   0, -19, 0, -40, 0, -42, 0, -54,
                                  0, -50, 0, -62, 0, -66, 0, -73, 0, -80};
    uint8_t bypassCleanup = 0;        // "BcClFilt"
    float harmonicOffset = 0.0f;      // "BcClOff", dB added to every harmonic level
    uint8_t postClipAfterFilter = 0;  // "BcExtraA"
};

inline constexpr FieldRow<BassClipperSettings> kBassClipperFloatRows[] = {
    fieldRow<&BassClipperSettings::threshold>("BcThres", 0.125, 2).heldIn(0.0f, 1000.0f),
    fieldRow<&BassClipperSettings::inLowpassHz>("BcILPF", 0, 150).heldIn(0.0f, 100000.0f),
    fieldRow<&BassClipperSettings::inLowpassSlope>("BcILPS", 6, 32).heldIn(0.0f, 200.0f),
    fieldRow<&BassClipperSettings::outLowpassHz>("BcOLPF", 0, 400).heldIn(0.0f, 100000.0f),
    fieldRow<&BassClipperSettings::outLowpassSlope>("BcOLPS", 6, 32).heldIn(0.0f, 200.0f),
    fieldRow<&BassClipperSettings::drive>("BcDrive", 1, 2).heldIn(0.0f, 100.0f),
    fieldRow<&BassClipperSettings::overshootSoftness>("BcExtra", 0, 2).heldIn(0.0f, 16.0f),
    fieldRow<&BassClipperSettings::postClipLevel>("BcExtraL", 1, 2).heldIn(0.0f, 1000.0f),
    fieldRow<&BassClipperSettings::deformFactor>("BcDeFFac", 0.75, 1.5).heldIn(0.0f, 1000.0f),
    fieldRow<&BassClipperSettings::removeHarmonics>("BcClean", 0.0f, 1.0f),
    fieldRow<&BassClipperSettings::harmonicOffset>("BcClOff", -12, 12).heldIn(-100.0f, 100.0f),
    // The harmonic levels (dB): each entry finite and held.
    fieldRow<&BassClipperSettings::harmonicMaxLevel>(nullptr, -200.0f, 100.0f),
    // The switches and choices, which the walkers' rules bind.
    switchRow<&BassClipperSettings::enabled>("BcEnable"),
    switchRow<&BassClipperSettings::difference>("BcDiff"),
    plainRow<&BassClipperSettings::location>("BcPos"),
    plainRow<&BassClipperSettings::shape>("BcMode"),
    switchRow<&BassClipperSettings::reduceValleys>("BcVall"),
    switchRow<&BassClipperSettings::postClip>("BcExtraC"),
    switchRow<&BassClipperSettings::postClipAfterFilter>("BcExtraA"),
    plainRow<&BassClipperSettings::harmonicsType>("BcClType"),
    // The controls of the odd harmonics' levels, orders 3, 5 .. 19 (the
    // array's element is the order).
    harmonicLevelControl<&BassClipperSettings::harmonicMaxLevel, 3>("BcCl03"),
    harmonicLevelControl<&BassClipperSettings::harmonicMaxLevel, 5>("BcCl05"),
    harmonicLevelControl<&BassClipperSettings::harmonicMaxLevel, 7>("BcCl07"),
    harmonicLevelControl<&BassClipperSettings::harmonicMaxLevel, 9>("BcCl09"),
    harmonicLevelControl<&BassClipperSettings::harmonicMaxLevel, 11>("BcCl11"),
    harmonicLevelControl<&BassClipperSettings::harmonicMaxLevel, 13>("BcCl13"),
    harmonicLevelControl<&BassClipperSettings::harmonicMaxLevel, 15>("BcCl15"),
    harmonicLevelControl<&BassClipperSettings::harmonicMaxLevel, 17>("BcCl17"),
    harmonicLevelControl<&BassClipperSettings::harmonicMaxLevel, 19>("BcCl19"),
};
template <>
inline constexpr std::span<const FieldRow<BassClipperSettings>> kFieldRows<BassClipperSettings> =
    kBassClipperFloatRows;

// The bass protection block. `drive` is the clip level in percent of full
// scale and `amount` the deep bass boost; the gain budget reads them under
// these names.
struct alignas(64) BassExciterSettings {
    uint8_t enabled = 0;   // "Bass protection"
    uint8_t twoSteps = 0;  // lower first-stage frequencies and a second stage
    float drive = 140.0f;  // clip level, percent of full scale
    float amount = 0.0f;   // deep bass boost; above 0 the lowest bass is lifted through a sine law
};

inline constexpr FieldRow<BassExciterSettings> kBassExciterFloatRows[] = {
    fieldRow<&BassExciterSettings::drive>("LdBsFilt", 0, 200).heldIn(0.0f, 1.0e6f),
    fieldRow<&BassExciterSettings::amount>("LdBsShap", 0, 100).heldIn(-1.0e6f, 100.0f),
    switchRow<&BassExciterSettings::enabled>("LdBsPrEn"),
    switchRow<&BassExciterSettings::twoSteps>("LdBsPr2S"),
};
template <>
inline constexpr std::span<const FieldRow<BassExciterSettings>> kFieldRows<BassExciterSettings> =
    kBassExciterFloatRows;

// ---- The bass AGC ----

struct alignas(64) BassAgcSettings {
    uint8_t enabled = 0;
    float targetOutputLevel = 1.2f;  // bass ceiling relative to the AGC target
    float upSpeed = 5.0304e-05f;     // the limiter's release speed
    float downSpeed = 0.00214576f;   // its attack speed
    float ceilingScale = 1.0f;       // "remove remaining peaks above"
};

// The module takes any finite value: the ranges are its controls' alone.
inline constexpr FieldRow<BassAgcSettings> kBassAgcFloatRows[] = {
    fieldRow<&BassAgcSettings::targetOutputLevel>("AbRelMax", 0.125, 2).kept(),
    fieldRow<&BassAgcSettings::upSpeed>("AbUp", 0, 1).kept(),
    fieldRow<&BassAgcSettings::downSpeed>("AbDn", 0, 1).kept(),
    fieldRow<&BassAgcSettings::ceilingScale>("AbRmPA", 1, 5).kept(),
};
template <>
inline constexpr std::span<const FieldRow<BassAgcSettings>> kFieldRows<BassAgcSettings> = kBassAgcFloatRows;
// Its switch (the floats above are the module's float read).
inline constexpr FieldRow<BassAgcSettings> kBassAgcSwitchRows[] = {
    switchRow<&BassAgcSettings::enabled>("AbEnab"),
};

}  // namespace velorin
