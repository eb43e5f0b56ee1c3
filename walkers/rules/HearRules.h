// The hear switches of the audio pages: each stands for its stage's hear
// flag (the group flag of a movable stage, whose place picks the variant),
// is offered only with the hear and difference buttons, and is never saved
// in a settings file (a soloed stage must not come back with a preset).
#pragma once

#include <cstdint>

#include "chain/ProcessorSettings.h"
#include "walkers/ParameterWalkers.h"
#include "walkers/rules/AudioWalkerRules.h"

namespace velorin {

// Hear flag indexes of the stages (the group flag for movable stages).
enum HearFlag : int32_t {
    kHearDehummer = 0,
    kHearDeclipper = 1,
    kHearDequantizer = 2,
    kHearDelossifier = 3,
    kHearSpectralHole = 4,
    kHearStereoRepair = 6,
    kHearNoiseGate = 7,
    kHearImmersiveBass = 16,
    kHearBassEq = 28,
    kHearTrueBass = 31,
    kHearSubBassBoost = 33,
    kHearHighsGenerator = 35,
    kHearHighsExciter = 36,
    kHearBrilliance = 39,
    kHearZazoZido = 49,
    kHearBassExciter = 58,
    kHearBassClipper = 60,
};

template <int32_t Flag>
uint8_t* hearFlagAt(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->hear.hearFlags[Flag] : nullptr;
}

template <int32_t Flag>
constexpr WalkerRules hearSwitch(int32_t id)
{
    WalkerRules r;
    r.id = id;
    r.bound = field<&hearFlagAt<Flag>>();
    r.visibility = hearAndDifferenceShown;
    r.unsaved = 1;
    return r;
}

}  // namespace velorin
