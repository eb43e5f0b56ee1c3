#include "dsp/EmphasisResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "core/AssertLog.h"
#include "core/FftSpecs.h"
#include "core/RelaxedValue.h"
#include "dsp/FftWorkMemory.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

struct CurvePoint {
    float hz;
    float value;
};

// Bass roll-off of the hearing weighting.
constexpr CurvePoint kBassCurve[] = {
    {0.0f, 0.02f},   {10.0f, 0.063f}, {20.0f, 0.224f},  {30.0f, 0.4f},    {40.0f, 0.53f}, {50.0f, 0.631f},
    {60.0f, 0.724f}, {80.0f, 0.794f}, {100.0f, 0.861f}, {200.0f, 0.966f}, {300.0f, 1.0f},
};

// Presence rise of the hearing weighting.
constexpr CurvePoint kPresenceCurve[] = {
    {400.0f, 1.0f},   {500.0f, 1.03f},  {750.0f, 1.1f},   {1000.0f, 1.23f},
    {1500.0f, 1.35f}, {2000.0f, 1.43f}, {3000.0f, 1.51f}, {4000.0f, 1.57f},
};

template <size_t n>
float interpolateCurve(const CurvePoint (&points)[n], float hz)
{
    if (hz < points[0].hz) return points[0].value;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (hz >= points[i].hz && hz < points[i + 1].hz)
            return points[i].value + (hz - points[i].hz) / (points[i + 1].hz - points[i].hz) *
                                         (points[i + 1].value - points[i].value);
    }
    return points[n - 1].value;
}

// Time-constant terms: a = (2 pi tau1)^2, b = (2 pi tau2)^2, RC corner.
constexpr float k50usA = 9.869605e-08f;
constexpr float k75usA = 2.2206612e-07f;
constexpr float kNrscB = 1.3210965e-08f;
constexpr float kNoEmphasisA = 1e-17f;
constexpr float k50usCornerHz = 3183.0986f;
constexpr float k75usCornerHz = 2122.066f;
constexpr float kCornerTimesTau = 159154.94f;  // Hz * us
constexpr double kTwoPiPerUs = 6.283185527938773e-6;

int32_t orderOf(int32_t size)
{
    int32_t order = 0;
    while ((1 << order) < size) ++order;
    return order;
}

}  // namespace

float hearingBassCurve(float hz)
{
    return interpolateCurve(kBassCurve, hz);
}

float hearingPresenceCurve(float hz)
{
    return interpolateCurve(kPresenceCurve, hz);
}

EmphasisResponse::EmphasisResponse(bool preEmphasisIn, EmphasisSettings* settingsIn, float* rcStorage,
                                   int32_t rcCapacityIn, int32_t rcOversamplingIn, int32_t maxRcOrderIn)
    : EmphasisResponse(preEmphasisIn, settingsIn, rcStorage, rcCapacityIn, rcOversamplingIn, maxRcOrderIn,
                       OnZeroedStorage())
{
    std::memset(response_, 0, sizeof response_);
    std::memset(eqCurve_, 0, sizeof eqCurve_);
}

EmphasisResponse::EmphasisResponse(bool preEmphasisIn, EmphasisSettings* settingsIn, float* rcStorage,
                                   int32_t rcCapacityIn, int32_t rcOversamplingIn, int32_t maxRcOrderIn,
                                   OnZeroedStorage)
    : rcResponse_(rcStorage)
    , rcCapacity_(rcCapacityIn)
    , rcOversampling_(rcOversamplingIn)
    , maxRcOrder_(maxRcOrderIn)
    , settings_(settingsIn)
{
    setSampleRate(0.0f);
    setOverlapShift(0);
    preEmphasis_ = preEmphasisIn;
    setFftOrder(11);
    EmphasisResponse::reset();
    cache_ = ResponseCache();
    hearingWeighting_ = false;
    trebleCurve_ = bassCurve_ = limitToUnity_ = weightDeemphasis_ = false;
    rcActive_ = false;
}

EmphasisResponse::~EmphasisResponse() = default;

bool EmphasisResponse::prepare(const BlockSpec&)
{
    return true;
}

namespace {

// The channel x through the response: with a row for the spectrum, the
// forward runs out of place into it (no staging copy in the kit), the
// response's pass takes the inverse's 1/n (the kit's product, value by
// value) and the scaled inverse writes x; without one, in place.
void filterChannel(const EmphasisResponse& filter, float* x, float* row, const FkFftSpec32* spec,
                   uint8_t* work)
{
    const int32_t n = filter.fftSize();
    const int32_t half = n / 2;
    float* const spectrum = row ? row : x;
    const float scale = row ? fkFftInvScale32(spec) : 1.0f;
    fkFftFwdRToCCS32(x, spectrum, spec, work);
    const auto pass = [&](auto scaled) {
        for (int32_t k = 0; k <= half; ++k) {
            const float r = filter.response()[k];
            float re = spectrum[2 * k] * r;
            float im = spectrum[2 * k + 1] * r;
            if (filter.rcActive()) {
                const float cr = filter.rcResponse()[2 * k];
                const float ci = filter.rcResponse()[2 * k + 1];
                const float nr = re * cr - im * ci;
                im = re * ci + im * cr;
                re = nr;
            }
            if constexpr (decltype(scaled)::value) {
                re *= scale;
                im *= scale;
            }
            spectrum[2 * k] = re;
            spectrum[2 * k + 1] = im;
        }
    };
    if (row) {
        pass(std::true_type{});
        fkFftInvScaledCCSToR32(row, x, n, spec, work);
    } else {
        pass(std::false_type{});
        fkFftInvCCSToR32(x, x, spec, work);
    }
}

}  // namespace

void EmphasisResponse::process(const BlockContext& context) noexcept
{
    const int32_t order = context.info ? context.info->fftOrder : fftOrder();
    // The channel rows hold 4,224 floats: room for the spectrum of 4,096.
    if (!context.block || order < 1 || order > 12 || !context.work) return;
    attachWorkMemory(*context.work);
    if (context.info) setSampleRate(context.info->sampleRate);
    setFftOrder(order);
    updateResponse(settings_->eq);
    const FkFftSpec32* spec = fftSpec(order);
    uint8_t* work = context.work->fftBuffer;
    if (!spec || !work) return;
    // Channels from the last to the first when the toggle is set, then inverted.
    const bool descending = context.traversalOrder() != 0;
    if (context.traversal) *context.traversal = descending ? 0 : 1;
    const int32_t channels = context.channels;
    float* const row = spectrumRowBeside(*context.work, fftSize() + 2, context.block,
                                         context.block + std::max(channels - 1, 0) * kChainBlockStride +
                                             fftSize());
    for (int32_t k = 0; k < channels; ++k)
        filterChannel(*this, context.block + (descending ? channels - 1 - k : k) * kChainBlockStride, row,
                      spec, work);
}

void EmphasisResponse::reset()
{
    DspModule::reset();
    nrscEmphasis_ = false;
    customTimeConstant_ = false;
    timeConstantUs_ = 25.0f;
    stopAboveHz_ = -1.0f;
    toneReduction_ = 0.0f;
    trebleCurve_ = false;
    bassCurve_ = false;
    limitToUnity_ = false;
    weightDeemphasis_ = false;
    nonPhaseLinear_ = false;
}

void EmphasisResponse::updateResponse(ParametricEq& eq)
{
    // 1. Time-constant terms.
    float a;
    float b = 0.0f;
    float cornerHz = 0.0f;
    bool rcAllowed = false;
    if (nrscEmphasis_) {
        a = k75usA;
        b = kNrscB;
    } else if (customTimeConstant_) {
        const float tau = timeConstantUs_;
        const double t = static_cast<double>(tau) * kTwoPiPerUs;
        a = static_cast<float>(t * t);
        if (tau > 0.0f) {
            cornerHz = kCornerTimesTau / tau;
            rcAllowed = true;
        }
    } else if (readField(settings_->mode) == 0) {  // the lanes publish it as they run
        a = k50usA;
        cornerHz = k50usCornerHz;
        rcAllowed = true;
    } else if (readField(settings_->mode) == 1) {
        a = k75usA;
        cornerHz = k75usCornerHz;
        rcAllowed = true;
    } else {
        a = kNoEmphasisA;
    }
    bool rcRequested = rcAllowed && nonPhaseLinear_;

    // 2. Change detection.
    const float fs = sampleRate();
    const bool eqOn = settings_->eqOn != 0;
    const uint8_t treble = trebleCurve_ ? 1 : 0;
    const uint8_t bass = bassCurve_ ? 1 : 0;
    const uint8_t unity = limitToUnity_ ? 1 : 0;
    const uint8_t weightDe = weightDeemphasis_ ? 1 : 0;
    bool changed = a != cache_.a || b != cache_.b || fs != cache_.sampleRate ||
                   treble != cache_.trebleCurve || bass != cache_.bassCurve || unity != cache_.limitToUnity ||
                   weightDe != cache_.weightDeemphasis || eqOn != (cache_.eqOn != 0) ||
                   fftSize() != cache_.fftSize || rcRequested != (cache_.rcRequested != 0) ||
                   stopAboveHz_ != cache_.stopAboveHz;
    // The equaliser's counter moves when any of its users recomputes it; an
    // edit of its bands shows only in its own change check (asked only at
    // the orders where the curve is used).
    if (eqOn)
        changed = changed || eq.changeCounter() != cache_.eqCounter ||
                  eq.generation() != cache_.eqGeneration ||
                  (fftOrder() <= kMaxEqOrder && eq.settingsChanged());
    if (!changed) return;

    cache_.a = a;
    cache_.b = b;
    cache_.sampleRate = fs;
    cache_.trebleCurve = treble;
    cache_.bassCurve = bass;
    cache_.limitToUnity = unity;
    cache_.weightDeemphasis = weightDe;
    cache_.eqOn = eqOn ? 1 : 0;
    cache_.fftSize = fftSize();
    cache_.stopAboveHz = stopAboveHz_;
    cache_.rcRequested = rcRequested ? 1 : 0;

    if (fftOrder() < 1 || fftOrder() > kMaxOrder) {
        AssertLog(false, "Emphasis filter: FFT order outside 1..14");
        rcActive_ = false;
        return;
    }
    const int32_t n = fftSize();
    const int32_t half = n / 2;

    bool useEq = eqOn;
    if (useEq && fftOrder() > kMaxEqOrder) {
        AssertLog(false, "Emphasis filter: equaliser used above FFT order 12");
        useEq = false;
    }
    if (rcRequested && fftOrder() > maxRcOrder_) {
        AssertLog(false, "Emphasis filter: RC emphasis above the filter's largest FFT order");
        rcRequested = false;
    }
    if (useEq) {
        // The equaliser resamples its curve into the filter's array only
        // when the inputs the filter's own record names changed.
        eq.computeCurve(n, eqCurve_, eqCurveKey_, false, fs);
    }
    if (eqOn) {
        cache_.eqCounter = eq.changeCounter();
        cache_.eqGeneration = eq.generation();
    }

    // 4. RC emphasis (the real response does not depend on it beyond R and Wd).
    if (rcRequested && !designRc(cornerHz)) rcRequested = false;
    rcActive_ = rcRequested;

    // 3. Real response.
    const float binHz = fs / static_cast<float>(n);
    for (int32_t k = 0; k <= half; ++k) {
        const float f = static_cast<float>(k) * binHz;
        const float f2 = f * f;
        const float e = std::sqrt(1.0f + a * f2) / std::sqrt(1.0f + b * f2);
        const float g = useEq ? std::pow(10.0f, 0.05f * eqCurve_[k]) : 1.0f;
        float v;
        if (!hearingWeighting_) {
            const float r = rcRequested ? 1.0f : (preEmphasis_ ? e : 1.0f / e);
            v = r * g;
        } else {
            float wb = 1.0f;
            if (bassCurve_) {
                const float t = hearingBassCurve(f);
                wb = limitToUnity_ ? std::max(0.0f, 2.0f * t * t - 1.0f) : t;
            }
            const float wt = trebleCurve_ ? hearingPresenceCurve(f) : 1.0f;
            const float wd = weightDeemphasis_ && !rcRequested ? 1.0f / e : 1.0f;
            v = wb * wt * wd * g;
        }
        if (limitToUnity_) v = std::min(1.0f, v);
        response_[k] = v;
    }

    // 5. Hold the response flat above the stop frequency.
    if (cache_.stopAboveHz >= 0.0f) {
        const float x = cache_.stopAboveHz / fs * static_cast<float>(n);
        if (x >= 0.0f && x < static_cast<float>(half)) {
            const int32_t i = static_cast<int32_t>(x);
            const int32_t j = i < half ? i + 1 : half;
            const float frac = x - static_cast<float>(i);
            const float v = (1.0f - frac) * response_[i] + frac * response_[j];
            for (int32_t k = i + 1; k <= half; ++k) response_[k] = v;
        }
    }
}

bool EmphasisResponse::designRc(float cornerHz)
{
    const int32_t k = rcOversampling_;
    const int32_t m = std::min(fftOrder(), 12);
    const int32_t l = 1 << m;
    const int32_t p = k * l;
    const int32_t orderP = m + orderOf(k);
    const int32_t n = fftSize();
    const float designRate = static_cast<float>(k) * sampleRate();
    float* rc = rcResponse_;

    const FkFftSpec32* specP = orderP <= kFkMaxOrder ? fftSpec(orderP) : nullptr;
    const FkFftSpec32* specL = fftSpec(m);
    const FkFftSpec32* specN = fftSpec(fftOrder());
    uint8_t* work = fftWorkBuffer();
    if (!specP || !specL || !specN || !work || p + 2 > rcCapacity_ ||
        (fftOrder() > 12 && n + 2 > rcCapacity_)) {
        AssertLog(false, "Emphasis filter: no FFT for the RC response");
        return false;
    }

    // 1.-2. First-order low-pass at the corner, bilinear transform at the design rate.
    std::fill(rc, rc + p + 2, 0.0f);
    double b0 = 1.0;
    double b1 = 0.0;
    double a1 = 0.0;
    if (0.46 * static_cast<double>(designRate) > static_cast<double>(cornerHz)) {
        const double w = std::tan(M_PI * static_cast<double>(cornerHz) / static_cast<double>(designRate));
        b0 = b1 = w / (w + 1.0);
        a1 = (w - 1.0) / (w + 1.0);
    } else {
        fprintf(stderr,
                "Highs RC filter does nothing - too low Highs RC value, getting too close to Nyquist "
                "(cutoff frequency %.0f, sample rate %.0f).\n",
                static_cast<double>(cornerHz), static_cast<double>(designRate));
    }

    if (!preEmphasis_) {
        // 3. De-emphasis: the low-pass impulse response.
        rc[0] = 1.0f;
        double xPrev = 0.0;
        double yPrev = 0.0;
        for (int32_t i = 0; i < p; ++i) {
            const double x = rc[i];
            const double y = b0 * x + b1 * xPrev - a1 * yPrev;
            rc[i] = static_cast<float>(y);
            xPrev = x;
            yPrev = y;
        }
    } else {
        // 4. Pre-emphasis: the inverse filter of a band-limited impulse,
        // band-limited again, windowed, normalised and centred on index 0.
        const int32_t centre = p / 2;
        rc[centre] = 1.0f;
        if (l < p) {
            // Band limit to fs/2 with the highest bin cleared too (measured: 0.02 dB from the ideal RC
            // inverse, 0.39 dB without).
            fkFftFwdRToCCS32(rc, rc, specP, work);
            std::fill(rc + l, rc + p + 1, 0.0f);
            fkFftInvCCSToR32(rc, rc, specP, work);
        }
        double xPrev = 0.0;
        double yPrev = 0.0;
        for (int32_t i = 0; i < p; ++i) {
            const double x = rc[i];
            const double y = (x + a1 * xPrev - b1 * yPrev) / b0;
            rc[i] = static_cast<float>(y);
            xPrev = x;
            yPrev = y;
        }
        fkFftFwdRToCCS32(rc, rc, specP, work);
        std::fill(rc + l, rc + p + 1, 0.0f);
        fkFftInvCCSToR32(rc, rc, specP, work);
        for (int32_t i = 0; i < centre; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(centre);
            rc[i] *= t;
            rc[centre + i] *= 1.0f - t;
        }
        double sum = 0.0;
        for (int32_t i = 0; i < p; ++i) sum += rc[i];
        const float scale = static_cast<float>(sum);
        for (int32_t i = 0; i < p; ++i) rc[i] /= scale;
        for (int32_t i = 0; i < centre; ++i) std::swap(rc[i], rc[centre + i]);
    }

    // 5. Spectrum at bin spacing fs/N.
    if (fftOrder() <= 12) {
        fkFftFwdRToCCS32(rc, rc, specP, work);
    } else {
        fkFftFwdRToCCS32(rc, rc, specP, work);
        fkFftInvCCSToR32(rc, rc, specL, work);  // bins 0..L/2: L samples at fs
        std::memmove(rc + n - l / 2, rc + l / 2, sizeof(float) * (l / 2));
        std::fill(rc + l / 2, rc + n - l / 2, 0.0f);
        fkFftFwdRToCCS32(rc, rc, specN, work);
    }

    // 6. Clear the complex bins from P/4 up.
    for (int32_t bin = p / 4; bin <= n / 2; ++bin) {
        rc[2 * bin] = 0.0f;
        rc[2 * bin + 1] = 0.0f;
    }
    return true;
}

}  // namespace velorin
