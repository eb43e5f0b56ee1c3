// The coefficient sets of the non-phase-linear high-pass: Chebyshev type I
// high-passes of order 2, 4, 6 and 8 with 0.1 dB ripple, designed for 44,100
// Hz on a grid of 45 cut-off points from 5 to 600 Hz, as cascades of biquad
// sections. The 180 sets are computed once, in double precision, the first
// time the table is asked for (the first Bandpass is built at start-up), and
// only looked up afterwards.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int32_t kBandpassOrders = 4;       // 2, 4, 6, 8
constexpr int32_t kBandpassGridPoints = 45;  // 5..95 by 5, 100..190 by 10, 200..380 by 20, 400..600 by 40
constexpr int32_t kBandpassMaxSections = 4;

struct BandpassCoefficients {
    double gain = 1.0;                     // k0: the gain at the Nyquist frequency is 1
    double a2[kBandpassMaxSections] = {};  // per section, highest Q first
    double a1[kBandpassMaxSections] = {};
    int32_t sections = 0;  // order / 2
};

// A grid point: its frequency and its place in the table.
struct BandpassGridPoint {
    int32_t hz;
    int32_t index;
};

// The design rule of one set (order 2, 4, 6 or 8; grid frequency g with the
// step s of its region): passband edge 1.01 g + s / 5 Hz.
BandpassCoefficients designBandpass(int32_t order, int32_t gridHz);

// The grid point of a cut-off already scaled to 44,100 Hz: 5 Hz steps below
// 100, 10 below 200, 20 below 400, 40 above; at least 5, at most 600. A
// value that is not a number counts as 0.
BandpassGridPoint bandpassGridPoint(float hz);

// The set of an order (2, 4, 6 or 8) at a grid point; null for any other
// order.
const BandpassCoefficients* bandpassSet(int32_t order, const BandpassGridPoint& point);

}  // namespace velorin
