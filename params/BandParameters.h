// The band settings of the band-splitting modules in the parameter tree: their
// default crossover frequencies (from the factory rows of model/BandDefaults.h)
// and the copy of Multiband compressor 1's settings into Multiband
// compressor 2.
#pragma once

namespace velorin {

class ParSet;

// Band module (0 Multiband compressor 1, 2 Multiband compressor 2, 3 Natural
// Dynamics, 4 Auto EQ, 5 Bass EQ; others do nothing): the default of every
// frequency setting from the band count, with reset the factory row and the
// frequencies back to their defaults, otherwise the current frequencies. For
// module 0 also the defaults of the RMS block sizes and limiter attack
// distortions.
void setDefaultBandFrequencies(ParSet& parSet, int module, bool reset);
// setDefaultBandFrequencies of every band module, then a restart of the
// processor's start-up frame counter.
void resetAllBandFrequencies(ParSet& parSet, bool reset);
// Every setting of the copy list from Multiband compressor 1 (and its
// adaptive part) into Multiband compressor 2; a missing or mistyped pair is
// reported on standard error and skipped. Then the model update.
void copyMultiband1To2(ParSet& parSet);

}  // namespace velorin
