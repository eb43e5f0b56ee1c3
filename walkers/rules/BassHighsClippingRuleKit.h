// What the walker rules of the bass, highs and clipping pages share.
#pragma once

#include <cmath>

#include "chain/ProcessorSettings.h"
#include "dsp/ParametricEq.h"
#include "core/RelaxedValue.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "pages/rows/processing/ProcessingRules.h"
#include "params/PFloat.h"
#include "params/PGraphDisplays.h"
#include "walkers/ParameterWalkers.h"
#include "walkers/rules/AudioWalkerRules.h"
#include "walkers/rules/HearRules.h"
#include "walkers/rules/MemberIds.h"
#include "walkers/rules/ProcessingTemplates.h"
#include "walkers/rules/TableFieldRules.h"

namespace velorin::bass_highs_rules {

using PS = ProcessorSettings;

constexpr WalkerRules greyedAndBound(int32_t id, GreyingRule rule, Binding field)
{
    WalkerRules r = greyed(id, rule);
    r.bound = field;
    return r;
}

// ---- places: the block's place and the hear selector of the stage ----

template <int32_t HearSettings::*Selector>
void placeSelector(const RowContext& c)
{
    if (ProcessorSettings* s = c.sources.settings)
        publishField(s->hear.*Selector, static_cast<int32_t>(parameterValue(c.parameter)));
}

// ---- bass exciter (the lane's spectral worker) ----

template <auto Member>
constexpr Binding bassExciter()
{
    return featureField<kBassExciterWorkerRows, &PS::bassExciterWorker, Member>();
}

// ---- visibility ----

template <HearStage Stage, int32_t Place>
bool stageOffered(const RowContext& c)
{
    const int32_t placement = Place != ID_NONE ? static_cast<int32_t>(valueOf(c, Place)) : 0;
    return hearGateOpen(c, hearStagePosition(Stage, placement));
}

// ---- greying ----

inline bool loudnessAtEntry(const RowContext&)
{
    const WalkScratch* scratch = currentWalkScratch();
    return scratch != nullptr && scratch->flag[kScratchLoudnessOn] != 0;
}

// ---- highs, limiting and clipping pages: rows with a condition beyond
// their page's switch ----

// A stage's difference switch: the stage shown and on, and the hear and
// difference switches offered.
template <int32_t Switch>
bool differenceShown(const RowContext& c)
{
    return enabledAndOn(c, Switch) && hearAndDifferenceShown(c);
}

// ---- Advanced Clipper gap protection ----
//
// X: the clipper's legacy mode is on; M: the gap-protection method in
// effect (the chosen one in legacy mode, else 2); G: the number of
// gap-protection stages; all read at the row, after the walk set them.

inline bool clipperLegacy(const RowContext& c)
{
    return valueOf(c, PARAM_bass_clipping_delay_legacy_mode) != 0.0;
}

// ---- Advanced Clipper distortion pages ----
//
// LM: the legacy mode's value (X: not 0); Q: the clipper runs as a clipper
// or feeds a transmitter; FMX: the output is not optimised for a lossy
// codec alone; all read at the row.

inline bool legacyModeOff(const RowContext& c)
{
    return !clipperLegacy(c);
}

inline bool clipsForTransmitter(const RowContext& c)
{
    return enabledAndOn(c, PARAM_FM_Enabled) || enabledAndOn(c, PARAM_AM_Enabled);
}

inline bool notOnlyLossy(const RowContext& c)
{
    return !enabledAndOn(c, PARAM_override_optimize_for_lossy_codec) || clipsForTransmitter(c);
}

inline bool clipsAsClipper(const RowContext& c)
{
    return !enabledAndOn(c, PARAM_clipper_run_as_limiter) || clipsForTransmitter(c);
}
inline bool clipperClips(const RowContext& c)
{
    return loudnessAtEntry(c) && clipsAsClipper(c);
}

inline bool compositeClipping(const RowContext& c)
{
    return enabledAndOn(c, PARAM_composite_clipper_on);
}

inline bool stage1LowBass(const RowContext& c)
{
    return valueOf(c, PARAM_stage1_clipper_lowbass_on) != 0.0;
}

inline bool stage3LowBass(const RowContext& c)
{
    return valueOf(c, PARAM_stage3_clipper_lowbass_on) != 0.0;
}

inline bool evenHarmonics(const RowContext& c)
{
    return notOnlyLossy(c) && valueOf(c, PARAM_Clipper_even_harmonics_on) != 0.0;
}

// ---- display factors ----

inline void setFactor(Parameter* p, double factor)
{
    if (auto* f = dynamic_cast<PFloat*>(p)) f->setDisplayMultiplier(static_cast<float>(factor));
}

constexpr uint8_t kEveryWalker = kAllWalkers;

}  // namespace velorin::bass_highs_rules
