// The band floors of a clip stage's ceiling rows: a floor per band from a
// low percentile of the row's values, limited from band to band, spread over
// the bins with a neighbourhood and a cap.
#include <algorithm>
#include <cmath>

#include "clipping/ClipStage.h"
#include "clipping/StageMath.h"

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
void countLevels(int32_t* histogram, const float* row, int32_t lo, int32_t hi, float g)
{
    int32_t part[4][kFloorLevels] = {};
    int32_t k = lo;
    for (; k + 3 <= hi; k += 4) {
        ++part[0][floorLevel(row[2 * k], g)];
        ++part[1][floorLevel(row[2 * k + 2], g)];
        ++part[2][floorLevel(row[2 * k + 4], g)];
        ++part[3][floorLevel(row[2 * k + 6], g)];
    }
    for (; k <= hi; ++k) ++part[0][floorLevel(row[2 * k], g)];
    for (int32_t level = 0; level < kFloorLevels; ++level)
        histogram[level] = part[0][level] + part[1][level] + part[2][level] + part[3][level];
}

// q and fs: the stage's parameters and rate; floors and histogram: its band
// floor rows.
void bandFloorShaping(const StageParameters& q, float fs, float* floors, int32_t* histogram,
                      const FloorNeighbourhood& shape, int32_t firstBandBin, int32_t bins, float* row,
                      float rampStep, float strength)
{
    const float s0 = q.floorStrengthSmall;
    const float s1 = q.floorStrengthLarge;
    float scale;
    float cap;
    if (q.stageMode == 0) {
        cap = q.floorCapFactor;
        if (bins == 512)
            scale = 8.0f * s0;
        else if (bins == 128)
            scale = 12.0f * s0;
        else if (bins >= 1024)
            scale = s1;
        else
            return;
    } else {
        if (bins == 512) {
            scale = 8.0f * s0;
            cap = std::sqrt(0.5f * s0);
        } else if (bins == 128) {
            scale = 12.0f * s0;
            cap = std::sqrt(s0);
        } else if (bins >= 2048) {
            scale = s1;
            cap = std::sqrt(0.5f * s1);
        } else {
            return;
        }
    }
    float a = strength * scale;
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
    if (!(a >= 0.01f)) return;

    // Band floors from a low percentile of each band.
    constexpr int32_t kMaxBands = 128;
    const int32_t w0 = firstBandBin / 4 + 1;
    int32_t bands = 0;
    for (int32_t start = firstBandBin; start <= bins && bands < kMaxBands; start += w0 + bands - 1) {
        const int32_t lo = 3 * start / 4;
        const int32_t hi = std::min(bins, 4 * start / 3);
        float g = 1.0f;
        for (int32_t k = lo; k <= hi; ++k) g = std::max(g, value(k));
        countLevels(histogram, row, lo, hi, g);
        const int32_t level = percentileLevel(histogram, 0.2f * static_cast<float>(hi - lo));
        const float p = level < 0 ? 0.0f : static_cast<float>(level) * g / 32.0f;
        floors[bands] = std::max(0.0f, p - 0.2f * q.floorOffsetScale * std::max(0.0f, g - 8.0f * p));
        ++bands;
    }
    if (bands == 0) return;
    const int32_t top = bands - 1;

    // Common floor of the bands above 1.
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

    // Downward limiting from the second qualifying band.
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

    // Low bands and isolated peaks.
    const float lowScale[3] = {0.25f, 0.5f, 0.75f};
    for (int32_t i = 0; i < std::min(3, bands); ++i) floors[i] *= lowScale[i];
    for (int32_t i = 1; i <= top - 1; ++i)
        floors[i] = std::min(floors[i], std::max(floors[i - 1], floors[i + 1]));

    // Bin pass: the first float takes the new value, the second keeps the old.
    const int32_t first = std::max(firstBandBin, shape.edge);
    const int32_t last = bins - shape.edge;
    const int32_t k12 = static_cast<int32_t>(static_cast<float>(bins) * 12000.0f / fs);
    const int32_t k56 = static_cast<int32_t>(static_cast<float>(bins) * 5600.0f / fs);
    int32_t band = 0;
    int32_t position = 0;
    int32_t width = w0;
    float ramp = 0.0f;
    for (int32_t k = first; k < last; ++k) {
        const float t = static_cast<float>(position) / static_cast<float>(width);
        const float floorK = a *
                             ((1.0f - t) * floors[std::min(band, top)] + t * floors[std::min(band + 1, top)]);
        const float old = row[2 * k + 1];
        float candidate = std::min(floorK, old);
        for (int32_t j = 1; j <= shape.radius; ++j) {
            const float neighbour = std::max(row[2 * (k - j) + 1], row[2 * (k + j) + 1]);
            candidate = std::max(candidate, shape.factors[j - 1] * std::min(floorK, neighbour));
        }
        ramp = std::min(1.0f, ramp + rampStep);
        float capShare;
        if (q.stageMode == 0) {
            const float span = static_cast<float>(k12 - k56);
            const float x = span != 0.0f ? static_cast<float>(k12 - k) / span : 0.0f;
            capShare = 1.0f - std::sqrt(std::clamp(x, 0.0f, 1.0f));
        } else {
            capShare = ramp;
        }
        row[2 * k] = std::min(std::max(old, ramp * candidate), old * (1.0f + cap * capShare));
        if (++position >= width) {
            position = 0;
            ++band;
            ++width;
        }
    }
    for (int32_t k = first; k < last; ++k) row[2 * k + 1] = row[2 * k];
}

}  // namespace

void ClipStage::applyBandFloor(int32_t firstBandBin, int32_t bins, float* row, float strength)
{
    bandFloorShaping(params, sampleRate, bandFloors, floorHistogram, kWideFloor, firstBandBin, bins, row,
                     0.05f, strength);
}

void ClipStage::applyBandFloorNarrow(int32_t firstBandBin, int32_t bins, int32_t, float* row, float rampStep,
                                     float strength)
{
    bandFloorShaping(params, sampleRate, bandFloors, floorHistogram, kNarrowFloor, firstBandBin, bins, row,
                     rampStep, strength);
}

}  // namespace velorin
