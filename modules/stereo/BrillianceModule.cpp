#include "modules/stereo/BrillianceModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <emmintrin.h>

#include "clipping/AdvancedClipper.h"
#include "clipping/ClipperSettings.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/BlockFraming.h"
#include "dsp/ChannelOrder.h"
#include "dsp/SettingsFieldRows.h"
#include "dsp/SseMath.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/stereo/StereoProcessorSettings.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kLargestFrame = 1 << (BrillianceModule::kMaxOrder - 2);
constexpr float kPi = std::numbers::pi_v<float>;

inline float magnitude(const float* x, int32_t k)
{
    return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

inline void scaleBin(float* x, int32_t k, float g)
{
    x[2 * k] *= g;
    x[2 * k + 1] *= g;
}

// Bins i .. i + 3 of an interleaved spectrum as real and imaginary parts.
inline void loadBins(const float* x, int32_t i, __m128* re, __m128* im)
{
    const __m128 lo = _mm_loadu_ps(x + 2 * i);
    const __m128 hi = _mm_loadu_ps(x + 2 * i + 4);
    *re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    *im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}

// Bins i .. i + 3 each multiplied by its gain.
inline void scaleBins(float* x, int32_t i, __m128 g)
{
    _mm_storeu_ps(x + 2 * i, _mm_mul_ps(_mm_loadu_ps(x + 2 * i), _mm_unpacklo_ps(g, g)));
    _mm_storeu_ps(x + 2 * i + 4, _mm_mul_ps(_mm_loadu_ps(x + 2 * i + 4), _mm_unpackhi_ps(g, g)));
}

// sqrt(re^2 + im^2) of four bins, as magnitude() rounds it.
inline __m128 magnitudes(const float* x, int32_t i)
{
    __m128 re, im;
    loadBins(x, i, &re, &im);
    return _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
}

// The reference level of a frame: the mean of the square roots of the
// magnitudes of bins r0 .. r1 - 1 (added in bin order), squared, times the
// filter level. The roots are taken four bins at a time.
float referenceLevel(const float* frame, int32_t r0, int32_t r1, float filterLevel)
{
    if (r1 <= r0) return 0.0f;
    alignas(16) float roots[4];
    float sum = 0.0f;
    int32_t i = r0;
    for (; i + 4 <= r1; i += 4) {
        _mm_store_ps(roots, _mm_sqrt_ps(magnitudes(frame, i)));
        sum += roots[0];
        sum += roots[1];
        sum += roots[2];
        sum += roots[3];
    }
    for (; i < r1; ++i) sum += std::sqrt(magnitude(frame, i));
    const float mean = sum / static_cast<float>(r1 - r0);
    return mean * mean * filterLevel;
}

// Bins a .. h - 1 held to the level: each scaled by min(1, ramp_i x level /
// (magnitude + 1e-5)), ramp the frames' row of min(1, i / e); four bins at
// a time (_mm_min_ps(x, 1) is std::min(1, x), NaN included).
void holdToLevel(float* frame, const float* ramp, int32_t a, int32_t h, float level)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 floor = _mm_set1_ps(0.00001f);
    const __m128 levels = _mm_set1_ps(level);
    int32_t i = a;
    for (; i + 4 <= h; i += 4) {
        const __m128 g = _mm_min_ps(
            _mm_div_ps(_mm_mul_ps(_mm_loadu_ps(ramp + i), levels), _mm_add_ps(magnitudes(frame, i), floor)),
            one);
        scaleBins(frame, i, g);
    }
    for (; i < h; ++i) scaleBin(frame, i, std::min(1.0f, ramp[i] * level / (magnitude(frame, i) + 0.00001f)));
}

// Bins from .. to - 1 each multiplied by its gain of the row (x, y ->
// x g_i, y g_i), four at a time.
void scaleBinsBy(float* x, const float* gains, int32_t from, int32_t to)
{
    int32_t i = from;
    for (; i + 4 <= to; i += 4) scaleBins(x, i, _mm_loadu_ps(gains + i));
    for (; i < to; ++i) scaleBin(x, i, gains[i]);
}

// Bins from .. to - 1 multiplied by g, four at a time.
void scaleBinsByOne(float* x, float g, int32_t from, int32_t to)
{
    const __m128 gains = _mm_set1_ps(g);
    int32_t i = from;
    for (; i + 4 <= to; i += 4) scaleBins(x, i, gains);
    for (; i < to; ++i) scaleBin(x, i, g);
}

// Values from .. to - 1 of an interleaved spectrum (floats, not bins) times
// the inverse's 1 / N, value by value as its scaled copy multiplies.
void scaleValues(float* x, float scale, int32_t from, int32_t to)
{
    const __m128 s = _mm_set1_ps(scale);
    int32_t i = from;
    for (; i + 4 <= to; i += 4) _mm_storeu_ps(x + i, _mm_mul_ps(_mm_loadu_ps(x + i), s));
    for (; i < to; ++i) x[i] *= scale;
}

// Bins from .. to - 1 each multiplied by its gain of the row and then by
// scale (the inverse's 1 / N), four at a time.
void scaleBinsByThenBy(float* x, const float* gains, float scale, int32_t from, int32_t to)
{
    const __m128 s = _mm_set1_ps(scale);
    int32_t i = from;
    for (; i + 4 <= to; i += 4) {
        const __m128 g = _mm_loadu_ps(gains + i);
        float* z = x + 2 * i;
        _mm_storeu_ps(z, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(z), _mm_unpacklo_ps(g, g)), s));
        _mm_storeu_ps(z + 4, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(z + 4), _mm_unpackhi_ps(g, g)), s));
    }
    for (; i < to; ++i) {
        x[2 * i] = x[2 * i] * gains[i] * scale;
        x[2 * i + 1] = x[2 * i + 1] * gains[i] * scale;
    }
}

// The period (in bins of the block) of the cosine lift that evens out the
// frame layout's ripple, by block and frame order; 0: no lift.
int32_t ripplePeriod(int32_t blockOrder, int32_t frameOrder)
{
    if (blockOrder <= 7) return 1 << frameOrder;
    struct Row {
        int32_t blockOrder;
        int32_t periods[5];  // frame orders 6 .. 10
    };
    static constexpr Row kRows[] = {
        {8, {64, 0, 0, 0, 0}},       {9, {40, 128, 0, 0, 0}},       {10, {32, 80, 256, 0, 0}},
        {11, {32, 64, 168, 512, 0}}, {12, {0, 64, 144, 336, 1024}},
    };
    for (const Row& r : kRows)
        if (r.blockOrder == blockOrder && frameOrder >= 6 && frameOrder <= 10)
            return r.periods[frameOrder - 6];
    return 0;
}

// The level factor of the full-overlap framing by the overlap ratio v.
float overlapLevel(float v)
{
    if (v <= 1.4f) return (v - 1.0f) * 0.125f + 1.0f;
    if (v <= 1.6f) return (v - 1.4f) * 0.45000002f + 1.06f;
    if (v <= 1.8f) return (v - 1.6f) * 0.7f + 1.15f;
    if (v <= 1.9f) return (v - 1.8f) * 0.79999995f + 1.29f;
    return (v - 1.9f) * 3.4f + 1.37f;
}

inline int32_t toBin(float hz, float bins, float rate)
{
    return static_cast<int32_t>(std::clamp(bins * hz / rate, -1e6f, 1e6f));
}

}  // namespace

BrillianceModule::BrillianceModule(const BrillianceSettings* block) : settings(block)
{
    DspModule::reset();
    setFftOrder(kMaxOrder);
    BrillianceModule::reset();
}

bool BrillianceModule::prepare(const BlockSpec& spec)
{
    if (!stereoSettings) {
        stereoSettings = makeAligned<StereoProcessorSettings>();
        if (stereoSettings) {
            stereoSettings->mode = 1;
            stereoSettings->active = 1;
            stereoSettings->applyMode();
        }
    }
    if (stereoSettings && !stereoProcessor) {
        stereoProcessor = makeAligned<FftStereoProcessor>(stereoSettings.get());
        if (stereoProcessor) {
            stereoProcessor->prepare(spec);
            stereoProcessor->setOrder(8);
            stereoProcessor->setFirstChannelOnly(true);
        }
    }
    // The paired-transform specs of every order the module may run.
    for (int32_t order = 1; order <= kMaxOrder; ++order) fftPairSpec(order);
    if (!clipperSettings) {
        clipperSettings = makeAligned<ClipperSettings>();
        if (clipperSettings) clipperSettings->setDefaults();
    }
    if (clipperSettings && !clipper)
        clipper = makePrepared<AdvancedClipper>(spec, clipperSettings.get(), -1, false, true, nullptr, -1);
    return prepared();
}

BrillianceModule::~BrillianceModule() = default;

void BrillianceModule::reset()
{
    DspModule::reset();
    lowpassAllowed = 1;
    lowpassHz = -1.0f;
}

bool BrillianceModule::prepared() const
{
    return stereoProcessor && clipper && clipper->spectralCore();
}

int32_t BrillianceModule::frameOrderFor(int32_t setting, int32_t blockOrder)
{
    int32_t m = std::max(setting, kSmallestFrameOrder);
    if (m >= blockOrder - 1) m = blockOrder - 2;
    return m;
}

void BrillianceModule::lowPassTaper(float* row, float cutoffHz, float* room)
{
    const int32_t n = fftSize();
    const FkFftSpec32* spec = fftSpec(fftOrder());
    float* const x = room;
    fkFftFwdRToCCS32(row, x, spec, fftWorkBuffer());
    const float rate = std::max(sampleRate(), 1.0f);
    const int32_t c = toBin(cutoffHz, static_cast<float>(n), rate);
    // Each value then takes the inverse's 1 / N, after its bin's gain.
    const float scale = fkFftInvScale32(spec);
    if (c <= n / 2) {
        const int32_t first = std::max(c, 0);
        refreshTaper(c, n);
        scaleValues(x, scale, 0, 2 * first);
        scaleBinsByThenBy(x, taperGain, scale, first, n / 2 + 1);
    } else {
        scaleValues(x, scale, 0, n + 2);
    }
    fkFftInvScaledCCSToR32(x, row, n, spec, fftWorkBuffer());
}

void BrillianceModule::refreshTaper(int32_t cutoffBin, int32_t length)
{
    if (cutoffBin == taperCutoffBin && length == taperLength) return;
    const int32_t c = cutoffBin;
    for (int32_t k = std::max(c, 0); k <= length / 2; ++k)
        taperGain[k] = c > 0 ? std::max(0.0f, 1.0f - static_cast<float>(k - c) * 2.0f / static_cast<float>(c))
                             : 0.0f;
    taperCutoffBin = cutoffBin;
    taperLength = length;
}

void BrillianceModule::refreshRise(int32_t from, int32_t to)
{
    if (from == riseFrom && to == riseTo) return;
    for (int32_t i = from; i < to; ++i) {
        const float xr = static_cast<float>(i - from + 1) / static_cast<float>(to - from + 1);
        riseGain[i] = std::max(0.0f, (xr + 0.2f) * 0.8333333f) * std::max(0.0f, (xr + 0.1f) * 0.9090909f) *
                      std::max(0.0f, (xr + 0.3f) * 0.7692308f) * xr;
    }
    riseFrom = from;
    riseTo = to;
}

void BrillianceModule::refreshTables(int32_t frameOrder, int32_t period, int32_t length)
{
    if (frameOrder != windowOrder) {
        const int32_t M = 1 << frameOrder;
        const float frameBins = static_cast<float>(M);
        for (int32_t i = 0; i < M; ++i) {
            const float sw = std::sin((static_cast<float>(i) + 0.5f) * kPi / frameBins);
            frameWindow[i] = sw * sw;
        }
        windowOrder = frameOrder;
    }
    if (period > 0 && (period != liftPeriod || length != liftLength)) {
        for (int32_t i = 0; i < length / 2; ++i) {
            const double phase = 6.283 * static_cast<double>(period) * i / length;
            rippleLift[i] = static_cast<float>(1.0 + (1.0 - std::cos(phase)) / 2.0);
        }
        liftPeriod = period;
        liftLength = length;
    }
}

// What the steps of one block share: the block, the frame geometry and
// bins, the weights, the transforms and the scratch rows.
struct BrillianceModule::Pass {
    const FftWorkMemory& memory;
    const BlockInfo& info;
    float* audio;
    float* frameBuffer;
    uint8_t* toggle;
    const BrillianceSettings& s;
    int32_t k;  // block order
    int32_t n;
    int32_t M;  // frame length
    int32_t half;
    int32_t q;  // the last frame's number
    int32_t hop;
    int32_t a;  // the level ramp's first bin, s0 + s1
    int32_t s0;
    int32_t s1;
    int32_t e;
    int32_t r0;
    int32_t r1;
    int32_t b0;  // the band's start and end bins in the block
    int32_t b1;
    float A;
    float B;
    int32_t period;
    const float* G;
    const float* U;
    const float* R;
    const FkFftSpec32* frameSpec;
    const FkFftSpec32* blockSpec;
    float cutoff;
    float* frames[4] = {};
    float* weightBuffer = nullptr;
    float* P = nullptr;
    float* Q = nullptr;
    float* frameRows[2] = {};
    const FkFftPairSpec32* framePair = nullptr;
    int32_t group = 1;
    const float* levelRamp = nullptr;
    const float* edgeRise = nullptr;
};

void BrillianceModule::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const FftWorkMemory& memory = *context.work;
    float* frameBuffer = context.scratch;
    const BlockInfo& info = *context.info;
    float* audio = context.block;
    uint8_t* toggle = context.traversal;
    attachWorkMemory(memory);
    const BlockFraming f = blockFramingOf(info, kMaxOrder, true);
    const BrillianceSettings s = settings ? readSettings(*settings, kBrillianceFloatRows)
                                          : BrillianceSettings{};
    const int32_t k = f.fftOrder;
    const int32_t m = frameOrderFor(s.frameOrder, k);
    if (!settings || !audio || !frameBuffer || !fftWorkBuffer() || !prepared() || f.length <= 0 || m < 1) {
        if (toggle) *toggle = !*toggle;
        return;
    }
    if (k != fftOrder()) setFftOrder(k);
    setSampleRate(std::max(std::isfinite(f.sampleRate) ? f.sampleRate : 1.0f, 1.0f));
    Pass p = passOf(context, f, s, m);

    ScratchClaim<7> scratch(info.scratchPool);
    if (!scratch.ok()) {
        if (toggle) *toggle = !*toggle;
        return;
    }
    for (int32_t b = 0; b < 4; ++b) p.frames[b] = scratch[b];
    p.weightBuffer = scratch[4];
    p.P = scratch[5];
    p.Q = scratch[6];
    alignas(64) float frameRow[2][kLargestFrame + 64];
    p.frameRows[0] = frameRow[0];
    p.frameRows[1] = frameRow[1];
    p.framePair = fastArithmetic ? fftPairSpec(m) : nullptr;
    p.group = p.framePair ? 2 : 1;
    stereoProcessor->setFastArithmetic(fastArithmetic);
    refreshTables(m, p.period, p.n);
    refreshRise(p.b0, p.b1);
    // The frames' rows: the level ramp min(1, i / e) of bins a .. M/2 - 1
    // and the squares of the edge's rise over bins s0 .. s0 + s1 - 1.
    alignas(16) float levelRamp[kLargestFrame / 2 + 4];
    for (int32_t i = p.a; i < p.M / 2; ++i)
        levelRamp[i] = std::min(1.0f, static_cast<float>(i) / static_cast<float>(p.e));
    alignas(16) float edgeRise[kLargestFrame / 2 + 4];
    for (int32_t i = p.s0; i < p.s0 + p.s1; ++i) {
        const float r = static_cast<float>(i - p.s0 + 1) / static_cast<float>(p.s1 + 1);
        edgeRise[i] = r * r;
    }
    p.levelRamp = levelRamp;
    p.edgeRise = edgeRise;

    forEachChannel(context.channels, toggle, [&](int32_t c) {
        float* weight = p.weightBuffer + c * kStride;
        clearFrames(p, c, weight);
        buildFrames(p, c, weight);
        float* row = stretchAndMerge(p, c, weight);
        bandOf(p, row);
        addToChannel(p, c, row);
    });
}

BrillianceModule::Pass BrillianceModule::passOf(const BlockContext& context, const BlockFraming& f,
                                                const BrillianceSettings& s, int32_t m) const
{
    const float fs = sampleRate();
    const int32_t k = f.fftOrder;
    const int32_t n = f.length;
    const int32_t M = 1 << m;
    const int32_t half = n / 2;
    const int32_t q = 4 * (half - M) / M;
    const float frameBins = static_cast<float>(M);
    const int32_t a = std::clamp(toBin(s.hpfStartHz, 2.0f * frameBins, fs), 0, M / 2);
    const int32_t s0 = a / 2;
    const float v = static_cast<float>(half) / static_cast<float>(std::max(f.hop, 1));
    float cutoff = s.stopAboveHz;
    if (lowpassHz > 0.0f && lowpassAllowed) cutoff = std::min(cutoff, lowpassHz);
    return Pass{.memory = *context.work,
                .info = *context.info,
                .audio = context.block,
                .frameBuffer = context.scratch,
                .toggle = context.traversal,
                .s = s,
                .k = k,
                .n = n,
                .M = M,
                .half = half,
                .q = q,
                .hop = (n - M) / q,
                .a = a,
                .s0 = s0,
                .s1 = a - s0,
                .e = std::max(toBin(s.hpfEndHz, 2.0f * frameBins, fs) + 1, 1),
                .r0 = std::clamp(toBin(s.measureStartHz, frameBins, fs), 0, M / 2 + 1),
                .r1 = std::clamp(toBin(s.measureEndHz, frameBins, fs), 0, M / 2 + 1),
                .b0 = std::clamp(toBin(s.hpfStartHz, static_cast<float>(n), fs), 0, half + 1),
                .b1 = std::clamp(toBin(s.hpfEndHz, static_cast<float>(n), fs), 0, half + 1),
                .A = f.heavy ? overlapLevel(v) : 1.0f,
                .B = f.heavy ? 2.0f - v : 1.0f,
                .period = ripplePeriod(k, m),
                .G = f.weights.detection,
                .U = f.weights.output,
                .R = f.weights.input,
                .frameSpec = fftSpec(m),
                .blockSpec = fftSpec(k),
                .cutoff = cutoff};
}

void BrillianceModule::clearFrames(const Pass& p, int32_t c, float* weight)
{
    // Frame buffer b takes the frames j = b - 1, b + 3, ... (mod 4) end to
    // end, and the stretch below reads its first half: only what no frame
    // covers there is cleared, as is the weights' first half (summed into).
    const int32_t M = p.M;
    const int32_t q = p.q;
    const int32_t half = p.half;
    for (int32_t b = 0; b < 4; ++b) {
        float* F = p.frames[b] + c * kStride;
        const int32_t first = (b + 3) % 4;
        if (first > q) {
            std::memset(F, 0, sizeof(float) * static_cast<size_t>(half));
            continue;
        }
        const int32_t start = first * M / 4;
        const int32_t end = (first + (q - first) / 4 * 4) * M / 4 + M;
        std::memset(F, 0, sizeof(float) * static_cast<size_t>(start));
        std::memset(F + end, 0, sizeof(float) * static_cast<size_t>(half - end));
    }
    std::memset(weight, 0, sizeof(float) * static_cast<size_t>(half));
}

void BrillianceModule::buildFrames(const Pass& p, int32_t c, float* weight)
{
    // The frames, each with its highs held to the reference level; two at
    // a time when the transforms run paired.
    const float* x = p.audio + c * kStride;
    const int32_t M = p.M;
    const int32_t q = p.q;
    const int32_t a = p.a;
    const int32_t s0 = p.s0;
    const int32_t s1 = p.s1;
    float* const* frameRows = p.frameRows;
    for (int32_t j0 = 0; j0 <= q; j0 += p.group) {
        const int32_t count = std::min(p.group, q + 1 - j0);
        for (int32_t slot = 0; slot < count; ++slot) {
            const int32_t j = j0 + slot;
            const int32_t at = j * p.hop;
            const int32_t t = j * M / 4;
            float* frame = frameRows[slot];
            // Each half windowed, or flat (the window's place taken by 1).
            for (int32_t from = 0; from < M; from += M / 2) {
                const bool flat = from == 0 ? j == 0 : j == q;
                const __m128 one = _mm_set1_ps(1.0f);
                for (int32_t i = from; i < from + M / 2; i += 4) {
                    const __m128 w = flat ? one : _mm_load_ps(frameWindow + i);
                    const __m128 v = _mm_mul_ps(_mm_loadu_ps(x + at + i), _mm_loadu_ps(p.G + at + i));
                    _mm_store_ps(frame + i, _mm_mul_ps(v, w));
                    _mm_storeu_ps(weight + t + i, _mm_add_ps(_mm_loadu_ps(weight + t + i), w));
                }
            }
        }
        if (count == 2)
            fkFftPairFwdRToCCS32(frameRows[0], frameRows[1], frameRows[0], frameRows[1], p.framePair,
                                 fftWorkBuffer());
        else
            fkFftFwdRToCCS32(frameRows[0], frameRows[0], p.frameSpec, fftWorkBuffer());
        for (int32_t slot = 0; slot < count; ++slot) {
            float* frame = frameRows[slot];
            holdToLevel(frame, p.levelRamp, a, M / 2, referenceLevel(frame, p.r0, p.r1, p.s.filterLevel));
            frame[0] = frame[1] = frame[M] = frame[M + 1] = 0.0f;
            scaleBinsByOne(frame, 0.0f, 0, s0);
            scaleBinsBy(frame, p.edgeRise, s0, s0 + s1);
        }
        // The inverses write the frames into their places directly.
        float* targets[2] = {nullptr, nullptr};
        for (int32_t slot = 0; slot < count; ++slot) {
            const int32_t j = j0 + slot;
            targets[slot] = p.frames[(j + 1) % 4] + c * kStride + j * M / 4;
        }
        if (count == 2)
            fkFftPairInvCCSToR32(frameRows[0], frameRows[1], targets[0], targets[1], p.framePair,
                                 fftWorkBuffer());
        else
            fkFftInvCCSToR32(frameRows[0], targets[0], p.frameSpec, fftWorkBuffer());
    }
}

float* BrillianceModule::stretchAndMerge(const Pass& p, int32_t c, const float* weight)
{
    // Stretched to the full length and merged under one phase.
    float* const P = p.P;
    float* const Q = p.Q;
    const int32_t half = p.half;
    float* rows[4] = {P, Q, P + kStride, Q + kStride};  // F0, F1, F2, F3
    for (int32_t b = 0; b < 4; ++b) {
        const float* from = p.frames[b] + c * kStride;
        float* to = rows[b];
        const __m128 zero = _mm_setzero_ps();
        for (int32_t i = 0; i < half; i += 4) {
            const __m128 v = _mm_loadu_ps(from + i);
            _mm_storeu_ps(to + 2 * i, _mm_unpacklo_ps(v, zero));
            _mm_storeu_ps(to + 2 * i + 4, _mm_unpackhi_ps(v, zero));
        }
    }
    // The first channel of each result alone is read: the second call's
    // lands in P's second row, the third call's input.
    stereoProcessor->processFirstChannel(blockOf(P, 2, p.info, &p.memory, p.toggle), P);
    stereoProcessor->processFirstChannel(blockOf(Q, 2, p.info, &p.memory, p.toggle), P + kStride);
    stereoProcessor->processFirstChannel(blockOf(P, 2, p.info, &p.memory, p.toggle), P);
    attachWorkMemory(p.memory);
    float* row = P;
    const __m128 four = _mm_set1_ps(4.0f);
    for (int32_t i = 0; i < p.n; i += 4) {
        const __m128 w = loadTwoFloats(weight + i / 2);
        const __m128 scaled = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(row + i), _mm_loadu_ps(p.U + i)), four);
        _mm_storeu_ps(row + i, _mm_div_ps(scaled, _mm_unpacklo_ps(w, w)));
    }
    return row;
}

void BrillianceModule::bandOf(const Pass& p, float* samples)
{
    // The band: no mirror image, nothing below the start, a rise to the end.
    // The spectrum in the second row of P (free until the copy below).
    const int32_t n = p.n;
    const int32_t half = p.half;
    const int32_t b0 = p.b0;
    const int32_t b1 = p.b1;
    const FkFftSpec32* blockSpec = p.blockSpec;
    float* row = p.P + kStride;
    fkFftFwdRToCCS32(samples, row, blockSpec, fftWorkBuffer());
    scaleBinsByOne(row, 0.0f, n / 4, half + 1);
    if (p.period > 0) {
        // The lift is each bin's last gain from b0 on, the clearing below
        // b0 the last before; the inverse's 1 / N follows each.
        const float scale = fkFftInvScale32(blockSpec);
        const __m128 zero = _mm_setzero_ps();
        const __m128 s4 = _mm_set1_ps(scale);
        int32_t i = 0;
        for (; i + 2 <= b0; i += 2)
            _mm_storeu_ps(row + 2 * i, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(row + 2 * i), zero), s4));
        for (; i < b0; ++i) {
            row[2 * i] = row[2 * i] * 0.0f * scale;
            row[2 * i + 1] = row[2 * i + 1] * 0.0f * scale;
        }
        scaleBinsBy(row, riseGain, b0, b1);
        scaleBinsByThenBy(row, rippleLift, scale, b0, half);
        scaleValues(row, scale, 2 * std::max(b0, half), n + 2);
        fkFftInvScaledCCSToR32(row, samples, n, blockSpec, fftWorkBuffer());
    } else {
        scaleBinsByOne(row, 0.0f, 0, b0);
        scaleBinsBy(row, riseGain, b0, b1);
        fkFftInvCCSToR32(row, samples, blockSpec, fftWorkBuffer());
    }
}

void BrillianceModule::addToChannel(const Pass& p, int32_t c, float* row)
{
    // Already audible sounds are not boosted.
    const BrillianceSettings& s = p.s;
    const int32_t n = p.n;
    float* const P = p.P;
    clipper->limitFramesToReference(p.memory, p.k, p.frameBuffer, row, p.audio, true);
    if (s.filterStrength > 0.0f) {
        float* copy = P + kStride;
        clipper->limitFramesToReference(p.memory, p.k, p.frameBuffer, row, copy, p.audio, false);
        for (int32_t i = 0; i < n; ++i) row[i] -= s.filterStrength * copy[i];
    }
    attachWorkMemory(p.memory);
    const float A = p.A;
    const float B = p.B;
    const float* R = p.R;
    const float* U = p.U;
    for (int32_t i = 0; i < n; ++i) row[i] = A * row[i] * (1.0f + B * (1.0f - R[i] * U[i]));

    lowPassTaper(row, p.cutoff, P + kStride);
    float* y = p.audio + c * kStride;
    for (int32_t i = 0; i < n; ++i) y[i] += s.effectStrength * row[i];
    if (lowpassHz > 0.0f && !lowpassAllowed) lowPassTaper(y, lowpassHz, P + kStride);
}

}  // namespace velorin
