// The equalisers and bass family of the main chain: the main equaliser at
// its four placements, the Bass EQ, Auto EQ and phase delay, Immersive Bass
// at its six placements, the bass groups (True Bass, Sub Bass Boost), the
// highs group and crossover, Bass Boost and its legacy form, the lane's
// spectral worker, the bass exciter and the bass clipper.
#pragma once

#include "chain/StageTable.h"

namespace velorin::steps {

// The stage of the main equaliser: 1 (EQ) for a placement of 1 or less.
int32_t mainEqStage(const StageFrame& f);

template <int32_t P>
bool eqAt(const StageFrame& f)
{
    return mainEqStage(f) == P;
}

// ND .. AG-C2
void readImmersivePlacement(StageFrame& f);
extern const StepRow kImmersiveBass;
extern const StepRow kPhaseDelay;
extern const StepRow kAutoEq;
extern const StepRow kMainEqualizer;
// A closed hear gate keeps the Bass EQ from running anywhere in this block.
void bassEqHearCheck(StageFrame& f);
extern const StepRow kBassEq;

// BIYF0..2: the bass group at its placement, then the chain's record of it.
extern const StepRow kTrueBass;
extern const StepRow kSubBassBoost;
template <int32_t P>
void bassGroupEnd(StageFrame& f);
extern template void bassGroupEnd<0>(StageFrame&);
extern template void bassGroupEnd<1>(StageFrame&);
extern template void bassGroupEnd<2>(StageFrame&);

// HIYF0..2
extern const StepRow kHighsGroup;
extern const StepRow kHighsCrossover;
extern const StepRow kBassBoost;
extern const StepRow kLegacyBassBoost;
extern const StepRow kLaneSpectralWorker;

// ILDP, LP ETC, LP2 ETC
extern const StepRow kBassExciter;
extern const StepRow kBassClipper;

}  // namespace velorin::steps
