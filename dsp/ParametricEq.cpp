#include "dsp/ParametricEq.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "framework/base/AssertLog.h"
#include "framework/base/RelaxedValue.h"

namespace velorin {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kGridPerLn = 32.89125f;     // grid points per natural-log unit of frequency
constexpr float kTopHz = 24000.0f;
constexpr float kBottomHz = 10.0f;
constexpr float kMinGainDb = 0.015f;
constexpr float kSampleStep = 0.09998999536f;  // resampling step in bin spacings
constexpr int kMaxSamplesPerBin = 64;       // about 21 are taken; bounds the loop
constexpr int kLowShelf = 10;
constexpr int kHighShelf = 11;
constexpr int kSecondLowShelf = 12;
constexpr int32_t k16kSlot = 113;
constexpr int32_t k16kSize = 16384;

float clampTo(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

// The 40 band values in cache order: gains, frequencies, qs, extra shelf factor.
void gatherBandValues(const PeqBandSettings& s, float* values)
{
    std::memcpy(values, s.gain, sizeof(s.gain));
    std::memcpy(values + kPeqBands, s.frequency, sizeof(s.frequency));
    std::memcpy(values + 2 * kPeqBands, s.q, sizeof(s.q));
    values[3 * kPeqBands] = s.extraShelfFactor;
}

}  // namespace

float peqSlopeLimitDb(int32_t fftSize)
{
    return 2.0f * (1.0f + (4096.0f / static_cast<float>(fftSize) - 1.0f) / 8.0f);
}

ParametricEq& ParametricEq::operator=(const ParametricEq& other)
{
    if (this == &other)
        return *this;
    std::memcpy(curve, other.curve, sizeof(curve));
    copyCurveState(other);
    generation = other.generation;
    cachedEnabled = other.cachedEnabled;
    cachedCounter = other.cachedCounter;
    std::memcpy(cachedBandValues, other.cachedBandValues, sizeof(cachedBandValues));
    cachedShape = other.cachedShape;
    std::copy(std::begin(other.slots), std::end(other.slots), std::begin(slots));
    ownSettings = other.ownSettings;
    settings = other.settings == &other.ownSettings ? &ownSettings : other.settings;
    return *this;
}

void ParametricEq::copyCurveState(const ParametricEq& other)
{
    changeCounter = readField(other.changeCounter);
    carriedValue = other.carriedValue;
    carriedFlag = other.carriedFlag;
    pointCount = other.pointCount;
    lowerLimitDb = readField(other.lowerLimitDb);
    outputMode = other.outputMode;
}

void ParametricEq::copyFrom(const ParametricEq& other)
{
    const int32_t points = std::clamp(pointCount, 0, kPeqPoints);
    std::memcpy(curve, other.curve, sizeof(float) * points);
    copyCurveState(other);
    settings = other.settings;
}

bool ParametricEq::setLowerLimitDb(float db)
{
    // The walkers set the limit while the lanes compute curves from it: both
    // values are published, and only on a change.
    if (std::isnan(db) || db == readField(lowerLimitDb))
        return false;
    publishField(lowerLimitDb, db);
    publishField(changeCounter, readField(changeCounter) + 1);
    return true;
}

bool ParametricEq::settingsChanged() const
{
    const PeqBandSettings& s = *settings;
    if (s.enabled != cachedEnabled)
        return true;
    if (!s.enabled)
        return false;
    if (readField(changeCounter) != cachedCounter || s.shape != cachedShape)
        return true;
    float values[kPeqBandValues];
    gatherBandValues(s, values);
    for (int i = 0; i < kPeqBandValues; ++i) {
        if (values[i] != cachedBandValues[i])
            return true;
    }
    return false;
}

bool ParametricEq::computeCurve(int32_t fftSize, float* output, int32_t slot, bool force, float sampleRate)
{
    return compute(fftSize, output, slot, force, sampleRate, false, false);
}

bool ParametricEq::computeCurveFloored(int32_t fftSize, float* output, bool floor, int32_t slot, bool force,
                                       float sampleRate)
{
    return compute(fftSize, output, slot, force, sampleRate, true, floor);
}

bool ParametricEq::computeCurve16k(float* output, float sampleRate)
{
    return compute(k16kSize, output, k16kSlot, false, sampleRate, false, false);
}

bool ParametricEq::compute(int32_t fftSize, float* output, int32_t slot, bool force, float sampleRate,
                           bool floored, bool floor)
{
    if (slot < 0 || slot >= kPeqSlots) {
        AssertLog(false, "ParametricEq: curve slot out of range");
        return false;
    }
    const bool changed = settingsChanged();
    if (changed) {
        const PeqBandSettings& s = *settings;
        cachedEnabled = s.enabled;
        cachedCounter = readField(changeCounter);
        gatherBandValues(s, cachedBandValues);
        cachedShape = s.shape;
        if (s.enabled) {
            computeBandCurve();
            cachedCounter = cachedCounter + 1;
            publishField(changeCounter, cachedCounter);
        }
    }
    const int32_t counter = readField(changeCounter);
    SlotKey& key = slots[slot];
    if (!changed && !force && key.fftSize == fftSize && key.sampleRate == sampleRate
        && key.changeCounter == counter && key.owner == this && key.generation == generation)
        return false;

    key.fftSize = fftSize;
    key.sampleRate = sampleRate;
    key.changeCounter = counter;
    key.owner = this;
    key.generation = generation;
    resample(fftSize, output, sampleRate, floored, floor);
    return true;
}

void ParametricEq::computeBandCurve()
{
    const PeqBandSettings& s = *settings;
    float sum[kPeqPoints] = {};
    for (int b = 0; b < kPeqBands; ++b) {
        const float g = s.gain[b];
        if (std::fabs(g) <= kMinGainDb)
            continue;
        // Frequencies below the grid count as its bottom, for the centre and
        // the band edges alike (a band far below it would get no width).
        const float f = std::max(s.frequency[b], kBottomHz);
        const float centre =
            static_cast<float>(kGridPerLn * std::log(static_cast<double>(f) / kTopHz) + kPeqPoints);
        if (b == kSecondLowShelf && s.shape != 0)
            break;
        const float q = b == kSecondLowShelf ? s.extraShelfFactor / 6.0f : s.q[b];
        const float sign = g >= 0.0f ? 1.0f : -1.0f;
        const float magnitude = std::fabs(g);

        if (s.shape != 0) {
            // Raised cosine: full gain at the centre, zero |G|/m points away.
            const float m = 3.0f / std::max(71.3638f / std::max(q, 1e-5f), 0.1f);
            for (int k = 0; k < kPeqPoints; ++k) {
                const float pos = static_cast<float>(k);
                float d = m * std::fabs(pos - centre);
                if ((b == kLowShelf && pos < centre) || (b == kHighShelf && pos > centre))
                    d = m;
                const float t = std::max(magnitude - d, 0.0f) / g;
                const float t4 = t * t * t * t;
                sum[k] += 0.5f * g * (1.0f - std::cos(kPi * t4));
            }
        } else {
            // Resonant: edges f/M and f*M, width D grid points.
            const float m = (static_cast<float>(std::sqrt(static_cast<double>(4.0f * q * q + 1.0f))) + 1.0f)
                            / (2.0f * q);
            const float upper = std::log(std::max(f * m, kBottomHz) / kTopHz);
            const float lower = std::log(std::max(f / m, kBottomHz) / kTopHz);
            const float width = kGridPerLn * (upper - lower);
            const float h = std::pow(10.0f, -magnitude / 20.0f);
            const float a = std::min(0.5f, h);
            const float scale = (2.0f / width) * 0.70710677f * (1.0f - a) / (0.70710677f - a);
            const bool lowShelf = b == kLowShelf || b == kSecondLowShelf;
            for (int k = 0; k < kPeqPoints; ++k) {
                const float pos = static_cast<float>(k);
                const float x = scale * std::fabs(pos - centre);
                float p = 1.0f;
                if (x >= 1e-6f)
                    p = std::pow(10.0f, -0.5006232f * x / std::sqrt(5.78404f / (x * x) + 3.0f));
                if ((b == kHighShelf && pos > centre) || (lowShelf && pos < centre))
                    p = 1.0f;
                sum[k] += g + sign * 8.685889f * std::log(h + (1.0f - h) * p);
            }
        }
    }
    std::memcpy(curve, sum, sizeof(curve));
}

float ParametricEq::gridPosition(float frequency, int32_t pointCount)
{
    const float g = std::min(std::max(frequency, kBottomHz), kTopHz);
    const float pos = 0.12848146f * static_cast<float>(pointCount) * (std::log(g) - std::log(kBottomHz));
    return std::min(pos, static_cast<float>(pointCount) - 1.01f);
}

void ParametricEq::resample(int32_t fftSize, float* output, float sampleRate, bool floored, bool floor) const
{
    int32_t half;
    float spacing;
    if (fftSize < 2) {
        half = 1;
        spacing = sampleRate / 2.0f;
    } else {
        half = fftSize / 2;
        spacing = sampleRate / static_cast<float>(fftSize);
    }
    const int32_t points = std::clamp(pointCount, 2, kPeqPoints);
    const float step = kSampleStep * spacing;

    for (int32_t i = 0; i < half; ++i) {
        const float centre = static_cast<float>(i) * spacing;
        const float lower = static_cast<float>(std::max(i - 1, 0)) * spacing;
        const float upper = static_cast<float>(i + 1) * spacing;
        float sumW = 0.0f;
        float sumWS = 0.0f;
        float lastAtCentre = curve[0];
        float f = lower;
        for (int n = 0; f < upper && n < kMaxSamplesPerBin; ++n, f += step) {
            const float g = std::min(std::max(f, kBottomHz), kTopHz);
            const float pos = gridPosition(f, points);
            const int32_t j = static_cast<int32_t>(pos);
            const float frac = pos - static_cast<float>(j);
            const float s = curve[j] + frac * (curve[j + 1] - curve[j]);
            const float w = (1.0f + std::cos(kPi * (g - centre) / spacing)) / 2.0f;
            sumW += w;
            sumWS += w * s;
            if (f <= centre)
                lastAtCentre = s;
        }
        const float average = sumW != 0.0f ? sumWS / sumW : curve[0];
        float value = average;
        if (outputMode == -1)
            value = std::min(average, lastAtCentre);
        else if (outputMode == 1)
            value = std::max(average, lastAtCentre);
        output[i] = value;
    }

    if (floored && floor) {
        const float limitDb = readField(lowerLimitDb);
        for (int32_t i = 0; i < half; ++i)
            output[i] = std::max(output[i], limitDb);
    } else {
        const float limit = peqSlopeLimitDb(fftSize);
        for (int32_t i = half - 2; i >= 0; --i)
            output[i] = clampTo(output[i], output[i + 1] - limit, output[i + 1] + limit);
        for (int32_t i = 1; i < half; ++i)
            output[i] = clampTo(output[i], output[i - 1] - limit, output[i - 1] + limit);
    }
    output[half] = output[half - 1];
}

}  // namespace velorin
