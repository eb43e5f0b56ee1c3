// The limiter's frame kernel: one template on the knee of the per-sample
// gain, instantiated for the hard, reciprocal and linear knee. A frame is
// measured from its segment energies, the attack / release state machines
// advance (StftLimiterFrameState.cpp), the row records are written for the
// owner, and (with a destination) the gain is applied sample by sample.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/SseMath.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/spectral/StftLimiterFrame.h"
#include "modules/spectral/StftLimiterKnee.h"

namespace velorin {

namespace {

constexpr float kStereoLinkMargin = 1.125f;
constexpr float kRiseFloorMin = 0.0025f;
constexpr float kRiseHeadroom = 1.05f;

// One range of the sample loop: the ramps advance per sample, the gain is
// capped, shaped by the knee, held against its last value, metered (outside
// the fade) and applied, faded over the destination inside it.
struct SampleRun {
    const float* source;
    float* destination;
    const float* fadeWindow;
    const float (*segmentGainStep)[2];
    const float (*seg)[2];
    int32_t segments;
    float cap;
    float scale;
    float hold;
    float x;
    float ramp[2];
    float o[2];
    float delta[2];
    float applied[2];
    float peak[2] = {0.0f, 0.0f};
    float sumApplied[2] = {0.0f, 0.0f};
    float sumKnee[2] = {0.0f, 0.0f};
    // Set where the two sums are known equal with 0.001 + each finite and
    // not 0 (their ratio 1) without being added up.
    bool unitSmoothing = false;
};

// The capped, knee-shaped gains of `count` (at most kChunk) samples of both
// channels from their ramp values, four at a time: the ramps come as one
// quad a sample (ramp left, ramp right, out left, out right), the gains
// leave as pairs (left, right). The quotients of the link run packed, each
// lane the same operations as the one-sample form.
constexpr int32_t kChunk = 256;

template <class Knee, bool Link>
void kneeGains(const float (*quads)[4], int32_t count, float cap, float scale, float x, float* pairs)
{
    const __m128 margin = _mm_set1_ps(kStereoLinkMargin);
    const __m128 capV = _mm_set1_ps(cap);
    const __m128 scaleV = _mm_set1_ps(scale);
    const __m128 xV = _mm_set1_ps(x);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128 ramp0 = _mm_load_ps(quads[j]);
        __m128 ramp1 = _mm_load_ps(quads[j + 1]);
        __m128 out0 = _mm_load_ps(quads[j + 2]);
        __m128 out1 = _mm_load_ps(quads[j + 3]);
        _MM_TRANSPOSE4_PS(ramp0, ramp1, out0, out1);
        __m128 a;
        __m128 b;
        if constexpr (Link) {
            // MINPS keeps the second operand on NaN, as sseMin does.
            a = _mm_min_ps(_mm_div_ps(_mm_mul_ps(_mm_mul_ps(margin, ramp1), out0), out1),
                           _mm_min_ps(out0, ramp0));
            b = _mm_min_ps(_mm_div_ps(_mm_mul_ps(_mm_mul_ps(margin, ramp0), out1), out0),
                           _mm_min_ps(ramp1, out1));
        } else {
            a = _mm_min_ps(ramp0, out0);
            b = _mm_min_ps(ramp1, out1);
        }
        const __m128 g0 = Knee::apply(_mm_mul_ps(_mm_min_ps(a, capV), scaleV), xV);
        const __m128 g1 = Knee::apply(_mm_mul_ps(_mm_min_ps(b, capV), scaleV), xV);
        _mm_store_ps(pairs + 2 * j, _mm_unpacklo_ps(g0, g1));
        _mm_store_ps(pairs + 2 * j + 4, _mm_unpackhi_ps(g0, g1));
    }
    for (; j < count; ++j) {
        const float r0 = quads[j][0], r1 = quads[j][1], o0 = quads[j][2], o1 = quads[j][3];
        float a;
        float b;
        if constexpr (Link) {
            a = sseMin(kStereoLinkMargin * r1 * o0 / o1, sseMin(o0, r0));
            b = sseMin(kStereoLinkMargin * r0 * o1 / o0, sseMin(r1, o1));
        } else {
            a = sseMin(r0, o0);
            b = sseMin(r1, o1);
        }
        pairs[2 * j] = Knee::apply(sseMin(a, cap) * scale, x);
        pairs[2 * j + 1] = Knee::apply(sseMin(b, cap) * scale, x);
    }
}

// Two floats into the low half of a vector (the high half 0), and back.
inline __m128 loadPair(const float* p)
{
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

inline void storePair(float* p, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
}

// The sample loops' register state back into the run: the ramp chain (gain
// ramps left and right, output ramps left and right) and the last applied
// gains (left, right, in the low half).
inline void storeRampsAndApplied(SampleRun& r, __m128 chain, __m128 applied)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, chain);
    r.ramp[0] = lanes[0];
    r.ramp[1] = lanes[1];
    r.o[0] = lanes[2];
    r.o[1] = lanes[3];
    _mm_store_ps(lanes, applied);
    r.applied[0] = lanes[0];
    r.applied[1] = lanes[1];
}

// The sample loop of a range. The four ramps (both channels' gain ramps and
// output ramps) advance as one vector, and the two channels of a sample are
// one pair: every lane does what the one-channel form did, in its order
// (std::min(a, b) is MINPS(b, a), std::max(a, b) MAXPS(b, a)).
template <class Knee, bool Fade, bool Link, bool Hold>
void applyRange(SampleRun& r, int32_t from, int32_t to)
{
    __m128 chain = _mm_setr_ps(r.ramp[0], r.ramp[1], r.o[0], r.o[1]);
    __m128 applied = _mm_setr_ps(r.applied[0], r.applied[1], 0.0f, 0.0f);
    __m128 peak = _mm_setr_ps(r.peak[0], r.peak[1], 0.0f, 0.0f);
    // sumApplied left and right, sumKnee left and right.
    __m128 sums = _mm_setr_ps(r.sumApplied[0], r.sumApplied[1], r.sumKnee[0], r.sumKnee[1]);
    const __m128 hold = _mm_set1_ps(r.hold);
    const __m128 one = _mm_set1_ps(1.0f);
    const float d0 = r.delta[0], d1 = r.delta[1];
    const float* source = r.source;
    float* destination = r.destination;
    // Two sets of ramp quads: the ramps of the next chunk are computed in the
    // loop that applies the current one.
    alignas(16) float rampQuads[2][kChunk][4];
    alignas(16) float kneePairs[2 * kChunk];
    // A chunk: at most kChunk samples within one segment (the last segment
    // runs to the end).
    struct Chunk {
        int32_t count = 0;
        __m128 increment = _mm_setzero_ps();
    };
    auto chunkAt = [&](int32_t i) {
        Chunk c;
        if (i >= to) return c;
        const int32_t s = std::min(i >> 8, r.segments - 1);
        const int32_t stop = std::min(s == r.segments - 1 ? to : std::min(to, (s + 1) << 8), i + kChunk);
        c.count = stop - i;
        c.increment = _mm_setr_ps(r.segmentGainStep[s][0], r.segmentGainStep[s][1], d0 * r.seg[s][0],
                                  d1 * r.seg[s][1]);
        return c;
    };
    auto rampAt = [&](const Chunk& c, int32_t set, int32_t j) {
        chain = _mm_add_ps(chain, c.increment);
        _mm_store_ps(rampQuads[set][j], chain);
    };
    auto applyAt = [&](int32_t j, int32_t i) {
        const __m128 g1 = loadPair(kneePairs + 2 * j);
        __m128 gain = g1;
        if constexpr (Hold) gain = _mm_max_ps(_mm_min_ps(_mm_mul_ps(hold, g1), applied), g1);
        applied = gain;
        peak = _mm_max_ps(gain, peak);
        const __m128 in = loadPair(source + 2 * i);
        if constexpr (Fade) {
            const __m128 fw = _mm_set1_ps(r.fadeWindow[i]);
            const __m128 before = loadPair(destination + 2 * i);
            storePair(destination + 2 * i, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(in, fw), gain),
                                                      _mm_mul_ps(before, _mm_sub_ps(one, fw))));
        } else {
            sums = _mm_add_ps(sums, _mm_movelh_ps(gain, g1));
            storePair(destination + 2 * i, _mm_mul_ps(in, gain));
        }
    };
    Chunk current = chunkAt(from);
    for (int32_t j = 0; j < current.count; ++j) rampAt(current, 0, j);
    int32_t set = 0;
    for (int32_t i = from; i < to;) {
        kneeGains<Knee, Link>(rampQuads[set], current.count, r.cap, r.scale, r.x, kneePairs);
        const Chunk next = chunkAt(i + current.count);
        const int32_t both = std::min(current.count, next.count);
        int32_t j = 0;
        for (; j < both; ++j) {
            rampAt(next, set ^ 1, j);
            applyAt(j, i + j);
        }
        for (int32_t k = j; k < next.count; ++k) rampAt(next, set ^ 1, k);
        for (; j < current.count; ++j) applyAt(j, i + j);
        i += current.count;
        current = next;
        set ^= 1;
    }
    storeRampsAndApplied(r, chain, applied);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peak);
    r.peak[0] = lanes[0];
    r.peak[1] = lanes[1];
    _mm_store_ps(lanes, sums);
    r.sumApplied[0] = lanes[0];
    r.sumApplied[1] = lanes[1];
    r.sumKnee[0] = lanes[2];
    r.sumKnee[1] = lanes[3];
}

// The capped, knee-shaped gains of the four samples whose ramp quads are q0
// .. q3, as kneeGains computes them: the pairs of samples 0 and 1, and of 2
// and 3.
template <class Knee, bool Link>
inline void kneeGainsOfFour(__m128 q0, __m128 q1, __m128 q2, __m128 q3, __m128 capV, __m128 scaleV, __m128 xV,
                            __m128& first, __m128& second)
{
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);  // ramps left, ramps right, outs left, outs right
    __m128 a;
    __m128 b;
    if constexpr (Link) {
        const __m128 margin = _mm_set1_ps(kStereoLinkMargin);
        a = _mm_min_ps(_mm_div_ps(_mm_mul_ps(_mm_mul_ps(margin, q1), q2), q3), _mm_min_ps(q2, q0));
        b = _mm_min_ps(_mm_div_ps(_mm_mul_ps(_mm_mul_ps(margin, q0), q3), q2), _mm_min_ps(q1, q3));
    } else {
        a = _mm_min_ps(q0, q2);
        b = _mm_min_ps(q1, q3);
    }
    const __m128 g0 = Knee::apply(_mm_mul_ps(_mm_min_ps(a, capV), scaleV), xV);
    const __m128 g1 = Knee::apply(_mm_mul_ps(_mm_min_ps(b, capV), scaleV), xV);
    first = _mm_unpacklo_ps(g0, g1);
    second = _mm_unpackhi_ps(g0, g1);
}

// The sums of applyRangeDirect's gains over [from, to) from the run's ramps
// (nothing written): the same chain and knee gains, added sample after
// sample to the run's sums.
template <class Knee, bool Link>
void directSums(SampleRun& r, int32_t from, int32_t to)
{
    __m128 chain = _mm_setr_ps(r.ramp[0], r.ramp[1], r.o[0], r.o[1]);
    __m128 sums = _mm_setr_ps(r.sumApplied[0], r.sumApplied[1], 0.0f, 0.0f);
    const __m128 capV = _mm_set1_ps(r.cap);
    const __m128 scaleV = _mm_set1_ps(r.scale);
    const __m128 xV = _mm_set1_ps(r.x);
    for (int32_t i = from; i < to;) {
        const int32_t s = std::min(i >> 8, r.segments - 1);
        const int32_t stop = s == r.segments - 1 ? to : std::min(to, (s + 1) << 8);
        const __m128 increment = _mm_setr_ps(r.segmentGainStep[s][0], r.segmentGainStep[s][1],
                                             r.delta[0] * r.seg[s][0], r.delta[1] * r.seg[s][1]);
        for (; i + 4 <= stop; i += 4) {
            const __m128 q0 = chain = _mm_add_ps(chain, increment);
            const __m128 q1 = chain = _mm_add_ps(chain, increment);
            const __m128 q2 = chain = _mm_add_ps(chain, increment);
            const __m128 q3 = chain = _mm_add_ps(chain, increment);
            __m128 first;
            __m128 second;
            kneeGainsOfFour<Knee, Link>(q0, q1, q2, q3, capV, scaleV, xV, first, second);
            sums = _mm_add_ps(sums, first);
            sums = _mm_add_ps(sums, _mm_movehl_ps(first, first));
            sums = _mm_add_ps(sums, second);
            sums = _mm_add_ps(sums, _mm_movehl_ps(second, second));
        }
        for (; i < stop; ++i) {
            chain = _mm_add_ps(chain, increment);
            alignas(16) float quad[1][4];
            _mm_store_ps(quad[0], chain);
            alignas(16) float pair[4];
            kneeGains<Knee, Link>(quad, 1, r.cap, r.scale, r.x, pair);
            sums = _mm_add_ps(sums, loadPair(pair));
        }
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, sums);
    r.sumApplied[0] = r.sumKnee[0] = lanes[0];
    r.sumApplied[1] = r.sumKnee[1] = lanes[1];
}

// applyRange without the hold, for a run whose two sums start equal (then
// they stay equal: the applied gain is the knee's): four samples
// a step, their ramps, knee gains and products in registers, each lane with
// the same operations in the same order. A segment whose ramps do not move
// (one step leaves every lane's bits) has one gain: it is computed once.
// The peak runs in two halves (even and odd samples) joined at the end: it
// starts at +0 or above and MAXPS keeps it on a NaN, so it is the largest
// gain above the start whatever the order and however often a gain comes.
// The sums are only read as the ratio of the two, which is 1 when 0.001 +
// each is finite and not 0: true when every gain lies in [0, 1e30], which
// the lowest gain, the peak and a NaN test tell (with sums that start at 0
// and at most 4,096 samples). Otherwise directSums adds them sample after
// sample. With Fade, the first half of a later row: each product fades in
// over what the destination holds (in fw g + before (1 - fw), as
// applyRange), and the sums are not the loop's.
template <class Knee, bool Link, bool Fade>
void applyRangeDirect(SampleRun& r, int32_t from, int32_t to)
{
    const SampleRun start = r;
    __m128 chain = _mm_setr_ps(r.ramp[0], r.ramp[1], r.o[0], r.o[1]);
    __m128 applied = _mm_setr_ps(r.applied[0], r.applied[1], 0.0f, 0.0f);
    __m128 peak = _mm_setr_ps(r.peak[0], r.peak[1], r.peak[0], r.peak[1]);
    __m128 lowest = _mm_set1_ps(0.0f);
    __m128 unordered = _mm_setzero_ps();
    const __m128 capV = _mm_set1_ps(r.cap);
    const __m128 scaleV = _mm_set1_ps(r.scale);
    const __m128 xV = _mm_set1_ps(r.x);
    const float d0 = r.delta[0], d1 = r.delta[1];
    const float* source = r.source;
    float* destination = r.destination;
    auto track = [&](__m128 g) {
        peak = _mm_max_ps(g, peak);
        lowest = _mm_min_ps(g, lowest);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(g, g));
    };
    const __m128 one = _mm_set1_ps(1.0f);
    // Samples i and i + 1 with the gains of both (left, right, left, right).
    auto putTwo = [&](int32_t i, __m128 g) {
        const __m128 in = _mm_loadu_ps(source + 2 * i);
        if constexpr (Fade) {
            const __m128 w = loadPair(r.fadeWindow + i);
            const __m128 fw = _mm_unpacklo_ps(w, w);
            const __m128 before = _mm_loadu_ps(destination + 2 * i);
            _mm_storeu_ps(destination + 2 * i, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(in, fw), g),
                                                          _mm_mul_ps(before, _mm_sub_ps(one, fw))));
        } else {
            _mm_storeu_ps(destination + 2 * i, _mm_mul_ps(in, g));
        }
    };
    auto putOne = [&](int32_t i, __m128 g) {
        const __m128 in = loadPair(source + 2 * i);
        if constexpr (Fade) {
            const __m128 fw = _mm_set1_ps(r.fadeWindow[i]);
            const __m128 before = loadPair(destination + 2 * i);
            storePair(destination + 2 * i,
                      _mm_add_ps(_mm_mul_ps(_mm_mul_ps(in, fw), g), _mm_mul_ps(before, _mm_sub_ps(one, fw))));
        } else {
            storePair(destination + 2 * i, _mm_mul_ps(in, g));
        }
    };
    bool first = true;
    for (int32_t i = from; i < to;) {
        const int32_t s = std::min(i >> 8, r.segments - 1);
        const int32_t stop = s == r.segments - 1 ? to : std::min(to, (s + 1) << 8);
        const __m128 increment = _mm_setr_ps(r.segmentGainStep[s][0], r.segmentGainStep[s][1],
                                             d0 * r.seg[s][0], d1 * r.seg[s][1]);
        const __m128 stepped = _mm_add_ps(chain, increment);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(stepped), _mm_castps_si128(chain))) ==
            0xffff) {
            __m128 gain;
            __m128 same;
            kneeGainsOfFour<Knee, Link>(chain, chain, chain, chain, capV, scaleV, xV, gain, same);
            if (first) {
                lowest = gain;
                first = false;
            }
            track(gain);
            applied = gain;
            for (; i + 4 <= stop; i += 4) {
                putTwo(i, gain);
                putTwo(i + 2, gain);
            }
            for (; i < stop; ++i) putOne(i, gain);
            continue;
        }
        for (; i + 4 <= stop; i += 4) {
            const __m128 q0 = chain = _mm_add_ps(chain, increment);
            const __m128 q1 = chain = _mm_add_ps(chain, increment);
            const __m128 q2 = chain = _mm_add_ps(chain, increment);
            const __m128 q3 = chain = _mm_add_ps(chain, increment);
            __m128 gains01;
            __m128 gains23;
            kneeGainsOfFour<Knee, Link>(q0, q1, q2, q3, capV, scaleV, xV, gains01, gains23);
            if (first) {
                lowest = gains01;
                first = false;
            }
            track(gains01);
            track(gains23);
            putTwo(i, gains01);
            putTwo(i + 2, gains23);
            applied = _mm_movehl_ps(gains23, gains23);
        }
        for (; i < stop; ++i) {
            chain = _mm_add_ps(chain, increment);
            alignas(16) float quad[1][4];
            _mm_store_ps(quad[0], chain);
            alignas(16) float pair[4];
            kneeGains<Knee, Link>(quad, 1, r.cap, r.scale, r.x, pair);
            const __m128 gain = _mm_movelh_ps(loadPair(pair), loadPair(pair));
            if (first) {
                lowest = gain;
                first = false;
            }
            track(gain);
            putOne(i, gain);
            applied = gain;
        }
    }
    storeRampsAndApplied(r, chain, applied);
    alignas(16) float lanes[4];
    const __m128 most = _mm_max_ps(_mm_movehl_ps(peak, peak), peak);
    _mm_store_ps(lanes, most);
    r.peak[0] = lanes[0];
    r.peak[1] = lanes[1];
    if constexpr (Fade) return;
    const bool inRange = start.sumApplied[0] == 0.0f && start.sumApplied[1] == 0.0f &&
                         _mm_movemask_ps(unordered) == 0 &&
                         _mm_movemask_ps(_mm_cmplt_ps(lowest, _mm_setzero_ps())) == 0 &&
                         _mm_movemask_ps(_mm_cmpgt_ps(most, _mm_set1_ps(1e30f))) == 0;
    if (inRange) {
        r.unitSmoothing = true;
        return;
    }
    SampleRun sums = start;
    directSums<Knee, Link>(sums, from, to);
    for (int ch = 0; ch < 2; ++ch) {
        r.sumApplied[ch] = sums.sumApplied[ch];
        r.sumKnee[ch] = sums.sumKnee[ch];
    }
}

template <class Knee, bool Fade>
void applySamples(SampleRun& r, int32_t from, int32_t to, bool link, bool hold)
{
    if (from >= to) return;
    const bool sumsEqual = Fade ||
                           std::bit_cast<uint64_t>(r.sumApplied) == std::bit_cast<uint64_t>(r.sumKnee);
    const bool peakFromZero = r.peak[0] >= 0.0f && r.peak[1] >= 0.0f;
    if (!hold && sumsEqual && peakFromZero) {
        link ? applyRangeDirect<Knee, true, Fade>(r, from, to)
             : applyRangeDirect<Knee, false, Fade>(r, from, to);
        return;
    }
    if (link)
        hold ? applyRange<Knee, Fade, true, true>(r, from, to)
             : applyRange<Knee, Fade, true, false>(r, from, to);
    else
        hold ? applyRange<Knee, Fade, false, true>(r, from, to)
             : applyRange<Knee, Fade, false, false>(r, from, to);
}

}  // namespace

// The imports of the row's floor and cap, the states kept and the output
// gain.
void StftLimiter::frameOutputGain(Frame& f)
{
    const int32_t row = f.row;
    const float offset = f.offset;
    const float* target = f.target;
    float(&g)[2] = f.g;
    float(&sigma)[2] = f.sigma;
    for (int ch = 0; ch < 2; ++ch) {
        if (importFloor) {
            g[ch] = std::max(g[ch], rowFloorState[row][ch]);
            sigma[ch] = std::max(sigma[ch], rowFloorSlowState[row][ch]);
        }
        if (importCap) {
            g[ch] = std::min(g[ch], rowCapState[row][ch]);
            sigma[ch] = std::min(sigma[ch], rowCapSlowState[row][ch]);
        }
        gainState[ch] = g[ch];
        slowGainState[ch] = sigma[ch];
        float out = g[ch];
        if (slowRelease)
            out = slowMix[ch] * g[ch] +
                  (1.0f - slowMix[ch]) * std::max(std::min(target[ch], g[ch]), sigma[ch]);
        if (riseLimit) {
            const float growth = std::pow(1.00035f, offset / 2048.0f);
            riseFloor[ch] = sseMax(std::min(riseFloor[ch] * growth, out), kRiseFloorMin);
            out = std::min(out, kRiseHeadroom * riseFloor[ch]);
        }
        outputGain[ch] = out;
    }
}

// The row records, and in upper the ceiling of the level ramp.
void StftLimiter::frameRowRecords(const Frame& f, const float* previous, float* upper)
{
    const int32_t row = f.row;
    const float(&g)[2] = f.g;
    const float(&sigma)[2] = f.sigma;
    for (int ch = 0; ch < 2; ++ch) {
        rowGainState[row][ch] = g[ch];
        rowSlowGainState[row][ch] = sigma[ch];
        rowOutputGain[row][ch] = outputGain[ch];
        rowPeakState[row][ch] = std::max(g[ch], previous[ch]);
        rowPeakSlowState[row][ch] = std::max(sigma[ch], previous[ch]);
        rowPeakOutput[row][ch] = std::max(outputGain[ch], previous[ch]);
        upper[ch] = std::max(g[ch], previous[ch]);
    }
    if (stereoLink) upper[0] = upper[1] = std::max(upper[0], upper[1]);
}

// The look-ahead ramp of the level gain under upper: its segment steps and
// in ramp its start.
void StftLimiter::frameLevelRamp(const Frame& f, const float* upper, float* ramp)
{
    const int32_t n = f.n;
    const int32_t segments = f.segments;
    const int32_t ahead = f.ahead;
    const int32_t m = f.m;
    const float c = f.c;
    const float(&ratio)[kSegments][2] = f.ratio;
    const float* levelGain = f.levelGain;
    const float* start = f.start;
    const float w = f.w;
    const float* factor = f.factor;
    const float rise = 1.0f + 0.0005f * static_cast<float>(m);
    // The smallest ratio from each segment to the last one the look-ahead sees.
    float suffixMin[kSegments + 1][2];
    suffixMin[ahead][0] = suffixMin[ahead][1] = INFINITY;
    for (int32_t s = ahead - 1; s >= 0; --s)
        for (int ch = 0; ch < 2; ++ch) suffixMin[s][ch] = std::min(ratio[s][ch], suffixMin[s + 1][ch]);
    for (int ch = 0; ch < 2; ++ch) {
        const float cap = upper[ch];
        const float lgCapped = std::min(levelGain[ch], cap);
        float acc = std::min(start[ch], cap);
        ramp[ch] = acc * factor[ch];
        for (int32_t s = 0; s < segments; ++s) {
            const int32_t j = n < kSegmentLength ? 0 : std::min(s + 1, segments - 1);
            const float pairMin = std::min(ratio[s][ch], ratio[j][ch]);
            const float u = firstSegmentLimit ? std::min(lgCapped, w * pairMin)
                                              : std::min(cap, std::max(levelGain[ch], w * pairMin));
            const bool later = s + 2 <= ahead - 1;
            const float a = later ? suffixMin[s + 2][ch] : 1.0f;
            float t = std::min(u, std::max(rise * acc, a));
            if (!later && n == 1024) t = (t + lgCapped) / 2.0f;
            const float step = (std::min(t, cap) - std::min(cap, acc)) * c;
            acc += step * static_cast<float>(m);
            segmentGainStep[s][ch] = step * factor[ch];
            const int flag = 1 + ch;
            levelGainMin[ch] = rearm[flag] ? acc : std::min(levelGainMin[ch], acc);
            rearm[flag] = 0;
        }
    }
}

// The output-gain ramp from previous: its step in delta, its start in o.
void StftLimiter::frameOutputRamp(const Frame& f, const float* previous, float* delta, float* o)
{
    const int32_t n = f.n;
    const int32_t segments = f.segments;
    const int32_t m = f.m;
    float(*seg)[2] = f.seg;
    for (int ch = 0; ch < 2; ++ch) {
        delta[ch] = outputGain[ch] - previous[ch];
        if (delta[ch] < 0.0f) {
            o[ch] = previous[ch];
        } else {
            delta[ch] = 0.0f;
            o[ch] = outputGain[ch];
        }
        if (n >= 768) {
            o[ch] += seg[0][ch] * static_cast<float>(m) * delta[ch];
            for (int32_t s = 0; s + 1 < segments; ++s) seg[s][ch] = seg[s + 1][ch];
            seg[segments - 1][ch] = 0.0f;
        }
    }
}

// The crossfade window of frames of n samples.
void StftLimiter::updateFadeWindow(int32_t n)
{
    const int32_t half = n / 2;
    if (n != fadeWindowLength) {
        fadeWindow[0] = 0.0f;
        for (int32_t i = 1; i < half; ++i)
            fadeWindow[i] = (1.0f - std::cos(std::numbers::pi_v<float> * static_cast<float>(i) /
                                             static_cast<float>(half))) /
                            2.0f;
        fadeWindowLength = n;
    }
}

template <class Knee>
void StftLimiter::frameFinish(Frame& f, const float* source, float* destination, float x)
{
    float(&sigma)[2] = f.sigma;
    if (f.slow.needed) {
        for (int ch = 0; ch < 2; ++ch) {
            if (f.slowReleasing[ch]) {
                sigma[ch] = releasedState(f.slow, ch, f.target[ch]);
                slowReleaseProgress[ch] = f.slow.progress[ch];
            }
        }
    }
    f.slow.needed = false;
    const int32_t row = f.row;
    const int32_t n = f.n;
    const int32_t segments = f.segments;
    const int32_t counterBefore = f.counterBefore;
    float(*seg)[2] = f.seg;
    const float* levelGain = f.levelGain;

    // Imports, the output gain and the row records.
    const float previous[2] = {outputGain[0], outputGain[1]};
    frameOutputGain(f);
    float upper[2];
    frameRowRecords(f, previous, upper);
    frameCounter = counterBefore + 2;

    // Look-ahead ramp of the level gain.
    float ramp[2];
    frameLevelRamp(f, upper, ramp);

    if (!destination || !source) return;

    // Output-gain ramp and the crossfade window (the cap is the run's).
    float delta[2];
    float o[2];
    frameOutputRamp(f, previous, delta, o);
    const int32_t half = n / 2;
    updateFadeWindow(n);

    // The samples: the first half of a later row fades in over what the
    // row before it left; the meters count from meterFrom on (0 or half, the
    // same split). Each range runs one loop specialised on the link, the
    // hold and the fade, so the per-sample arithmetic is branch-free.
    const int32_t meterFrom = row == 0 ? 0 : half;
    SampleRun run;
    run.source = source;
    run.destination = destination;
    run.fadeWindow = fadeWindow;
    run.segmentGainStep = segmentGainStep;
    run.seg = seg;
    run.segments = segments;
    run.cap = midSideLimit ? 0.5f : 1.0f;
    run.scale = outputScale;
    run.hold = hysteresis;
    run.x = x;
    for (int ch = 0; ch < 2; ++ch) {
        run.ramp[ch] = ramp[ch];
        run.o[ch] = o[ch];
        run.delta[ch] = delta[ch];
        run.applied[ch] = appliedGain[ch];
    }
    const bool holding = run.hold != 1.0f;
    if (row > 0) applySamples<Knee, true>(run, 0, std::min(half, n), stereoLink != 0, holding);
    applySamples<Knee, false>(run, row > 0 ? std::min(half, n) : 0, n, stereoLink != 0, holding);
    for (int ch = 0; ch < 2; ++ch) o[ch] = run.o[ch];
    const float* applied = run.applied;
    const float* peak = run.peak;
    const float* sumApplied = run.sumApplied;
    const float* sumKnee = run.sumKnee;

    // Meters.
    for (int ch = 0; ch < 2; ++ch) {
        appliedGain[ch] = applied[ch];
        peakAppliedGain[ch] = peak[ch];
        smoothingRatio[ch] = meterFrom < n && !run.unitSmoothing
                                 ? (0.001f + sumApplied[ch]) / (0.001f + sumKnee[ch])
                                 : 1.0f;
        const float lr = levelGain[ch] / o[ch];
        levelRatioMin[ch] = rearm[0] ? lr : std::min(levelRatioMin[ch], lr);
        levelRatioMinAll[ch] = std::min(levelRatioMinAll[ch], lr);
    }
    rearm[0] = 0;
}

template <class Knee>
void StftLimiter::runFrame(int32_t row, const float* source, float* destination, int32_t n, float (*seg)[2],
                           float x)
{
    Frame f;
    if (!frameStart(f, row, n, seg)) return;
    frameSlowState(f);
    Release* releases[2];
    int32_t count = 0;
    if (f.release.needed) releases[count++] = &f.release;
    if (f.slow.needed) releases[count++] = &f.slow;
    if (count > 0) runReleases(releases, count);
    if (frameMainResult(f)) {
        Release* slow = &f.slow;
        runReleases(&slow, 1);
    }
    frameFinish<Knee>(f, source, destination, x);
}

template <class Knee>
void StftLimiter::runFramesSideBySide(StftLimiter* const* limiters, int32_t k, int32_t row,
                                      const float* const* source, float* const* destination, int32_t offset,
                                      int32_t n, bool subFrames)
{
    Frame frames[kMaxSideBySide];
    bool live[kMaxSideBySide] = {};
    Release* pending[2 * kMaxSideBySide];
    for (int32_t i = 0; i < k; ++i) {
        StftLimiter& l = *limiters[i];
        live[i] = l.frameStart(frames[i], row, n, subFrames ? l.frameSegment : l.blockSegmentEnergy);
    }
    for (int32_t i = 0; i < k; ++i)
        if (live[i]) limiters[i]->frameSlowState(frames[i]);
    int32_t count = 0;
    for (int32_t i = 0; i < k; ++i) {
        if (!live[i]) continue;
        if (frames[i].release.needed) pending[count++] = &frames[i].release;
        if (frames[i].slow.needed) pending[count++] = &frames[i].slow;
    }
    if (count > 0) runReleases(pending, count);
    count = 0;
    for (int32_t i = 0; i < k; ++i)
        if (live[i] && limiters[i]->frameMainResult(frames[i])) pending[count++] = &frames[i].slow;
    if (count > 0) runReleases(pending, count);
    for (int32_t i = 0; i < k; ++i) {
        if (live[i])
            limiters[i]->frameFinish<Knee>(frames[i], source[i] ? source[i] + 2 * offset : nullptr,
                                           destination[i] ? destination[i] + 2 * offset : nullptr,
                                           limiters[i]->mix);
    }
}

template void StftLimiter::runFrame<HardKnee>(int32_t, const float*, float*, int32_t, float (*)[2], float);
template void StftLimiter::runFrame<ReciprocalKnee>(int32_t, const float*, float*, int32_t, float (*)[2],
                                                    float);
template void StftLimiter::runFrame<LinearKnee>(int32_t, const float*, float*, int32_t, float (*)[2], float);
template void StftLimiter::runFramesSideBySide<HardKnee>(StftLimiter* const*, int32_t, int32_t,
                                                         const float* const*, float* const*, int32_t, int32_t,
                                                         bool);
template void StftLimiter::runFramesSideBySide<ReciprocalKnee>(StftLimiter* const*, int32_t, int32_t,
                                                               const float* const*, float* const*, int32_t,
                                                               int32_t, bool);
template void StftLimiter::runFramesSideBySide<LinearKnee>(StftLimiter* const*, int32_t, int32_t,
                                                           const float* const*, float* const*, int32_t,
                                                           int32_t, bool);

void StftLimiter::limitFrame(int32_t row, const float* source, float* destination, int32_t n,
                             float (*segments)[2])
{
    runFrame<HardKnee>(row, source, destination, n, segments, 0.0f);
}

void StftLimiter::limitFrameReciprocalKnee(int32_t row, const float* source, float* destination, int32_t n,
                                           float (*segments)[2], float x)
{
    runFrame<ReciprocalKnee>(row, source, destination, n, segments, x);
}

void StftLimiter::limitFrameLinearKnee(int32_t row, const float* source, float* destination, int32_t n,
                                       float (*segments)[2], float x)
{
    runFrame<LinearKnee>(row, source, destination, n, segments, x);
}

}  // namespace velorin
