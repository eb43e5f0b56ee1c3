// Settings blocks of the restoration modules: declipper, dequantizer,
// delossifier, bandpass filter and True Bass. Each module adds the fields
// that only it reads.
#pragma once

#include "dsp/BandLimits.h"
#include "dsp/SettingsFieldRows.h"
#include "modules/restoration/TrueBassSettings.h"
#include "settings/SettingRows.h"

#include <cstdint>
#include <span>

namespace velorin {

// The declipper's block ("DcEnable" to "DcMp3Smp"). Defaults, keys and
// ranges are in its row table (RestorationSettings.cpp).
struct alignas(64) DeclipperSettings {
    uint8_t enabled;            // DcEnable
    uint8_t analogInput;        // DcAnalog: input is analog or resampled
    float maxRestoredPeak;      // DcMaxPk: linear factor
    float quality;              // DcQual
    float stepReduction;        // DcStepRd
    float maxDistortion;        // DcMaxDis
    float marginDefinite;       // DcMarDef
    float marginLikely;         // DcMarLik
    float marginMaybe;          // DcMarMay
    float notClippedBelow;      // DcNotBel: sample units
    uint8_t tiltRequired;       // DcChkTil: only declip where a tilt is found
    float straightLineMargin;   // DcStrMar
    float shortTermMargin;      // DcShoMar
    uint8_t shortTermMarginOn;  // DcShoMOn
    uint8_t forceHigher;        // DcForHi: restored peaks never below the input
    float resembleThreshold;    // DcIncStr
    float textureThreshold;     // DcIncTxt
    float ignoreLoudestLong;    // DcLMIgnL: percent
    float ignoreLoudestShort;   // DcLMIgnS: percent of 4,096 samples
    float tiltDefault;          // DcTilDef: units of pi
    float tiltMaxMove;          // DcTilMov: units of pi
    uint8_t tiltDetection;      // DcTiltOn
    float tiltMinimum;          // DcTilMin: units of pi
    float tiltMaximum;          // DcTilMax: units of pi
    uint8_t symmetricSpike;     // DcChkSym
    int32_t declipIf;           // DcIfType: 1 short term, 2 long term, 3 either, 4 both
    float declipIfMargin;       // DcIfMar
    uint8_t raiseLikely;        // DcDynLik
    uint8_t raiseMaybe;         // DcDynMay
    float dynamicsStatic;       // DcDynSta: linear factor
    float dynamicsDynamic;      // DcDynDyn
    float veilDownSpeed;        // DcVeiNDw: dB per ms
    float veilSpikeDownSpeed;   // DcVeiSDw: dB per ms
    float veilSpeedTime;        // DcVeiS2N: ms
    float veilMargin;           // DcVeiMar: linear factor
    uint8_t lossyInput;         // DcMp3
    float lossyMargin;          // DcMp3Mar: linear factor
    int32_t lossySmearing;      // DcMp3Smp: samples

    DeclipperSettings() { setDefaults(); }
    void setDefaults();
    // The block as the declipper takes it (see settings/SettingRows.h).
    DeclipperSettings read() const;
    static std::span<const SettingRow<DeclipperSettings>> rows();
};

// The dequantizer's block ("DqEnable" to "DqSizes").
struct alignas(64) DequantizerSettings {
    uint8_t enabled;       // DqEnable
    float quality;         // DqQual: sets the pass count
    float stepReduction;   // DqStepRd
    float inputBits;       // DqBits: assumed word length of the input
    float maxReduction;    // DqMxRed: in units of the quantization-noise magnitude
    float reductionStart;  // DqRdStar: in the same units
    int32_t blockSizes;    // DqSizes: 0 big only, 1 big and intermediate, 2 all

    DequantizerSettings() { setDefaults(); }
    void setDefaults();
    DequantizerSettings read() const;
    static std::span<const SettingRow<DequantizerSettings>> rows();
};

// The delossifier's block ("DlEnab", "DLPrEnab", "DLPrDiff", "DLPrTEST",
// "DLPrEff").
struct alignas(64) DelossifierSettings {
    uint8_t enabled;           // DlEnab
    uint8_t preRingingKiller;  // DLPrEnab: the delossifier's own processing
    uint8_t difference;        // DLPrDiff: output what the killer removes
    uint8_t testLeftOnly;      // DLPrTEST: the other channel passes, delayed
    float effectStrength;      // DLPrEff: largest relative volume reduction

    DelossifierSettings() { setDefaults(); }
    void setDefaults();
    DelossifierSettings read() const;
    static std::span<const SettingRow<DelossifierSettings>> rows();
};

// A band-limit record on its own 64-byte boundary.
struct alignas(64) AlignedBandLimits : BandLimits {};

struct alignas(64) BandpassSettings {
    int32_t order = 6;               // BpPlOrd: of the non-phase-linear high-pass, 2, 4, 6 or 8
    uint8_t highPassDifference = 0;  // "Difference (HPF)"
    uint8_t lowPassDifference = 0;   // "Difference (LPF)"
    // The first record is the chain's band-limit record (high-pass and
    // low-pass edges of the FFT block filters).
    AlignedBandLimits filter[2];

    void setDefaults() { *this = BandpassSettings(); }
};

// The fields the high-pass and its stage read. An order other than 2, 4, 6
// or 8 passes (the filter keeps its last valid set).
inline constexpr FieldRow<BandpassSettings> kBandpassFields[] = {
    fieldRow<&BandpassSettings::order>("BpPlOrd", INT32_MIN, INT32_MAX),
    switchRow<&BandpassSettings::highPassDifference>("HpfDiff"),
    switchRow<&BandpassSettings::lowPassDifference>("LpfDiff"),
    fieldRow<&BandpassSettings::filter, 0, &BandLimits::highPassHz>("BpHigFrq", 0.0, 1000.0),
    fieldRow<&BandpassSettings::filter, 0, &BandLimits::lowPassHz>("BpLowFrq", 0.0, 100000.0),
};

}  // namespace velorin
