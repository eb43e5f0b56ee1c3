#include "modules/stages/HardLimiter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/CompositeEncoder.h"
#include "dsp/FftProcessor.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr int32_t kStride = 4224;
constexpr float kReleasePerSecond = 17.64f;  // 0.0004 gain units per sample at 44.1 kHz
constexpr float kPeakFactorFloor = 0.5f;
constexpr float kCompositeMargin = 0.9993f;
constexpr float kCompositeScale = 8.0f;  // the 1/16-amplitude sum back to the audio scale
constexpr float kCompositeKnee = 4096.0f;

// The required gain for a peak pair: p the positive peak (at least full
// scale), m the negative one; a negative excursion beyond full scale adds
// its excess.
float requiredGain(float p, float m, float fullNegative)
{
    const float d = m <= fullNegative ? p + (-HardLimiter::kFullScale - m) : p;
    return HardLimiter::kFullScale / d;
}

std::atomic<bool> wideLoopsOn{true};
std::atomic<bool> pairedRecoveryOn{true};

// Every dip of one channel's gains recovers linearly in both directions:
// std::min(x + step, g) forwards from 1, then backwards from the forward
// pass's last value.
void recoverGains(float* g, const float* step, int32_t n)
{
    float x = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float next = std::min(x + step[i], g[i]);
        g[i] = std::min(x, next);
        x = next;
    }
    float y = 1.0f;
    for (int32_t i = n - 1; i >= 0; --i) {
        const float next = std::min(x + step[i], g[i]);
        g[i] = std::min(y, next);
        y = x = next;
    }
}

// recoverGains of two channels in one loop: each pass's serial chain of
// one channel (an add and a minimum a sample) runs beside the other's.
void recoverGainPair(float* __restrict g0, float* __restrict g1, const float* __restrict step, int32_t n)
{
    float x0 = 1.0f, x1 = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float s = step[i];
        const float next0 = std::min(x0 + s, g0[i]);
        const float next1 = std::min(x1 + s, g1[i]);
        g0[i] = std::min(x0, next0);
        g1[i] = std::min(x1, next1);
        x0 = next0;
        x1 = next1;
    }
    float y0 = 1.0f, y1 = 1.0f;
    for (int32_t i = n - 1; i >= 0; --i) {
        const float s = step[i];
        const float next0 = std::min(x0 + s, g0[i]);
        const float next1 = std::min(x1 + s, g1[i]);
        g0[i] = std::min(y0, next0);
        g1[i] = std::min(y1, next1);
        y0 = x0 = next0;
        y1 = x1 = next1;
    }
}

bool wideLoopsRun()
{
    return wideLoopsOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

// The plain gains of one channel eight samples a step in 256-bit registers
// from sample 0 while i + 8 <= n, each lane requiredGain's operations in
// their order (std::max(v pos, full scale) as MAXPS(full scale, v pos): v pos
// where it is NaN); returns the first sample left.
__attribute__((target("avx"))) int32_t plainGainsEight(const float* x, const float* w, float* g, int32_t n,
                                                       float pos, float neg)
{
    const __m256 full = _mm256_set1_ps(HardLimiter::kFullScale);
    const __m256 negativeFull = _mm256_set1_ps(-HardLimiter::kFullScale);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 positives = _mm256_set1_ps(pos);
    const __m256 negatives = _mm256_set1_ps(neg);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_mul_ps(w ? _mm256_loadu_ps(w + i) : one, _mm256_loadu_ps(x + i));
        const __m256 p = _mm256_max_ps(full, _mm256_mul_ps(v, positives));
        const __m256 m = _mm256_mul_ps(v, negatives);
        const __m256 beyond = _mm256_cmp_ps(m, negativeFull, _CMP_LE_OQ);
        const __m256 d = _mm256_blendv_ps(p, _mm256_add_ps(p, _mm256_sub_ps(negativeFull, m)), beyond);
        _mm256_storeu_ps(g + i, _mm256_div_ps(full, d));
    }
    return i;
}

// Release step of the block: per order, the composite's recovery is slower.
float compositeReleaseScale(int32_t order)
{
    return order >= 11 ? 0.25f : (order == 10 ? 0.5f : 1.0f);
}

}  // namespace

// upsampleBuffer is left as the allocation gives it: every value a block
// reads there is written earlier in the same call. The oversampled gains
// read the 4n values the upsampler has just written; the composite gains
// read the two 4x rows the upsampler (or the copy of row 0) has just
// written, then transform row 0 in place: the forward transform writes
// [0, 4n + 2), the clear covers [4n - 2, 16n + 2), and the 16x inverse
// transform reads [0, 16n + 2). process() takes the upsampler only when it
// has its channel buffer, so that it writes its output. The limiter is off
// in the factory settings, and its 256 KB buffer's pages are never touched.
HardLimiter::HardLimiter(const HardLimitSettings* settingsIn) : settings(settingsIn)
{
    HardLimiter::reset();
    std::fill(std::begin(releaseStepTable), std::end(releaseStepTable), -1.0f);
}

HardLimiter::~HardLimiter() = default;

void HardLimiter::reset()
{
    DspModule::reset();
    options_.positivePeakFactor = options_.negativePeakFactor = 1.0f;
}

void HardLimiter::plainGains(const float* audio, int32_t channels, int32_t n, float* gains, const float* w,
                             float pos, float neg)
{
    const bool wide = wideLoopsRun();
    for (int32_t c = 0; c < channels; ++c) {
        const float* x = audio + c * kStride;
        float* g = gains + c * kStride;
        for (int32_t i = wide ? plainGainsEight(x, w, g, n, pos, neg) : 0; i < n; ++i) {
            const float v = (w ? w[i] : 1.0f) * x[i];
            g[i] = requiredGain(std::max(v * pos, kFullScale), v * neg, -kFullScale);
        }
    }
}

void HardLimiter::oversampledGains(const FftWorkMemory& work, const float* audio, int32_t channels,
                                   int32_t order, FftProcessor& fft, float* gains, const float* w, float pos,
                                   float neg)
{
    const int32_t n = 1 << order;
    for (int32_t c = 0; c < channels; ++c) {
        fft.analyzeBlock(work, audio + c * kStride, order, upsampleBuffer, order + 2);
        float* g = gains + c * kStride;
        for (int32_t i = 0; i < n; ++i) {
            const float* s = upsampleBuffer + 4 * i;
            const float peak = 4.0f * std::max({s[0], s[1], s[2], s[3]});
            const float trough = 4.0f * std::min({s[0], s[1], s[2], s[3]});
            const float wi = w ? w[i] : 1.0f;
            g[i] = requiredGain(std::max(peak * pos * wi, kFullScale), trough * neg * wi, -kFullScale);
        }
    }
}

bool HardLimiter::usePairedRecovery(bool on)
{
    pairedRecoveryOn.store(on, std::memory_order_relaxed);
    return on;
}

bool HardLimiter::useWideLoops(bool on)
{
    wideLoopsOn.store(on, std::memory_order_relaxed);
    return wideLoopsRun();
}

bool HardLimiter::compositeGains(const FftWorkMemory& work, const float* audio, int32_t channels,
                                 int32_t order, FftProcessor& fft, CompositeEncoder& encoder, float* gains,
                                 const float* w, float pos, float neg)
{
    const int32_t n = 1 << order;
    float* row0 = upsampleBuffer;
    float* row1 = upsampleBuffer + kRowFloats;
    fft.analyzeBlock(work, audio, order, row0, order + 2);
    if (channels >= 2)
        fft.analyzeBlock(work, audio + kStride, order, row1, order + 2);
    else
        std::memcpy(row1, row0, sizeof(float) * 4 * static_cast<size_t>(n));
    encoder.encode(CompositeEncoder::kOversampledType, row0, row1, n,
                   options_.quadratureRequest != 0 && encoder.quadratureOn());
    const bool kept = encoder.componentUsed();

    // Row 0 from 4x to 16x in place: forward transform, the bins above the
    // old band cleared, inverse transform of four times the length.
    const int32_t size = 4 * n;
    fkFftFwdRToCCS32(row0, row0, fftSpec(order + 2), work.fftBuffer);
    std::memset(row0 + 2 * (size / 2 - 1), 0,
                sizeof(float) * 2 * static_cast<size_t>(2 * size - size / 2 + 2));
    fkFftInvCCSToR32(row0, row0, fftSpec(order + 4), work.fftBuffer);

    const float margin = order >= 12 ? kCompositeMargin
                                     : std::pow(kCompositeMargin, std::sqrt(13.0f - order));
    for (int32_t i = 0; i < n; ++i) {
        const float* s = row0 + 16 * i;
        float peak = 0.0f;
        float trough = 0.0f;
        for (int j = 0; j < 16; ++j) {
            peak = std::max(peak, s[j]);
            trough = std::min(trough, s[j]);
        }
        const float wi = w ? w[i] : 1.0f;
        const float p = peak * pos * wi;
        const float pScaled = p >= kCompositeKnee ? kCompositeScale * p : kFullScale;
        const float m = trough * neg * wi;
        const float d = m <= -kCompositeKnee ? pScaled + (-kFullScale - kCompositeScale * m) : pScaled;
        gains[i] = gains[kStride + i] = margin * kFullScale / d;
    }
    return kept;
}

void HardLimiter::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    const FftWorkMemory& work = *context.work;
    const AnalysisTableSpec& block = *context.info;
    float* audio = context.block;
    FftProcessor* fft = options_.upsampler;
    const int32_t channels = context.channels;
    const bool composite = options_.composite;
    CompositeEncoder* encoder = options_.encoder;
    uint8_t* channelOrder = context.traversal;
    const int32_t order = block.fftOrder;
    const int32_t n = 1 << std::clamp(order, 0, 12);
    const int32_t used = std::clamp(channels, 0, 2);
    if (!audio || used == 0 || order < 1 || order > 12 || n != block.frameLength || !block.scratchPool)
        return;
    attachWorkMemory(work);
    setSampleRate(block.sampleRate);
    const float pos = 1.0f / std::max(kPeakFactorFloor, options_.positivePeakFactor);
    const float neg = 1.0f / std::max(kPeakFactorFloor, options_.negativePeakFactor);
    ScratchClaim<1> claim(block.scratchPool);
    if (!claim.ok()) return;
    float* gains = claim[0];

    float rate = kReleasePerSecond / std::max(1.0f, block.sampleRate);
    const AnalysisTables* t = block.tables;
    const float* w = t ? t->inverseWindow : nullptr;
    const float* v = t ? t->analysisRatio : nullptr;
    // An upsampler without its channel buffer writes nothing: the block
    // then takes the plain gains.
    if (fft && (fft->channelBufferCount() <= 0 || !fft->channelBuffer(0))) fft = nullptr;
    const bool compositeMode = composite && encoder && fft;
    bool kept = false;
    if (compositeMode) {
        kept = compositeGains(work, audio, used, order, *fft, *encoder, gains, w, pos, neg);
        rate *= compositeReleaseScale(order);
    } else {
        if (encoder) encoder->markComponentUsed(false);
        if (options_.oversamplePeaks && fft)
            oversampledGains(work, audio, used, order, *fft, gains, w, pos, neg);
        else
            plainGains(audio, used, n, gains, w, pos, neg);
    }

    const float v0 = v ? v[0] : 1.0f;
    const float v1 = v ? v[1] : 1.0f;
    const float w0 = w ? w[0] : 1.0f;
    if (rate != cachedReleaseStep || v0 != cachedWindowRatio[0] || v1 != cachedWindowRatio[1] ||
        w0 != cachedInverseWindow) {
        cachedReleaseStep = rate;
        cachedWindowRatio[0] = v0;
        cachedWindowRatio[1] = v1;
        cachedInverseWindow = w0;
        for (int32_t i = 0; i < n; ++i) releaseStepTable[i] = v && w ? rate * w[i] / v[i] : rate;
    }

    // Every dip recovers linearly in both directions, then the block is
    // multiplied by the smoothed gains.
    const bool descending = *channelOrder != 0;
    *channelOrder = descending ? 0 : 1;
    // The channels do not meet here: the order gives the same bits.
    const float* step = releaseStepTable;
    const bool paired = used == 2 && pairedRecoveryOn.load(std::memory_order_relaxed);
    if (paired) recoverGainPair(gains, gains + kStride, step, n);
    for (int32_t k = 0; k < used; ++k) {
        const int32_t c = descending ? used - 1 - k : k;
        float* g = gains + c * kStride;
        if (!paired) recoverGains(g, step, n);
        float* a = audio + c * kStride;
        for (int32_t i = 0; i < n; ++i) a[i] *= g[i];
    }

    if (float* q = options_.asymmetryRow) {
        const float* g0 = gains;
        const float* g1 = used == 2 ? gains + kStride : gains;
        for (int32_t i = 0; i < n; ++i) {
            const float a = std::min(g0[i], g1[i]);
            const float b = i + 1 < n ? std::min(g0[i + 1], g1[i + 1]) : a;
            for (int j = 0; j < 4; ++j) q[4 * i + j] *= a + (b - a) * static_cast<float>(j) / 4.0f;
        }
    }

    // The encoder's kept quadrature component went into the composite: it
    // takes the composite's gain once, interpolated to the 4x rate.
    if (kept && encoder->keptComponent()) {
        const float* g = gains;
        float* q = encoder->keptComponent();
        for (int32_t i = 0; i < n; ++i) {
            const float g0 = g[i];
            const float g1 = i + 1 < n ? g[i + 1] : g[n - 1];
            for (int j = 0; j < 4; ++j) q[4 * i + j] *= g0 + (g1 - g0) * static_cast<float>(j) / 4.0f;
        }
    }
}

}  // namespace velorin
