#include "modules/spectral/FftStereoProcessor.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "framework/base/AssertLog.h"
#include "framework/base/FftSpecs.h"
#include "framework/base/ScratchPool.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

using Complex = std::complex<float>;
constexpr float kPi = 3.14159265f;
constexpr float kTiny = 1e-23f;

// |z|^2 and |z| as plain products and roots (std::norm and std::abs go
// through hypot).
inline float power(Complex z)
{
    return z.real() * z.real() + z.imag() * z.imag();
}

inline float plainMagnitude(Complex z)
{
    return std::sqrt(power(z));
}

// |z| with 1e-23 under the root.
inline float magnitude(Complex z)
{
    return std::sqrt(power(z) + kTiny);
}

// The complex product without the library's special-value handling.
inline Complex times(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

inline Complex bin(const float* x, int32_t i)
{
    return {x[2 * i], x[2 * i + 1]};
}

inline void store(float* x, int32_t i, Complex z)
{
    x[2 * i] = z.real();
    x[2 * i + 1] = z.imag();
}

// The phase of a bin as the arctangent of im / re (pi / 2 for a real part
// below 1e-12 in magnitude).
inline float binPhase(Complex z, bool* vertical)
{
    *vertical = std::fabs(z.real()) < 1e-12f;
    return *vertical ? kPi / 2.0f : std::atan(z.imag() / z.real());
}

// An angle of the cost sum in 16-bit fixed point: the radians scaled by
// 65,536 / pi, truncated and wrapped to -32,768 .. 32,767.
inline int32_t wrapped16(double radians)
{
    const int64_t whole = static_cast<int64_t>(radians * (65536.0 / std::numbers::pi));
    return static_cast<int16_t>(static_cast<uint16_t>(whole & 0xffff));
}

}  // namespace

FftStereoProcessor::FftStereoProcessor(const StereoProcessorSettings* processorSettings) : settings(processorSettings)
{
    setOrder(11);
    lastFrameSize = 4096;
    FftStereoProcessor::reset();
    stft = makeAligned<StereoStft>("CLASS");
    AssertLog(stft != nullptr, "FftStereoProcessor: the short-time stage could not be allocated");
}

void FftStereoProcessor::reset()
{
    DspModule::reset();
    inputSideRatio = outputSideRatio = inputLevelDifference = outputLevelDifference = 0.0f;
    stereoFactor = 3.0f;
    for (int32_t k = 0; k < kHistory; ++k) {
        slopeHistory[k] = kEmptySlope;
        appliedHistory[k] = 0;
        estimateHistory[k] = 0.0f;
    }
    historyValid = 0;
    phaseFixState = goodTime = badTime = 0.0f;
}

void FftStereoProcessor::setOrder(int32_t order)
{
    setFftOrder(order);
    hopLength = halfSize;
}

void FftStereoProcessor::updateOrder(int32_t order)
{
    if (order != fftOrder)
        setOrder(order);
}

void FftStereoProcessor::rebuildTables(const StereoProcessorSettings& s, float b0, float b1, int32_t bins)
{
    const float a0 = s.phaseMultiplier;
    const float a1 = s.separationMultiplier;
    if (b0 == cachedMaxAngle && b1 == cachedCenterAngle && a0 == cachedPhaseMultiplier && a1 == cachedSeparation
        && bins == cachedBins && s.rampStartFrequency == cachedRampStart && s.rampEndFrequency == cachedRampEnd)
        return;
    cachedMaxAngle = b0;
    cachedCenterAngle = b1;
    cachedPhaseMultiplier = a0;
    cachedSeparation = a1;
    cachedBins = bins;
    cachedRampStart = s.rampStartFrequency;
    cachedRampEnd = s.rampEndFrequency;
    const double fs = sampleRate > 0.0f ? sampleRate : 44100.0f;
    const double lo = std::trunc(std::min(2.0 * s.rampStartFrequency * bins / fs, 1.0e6));
    const double hi = std::trunc(std::min(2.0 * s.rampEndFrequency * bins / fs, 1.0e6));
    for (int32_t i = 0; i < bins; ++i) {
        if (lo < 1.0 && hi < 1.0) {
            phaseLimit[i] = b0;
            separation[i] = a1;
            separationInverse[i] = a1 >= 0.00999999f ? 1.0f / a1 : 100.0f;
            phaseGain[i] = a0;
        } else {
            const float t = static_cast<float>(std::clamp((i - lo) / std::max(hi - lo, 1.0), 0.0, 1.0));
            phaseLimit[i] = 1.0f + t * (b0 - 1.0f);
            separation[i] = 1.0f + t * (a1 - 1.0f);
            separationInverse[i] = t * (a1 - 1.0f) >= -0.99f ? 1.0f / separation[i] : 100.0f;
            phaseGain[i] = 1.0f + t * (a0 - 1.0f);
        }
    }
}

void FftStereoProcessor::correctAzimuth(const StereoProcessorSettings& s, float* left, const float* right)
{
    const int32_t n = fftSize;
    const int32_t bins = halfSize;
    const float fs = sampleRate;
    if (n != lastFrameSize) {
        azimuthState *= static_cast<float>(lastFrameSize) / static_cast<float>(n);
        lastFrameSize = n;
    }
    const float m = s.azimuthLimit / ((47600.0f / fs) * static_cast<float>(n));
    const float decay =
        std::pow(std::max(1.0f - s.azimuthSpeed * static_cast<float>(n) / 2097152.0f, 0.0f), static_cast<float>(n) / 4096.0f);

    for (int32_t i = 0; i < bins; ++i) {
        const Complex l = bin(left, i);
        const Complex r = bin(right, i);
        minimumMagnitude[i] = std::sqrt(std::min(power(l), power(r)));
        bool verticalL, verticalR;
        const float pl = binPhase(l, &verticalL);
        const float pr = binPhase(r, &verticalR);
        float d = verticalL && verticalR ? 0.0f : pr - pl;
        if (d > kPi / 2.0f)
            d -= kPi;
        else if (d < -kPi / 2.0f)
            d += kPi;
        phaseDifference[i] = d;
    }

    // Candidate slopes, as many as the table holds.
    const float c = overlapShift == 0 ? 0.0005f : overlapShift == 2 ? 0.001f : 0.00075f;
    const float step = (4096.0f / static_cast<float>(n)) * stereoFactor * c;
    const int32_t k = std::min(bins, static_cast<int32_t>(std::min(16000.0 * n / fs, 1.0e6)));
    int32_t count = 0;
    for (float d = -m - 0.001f; d < m + 0.0015f && count < kCandidates; d += step) {
        double cost = 0.0;
        for (int32_t i = 0; i < k; ++i)
            cost += static_cast<double>(minimumMagnitude[i])
                    * std::abs(wrapped16(static_cast<double>(phaseDifference[i]) + static_cast<double>(i) * d));
        candidates[count].cost = static_cast<float>(cost * (std::numbers::pi / 65536.0));
        candidates[count].slope = d;
        ++count;
    }
    candidateCount = count;

    float bestRatio = 100.0f;
    int32_t best = -1;
    if (count >= 3) {
        for (int32_t j = 1; j < count - 1; ++j) {
            float left = 1e-5f, right = 1e-5f;
            for (int32_t q = 0; q < j; ++q)
                left = std::max(left, candidates[q].cost);
            for (int32_t q = j + 1; q < count; ++q)
                right = std::max(right, candidates[q].cost);
            candidates[j].ratio = candidates[j].cost / std::min(left, right);
            if (candidates[j].ratio < bestRatio) {
                bestRatio = candidates[j].ratio;
                best = j;
            }
        }
    }
    float estimate = 0.0f;
    if (best > 0) {
        const float a = candidates[best - 1].ratio - candidates[best].ratio;
        const float b = candidates[best + 1].ratio - candidates[best].ratio;
        if ((a > 0.0f || b > 0.0f) && a + b != 0.0f) {
            const float t = a / (a + b);
            estimate = (1.0f - t) * candidates[best - 1].slope + t * candidates[best + 1].slope;
        }
    }

    azimuthState *= decay;
    if (bestRatio < 0.75f) {
        lastEstimate = estimate;
        azimuthApplied = 1;
        const float limit = s.azimuthSpeed / 47600.0f * std::sqrt(static_cast<float>(n) / 4096.0f) * fs
                            / static_cast<float>(n);
        azimuthState += std::clamp(estimate - azimuthState, -limit, limit);
    }
    azimuthState = std::clamp(azimuthState, -m, m);
    azimuthValid = 1;
    maxSlope = m;
    displayedSlope = azimuthState;
    for (int32_t i = 1; i < bins; ++i) {
        const float angle = -static_cast<float>(i) * azimuthState;
        store(left, i, times(bin(left, i), Complex(std::cos(angle), std::sin(angle))));
    }
}

void FftStereoProcessor::analyze(float* block, uint8_t* toggle)
{
    if (!block || !fftWorkBuffer || fftOrder < 1 || fftOrder > kMaxOrder || !settings)
        return;
    StereoProcessorSettings s;
    readSettingsBlock(*settings, s, kStereoProcessorFields);
    if (!(sampleRate > 0.0f))
        sampleRate = 44100.0f;
    const int32_t n = fftSize;
    const int32_t bins = halfSize;
    const float fs = sampleRate;
    float* left = block;
    float* right = block + kStride;
    const FkFftSpec32* spec = fftSpec(fftOrder);
    const bool down = toggle && *toggle;
    fkFftFwdRToCCS32(down ? right : left, down ? right : left, spec, fftWorkBuffer);
    fkFftFwdRToCCS32(down ? left : right, down ? left : right, spec, fftWorkBuffer);
    if (toggle)
        *toggle = !*toggle;

    // Thresholds.
    const bool limiting = s.enabled || s.phaseLimitEnabled;
    float b0 = 1.0f, b1 = 1.0f;
    if (limiting) {
        b0 = s.maxAngle;
        b1 = s.centerAngle < 0.0f ? (b0 + 1.0f) / 2.0f : s.centerAngle;
    }
    const float q0 = limiting ? 1.0f - b1 * b1 : 0.0f;
    const float bigG = b1 * b1 < 1.0f ? 1.0f / q0 : 1.0f;
    rebuildTables(s, b0, b1, bins);

    inputSideRatio = outputSideRatio = inputLevelDifference = outputLevelDifference = 0.0f;
    const bool azimuth = s.azimuthEnabled && s.azimuthLimit > 0.0f;
    if (azimuth)
        correctAzimuth(s, left, right);

    // Low-bin limits.
    const float h = fs / static_cast<float>(n);
    int32_t w1 = 6, w2 = 12;
    if (s.centerBass) {
        w1 = static_cast<int32_t>(std::min(s.centerBassFrequency / h, 1.0e6f));
        w2 = static_cast<int32_t>(std::min(1.5f * s.centerBassFrequency / h, 1.0e6f));
    } else if (s.centerBassPhase) {
        w1 = std::max(6, static_cast<int32_t>(200.0f / h));
        w2 = std::max(12, static_cast<int32_t>(400.0f / h));
    }
    const float ramp = 1.0f / (static_cast<float>(w2 - w1) + 0.5f);
    const bool centre = s.centerBass || s.centerBassPhase;
    const float a0 = s.phaseMultiplier;
    const float a1 = s.separationMultiplier;
    const bool shaping = a0 <= 0.991f || a0 >= 1.009f || b0 < 0.999f || b1 < 0.999f || centre;
    const bool separating = a1 <= 0.991f || a1 >= 1.009f;
    const float turn = s.phaseShift + phaseFixState;
    const bool rotating = std::fabs(turn) >= 0.01f;
    const Complex rotation = std::polar(1.0f, -turn * kPi);

    double sumAverage = 0.0, sumInputSide = 0.0, sumLevels = 0.0, sumInputDiff = 0.0, sumOutputDiff = 0.0;
    double sumOutAverage = 0.0, sumOutputSide = 0.0;
    for (int32_t i = 0; i < bins; ++i) {
        Complex l = bin(left, i);
        Complex r = bin(right, i);
        const Complex mid = (l + r) * 0.5f;
        const Complex difference = (r - l) * 0.5f;
        const Complex quad(-difference.imag(), difference.real());  // i (R - L) / 2
        const float midMag = magnitude(mid);
        const float quadMag = magnitude(quad);
        const float ratio = quadMag / (midMag + quadMag);
        Complex reference = mid;
        if (ratio >= 0.5f) {
            const float t = 2.0f * (ratio - 0.5f);
            reference = (1.0f - t) * mid + t * quad;
        }
        float ml = magnitude(l);
        float mr = magnitude(r);
        const float average = (ml + mr) * 0.5f;
        sumAverage += average;
        sumInputSide += (1.0f - midMag / (average + kTiny)) * average;

        if (shaping) {
            const float g0 = phaseGain[i];
            float g = g0;
            if (!centre) {
                if (g0 > 1.0f && i <= w1)
                    g = 1.0f;
                else if (g0 > 1.0f && i <= w2)
                    g = 1.0f + (g0 - 1.0f) * static_cast<float>(i - w1) * ramp;
            } else {
                if (i <= w1)
                    g = 0.0f;
                else if (i <= w2)
                    g = g0 * static_cast<float>(i - w1) * ramp;
            }
            float k = 0.0f;
            if (b0 > 0.001f) {
                const float c = midMag / (average + kTiny);
                const float q = 1.0f - c * c;
                const float k1 = phaseLimit[i] < q ? phaseLimit[i] / q : 1.0f;
                const float x = std::max(0.0f, (q0 - c) * bigG);
                k = k1 * (1.0f - x * x) * g;
            }
            const float referenceMag = magnitude(reference);
            Complex nl = (plainMagnitude(l) / referenceMag) * (1.0f - k) * reference + k * l;
            Complex nr = (plainMagnitude(r) / referenceMag) * (1.0f - k) * reference + k * r;
            nl *= ml / magnitude(nl);
            nr *= mr / magnitude(nr);
            l = nl;
            r = nr;
            ml = plainMagnitude(l);
            mr = plainMagnitude(r);
        }
        sumLevels += ml + mr;
        sumInputDiff += std::fabs(ml - mr);

        if (s.centerBass) {
            const Complex m2 = (l + r) * 0.5f;
            if (i <= w1) {
                l = r = m2;
            } else if (i <= w2) {
                const float x = static_cast<float>(i - w1) * ramp;
                l = x * l + (1.0f - x) * m2;
                r = x * r + (1.0f - x) * m2;
            }
        }
        if (separating) {
            const float sum = ml + mr;
            float d = 0.0f, e0 = -1.0f;
            if (sum > 0.0f) {
                d = std::fabs(ml - mr) / sum;
                e0 = d - 1.0f;
            }
            float e = std::min(d * separation[i], 1.0f);
            if (separation[i] > 1.0f)
                e = e * (e0 * separationInverse[i] + 2.0f - e);
            const bool leftLouder = ml >= mr;
            const float louder = (1.0f + e) * sum * 0.5f;
            const float quieter = (1.0f - e) * sum * 0.5f;
            l *= (leftLouder ? louder : quieter) / (plainMagnitude(l) + kTiny);
            r *= (leftLouder ? quieter : louder) / (plainMagnitude(r) + kTiny);
        }
        if (s.equalizeMagnitudes) {
            const float target = std::max(ml, mr);
            l *= target / (plainMagnitude(l) + kTiny);
            r *= target / (plainMagnitude(r) + kTiny);
        }
        const float nl = plainMagnitude(l);
        const float nr = plainMagnitude(r);
        sumOutputDiff += std::fabs(nl - nr);
        if (rotating)
            r = times(r, rotation);
        const float outAverage = (nl + nr) * 0.5f;
        sumOutAverage += outAverage;
        sumOutputSide += (1.0f - magnitude((l + r) * 0.5f) / (outAverage + kTiny)) * outAverage;

        if (std::fabs(s.stereoOnly) >= 0.01f) {
            const float pl = power(l);
            const float pr = power(r);
            float tl = nl, tr = nr;
            if (s.stereoOnly < 0.0f) {
                if (pr <= pl)
                    tl = (nl - nr) * (1.0f + s.stereoOnly) + nr;
                else
                    tr = (nr - nl) * (1.0f + s.stereoOnly) + nl;
            } else {
                const float u = s.stereoOnly * (pl < pr ? nl : nr);
                tl = nl - u;
                tr = nr - u;
            }
            l *= tl / (nl + kTiny);
            r *= tr / (nr + kTiny);
        }
        store(left, i, l);
        store(right, i, r);
    }

    inputSideRatio = sumAverage > 0.0 ? static_cast<float>(sumInputSide / sumAverage) : 0.0f;
    outputSideRatio = sumOutAverage > 0.0 ? static_cast<float>(sumOutputSide / sumOutAverage) : 0.0f;
    inputLevelDifference = sumLevels > 0.0 ? static_cast<float>(sumInputDiff / sumLevels) : 0.0f;
    outputLevelDifference = sumLevels > 0.0 ? static_cast<float>(sumOutputDiff / sumLevels) : 0.0f;

    // The phase-inversion fix, one step per block of (N / 2) / fs seconds.
    const float blockSeconds = static_cast<float>(bins) / fs;
    if (s.phaseFixEnabled) {
        goodTime = inputSideRatio < s.phaseFixGoodThreshold ? goodTime + blockSeconds : 0.0f;
        badTime = inputSideRatio > s.phaseFixBadThreshold / 180.0f ? badTime + blockSeconds : 0.0f;
        if (badTime > s.phaseFixTriggerSeconds)
            phaseFixState = std::min(phaseFixState + s.phaseFixStep, 1.0f);
        else if (!(goodTime <= s.phaseFixReleaseSeconds && phaseFixState >= 1.0f))
            phaseFixState = std::max(phaseFixState - s.phaseFixStep, 0.0f);
    } else {
        phaseFixState = std::max(phaseFixState - s.phaseFixStep, 0.0f);
    }

    if (azimuth) {
        std::memmove(estimateHistory + 1, estimateHistory, sizeof(float) * (kHistory - 1));
        std::memmove(appliedHistory + 1, appliedHistory, kHistory - 1);
        std::memmove(slopeHistory + 1, slopeHistory, sizeof(float) * (kHistory - 1));
        estimateHistory[0] = lastEstimate;
        appliedHistory[0] = azimuthApplied;
        slopeHistory[0] = displayedSlope;
        historyValid = 1;
    }

    const bool down2 = toggle && *toggle;
    fkFftInvCCSToR32(down2 ? right : left, down2 ? right : left, spec, fftWorkBuffer);
    fkFftInvCCSToR32(down2 ? left : right, down2 ? left : right, spec, fftWorkBuffer);
    if (toggle)
        *toggle = !*toggle;
}

void FftStereoProcessor::analyzeOnly(const FftWorkMemory& work, const AnalysisTableSpec& layout, float* block,
                                     uint8_t* toggle)
{
    attachWorkMemory(work);
    if (layout.fftOrder < 1 || layout.fftOrder > kMaxOrder)
        return;
    sampleRate = layout.sampleRate;
    updateOrder(layout.fftOrder);
    stereoFactor = 3.0f;
    analyze(block, toggle);
}

void FftStereoProcessor::process(const FftWorkMemory& work, const AnalysisTableSpec& layout, ScratchPool* pool,
                                 float* block, uint8_t* toggle, bool wide)
{
    attachWorkMemory(work);
    if (layout.fftOrder < 1 || layout.fftOrder > kMaxOrder || !block)
        return;
    sampleRate = layout.sampleRate;
    updateOrder(layout.fftOrder);
    stereoFactor = 3.0f;
    if (!pool || !stft) {
        analyze(block, toggle);
        return;
    }
    ScratchClaim<1> reference(pool);
    const int32_t length = std::min(layout.frameLength, kStride);
    if (reference.ok()) {
        for (int32_t ch = 0; ch < 2; ++ch)
            std::memcpy(reference[0] + ch * kStride, block + ch * kStride, sizeof(float) * static_cast<size_t>(length));
    }
    analyze(block, toggle);
    if (reference.ok() && settings) {
        stft->wideLimit = wide ? 1 : 0;
        stft->sampleRate = sampleRate;
        stft->process(work, pool, block, reference[0], fftOrder, layout.overlap, layout.tailOverlap,
                      settings->equalizeMagnitudes != 0);
        stft->wideLimit = 0;
    }
}

}  // namespace velorin
