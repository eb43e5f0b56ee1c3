// The core's envelope clip entries and the look-ahead limiter that takes
// their place in the closing steps when the clipper runs as a limiter.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clipping/ClipKernels.h"
#include "clipping/ClipperCore.h"
#include "core/CpuFeatures.h"
#include "dsp/SseMath.h"

namespace velorin {

namespace {

constexpr float kStateLimit = 4e27f;
constexpr float kStateFloor = -3.9e27f;

// A saved limiter value: 0 (or the fallback) unless within +-4e27.
float savedState(float v, float fallback)
{
    if (!(v > -kStateLimit && v < kStateLimit)) return fallback;
    return std::max(v, kStateFloor);
}

// clamp(v, 0, 1) with the vector rule: a value that is not a number gives 1.
float unitClamp(float v)
{
    return sseMax(sseMin(v, 1.0f), 0.0f);
}

}  // namespace

void ClipperCore::clipToEnvelope(const float* src, float* dst, const float* e, float x)
{
    const int32_t n = fftSize();
    if (limiterMode()) {
        std::memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
        computeOvershoot(dst, e, 1, x);
        return;
    }
    if (useSse)
        clampCopyToEnvelopeWide(n, src, e, dst, x, params_.posFactor, params_.negFactor);
    else
        clampCopyToEnvelope(n, src, e, dst, x, params_.posFactor, params_.negFactor);
}

void ClipperCore::clampToEnvelopeInPlace(float* p, const float* e, uint8_t sumMode, float x)
{
    const int32_t n = fftSize();
    if (limiterMode()) {
        computeOvershoot(p, e, 1, x);
        return;
    }
    if (!sumMode) {
        clampToEnvelopeBySwitch(n, p, e, x, params_.posFactor, params_.negFactor);
        return;
    }
    // Block-sum bound: the block's sum is brought within +-x times the
    // envelope's sum.
    float s = 0.0f;
    float t = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        s += p[i];
        t += e[i];
    }
    const float hi = params_.posFactor * x * t;
    const float lo = -params_.negFactor * x * t;
    float v;
    if (s > hi)
        v = lo > s ? lo / s : hi / s;
    else if (s < lo)
        v = lo / s;
    else
        return;
    if (v == 0.0f || std::isnan(v)) return;
    for (int32_t i = 0; i < n; ++i) p[i] *= v;
}

void ClipperCore::softClipToEnvelope(float* p, const float* e, int32_t pass, uint8_t sumMode, float x,
                                     float softness)
{
    const int32_t n = fftSize();
    if (limiterMode()) {
        computeOvershoot(p, e, 1, x);
        return;
    }
    if (sumMode) {
        clampToEnvelopeInPlace(p, e, 1, x);
        return;
    }
    const float pos = params_.posFactor;
    const float neg = params_.negFactor;
    if (pass == 1) {
        if (useSse)
            clampWithResidualWide(p, e, 0, n, clipWork_, x, pos, neg);
        else
            clampWithResidual(p, e, 0, n, clipWork_, x, pos, neg);
        return;
    }
    const float s = softClipSoftness(softness);
    if (useSse)
        softClipStepWide(p, e, 0, n, clipWork_, x, pos, neg, s);
    else
        softClipStep(p, e, 0, n, clipWork_, x, pos, neg, s);
}

void ClipperCore::clipToEnvelopeTyped(int32_t part, float* p, const float* e, int32_t pass, uint8_t half,
                                      float x, float foldFloor, float softness)
{
    const int32_t n = fftSize();
    if (limiterMode() && part == 3) {
        computeOvershoot(p, e, 4, x);
        return;
    }
    const float pos = params_.posFactor;
    const float neg = params_.negFactor;
    if (manyPassesFlag_ || half || pos != 1.0f || neg != 1.0f) {
        int32_t start = 0;
        int32_t end = 4 * n;
        if (part == 1)
            end = 4 * (n / 2);
        else if (part == 2)
            start = 4 * (n / 2);
        if (pass == 1) {
            if (useSse)
                clampWithResidual4xWide(p, e, clipWork_, start, end, x, pos, neg);
            else
                clampWithResidual4x(p, e, clipWork_, start, end, x, pos, neg);
        } else {
            const float s = softClipSoftness(softness);
            if (useSse)
                softClipStep4xWide(p, e, clipWork_, start, end, x, pos, neg, s);
            else
                softClipStep4x(p, e, clipWork_, start, end, x, pos, neg, s);
        }
        return;
    }
    if (limiterMode()) {
        computeOvershoot(p, e, 4, x);
        return;
    }
    if (useSse)
        foldBackClip4xWide(n, p, e, x, foldFloor);
    else
        foldBackClip4x(n, p, e, x, foldFloor);
}

void ClipperCore::softClipAndFilter(float* p, const float* e, float x)
{
    const int32_t n = fftSize();
    for (int32_t i = 0; i < n; ++i) {
        const float v = p[i];
        const float k = 2.0f * x * e[i] * (v >= 0.0f ? params_.posFactor : params_.negFactor);
        const float denominator = k + std::fabs(v);
        p[i] = denominator != 0.0f ? v * k / denominator : 0.0f;
    }
    forward(p, p);
    limitBins(p, ceilingBlock_, n, params_.spectralLimitFlag == 0, 0, 1.0f);
    inverse(p, p);
}

void ClipperCore::legacyTable(float* table, float* key, float step)
{
    if (step == *key || std::isunordered(step, *key)) return;
    *key = step;
    for (int32_t k = 0; k < kStepTable - 1; ++k) table[k] = std::pow(step, static_cast<float>(k) / 256.0f);
    table[kStepTable - 1] = step;
}

void ClipperCore::computeOvershoot(float* p, const float* e, int32_t factor, float x)
{
    const int32_t shift = factor == 4 ? 2 : (factor == 2 ? 1 : 0);
    const int32_t f = 1 << shift;
    const int32_t length = fftSize() * f;
    if (length <= 0 || !limiterOvershoot_ || !limiterDensity_ || !limiterGain_) return;
    const StageParameters& q = params_;
    const float rate = static_cast<float>(f) * sampleRate();
    const int32_t slot = std::clamp(limiterCallIndex_, 0, kLimiterSlots - 1);
    const int32_t commit = tapContext_ ? tapContext_->commitPosition() << shift : 0;
    auto env = [e, shift](int32_t i) { return e[i >> shift]; };

    p[length] = 0.0f;
    float* o = limiterOvershoot_;
    float* density = limiterDensity_;
    float* gain = limiterGain_;
    for (int32_t i = 0; i < length; ++i) {
        const float limit = x * env(i);
        o[i] = (p[i] - std::min(std::max(p[i], -limit), limit)) / x;
    }

    // Bass density: the one-signed excess around each sample over the
    // envelope, in a window of a quarter period of the bass corner each side.
    const float bassHz = q.bassDetectHz > 0.0f ? q.bassDetectHz : 150.0f;
    const int32_t m = std::clamp(
        static_cast<int32_t>(static_cast<float>(f) * 0.25f * sampleRate() / bassHz + 0.5f), 1, length);
    float sumO = 0.0f;
    float sumE = 0.0f;
    for (int32_t l = -m; l < length + m; ++l) {
        if (l - m >= 0) {
            sumO -= o[l - m];
            sumE -= env(l - m);
        }
        if (l >= 0 && l < length) density[l] = 4.0f * std::fabs(sumO) / sumE;
        if (l + m < length) {
            sumO += o[l + m];
            sumE += env(l + m);
        }
    }

    const float t = 1.0f / std::max(1.0f, q.limitAttackMs * 0.001f * rate);
    const float r = 1.0f / std::max(1.0f, q.limitReleaseMs * 0.001f * rate);
    const float u = 1000.0f / (q.bassFadeoutMs * rate);
    const bool legacy = q.limiterLegacyMode != 0;
    if (legacy) {
        legacyTable(attackTable_, &attackKey_, t);
        legacyTable(releaseTable_, &releaseKey_, r);
    }
    auto stepIndex = [](float d) { return std::clamp(static_cast<int32_t>(256.0f * d), 0, kStepTable - 1); };
    auto attack = [&](float d) { return legacy ? attackTable_[stepIndex(d)] : t / std::max(d, 0.001f); };
    auto release = [&](float d) { return legacy ? releaseTable_[stepIndex(d)] : r / std::max(d, 0.001f); };
    auto bassShare = [&](int32_t i) { return density[i] * q.bassSensitivity + q.noBassRelativeTime; };

    // Backward pass: the gain ramps down ahead of each peak.
    float g = 1.0f;
    for (int32_t i = length - 1; i >= 0; --i) {
        const float ei = env(i);
        const float d = unitClamp(bassShare(i));
        const float need = std::min(1.0f, x * ei / std::max(std::fabs(p[i]), 0.001f));
        const float from = i == length - 1 ? 1.0f : std::max(g, 0.25f);
        g = std::min(need, from + attack(d) / (ei * ei));
        gain[i] = g;
    }

    // Forward pass: the gain recovers, slower where the excess is bass.
    float fTrack = savedState(std::max(unitClamp(bassShare(0)), limiterDensityState_[slot]), 0.0f);
    float cap = legacy ? 1.0f : savedState(limiterCapState_[slot], 1.0f);
    float from = std::max(gain[0], 0.25f);
    p[0] *= std::min(gain[0], 1.0f);
    for (int32_t i = 1; i < length; ++i) {
        const float ei = env(i);
        fTrack = unitClamp(std::max(bassShare(i), fTrack - u));
        const float step = release(fTrack);
        cap = std::min(cap + step, 1.0f);
        const float gi = std::min(std::min(from + step / (ei * ei), cap), std::min(gain[i], 1.0f));
        gain[i] = gi;
        p[i] *= gi;
        from = std::max(gi, 0.25f);
        if (i == commit) {
            limiterDensityState_[slot] = fTrack;
            if (legacy)
                cap = from;
            else
                limiterCapState_[slot] = from;
        }
    }
    limiterCallIndex_ = std::min(slot + 1, kLimiterSlots - 1);
}

}  // namespace velorin
