// The declipper's restoration kernel: iterative consistent spectral
// restoration of the unreliable samples of one channel's frame, the limits
// that keep the result within the dry frame's spectrum, its own unlimited
// spectrum in short frames and the allowed increase of dynamics, and the
// texture test that decides whether the stage uses it.
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/LimitToReference.h"
#include "dsp/MatchSpectrumFrames256.h"
#include "dsp/SseMath.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/LibraryMinMax.h"
#include "modules/restoration/RestorationWideLoops.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kShrinkFloor = 1e-10f;
constexpr int32_t kShortFrame = 256;
constexpr int32_t kTrustedEdge = 16;

std::atomic<bool> keptTransformsOn{true};
std::atomic<bool> fillRunsWideOn{true};

// The sign bit of v equals that of x and v is not x, bit for bit.
inline bool pinnedTo(float v, float x)
{
    return std::signbit(v) == std::signbit(x) && std::bit_cast<uint32_t>(v) != std::bit_cast<uint32_t>(x);
}

// X limited to Y with factor f, bins below Nyquist and the Nyquist bin.
void limitSpectrum(int32_t n, float* x, const float* y, float f)
{
    limitToReferenceBySwitch(n, x, y, f);
    limitNyquistToReference(x + n, y + n, f);
}

// One run's fill eight samples a step in 256-bit registers from sample k
// while k + 8 <= length (the run's x, raw, fade, weight, edge-free weight and
// restored rows from its first sample); returns the first sample left: the
// run's tail, or the first of eight samples the one-sample steps must take.
// Each lane is the one-sample step: the blend ((x + b h) + a (1 - h)), the
// clamp MAXPS(MINPS(y, c), -c) as sseMax(sseMin(y, c), -c), with
// forceHigher MAXPS(y, raw) or MINPS(y, raw) as libraryFmax and libraryFmin
// where both are ordered. A NaN in a blend or a ceiling (whose bits would
// follow the compiled operand order) or, with forceHigher, in raw (the
// library's case) hands the eight samples back. The change is the largest
// of its value before and the samples' |y - raw| ef; NaN terms are passed
// over (sseMax(v, change) keeps change) and the change is at least 1, so
// the lanes' maxima give the same value in any order.
__attribute__((target("avx"))) int32_t fillRunWide(const float* x, const float* raw, const float* fade,
                                                   const float* w, const float* ef, float* restored,
                                                   int32_t k, int32_t length, float a, float b,
                                                   float ceilingScale, bool forceHigher, float& change)
{
    if (k + 8 > length) return k;
    const __m256 as = _mm256_set1_ps(a), bs = _mm256_set1_ps(b), ones = _mm256_set1_ps(1.0f);
    const __m256 scales = _mm256_set1_ps(ceilingScale), zero = _mm256_setzero_ps();
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 largest = _mm256_set1_ps(change);
    for (; k + 8 <= length; k += 8) {
        const __m256 h = _mm256_loadu_ps(fade + k);
        const __m256 r = _mm256_loadu_ps(raw + k);
        const __m256 blend = _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(x + k), _mm256_mul_ps(bs, h)),
                                           _mm256_mul_ps(as, _mm256_sub_ps(ones, h)));
        const __m256 ceiling = _mm256_mul_ps(scales, _mm256_loadu_ps(w + k));
        __m256 unordered = _mm256_or_ps(_mm256_cmp_ps(blend, blend, _CMP_UNORD_Q),
                                        _mm256_cmp_ps(ceiling, ceiling, _CMP_UNORD_Q));
        if (forceHigher) unordered = _mm256_or_ps(unordered, _mm256_cmp_ps(r, r, _CMP_UNORD_Q));
        if (_mm256_movemask_ps(unordered) != 0) break;
        __m256 y = _mm256_max_ps(_mm256_min_ps(blend, ceiling), _mm256_xor_ps(ceiling, sign));
        if (forceHigher)
            y = _mm256_blendv_ps(_mm256_min_ps(y, r), _mm256_max_ps(y, r),
                                 _mm256_cmp_ps(r, zero, _CMP_GT_OQ));
        _mm256_storeu_ps(restored + k, y);
        const __m256 v = _mm256_mul_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(y, r)), _mm256_loadu_ps(ef + k));
        largest = _mm256_max_ps(v, largest);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, largest);
    for (float l : lanes) change = sseMax(l, change);
    return k;
}

// shrinkBins' four-bin step eight bins at a time in 256-bit registers, from
// bin 0 while k + 8 <= end; returns the first bin left. The lanes hold the
// bins in the order 0 1 4 5 2 3 6 7 (the in-lane shuffles' order); each runs
// the four-bin form's operations in their order (VRSQRTPS and VRCPPS give
// RSQRTPS' and RCPPS' values lane by lane).
__attribute__((target("avx"))) int32_t shrinkBinsWide(float* spectrum, int32_t end, float t, float g,
                                                      float cap, float outputScale)
{
    const __m256 floor = _mm256_set1_ps(kShrinkFloor);
    const __m256 threshold = _mm256_set1_ps(t);
    const __m256 scale = _mm256_set1_ps(g);
    const __m256 ceiling = _mm256_set1_ps(cap);
    const __m256 outputScales = _mm256_set1_ps(outputScale);
    int32_t k = 0;
    for (; k + 8 <= end; k += 8) {
        float* bins = spectrum + 2 * k;
        const __m256 a = _mm256_loadu_ps(bins);
        const __m256 b = _mm256_loadu_ps(bins + 8);
        const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 squared = _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
        const __m256 m = _mm256_max_ps(_mm256_rcp_ps(_mm256_rsqrt_ps(squared)), floor);
        const __m256 kept = _mm256_max_ps(_mm256_sub_ps(m, threshold), floor);
        const __m256 gain = _mm256_min_ps(_mm256_mul_ps(_mm256_mul_ps(kept, _mm256_rcp_ps(m)), scale),
                                          ceiling);
        _mm256_storeu_ps(bins, _mm256_mul_ps(_mm256_mul_ps(a, _mm256_unpacklo_ps(gain, gain)), outputScales));
        _mm256_storeu_ps(bins + 8,
                         _mm256_mul_ps(_mm256_mul_ps(b, _mm256_unpackhi_ps(gain, gain)), outputScales));
    }
    return k;
}

}  // namespace

bool useKeptDeclipperTransforms(bool on)
{
    keptTransformsOn.store(on, std::memory_order_relaxed);
    return on;
}

bool keptDeclipperTransformsRun()
{
    return keptTransformsOn.load(std::memory_order_relaxed);
}

bool useWideDeclipperRunFill(bool on)
{
    fillRunsWideOn.store(on, std::memory_order_relaxed);
    return on && wideRestorationLoopsRun();
}

void shrinkBins(int32_t n, float* spectrum, float t, float g, float cap, float outputScale)
{
    const int32_t half = n / 2;
    if (useSse) {
        // Four bins a step with the estimates; the same arithmetic, one
        // bin a step, for the rest.
        const __m128 floor = _mm_set1_ps(kShrinkFloor);
        const __m128 threshold = _mm_set1_ps(t);
        const __m128 scale = _mm_set1_ps(g);
        const __m128 ceiling = _mm_set1_ps(cap);
        const __m128 outputScales = _mm_set1_ps(outputScale);
        int32_t k = wideRestorationLoopsRun() ? shrinkBinsWide(spectrum, half + 1, t, g, cap, outputScale)
                                              : 0;
        for (; k + 4 <= half + 1; k += 4) {
            float* bins = spectrum + 2 * k;
            const __m128 a = _mm_loadu_ps(bins);
            const __m128 b = _mm_loadu_ps(bins + 4);
            const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 squared = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
            const __m128 m = _mm_max_ps(_mm_rcp_ps(_mm_rsqrt_ps(squared)), floor);
            const __m128 kept = _mm_max_ps(_mm_sub_ps(m, threshold), floor);
            const __m128 gain = _mm_min_ps(_mm_mul_ps(_mm_mul_ps(kept, _mm_rcp_ps(m)), scale), ceiling);
            _mm_storeu_ps(bins, _mm_mul_ps(_mm_mul_ps(a, _mm_unpacklo_ps(gain, gain)), outputScales));
            _mm_storeu_ps(bins + 4, _mm_mul_ps(_mm_mul_ps(b, _mm_unpackhi_ps(gain, gain)), outputScales));
        }
        for (; k <= half; ++k) {
            float* bin = spectrum + 2 * k;
            const float m = sseMax(approxSqrt(bin[0] * bin[0] + bin[1] * bin[1]), kShrinkFloor);
            const float kept = sseMax(m - t, kShrinkFloor);
            const float gain = sseMin(kept * approxRcp(m) * g, cap);
            bin[0] = bin[0] * gain * outputScale;
            bin[1] = bin[1] * gain * outputScale;
        }
        return;
    }
    for (int32_t k = 0; k <= half; ++k) {
        float* bin = spectrum + 2 * k;
        const float m = std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]);
        const float gain = m > 0.0f ? libraryFmin(libraryFmax(m - t, 0.0f) / m * g, cap) : 0.0f;
        bin[0] = bin[0] * gain * outputScale;
        bin[1] = bin[1] * gain * outputScale;
    }
}

float DeclipperChannel::fillRuns(const float* raw, const float* x, float* restored, float peak,
                                 bool firstPass)
{
    const DeclipperSettings& s = parameters.settings;
    const float* w = parameters.weight;
    const float* ef = parameters.edgeFree;
    const int32_t n = fftSize();
    float change = 1.0f;
    int32_t run = 0;
    const bool wide = wideRestorationLoopsRun() && fillRunsWideOn.load(std::memory_order_relaxed);
    const float ceilingScale = s.maxRestoredPeak * peak;
    for (int32_t i = 0; i < n;) {
        const void* unreliable = std::memchr(mask + i, 0, static_cast<size_t>(n - i));
        if (!unreliable) break;
        i = static_cast<int32_t>(static_cast<const uint8_t*>(unreliable) - mask);
        // A run of L unreliable samples between trusted neighbours: the
        // shrunk signal plus a raised-cosine blend of the mismatches at its
        // ends; an end that the plain blend would pull toward zero is pinned
        // to its input.
        const int32_t start = i;
        const int32_t length = gapLength[start];
        const int32_t end = start + length;
        const float left = raw[start - 1] - x[start - 1];
        const float right = raw[end] - x[end];
        const float h1 = 0.5f * (1.0f - std::cos(kPi * approxRcp(static_cast<float>(length + 1))));
        float a, b, phase;
        int32_t steps;
        const float startMismatch = raw[start] - x[start];
        if (pinnedTo(startMismatch - (h1 * right + (1.0f - h1) * left), raw[start])) {
            a = startMismatch;
            phase = 0.0f;
            steps = length;
        } else {
            a = left;
            steps = length + 1;
            phase = approxRcp(static_cast<float>(steps));
        }
        const float endMismatch = raw[end - 1] - x[end - 1];
        if (pinnedTo(endMismatch - (h1 * left + (1.0f - h1) * right), raw[end - 1])) {
            --steps;
            b = endMismatch;
        } else {
            b = right;
        }
        steps = steps > 1 ? steps : 1;
        const float step = approxRcp(static_cast<float>(steps));
        // The fade depends only on the phase and the step: a run whose ends
        // are pinned as in the pass before takes its fade from that pass.
        float* fade = runFade + start;
        if (firstPass || std::bit_cast<uint32_t>(runFadePhase[run]) != std::bit_cast<uint32_t>(phase) ||
            std::bit_cast<uint32_t>(runFadeStep[run]) != std::bit_cast<uint32_t>(step)) {
            runFadePhase[run] = phase;
            runFadeStep[run] = step;
            for (int32_t k = 0; k < length; ++k)
                fade[k] = 0.5f * (1.0f - std::cos(kPi * (phase + static_cast<float>(k) * step)));
        }
        ++run;
        for (int32_t k = 0; k < length;) {
            // Eight samples a step where the wide forms run, then the tail
            // or eight samples one at a time.
            if (wide)
                k = fillRunWide(x + start, raw + start, fade, w + start, ef + start, restored + start, k,
                                length, a, b, ceilingScale, s.forceHigher != 0, change);
            const int32_t stop = wide ? std::min(k + 8, length) : length;
            for (; k < stop; ++k) {
                const int32_t j = start + k;
                const float h = fade[k];
                float y = x[j] + b * h + a * (1.0f - h);
                const float ceiling = s.maxRestoredPeak * peak * w[j];
                y = sseMax(sseMin(y, ceiling), -ceiling);
                if (s.forceHigher) y = raw[j] > 0.0f ? libraryFmax(y, raw[j]) : libraryFmin(y, raw[j]);
                restored[j] = y;
                change = sseMax(std::fabs(y - raw[j]) * ef[j], change);
            }
        }
        i = end;
    }
    return change;
}

int32_t DeclipperChannel::settleMask()
{
    const int32_t n = fftSize();
    // The trusted count, then the analog erosion, the trusted ends and the
    // run lengths.
    int32_t trusted = 1;
    if (n > 64) {
        for (int32_t i = 32; i <= n - 33; ++i) trusted += mask[i] == 1 ? 1 : 0;
    }
    if (parameters.settings.analogInput) {
        for (int32_t i = 0; i <= n - 2; ++i) mask[i] = mask[i] & mask[i + 1];
        for (int32_t i = n - 1; i >= 1; --i) mask[i] = mask[i] & mask[i - 1];
    }
    for (int32_t i = 0; i < kTrustedEdge; ++i) mask[i] = mask[n - 1 - i] = 1;
    for (int32_t i = 0; i < n;) {
        if (mask[i]) {
            ++i;
            continue;
        }
        int32_t j = i;
        while (mask[j] == 0) ++j;
        gapLength[i] = static_cast<uint16_t>(j - i);
        i = j;
    }
    return trusted;
}

bool DeclipperChannel::restorationNoticeable(const float* raw, const float* restored, float strength) const
{
    const int32_t n = fftSize();
    int32_t changed = 0;
    float relative = 0.0f, textureOut = 0.0f, textureIn = 0.0f;
    for (int32_t i = 1; i <= n - 2; ++i) {
        if (mask[i] != 0 || restored[i] == raw[i]) continue;
        ++changed;
        relative += std::fabs((restored[i] - raw[i]) / raw[i]);
        if (mask[i - 1] == 0) {
            textureOut += std::fabs(restored[i] - restored[i - 1]);
            textureIn += std::fabs(raw[i] - raw[i - 1]);
        }
    }
    float texture = 1.0f, meanChange = 0.0f, share = 0.0f;
    if (n > 2) {
        texture = (textureOut + 1e-4f) / (textureIn + 1e-4f);
        meanChange = relative / static_cast<float>(changed > 1 ? changed : 1);
        share = static_cast<float>(changed) / static_cast<float>(n);
    }
    return ((texture > libraryFmin(1.0f + 0.5f * share * strength, 1.25f + 0.125f * strength)) ||
            (meanChange > libraryFmin(0.25f * share * strength, 0.115f + 0.1f * strength))) &&
           texture > parameters.settings.textureThreshold;
}

void DeclipperChannel::measureClippedDensity()
{
    const int32_t n = fftSize();
    clippedDensity = 0;
    if (n <= kShortFrame) return;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        count += mask[i] == 0 ? 1 : 0;
        if (i >= kShortFrame) count -= mask[i - kShortFrame] == 0 ? 1 : 0;
        if (i >= kShortFrame - 1 && count > clippedDensity) clippedDensity = count;
    }
}

bool DeclipperChannel::restore(float* frame, const float* raw, float* restored, int32_t iterationCount,
                               float* gainLimit, const float* dry, float* copyBuffer, float* workBuffer,
                               int32_t accumulationLength, int32_t overlap)
{
    const DeclipperFrameParameters& p = parameters;
    const DeclipperSettings& s = p.settings;
    const int32_t n = fftSize();
    const FkFftSpec32* spec = fftSpec(fftOrder());
    const float* r = p.reciprocal;
    float* x = spectrum;

    // A. Mask.
    const int32_t trusted = settleMask();

    // B. Levels of the input frame. (The kit runs an in-place forward of
    // these lengths out of place and copies back: out of place here, the
    // plan and the bits are the same and the copies are left out.)
    float peak = 1.0f;
    for (int32_t i = 0; i < n; ++i) peak = libraryFmax(peak, std::fabs(raw[i]) * r[i]);
    fkFftFwdRToCCS32(raw, x, spec, fftWorkBuffer());
    std::memcpy(inputSpectrum, x, sizeof(float) * static_cast<size_t>(n + 2));
    inputSpectrumOrder = fftOrder();
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(n);
    const bool kept = keptDeclipperTransformsRun();
    const int32_t half = n / 2;
    const auto bandBin = [&](float hz) {
        const float k = std::trunc(hz * static_cast<float>(n) / sampleRate());
        return k < static_cast<float>(half) ? static_cast<int32_t>(k) : half;
    };
    const int32_t k100 = bandBin(100.0f);
    const int32_t k5000 = bandBin(5000.0f);
    const auto energy = [&](int32_t from, int32_t to) {
        float e = 1.0f;
        for (int32_t k = from; k <= to; ++k) e += x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
        return e;
    };
    const float low = energy(0, k100);
    const float mid = energy(k100, k5000);
    const float high = energy(k5000, half - 1);
    const float lowShare = low / (high + mid + low);
    float strength = s.resembleThreshold;
    if (lowShare >= 0.4f) {
        const float u = (lowShare - 0.4f) * 3.3333333f;
        strength = libraryFmin((1.0f + u) * s.resembleThreshold, u + s.resembleThreshold);
    }
    float strongest = 1.0f;
    for (int32_t k = 1; k <= half - 1; ++k)
        strongest = libraryFmax(strongest, x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
    strongest = std::sqrt(strongest);
    const float densityFloor = static_cast<float>(n - 64) / static_cast<float>(trusted);

    // C. Restoration passes. A frame without unreliable samples comes out of
    // every pass as its input (the runs' fill finds no run and leaves the
    // change at 1), so its passes' transforms are left out, the gain taken
    // as they would leave it, and x keeps the input's spectrum.
    float d = p.distortion;
    float change = 1.0f;
    float gain = 1.0f;
    const bool reliable = iterationCount >= 0 && !std::memchr(mask, 0, static_cast<size_t>(n));
    if (reliable) {
        gain = libraryFmax(1.0f + change / peak, densityFloor);
        *gainLimit = gain;
    }
    // Every pass's fill writes the same runs (the mask is fixed here), so
    // the trusted samples are copied once.
    std::memcpy(restored, raw, sizeof(float) * n);
    const int32_t lastPass = reliable ? -1 : iterationCount;
    const float inverseScale = fkFftInvScale32(spec);
    for (int32_t pass = 0; pass <= lastPass; ++pass) {
        gain = libraryFmax(1.0f + change / peak, densityFloor);
        *gainLimit = gain;
        // The shrink takes the inverse's 1/n; the inverse writes the work
        // row (free until the limits below), so no scaled copy is staged.
        shrinkBins(n, x, d * strongest, strongest / (strongest - d * strongest), gain, inverseScale);
        fkFftInvScaledCCSToR32(x, workBuffer, n, spec, fftWorkBuffer());
        change = fillRuns(raw, workBuffer, restored, peak, pass == 0);
        if (pass == lastPass) break;
        fkFftFwdRToCCS32(restored, x, spec, fftWorkBuffer());
        d *= p.stepReduction;
    }

    // D. Decision: the restoration replaces the input only where it changed
    // the texture or the level of the unreliable samples noticeably.
    const bool use = !(s.resembleThreshold > 0.0f) || restorationNoticeable(raw, restored, strength);

    // E. Limits and output.
    measureClippedDensity();
    std::memcpy(copyBuffer, restored, sizeof(float) * n);
    // Within the dry frame's spectrum. A reliable frame's restoration is its
    // input, whose spectrum is kept (so is the dry frame's where it is the
    // same bit for bit).
    const size_t spectrumBytes = sizeof(float) * static_cast<size_t>(n + 2);
    if (reliable)
        std::memcpy(restored, inputSpectrum, spectrumBytes);
    else
        fkFftFwdRToCCS32(copyBuffer, restored, spec, fftWorkBuffer());
    const float* drySpectrum = inputSpectrum;
    if (!((kept || reliable) && std::memcmp(dry, raw, frameBytes) == 0)) {
        fkFftFwdRToCCS32(dry, workBuffer, spec, fftWorkBuffer());
        drySpectrum = workBuffer;
    }
    limitSpectrum(n, restored, drySpectrum, gain);
    fkFftInvCCSToR32(restored, restored, spec, fftWorkBuffer());
    // Within the unlimited restoration in short frames.
    if (n > kShortFrame)
        matchSpectrumFrames256(workBuffer, n, restored, copyBuffer, restorationBuffer, window256, 1.0f,
                               fftWorkBuffer());

    const int32_t coreStart = accumulationLength / 2;
    const int32_t coreEnd = n - overlap / 2;
    const float* result = n > kShortFrame ? restorationBuffer : restored;
    float inputPeak = 0.0f, outputPeak = 0.0f;
    for (int32_t i = coreStart; i < coreEnd; ++i) {
        inputPeak = libraryFmax(inputPeak, dry[i]);
        outputPeak = libraryFmax(outputPeak, result[i]);
    }
    frameValues[0] = inputPeak;
    frameValues[1] = outputPeak;

    if (n > kShortFrame) {
        const float peakRatio = (outputPeak + 1.0f) / (inputPeak + 1.0f);
        if (!(s.dynamicsStatic >= 1.0f && s.dynamicsDynamic == 1.0f && p.cpuLevel >= 5)) {
            // Within the frame's spectrum times the allowed increase of
            // dynamics.
            const float allowed = s.dynamicsStatic +
                                  s.dynamicsDynamic * (libraryFmax(peakRatio, 1.0f) - 1.0f);
            // The spectra in x and the work rows, free by now.
            fkFftFwdRToCCS32(restorationBuffer, x, spec, fftWorkBuffer());
            // The handed-on frame holds the input frame's samples until the
            // inverse below writes it: where they are the same bit for bit,
            // its spectrum is the kept one.
            const float* frameSpectrum = inputSpectrum;
            if (!(kept && std::memcmp(frame, raw, frameBytes) == 0)) {
                fkFftFwdRToCCS32(frame, workBuffer, spec, fftWorkBuffer());
                frameSpectrum = workBuffer;
            }
            limitSpectrum(n, x, frameSpectrum, allowed);
            fkFftInvCCSToR32(x, restorationBuffer, spec, fftWorkBuffer());
            fkFftInvCCSToR32(frameSpectrum, frame, spec, fftWorkBuffer());
        }
        const float matching = clippedDensity < kShortFrame
                                   ? libraryFmax(256.0f / static_cast<float>(kShortFrame - clippedDensity),
                                                 1.0f)
                                   : 6.0f;
        if (matching < 6.0f)
            matchSpectrumFrames256(workBuffer, n, restorationBuffer, frame, restored, window256,
                                   matching * peakRatio, fftWorkBuffer());
        else
            std::memcpy(restored, restorationBuffer, sizeof(float) * n);
    }
    return use;
}

}  // namespace velorin
