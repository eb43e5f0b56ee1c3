// The STFT reference limiters of a spectral-only clipper: a signal limited,
// frame by frame and bin by bin, to what a reference holds at that time and
// frequency, in 256-point frames at a hop of 128 that stay inside the block.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clipping/AdvancedClipper.h"
#include "clipping/ClipWideLoops.h"
#include "clipping/StageMath.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/BinLimiters.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/LimitToReference.h"
#include "dsp/WindowBuilders.h"

namespace velorin {

namespace {

constexpr int32_t kFrame = StftCore::kFrame;
constexpr int32_t kHop = StftCore::kHop;
constexpr int32_t kFrameOrder = 8;
constexpr int32_t kBins = StftCore::kFrameBins;
constexpr float kCleanLimit = 4e8f;
constexpr int32_t kStride = AdvancedClipper::kStride;

inline float magnitude(const float* x, int32_t k)
{
    return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

void cleanInPlace(float* x, int32_t n)
{
    copyCleaned(x, x, n, kCleanLimit);
}

// The room of a frame's spectrum: the bins through Nyquist and the bin
// after it, which the wide ceiling rows also treat.
constexpr int32_t kSpectrumFloats = kFrame + 8;

// The frame limit's three-bin (octave) form on a frame's spectrum with the
// inverse transform's 1 / N folded in: bins 8 .. 63 scaled by min(1, f x
// (c(2k - 1) + c(2k) + c(2k + 1)) / (|X_k| + 1e-8)) four bins a step (the
// roots, quotients and minima as the bin-by-bin form rounds them), the DC
// bin's real part the frame's DC clamped to twice its ceiling, then every
// value through Nyquist times scale, value by value as the inverse's
// scaled copy multiplies.
void limitOctavesForScaledInverse(float* x, const float* ceiling, float factor, float scale)
{
    constexpr int32_t kFirst = 8;
    constexpr int32_t kEnd = kFrame / 4;
    const float dc = x[0];
    alignas(16) float limits[kEnd - kFirst];
    for (int32_t k = kFirst; k < kEnd; ++k)
        limits[k - kFirst] = factor *
                             (ceiling[2 * (2 * k - 1)] + ceiling[2 * (2 * k)] + ceiling[2 * (2 * k + 1)]);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 guard = _mm_set1_ps(1e-8f);
    const __m128 s = _mm_set1_ps(scale);
    for (int32_t k = kFirst; k < kEnd; k += 4) {
        const __m128 g = _mm_min_ps(_mm_div_ps(_mm_load_ps(limits + (k - kFirst)),
                                               _mm_add_ps(stagemath::binMagnitudes4(x, k), guard)),
                                    one);
        float* b = x + 2 * k;
        _mm_storeu_ps(b, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(b), _mm_unpacklo_ps(g, g)), s));
        _mm_storeu_ps(b + 4, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(b + 4), _mm_unpackhi_ps(g, g)), s));
    }
    for (int32_t i = 0; i < 2 * kFirst; i += 4) _mm_storeu_ps(x + i, _mm_mul_ps(_mm_loadu_ps(x + i), s));
    for (int32_t i = 2 * kEnd; i < kFrame; i += 4) _mm_storeu_ps(x + i, _mm_mul_ps(_mm_loadu_ps(x + i), s));
    x[kFrame] *= scale;
    x[kFrame + 1] *= scale;
    x[0] = std::clamp(dc, -2.0f * ceiling[0], 2.0f * ceiling[0]) * scale;
}

// The frame limit: each bin through Nyquist against factor times its
// ceiling (the limit forms of ClipperCore::limitBins), the DC bin's real
// part the frame's DC clamped to twice its ceiling, with the inverse's 1 / N
// folded in: every value then times scale, as the kit's scaled copy
// multiplies them.
void limitStftFrameForScaledInverse(float* x, const float* ceiling, float factor, float scale)
{
    const float dc = x[0];
    limitFrameForScaledInverse(kFrame, x, ceiling, factor, scale);
    x[0] = std::clamp(dc, -2.0f * ceiling[0], 2.0f * ceiling[0]) * scale;
}

}  // namespace

void AdvancedClipper::prepareStft(const FftWorkMemory& work, int32_t order)
{
    if (order != fftOrder()) setBlockOrder(order);
    core->attachWorkMemory(work);
    attachWorkMemory(work);
}

void AdvancedClipper::frameCeiling(const float* frame, float* ceiling, bool exact, bool harmonicSpread)
{
    float m[kBins + 1];
    // Four bins a step, then the last (Nyquist) bin.
    int32_t k0 = 0;
    for (; k0 + 4 <= kBins; k0 += 4)
        _mm_storeu_ps(m + k0, _mm_add_ps(stagemath::binMagnitudes4(frame, k0), _mm_set1_ps(1e-8f)));
    for (; k0 < kBins; ++k0) m[k0] = magnitude(frame, k0) + 1e-8f;
    if (exact) {
        stagemath::magnitudePairs(m, kBins, ceiling);
        return;
    }
    stagemath::neighbourPairCeilings(m, kBins, ceiling);
    if (harmonicSpread) addHarmonicFloor(ceiling, kBins - 1);
}

void AdvancedClipper::processStft(const FftWorkMemory& work, int32_t order, float* frameScratch,
                                  float* signal, float b, float c, float d, float* reference,
                                  bool exactCeilings, bool harmonicSpread, int32_t channelCount,
                                  bool smallBlockRoundTrip)
{
    if (!core || order < 1 || order > ClipperCore::kMaxOrder) return;
    prepareStft(work, order);
    const int32_t n = fftSize();
    const int32_t channels = std::clamp(channelCount, 0, 2);
    if (order <= 9) {
        if (!smallBlockRoundTrip) return;
        for (int32_t ch = 0; ch < channels; ++ch) {
            float* x = signal + ch * kStride;
            core->forward(x, x);
            core->forward(reference + ch * kStride, frameScratch);
            core->inverse(x, x);
            cleanInPlace(x, n);
        }
        return;
    }
    const float* window = core->stftWindow;
    float* output = core->stftOutput;
    const int32_t frames = n / kHop - 1;
    core->rowsReferenceOrder = -1;  // the rows below are of other references

    // Frames at 0, 128, ...: the block's outer edges are not faded. Each
    // frame's spectrum lies beside its samples, so the forward transform
    // runs out of place with no staging copy (the same plan and bits).
    alignas(64) float spectrum[kSpectrumFloats] = {};
    auto readFrame = [&](const float* x, int32_t f) {
        const int32_t s = f * kHop;
        copyWithEdgeFades(frameScratch, x + s, kFrame, kHop, f > 0, f < frames - 1, window);
        core->forwardOrder(kFrameOrder, frameScratch, spectrum);
    };
    // The frame limit takes the inverse's 1/N (every value through Nyquist,
    // the clamped DC too, as the kit's scaled copy multiplies them), so the
    // inverse reads the spectrum as it is and no copy is made.
    const FkFftSpec32* frameSpec = fftSpec(kFrameOrder);
    const float frameScale = fkFftInvScale32(frameSpec);
    auto limitFrame = [&](int32_t f, float* target, float factor) {
        limitStftFrameForScaledInverse(spectrum, core->frameCeilings + f * StftCore::kRowFloats, factor,
                                       frameScale);
        fkFftInvScaledCCSToR32(spectrum, frameScratch, kFrame, frameSpec, core->fftWorkBuffer());
        overlapAddWithEdgeFades(frameScratch, target + f * kHop, kFrame, kHop, f > 0, f < frames - 1, window);
    };
    auto framePass = [&](const float* x, float* target, float factor) {
        for (int32_t f = 0; f < frames; ++f) {
            readFrame(x, f);
            limitFrame(f, target, factor);
        }
    };
    const size_t frameBytes = sizeof(float) * static_cast<size_t>(kFrame);

    for (int32_t ch = 0; ch < channels; ++ch) {
        float* x = signal + ch * kStride;
        float* ref = reference + ch * kStride;
        // A frame's ceiling row is all its limit in the first pass reads, so
        // each frame of x is limited as soon as the reference frame's row is
        // made; where x's frame is the reference's bit for bit (the same
        // windowed samples through the same plan) the reference frame's
        // spectrum is its spectrum and is not made again. The output row lies
        // apart from both (else every row first, as before).
        const bool apart = output + n <= ref || ref + n <= output;
        const bool fused = stftSharesEqualFrames && apart && (output + n <= x || x + n <= output);
        for (int32_t f = 0; f < frames; ++f) {
            readFrame(ref, f);
            frameCeiling(spectrum, core->frameCeilings + f * StftCore::kRowFloats, exactCeilings,
                         harmonicSpread);
            if (!fused) continue;
            if (x != ref && std::memcmp(x + f * kHop, ref + f * kHop, frameBytes) != 0) readFrame(x, f);
            limitFrame(f, output, b);
        }
        if (!fused) framePass(x, output, b);
        if (exactCeilings) {
            copyCleaned(x, output, n, kCleanLimit);
            continue;
        }
        // The output's spectrum in the output row's free room after the
        // block (out of place, no staging copy); the reference keeps its
        // spectrum in place, as its callers expect.
        float* outputSpectrum = output + kStride;
        core->forward(output, outputSpectrum);
        core->forward(ref, ref);
        if (harmonicSpread) {
            for (int32_t k = 0; k < n / 2; ++k) ref[2 * k] = ref[2 * k + 1] = magnitude(ref, k);
            addHarmonicFloor(ref, n / 2);
        }
        limitToReferenceSpectrumScaledOut(n, outputSpectrum, ref, c, core->inverseScale());
        core->inverseScaled(outputSpectrum, output);
        framePass(output, x, d);
        cleanInPlace(x, n);
    }
}

void AdvancedClipper::processStft(const BlockContext& context, const ReferenceLimit& limit) noexcept
{
    if (!context.info || !context.work || !context.scratch) return;
    processStft(*context.work, context.info->fftOrder, context.scratch, context.block, limit.b, limit.c,
                limit.d, limit.reference, limit.exactCeilings, limit.harmonicSpread, context.channels,
                limit.smallBlockRoundTrip);
}

void AdvancedClipper::limitFramesToReference(const FftWorkMemory& work, int32_t order, float* frameScratch,
                                             float* signal, const float* reference, bool octaveMode)
{
    limitFramesToReference(work, order, frameScratch, signal, signal, reference, octaveMode);
}

void AdvancedClipper::limitFramesToReference(const FftWorkMemory& work, int32_t order, float* frameScratch,
                                             const float* signal, float* limited, const float* reference,
                                             bool octaveMode)
{
    if (order < 1 || order > ClipperCore::kMaxOrder) return;
    if (!core || order <= 9) {
        // Not limited: the signal as it is.
        if (limited != signal) std::memmove(limited, signal, sizeof(float) * (size_t{1} << order));
        if (core) prepareStft(work, order);
        return;
    }
    prepareStft(work, order);
    const int32_t n = fftSize();
    const float* window = core->stftWindow;
    float* output = core->stftOutput;
    const int32_t frames = n / kHop - 1;
    // Each frame's spectrum lies beside its samples (frameScratch), so the
    // transforms run out of place with no staging copy; the limits leave the
    // spectrum scaled for the inverse.
    const FkFftSpec32* spec = fftSpec(kFrameOrder);
    uint8_t* fftWork = core->fftWorkBuffer();
    const float scale = fkFftInvScale32(spec);
    alignas(64) float spectrum[kSpectrumFloats] = {};
    // The exact rows of the reference, unless they are those of this very
    // reference already (a module limits several signals against one).
    const size_t bytes = static_cast<size_t>(n) * sizeof(float);
    if (core->rowsReferenceOrder != order || std::memcmp(core->rowsReference, reference, bytes) != 0) {
        for (int32_t f = 0; f < frames; ++f) {
            copyWithEdgeFades(frameScratch, reference + f * kHop, kFrame, kHop, f > 0, f < frames - 1,
                              window);
            fkFftFwdRToCCS32(frameScratch, spectrum, spec, fftWork);
            frameCeiling(spectrum, core->frameCeilings + f * StftCore::kRowFloats, true, false);
        }
        std::memcpy(core->rowsReference, reference, bytes);
        core->rowsReferenceOrder = order;
    }
    for (int32_t f = 0; f < frames; ++f) {
        copyWithEdgeFades(frameScratch, signal + f * kHop, kFrame, kHop, f > 0, f < frames - 1, window);
        fkFftFwdRToCCS32(frameScratch, spectrum, spec, fftWork);
        const float* ceiling = core->frameCeilings + f * StftCore::kRowFloats;
        if (octaveMode)
            limitOctavesForScaledInverse(spectrum, ceiling, 1.0f, scale);
        else
            limitStftFrameForScaledInverse(spectrum, ceiling, 1.0f, scale);
        fkFftInvScaledCCSToR32(spectrum, frameScratch, kFrame, spec, fftWork);
        overlapAddWithEdgeFades(frameScratch, output + f * kHop, kFrame, kHop, f > 0, f < frames - 1, window);
    }
    copyCleaned(limited, output, n, kCleanLimit);
}

}  // namespace velorin
