// The derived values and shared tables of the audio sections (repair,
// processing top, bass, highs, limiting and clipping): one function per
// derived field, called by every walker that recomputes it, and the tables
// of hear stages and block-size gates the visibility rules read.
#pragma once

#include <cstdint>

#include "pages/PageRows.h"

namespace velorin {

struct MultibandSettings;

// ---- noise gates ----

// A gate band's working level from its removal w (main level x relative
// band level): factor x w, and 0.1 where that is lower (w below 0.1 /
// factor, or not a number).
constexpr float kRepairGateFactor = 40.96f;
constexpr float kHighsGateFactor = 409.6f;
float gateWorkingLevel(float w, float factor);

// ---- Quick adjust ----

// The aggressiveness factor of a Quick adjust aggressiveness a: 1 / max(0.01, a).
float quickAggressivenessFactor(float aggressiveness);
// Writes the Quick adjust values into a multiband block; `shared` (both
// multibands shown and on) takes the square root of every factor.
struct QuickAdjustValues {
    float aggressiveness = 0.5f;
    float density = 1.0f;
    float bassDensity = 1.0f;
    float bassBandMix = 1.0f;
    float midsDensity = 1.0f;
    float midsBandMix = 1.0f;
    float presenceDensity = 1.0f;
    float presenceBandMix = 1.0f;
    float highsDensity = 1.0f;
    float highsBandMix = 1.0f;
};
void spreadQuickAdjust(const QuickAdjustValues& values, bool shared, MultibandSettings& block);

// ---- amplifiers ----

// The post amplifier as the processor takes it: at most 10, and 1 (unity)
// for a value that is not a number or below 0.
float postAmplifierFactor(float value);

// ---- Advanced Clipper ----

// The lower limit in dB of the distortion-per-frequency curve from its
// linear base v: 20 log10(1 + max(v, 0)).
float perLowerLimitDb(float base);
// The legacy-clipper question: a request left by a settings load opens it
// when both legacy options are on; it closes as soon as either is off.
void legacyClipperStep(const RowContext& context);

// ---- hear stages and block sizes ----

// The movable and fixed stages whose switches follow the hear selection.
enum class HearStage : uint8_t {
    Dehummer,
    Declipper,
    Dequantizer,
    Delossifier,
    SpectralHole,
    StereoRepair,
    NoiseGate,
    ImmersiveBass,
    BassEq,
    TrueBass,
    SubBassBoost,
    HighsGenerator,
    HighsExciter,
    Brilliance,
    ZazoZido,
    BassClipper,
    AdvancedClipper,
    BassExciter,
    Count,
};
// The stage's position in the hear list at a placement (the placement
// option's value; fixed stages ignore it).
int32_t hearStagePosition(HearStage stage, int32_t placement);
// A stage's switch is offered unless an earlier stage is heard alone.
bool hearGateOpen(const RowContext& context, int32_t position);

// Stages that need a minimum processing block order.
enum class BlockGate : uint8_t {
    TrueBass,
    BassExciter,
    BassClipper,
    SpectralHole,
    Preringing,
    DelayHighPass,
    Count,
};
// The block order the stage needs more than.
int32_t blockGateOrder(BlockGate gate);
bool blockSizeAllows(const RowContext& context, BlockGate gate);

// The hear and difference switches are offered.
bool hearAndDifferenceShown(const RowContext& context);

// ---- limiting and clipping pages ----

// The BS.412 limiter's settings beyond its legacy mode: BS.412 shown and
// on, its legacy mode not.
bool bs412BeyondLegacy(const RowContext& context);
// The BS.412 interval levels: the legacy mode's value is off where it is
// shown; while it is hidden, BS.412 shown and on.
bool bs412IntervalsShown(const RowContext& context);
// The Bass Clipper's per-harmonic limits: the removal type shown and 1.
bool bassClipperHarmonicLimitsShown(const RowContext& context);
// The Advanced Clipper's switch was on when the bass and clipping section
// began.
bool advancedClipperAtEntry(const RowContext& context);

// The Advanced Clipper's distortion, sound and RF mask pages: each a page
// run's condition (bass intermodulation protection, its low-bass stages,
// the sound controls, tone protection, sparkling highs, even harmonics,
// controlled distortion, the RF mask's smoothing).
bool bassProtectionShown(const RowContext& context);
bool bassProtectionDifferenceShown(const RowContext& context);
bool bassProtectionForTransmitterShown(const RowContext& context);
bool stage1LowBassShown(const RowContext& context);
bool stage3LowBassShown(const RowContext& context);
bool bassClipperStepsShown(const RowContext& context);
bool highsPriorityThresholdShown(const RowContext& context);
bool imdLegacyShown(const RowContext& context);
bool imdStrengthShown(const RowContext& context);
bool highsImdDetailsShown(const RowContext& context);
bool midsImdDetailsShown(const RowContext& context);
bool clipperSoundShown(const RowContext& context);
bool clipperSoundForTransmitterShown(const RowContext& context);
bool clipperForTransmitterShown(const RowContext& context);
bool dirtyBassShown(const RowContext& context);
bool toneProtectionShown(const RowContext& context);
bool sparklingHighsShown(const RowContext& context);
bool tonePurityShown(const RowContext& context);
bool evenHarmonicsShown(const RowContext& context);
bool controlledDistortionSwitchShown(const RowContext& context);
bool controlledDistortionShown(const RowContext& context);
bool controlledDistortionThresholdShown(const RowContext& context);
bool neverShown(const RowContext& context);
bool maskSmoothingShown(const RowContext& context);

}  // namespace velorin
