#include "dsp/ParametricEq.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>

#include "core/AssertLog.h"
#include "core/RelaxedValue.h"

namespace velorin {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kGridPerLn = 32.89125f;  // grid points per natural-log unit of frequency
constexpr float kTopHz = 24000.0f;
constexpr float kBottomHz = 10.0f;
constexpr float kMinGainDb = 0.015f;
constexpr float kSampleStep = 0.09998999536f;  // resampling step in bin spacings
constexpr int kMaxSamplesPerBin = 64;          // about 21 are taken; bounds the loop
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

std::atomic<bool> silentCurveShortcut{true};

// Whether every sampled value of the curve is +0: each of its first `points`
// points has no bit set. A sample interpolates between two neighbouring
// points in that range (its position lies in 0 .. points - 1.01), so it is
// +0 + frac * (+0 - +0) = +0 with frac in [0, 1).
bool silentCurve(const float* curve, int32_t points)
{
    uint32_t bits = 0;
    for (int32_t k = 0; k < points; ++k) bits |= std::bit_cast<uint32_t>(curve[k]);
    return bits == 0;
}

// The bin spacings (Hz) for which every sample's weight is finite: the cosine's
// argument pi * (g - centre) / spacing stays finite for the largest bin
// centres of any FFT size. Each weight (1 + cos) / 2 is then in [0, 1], so a
// bin's weighted sum of +0 values is +0 and its average +0 / sumW is +0 (and
// the curve's first point, +0, where sumW is 0).
bool spacingKeepsWeightsFinite(float spacing)
{
    return spacing >= 1.0e-3f && spacing <= 1.0e7f;
}

}  // namespace

bool useSilentCurveShortcut(bool on)
{
    silentCurveShortcut.store(on, std::memory_order_relaxed);
    return on;
}

float peqSlopeLimitDb(int32_t fftSize)
{
    return 2.0f * (1.0f + (4096.0f / static_cast<float>(fftSize) - 1.0f) / 8.0f);
}

ParametricEq& ParametricEq::operator=(const ParametricEq& other)
{
    if (this == &other) return *this;
    std::memcpy(curve_, other.curve_, sizeof(curve_));
    copyCurveState(other);
    generation_ = other.generation_;
    cachedEnabled_ = other.cachedEnabled_;
    cachedCounter_ = other.cachedCounter_;
    std::memcpy(cachedBandValues_, other.cachedBandValues_, sizeof(cachedBandValues_));
    cachedShape_ = other.cachedShape_;
    std::copy(std::begin(other.slots_), std::end(other.slots_), std::begin(slots_));
    ownSettings_ = other.ownSettings_;
    settings_ = other.settings_ == &other.ownSettings_ ? &ownSettings_ : other.settings_;
    return *this;
}

void ParametricEq::copyCurveState(const ParametricEq& other)
{
    changeCounter_ = readField(other.changeCounter_);
    carriedValue_ = other.carriedValue_;
    carriedFlag_ = other.carriedFlag_;
    pointCount_ = other.pointCount_;
    lowerLimitDb_ = readField(other.lowerLimitDb_);
    outputMode_ = other.outputMode_;
}

bool ParametricEq::tryTakeWriterTurn()
{
    uint32_t free = 0;
    return std::atomic_ref<uint32_t>(writerTurn_)
        .compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void ParametricEq::takeWriterTurn()
{
    // A lane holds the turn only for the stores of one curve.
    for (int spins = 0; !tryTakeWriterTurn(); ++spins) {
        if (spins >= 64) std::this_thread::yield();
    }
}

void ParametricEq::endWriterTurn()
{
    std::atomic_ref<uint32_t>(writerTurn_).store(0, std::memory_order_release);
}

void ParametricEq::takeOwnState(CurveState& out) const
{
    for (int i = 0; i < kPeqPoints; ++i) out.curve[i] = readField(curve_[i]);
    out.changeCounter = readField(changeCounter_);
    out.carriedValue = readField(carriedValue_);
    out.carriedFlag = readField(carriedFlag_);
    out.pointCount = readField(pointCount_);
    out.lowerLimitDb = readField(lowerLimitDb_);
    out.outputMode = readField(outputMode_);
}

namespace {

// One side of the curve state, stored or loaded field by field in atomic
// accesses (the other side of the hand-over may be at it): stores release,
// loads acquire, so a reader that sees any value of a write also sees the
// sequence that writer moved before it.
struct CurveSide {
    float* curve;
    int32_t* changeCounter;
    int32_t* carriedValue;
    uint8_t* carriedFlag;
    int32_t* pointCount;
    float* lowerLimitDb;
    int32_t* outputMode;
};

template <class T>
void storeReleased(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

template <class T>
T loadAcquired(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}

void storeSide(const CurveSide& side, const ParametricEq::CurveState& state)
{
    for (int i = 0; i < kPeqPoints; ++i) storeReleased(side.curve[i], state.curve[i]);
    storeReleased(*side.carriedValue, state.carriedValue);
    storeReleased(*side.carriedFlag, state.carriedFlag);
    storeReleased(*side.pointCount, state.pointCount);
    storeReleased(*side.lowerLimitDb, state.lowerLimitDb);
    storeReleased(*side.outputMode, state.outputMode);
    storeReleased(*side.changeCounter, state.changeCounter);
}

void loadSide(const CurveSide& side, ParametricEq::CurveState& out)
{
    for (int i = 0; i < kPeqPoints; ++i) out.curve[i] = loadAcquired(side.curve[i]);
    out.changeCounter = loadAcquired(*side.changeCounter);
    out.carriedValue = loadAcquired(*side.carriedValue);
    out.carriedFlag = loadAcquired(*side.carriedFlag);
    out.pointCount = loadAcquired(*side.pointCount);
    out.lowerLimitDb = loadAcquired(*side.lowerLimitDb);
    out.outputMode = loadAcquired(*side.outputMode);
}

CurveSide sideOf(ParametricEq::CurveState& state)
{
    return {state.curve,       &state.changeCounter, &state.carriedValue, &state.carriedFlag,
            &state.pointCount, &state.lowerLimitDb,  &state.outputMode};
}

constexpr int kReadTries = 8;

}  // namespace

void ParametricEq::publishCurveState(const CurveState& state, int32_t points)
{
    std::atomic_ref<uint32_t> sequence(curveSequence_);
    const uint32_t start = sequence.load(std::memory_order_relaxed);
    const CurveSide liveSide = {curve_,       &changeCounter_, &carriedValue_, &carriedFlag_,
                                &pointCount_, &lowerLimitDb_,  &outputMode_};
    CurveState written = state;
    // Points past `points` keep what the live side holds.
    for (int i = std::clamp(points, 0, kPeqPoints); i < kPeqPoints; ++i) written.curve[i] = curve_[i];

    // Readers to the spare: the state the last publication left there (or
    // the constructed one), older than the live side when that was
    // written directly since, but whole; its counter makes them redo it.
    sequence.store(start + 1, std::memory_order_release);
    storeSide(liveSide, written);
    // Readers back to the live side, then the spare catches up.
    sequence.store(start + 2, std::memory_order_release);
    storeSide(sideOf(spare_), written);
}

bool ParametricEq::readCurveState(CurveState& out) const
{
    std::atomic_ref<uint32_t> sequence(const_cast<uint32_t&>(curveSequence_));
    auto& self = const_cast<ParametricEq&>(*this);
    const CurveSide liveSide = {self.curve_,        &self.changeCounter_, &self.carriedValue_,
                                &self.carriedFlag_, &self.pointCount_,    &self.lowerLimitDb_,
                                &self.outputMode_};
    for (int t = 0; t < kReadTries; ++t) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        loadSide((before & 1) != 0 ? sideOf(self.spare_) : liveSide, out);
        if (sequence.load(std::memory_order_relaxed) == before) return true;
    }
    return false;
}

void ParametricEq::storeCurveFrom(const ParametricEq& other)
{
    // The source may itself be published by a lane: a consistent copy of it,
    // however long its writers take.
    CurveState source;
    while (!other.readCurveState(source)) std::this_thread::yield();
    takeWriterTurn();
    const int32_t points = std::clamp(pointCount_, 0, kPeqPoints);
    publishCurveState(source, points);
    endWriterTurn();
}

void ParametricEq::copyFrom(const ParametricEq& other)
{
    storeCurveFrom(other);
    settings_ = other.settings_;
}

void ParametricEq::copyWithBandSettings(const ParametricEq& other)
{
    copyFrom(other);
    if (other.settings_ == &other.ownSettings_) {
        // A pointer into the other's own band settings would outlive them.
        ownSettings_ = other.ownSettings_;
        settings_ = &ownSettings_;
    }
}

void ParametricEq::restartCurve()
{
    const int32_t count = std::clamp(pointCount_, 0, kPeqPoints);
    for (int32_t i = 0; i < count; ++i) curve_[i] = 0.0f;
    ++changeCounter_;
}

bool ParametricEq::setLowerLimitDb(float db)
{
    // The walkers set the limit while the lanes compute curves from it: the
    // limit and the moved counter are published together, and only on a
    // change.
    if (std::isnan(db) || db == readField(lowerLimitDb_)) return false;
    takeWriterTurn();
    CurveState state;
    takeOwnState(state);
    state.lowerLimitDb = db;
    state.changeCounter = state.changeCounter + 1;
    publishCurveState(state, kPeqPoints);
    endWriterTurn();
    return true;
}

bool ParametricEq::settingsChanged() const
{
    // Every lane that resamples this equaliser reads the caches while
    // another may be committing them: each field is taken whole.
    const PeqBandSettings& s = *settings_;
    if (s.enabled != readField(cachedEnabled_)) return true;
    if (!s.enabled) return false;
    if (readField(changeCounter_) != readField(cachedCounter_) || s.shape != readField(cachedShape_))
        return true;
    float values[kPeqBandValues];
    gatherBandValues(s, values);
    for (int i = 0; i < kPeqBandValues; ++i) {
        if (values[i] != readField(cachedBandValues_[i])) return true;
    }
    return false;
}

ParametricEq::SlotKey* ParametricEq::slotOf(int32_t slot)
{
    if (slot < 0 || slot >= kPeqSlots) {
        AssertLog(false, "ParametricEq: curve slot out of range");
        return nullptr;
    }
    return &slots_[slot];
}

bool ParametricEq::computeCurve(int32_t fftSize, float* output, int32_t slot, bool force, float sampleRate)
{
    SlotKey* key = slotOf(slot);
    return key != nullptr && compute(fftSize, output, *key, force, sampleRate, false, false);
}

bool ParametricEq::computeCurve(int32_t fftSize, float* output, SlotKey& key, bool force, float sampleRate)
{
    return compute(fftSize, output, key, force, sampleRate, false, false);
}

bool ParametricEq::computeCurveFloored(int32_t fftSize, float* output, bool floor, int32_t slot, bool force,
                                       float sampleRate)
{
    SlotKey* key = slotOf(slot);
    return key != nullptr && compute(fftSize, output, *key, force, sampleRate, true, floor);
}

bool ParametricEq::computeCurve16k(float* output, float sampleRate)
{
    return compute(k16kSize, output, slots_[k16kSlot], false, sampleRate, false, false);
}

bool ParametricEq::compute(int32_t fftSize, float* output, SlotKey& key, bool force, float sampleRate,
                           bool floored, bool floor)
{
    const bool changed = settingsChanged();
    CurveState state;
    if (changed && settings_->enabled) {
        // The band curve, published for this equaliser's other users. When a
        // walker is storing a curve meanwhile, this call resamples its own
        // band curve and the next call publishes it (the caches stay).
        float bandCurve[kPeqPoints];
        computeBandCurve(bandCurve);
        if (tryTakeWriterTurn()) {
            takeOwnState(state);
            std::memcpy(state.curve, bandCurve, sizeof(bandCurve));
            state.changeCounter = state.changeCounter + 1;
            publishCurveState(state, kPeqPoints);
            endWriterTurn();
            commitBandSettings(state.changeCounter);
        } else {
            if (!readCurveState(state)) return false;
            std::memcpy(state.curve, bandCurve, sizeof(bandCurve));
        }
    } else {
        if (changed) commitBandSettings(readField(changeCounter_));
        if (!changed && !force && key.fftSize == fftSize && key.sampleRate == sampleRate &&
            key.changeCounter == readField(changeCounter_) && key.owner == this &&
            key.generation == generation_)
            return false;
        if (!readCurveState(state)) return false;  // writers kept moving it: the previous bin curve stays
    }
    const int32_t counter = state.changeCounter;
    if (!changed && !force && key.fftSize == fftSize && key.sampleRate == sampleRate &&
        key.changeCounter == counter && key.owner == this && key.generation == generation_)
        return false;

    key.fftSize = fftSize;
    key.sampleRate = sampleRate;
    key.changeCounter = counter;
    key.owner = this;
    key.generation = generation_;
    resample(state, fftSize, output, sampleRate, floored, floor);
    return true;
}

void ParametricEq::commitBandSettings(int32_t counter)
{
    // Published field by field for the other lanes' settingsChanged: a lane
    // that reads a part-committed cache at worst finds it changed and
    // computes the curve again (the curve is published before this).
    const PeqBandSettings& s = *settings_;
    publishField(cachedEnabled_, s.enabled);
    publishField(cachedCounter_, counter);
    float values[kPeqBandValues];
    gatherBandValues(s, values);
    for (int i = 0; i < kPeqBandValues; ++i) publishField(cachedBandValues_[i], values[i]);
    publishField(cachedShape_, s.shape);
}

void ParametricEq::computeBandCurve(float* out) const
{
    const PeqBandSettings& s = *settings_;
    float sum[kPeqPoints] = {};
    for (int b = 0; b < kPeqBands; ++b) {
        const float g = s.gain[b];
        if (std::fabs(g) <= kMinGainDb) continue;
        // Frequencies below the grid count as its bottom, for the centre and
        // the band edges alike (a band far below it would get no width).
        const float f = std::max(s.frequency[b], kBottomHz);
        const float centre = static_cast<float>(kGridPerLn * std::log(static_cast<double>(f) / kTopHz) +
                                                kPeqPoints);
        if (b == kSecondLowShelf && s.shape != 0) break;
        const float q = b == kSecondLowShelf ? s.extraShelfFactor / 6.0f : s.q[b];
        const float sign = g >= 0.0f ? 1.0f : -1.0f;
        const float magnitude = std::fabs(g);

        if (s.shape != 0) {
            // Raised cosine: full gain at the centre, zero |G|/m points away.
            const float m = 3.0f / std::max(71.3638f / std::max(q, 1e-5f), 0.1f);
            for (int k = 0; k < kPeqPoints; ++k) {
                const float pos = static_cast<float>(k);
                float d = m * std::fabs(pos - centre);
                if ((b == kLowShelf && pos < centre) || (b == kHighShelf && pos > centre)) d = m;
                const float t = std::max(magnitude - d, 0.0f) / g;
                const float t4 = t * t * t * t;
                sum[k] += 0.5f * g * (1.0f - std::cos(kPi * t4));
            }
        } else {
            // Resonant: edges f/M and f*M, width D grid points.
            const float m = (static_cast<float>(std::sqrt(static_cast<double>(4.0f * q * q + 1.0f))) + 1.0f) /
                            (2.0f * q);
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
                if (x >= 1e-6f) p = std::pow(10.0f, -0.5006232f * x / std::sqrt(5.78404f / (x * x) + 3.0f));
                if ((b == kHighShelf && pos > centre) || (lowShelf && pos < centre)) p = 1.0f;
                sum[k] += g + sign * 8.685889f * std::log(h + (1.0f - h) * p);
            }
        }
    }
    std::memcpy(out, sum, sizeof(sum));
}

float ParametricEq::gridPosition(float frequency, int32_t pointCount)
{
    const float g = std::min(std::max(frequency, kBottomHz), kTopHz);
    const float pos = 0.12848146f * static_cast<float>(pointCount) * (std::log(g) - std::log(kBottomHz));
    return std::min(pos, static_cast<float>(pointCount) - 1.01f);
}

void ParametricEq::resample(const CurveState& state, int32_t fftSize, float* output, float sampleRate,
                            bool floored, bool floor)
{
    const float* curve = state.curve;
    int32_t half;
    float spacing;
    if (fftSize < 2) {
        half = 1;
        spacing = sampleRate / 2.0f;
    } else {
        half = fftSize / 2;
        spacing = sampleRate / static_cast<float>(fftSize);
    }
    const int32_t points = std::clamp(state.pointCount, 2, kPeqPoints);
    const float step = kSampleStep * spacing;
    const bool silent = silentCurveShortcut.load(std::memory_order_relaxed) &&
                        spacingKeepsWeightsFinite(spacing) && silentCurve(curve, points);

    if (silent) std::fill(output, output + half, 0.0f);
    for (int32_t i = 0; i < half && !silent; ++i) {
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
            if (f <= centre) lastAtCentre = s;
        }
        const float average = sumW != 0.0f ? sumWS / sumW : curve[0];
        float value = average;
        if (state.outputMode == -1)
            value = std::min(average, lastAtCentre);
        else if (state.outputMode == 1)
            value = std::max(average, lastAtCentre);
        output[i] = value;
    }

    if (floored && floor) {
        const float limitDb = state.lowerLimitDb;
        for (int32_t i = 0; i < half; ++i) output[i] = std::max(output[i], limitDb);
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
