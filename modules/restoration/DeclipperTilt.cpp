// Clip analysis entry and stage 1: the tilt at which the frame's peaks are
// flattest, tracked from frame to frame, and the tilted frame.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <immintrin.h>
#include <xmmintrin.h>

#include "core/FftSpecs.h"
#include "dsp/SseMath.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/RestorationWideLoops.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSideProbe = 0.25f;
constexpr int32_t kMaxBisections = 28;
constexpr float kTiltBound = 4e27f;

// turnSpectrumScaled's turn four bins a step in 256-bit registers, from bin
// k while k + 4 <= last + 1; returns the first bin left. ADDSUBPS on the
// swapped pairs takes c im - s re and c re + s im with the one-bin form's
// operands in their order; the pairs are swapped back before the scale.
__attribute__((target("avx"))) int32_t turnBinsWide(const float* spectrum, float* out, int32_t k,
                                                    int32_t last, float c, float s, float scale)
{
    const __m256 cs = _mm256_set1_ps(c);
    const __m256 ss = _mm256_set1_ps(s);
    const __m256 scales = _mm256_set1_ps(scale);
    for (; k + 4 <= last + 1; k += 4) {
        const __m256 v = _mm256_loadu_ps(spectrum + 2 * k);              // re im, four bins
        const __m256 w = _mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1));  // im re
        const __m256 turned = _mm256_addsub_ps(_mm256_mul_ps(cs, w), _mm256_mul_ps(ss, v));
        _mm256_storeu_ps(out + 2 * k,
                         _mm256_mul_ps(_mm256_permute_ps(turned, _MM_SHUFFLE(2, 3, 0, 1)), scales));
    }
    return k;
}

}  // namespace

void turnSpectrumScaled(const float* spectrum, float* out, int32_t half, int32_t last, float c, float s,
                        float scale)
{
    out[0] = spectrum[0] * scale;
    out[1] = spectrum[1] * scale;
    int32_t k = wideRestorationLoopsRun() ? turnBinsWide(spectrum, out, 1, last, c, s, scale) : 1;
    for (; k <= last; ++k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        out[2 * k] = (c * re + s * im) * scale;
        out[2 * k + 1] = (c * im - s * re) * scale;
    }
    for (k = last + 1; k <= half; ++k) {
        out[2 * k] = spectrum[2 * k] * scale;
        out[2 * k + 1] = spectrum[2 * k + 1] * scale;
    }
}

namespace {

// The scan below eight lanes a step in 256-bit registers from sample j
// while j + 8 <= end, its halves then joined lane by lane into the four
// lanes (a lane's value stays +0 or a sample strictly beyond it, so any
// order of joining gives the same bits); returns the first sample left.
__attribute__((target("avx"))) int32_t peakRangeEight(const float* frame, int32_t j, int32_t end,
                                                      __m128& high, __m128& low)
{
    __m256 h = _mm256_setzero_ps();
    __m256 l = _mm256_setzero_ps();
    for (; j + 8 <= end; j += 8) {
        const __m256 v = _mm256_loadu_ps(frame + j);
        h = _mm256_max_ps(v, h);
        l = _mm256_min_ps(v, l);
    }
    high = _mm_max_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
    low = _mm_min_ps(_mm256_castps256_ps128(l), _mm256_extractf128_ps(l, 1));
    return j;
}

}  // namespace

PeakRange measurePeakRange(int32_t n, const float* frame)
{
    // Four lanes (eight where the wide loops run), each the scan's steps
    // over its samples from +0 (MAXPS and MINPS as sseMax and sseMin). A
    // lane's value stays +0 or becomes a sample strictly beyond it, never -0
    // or a NaN, so the lanes taken in turn give the scan's largest and
    // smallest values bit for bit.
    __m128 high = _mm_setzero_ps();
    __m128 low = _mm_setzero_ps();
    int32_t j = 32;
    if (wideRestorationLoopsRun()) j = peakRangeEight(frame, j, n - 32, high, low);
    for (; j + 4 <= n - 32; j += 4) {
        const __m128 v = _mm_loadu_ps(frame + j);
        high = _mm_max_ps(v, high);
        low = _mm_min_ps(v, low);
    }
    alignas(16) float highs[4];
    alignas(16) float lows[4];
    _mm_store_ps(highs, high);
    _mm_store_ps(lows, low);
    PeakRange r;
    for (int32_t lane = 0; lane < 4; ++lane) {
        r.maxValue = sseMax(highs[lane], r.maxValue);
        r.minValue = sseMin(lows[lane], r.minValue);
    }
    for (; j <= n - 33; ++j) {
        r.maxValue = sseMax(frame[j], r.maxValue);
        r.minValue = sseMin(frame[j], r.minValue);
    }
    return r;
}

void DeclipperChannel::analyseClipping(const float* in, float peak)
{
    std::memset(histPlus, 0, sizeof histPlus);
    std::memset(histMinus, 0, sizeof histMinus);
    const int32_t binWidth = peak < 8192.0f ? 16 : (peak < 16384.0f ? 32 : 64);
    // Out of place: the plan the staged in-place call ran, without its
    // copies (the kit aligns the input for the plan as it did the row).
    fkFftFwdRToCCS32(in, spectrum, fftSpec(fftOrder()), fftWorkBuffer());
    const bool permitted = estimateTilt();
    const ClipLevels levels = estimateClipLevels(binWidth);
    labelClippedSamples(levels, permitted);
}

// The turned spectra lie in the restoration row (free until the
// restoration), so each inverse runs from there into out without the
// kit's scaled copy.
PeakRange DeclipperChannel::probeTilt(const float* spectrumIn, float* out, float t)
{
    const FkFftSpec32* spec = fftSpec(fftOrder());
    turnSpectrumScaled(spectrumIn, restorationBuffer, halfSize(), halfSize() - 1, std::cos(kPi * t),
                       std::sin(kPi * t), fkFftInvScale32(spec));
    fkFftInvScaledCCSToR32(restorationBuffer, out, fftSize(), spec, fftWorkBuffer());
    return measurePeakRange(fftSize(), out);
}

bool DeclipperChannel::estimateTilt()
{
    const DeclipperSettings& s = parameters.settings;
    bool permitted = true;
    if (!s.tiltDetection) {
        tilt = s.tiltDefault;
    } else {
        const float centre = (s.tiltMinimum + s.tiltMaximum) / 2.0f;
        const float halfWidth = (s.tiltMaximum - s.tiltMinimum) / 2.0f;
        bool flat = true;  // F: the threshold and shape checks hold
        int32_t records = 0;
        // A tilt probed before (the same bits: the side probes often land on
        // a bisection's) gives the same turn and range: its record is taken
        // again. The probes' rows are written over by the tracked tilt's turn
        // below.
        const bool kept = keptDeclipperTransformsRun();
        auto probe = [&](float t) {
            for (int32_t i = 0; kept && i < records; ++i) {
                if (std::bit_cast<uint32_t>(probes[i].tilt) == std::bit_cast<uint32_t>(t)) {
                    probes[records] = probes[i];
                    ++records;
                    return;
                }
            }
            const PeakRange r = probeTilt(spectrum, tilted, t);
            probes[records++] = {t, r.maxValue - r.minValue, r.maxValue, r.minValue};
        };

        float best = centre;
        float reference = 0.0f;
        int32_t steps = 0;
        probe(centre);
        if (static_cast<double>(halfWidth) >= 1.0 / 720.0) {
            steps = static_cast<int32_t>(std::log(static_cast<double>(720.0f * halfWidth)) *
                                         1.4426950408889634);
            steps = steps < kMaxBisections ? steps : kMaxBisections;
        }
        if (steps > 0) {
            float w = halfWidth;
            for (int32_t step = 1; step <= steps; ++step) {
                probe(best - w);
                probe(best + w);
                w /= 2.0f;
                float running = 131072.0f;
                float runningTilt = 0.0f;
                for (int32_t i = 0; i < records; ++i) {
                    const TiltProbe& p = probes[i];
                    if (p.peakToPeak < running) {
                        running = p.peakToPeak;
                        runningTilt = p.tilt;
                        if (s.notClippedBelow > p.maxValue && !(p.minValue <= -s.notClippedBelow))
                            flat = false;
                    }
                }
                best = runningTilt;
                reference = running;
            }
        }

        // Side probes: the best tilt must be flatter than a quarter turn to
        // either side.
        probe(best - kSideProbe);
        probe(best + kSideProbe);
        const float sides[2] = {probes[records - 2].peakToPeak, probes[records - 1].peakToPeak};
        float confidence = 0.0f;
        for (float side : sides) {
            if (side <= 1.1f * reference)
                flat = false;
            else
                confidence += (1.0f + side) / (1.0f + reference) - 1.0f;
        }
        confidence = confidence > 2.0f ? 1.0f : confidence / 2.0f;
        permitted = (sides[0] > reference && sides[1] > reference) || !s.tiltRequired;

        // Ascending tilt; of equal tilts the earlier record first.
        for (int32_t i = 0; i < records; ++i) {
            int32_t smallest = i;
            for (int32_t j = i + 1; j < records; ++j) {
                if (probes[j].tilt < probes[smallest].tilt) smallest = j;
            }
            const TiltProbe t = probes[i];
            probes[i] = probes[smallest];
            probes[smallest] = t;
        }

        // The best tilt must sit where the positive peak is lowest and the
        // negative peak highest, where those curves have one clear extreme.
        float valleyTilt = 0.0f, hillTilt = 0.0f;
        bool risen = false, valley = true, fallen = false, hill = true;
        for (int32_t k = 1; k < records; ++k) {
            if (probes[k].maxValue < probes[k - 1].maxValue) {
                valleyTilt = probes[k].tilt;
                if (risen) valley = false;
            } else if (probes[k].maxValue != probes[k - 1].maxValue) {
                risen = true;
            }
            if (probes[k].minValue > probes[k - 1].minValue) {
                hillTilt = probes[k].tilt;
                if (fallen) hill = false;
            } else if (probes[k].minValue != probes[k - 1].minValue) {
                fallen = true;
            }
        }
        if (valley && risen && std::fabs(best - valleyTilt) > 0.03f) flat = false;
        if (hill && fallen && std::fabs(best - hillTilt) > 0.03f) flat = false;
        const bool valid = flat && s.tiltMinimum < best && best < s.tiltMaximum;

        // Drift back towards the default tilt; never away from it.
        float drift = static_cast<float>(fftSize() - overlapLength()) * (2.4414062e-6f * s.tiltMaxMove);
        drift = drift > 0.0f ? drift : 0.0f;
        float previous = 0.0f;
        if (tilt > -kTiltBound && tilt < kTiltBound) previous = tilt > -3.9e27f ? tilt : -3.9e27f;
        tilt = drift * s.tiltDefault + (1.0f - drift) * previous;
        if (valid) {
            if (tiltFirst) {
                tiltFirst = 0;
                tilt = best;
            } else {
                const float lo = tilt - s.tiltMaxMove;
                const float hi = tilt + s.tiltMaxMove;
                const float target = best < lo ? lo : (best > hi ? hi : best);
                tilt = tilt * (1.0f - confidence) + target * confidence;
            }
        }
    }

    // The frame turned by the tracked tilt, the Nyquist bin included.
    const FkFftSpec32* spec = fftSpec(fftOrder());
    turnSpectrumScaled(spectrum, restorationBuffer, halfSize(), halfSize(), std::cos(kPi * tilt),
                       std::sin(kPi * tilt), fkFftInvScale32(spec));
    fkFftInvScaledCCSToR32(restorationBuffer, tilted, fftSize(), spec, fftWorkBuffer());
    return permitted;
}

}  // namespace velorin
