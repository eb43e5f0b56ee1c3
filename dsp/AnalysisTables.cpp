#include "dsp/AnalysisTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <optional>

#include "core/AlignedAlloc.h"
#include "core/AssertLog.h"
#include "core/ScratchPool.h"
#include "dsp/WindowBuilders.h"

namespace velorin {

namespace {

constexpr int32_t kFloatsBeyondCapacity = 320;
constexpr int32_t kFullPairTables = 3;
constexpr int32_t kFullSingleTables = 23;    // 22 tables and the fade window
constexpr int32_t kCompactSingleTables = 5;  // 4 tables and the fade window
constexpr int32_t kTrimmedEdge = 32;

// Big buffers of the scratch pool that a rebuild borrows.
constexpr int kBigA = 0;
constexpr int kBigB = 1;
constexpr int kBigC = 2;

// Per FFT order (6 or less, 7, 8, 9, 10, 11, 12 or more): the full set's
// scale u, from which the floors of its reciprocals derive (FullFloors), and
// the tabulated floor of reciprocalT.
struct FullOrderConstants {
    double scale;
    double reciprocalTFloor;
};
constexpr FullOrderConstants kFullConstants[7] = {
    {12.0, 0.5}, {10.0, 0.5}, {8.0, 0.5}, {4.0, 0.35}, {2.0, 0.15}, {1.5, 0.05}, {1.0, 0.033},
};
// The compact set's reciprocal floor by the same order index.
constexpr double kCompactFloor[7] = {0.2, 0.2, 0.2, 0.1, 0.05, 0.0375, 0.025};

int orderIndex(int32_t order)
{
    return std::clamp(order, 6, 12) - 6;
}

// The reciprocal of x raised onto floor .. 1 first: 1 / (x (1 - floor) + floor).
double flooredReciprocal(double x, double floor)
{
    return 1.0 / (x * (1.0 - floor) + floor);
}

// The floors of the full set's tables of the form flooredReciprocal(U, floor) and
// of its fade-out weight, from the scale u of the FFT order.
struct FullFloors {
    double reciprocal;         // 0.025 u: reciprocal, its pairs, smoothReciprocal, tailInverseFloor
    double reciprocalT;        // tabulated
    double smoothReciprocalO;  // 0.075 sqrt(u)
    double mixed;              // 0.000025 u: the mirror half of reciprocalMixed
    float fadeOut;             // 0.025 sqrt(u)
};

FullFloors fullFloors(int32_t fftOrder)
{
    const FullOrderConstants& constants = kFullConstants[orderIndex(fftOrder)];
    const double u = constants.scale;
    return {0.025 * u, constants.reciprocalTFloor, 0.075 * std::sqrt(u), 0.000025 * u,
            static_cast<float>(0.025 * std::sqrt(u))};
}

// Edge crossfade: length L, plateau P and ramp step, by flag and FFT order
// (9 or less, 10, 11 or more).
struct CrossfadeShape {
    int32_t length;
    int32_t plateau;
    double step;
};
constexpr CrossfadeShape kCrossfadeShapes[2][3] = {
    {{16, 4, 1.0 / 12.0}, {24, 6, 1.0 / 18.0}, {32, 8, 1.0 / 24.0}},     // flag clear
    {{32, 16, 1.0 / 16.0}, {48, 24, 1.0 / 24.0}, {64, 32, 1.0 / 32.0}},  // flag set
};

const CrossfadeShape& crossfadeShape(int32_t order, uint8_t flag)
{
    const int column = order <= 9 ? 0 : (order == 10 ? 1 : 2);
    return kCrossfadeShapes[flag ? 1 : 0][column];
}

int32_t tableStride(int32_t floats)
{
    return (floats + kFloatsBeyondCapacity + 15) & ~15;  // keeps every table 64-byte aligned
}

bool keysUnchanged(const AnalysisTableKeys& keys, const AnalysisTableSpec& spec, uint8_t flag)
{
    return keys.frameLength == spec.frameLength && keys.overlap == spec.overlap &&
           keys.tailOverlap == spec.tailOverlap && keys.fftOrder == spec.fftOrder && keys.flag == flag;
}

void storeKeys(AnalysisTableKeys& keys, const AnalysisTableSpec& spec, uint8_t flag)
{
    keys.flag = flag;
    keys.frameLength = spec.frameLength;
    keys.overlap = spec.overlap;
    keys.tailOverlap = spec.tailOverlap;
    keys.fftOrder = spec.fftOrder;
}

// A geometry the tables can hold: anything else would write outside them.
bool geometryUsable(const AnalysisTableSpec& spec, int32_t capacity)
{
    const bool usable = spec.frameLength >= 2 && spec.frameLength <= capacity && spec.overlap >= 0 &&
                        spec.overlap <= spec.frameLength && spec.scratchPool != nullptr;
    AssertLog(usable, "AnalysisTables::rebuild: frame geometry within table capacity");
    return usable;
}

// Analysis window A and raised-cosine window B, in big buffers A and B of the
// pool (still claimed on return), with the window floor w and analysis gain G.
struct Windows {
    float* a;
    float* b;
    double floor;
    double gain;
};

Windows buildWindows(ScratchPool* pool, int32_t n, int32_t v, float* fadeWindow)
{
    float* a = claimbigf(pool, kBigA);
    float* b = claimbigf(pool, kBigB);
    const int32_t e = std::min(v, n / 2);
    const int32_t h = n - v;
    const bool overlapsMoreThanHalf = n < 2 * v;
    buildFadeWindow(fadeWindow, n, e);
    // Up to half an overlap the analysis window is the fade window itself.
    if (overlapsMoreThanHalf)
        buildFadeWindowOrHann(a, n, e, true);
    else
        std::copy(fadeWindow, fadeWindow + n, a);
    buildRaisedCosineWindow(b, n, e);
    if (!overlapsMoreThanHalf) return {a, b, 0.0, 1.0};
    if (4 * h == n) return {a, b, 0.001, 2.0 / 3.0};  // squared Hann at a quarter hop sums to 1.5

    // Blend the squared Hann window towards the fade window, then normalise
    // its overlap-add (frames up to three hops away) to 1.5.
    const double ratio = static_cast<double>(v) / static_cast<double>(n);
    double p = 1.0;
    double w = 0.001;
    if (ratio <= 0.6767784) {
        p = (1.0 - std::cos(8.88568 * (2.0 * ratio - 1.0))) / 2.0;
        w = 0.001 * p;
    }
    const double q = std::pow(2.0 * ratio - 0.5, p);
    for (int32_t i = 0; i < n; ++i)
        a[i] = static_cast<float>(std::pow(std::pow(static_cast<double>(a[i]), q), p) *
                                  std::pow(static_cast<double>(fadeWindow[i]), 1.0 - p));
    float* c = claimbigf(pool, kBigC);
    for (int32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (int32_t k = -3; k <= 3; ++k) {
            const int64_t pos = static_cast<int64_t>(i) + static_cast<int64_t>(k) * h;
            if (pos >= 0 && pos < n) s += a[pos];
        }
        c[i] = static_cast<float>(1.5 / s);
    }
    for (int32_t i = 0; i < n; ++i) {
        a[i] = a[i] * c[i];
        b[i] = b[i] * std::sqrt(c[i]);
    }
    releasebigf(pool, kBigC);
    return {a, b, w, 2.0 / 3.0};
}

void releaseWindows(ScratchPool* pool)
{
    releasebigf(pool, kBigA);
    releasebigf(pool, kBigB);
}

float windowSumOf(const float* window, int32_t n)
{
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += window[i];
    return static_cast<float>(sum);
}

// Sum over this frame and the two before it of synthesis x analysis ratio at
// the positions where sample i of this frame lies in them.
double overlapWeight(const float* synthesis, const float* ratio, int32_t i, int32_t h, int32_t n)
{
    double sum = 0.0;
    for (int32_t k = 0; k < 3; ++k) {
        const int64_t pos = static_cast<int64_t>(i) + static_cast<int64_t>(k) * h;
        if (pos >= 0 && pos < n) sum += static_cast<double>(synthesis[pos]) * static_cast<double>(ratio[pos]);
    }
    return sum;
}

// What both forms do first: nothing (no value) when the keys are those of
// the last rebuild; else the keys and floorCoefficient are stored and, for a
// geometry the tables can hold, the windows are built (claimed until
// releaseWindows).
template <class T>
std::optional<Windows> startRebuild(T* t, const AnalysisTableSpec& spec, uint8_t flag, double reciprocalFloor)
{
    if (!t || keysUnchanged(t->keys, spec, flag)) return std::nullopt;
    storeKeys(t->keys, spec, flag);
    t->floorCoefficient = static_cast<float>(reciprocalFloor);
    if (!geometryUsable(spec, t->capacity)) return std::nullopt;
    return buildWindows(spec.scratchPool, spec.frameLength, spec.overlap, t->fadeWindow);
}

// The tail tables: 1 before the frame's tail; in it, with s the overlap
// weight of the position, soft = (f + 1) / (f + s) with f = l^2 / 2 (single
// precision; divided by 1 + w when frames overlap by more than half) and, when
// the set has them, inverse = 1 / s and floored = (l + 1) / (l + s), l the
// reciprocal floor and w the window floor.
struct TailTables {
    float* soft;
    float* inverse;
    float* floored;
};

void buildTailTables(const TailTables& tail, const float* synthesis, const float* ratio,
                     const AnalysisTableSpec& spec, double reciprocalFloor, double windowFloor)
{
    const int32_t n = spec.frameLength;
    const int32_t h = n - spec.overlap;
    const float softFloor = static_cast<float>(reciprocalFloor * reciprocalFloor / 2.0);
    const double softTailFloor = n < 2 * spec.overlap ? static_cast<double>(softFloor) / (1.0 + windowFloor)
                                                      : static_cast<double>(softFloor);
    const int32_t start = std::clamp(n - spec.tailOverlap, 0, n);
    for (int32_t i = 0; i < start; ++i) {
        tail.soft[i] = 1.0f;
        if (tail.inverse) tail.inverse[i] = tail.floored[i] = 1.0f;
    }
    for (int32_t i = start; i < n; ++i) {
        const double sum = overlapWeight(synthesis, ratio, i, h, n);
        tail.soft[i] = static_cast<float>((softTailFloor + 1.0) / (softTailFloor + sum));
        if (tail.inverse) {
            tail.inverse[i] = static_cast<float>(1.0 / sum);
            tail.floored[i] = static_cast<float>((reciprocalFloor + 1.0) / (reciprocalFloor + sum));
        }
    }
}

template <class T>
T* allocTables(int32_t capacity, int32_t floats)
{
    if (capacity <= 0) return nullptr;
    void* memory = allocAligned64(static_cast<int32_t>(sizeof(T)));
    if (!memory) return nullptr;
    T* tables = new (memory) T();
    tables->block = static_cast<float*>(allocAligned64Zeroed(floats * static_cast<int32_t>(sizeof(float))));
    if (!tables->block) {
        tables->~T();
        free(memory);
        return nullptr;
    }
    tables->capacity = capacity;
    return tables;
}

// Points each table at its share of the block, stride floats apart; returns
// the first float after them.
template <size_t N>
float* bindTables(float* p, int32_t stride, float** const (&tables)[N])
{
    for (float** table : tables) {
        *table = p;
        p += stride;
    }
    return p;
}

template <class T>
void destroyTables(T* tables)
{
    if (!tables) return;
    free(tables->block);
    tables->~T();
    free(tables);
}

}  // namespace

void AnalysisTableSpec::refresh(uint8_t flag)
{
    hop = frameLength - overlap;
    overlapsHalf = frameLength / 2 < overlap;
    if (tables) AnalysisTables::rebuild(tables, *this, flag);
}

AnalysisTables* AnalysisTables::create(int32_t capacity)
{
    const int32_t pairStride = tableStride(2 * capacity);
    const int32_t stride = tableStride(capacity);
    auto* t = allocTables<AnalysisTables>(capacity,
                                          kFullPairTables * pairStride + kFullSingleTables * stride);
    if (!t) return nullptr;
    float** const pairs[] = {&t->reciprocalPairs, &t->floorPairs, &t->windowPairs};
    float* p = bindTables(t->block, pairStride, pairs);
    float** const singles[] = {
        &t->synthesisWindow,  &t->analysisRatio,     &t->reciprocal,       &t->reciprocalT,
        &t->reciprocalMixed,  &t->windowToSmooth,    &t->smoothToWindow,   &t->floorWindow,
        &t->inverseWindow,    &t->inverseWindowSoft, &t->edgedWindow,      &t->edgedInverseWindow,
        &t->smoothWindow,     &t->clampedWindow,     &t->smoothReciprocal, &t->smoothReciprocalO,
        &t->inverseSmooth,    &t->trimmedReciprocal, &t->tailInverse,      &t->tailInverseSoft,
        &t->tailInverseFloor, &t->fadeOutWeight,     &t->fadeWindow};
    static_assert(sizeof(singles) / sizeof(singles[0]) == kFullSingleTables);
    bindTables(p, stride, singles);
    return t;
}

void AnalysisTables::destroy(AnalysisTables* tables)
{
    destroyTables(tables);
}

CompactAnalysisTables* CompactAnalysisTables::create(int32_t capacity)
{
    const int32_t stride = tableStride(capacity);
    auto* t = allocTables<CompactAnalysisTables>(capacity, kCompactSingleTables * stride);
    if (!t) return nullptr;
    float** const singles[] = {&t->synthesisWindow, &t->analysisRatio, &t->reciprocal, &t->tailInverseSoft,
                               &t->fadeWindow};
    static_assert(sizeof(singles) / sizeof(singles[0]) == kCompactSingleTables);
    bindTables(t->block, stride, singles);
    return t;
}

void CompactAnalysisTables::destroy(CompactAnalysisTables* tables)
{
    destroyTables(tables);
}

void AnalysisTables::rebuild(AnalysisTables* t, const AnalysisTableSpec& spec, uint8_t flag)
{
    const FullFloors floors = fullFloors(spec.fftOrder);
    const std::optional<Windows> windows = startRebuild(t, spec, flag, floors.reciprocal);
    if (!windows) return;
    const Windows& win = *windows;
    const double reciprocalFloor = floors.reciprocal;
    const double windowFloor = win.floor;
    const int32_t n = spec.frameLength;
    const int32_t half = n / 2;
    double mirrorSquares = 0.0;
    for (int32_t i = 0; i < half; ++i) {
        const int32_t j = n - 1 - i;
        const double b = win.b[i];
        const float uw = static_cast<float>((1.0 - windowFloor) * b + windowFloor);
        const float sw = static_cast<float>(0.96 * b + 0.04);
        const double du = uw;
        const double ds = sw;
        const double r = flooredReciprocal(du, reciprocalFloor);
        const float rf = static_cast<float>(r);
        const float floorValue = static_cast<float>(1.0 / r);
        const float ratio = static_cast<float>(static_cast<double>(win.a[i]) / du * win.gain);
        const float clamped = std::max(uw, 1e-10f);
        const float inverse = static_cast<float>(1.0 / static_cast<double>(clamped));
        const float smoothClamped = std::max(sw, 1e-10f);
        for (const int32_t pos : {i, j}) {
            t->reciprocalPairs[2 * pos] = t->reciprocalPairs[2 * pos + 1] = rf;
            t->floorPairs[2 * pos] = t->floorPairs[2 * pos + 1] = floorValue;
            t->windowPairs[2 * pos] = t->windowPairs[2 * pos + 1] = uw;
            t->synthesisWindow[pos] = uw;
            t->analysisRatio[pos] = ratio;
            t->reciprocal[pos] = rf;
            t->reciprocalT[pos] = static_cast<float>(flooredReciprocal(du, floors.reciprocalT));
            t->windowToSmooth[pos] = static_cast<float>(du / ds);
            t->smoothToWindow[pos] = static_cast<float>(ds / du);
            t->floorWindow[pos] = floorValue;
            t->inverseWindow[pos] = inverse;
            t->inverseWindowSoft[pos] = static_cast<float>(1.0 / (0.9999 * du + 0.0001));
            t->edgedWindow[pos] = uw;
            t->edgedInverseWindow[pos] = inverse;
            t->smoothWindow[pos] = sw;
            t->clampedWindow[pos] = clamped;
            t->smoothReciprocal[pos] = static_cast<float>(flooredReciprocal(ds, reciprocalFloor));
            t->smoothReciprocalO[pos] = static_cast<float>(flooredReciprocal(ds, floors.smoothReciprocalO));
            t->inverseSmooth[pos] = static_cast<float>(1.0 / static_cast<double>(smoothClamped));
        }
        t->reciprocalMixed[i] = rf;
        t->reciprocalMixed[j] = static_cast<float>(flooredReciprocal(du, floors.mixed));
        t->fadeOutWeight[i] = 1.0f;
        const float fade = uw / ((1.0f - floors.fadeOut) * uw + floors.fadeOut);
        t->fadeOutWeight[j] = fade;
        mirrorSquares += static_cast<double>(fade) * static_cast<double>(fade);
    }
    t->fadeOutRms[0] = static_cast<float>(std::sqrt((half + mirrorSquares) / n));
    t->fadeOutRms[1] = static_cast<float>(std::sqrt(mirrorSquares / half));

    releaseWindows(spec.scratchPool);
    t->windowSum = windowSumOf(t->synthesisWindow, n);

    // Crossfade the edges of the edged tables towards their mid-frame values.
    const CrossfadeShape& shape = crossfadeShape(spec.fftOrder, flag);
    if (shape.length != t->crossfadeLength || shape.plateau != t->crossfadePlateau) {
        for (int32_t k = 0; k < shape.length; ++k) {
            const double c = std::clamp((k - shape.plateau) * shape.step, 0.0, 1.0);
            t->crossfade[k] = static_cast<float>((1.0 + std::cos(std::numbers::pi * c)) / 2.0);
        }
        t->crossfadeLength = shape.length;
        t->crossfadePlateau = shape.plateau;
    }
    const int32_t edge = std::min(shape.length, half);  // stay inside the frame
    for (float* x : {t->edgedWindow, t->edgedInverseWindow}) {
        for (int32_t k = 0; k < edge; ++k) {
            const float cf = t->crossfade[k];
            x[k] = cf * x[k + half] + (1.0f - cf) * x[k];
            x[n - 1 - k] = cf * x[half - 1 - k] + (1.0f - cf) * x[n - 1 - k];
        }
    }

    for (int32_t i = 0; i < n; ++i) {
        const bool trimmed = i < kTrimmedEdge || i >= n - kTrimmedEdge;
        t->trimmedReciprocal[i] = trimmed ? 0.0f : t->reciprocal[i];
    }

    buildTailTables({t->tailInverseSoft, t->tailInverse, t->tailInverseFloor}, t->synthesisWindow,
                    t->analysisRatio, spec, reciprocalFloor, windowFloor);
}

void AnalysisTables::rebuild(CompactAnalysisTables* t, const AnalysisTableSpec& spec, uint8_t flag)
{
    const double reciprocalFloor = kCompactFloor[orderIndex(spec.fftOrder)];
    const std::optional<Windows> windows = startRebuild(t, spec, flag, reciprocalFloor);
    if (!windows) return;
    const Windows& win = *windows;
    const double windowFloor = win.floor;
    const int32_t n = spec.frameLength;
    for (int32_t i = 0; i < n / 2; ++i) {
        const double b = win.b[i];
        const float uw = static_cast<float>((1.0 - windowFloor) * b + windowFloor);
        const double du = uw;
        const float rf = static_cast<float>(flooredReciprocal(du, reciprocalFloor));
        const float ratio = static_cast<float>(static_cast<double>(win.a[i]) / du * win.gain);
        for (const int32_t pos : {i, n - 1 - i}) {
            t->synthesisWindow[pos] = uw;
            t->analysisRatio[pos] = ratio;
            t->reciprocal[pos] = rf;
        }
    }
    releaseWindows(spec.scratchPool);
    t->windowSum = windowSumOf(t->synthesisWindow, n);
    buildTailTables({t->tailInverseSoft, nullptr, nullptr}, t->synthesisWindow, t->analysisRatio, spec,
                    reciprocalFloor, windowFloor);
}

}  // namespace velorin
