// The limiter's object and its block entry: per-block values, the detection
// estimate of every 256-sample segment, whole-block or sub-frame framing and
// the roll-back of what the next block repeats. The frame kernels are in
// StftLimiterKernels.cpp.
#include "modules/spectral/StftLimiter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

#include <emmintrin.h>
#include <immintrin.h>

#include "dsp/OverlapEstimate.h"
#include "modules/spectral/StftLimiterKnee.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr float kStateBound = 4e27f;
constexpr float kStateFloor = -3.9e27f;
constexpr float kMidScale = 0.35355338f;  // (L - R) / 2 at half power: 1 / (2 sqrt 2)
constexpr float kLastSegmentPull = 0.707f;
constexpr int32_t kSaveMargin = 127;

// A runaway state value: NaN or beyond +-4e27 restarts at 1.0; one just
// above -4e27 is held at -3.9e27.
float sanitise(float v)
{
    if (std::isnan(v) || v <= -kStateBound || v >= kStateBound) return 1.0f;
    if (v < kStateFloor) return kStateFloor;
    return v;
}

template <class T, size_t N>
void fill(T (&a)[N], T v)
{
    std::fill(std::begin(a), std::end(a), v);
}

template <class T, size_t N, size_t M>
void fill(T (&a)[N][M], T v)
{
    for (auto& row : a) std::fill(std::begin(row), std::end(row), v);
}

// How the four segments are measured: the samples themselves (no tables),
// light framing below the overlap (the sample times Z plus the tail) or from
// it on (the sample times C, Z times the sample into the tail).
enum class SegmentEstimate { Plain, Below, Above };

// The templates below are instantiated for EightSegments too, whose 256-bit
// values they pass only inside the AVX entry that inlines them all
// (EightSegments::run): no call crosses an ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The lanes of one segment-energy step: four whole segments side by side in
// a 128-bit register, one segment a lane, or eight in a 256-bit register
// (segments q and q + 4 in the two halves, each half the four-segment
// step's loads, products, moves and sums in its order). `far` is how many
// floats on the high half's values lie.
struct FourSegments {
    using V = __m128;
    static constexpr int32_t kCount = 4;

    static V zero() { return _mm_setzero_ps(); }
    static V all(float v) { return _mm_set1_ps(v); }
    static V load(const float* p, int32_t /*far*/) { return _mm_loadu_ps(p); }
    static void store(float* p, int32_t /*far*/, V v) { _mm_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V unpackLow(V a, V b) { return _mm_unpacklo_ps(a, b); }
    static V unpackHigh(V a, V b) { return _mm_unpackhi_ps(a, b); }
    template <int Order>
    static V shuffle(V a, V b)
    {
        return _mm_shuffle_ps(a, b, Order);
    }
    // The lanes of a, then of b, in segment order.
    static void storeSums(float* sums, V a, V b)
    {
        _mm_store_ps(sums, a);
        _mm_store_ps(sums + 4, b);
    }

    template <SegmentEstimate Kind, bool MidSide>
    static void run(const OverlapEstimate& est, const float* detection, float* tail, int32_t first,
                    float (*e)[2]);
};

struct EightSegments {
    // The register in a struct: a template instantiation without the AVX
    // target may then name it, pass it and return it (clang refuses a bare
    // 256-bit vector there); the entry inlines them all the same.
    struct V {
        __m256 v;
    };
    static constexpr int32_t kCount = 8;

    __attribute__((target("avx"))) static V zero() { return {_mm256_setzero_ps()}; }
    __attribute__((target("avx"))) static V all(float v) { return {_mm256_set1_ps(v)}; }
    __attribute__((target("avx"))) static V load(const float* p, int32_t far)
    {
        return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + far), 1)};
    }
    __attribute__((target("avx"))) static void store(float* p, int32_t far, V v)
    {
        _mm_storeu_ps(p, _mm256_castps256_ps128(v.v));
        _mm_storeu_ps(p + far, _mm256_extractf128_ps(v.v, 1));
    }
    __attribute__((target("avx"))) static V add(V a, V b) { return {_mm256_add_ps(a.v, b.v)}; }
    __attribute__((target("avx"))) static V sub(V a, V b) { return {_mm256_sub_ps(a.v, b.v)}; }
    __attribute__((target("avx"))) static V mul(V a, V b) { return {_mm256_mul_ps(a.v, b.v)}; }
    __attribute__((target("avx"))) static V unpackLow(V a, V b) { return {_mm256_unpacklo_ps(a.v, b.v)}; }
    __attribute__((target("avx"))) static V unpackHigh(V a, V b) { return {_mm256_unpackhi_ps(a.v, b.v)}; }
    template <int Order>
    __attribute__((target("avx"))) static V shuffle(V a, V b)
    {
        return {_mm256_shuffle_ps(a.v, b.v, Order)};
    }
    // Segments 0 .. 3 (the low halves), then 4 .. 7 (the high halves).
    __attribute__((target("avx"))) static void storeSums(float* sums, V a, V b)
    {
        _mm256_store_ps(sums, _mm256_permute2f128_ps(a.v, b.v, 0x20));
        _mm256_store_ps(sums + 8, _mm256_permute2f128_ps(a.v, b.v, 0x31));
    }

    template <SegmentEstimate Kind, bool MidSide>
    static void run(const OverlapEstimate& est, const float* detection, float* tail, int32_t first,
                    float (*e)[2]);
};

// The estimate of pairs k .. k + 3 of a segment (y0: k and k + 1, y1: k + 2
// and k + 3; in the wide form the segment four on in the high halves), the
// tail written where the kind writes it.
template <class L, SegmentEstimate Kind>
void estimatePairs(const OverlapEstimate& est, const float* detection, float* tail, int32_t k,
                   typename L::V& y0, typename L::V& y1)
{
    using V = typename L::V;
    constexpr int32_t far = 4 * StftLimiter::kSegmentLength;  // positions from segment q to q + 4
    const V x0 = L::load(detection + 2 * k, 2 * far);
    const V x1 = L::load(detection + 2 * k + 4, 2 * far);
    if constexpr (Kind == SegmentEstimate::Plain) {
        y0 = x0;
        y1 = x1;
        return;
    }
    const V z4 = L::load(est.z + k, far);
    const V zz0 = L::unpackLow(z4, z4);   // z[k], z[k], z[k + 1], z[k + 1]
    const V zz1 = L::unpackHigh(z4, z4);  // z[k + 2], z[k + 2], z[k + 3], z[k + 3]
    if constexpr (Kind == SegmentEstimate::Below) {
        const float* t = tail + 2 * (est.hop + k);
        y0 = L::add(L::mul(zz0, x0), L::load(t, 2 * far));
        y1 = L::add(L::mul(zz1, x1), L::load(t + 4, 2 * far));
    } else {
        const V c4 = L::load(est.c + k, far);
        L::store(tail + 2 * k, 2 * far, L::mul(zz0, x0));
        L::store(tail + 2 * k + 4, 2 * far, L::mul(zz1, x1));
        y0 = L::mul(L::unpackLow(c4, c4), x0);
        y1 = L::mul(L::unpackHigh(c4, c4), x1);
    }
}

// The energies of the estimate at segments first .. first + L::kCount - 1
// (midSide: the mid and side power of each pair, in e[q][0]). Every lane
// sums its positions in ascending order, as the one-segment form does. The
// entries (run) inline it whole (flatten), so that each form is one function
// of its own target.
template <class L, SegmentEstimate Kind, bool MidSide>
void segmentEnergiesOf(const OverlapEstimate& est, const float* detection, float* tail, int32_t first,
                       float (*e)[2])
{
    using V = typename L::V;
    constexpr int32_t n = StftLimiter::kSegmentLength;
    static_assert(n % 4 == 0);
    // [a0 a1 b0 b1] and [a2 a3 b2 b3] (in each half).
    constexpr int lowPairs = _MM_SHUFFLE(1, 0, 1, 0);
    constexpr int highPairs = _MM_SHUFFLE(3, 2, 3, 2);
    V low = L::zero();    // segments 0 and 1 of the four: left, right, left, right
    V high = L::zero();   // segments 2 and 3
    V power = L::zero();  // MidSide: segments 0 .. 3
    const int32_t base = first * n;
    // Four positions a pass (the window values of four positions one load),
    // each accumulator taking them in ascending order.
    if constexpr (!MidSide) {
        for (int32_t j = 0; j < n; j += 4) {
            V sq[2][4];
            for (int32_t q = 0; q < 4; ++q) {
                V y0;
                V y1;
                estimatePairs<L, Kind>(est, detection, tail, base + q * n + j, y0, y1);
                sq[0][q] = L::mul(y0, y0);
                sq[1][q] = L::mul(y1, y1);
            }
            for (const auto& p : sq) {
                low = L::add(low, L::template shuffle<lowPairs>(p[0], p[1]));
                high = L::add(high, L::template shuffle<lowPairs>(p[2], p[3]));
                low = L::add(low, L::template shuffle<highPairs>(p[0], p[1]));
                high = L::add(high, L::template shuffle<highPairs>(p[2], p[3]));
            }
        }
    } else {
        // Each segment's four positions split into left and right, their
        // powers taken a position a lane; turned to a position a vector (the
        // segments in the lanes), they are added in position order.
        const V half = L::all(0.5f);
        const V sideScale = L::all(kMidScale);
        for (int32_t j = 0; j < n; j += 4) {
            V pw[4];
            for (int32_t q = 0; q < 4; ++q) {
                V y0;
                V y1;
                estimatePairs<L, Kind>(est, detection, tail, base + q * n + j, y0, y1);
                const V left = L::template shuffle<_MM_SHUFFLE(2, 0, 2, 0)>(y0, y1);
                const V right = L::template shuffle<_MM_SHUFFLE(3, 1, 3, 1)>(y0, y1);
                const V mid = L::mul(L::add(left, right), half);
                const V side = L::mul(L::sub(left, right), sideScale);
                pw[q] = L::add(L::mul(mid, mid), L::mul(side, side));
            }
            const V t0 = L::unpackLow(pw[0], pw[1]);
            const V t1 = L::unpackHigh(pw[0], pw[1]);
            const V t2 = L::unpackLow(pw[2], pw[3]);
            const V t3 = L::unpackHigh(pw[2], pw[3]);
            power = L::add(power, L::template shuffle<lowPairs>(t0, t2));
            power = L::add(power, L::template shuffle<highPairs>(t0, t2));
            power = L::add(power, L::template shuffle<lowPairs>(t1, t3));
            power = L::add(power, L::template shuffle<highPairs>(t1, t3));
        }
    }
    alignas(32) float sums[2 * L::kCount];
    if constexpr (MidSide) {
        // Lane q's sum in e0's place, e1's left at 0.
        const V zero = L::zero();
        L::storeSums(sums, L::unpackLow(power, zero), L::unpackHigh(power, zero));
    } else {
        L::storeSums(sums, low, high);
    }
    for (int32_t q = 0; q < L::kCount; ++q) {
        e[q][0] = sums[2 * q];
        e[q][1] = sums[2 * q + 1];
    }
}

template <SegmentEstimate Kind, bool MidSide>
__attribute__((flatten)) void FourSegments::run(const OverlapEstimate& est, const float* detection,
                                                float* tail, int32_t first, float (*e)[2])
{
    segmentEnergiesOf<FourSegments, Kind, MidSide>(est, detection, tail, first, e);
}

template <SegmentEstimate Kind, bool MidSide>
__attribute__((target("avx"), flatten)) void EightSegments::run(const OverlapEstimate& est,
                                                                const float* detection, float* tail,
                                                                int32_t first, float (*e)[2])
{
    segmentEnergiesOf<EightSegments, Kind, MidSide>(est, detection, tail, first, e);
}

#pragma GCC diagnostic pop

// The step of one form compiled once per kind and detection, so its loop
// holds no tests.
template <class L>
void segmentEnergies(const OverlapEstimate& est, const float* detection, float* tail, int32_t first,
                     SegmentEstimate kind, bool midSide, float (*e)[2])
{
    using enum SegmentEstimate;
    if (midSide) {
        if (kind == Plain) return L::template run<Plain, true>(est, detection, tail, first, e);
        if (kind == Below) return L::template run<Below, true>(est, detection, tail, first, e);
        return L::template run<Above, true>(est, detection, tail, first, e);
    }
    if (kind == Plain) return L::template run<Plain, false>(est, detection, tail, first, e);
    if (kind == Below) return L::template run<Below, false>(est, detection, tail, first, e);
    return L::template run<Above, false>(est, detection, tail, first, e);
}

// Whether eight whole segments may take one step (the processor keeps
// 256-bit registers); off in tests.
std::atomic<bool> wideSegmentsOn{true};

bool wideSegmentsRun()
{
    return wideSegmentsOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}
}  // namespace

bool useWideSegmentEnergies(bool on)
{
    wideSegmentsOn.store(on, std::memory_order_relaxed);
    return wideSegmentsRun();
}

StftLimiter::StftLimiter()
{
    StftLimiter::reset();
    fadeWindowLength = -1;
    fill(smoothingRatio, 1.0f);
    fill(appliedGain, 1.0f);
}

StftLimiter::~StftLimiter() = default;

void StftLimiter::reset()
{
    DspModule::reset();
    fill(ceiling, 32767.0f);
    releaseRate = 0.00015f;
    attackRate = 0.015f;
    toleranceDb = 0.0f;
    fill(ceilingScale, 2.0f);

    fill(gainState, 1.0f);
    fill(slowGainState, 1.0f);
    fill(outputGain, 1.0f);

    fill(rowGainState, 0.0f);
    fill(rowSlowGainState, 0.0f);
    fill(rowFloorState, 0.0f);
    fill(rowFloorSlowState, 0.0f);
    fill(rowReferenceGain, 0.0f);
    fill(rowPeakState, 0.0f);
    fill(rowPeakSlowState, 0.0f);
    fill(rowCapState, 0.0f);
    fill(rowCapSlowState, 0.0f);

    importFloor = importCap = ratioEnable = 0;
    ratioGain = 100.0f;
    ratioKnee = 0.0f;
    fill(levelRatioMin, 1.0f);
    fill(levelRatioMinAll, 1.0f);
    levelNormaliser = 0.0f;
    releaseScale = 1.0f;
    levelFactor = 1.0f;
    slowRelease = 0;
    slowThreshold = 1.75f;
    slowRange = 0.75f;
    for (const SegmentRow*& link : rowLink) link = nullptr;
    fill(rowLinkGain, 1.0f);
    linkFactor = 1.0f;
    channelLink = 1.0f;
    linkEnable = 0;
    softKnee = 1;
    firstSegmentLimit = 0;
    fill(levelGainMin, 0.0f);
    frameCounter = 0;
    scaledMode = 0;
    releaseGrowth = 0.0f;
    stereoLink = midSideLimit = midSideAnalysis = riseLimit = releaseToTarget = 0;
    frameLength = kWholeBlock;
    crossChannel = 0;
    crossChannelAmount = 0.1f;
    crossChannelMax = 1;

    fill(blockSegmentEnergy, 1.0f);
    fill(releaseProgress, 1.0f);
    fill(slowReleaseProgress, 1.0f);
    fill(lastLevel, 0.0f);
    fill(releaseBoost, 2.0f);
    fill(slowReleaseBoost, 2.0f);
    fill(boostCountdown, 0);
    fill(slowMix, 1.0f);
    fill(slowDecay, 0.0f);
    fill(riseFloor, 1.0f);
    std::memset(analysisBuffer, 0, sizeof analysisBuffer);
    fill(rearm, uint8_t{1});
}

int32_t StftLimiter::effectiveFrameLength(int32_t length, int32_t count)
{
    if (length >= count) return kWholeBlock;
    if (length == 512 || length == 1024 || length == 2048) return length;
    return kWholeBlock;
}

float StftLimiter::frameCeilingFactor(int32_t count, int32_t length)
{
    if (length >= count) return 1.0f;
    if (count == 1024 || count == 2048) {
        if (length == 512) return 1.29f;
        if (length == 1024 && count == 2048) return 1.19f;
        return 1.0f;
    }
    if (count >= 4096) {
        if (length == 512) return 1.295f;
        if (length == 1024) return 1.135f;
        if (length == 2048) return 1.13f;
    }
    return 1.0f;
}

void StftLimiter::save(CarryOver& c) const
{
    std::memcpy(c.gainState, gainState, sizeof gainState);
    std::memcpy(c.slowGainState, slowGainState, sizeof slowGainState);
    std::memcpy(c.outputGain, outputGain, sizeof outputGain);
    std::memcpy(c.releaseProgress, releaseProgress, sizeof releaseProgress);
    std::memcpy(c.slowReleaseProgress, slowReleaseProgress, sizeof slowReleaseProgress);
    std::memcpy(c.releaseBoost, releaseBoost, sizeof releaseBoost);
    std::memcpy(c.slowReleaseBoost, slowReleaseBoost, sizeof slowReleaseBoost);
    std::memcpy(c.levelShift, levelShift, sizeof levelShift);
    std::memcpy(c.boostCountdown, boostCountdown, sizeof boostCountdown);
    std::memcpy(c.slowDecay, slowDecay, sizeof slowDecay);
    std::memcpy(c.riseFloor, riseFloor, sizeof riseFloor);
}

void StftLimiter::restore(const CarryOver& c)
{
    std::memcpy(gainState, c.gainState, sizeof gainState);
    std::memcpy(slowGainState, c.slowGainState, sizeof slowGainState);
    std::memcpy(outputGain, c.outputGain, sizeof outputGain);
    std::memcpy(releaseProgress, c.releaseProgress, sizeof releaseProgress);
    std::memcpy(slowReleaseProgress, c.slowReleaseProgress, sizeof slowReleaseProgress);
    std::memcpy(releaseBoost, c.releaseBoost, sizeof releaseBoost);
    std::memcpy(slowReleaseBoost, c.slowReleaseBoost, sizeof slowReleaseBoost);
    std::memcpy(levelShift, c.levelShift, sizeof levelShift);
    std::memcpy(boostCountdown, c.boostCountdown, sizeof boostCountdown);
    std::memcpy(slowDecay, c.slowDecay, sizeof slowDecay);
    std::memcpy(riseFloor, c.riseFloor, sizeof riseFloor);
}

void StftLimiter::sanitiseGainStates()
{
    for (float* pair : {gainState, slowGainState, outputGain, slowMix})
        for (int c = 0; c < 2; ++c) pair[c] = sanitise(pair[c]);
}

void StftLimiter::prepareBlockValues(const AnalysisTableSpec& block, int32_t count)
{
    setSampleRate(block.sampleRate);
    blockOverlap = block.overlap;
    blockHop = block.hop;
    accumulating = block.overlapsHalf ? 1 : 0;
    const AnalysisTables* t = block.tables;
    analysisWindow = t ? t->synthesisWindow : nullptr;  // what the block arrived multiplied by
    inverseAnalysisWindow = t ? t->reciprocal : nullptr;

    outputScale = scaledMode ? 100.0f : 1.0f;
    outputCap = scaledMode ? 0.01f : 1.0f;
    const float ratio = static_cast<float>(blockOverlap) / static_cast<float>(count);
    overlapFactor = 1.0f - 2.0f * ratio;

    float p = std::pow(10.0f, 0.025f * toleranceDb);
    if (p < 1.001f) {
        p = 1.0f;
        hysteresis = 1.0f;
    } else {
        hysteresis = p * p;
    }
    const float factor = frameCeilingFactor(count, effectiveFrameLength(frameLength, count));
    for (int c = 0; c < 2; ++c) effectiveCeiling[c] = ceiling[c] * outputCap / p * factor;

    const float speed = 44100.0f / sampleRate() * (2.0f * (1.0f - ratio));
    frameRelease = releaseRate * speed;
    frameAttack = attackRate * speed;
}

// The estimate y of what the overlap-add puts out at each position, squared
// and summed per 256-sample segment.
void StftLimiter::measureFrames(const AnalysisTableSpec& block, const float* detection, int32_t count)
{
    fill(blockSegmentEnergy, 1.0f);
    if (count < 1 || !detection) return;
    const OverlapEstimate estimate = OverlapEstimate::of(block);
    const bool tables = estimate.valid();
    const int32_t o = estimate.overlap;
    const bool mpx = !crossChannel && (midSideLimit || midSideAnalysis);
    const int32_t n = std::min(count, kSegmentLength);
    // Light framing on both channels: the estimate's two ranges without a
    // test per sample (same positions, same order, same sums).
    const bool light = tables && !mpx && !estimate.heavy;
    // Without tables: the samples themselves.
    const bool plain = !tables && !mpx;
    // The mid and side power of the estimate, four segments side by side
    // where they lie on one side of the overlap (light framing).
    const bool midSideGroups = mpx && !estimate.heavy;
    float groupEnergy[8][2];
    const bool wide = wideSegmentsRun();
    int32_t groupFirst = 0;
    int32_t grouped = 0;
    for (int32_t start = 0; start < count && start / kSegmentLength < kSegments; start += n) {
        const int32_t entry = start / kSegmentLength;
        const int32_t end = std::min(start + n, count);
        float e0 = 0.0f;
        float e1 = 0.0f;
        bool summed = light;
        // Four whole segments (on one side of the overlap): side by side.
        // Four of n fit the block only where n is kSegmentLength.
        if (grouped > 0) {
            e0 = groupEnergy[entry - groupFirst][0];
            e1 = groupEnergy[entry - groupFirst][1];
            --grouped;
            summed = true;
        } else if (wide && (light || plain || midSideGroups) && entry % 8 == 0 && entry + 7 < kSegments &&
                   start + 8 * n <= count && (!tables || start + 8 * n <= o || start >= o)) {
            // Eight whole segments on one side of the overlap: the four-segment
            // step's sums, eight segments a step.
            const SegmentEstimate kind = !tables              ? SegmentEstimate::Plain
                                         : start + 8 * n <= o ? SegmentEstimate::Below
                                                              : SegmentEstimate::Above;
            segmentEnergies<EightSegments>(estimate, detection, analysisBuffer, entry, kind, mpx,
                                           groupEnergy);
            groupFirst = entry;
            grouped = 7;
            e0 = groupEnergy[0][0];
            e1 = groupEnergy[0][1];
            summed = true;
        } else if ((light || plain || midSideGroups) && entry % 4 == 0 && entry + 3 < kSegments &&
                   start + 4 * n <= count && (!tables || start + 4 * n <= o || start >= o)) {
            const SegmentEstimate kind = !tables              ? SegmentEstimate::Plain
                                         : start + 4 * n <= o ? SegmentEstimate::Below
                                                              : SegmentEstimate::Above;
            segmentEnergies<FourSegments>(estimate, detection, analysisBuffer, entry, kind, mpx, groupEnergy);
            groupFirst = entry;
            grouped = 3;
            e0 = groupEnergy[0][0];
            e1 = groupEnergy[0][1];
            summed = true;
        } else if (light) {
            const float* z = estimate.z;
            const float* c = estimate.c;
            float* tail = analysisBuffer;
            const int32_t hop = estimate.hop;
            const int32_t split = std::clamp(o, start, end);
            for (int32_t k = start; k < split; ++k) {
                const float y0 = z[k] * detection[2 * k] + tail[2 * (hop + k)];
                const float y1 = z[k] * detection[2 * k + 1] + tail[2 * (hop + k) + 1];
                e0 += y0 * y0;
                e1 += y1 * y1;
            }
            for (int32_t k = split; k < end; ++k) {
                const float x0 = detection[2 * k];
                const float x1 = detection[2 * k + 1];
                tail[2 * k] = z[k] * x0;
                tail[2 * k + 1] = z[k] * x1;
                const float y0 = c[k] * x0;
                const float y1 = c[k] * x1;
                e0 += y0 * y0;
                e1 += y1 * y1;
            }
        }
        for (int32_t k = summed ? end : start; k < end; ++k) {
            float y0 = detection[2 * k];
            float y1 = detection[2 * k + 1];
            if (tables) {
                y0 = estimate.at(k, y0, analysisBuffer, 2);
                y1 = estimate.at(k, y1, analysisBuffer + 1, 2);
            }
            if (mpx) {
                if (estimate.heavy && k >= o) continue;
                const float mid = (y0 + y1) * 0.5f;
                const float side = (y0 - y1) * kMidScale;
                e0 += mid * mid + side * side;
            } else {
                e0 += y0 * y0;
                e1 += y1 * y1;
            }
        }
        if (mpx) {
            blockSegmentEnergy[entry][0] = blockSegmentEnergy[entry][1] = e0;
        } else if (crossChannel) {
            const float a = 1.0f + e0;
            const float b = 1.0f + e1;
            blockSegmentEnergy[entry][0] = std::max(a, b);
            blockSegmentEnergy[entry][1] = crossChannelMax ? std::max(b, crossChannelAmount * a)
                                                           : b + crossChannelAmount * a;
        } else {
            blockSegmentEnergy[entry][0] = 1.0f + e0;
            blockSegmentEnergy[entry][1] = 1.0f + e1;
        }
    }
}

// Per segment n / W, with W the sum over its positions of 1 up to L - O and
// of (U C)^2 in the part the next block repeats.
void StftLimiter::computeFrameNorms(int32_t count)
{
    if (count == normCacheLength && blockOverlap == normCacheOverlap) return;
    normCacheLength = count;
    normCacheOverlap = blockOverlap;
    const int32_t l = std::min(count, kMaxBlock);
    const int32_t settled = count - blockOverlap;
    for (int32_t q = 0; q < l && q / kSegmentLength < kSegments; q += kSegmentLength) {
        float w = 0.0f;
        for (int32_t k = q; k < q + kSegmentLength; ++k) {
            if (k <= settled || !analysisWindow || !inverseAnalysisWindow) {
                w += 1.0f;
            } else {
                const float uc = analysisWindow[k] * inverseAnalysisWindow[k];
                w += uc * uc;
            }
        }
        frameNorm[q / kSegmentLength] = static_cast<float>(kSegmentLength) / w;
    }
}

void StftLimiter::prepareSubFrame(int32_t first, int32_t m)
{
    for (int c = 0; c < 2; ++c) {
        float before = 1.0f;
        for (int32_t j = 0; j < m; ++j) {
            frameSegment[j][c] = blockSegmentEnergy[first + j][c];
            before += frameSegment[j][c];
        }
        float& last = frameSegment[m - 1][c];
        last = std::min(std::max(kLastSegmentPull * last, frameSegment[m - 2][c]), last);
        float after = 1.0f;
        for (int32_t j = 0; j < m; ++j) after += frameSegment[j][c];
        const float scale = before / after;
        for (int32_t j = 0; j < m; ++j) frameSegment[j][c] *= scale;
    }
}

// The sub-frame blocks' normalised segment energies.
void StftLimiter::normaliseSegments(int32_t count)
{
    computeFrameNorms(count);
    const int32_t segments = std::min(count / kSegmentLength, kSegments);
    for (int32_t f = 0; f < segments; ++f) {
        blockSegmentEnergy[f][0] *= frameNorm[f];
        blockSegmentEnergy[f][1] *= frameNorm[f];
    }
}

template <class Knee>
void StftLimiter::runBlock(const float* source, float* destination, int32_t count, int32_t sf, float x)
{
    if (sf >= count) {
        runFrame<Knee>(0, source, destination, count, blockSegmentEnergy, x);
        return;
    }
    normaliseSegments(count);
    const int32_t m = sf / kSegmentLength;
    const int32_t hop = sf / 2;
    const int32_t threshold = count - blockOverlap - kSaveMargin;
    CarryOver saved;
    bool isSaved = false;
    for (int32_t s = 0; s <= count - sf; s += hop) {
        prepareSubFrame(s / kSegmentLength, m);
        if (s >= threshold && !isSaved) {
            save(saved);
            isSaved = true;
        }
        runFrame<Knee>(s / hop, source ? source + 2 * s : nullptr,
                       destination ? destination + 2 * s : nullptr, sf, frameSegment, x);
    }
    if (isSaved) restore(saved);
}

void StftLimiter::measure(const AnalysisTableSpec& block, const float* detection, int32_t count)
{
    count = std::min(count, kMaxBlock);
    prepareBlockValues(block, count);
    measureFrames(block, detection, count);
}

void StftLimiter::processSideBySide(StftLimiter* const* limiters, int32_t k, const FftWorkMemory& work,
                                    const AnalysisTableSpec& block, const float* const* detection,
                                    const float* const* source, float* const* destination, int32_t count)
{
    k = std::clamp(k, 0, kMaxSideBySide);
    count = std::min(count, kMaxBlock);
    bool oneFraming = true;
    for (int32_t i = 0; i < k; ++i) {
        StftLimiter& l = *limiters[i];
        l.attachWorkMemory(work);
        l.sanitiseGainStates();
        l.prepareBlockValues(block, count);
        l.measureFrames(block, detection[i], count);
        oneFraming = oneFraming && effectiveFrameLength(l.frameLength, count) ==
                                       effectiveFrameLength(limiters[0]->frameLength, count);
    }
    if (k == 0) return;
    const int32_t knee = limiters[0]->knee();
    bool oneKnee = true;
    for (int32_t i = 1; i < k; ++i) oneKnee = oneKnee && limiters[i]->knee() == knee;
    if (!oneFraming || !oneKnee) {
        for (int32_t i = 0; i < k; ++i)
            limiters[i]->runOwnKnee(source[i], destination[i], count,
                                    effectiveFrameLength(limiters[i]->frameLength, count));
        return;
    }
    if (knee == kHard)
        framesSideBySide<HardKnee>(limiters, k, source, destination, count);
    else if (knee == kReciprocal)
        framesSideBySide<ReciprocalKnee>(limiters, k, source, destination, count);
    else
        framesSideBySide<LinearKnee>(limiters, k, source, destination, count);
}

template <class Knee>
void StftLimiter::framesSideBySide(StftLimiter* const* limiters, int32_t k, const float* const* source,
                                   float* const* destination, int32_t count)
{
    const int32_t sf = effectiveFrameLength(limiters[0]->frameLength, count);
    if (sf >= count) {
        runFramesSideBySide<Knee>(limiters, k, 0, source, destination, 0, count, false);
        return;
    }
    for (int32_t i = 0; i < k; ++i) limiters[i]->normaliseSegments(count);
    const int32_t m = sf / kSegmentLength;
    const int32_t hop = sf / 2;
    const int32_t threshold = count - limiters[0]->blockOverlap - kSaveMargin;
    CarryOver saved[kMaxSideBySide];
    bool isSaved = false;
    for (int32_t s = 0; s <= count - sf; s += hop) {
        for (int32_t i = 0; i < k; ++i) limiters[i]->prepareSubFrame(s / kSegmentLength, m);
        if (s >= threshold && !isSaved) {
            for (int32_t i = 0; i < k; ++i) limiters[i]->save(saved[i]);
            isSaved = true;
        }
        runFramesSideBySide<Knee>(limiters, k, s / hop, source, destination, s, sf, true);
    }
    if (isSaved) {
        for (int32_t i = 0; i < k; ++i) limiters[i]->restore(saved[i]);
    }
}

int32_t StftLimiter::knee() const
{
    if (!(mix >= kMixThreshold) && !std::isnan(mix)) return kHard;
    return (mixVariant & 0xff) != 0 ? kReciprocal : kLinear;
}

void StftLimiter::runOwnKnee(const float* source, float* destination, int32_t count, int32_t sf)
{
    const int32_t kind = knee();
    if (kind == kHard)
        runBlock<HardKnee>(source, destination, count, sf, mix);
    else if (kind == kReciprocal)
        runBlock<ReciprocalKnee>(source, destination, count, sf, mix);
    else
        runBlock<LinearKnee>(source, destination, count, sf, mix);
}

void StftLimiter::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    const AnalysisTableSpec& block = *context.info;
    const float* detection = context.reference;
    const float* source = context.block;
    float* destination = context.output;
    attachWorkMemory(*context.work);
    const int32_t count = std::min(context.length > 0 ? context.length : block.frameLength,
                                   kMaxBlock);  // the frame tables hold 4,096 samples
    sanitiseGainStates();
    prepareBlockValues(block, count);
    measureFrames(block, detection, count);

    runOwnKnee(source, destination, count, effectiveFrameLength(frameLength, count));
}

}  // namespace velorin
