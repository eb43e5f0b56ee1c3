// The lane forms of the design-B band gain loop (BandGainKernelB's
// spanLanes and spanEightLanes, declared there): position() for four or
// eight lanes at once, with the same operations in the same order as the
// one-channel loop. Included at the end of BandGainKernelB.h.
#pragma once

#include <limits>

#include "dynamics/kernels/BandGainKernelB.h"

namespace velorin {

template <KeyB K, class Math>
template <bool kUnitSides, bool kSideRead>
__attribute__((always_inline)) inline void
BandGainKernelB<K, Math>::prepareLanes(const float* const* level, const float* const* sampleWeight,
                                       const float* const* sides, int32_t start, int32_t count,
                                       __m128 attackScale, __m128 releaseScale, PieceRow* rows)
{
    // A position's weight and side input, with their products.
    auto put = [&](int32_t t, __m128 weight, __m128 side) {
        rows[t].weight = weight;
        rows[t].attack = _mm_mul_ps(attackScale, weight);
        if constexpr (kUnitSides) {
            rows[t].fall = releaseScale;
            if constexpr (kSideRead) rows[t].side = _mm_set1_ps(1.0f);
        } else {
            rows[t].fall = _mm_mul_ps(side, releaseScale);
            if constexpr (kSideRead) rows[t].side = side;
        }
    };
    int32_t t = 0;
    for (; t + 4 <= count; t += 4) {
        const int32_t i = start + t;
        __m128 l0 = _mm_loadu_ps(level[0] + i);
        __m128 l1 = _mm_loadu_ps(level[1] + i);
        __m128 l2 = _mm_loadu_ps(level[2] + i);
        __m128 l3 = _mm_loadu_ps(level[3] + i);
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        rows[t].level = l0;
        rows[t + 1].level = l1;
        rows[t + 2].level = l2;
        rows[t + 3].level = l3;
        // (a, a, b, b) of each position: engine 0's value in lanes 0-1,
        // engine 1's in lanes 2-3.
        const __m128 wa = _mm_loadu_ps(sampleWeight[0] + i);
        const __m128 wb = _mm_loadu_ps(sampleWeight[1] + i);
        const __m128 sa = kUnitSides ? _mm_set1_ps(1.0f) : _mm_loadu_ps(sides[0] + i);
        const __m128 sb = kUnitSides ? _mm_set1_ps(1.0f) : _mm_loadu_ps(sides[1] + i);
        const __m128 lowWa = _mm_unpacklo_ps(wa, wa);
        const __m128 lowWb = _mm_unpacklo_ps(wb, wb);
        const __m128 highWa = _mm_unpackhi_ps(wa, wa);
        const __m128 highWb = _mm_unpackhi_ps(wb, wb);
        const __m128 lowSa = _mm_unpacklo_ps(sa, sa);
        const __m128 lowSb = _mm_unpacklo_ps(sb, sb);
        const __m128 highSa = _mm_unpackhi_ps(sa, sa);
        const __m128 highSb = _mm_unpackhi_ps(sb, sb);
        put(t, _mm_movelh_ps(lowWa, lowWb), _mm_movelh_ps(lowSa, lowSb));
        put(t + 1, _mm_movehl_ps(lowWb, lowWa), _mm_movehl_ps(lowSb, lowSa));
        put(t + 2, _mm_movelh_ps(highWa, highWb), _mm_movelh_ps(highSa, highSb));
        put(t + 3, _mm_movehl_ps(highWb, highWa), _mm_movehl_ps(highSb, highSa));
    }
    for (; t < count; ++t) {
        const int32_t i = start + t;
        rows[t].level = lanes4(level[0][i], level[1][i], level[2][i], level[3][i]);
        put(t, lanes4(sampleWeight[0][i], sampleWeight[0][i], sampleWeight[1][i], sampleWeight[1][i]),
            lanes4(sides[0][i], sides[0][i], sides[1][i], sides[1][i]));
    }
}

template <KeyB K, class Math>
__attribute__((always_inline)) inline void
BandGainKernelB<K, Math>::spreadLanes(const __m128* outRow, float* const* out, int32_t start, int32_t count)
{
    // Lane n into row n, in the order of the lanes (two lanes may share a
    // row, with equal values).
    int32_t t = 0;
    for (; t + 4 <= count; t += 4) {
        __m128 o0 = outRow[t];
        __m128 o1 = outRow[t + 1];
        __m128 o2 = outRow[t + 2];
        __m128 o3 = outRow[t + 3];
        _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
        const int32_t i = start + t;
        _mm_storeu_ps(out[0] + i, o0);
        _mm_storeu_ps(out[1] + i, o1);
        _mm_storeu_ps(out[2] + i, o2);
        _mm_storeu_ps(out[3] + i, o3);
    }
    for (; t < count; ++t) {
        alignas(16) float o[4];
        _mm_store_ps(o, outRow[t]);
        for (int32_t n = 0; n < 4; ++n) out[n][start + t] = o[n];
    }
}

template <KeyB K, class Math>
inline void BandGainKernelB<K, Math>::spanLanes(const Constants* c, Lane* lanes, const float* const* sides,
                                                int32_t lo, int32_t hi)
{
    if (designBVexLanesRun())
        spanLanesVex(c, lanes, sides, lo, hi);
    else
        spanLanesSse(c, lanes, sides, lo, hi);
}

template <KeyB K, class Math>
__attribute__((target("avx"))) void BandGainKernelB<K, Math>::spanLanesVex(const Constants* c, Lane* lanes,
                                                                           const float* const* sides,
                                                                           int32_t lo, int32_t hi)
{
    // The two options as constants: one loop for each pair, and without the
    // gate pull one for table positions known to stay in range.
    const bool depth = c[0].depthScaled;
    const bool pull = K.gate && c[0].gatePull;
    const bool inRange = !pull && positionsInRange(c, lanes);
    if (depth && pull)
        spanLanesBody<1, 1, false>(c, lanes, sides, lo, hi);
    else if (depth && inRange)
        spanLanesBody<1, 0, true>(c, lanes, sides, lo, hi);
    else if (depth)
        spanLanesBody<1, 0, false>(c, lanes, sides, lo, hi);
    else if (pull)
        spanLanesBody<0, 1, false>(c, lanes, sides, lo, hi);
    else if (inRange)
        spanLanesBody<0, 0, true>(c, lanes, sides, lo, hi);
    else
        spanLanesBody<0, 0, false>(c, lanes, sides, lo, hi);
}

template <KeyB K, class Math>
bool BandGainKernelB<K, Math>::positionsInRange(const Constants* c, const Lane* lanes)
{
    for (int32_t n = 0; n < 2; ++n) {
        const float floor = c[n].levelFloor;
        const float scale = c[n].curveScale;
        if (!(floor >= std::numeric_limits<float>::min()) ||
            !(scale >= 0.0f && scale <= std::numeric_limits<float>::max()) ||
            !(static_cast<double>(scale) <= static_cast<double>(floor) * 1073741824.0))
            return false;
        if (!(lanes[2 * n].gain >= floor && lanes[2 * n + 1].gain >= floor)) return false;
    }
    return true;
}

template <KeyB K, class Math>
void BandGainKernelB<K, Math>::spanLanesSse(const Constants* c, Lane* lanes, const float* const* sides,
                                            int32_t lo, int32_t hi)
{
    spanLanesBody<-1, -1, false>(c, lanes, sides, lo, hi);
}

// The chain's constants of four lanes: lanes 0-1 take c[0], lanes 2-3
// c[1].
template <KeyB K, class Math>
struct BandGainKernelB<K, Math>::FourLaneConstants {
    __m128 zero, one, weightDepth, levelCap, levelSmoothing, keepSmoothed, gateLevel, gateSlope;
    __m128 attackMomentum, releaseMomentum, releaseScale, attackScale, levelFloor, maxPull, gateTarget;
    __m128 pullRate, pullGrowth, pullOpen, curveScale, curveEnd, curveBeyond, outputCap, minGain, maxGain,
        sign;
    __m128 keepFresh, keepMomentum, catchUpFresh, catchUpScale, z1, blend, oneMinusBlend, blendOn, lastEntry;
};

// The values the chain carries from position to position, a lane each.
template <KeyB K, class Math>
struct BandGainKernelB<K, Math>::FourLaneState {
    __m128 gs, momentum, smoothed, weight, held, curveGain, pull;
};

// The values of one position that the chain's steps hand on.
template <KeyB K, class Math>
struct BandGainKernelB<K, Math>::FourLaneStep {
    __m128 g0, r, weighted, gateOpen, combined, drive;
};

template <KeyB K, class Math>
__attribute__((always_inline)) inline typename BandGainKernelB<K, Math>::FourLaneConstants
BandGainKernelB<K, Math>::fourLaneConstants(const Constants* c)
{
    auto both = [&](float Constants::*field) {
        return lanes4(c[0].*field, c[0].*field, c[1].*field, c[1].*field);
    };
    FourLaneConstants k;
    k.zero = _mm_setzero_ps();
    k.one = _mm_set1_ps(1.0f);
    k.weightDepth = both(&Constants::weightDepth);
    k.levelCap = both(&Constants::levelCap);
    k.levelSmoothing = both(&Constants::levelSmoothing);
    k.keepSmoothed = _mm_sub_ps(k.one, k.levelSmoothing);
    k.gateLevel = both(&Constants::gateLevel);
    k.gateSlope = both(&Constants::gateSlope);
    k.attackMomentum = both(&Constants::attackMomentum);
    k.releaseMomentum = both(&Constants::releaseMomentum);
    k.releaseScale = both(&Constants::releaseScale);
    k.attackScale = both(&Constants::attackScale);
    k.levelFloor = both(&Constants::levelFloor);
    k.maxPull = both(&Constants::maxPull);
    k.gateTarget = both(&Constants::gateTarget);
    k.pullRate = both(&Constants::pullRate);
    k.pullGrowth = both(&Constants::pullGrowth);
    k.pullOpen = _mm_set1_ps(0.99f);
    k.curveScale = both(&Constants::curveScale);
    k.curveEnd = _mm_set1_ps(2147483648.0f);
    k.curveBeyond = _mm_set1_ps(2049.0f);
    k.outputCap = both(&Constants::outputCap);
    k.minGain = both(&Constants::minGain);
    k.maxGain = both(&Constants::maxGain);
    k.sign = _mm_set1_ps(-0.0f);
    k.keepFresh = both(&Constants::keepFresh);
    k.keepMomentum = both(&Constants::keepMomentum);
    k.catchUpFresh = both(&Constants::catchUpFresh);
    k.catchUpScale = both(&Constants::catchUp);
    k.z1 = both(&Constants::z1);
    k.blend = both(&Constants::blend);
    k.oneMinusBlend = both(&Constants::oneMinusBlend);
    k.blendOn = _mm_cmplt_ps(k.blend, k.one);
    k.lastEntry = _mm_set1_ps(2048.0f);
    return k;
}

// The level weighted by the curve's weight (capped with the level cap),
// and the gate from its smoothed value.
template <KeyB K, class Math>
__attribute__((always_inline)) inline void BandGainKernelB<K, Math>::fourLaneLevel(const FourLaneConstants& k,
                                                                                   FourLaneState& s, __m128 x,
                                                                                   FourLaneStep& p)
{
    const __m128 one = k.one;
    p.g0 = s.gs;
    p.r = Math::rcp4(p.g0);
    __m128 weighted = _mm_mul_ps(_mm_add_ps(one, _mm_mul_ps(_mm_sub_ps(s.weight, one), k.weightDepth)), x);
    if constexpr (K.levelCap) {
        const __m128 z = _mm_max_ps(_mm_mul_ps(x, s.weight), one);
        weighted = _mm_mul_ps(weighted, _mm_mul_ps(_mm_min_ps(z, k.levelCap), Math::rcp4(z)));
    }
    __m128 gateOpen = one;
    if constexpr (K.gate) {
        s.smoothed = _mm_add_ps(_mm_mul_ps(k.keepSmoothed, weighted),
                                _mm_mul_ps(k.levelSmoothing, s.smoothed));
        gateOpen = _mm_min_ps(
            _mm_mul_ps(_mm_max_ps(_mm_sub_ps(s.smoothed, k.gateLevel), k.zero), k.gateSlope), one);
    }
    p.weighted = weighted;
    p.gateOpen = gateOpen;
}

// The fresh step and the momentum's decay, shaped, blended and caught up
// where the key shapes them, the release scaled by depth where asked:
// the combined step and the drive.
template <KeyB K, class Math>
__attribute__((always_inline)) inline void
BandGainKernelB<K, Math>::fourLaneDrive(const FourLaneConstants& k, const FourLaneState& s, bool depthScaled,
                                        FourLaneStep& p)
{
    const __m128 zero = k.zero;
    const __m128 one = k.one;
    __m128 fresh = _mm_sub_ps(p.weighted, p.g0);
    const __m128 up = _mm_mul_ps(_mm_max_ps(s.momentum, zero), k.attackMomentum);
    const __m128 down = _mm_mul_ps(_mm_min_ps(s.momentum, zero), k.releaseMomentum);
    __m128 decayed;
    if constexpr (kShaping || !kDropsFall) decayed = _mm_add_ps(up, down);
    __m128 catchUp = zero;
    if constexpr (kShaping) {
        // shapeFresh(): the cut of a fall, the blend of a fall with
        // little momentum behind it and the catch-up of a rise.
        fresh = keepNegative4(fresh, k.keepFresh);
        if constexpr (kDropsFall) decayed = laneSelect(_mm_cmpgt_ps(fresh, zero), up, decayed);
        auto catchUpOf = [&](__m128 v) {
            return _mm_max_ps(_mm_sub_ps(_mm_mul_ps(v, k.catchUpFresh), _mm_mul_ps(decayed, k.catchUpScale)),
                              zero);
        };
        catchUp = _mm_and_ps(_mm_cmpgt_ps(fresh, zero), catchUpOf(fresh));
        const __m128 falling = _mm_and_ps(k.blendOn, _mm_cmplt_ps(fresh, zero));
        if (_mm_movemask_ps(falling) != 0) {
            const __m128 q = _mm_div_ps(_mm_mul_ps(k.z1, decayed), fresh);
            const __m128 inside = _mm_and_ps(falling,
                                             _mm_and_ps(_mm_cmpge_ps(q, zero), _mm_cmplt_ps(q, one)));
            const __m128 blended = _mm_mul_ps(fresh, _mm_add_ps(_mm_mul_ps(q, k.oneMinusBlend), k.blend));
            fresh = laneSelect(inside, blended, fresh);
            catchUp = laneSelect(_mm_and_ps(inside, _mm_cmpgt_ps(blended, zero)), catchUpOf(blended),
                                 catchUp);
        }
    } else if constexpr (kDropsFall) {
        // up where the fresh step rises, else up + down: as up +
        // (+0) there, whose only reader, fresh + decayed with a
        // fresh step above 0, gives the same sum for a -0 up.
        decayed = _mm_add_ps(up, _mm_andnot_ps(_mm_cmpgt_ps(fresh, zero), down));
    }
    if (depthScaled) {
        const __m128 depth = Math::sqrt4(_mm_max_ps(_mm_sub_ps(one, s.curveGain), zero));
        fresh = _mm_add_ps(_mm_max_ps(fresh, zero), _mm_mul_ps(_mm_min_ps(fresh, zero), depth));
    }
    __m128 combined;
    if constexpr (kShaping)
        combined = keepNegative4(_mm_add_ps(fresh, keepNegative4(decayed, k.keepFresh)), k.keepMomentum);
    else
        combined = _mm_add_ps(fresh, decayed);
    // Without the shaping terms catchUp is +0, and drive's only
    // readers are max(drive, +0) and min(drive, +0): for a -0 or NaN
    // combined they give +0 as catchUp + combined does, so the add
    // is left out.
    __m128 drive = combined;
    if constexpr (kShaping) drive = _mm_add_ps(catchUp, combined);
    p.combined = combined;
    p.drive = drive;
}

// The drive applied to the gain (attack and fall scales of the position's
// row), held at the level floor, then the gate pull towards its target.
template <KeyB K, class Math>
__attribute__((always_inline)) inline void
BandGainKernelB<K, Math>::fourLaneGain(const FourLaneConstants& k, FourLaneState& s, const PieceRow& row,
                                       bool gatePull, const FourLaneStep& p)
{
    const __m128 zero = k.zero;
    const __m128 one = k.one;
    const __m128 gateOpen = p.gateOpen;
    const __m128 drive = p.drive;
    const __m128 weightNow = row.weight;
    __m128 fallScale = row.fall;
    if constexpr (K.gate) fallScale = _mm_mul_ps(fallScale, gateOpen);
    s.momentum = p.combined;
    const __m128 applied = _mm_add_ps(_mm_mul_ps(_mm_max_ps(drive, zero), row.attack),
                                      _mm_mul_ps(_mm_min_ps(drive, zero), _mm_mul_ps(fallScale, weightNow)));
    s.gs = _mm_max_ps(_mm_add_ps(p.g0, applied), k.levelFloor);
    if (gatePull) {
        const __m128 sideNow = row.side;
        const __m128 g = s.gs;
        const __m128 limit = _mm_mul_ps(k.maxPull, g);
        const __m128 towards = _mm_mul_ps(
            _mm_mul_ps(_mm_sub_ps(k.gateTarget, g), _mm_sub_ps(one, _mm_mul_ps(sideNow, gateOpen))),
            k.pullRate);
        const __m128 q = _mm_max_ps(_mm_min_ps(towards, limit), _mm_xor_ps(limit, k.sign));
        s.gs = _mm_add_ps(g, _mm_mul_ps(q, s.pull));
        const __m128 grown = _mm_min_ps(
            _mm_add_ps(s.pull, _mm_mul_ps(_mm_sub_ps(one, gateOpen), k.pullGrowth)), one);
        s.pull = _mm_and_ps(_mm_cmplt_ps(gateOpen, k.pullOpen), grown);
    }
}

// The curve tables read at curveScale x the gain's reciprocal estimate r:
// the next weight and curve gain, the held gain and the output.
template <KeyB K, class Math>
template <bool kInRange>
__attribute__((always_inline)) inline __m128
BandGainKernelB<K, Math>::fourLaneCurve(const Constants* c, const FourLaneConstants& k, FourLaneState& s,
                                        __m128 r)
{
    // A position outside [0, 2^31) counts as 2049 (none is, with
    // kInRange).
    __m128 p = _mm_mul_ps(k.curveScale, r);
    if constexpr (!kInRange)
        p = laneSelect(_mm_and_ps(_mm_cmpge_ps(p, k.zero), _mm_cmplt_ps(p, k.curveEnd)), p, k.curveBeyond);
    const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(_mm_cvttps_epi32(p)));
    const __m128 rest = _mm_sub_ps(k.one, f);
    // p lies in [0, 2^31) or is 2049, and truncation keeps order,
    // so the entry min(trunc(p), 2048) is trunc(min(p, 2048)).
    alignas(16) uint32_t j[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(j), _mm_cvttps_epi32(_mm_min_ps(p, k.lastEntry)));
    __m128 at;
    __m128 next;
    tableLanes(c[0].curveWeight, c[1].curveWeight, j, at, next);
    s.weight = _mm_add_ps(_mm_mul_ps(at, rest), _mm_mul_ps(next, f));
    tableLanes(c[0].curveGain, c[1].curveGain, j, at, next);
    s.curveGain = _mm_add_ps(_mm_mul_ps(at, rest), _mm_mul_ps(next, f));
    const __m128 target = _mm_mul_ps(k.outputCap, s.curveGain);
    s.held = _mm_max_ps(_mm_mul_ps(k.minGain, target), _mm_min_ps(s.held, _mm_mul_ps(k.maxGain, target)));
    return _mm_min_ps(_mm_mul_ps(k.maxGain, s.held), k.outputCap);
}

template <KeyB K, class Math>
template <int kDepth, int kPull, bool kInRange>
__attribute__((always_inline)) inline void
BandGainKernelB<K, Math>::spanLanesBody(const Constants* c, Lane* lanes, const float* const* sides,
                                        int32_t lo, int32_t hi)
{
    auto slot = [&](int32_t s) {
        return lanes4(lanes[0].slots[s], lanes[1].slots[s], lanes[2].slots[s], lanes[3].slots[s]);
    };
    FourLaneState s;
    s.gs = lanes4(lanes[0].gain, lanes[1].gain, lanes[2].gain, lanes[3].gain);
    s.momentum = slot(kLastStep);
    s.smoothed = slot(kGateLevelAvg);
    s.weight = slot(kLevelFactor);
    s.held = slot(kSmoothGain);
    s.curveGain = slot(kLastCurvePow);
    s.pull = slot(kGateDriftRamp);
    const FourLaneConstants k = fourLaneConstants(c);
    const float* level[4] = {lanes[0].level, lanes[1].level, lanes[2].level, lanes[3].level};
    float* out[4] = {lanes[0].out, lanes[1].out, lanes[2].out, lanes[3].out};
    const float* sampleWeight[2] = {c[0].sampleWeight, c[1].sampleWeight};
    const bool depthScaled = kDepth < 0 ? c[0].depthScaled : kDepth == 1;
    const bool gatePull = K.gate && (kPull < 0 ? c[0].gatePull : kPull == 1);
    // Both side rows the neutral row of ones: the fall needs no product.
    const bool unitSides = sides[0] == engine::kUnitSideInput.data() &&
                           sides[1] == engine::kUnitSideInput.data();
    // The positions go in pieces: first what does not wait for the gain
    // (the lanes' levels, weights and side input, and their products with
    // the constants) into one record of lane values a position, then the chain, whose outputs land in
    // a lane row that is spread into the output rows after it.
    alignas(16) PieceRow rows[kPiece];
    alignas(16) __m128 outRow[kPiece];
    const __m128 attackScale = k.attackScale;
    const __m128 releaseScale = k.releaseScale;
    for (int32_t start = lo; start < hi; start += kPiece) {
        const int32_t count = std::min(hi - start, kPiece);
        if (unitSides && gatePull)
            prepareLanes<true, true>(level, sampleWeight, sides, start, count, attackScale, releaseScale,
                                     rows);
        else if (unitSides)
            prepareLanes<true, false>(level, sampleWeight, sides, start, count, attackScale, releaseScale,
                                      rows);
        else if (gatePull)
            prepareLanes<false, true>(level, sampleWeight, sides, start, count, attackScale, releaseScale,
                                      rows);
        else
            prepareLanes<false, false>(level, sampleWeight, sides, start, count, attackScale, releaseScale,
                                       rows);
        for (int32_t t = 0; t < count; ++t) {
            FourLaneStep p;
            fourLaneLevel(k, s, rows[t].level, p);
            fourLaneDrive(k, s, depthScaled, p);
            fourLaneGain(k, s, rows[t], gatePull, p);
            outRow[t] = fourLaneCurve<kInRange>(c, k, s, p.r);
        }
        spreadLanes(outRow, out, start, count);
    }
    auto store = [&](__m128 v, auto member) {
        alignas(16) float t[4];
        _mm_store_ps(t, v);
        for (int32_t n = 0; n < 4; ++n) member(lanes[n]) = t[n];
    };
    store(s.gs, [](Lane& l) -> float& { return l.gain; });
    auto storeSlot = [&](int32_t i, __m128 v) { store(v, [i](Lane& l) -> float& { return l.slots[i]; }); };
    storeSlot(kLastStep, s.momentum);
    storeSlot(kGateLevelAvg, s.smoothed);
    storeSlot(kLevelFactor, s.weight);
    storeSlot(kSmoothGain, s.held);
    storeSlot(kLastCurvePow, s.curveGain);
    storeSlot(kGateDriftRamp, s.pull);
}

}  // namespace velorin

namespace velorin {

// spanEightLanesBody's lane helpers (AVX).
namespace eightlanes {

#define VELORIN_EIGHT_LANES __attribute__((target("avx"), always_inline)) inline

VELORIN_EIGHT_LANES __m256 join(__m128 low, __m128 high)
{
    return _mm256_set_m128(high, low);
}
// A field of c[0] .. c[3], each in two lanes.
template <class C>
VELORIN_EIGHT_LANES __m256 pairsOf(const C* c, float C::*field)
{
    return _mm256_setr_ps(c[0].*field, c[0].*field, c[1].*field, c[1].*field, c[2].*field, c[2].*field,
                          c[3].*field, c[3].*field);
}
// A value of each of eight lanes.
template <class L>
VELORIN_EIGHT_LANES __m256 eachOf(const L* l, const float* first)
{
    const std::ptrdiff_t at = first - reinterpret_cast<const float*>(l);
    auto of = [&](int32_t n) { return reinterpret_cast<const float*>(l + n)[at]; };
    return _mm256_setr_ps(of(0), of(1), of(2), of(3), of(4), of(5), of(6), of(7));
}
// CMPLTPS, CMPNLEPS with swapped operands and CMPLEPS likewise, as the
// four-lane compares (false for NaN).
VELORIN_EIGHT_LANES __m256 lt(__m256 a, __m256 b)
{
    return _mm256_cmp_ps(a, b, _CMP_LT_OS);
}
VELORIN_EIGHT_LANES __m256 gt(__m256 a, __m256 b)
{
    return _mm256_cmp_ps(a, b, _CMP_GT_OS);
}
VELORIN_EIGHT_LANES __m256 ge(__m256 a, __m256 b)
{
    return _mm256_cmp_ps(a, b, _CMP_GE_OS);
}
// Per lane: m ? a : b.
VELORIN_EIGHT_LANES __m256 selectLanes(__m256 m, __m256 a, __m256 b)
{
    return _mm256_or_ps(_mm256_and_ps(m, a), _mm256_andnot_ps(m, b));
}
// keepNegativeLanes() per lane.
VELORIN_EIGHT_LANES __m256 keepNegativeLanes(__m256 x, __m256 keep)
{
    return selectLanes(lt(x, _mm256_setzero_ps()), _mm256_mul_ps(x, keep), x);
}
VELORIN_EIGHT_LANES __m256 catchUpLanes(__m256 v, __m256 fresh, __m256 decayed, __m256 scale)
{
    return _mm256_max_ps(_mm256_sub_ps(_mm256_mul_ps(v, fresh), _mm256_mul_ps(decayed, scale)),
                         _mm256_setzero_ps());
}
// Entries j[0], j[1] of t0, j[2], j[3] of t1, j[4], j[5] of t2 and j[6],
// j[7] of t3 in the lanes of `at`, the entries after them in `next`.
VELORIN_EIGHT_LANES void table(const float* t0, const float* t1, const float* t2, const float* t3,
                               const uint32_t* j, __m256& at, __m256& next)
{
    auto pairs = [j](const float* t, int32_t k) {
        const __m128 v = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(t + j[k]));
        return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(t + j[k + 1]));
    };
    const __m256 v = join(pairs(t0, 0), pairs(t2, 4));
    const __m256 w = join(pairs(t1, 2), pairs(t3, 6));
    at = _mm256_shuffle_ps(v, w, _MM_SHUFFLE(2, 0, 2, 0));
    next = _mm256_shuffle_ps(v, w, _MM_SHUFFLE(3, 1, 3, 1));
}
// Lane n of v into *p[n].
VELORIN_EIGHT_LANES void scatter(__m256 v, float* const* p)
{
    alignas(32) float t[8];
    _mm256_store_ps(t, v);
    for (int32_t n = 0; n < 8; ++n) *p[n] = t[n];
}

#undef VELORIN_EIGHT_LANES

}  // namespace eightlanes

template <KeyB K, class Math>
inline void BandGainKernelB<K, Math>::spanEightLanes(const Constants* c, Lane* lanes,
                                                     const float* const* sides, int32_t lo, int32_t hi)
{
    if (designBVexLanesRun()) {
        spanEightLanesVex(c, lanes, sides, lo, hi);
        return;
    }
    spanLanes(c, lanes, sides, lo, hi);
    spanLanes(c + 2, lanes + 4, sides + 2, lo, hi);
}

template <KeyB K, class Math>
__attribute__((target("avx"))) void
BandGainKernelB<K, Math>::spanEightLanesVex(const Constants* c, Lane* lanes, const float* const* sides,
                                            int32_t lo, int32_t hi)
{
    const bool depth = c[0].depthScaled;
    const bool pull = K.gate && c[0].gatePull;
    const bool inRange = !pull && positionsInRange(c, lanes) && positionsInRange(c + 2, lanes + 4);
    if (depth && pull)
        spanEightLanesBody<1, 1, false>(c, lanes, sides, lo, hi);
    else if (depth && inRange)
        spanEightLanesBody<1, 0, true>(c, lanes, sides, lo, hi);
    else if (depth)
        spanEightLanesBody<1, 0, false>(c, lanes, sides, lo, hi);
    else if (pull)
        spanEightLanesBody<0, 1, false>(c, lanes, sides, lo, hi);
    else if (inRange)
        spanEightLanesBody<0, 0, true>(c, lanes, sides, lo, hi);
    else
        spanEightLanesBody<0, 0, false>(c, lanes, sides, lo, hi);
}

// The chain's constants of eight lanes: lanes 0-3 take c[0] and c[1],
// lanes 4-7 c[2] and c[3].
template <KeyB K, class Math>
struct BandGainKernelB<K, Math>::EightLaneConstants {
    __m256 zero, one, weightDepth, levelCap, levelSmoothing, keepSmoothed, gateLevel, gateSlope;
    __m256 attackMomentum, releaseMomentum, levelFloor, maxPull, gateTarget, pullRate, pullGrowth, pullOpen;
    __m256 curveScale, curveEnd, curveBeyond, outputCap, minGain, maxGain, sign;
    __m256 keepFresh, keepMomentum, catchUpFresh, catchUpScale, z1, blend, oneMinusBlend, blendOn, lastEntry;
    __m128 attackScaleLow, attackScaleHigh, releaseScaleLow, releaseScaleHigh;
};

// The values the chain carries from position to position, a lane each.
template <KeyB K, class Math>
struct BandGainKernelB<K, Math>::EightLaneState {
    __m256 gs, momentum, smoothed, weight, held, curveGain, pull;
};

// The values of one position that the chain's steps hand on.
template <KeyB K, class Math>
struct BandGainKernelB<K, Math>::EightLaneStep {
    __m256 g0, r, weighted, gateOpen, combined, drive;
};

template <KeyB K, class Math>
__attribute__((target("avx"), always_inline)) inline typename BandGainKernelB<K, Math>::EightLaneConstants
BandGainKernelB<K, Math>::eightLaneConstants(const Constants* c)
{
    using namespace eightlanes;
    EightLaneConstants k;
    k.zero = _mm256_setzero_ps();
    k.one = _mm256_set1_ps(1.0f);
    k.weightDepth = pairsOf(c, &Constants::weightDepth);
    k.levelCap = pairsOf(c, &Constants::levelCap);
    k.levelSmoothing = pairsOf(c, &Constants::levelSmoothing);
    k.keepSmoothed = _mm256_sub_ps(k.one, k.levelSmoothing);
    k.gateLevel = pairsOf(c, &Constants::gateLevel);
    k.gateSlope = pairsOf(c, &Constants::gateSlope);
    k.attackMomentum = pairsOf(c, &Constants::attackMomentum);
    k.releaseMomentum = pairsOf(c, &Constants::releaseMomentum);
    k.levelFloor = pairsOf(c, &Constants::levelFloor);
    k.maxPull = pairsOf(c, &Constants::maxPull);
    k.gateTarget = pairsOf(c, &Constants::gateTarget);
    k.pullRate = pairsOf(c, &Constants::pullRate);
    k.pullGrowth = pairsOf(c, &Constants::pullGrowth);
    k.pullOpen = _mm256_set1_ps(0.99f);
    k.curveScale = pairsOf(c, &Constants::curveScale);
    k.curveEnd = _mm256_set1_ps(2147483648.0f);
    k.curveBeyond = _mm256_set1_ps(2049.0f);
    k.outputCap = pairsOf(c, &Constants::outputCap);
    k.minGain = pairsOf(c, &Constants::minGain);
    k.maxGain = pairsOf(c, &Constants::maxGain);
    k.sign = _mm256_set1_ps(-0.0f);
    k.keepFresh = pairsOf(c, &Constants::keepFresh);
    k.keepMomentum = pairsOf(c, &Constants::keepMomentum);
    k.catchUpFresh = pairsOf(c, &Constants::catchUpFresh);
    k.catchUpScale = pairsOf(c, &Constants::catchUp);
    k.z1 = pairsOf(c, &Constants::z1);
    k.blend = pairsOf(c, &Constants::blend);
    k.oneMinusBlend = pairsOf(c, &Constants::oneMinusBlend);
    k.blendOn = lt(k.blend, k.one);
    k.lastEntry = _mm256_set1_ps(2048.0f);
    k.attackScaleLow = lanes4(c[0].attackScale, c[0].attackScale, c[1].attackScale, c[1].attackScale);
    k.attackScaleHigh = lanes4(c[2].attackScale, c[2].attackScale, c[3].attackScale, c[3].attackScale);
    k.releaseScaleLow = lanes4(c[0].releaseScale, c[0].releaseScale, c[1].releaseScale, c[1].releaseScale);
    k.releaseScaleHigh = lanes4(c[2].releaseScale, c[2].releaseScale, c[3].releaseScale, c[3].releaseScale);
    return k;
}

// The level weighted by the curve's weight (capped with the level cap),
// and the gate from its smoothed value.
template <KeyB K, class Math>
__attribute__((target("avx"), always_inline)) inline void
BandGainKernelB<K, Math>::eightLaneLevel(const EightLaneConstants& k, EightLaneState& s, __m256 x,
                                         EightLaneStep& p)
{
    const __m256 one = k.one;
    p.g0 = s.gs;
    p.r = Math::rcp8(p.g0);
    __m256 weighted = _mm256_mul_ps(
        _mm256_add_ps(one, _mm256_mul_ps(_mm256_sub_ps(s.weight, one), k.weightDepth)), x);
    if constexpr (K.levelCap) {
        const __m256 z = _mm256_max_ps(_mm256_mul_ps(x, s.weight), one);
        weighted = _mm256_mul_ps(weighted, _mm256_mul_ps(_mm256_min_ps(z, k.levelCap), Math::rcp8(z)));
    }
    __m256 gateOpen = one;
    if constexpr (K.gate) {
        s.smoothed = _mm256_add_ps(_mm256_mul_ps(k.keepSmoothed, weighted),
                                   _mm256_mul_ps(k.levelSmoothing, s.smoothed));
        gateOpen = _mm256_min_ps(
            _mm256_mul_ps(_mm256_max_ps(_mm256_sub_ps(s.smoothed, k.gateLevel), k.zero), k.gateSlope), one);
    }
    p.weighted = weighted;
    p.gateOpen = gateOpen;
}

// The fresh step and the momentum's decay, shaped, blended and caught up
// where the key shapes them, the release scaled by depth where asked:
// the combined step and the drive.
template <KeyB K, class Math>
template <bool kDepthScaled>
__attribute__((target("avx"), always_inline)) inline void
BandGainKernelB<K, Math>::eightLaneDrive(const EightLaneConstants& k, const EightLaneState& s,
                                         EightLaneStep& p)
{
    using namespace eightlanes;
    const __m256 zero = k.zero;
    const __m256 one = k.one;
    __m256 fresh = _mm256_sub_ps(p.weighted, p.g0);
    const __m256 up = _mm256_mul_ps(_mm256_max_ps(s.momentum, zero), k.attackMomentum);
    const __m256 down = _mm256_mul_ps(_mm256_min_ps(s.momentum, zero), k.releaseMomentum);
    __m256 decayed;
    if constexpr (kShaping || !kDropsFall) decayed = _mm256_add_ps(up, down);
    __m256 catchUp = zero;
    if constexpr (kShaping) {
        fresh = keepNegativeLanes(fresh, k.keepFresh);
        if constexpr (kDropsFall) decayed = selectLanes(gt(fresh, zero), up, decayed);
        catchUp = _mm256_and_ps(gt(fresh, zero),
                                catchUpLanes(fresh, k.catchUpFresh, decayed, k.catchUpScale));
        const __m256 falling = _mm256_and_ps(k.blendOn, lt(fresh, zero));
        if (_mm256_movemask_ps(falling) != 0) {
            const __m256 q = _mm256_div_ps(_mm256_mul_ps(k.z1, decayed), fresh);
            const __m256 inside = _mm256_and_ps(falling, _mm256_and_ps(ge(q, zero), lt(q, one)));
            const __m256 blended = _mm256_mul_ps(fresh,
                                                 _mm256_add_ps(_mm256_mul_ps(q, k.oneMinusBlend), k.blend));
            fresh = selectLanes(inside, blended, fresh);
            catchUp = selectLanes(_mm256_and_ps(inside, gt(blended, zero)),
                                  catchUpLanes(blended, k.catchUpFresh, decayed, k.catchUpScale), catchUp);
        }
    } else if constexpr (kDropsFall) {
        decayed = _mm256_add_ps(up, _mm256_andnot_ps(gt(fresh, zero), down));
    }
    if (kDepthScaled) {
        const __m256 depth = Math::sqrt8(_mm256_max_ps(_mm256_sub_ps(one, s.curveGain), zero));
        fresh = _mm256_add_ps(_mm256_max_ps(fresh, zero), _mm256_mul_ps(_mm256_min_ps(fresh, zero), depth));
    }
    __m256 combined;
    if constexpr (kShaping)
        combined = keepNegativeLanes(_mm256_add_ps(fresh, keepNegativeLanes(decayed, k.keepFresh)),
                                     k.keepMomentum);
    else
        combined = _mm256_add_ps(fresh, decayed);
    __m256 drive = combined;
    if constexpr (kShaping) drive = _mm256_add_ps(catchUp, combined);
    p.combined = combined;
    p.drive = drive;
}

// The drive applied to the gain (attack and fall scales of the position's
// rows), held at the level floor, then the gate pull towards its target.
template <KeyB K, class Math>
template <bool kGatePull>
__attribute__((target("avx"), always_inline)) inline void
BandGainKernelB<K, Math>::eightLaneGain(const EightLaneConstants& k, EightLaneState& s, const PieceRow& low,
                                        const PieceRow& high, const EightLaneStep& p)
{
    using namespace eightlanes;
    const __m256 zero = k.zero;
    const __m256 one = k.one;
    const __m256 gateOpen = p.gateOpen;
    const __m256 drive = p.drive;
    const __m256 weightNow = join(low.weight, high.weight);
    __m256 fallScale = join(low.fall, high.fall);
    if constexpr (K.gate) fallScale = _mm256_mul_ps(fallScale, gateOpen);
    s.momentum = p.combined;
    const __m256 applied = _mm256_add_ps(
        _mm256_mul_ps(_mm256_max_ps(drive, zero), join(low.attack, high.attack)),
        _mm256_mul_ps(_mm256_min_ps(drive, zero), _mm256_mul_ps(fallScale, weightNow)));
    s.gs = _mm256_max_ps(_mm256_add_ps(p.g0, applied), k.levelFloor);
    if (kGatePull) {
        const __m256 sideNow = join(low.side, high.side);
        const __m256 g = s.gs;
        const __m256 limit = _mm256_mul_ps(k.maxPull, g);
        const __m256 towards = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_sub_ps(k.gateTarget, g),
                          _mm256_sub_ps(one, _mm256_mul_ps(sideNow, gateOpen))),
            k.pullRate);
        const __m256 q = _mm256_max_ps(_mm256_min_ps(towards, limit), _mm256_xor_ps(limit, k.sign));
        s.gs = _mm256_add_ps(g, _mm256_mul_ps(q, s.pull));
        const __m256 grown = _mm256_min_ps(
            _mm256_add_ps(s.pull, _mm256_mul_ps(_mm256_sub_ps(one, gateOpen), k.pullGrowth)), one);
        s.pull = _mm256_and_ps(lt(gateOpen, k.pullOpen), grown);
    }
}

// The curve tables read at curveScale x the gain's reciprocal estimate r:
// the next weight and curve gain, the held gain and the output.
template <KeyB K, class Math>
template <bool kInRange>
__attribute__((target("avx"), always_inline)) inline __m256
BandGainKernelB<K, Math>::eightLaneCurve(const Constants* c, const EightLaneConstants& k, EightLaneState& s,
                                         __m256 r)
{
    using namespace eightlanes;
    __m256 p = _mm256_mul_ps(k.curveScale, r);
    if constexpr (!kInRange)
        p = selectLanes(_mm256_and_ps(ge(p, k.zero), lt(p, k.curveEnd)), p, k.curveBeyond);
    const __m256 f = _mm256_sub_ps(p, _mm256_cvtepi32_ps(_mm256_cvttps_epi32(p)));
    const __m256 rest = _mm256_sub_ps(k.one, f);
    alignas(32) uint32_t j[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(j), _mm256_cvttps_epi32(_mm256_min_ps(p, k.lastEntry)));
    __m256 at;
    __m256 next;
    table(c[0].curveWeight, c[1].curveWeight, c[2].curveWeight, c[3].curveWeight, j, at, next);
    s.weight = _mm256_add_ps(_mm256_mul_ps(at, rest), _mm256_mul_ps(next, f));
    table(c[0].curveGain, c[1].curveGain, c[2].curveGain, c[3].curveGain, j, at, next);
    s.curveGain = _mm256_add_ps(_mm256_mul_ps(at, rest), _mm256_mul_ps(next, f));
    const __m256 target = _mm256_mul_ps(k.outputCap, s.curveGain);
    s.held = _mm256_max_ps(_mm256_mul_ps(k.minGain, target),
                           _mm256_min_ps(s.held, _mm256_mul_ps(k.maxGain, target)));
    return _mm256_min_ps(_mm256_mul_ps(k.maxGain, s.held), k.outputCap);
}

// Each half's rows of the piece from start (a loop, not a lambda, so that
// they are built in the caller's AVX encoding).
template <KeyB K, class Math>
template <bool kGatePull>
__attribute__((target("avx"), always_inline)) inline void
BandGainKernelB<K, Math>::eightLaneRows(const EightLaneConstants& k, const float* const* level,
                                        const float* const* sampleWeight, const float* const* sides,
                                        bool unitSides, int32_t start, int32_t count, PieceRow* rowsLow,
                                        PieceRow* rowsHigh)
{
    for (int32_t half = 0; half < 2; ++half) {
        const float* const* lv = level + 4 * half;
        const float* const* sw = sampleWeight + 2 * half;
        const float* const* sd = sides + 2 * half;
        const __m128 attackScale = half == 0 ? k.attackScaleLow : k.attackScaleHigh;
        const __m128 releaseScale = half == 0 ? k.releaseScaleLow : k.releaseScaleHigh;
        PieceRow* rows = half == 0 ? rowsLow : rowsHigh;
        if (unitSides && kGatePull)
            prepareLanes<true, true>(lv, sw, sd, start, count, attackScale, releaseScale, rows);
        else if (unitSides)
            prepareLanes<true, false>(lv, sw, sd, start, count, attackScale, releaseScale, rows);
        else if (kGatePull)
            prepareLanes<false, true>(lv, sw, sd, start, count, attackScale, releaseScale, rows);
        else
            prepareLanes<false, false>(lv, sw, sd, start, count, attackScale, releaseScale, rows);
    }
}

template <KeyB K, class Math>
template <int kDepth, int kPull, bool kInRange>
__attribute__((target("avx"), always_inline)) inline void
BandGainKernelB<K, Math>::spanEightLanesBody(const Constants* c, Lane* lanes, const float* const* sides,
                                             int32_t lo, int32_t hi)
{
    // spanLanesBody's chain, line for line, on 256-bit registers: lanes 0-3
    // take c[0] and c[1] as there, lanes 4-7 c[2] and c[3]. The rows before
    // the chain and the outputs after it go through the four-lane pieces, a
    // half each.
    using namespace eightlanes;
    EightLaneState s;
    s.gs = eachOf(lanes, &lanes[0].gain);
    s.momentum = eachOf(lanes, &lanes[0].slots[kLastStep]);
    s.smoothed = eachOf(lanes, &lanes[0].slots[kGateLevelAvg]);
    s.weight = eachOf(lanes, &lanes[0].slots[kLevelFactor]);
    s.held = eachOf(lanes, &lanes[0].slots[kSmoothGain]);
    s.curveGain = eachOf(lanes, &lanes[0].slots[kLastCurvePow]);
    s.pull = eachOf(lanes, &lanes[0].slots[kGateDriftRamp]);
    const EightLaneConstants k = eightLaneConstants(c);
    const float* level[8];
    float* out[8];
    for (int32_t n = 0; n < 8; ++n) {
        level[n] = lanes[n].level;
        out[n] = lanes[n].out;
    }
    const float* sampleWeight[4] = {c[0].sampleWeight, c[1].sampleWeight, c[2].sampleWeight,
                                    c[3].sampleWeight};
    constexpr bool depthScaled = kDepth == 1;
    constexpr bool gatePull = K.gate && kPull == 1;
    const bool unitSides = sides[0] == engine::kUnitSideInput.data() &&
                           sides[1] == engine::kUnitSideInput.data() &&
                           sides[2] == engine::kUnitSideInput.data() &&
                           sides[3] == engine::kUnitSideInput.data();
    alignas(32) PieceRow rowsLow[kPiece];
    alignas(32) PieceRow rowsHigh[kPiece];
    alignas(32) __m128 outLow[kPiece];
    alignas(32) __m128 outHigh[kPiece];
    for (int32_t start = lo; start < hi; start += kPiece) {
        const int32_t count = std::min(hi - start, kPiece);
        eightLaneRows<gatePull>(k, level, sampleWeight, sides, unitSides, start, count, rowsLow, rowsHigh);
        for (int32_t t = 0; t < count; ++t) {
            EightLaneStep p;
            eightLaneLevel(k, s, join(rowsLow[t].level, rowsHigh[t].level), p);
            eightLaneDrive<depthScaled>(k, s, p);
            eightLaneGain<gatePull>(k, s, rowsLow[t], rowsHigh[t], p);
            const __m256 o = eightLaneCurve<kInRange>(c, k, s, p.r);
            outLow[t] = _mm256_castps256_ps128(o);
            outHigh[t] = _mm256_extractf128_ps(o, 1);
        }
        spreadLanes(outLow, out, start, count);
        spreadLanes(outHigh, out + 4, start, count);
    }
    float* dest[8];
    for (int32_t n = 0; n < 8; ++n) dest[n] = &lanes[n].gain;
    scatter(s.gs, dest);
    const int32_t slots[6] = {kLastStep,   kGateLevelAvg, kLevelFactor,
                              kSmoothGain, kLastCurvePow, kGateDriftRamp};
    const __m256 values[6] = {s.momentum, s.smoothed, s.weight, s.held, s.curveGain, s.pull};
    for (int32_t slot = 0; slot < 6; ++slot) {
        for (int32_t n = 0; n < 8; ++n) dest[n] = &lanes[n].slots[slots[slot]];
        scatter(values[slot], dest);
    }
}

}  // namespace velorin
