// Settings blocks of the restoration modules: declipper, dequantizer,
// delossifier, bandpass filter and True Bass. Each module adds the fields
// that only it reads.
#pragma once

#include "dsp/BandLimits.h"
#include "dsp/SettingsFieldRows.h"
#include "modules/restoration/TrueBassSettings.h"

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
    // The block as the declipper takes it (see dsp/SettingsFieldRows.h).
    DeclipperSettings read() const;
    static std::span<const FieldRow<DeclipperSettings>> rows();
};

// The pass count follows quality, step reduction and distortion, and the
// lossy smearing is a window over the frame: these are clamped.
inline constexpr FieldRow<DeclipperSettings> kDeclipperFields[] = {
    switchRow<&DeclipperSettings::enabled>("DcEnable").byDefault(0),
    switchRow<&DeclipperSettings::analogInput>("DcAnalog").byDefault(0),
    fieldRow<&DeclipperSettings::maxRestoredPeak>("DcMaxPk", 1.0f, 8.0f).kept().byDefault(4.0f),
    fieldRow<&DeclipperSettings::quality>("DcQual", 1.0f, 40.0f).byDefault(25.0f),
    fieldRow<&DeclipperSettings::stepReduction>("DcStepRd", 0, 0.98).byDefault(0.87f),
    fieldRow<&DeclipperSettings::maxDistortion>("DcMaxDis", 0.01, 0.25).byDefault(0.11f),
    fieldRow<&DeclipperSettings::marginDefinite>("DcMarDef", 0.5f, 1.0f).kept().byDefault(0.97f),
    fieldRow<&DeclipperSettings::marginLikely>("DcMarLik", 0.5f, 1.0f).kept().byDefault(0.8f),
    fieldRow<&DeclipperSettings::marginMaybe>("DcMarMay", 0.5f, 1.0f).kept().byDefault(0.67f),
    fieldRow<&DeclipperSettings::notClippedBelow>("DcNotBel", 0.0f, 32768.0f).kept().byDefault(1020.0f),
    switchRow<&DeclipperSettings::tiltRequired>("DcChkTil").byDefault(1),
    fieldRow<&DeclipperSettings::straightLineMargin>("DcStrMar", 0.0f, 1.0f).kept().byDefault(0.45f),
    fieldRow<&DeclipperSettings::shortTermMargin>("DcShoMar", 0.0f, 1.0f).kept().byDefault(0.27f),
    switchRow<&DeclipperSettings::shortTermMarginOn>("DcShoMOn").byDefault(1),
    switchRow<&DeclipperSettings::forceHigher>("DcForHi").byDefault(0),
    fieldRow<&DeclipperSettings::resembleThreshold>("DcIncStr", 0.0f, 3.0f).kept().byDefault(1.0f),
    fieldRow<&DeclipperSettings::textureThreshold>("DcIncTxt", 0.0f, 2.0f).kept().byDefault(1.0f),
    fieldRow<&DeclipperSettings::ignoreLoudestLong>("DcLMIgnL", 0.0f, 1.0f).kept().byDefault(0.31f),
    fieldRow<&DeclipperSettings::ignoreLoudestShort>("DcLMIgnS", 0.0f, 1.0f).kept().byDefault(0.62f),
    fieldRow<&DeclipperSettings::tiltDefault>("DcTilDef", -0.125f, 0.125f).kept().byDefault(0.0f),
    fieldRow<&DeclipperSettings::tiltMaxMove>("DcTilMov", 0.0f, 1.0f).kept().byDefault(0.027777778f),
    switchRow<&DeclipperSettings::tiltDetection>("DcTiltOn").byDefault(1),
    fieldRow<&DeclipperSettings::tiltMinimum>("DcTilMin", -0.5f, 0.5f).kept().byDefault(-0.25f),
    fieldRow<&DeclipperSettings::tiltMaximum>("DcTilMax", -0.5f, 0.5f).kept().byDefault(0.25f),
    switchRow<&DeclipperSettings::symmetricSpike>("DcChkSym").byDefault(0),
    fieldRow<&DeclipperSettings::declipIf>("DcIfType", 1, 4).kept().byDefault(3),
    fieldRow<&DeclipperSettings::declipIfMargin>("DcIfMar", 0.0f, 1.0f).kept().byDefault(0.92f),
    switchRow<&DeclipperSettings::raiseLikely>("DcDynLik").byDefault(1),
    switchRow<&DeclipperSettings::raiseMaybe>("DcDynMay").byDefault(1),
    fieldRow<&DeclipperSettings::dynamicsStatic>("DcDynSta", 1.0f, 4.0f).kept().byDefault(1.0f),
    fieldRow<&DeclipperSettings::dynamicsDynamic>("DcDynDyn", 0.0f, 1.0f).kept().byDefault(1.0f),
    fieldRow<&DeclipperSettings::veilDownSpeed>("DcVeiNDw", 0.0f, 5.0f).kept().byDefault(0.44f),
    fieldRow<&DeclipperSettings::veilSpikeDownSpeed>("DcVeiSDw", 0.0f, 5.0f).kept().byDefault(1.16f),
    fieldRow<&DeclipperSettings::veilSpeedTime>("DcVeiS2N", 0.0f, 10.0f).kept().byDefault(1.62f),
    fieldRow<&DeclipperSettings::veilMargin>("DcVeiMar", 0.5f, 1.0f).kept().byDefault(0.9f),
    switchRow<&DeclipperSettings::lossyInput>("DcMp3").byDefault(1),
    fieldRow<&DeclipperSettings::lossyMargin>("DcMp3Mar", 0.70710677, 1).kept().byDefault(0.925f),
    fieldRow<&DeclipperSettings::lossySmearing>("DcMp3Smp", 0, 10).heldIn(0, 4096).byDefault(1),
};
template <>
inline constexpr std::span<const FieldRow<DeclipperSettings>> kFieldRows<DeclipperSettings> =
    kDeclipperFields;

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
    static std::span<const FieldRow<DequantizerSettings>> rows();
};

// The block-size choice selects the sub-block orders: clamped.
inline constexpr FieldRow<DequantizerSettings> kDequantizerFields[] = {
    switchRow<&DequantizerSettings::enabled>("DqEnable").byDefault(0),
    fieldRow<&DequantizerSettings::quality>("DqQual", 0.0f, 1.0f).kept().byDefault(0.8f),
    fieldRow<&DequantizerSettings::stepReduction>("DqStepRd", 0, 0.99).kept().byDefault(0.71f),
    fieldRow<&DequantizerSettings::inputBits>("DqBits", 1.0f, 20.0f).kept().byDefault(16.0f),
    fieldRow<&DequantizerSettings::maxReduction>("DqMxRed", 0.0f, 20.0f).kept().byDefault(2.0f),
    fieldRow<&DequantizerSettings::reductionStart>("DqRdStar", 0.0f, 20.0f).kept().byDefault(1.0f),
    fieldRow<&DequantizerSettings::blockSizes>("DqSizes", 0, 2).byDefault(2),
};
template <>
inline constexpr std::span<const FieldRow<DequantizerSettings>> kFieldRows<DequantizerSettings> =
    kDequantizerFields;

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
    static std::span<const FieldRow<DelossifierSettings>> rows();
};

inline constexpr FieldRow<DelossifierSettings> kDelossifierFields[] = {
    switchRow<&DelossifierSettings::enabled>("DlEnab").byDefault(0),
    switchRow<&DelossifierSettings::preRingingKiller>("DLPrEnab").byDefault(1),
    switchRow<&DelossifierSettings::difference>("DLPrDiff").byDefault(0),
    switchRow<&DelossifierSettings::testLeftOnly>("DLPrTEST").byDefault(0),
    fieldRow<&DelossifierSettings::effectStrength>("DLPrEff", 1.0f, 3.0f).kept().byDefault(1.5f),
};
template <>
inline constexpr std::span<const FieldRow<DelossifierSettings>> kFieldRows<DelossifierSettings> =
    kDelossifierFields;

// A band-limit record on its own 64-byte boundary.
struct alignas(64) AlignedBandLimits : BandLimits {};

struct alignas(64) BandpassSettings {
    int32_t order = 6;               // BpPlOrd: of the non-phase-linear high-pass, 2, 4, 6 or 8
    uint8_t highPassDifference = 0;  // "Difference (HPF)"
    uint8_t lowPassDifference = 0;   // "Difference (LPF)"
    // The first record is the chain's band-limit record (high-pass and
    // low-pass edges of the FFT block filters).
    AlignedBandLimits filter[2];
    // The phase-linear high-pass runs late in the chain; with this switch the
    // dynamics side chains leave out what it will remove, as if it ran first.
    uint8_t sideChainHighPass = 0;      // "Highpass in side chains"
    float sideChainOffsetHz = 0.0f;     // their cut lies this far below the high-pass
    float sideChainOffsetBigHz = 0.0f;  // the same for the AGC's side chain
    // The output's DC blocker behind the whole chain while the filter runs;
    // the form that reduces its artefacts (the bass's phase turn and tilt)
    // puts its corner an octave lower.
    uint8_t postFilter = 0;                // "Highpass post filter"
    uint8_t postFilterAvoidArtifacts = 0;  // "Highpass post filter - avoid artifacts"

    void setDefaults() { *this = BandpassSettings(); }
};

// The fields the high-pass and its stage read. An order other than 2, 4, 6
// or 8 passes (the filter keeps its last valid set).
inline constexpr FieldRow<BandpassSettings> kBandpassFields[] = {
    fieldRow<&BandpassSettings::order>("BpPlOrd", INT32_MIN, INT32_MAX),
    switchRow<&BandpassSettings::highPassDifference>("HpfDiff"),
    switchRow<&BandpassSettings::lowPassDifference>("LpfDiff"),
    fieldRow<&BandpassSettings::filter, 0, &BandLimits::highPassHz>("BpHigFrq", 0, 150).heldIn(0.0, 1000.0),
    fieldRow<&BandpassSettings::filter, 0, &BandLimits::lowPassHz>("BpLowFrq", 0, 24000)
        .heldIn(0.0, 100000.0),
    switchRow<&BandpassSettings::sideChainHighPass>("BpSide"),
    fieldRow<&BandpassSettings::sideChainOffsetHz>("BpSideOf", 0, 10),
    fieldRow<&BandpassSettings::sideChainOffsetBigHz>("BpSideOB", 0, 20),
    switchRow<&BandpassSettings::postFilter>("BpPost"),
    switchRow<&BandpassSettings::postFilterAvoidArtifacts>("BpPostA"),
    // The FM and the AM transmitter's low-pass (the signal pages' controls),
    // which the chain takes by its own rules.
    switchRow<&BandpassSettings::filter, 0, &BandLimits::secondLowPassOn>("FmLowPEn"),
    plainRow<&BandpassSettings::filter, 0, &BandLimits::secondLowPassHz>("FmLowP", 0, 16400),
    switchRow<&BandpassSettings::filter, 0, &BandLimits::thirdLowPassOn>("AmLowPEn"),
    plainRow<&BandpassSettings::filter, 0, &BandLimits::thirdLowPassHz>("AmLowP", 0, 15000),
};
template <>
inline constexpr std::span<const FieldRow<BandpassSettings>> kFieldRows<BandpassSettings> = kBandpassFields;

}  // namespace velorin
