// Settings block of the BS.412 level history ("BS412" section), with the
// two settings records of its built-in safety compressor, which the block
// owns (allocated by allocateCompressor at construction).
#pragma once

#include <cstdint>
#include <new>

#include "core/AlignedAlloc.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngineSettings.h"

namespace velorin {

// The block's values, each with its factory default.
struct LevelHistoryValues {
    uint8_t limitedRecovery = 0;
    float headroom = 0.15f;                      // "Headroom", dB
    float maxDeviationKhz = 75.0f;               // "Max MPX deviation"
    float inputGain = 1.0f;                      // "Input amplification", linear
    uint8_t inputGainAuto = 1;                   // "Input amplification auto-adjust for target"
    float targetLevelDb = 0.0f;                  // "Target maximum level (dB)"
    float allowedDynamics = 2.75f;               // "Allowed dynamics (dB)"
    float hfLimitThreshold = 1.0f;               // "De-esser threshold (dB)"
    float lfLimitThreshold = 1.0f;               // "De-basser threshold (dB)"
    float bassCoupling = 0.5f;                   // "De-basser pumping vs. bass reduction"
    float dropShape = 3.0f;                      // "Volume dropping shape (power)"
    int32_t location = 0;                        // "Location": selects the BS.412 stage
    float upSpeed = 2.2565e-5f;                  // "BS412 Attack speed"
    float downSpeed = 2.52777e-4f;               // "BS412 Decay speed"
    float removePeaksAbove = 1.5f;               // "BS412 Remove remaining peaks above"
    uint8_t bassNoItu1770 = 0;                   // "De-basser compatibility mode (no ITU.1770)"
    float compressorExtraDynamics = 1.1220185f;  // "Hot Compressor extra dynamics" (+1 dB)
    uint8_t bs412LegacyMode = 0;                 // "BS412 legacy mode"
    float riseSpeedMultiplier = 4.0f;            // "Rise speed multiplier"
    // "Multiply 60.0 sec by" ... "Multiply 0.5 sec by": -1.2 dB for the
    // 60-second window, rising by 0.1 dB to -0.5 dB (10^(-0.06 + 0.005 k)).
    float windowWeight[8] = {0.870963573f, 0.881048858f, 0.891250908f, 0.901571155f,
                             0.912010849f, 0.922571421f, 0.933254302f, 0.944060862f};
    uint8_t riseFasterIfDeep = 0;    // "Rise faster if deep"
    uint8_t linearDropSpeeds = 0;    // "Linear drop speeds"
    uint8_t combineMultipliers = 0;  // "Combine multiplier methods"
    uint8_t linearRiseSpeeds = 0;    // "Linear rise speeds"
    uint8_t dropOnHighOutput = 1;    // "Lower level more if output exceeds target"
    float dropMix = 0.5f;            // "Mix in Drop result"
    float dropDownSpeed = 2.5f;      // "Drop down speed"
    float dropUpSpeed = 0.5f;        // "Drop up speed"
};

// The values the module reads, by the keys and with the controls' ranges of
// the BS.412 pages. Not finite: the factory value (the module takes any
// finite value where the range is the control's alone); the input
// amplification keeps its own rule (a value that is not positive and
// finite is 1). The power limit's values are held in the module's ranges
// and take their factory value only when not a number (an infinity is held
// at the range's end).
inline constexpr FieldRow<LevelHistoryValues> kLevelHistoryFields[] = {
    plainRow<&LevelHistoryValues::inputGain>("B412Amp", 0.125, 2),
    switchRow<&LevelHistoryValues::inputGainAuto>("B412AmA"),
    fieldRow<&LevelHistoryValues::targetLevelDb>("B412Tar", -3, 7).kept(),
    fieldRow<&LevelHistoryValues::upSpeed>("412Up", 0, 1).kept(),
    fieldRow<&LevelHistoryValues::downSpeed>("412Down", 0, 1).kept(),
    fieldRow<&LevelHistoryValues::removePeaksAbove>("412RPA", 1, 5).kept(),
    fieldRow<&LevelHistoryValues::dropShape>("B412Dow", 1, 5).kept(),
    fieldRow<&LevelHistoryValues::bassCoupling>("B412DeBP", 0.0f, 1.0f),
    switchRow<&LevelHistoryValues::bassNoItu1770>("B412CoBs"),
    switchRow<&LevelHistoryValues::bs412LegacyMode>("B412Lega"),
    numberRow<&LevelHistoryValues::headroom>("B412Head", 0, 0.5).heldIn(0.0f, 9.99f),
    numberRow<&LevelHistoryValues::riseSpeedMultiplier>("B412PwMu", 1, 10).heldIn(0.0f, 1e3f),
    numberRow<&LevelHistoryValues::windowWeight, 0>("B412MB1", 0.5, 2).heldIn(0.0f, 1e3f),
    numberRow<&LevelHistoryValues::windowWeight, 1>("B412MB2", 0.5, 2).heldIn(0.0f, 1e3f),
    numberRow<&LevelHistoryValues::windowWeight, 2>("B412MB3", 0.5, 2).heldIn(0.0f, 1e3f),
    numberRow<&LevelHistoryValues::windowWeight, 3>("B412MB4", 0.5, 2).heldIn(0.0f, 1e3f),
    numberRow<&LevelHistoryValues::windowWeight, 4>("B412MB5", 0.5, 2).heldIn(0.0f, 1e3f),
    numberRow<&LevelHistoryValues::windowWeight, 5>("B412MB6", 0.5, 2).heldIn(0.0f, 1e3f),
    numberRow<&LevelHistoryValues::windowWeight, 6>("B412MB7", 0.5, 2).heldIn(0.0f, 1e3f),
    numberRow<&LevelHistoryValues::windowWeight, 7>("B412MB8", 0.5, 2).heldIn(0.0f, 1e3f),
    switchRow<&LevelHistoryValues::riseFasterIfDeep>("B4T_RiDe"),
    switchRow<&LevelHistoryValues::linearDropSpeeds>("B4T_LiDr"),
    switchRow<&LevelHistoryValues::combineMultipliers>("B4T_CoMu"),
    switchRow<&LevelHistoryValues::linearRiseSpeeds>("B4T_LiRi"),
    switchRow<&LevelHistoryValues::dropOnHighOutput>("B4T_FoDr"),
    numberRow<&LevelHistoryValues::dropMix>("B412DroP", 0.0f, 1.0f),
    numberRow<&LevelHistoryValues::dropDownSpeed>("B412DrDM", 0, 5).heldIn(0.0f, 1e3f),
    numberRow<&LevelHistoryValues::dropUpSpeed>("B412DrUM", 0, 5).heldIn(0.0f, 1e3f),
    // The deviation the output stage scales the multiplex to (read there,
    // as it is; the history's copy leaves it).
    plainRow<&LevelHistoryValues::maxDeviationKhz>("B412Dev", 37.5, 75),
    // Values the module reads by its own rules, which the walkers' rules bind.
    plainRow<&LevelHistoryValues::location>("B412Loc"),
    plainRow<&LevelHistoryValues::allowedDynamics>("B412Dyn", -5, 5),
    plainRow<&LevelHistoryValues::hfLimitThreshold>("B412DeE", -5, 5),
    plainRow<&LevelHistoryValues::lfLimitThreshold>("B412DeB", -5, 5),
    plainRow<&LevelHistoryValues::compressorExtraDynamics>("Bi2XtreD", 1, 2),
};
template <>
inline constexpr std::span<const FieldRow<LevelHistoryValues>> kFieldRows<LevelHistoryValues> =
    kLevelHistoryFields;

struct alignas(64) LevelHistorySettings : LevelHistoryValues {
    AlignedPtr<AgcEngineSubSettings> compressorSubSettings;
    AlignedPtr<AgcEngineSettings> compressorSettings;

    // Allocates the compressor's two records; false after "Memory allocation
    // of size %d failed." when that is not possible.
    bool allocateCompressor()
    {
        compressorSubSettings = makeAligned<AgcEngineSubSettings>();
        if (!compressorSubSettings) return false;
        compressorSubSettings->kindInit = 2;
        compressorSubSettings->kind = 2;
        compressorSettings = makeAligned<AgcEngineSettings>();
        return compressorSettings != nullptr;
    }

    // Factory values of the block and of the safety compressor's records.
    void setDefaults()
    {
        static_cast<LevelHistoryValues&>(*this) = LevelHistoryValues();
        AgcEngineSettings* c = compressorSettings.get();
        AgcEngineSubSettings* s = compressorSubSettings.get();
        if (!c || !s) return;
        c->configured = 1;
        c->secondGainPath = c->symmetricAgc = c->variantModifier = c->lowLevelBoostMode = 0;
        c->eqVariantFlag = 0;
        c->subSettings = s;
        c->setDefaults();
        c->lookaheadMs = 5.0f;
        c->rmsSizeMs = 25;
        c->limitType = 2;
        c->constantSum = 1.0f;
        c->channelLinking = 0.0f;
        s->kind = 2;
        s->detectionType = 9;
        s->threshold = 7770.516f;
        s->attackMs = 700.0f;
        s->releaseMs = 375.0f;
        s->ratio = 2.4f;
        s->knee = 2.0f;
        s->channelSeparation = 0.0f;
        s->limitLevel = 13045.164f;
    }
};

}  // namespace velorin
