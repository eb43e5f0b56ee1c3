// The band floors of a clip stage's ceiling rows: a floor per band from a
// low percentile of the row's values, limited from band to band, spread over
// the bins with a neighbourhood and a cap.
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "clipping/ClipStage.h"
#include "clipping/ClipWideLoops.h"
#include "clipping/StageMath.h"
#include "dsp/SseMath.h"

namespace velorin {

using namespace stagemath;

namespace {

struct FloorNeighbourhood {
    int32_t radius;
    float factors[3];
    int32_t edge;  // bins kept at each end
};

constexpr FloorNeighbourhood kWideFloor{3, {0.9238795f, 0.70710677f, 0.38268343f}, 8};
constexpr FloorNeighbourhood kNarrowFloor{1, {0.70710677f, 0.0f, 0.0f}, 2};

constexpr int32_t kFloorLevels = 33;

// The smallest level whose cumulative count reaches the target, -1 if none.
int32_t percentileLevel(int32_t* histogram, float target)
{
    int32_t cumulative = 0;
    for (int32_t level = 0; level < kFloorLevels; ++level) {
        cumulative += histogram[level];
        if (static_cast<float>(cumulative) >= target) return level;
    }
    return -1;
}

// The histogram level (0..32) of v against the band's largest value g;
// a negative or not-a-number value counts at level 0.
int32_t floorLevel(float v, float g)
{
    const float level = std::floor(v * 32.0f / g + 0.5f);
    if (!(level > 0.0f)) return 0;
    return level < 32.0f ? static_cast<int32_t>(level) : 32;
}

// The histogram of the levels of bins lo..hi (first floats of the row's
// pairs) against g. Four partial counts, so that neighbouring bins of
// one level do not wait on each other's increment; their sum is the count.
// The levels of four bins at once, as floorLevel takes them: t = v 32 / g
// + 0.5 by the same steps; floor(t) > 0 is t >= 1 and floor(t) < 32 is
// t < 32, where floor(t) is t truncated (a NaN fails both tests: level 0).
void countLevels(int32_t* histogram, const float* row, int32_t lo, int32_t hi, float g)
{
    // 16-bit partial counts (a band has fewer than 2^16 bins): the four rows
    // are cleared by a few register stores rather than a string store.
    static_assert(ClipperCore::kMaxBlock / 2 + 1 < 65536);
    alignas(16) uint16_t part[4][kFloorLevelRow];
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < kFloorLevelRow; c += 8)
            _mm_store_si128(reinterpret_cast<__m128i*>(&part[r][c]), _mm_setzero_si128());
    }
    int32_t k = lo;
    const __m128 scale = _mm_set1_ps(32.0f);
    const __m128 divisor = _mm_set1_ps(g);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i top = _mm_set1_epi32(32);
    if (wideClipLoopsRun()) k = countFloorLevelsEight(part, row, k, hi, g);
    for (; k + 3 <= hi; k += 4) {
        const __m128 v = _mm_shuffle_ps(_mm_loadu_ps(row + 2 * k), _mm_loadu_ps(row + 2 * k + 4),
                                        _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 t = _mm_add_ps(_mm_div_ps(_mm_mul_ps(v, scale), divisor), half);
        const __m128i below = _mm_castps_si128(_mm_cmplt_ps(t, scale));
        const __m128i truncated = _mm_cvttps_epi32(t);
        const __m128i level = _mm_or_si128(_mm_and_si128(below, truncated), _mm_andnot_si128(below, top));
        alignas(16) int32_t levels[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(levels),
                        _mm_and_si128(level, _mm_castps_si128(_mm_cmpge_ps(t, one))));
        ++part[0][levels[0]];
        ++part[1][levels[1]];
        ++part[2][levels[2]];
        ++part[3][levels[3]];
    }
    for (; k <= hi; ++k) ++part[0][floorLevel(row[2 * k], g)];
    for (int32_t level = 0; level < kFloorLevels; ++level)
        histogram[level] = static_cast<int32_t>(part[0][level]) + part[1][level] + part[2][level] +
                           part[3][level];
}

// The largest of 1 and the values of bins lo..hi (first floats of the
// row's pairs). A not-a-number value is passed over (as by std::max(g, v)),
// and every candidate is at least 1, so the maximum is the same in any
// order: four lanes, then the rest.
float bandPeak(const float* row, int32_t lo, int32_t hi)
{
    __m128 peaks = _mm_set1_ps(1.0f);
    int32_t k = lo;
    for (; k + 3 <= hi; k += 4) {
        const __m128 v = _mm_shuffle_ps(_mm_loadu_ps(row + 2 * k), _mm_loadu_ps(row + 2 * k + 4),
                                        _MM_SHUFFLE(2, 0, 2, 0));
        peaks = _mm_max_ps(v, peaks);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peaks);
    float g = std::max({lanes[0], lanes[1], lanes[2], lanes[3]});
    for (; k <= hi; ++k) g = std::max(g, row[2 * k]);
    return g;
}

// Read by every lane, set by tests between runs.
std::atomic<bool> floorBinTables{true};

// The table of the bin pass's range and settings: found among the stage's
// tables, else made (bin by bin, as the pass's counters step) in the next
// one in turn.
const FloorBinTable& floorBinTable(FloorBinTable* tables, int32_t* nextTable, int32_t first, int32_t last,
                                   int32_t firstWidth, int32_t k12, float span, float rampStep, bool mode0)
{
    const uint32_t spanBits = std::bit_cast<uint32_t>(span);
    const uint32_t rampStepBits = std::bit_cast<uint32_t>(rampStep);
    for (int32_t i = 0; i < kFloorTables; ++i) {
        const FloorBinTable& t = tables[i];
        if (t.first == first && t.last == last && t.firstWidth == firstWidth && t.k12 == k12 &&
            t.spanBits == spanBits && t.rampStepBits == rampStepBits && t.mode0 == mode0)
            return t;
    }
    FloorBinTable& t = tables[*nextTable];
    *nextTable = (*nextTable + 1) % kFloorTables;
    t.first = first;
    t.last = last;
    t.firstWidth = firstWidth;
    t.k12 = k12;
    t.spanBits = spanBits;
    t.rampStepBits = rampStepBits;
    t.mode0 = mode0;
    int32_t band = 0;
    int32_t position = 0;
    int32_t width = firstWidth;
    float ramp = 0.0f;
    for (int32_t k = first; k < last; ++k) {
        const int32_t i = k - first;
        t.place[i] = static_cast<float>(position) / static_cast<float>(width);
        t.band[i] = band;
        ramp = std::min(1.0f, ramp + rampStep);
        t.ramp[i] = ramp;
        if (mode0) {
            const float x = span != 0.0f ? static_cast<float>(k12 - k) / span : 0.0f;
            t.capShare[i] = 1.0f - std::sqrt(std::clamp(x, 0.0f, 1.0f));
        } else {
            t.capShare[i] = ramp;
        }
        if (++position >= width) {
            position = 0;
            ++band;
            ++width;
        }
    }
    return t;
}

// The bin pass with the table's values: the same steps as the pass below
// (four bins side by side, the rest one by one), the quotients, roots and
// counters read from the table.
void floorBinPassTabled(const FloorBinTable& table, const FloorNeighbourhood& shape, const float* floors,
                        int32_t top, float a, float cap, float* row)
{
    const int32_t first = table.first;
    const int32_t last = table.last;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(a);
    const __m128 caps = _mm_set1_ps(cap);
    auto odd = [row](int32_t k) {
        return _mm_shuffle_ps(_mm_loadu_ps(row + 2 * k), _mm_loadu_ps(row + 2 * k + 4),
                              _MM_SHUFFLE(3, 1, 3, 1));
    };
    auto lowFloor = [&](int32_t band) { return floors[std::min(band, top)]; };
    auto highFloor = [&](int32_t band) { return floors[std::min(band + 1, top)]; };
    int32_t k = first;
    for (; k + 4 <= last; k += 4) {
        const int32_t i = k - first;
        const int32_t* bands = table.band + i;
        __m128 below;
        __m128 above;
        if (bands[0] == bands[3]) {
            below = _mm_set1_ps(lowFloor(bands[0]));
            above = _mm_set1_ps(highFloor(bands[0]));
        } else {
            below = _mm_setr_ps(lowFloor(bands[0]), lowFloor(bands[1]), lowFloor(bands[2]),
                                lowFloor(bands[3]));
            above = _mm_setr_ps(highFloor(bands[0]), highFloor(bands[1]), highFloor(bands[2]),
                                highFloor(bands[3]));
        }
        const __m128 t = _mm_load_ps(table.place + i);
        const __m128 floorK = _mm_mul_ps(
            scale, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, t), below), _mm_mul_ps(t, above)));
        const __m128 old = odd(k);
        __m128 candidate = _mm_min_ps(old, floorK);
        for (int32_t j = 1; j <= shape.radius; ++j) {
            const __m128 neighbour = _mm_max_ps(odd(k + j), odd(k - j));
            candidate = _mm_max_ps(
                _mm_mul_ps(_mm_set1_ps(shape.factors[j - 1]), _mm_min_ps(neighbour, floorK)), candidate);
        }
        const __m128 r = _mm_load_ps(table.ramp + i);
        const __m128 capShare = _mm_load_ps(table.capShare + i);
        const __m128 raised = _mm_max_ps(_mm_mul_ps(r, candidate), old);
        const __m128 capped = _mm_mul_ps(old, _mm_add_ps(one, _mm_mul_ps(caps, capShare)));
        const __m128 result = _mm_min_ps(capped, raised);
        _mm_storeu_ps(row + 2 * k, _mm_unpacklo_ps(result, old));
        _mm_storeu_ps(row + 2 * k + 4, _mm_unpackhi_ps(result, old));
    }
    for (; k < last; ++k) {
        const int32_t i = k - first;
        const float t = table.place[i];
        const int32_t band = table.band[i];
        const float floorK = a * ((1.0f - t) * lowFloor(band) + t * highFloor(band));
        const float old = row[2 * k + 1];
        float candidate = std::min(floorK, old);
        for (int32_t j = 1; j <= shape.radius; ++j) {
            const float neighbour = std::max(row[2 * (k - j) + 1], row[2 * (k + j) + 1]);
            candidate = std::max(candidate, shape.factors[j - 1] * std::min(floorK, neighbour));
        }
        row[2 * k] = std::min(std::max(old, table.ramp[i] * candidate),
                              old * (1.0f + cap * table.capShare[i]));
    }
}

// Both floats of the pairs first .. last - 1 take the first's value, four
// pairs a step.
void copyFirstFloats(float* row, int32_t first, int32_t last)
{
    int32_t k = first;
    for (; k + 4 <= last; k += 4) {
        const __m128 lo = _mm_loadu_ps(row + 2 * k);
        const __m128 hi = _mm_loadu_ps(row + 2 * k + 4);
        _mm_storeu_ps(row + 2 * k, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 2, 0, 0)));
        _mm_storeu_ps(row + 2 * k + 4, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(2, 2, 0, 0)));
    }
    for (; k < last; ++k) row[2 * k + 1] = row[2 * k];
}

// The floor scale and cap for the stage's mode and the row's bin count;
// false for a count that takes no floor.
bool floorScaleAndCap(const StageParameters& q, int32_t bins, float* scale, float* cap)
{
    const float s0 = q.floorStrengthSmall;
    const float s1 = q.floorStrengthLarge;
    if (q.stageMode == 0) {
        *cap = q.floorCapFactor;
        if (bins == 512)
            *scale = 8.0f * s0;
        else if (bins == 128)
            *scale = 12.0f * s0;
        else if (bins >= 1024)
            *scale = s1;
        else
            return false;
    } else {
        if (bins == 512) {
            *scale = 8.0f * s0;
            *cap = std::sqrt(0.5f * s0);
        } else if (bins == 128) {
            *scale = 12.0f * s0;
            *cap = std::sqrt(s0);
        } else if (bins >= 2048) {
            *scale = s1;
            *cap = std::sqrt(0.5f * s1);
        } else {
            return false;
        }
    }
    return true;
}

// The floor amount a, lessened where the mean of the bins from 8 kHz up
// (first floats of the row's pairs) is at most 10000.
float floorAmount(const float* row, int32_t bins, float fs, float a)
{
    auto value = [row](int32_t k) { return row[2 * k]; };
    if (a != 0.0f) {
        const int32_t k8 = roundUp8(
            static_cast<int32_t>(8000.0f / std::max(fs, 8000.0f) * static_cast<float>(bins)));
        if (k8 < bins) {
            float sum = 0.0f;
            for (int32_t k = k8; k < bins; ++k) sum += value(k);
            const float mean = sum / static_cast<float>(bins - k8);
            if (mean <= 10000.0f) a *= std::max(0.0f, mean * 0.0002f - 1.0f);
        }
    }
    return a;
}

// Band floors from a low percentile of each band: the bands start at
// firstBandBin, the first w0 bins apart, each step one bin longer than
// the last. The count of bands.
int32_t measureBandFloors(const StageParameters& q, const float* row, int32_t firstBandBin, int32_t w0,
                          int32_t bins, float* floors, int32_t* histogram)
{
    constexpr int32_t kMaxBands = 128;
    int32_t bands = 0;
    for (int32_t start = firstBandBin; start <= bins && bands < kMaxBands; start += w0 + bands - 1) {
        const int32_t lo = 3 * start / 4;
        const int32_t hi = std::min(bins, 4 * start / 3);
        const float g = bandPeak(row, lo, hi);
        countLevels(histogram, row, lo, hi, g);
        const int32_t level = percentileLevel(histogram, 0.2f * static_cast<float>(hi - lo));
        const float p = level < 0 ? 0.0f : static_cast<float>(level) * g / 32.0f;
        floors[bands] = std::max(0.0f, p - 0.2f * q.floorOffsetScale * std::max(0.0f, g - 8.0f * p));
        ++bands;
    }
    return bands;
}

// Common floor of the bands above 1: their median level against the
// highest of them, 0 if there is none.
float commonFloor(const float* floors, int32_t bands, int32_t* histogram)
{
    int32_t above = 0;
    float highest = 0.0f;
    for (int32_t i = 0; i < bands; ++i) {
        if (floors[i] > 1.0f) {
            ++above;
            highest = std::max(highest, floors[i]);
        }
    }
    float common = 0.0f;
    if (highest > 0.0f) {
        std::fill(histogram, histogram + kFloorLevels, 0);
        for (int32_t i = 0; i < bands; ++i) {
            if (floors[i] > 1.0f) ++histogram[floorLevel(floors[i], highest)];
        }
        const int32_t level = percentileLevel(histogram, 0.5f * static_cast<float>(above));
        common = level < 0 ? 0.0f : static_cast<float>(level) * highest / 32.0f;
    }
    return common;
}

// Downward limiting from the second qualifying band (from the top one
// down), never below the common floor.
void limitDownward(float* floors, int32_t top, float common)
{
    int32_t qualifying = 0;
    bool limiting = false;
    float o = 0.0f;
    for (int32_t i = top; i >= 0; --i) {
        const bool low = i <= 3 && i < top;
        if (low) floors[i] = std::min(floors[i], 1.25f * floors[i + 1]);
        if (!limiting) {
            if (floors[i] > 1.0f && ++qualifying == 2) {
                limiting = true;
                if (low) {
                    o = 1.25f * floors[i + 1];
                    floors[i] = std::min(floors[i], o);
                    o = std::max(common, floors[i]);
                } else {
                    o = std::max(floors[i], common);
                }
            }
            continue;
        }
        floors[i] = std::min(floors[i], o);
        o = std::max(common, floors[i]);
    }
}

// Low bands scaled down, isolated peaks cut to the higher neighbour.
void softenLowBandsAndPeaks(float* floors, int32_t bands, int32_t top)
{
    const float lowScale[3] = {0.25f, 0.5f, 0.75f};
    for (int32_t i = 0; i < std::min(3, bands); ++i) floors[i] *= lowScale[i];
    for (int32_t i = 1; i <= top - 1; ++i)
        floors[i] = std::min(floors[i], std::max(floors[i - 1], floors[i + 1]));
}

// The values the bin pass shares over its bins.
struct FloorBinPass {
    const FloorNeighbourhood& shape;
    const float* floors;
    int32_t top;
    float a;
    float cap;
    float rampStep;
    int32_t k12;
    float span;
    bool mode0;
    float* row;
};

// The bin pass's counters, stepped bin by bin: the bin's place in its band,
// the band and its width, and the ramp.
struct FloorBinCounters {
    int32_t band = 0;
    int32_t position = 0;
    int32_t width;
    float ramp = 0.0f;

    void nextBand()
    {
        position = 0;
        ++band;
        ++width;
    }
};

// The counters' values for four bins side by side.
struct FloorBinLanes {
    __m128 positions;
    __m128 widths;
    __m128 below;
    __m128 above;
    __m128 ramps;
};

// All four bins in one band: the counters' values side by side. The ramp
// once at 1 stays there when rampHolds (1 + a step that is not negative
// is at least 1, or not a number, and the minimum with 1 is then 1).
FloorBinLanes oneBandLanes(const FloorBinPass& p, FloorBinCounters& c, bool rampHolds)
{
    const __m128i laneSteps = _mm_setr_epi32(0, 1, 2, 3);
    FloorBinLanes lanes;
    lanes.positions = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(c.position), laneSteps));
    lanes.widths = _mm_set1_ps(static_cast<float>(c.width));
    lanes.below = _mm_set1_ps(p.floors[std::min(c.band, p.top)]);
    lanes.above = _mm_set1_ps(p.floors[std::min(c.band + 1, p.top)]);
    if (c.ramp == 1.0f && rampHolds) {
        lanes.ramps = _mm_set1_ps(1.0f);
    } else {
        alignas(16) float rampLanes[4];
        for (float& lane : rampLanes) {
            c.ramp = std::min(1.0f, c.ramp + p.rampStep);
            lane = c.ramp;
        }
        lanes.ramps = _mm_load_ps(rampLanes);
    }
    c.position += 4;
    if (c.position >= c.width) c.nextBand();
    return lanes;
}

// Four bins across a band's end: the counters stepped lane by lane.
FloorBinLanes laneByLaneLanes(const FloorBinPass& p, FloorBinCounters& c)
{
    alignas(16) float positionLanes[4];
    alignas(16) float widthLanes[4];
    alignas(16) float belowLanes[4];
    alignas(16) float aboveLanes[4];
    alignas(16) float rampLanes[4];
    for (int32_t l = 0; l < 4; ++l) {
        positionLanes[l] = static_cast<float>(c.position);
        widthLanes[l] = static_cast<float>(c.width);
        belowLanes[l] = p.floors[std::min(c.band, p.top)];
        aboveLanes[l] = p.floors[std::min(c.band + 1, p.top)];
        c.ramp = std::min(1.0f, c.ramp + p.rampStep);
        rampLanes[l] = c.ramp;
        if (++c.position >= c.width) c.nextBand();
    }
    FloorBinLanes lanes;
    lanes.positions = _mm_load_ps(positionLanes);
    lanes.widths = _mm_load_ps(widthLanes);
    lanes.below = _mm_load_ps(belowLanes);
    lanes.above = _mm_load_ps(aboveLanes);
    lanes.ramps = _mm_load_ps(rampLanes);
    return lanes;
}

// Bins k .. k + 3 by the steps of the one-bin form below (std::min(a, b)
// is _mm_min_ps(b, a) and std::max(a, b) is _mm_max_ps(b, a), not-a-number
// operands included). The bins read only the second floats of the pairs,
// which the pass leaves as they are.
void shapeFourBins(const FloorBinPass& p, int32_t k, const FloorBinLanes& lanes)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    float* row = p.row;
    auto odd = [row](int32_t k) {
        return _mm_shuffle_ps(_mm_loadu_ps(row + 2 * k), _mm_loadu_ps(row + 2 * k + 4),
                              _MM_SHUFFLE(3, 1, 3, 1));
    };
    const __m128 t = _mm_div_ps(lanes.positions, lanes.widths);
    const __m128 floorK = _mm_mul_ps(_mm_set1_ps(p.a), _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, t), lanes.below),
                                                                  _mm_mul_ps(t, lanes.above)));
    const __m128 old = odd(k);
    __m128 candidate = _mm_min_ps(old, floorK);
    for (int32_t j = 1; j <= p.shape.radius; ++j) {
        const __m128 neighbour = _mm_max_ps(odd(k + j), odd(k - j));
        candidate = _mm_max_ps(_mm_mul_ps(_mm_set1_ps(p.shape.factors[j - 1]), _mm_min_ps(neighbour, floorK)),
                               candidate);
    }
    const __m128 r = lanes.ramps;
    __m128 capShare = r;
    if (p.mode0) {
        __m128 x = zero;
        if (p.span != 0.0f) {
            const __m128 bin = _mm_cvtepi32_ps(
                _mm_setr_epi32(p.k12 - k, p.k12 - k - 1, p.k12 - k - 2, p.k12 - k - 3));
            x = _mm_div_ps(bin, _mm_set1_ps(p.span));
        }
        const __m128 clamped = lanesSelect(_mm_cmplt_ps(x, zero), zero,
                                           lanesSelect(_mm_cmplt_ps(one, x), one, x));
        capShare = _mm_sub_ps(one, _mm_sqrt_ps(clamped));
    }
    const __m128 raised = _mm_max_ps(_mm_mul_ps(r, candidate), old);
    const __m128 capped = _mm_mul_ps(old, _mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(p.cap), capShare)));
    const __m128 result = _mm_min_ps(capped, raised);
    _mm_storeu_ps(row + 2 * k, _mm_unpacklo_ps(result, old));
    _mm_storeu_ps(row + 2 * k + 4, _mm_unpackhi_ps(result, old));
}

// Bin k alone; the counters step past it.
void shapeOneBin(const FloorBinPass& p, int32_t k, FloorBinCounters& c)
{
    const float* floors = p.floors;
    float* row = p.row;
    const float t = static_cast<float>(c.position) / static_cast<float>(c.width);
    const float floorK = p.a * ((1.0f - t) * floors[std::min(c.band, p.top)] +
                                t * floors[std::min(c.band + 1, p.top)]);
    const float old = row[2 * k + 1];
    float candidate = std::min(floorK, old);
    for (int32_t j = 1; j <= p.shape.radius; ++j) {
        const float neighbour = std::max(row[2 * (k - j) + 1], row[2 * (k + j) + 1]);
        candidate = std::max(candidate, p.shape.factors[j - 1] * std::min(floorK, neighbour));
    }
    c.ramp = std::min(1.0f, c.ramp + p.rampStep);
    float capShare;
    if (p.mode0) {
        const float x = p.span != 0.0f ? static_cast<float>(p.k12 - k) / p.span : 0.0f;
        capShare = 1.0f - std::sqrt(std::clamp(x, 0.0f, 1.0f));
    } else {
        capShare = c.ramp;
    }
    row[2 * k] = std::min(std::max(old, c.ramp * candidate), old * (1.0f + p.cap * capShare));
    if (++c.position >= c.width) c.nextBand();
}

// The bin pass over bins first .. last - 1 with its counters stepped bin by
// bin from the first band, w0 bins wide: four bins side by side, then the
// rest one by one. The first float of each pair takes the new value.
void floorBinPassCounted(const FloorBinPass& p, int32_t first, int32_t last, int32_t w0)
{
    FloorBinCounters c;
    c.width = w0;
    const bool rampHolds = !(p.rampStep < 0.0f);
    int32_t k = first;
    for (; k + 4 <= last; k += 4) {
        const FloorBinLanes lanes = c.position + 3 < c.width ? oneBandLanes(p, c, rampHolds)
                                                             : laneByLaneLanes(p, c);
        shapeFourBins(p, k, lanes);
    }
    for (; k < last; ++k) shapeOneBin(p, k, c);
}

// q and fs: the stage's parameters and rate; floors and histogram: its band
// floor rows; tables and nextTable: its bin pass tables and the next one to
// make.
void bandFloorShaping(const StageParameters& q, float fs, float* floors, int32_t* histogram,
                      FloorBinTable* tables, int32_t* nextTable, const FloorNeighbourhood& shape,
                      int32_t firstBandBin, int32_t bins, float* row, float rampStep, float strength)
{
    float scale;
    float cap;
    if (!floorScaleAndCap(q, bins, &scale, &cap)) return;
    const float a = floorAmount(row, bins, fs, strength * scale);
    if (!(a >= 0.01f)) return;

    const int32_t w0 = firstBandBin / 4 + 1;
    const int32_t bands = measureBandFloors(q, row, firstBandBin, w0, bins, floors, histogram);
    if (bands == 0) return;
    const int32_t top = bands - 1;
    limitDownward(floors, top, commonFloor(floors, bands, histogram));
    softenLowBandsAndPeaks(floors, bands, top);

    // Bin pass: the first float takes the new value, the second keeps the old.
    const int32_t first = std::max(firstBandBin, shape.edge);
    const int32_t last = bins - shape.edge;
    const int32_t k12 = static_cast<int32_t>(static_cast<float>(bins) * 12000.0f / fs);
    const int32_t k56 = static_cast<int32_t>(static_cast<float>(bins) * 5600.0f / fs);
    const bool mode0 = q.stageMode == 0;
    const float span = static_cast<float>(k12 - k56);
    if (floorBinTables && first < last && last - first <= kFloorTableBins) {
        const FloorBinTable& table = floorBinTable(tables, nextTable, first, last, w0, k12, span, rampStep,
                                                   mode0);
        floorBinPassTabled(table, shape, floors, top, a, cap, row);
    } else {
        floorBinPassCounted({shape, floors, top, a, cap, rampStep, k12, span, mode0, row}, first, last, w0);
    }
    copyFirstFloats(row, first, last);
}

}  // namespace

bool ClipStage::useFloorBinTables(bool on)
{
    floorBinTables = on;
    return on;
}

void ClipStage::applyBandFloor(int32_t firstBandBin, int32_t bins, float* row, float strength)
{
    bandFloorShaping(params(), sampleRate(), bandFloors, floorHistogram, floorTables, &nextFloorTable,
                     kWideFloor, firstBandBin, bins, row, 0.05f, strength);
}

void ClipStage::applyBandFloorNarrow(int32_t firstBandBin, int32_t bins, int32_t, float* row, float rampStep,
                                     float strength)
{
    bandFloorShaping(params(), sampleRate(), bandFloors, floorHistogram, floorTables, &nextFloorTable,
                     kNarrowFloor, firstBandBin, bins, row, rampStep, strength);
}

}  // namespace velorin
