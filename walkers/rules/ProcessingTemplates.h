// The rule families of the processing pages, each one template instantiated
// from an option table keyed by family, instance and band: the hear stages,
// the band layouts of the multiband modules, the compressor timing
// conversions and the parametric side-chain equalizers. One function per
// derived field, called by every walker that recomputes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "chain/ProcessorSettings.h"
#include "pages/PageRows.h"
#include "pages/PageRules.h"
#include "params/PFloat.h"
#include "walkers/ParameterWalkers.h"
#include "walkers/rules/AudioWalkerRules.h"
#include "walkers/rules/HearRules.h"

namespace velorin {

// One rule table from the equal-sized rule rows of each instance of a
// family (in instance order).
template <size_t PerInstance, class... Parts>
constexpr std::array<WalkerRules, PerInstance * sizeof...(Parts)> joinRules(const Parts&... parts)
{
    std::array<WalkerRules, PerInstance * sizeof...(Parts)> all{};
    size_t at = 0;
    for (const std::array<WalkerRules, PerInstance>& one : {parts...}) {
        for (const WalkerRules& r : one) all[at++] = r;
    }
    return all;
}

// ---- hear stages ----

// The processing stages whose switches follow the hear selection, with
// their places in the hear list (which are also their hear flags).
enum class ProcessingStage : uint8_t {
    StereoBoost,
    StereoImage,
    StereoPhase,
    StereoDelay,
    StereoReverb,
    FakeStereo,
    NaturalDynamics,
    PhaseRotation,
    PhaseDelay,
    AutoEq,
    LowLevelBoost,
    PreAgc,
    Agc,
    PostAgc,
    Equalizer,
    Multiband1,
    OldMultiband,
    Multiband2,
    Bandpass,
    Wideband,
    Count,
};

constexpr int32_t kProcessingHearPlaces[static_cast<int>(ProcessingStage::Count)] = {
    8, 9, 10, 11, 12, 13,  // stereo boost, image, phase, delay, reverb, fake stereo
    15,                    // Natural Dynamics
    18, 19,                // phase rotation, phase delay
    20, 22, 23, 25, 26,    // Auto EQ, Low Level Boost, pre-AGC, AGC, Post AGC compressor
    27,                    // equalizer (its first place)
    41, 42, 52,            // Multiband 1, old multiband, Multiband 2
    59, 62,                // bandpass, wideband compressor
};

constexpr int32_t processingHearPlace(ProcessingStage stage)
{
    return kProcessingHearPlaces[static_cast<int>(stage)];
}

// The stage's switch is offered: no earlier stage is heard alone.
template <ProcessingStage Stage>
bool stageOffered(const RowContext& c)
{
    return hearGateOpen(c, processingHearPlace(Stage));
}

// A stage's hear switch: its hear flag, offered with the hear and difference
// buttons, never saved.
template <ProcessingStage Stage>
constexpr WalkerRules stageHearSwitch(int32_t id)
{
    return hearSwitch<processingHearPlace(Stage)>(id);
}

// ---- band layouts ----

enum class BandFamily : uint8_t { AutoEq, NaturalDynamics, Multiband1, Multiband2, Agc2, OldMultiband, Count };

struct BandLayout {
    int32_t countId;       // the band-count enumeration
    int32_t switchId;      // the module's switch
    int32_t frequencyId;   // the first band's frequency (family member 0)
    int32_t slots;         // band rows the pages make
    uint8_t mainBand;      // band 1 is the main band, present with any count
};

extern const BandLayout kBandLayouts[static_cast<int>(BandFamily::Count)];

// The band count the pages work with (the four-band AGC: 2 for a value
// outside 1 to 4).
int32_t bandCountOf(const RowContext& c, BandFamily family);
// The four-band AGC's band count from its enumeration's value.
int32_t agc2BandCount(double value);

// Band b is in use with N bands (the four-band AGC: band 1 always, band 0
// only with more than one band, the others below N).
bool bandInUse(BandFamily family, int32_t band, int32_t count);
// Band b has a right slope (a next band in use).
bool rightSlopeInUse(int32_t band, int32_t count);

// The module's switch is shown and on.
bool moduleOn(const RowContext& c, BandFamily family);

template <BandFamily Family>
bool moduleShown(const RowContext& c)
{
    return moduleOn(c, Family);
}

template <BandFamily Family>
bool bandShown(const RowContext& c)
{
    return moduleOn(c, Family) && bandInUse(Family, c.index, bandCountOf(c, Family));
}

template <BandFamily Family>
bool rightSlopeShown(const RowContext& c)
{
    return moduleOn(c, Family) && rightSlopeInUse(c.index, bandCountOf(c, Family));
}

template <BandFamily Family>
bool graphShown(const RowContext& c)
{
    return moduleOn(c, Family) && bandCountOf(c, Family) > 1;
}

// A band frequency a client moved is kept between its neighbours' (the
// first band above the slider's minimum, the last band in use below its
// maximum).
void keepBandFrequencyInOrder(const RowContext& c, BandFamily family);

template <BandFamily Family>
void keepBandInOrder(const RowContext& c)
{
    keepBandFrequencyInOrder(c, Family);
}

// ---- compressor timings ----

// The speed limits shown against an attack or release time (s): 7500 / t
// (2,500,000 below 0.003) and 1260 / t (700,000 below 0.0018).
double attackSpeedLimit(double seconds);
double releaseSpeedLimit(double seconds);
// The multiband compressors' speeds from a time (s) and the Quick adjust
// attack and release factors: 750 / (t x A) and 504 / (t x R).
double multibandAttackSpeed(double seconds, double attackFactor);
double multibandReleaseSpeed(double seconds, double releaseFactor);
// The sudden-drop factor of a band: 1 + (change - 1) x slowdown x speed-up.
double suddenDropFactor(double change, double slowdown, double speedup);

// A slider's display multiplier from a time parameter.
template <int32_t TimeId>
void attackLimitDisplay(const RowContext& c)
{
    if (auto* slider = dynamic_cast<PFloat*>(c.parameter))
        slider->setDisplayMultiplier(static_cast<float>(attackSpeedLimit(valueOf(c, TimeId))));
}

template <int32_t TimeId>
void releaseLimitDisplay(const RowContext& c)
{
    if (auto* slider = dynamic_cast<PFloat*>(c.parameter))
        slider->setDisplayMultiplier(static_cast<float>(releaseSpeedLimit(valueOf(c, TimeId))));
}

// A slider that never sits below another (a gate slowdown below its freeze
// level, a full detection threshold below the minimum one).
void raiseToParameter(const RowContext& c, int32_t floorId);
template <int32_t FloorId>
void atLeast(const RowContext& c)
{
    raiseToParameter(c, FloorId);
}
// A slider that never sits above another.
void lowerToParameter(const RowContext& c, int32_t ceilingId);
template <int32_t CeilingId>
void atMost(const RowContext& c)
{
    lowerToParameter(c, CeilingId);
}

// ---- AGC bands ----

// The AGC's bass band is in use (the multiband AGC on and shown, with more
// than one band), and a band's sudden-drop threshold end is shown (its
// band's switch shown and on).
bool agcBassBandShown(const RowContext& c);
bool agcSuddenDropEndShown(const RowContext& c);
// Band m (2 or 3, the pass of the row that made it) of the multiband AGC is
// in use.
bool furtherAgcBandShown(const RowContext& c);

// ---- parametric side-chain equalizers ----

enum class PeqInstance : uint8_t { Equalizer, LowLevelBoost, Agc, Reverb, Count };

// The parametric records of the three equalizers.
PeqBandSettings* mainEqRecord(const RowContext& c);
PeqBandSettings* lowLevelBoostEqRecord(const RowContext& c);
PeqBandSettings* agcEqRecord(const RowContext& c);
PeqBandSettings* reverbEqRecord(const RowContext& c);

struct PeqLayout {
    int32_t modeId;       // "Use parametric equalizer"
    int32_t legacyId;     // ID_NONE: none
    int32_t headingId;
    int32_t curveId;      // the drawn curve
    int32_t switchId;     // the side chain's switch (ID_NONE: the equalizer's own page)
    int32_t gainId;       // band 0's gain, frequency and Q (members 0..5)
    int32_t frequencyId;
    int32_t qId;
    int32_t lowShelf[3];  // gain, frequency and Q of the shelves
    int32_t highShelf[3];
    int32_t slope[3];     // the LF slope shelf's gain, frequency and slope (ID_NONE: none)
    PeqBandSettings* (*record)(const RowContext& c);
};

inline constexpr PeqLayout kPeqLayouts[static_cast<int>(PeqInstance::Count)] = {
    {PARAM_EQ_PEQ_on, PARAM_EQ_PEQ_legacy, ID_EQ_PEQ, PARAM_equalizer_peq, ID_NONE, PARAM_EQ_PEQ_Gain_0,
     PARAM_EQ_PEQ_Frequency_0, PARAM_EQ_PEQ_Q_0, {PARAM_EQ_PEQ_Gain_LF, PARAM_EQ_PEQ_Frequency_LF, PARAM_EQ_PEQ_Q_LF},
     {PARAM_EQ_PEQ_Gain_HF, PARAM_EQ_PEQ_Frequency_HF, PARAM_EQ_PEQ_Q_HF},
     {PARAM_EQ_PEQ_Gain_LF_DOZUV, PARAM_EQ_PEQ_Frequency_LF_DOZUV, PARAM_EQ_PEQ_Q_LF_DOZUV}, mainEqRecord},
    {PARAM_Llb_PEQ_on, PARAM_Llb_PEQ_legacy, ID_Llb_PEQ, PARAM_Llb_peq, PARAM_Llb_peq_on, PARAM_Llb_PEQ_Gain_0,
     PARAM_Llb_PEQ_Frequency_0, PARAM_Llb_PEQ_Q_0, {PARAM_Llb_PEQ_Gain_LF, PARAM_Llb_PEQ_Frequency_LF, PARAM_Llb_PEQ_Q_LF},
     {PARAM_Llb_PEQ_Gain_HF, PARAM_Llb_PEQ_Frequency_HF, PARAM_Llb_PEQ_Q_HF}, {ID_NONE, ID_NONE, ID_NONE},
     lowLevelBoostEqRecord},
    {PARAM_AGC2_PEQ_on, PARAM_AGC2_PEQ_legacy, ID_AGC2_PEQ, PARAM_Dualband_peq, PARAM_Dualband_peq_on,
     PARAM_AGC2_PEQ_Gain_0, PARAM_AGC2_PEQ_Frequency_0, PARAM_AGC2_PEQ_Q_0,
     {PARAM_AGC2_PEQ_Gain_LF, PARAM_AGC2_PEQ_Frequency_LF, PARAM_AGC2_PEQ_Q_LF},
     {PARAM_AGC2_PEQ_Gain_HF, PARAM_AGC2_PEQ_Frequency_HF, PARAM_AGC2_PEQ_Q_HF},
     {PARAM_AGC2_PEQ_Gain_LF_DOZUV, PARAM_AGC2_PEQ_Frequency_LF_DOZUV, PARAM_AGC2_PEQ_Q_LF_DOZUV}, agcEqRecord},
    {PARAM_REVERB_EQ_PEQ_on, ID_NONE, ID_REVERB_EQ_PEQ, PARAM_reverb_equalizer_peq, PARAM_reverb_equalizer_on,
     PARAM_REVERB_EQ_PEQ_Gain_0, PARAM_REVERB_EQ_PEQ_Frequency_0, PARAM_REVERB_EQ_PEQ_Q_0,
     {PARAM_REVERB_EQ_PEQ_Gain_LF, PARAM_REVERB_EQ_PEQ_Frequency_LF, PARAM_REVERB_EQ_PEQ_Q_LF},
     {PARAM_REVERB_EQ_PEQ_Gain_HF, PARAM_REVERB_EQ_PEQ_Frequency_HF, PARAM_REVERB_EQ_PEQ_Q_HF},
     {PARAM_REVERB_EQ_PEQ_Gain_LF_DOZUV, PARAM_REVERB_EQ_PEQ_Frequency_LF_DOZUV, PARAM_REVERB_EQ_PEQ_Q_LF_DOZUV},
     reverbEqRecord},
};

constexpr const PeqLayout& peqLayout(PeqInstance instance)
{
    return kPeqLayouts[static_cast<int>(instance)];
}

// The walker's code for a curve's response update (load 3, store 2,
// visibility 1, greying 4).
int peqResponseMode(Walker walker);

// The rows of one parametric equalizer: the mode sets whether the curve is
// drawn by hand, each row's client change joins the equalizer's change, and
// the last row updates the curve's response with the walker's code, forced
// when any changed.
void peqModeStep(const RowContext& c, PeqInstance instance);
void peqValueStep(const RowContext& c);
void peqLastStep(const RowContext& c, PeqInstance instance);
bool peqParametric(const RowContext& c, PeqInstance instance);
bool peqHeadingActive(const RowContext& c, PeqInstance instance);
// Shown: the side chain on (the mode); the parametric mode (the gains); and
// for a frequency or Q, its gain audible (above 0.01 either way); the slope
// shelf only outside the legacy mode.
bool peqModeShown(const RowContext& c, PeqInstance instance);
bool peqBandShown(const RowContext& c, PeqInstance instance, int32_t gainId);
bool peqSlopeShown(const RowContext& c, PeqInstance instance, bool withGain);

// The six bands' loops number their passes 1..6 (as the settings files
// do): pass p is band p - 1.
constexpr int32_t peqBandOfPass(int32_t pass)
{
    return pass - 1;
}

// A drawn curve goes into its settings record (whose band settings stay its
// own).
void storeCurve(const RowContext& c);
// The phase delay curve: stored, then its response brought up to date with
// the walker's code.
void curveResponse(const RowContext& c);

}  // namespace velorin
