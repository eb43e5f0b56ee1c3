#include "modules/input/FmHissRemover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "dsp/FftProcessor.h"
#include "modules/input/FmHissRemoverSettings.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr float kGuard = 1e-7f;

// a + b and a x b with a the instruction's first operand: where both are
// NaN the result is a's. The loops below pin the operand order of every sum
// and product whose operands may both be NaN to the one the compiler chose
// for them before (it may pick either, and its choice moved as the code
// around them changed).
inline float addFirst(float a, float b)
{
    asm("addss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

inline float mulFirst(float a, float b)
{
    asm("mulss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

// sqrt(a^2 + b^2), a^2 the sum's first operand.
float magnitude(float a, float b)
{
    return std::sqrt(addFirst(a * a, b * b));
}

// An index position (a fraction times a count) held inside [0, count - 1].
int32_t indexInside(float position, int32_t count)
{
    if (!(position > 0.0f)) return 0;
    const float last = static_cast<float>(count - 1);
    return position >= last ? count - 1 : static_cast<int32_t>(position);
}

std::atomic<bool> wideLoopsOn{true};

// The eight-bin steps below hold bins 0 2 4 6 | 1 3 5 7 in their lanes (the
// in-lane unpacks' order): the four values of eight bins of a pair
// spectrum, split into channel 0 re, im and channel 1 re, im, ...
struct PairBins {
    __m256 re0, im0, re1, im1;
};

__attribute__((target("avx"))) inline PairBins loadPairBins(const float* x)
{
    const __m256 v0 = _mm256_loadu_ps(x);       // bins 0 | 1
    const __m256 v1 = _mm256_loadu_ps(x + 8);   // bins 2 | 3
    const __m256 v2 = _mm256_loadu_ps(x + 16);  // bins 4 | 5
    const __m256 v3 = _mm256_loadu_ps(x + 24);  // bins 6 | 7
    const __m256 t0 = _mm256_unpacklo_ps(v0, v1);
    const __m256 t1 = _mm256_unpackhi_ps(v0, v1);
    const __m256 t2 = _mm256_unpacklo_ps(v2, v3);
    const __m256 t3 = _mm256_unpackhi_ps(v2, v3);
    return {_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))};
}

// ... and back into the spectrum's order.
__attribute__((target("avx"))) inline void storePairBins(float* x, const PairBins& b)
{
    const __m256 u0 = _mm256_unpacklo_ps(b.re0, b.im0);
    const __m256 u1 = _mm256_unpacklo_ps(b.re1, b.im1);
    const __m256 u2 = _mm256_unpackhi_ps(b.re0, b.im0);
    const __m256 u3 = _mm256_unpackhi_ps(b.re1, b.im1);
    _mm256_storeu_ps(x, _mm256_shuffle_ps(u0, u1, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu_ps(x + 8, _mm256_shuffle_ps(u0, u1, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm256_storeu_ps(x + 16, _mm256_shuffle_ps(u2, u3, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu_ps(x + 24, _mm256_shuffle_ps(u2, u3, _MM_SHUFFLE(3, 2, 3, 2)));
}

// Eight values of a per-bin row in the lanes' order, and back.
__attribute__((target("avx"))) inline __m256 loadBinRow(const float* row)
{
    const __m128 a = _mm_loadu_ps(row);
    const __m128 b = _mm_loadu_ps(row + 4);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)), 1);
}

__attribute__((target("avx"))) inline void storeBinRow(float* row, __m256 v)
{
    const __m128 even = _mm256_castps256_ps128(v);
    const __m128 odd = _mm256_extractf128_ps(v, 1);
    _mm_storeu_ps(row, _mm_unpacklo_ps(even, odd));
    _mm_storeu_ps(row + 4, _mm_unpackhi_ps(even, odd));
}

// a + b with a the first operand, one value.
__attribute__((target("avx"))) inline float addKeepingFirstVex(float a, float b)
{
    float sum;
    asm("vaddss %2, %1, %0" : "=x"(sum) : "x"(a), "x"(b));
    return sum;
}

// sqrt(a^2 + b^2) with a^2 the sum's first operand.
__attribute__((target("avx"))) inline __m256 magnitudes(__m256 a, __m256 b)
{
    return _mm256_sqrt_ps(addKeepingFirstWide(_mm256_mul_ps(a, a), _mm256_mul_ps(b, b)));
}

// The measuring loop of processSpectrum eight bins a step from bin 0, each
// lane the one-bin operations in their order (std::min(a, b) as
// MINPS(b, a), the weighted pick by a comparison that fails for NaN);
// returns the first bin left. Where a sum's or a product's operands may both
// be NaN, the operand that comes first is the one the compiled one-bin loop
// takes first (which is not always the source's: the channels' sums and the
// common magnitude's squares run the other way).
__attribute__((target("avx"))) int32_t measureBinsWide(const float* pairSpectrum, float* mean,
                                                       float* decorrelated, float* weighted, int32_t bins)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 guard = _mm256_set1_ps(kGuard);
    int32_t k = 0;
    for (; k + 8 <= bins; k += 8) {
        const PairBins x = loadPairBins(pairSpectrum + 4 * k);
        const __m256 a0 = magnitudes(x.re0, x.im0);
        const __m256 a1 = magnitudes(x.re1, x.im1);
        const __m256 m = _mm256_mul_ps(addKeepingFirstWide(a1, a0), half);
        const __m256 common = magnitudes(_mm256_mul_ps(addKeepingFirstWide(x.im0, x.im1), half),
                                         _mm256_mul_ps(addKeepingFirstWide(x.re1, x.re0), half));
        const __m256 lower = _mm256_min_ps(a1, a0);
        const __m256 r = _mm256_div_ps(_mm256_add_ps(_mm256_sub_ps(m, common), guard),
                                       _mm256_add_ps(lower, guard));
        const __m256 r3 = _mm256_mul_ps(_mm256_mul_ps(r, r), r);
        storeBinRow(mean + k, m);
        storeBinRow(decorrelated + k, mulKeepingFirstWide(r, lower));
        const __m256 small = _mm256_cmp_ps(r3, half, _CMP_LE_OQ);
        storeBinRow(weighted + k,
                    _mm256_blendv_ps(lower, mulKeepingFirstWide(_mm256_mul_ps(two, r3), lower), small));
    }
    return k;
}

// The removal loop of processSpectrum eight bins a step from bin 0: every
// lane takes both branches' operations in the one-bin order and keeps the
// one the bin's comparisons pick (the operands that may both be NaN in the
// compiled one-bin loop's order, as above); bins whose mean is below 1e-12 keep their
// values and add nothing to the sums (their terms are -0, which leaves a sum
// as it is). The sums run bin by bin in order. Returns the first bin left.
__attribute__((target("avx"))) int32_t removeBinsWide(float* pairSpectrum, const float* mean, float* weighted,
                                                      float* decorrelated, int32_t bins, float weightedLimit,
                                                      float level, float strength, float ratioLimit,
                                                      float& removed, float& input)
{
    const __m256 limits = _mm256_set1_ps(weightedLimit);
    const __m256 levels = _mm256_set1_ps(level);
    const __m256 strengths = _mm256_set1_ps(strength);
    const __m256 ratios = _mm256_set1_ps(ratioLimit);
    const __m256 guard = _mm256_set1_ps(kGuard);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 tiny = _mm256_set1_ps(1e-12f);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 zero = _mm256_setzero_ps();
    alignas(32) float removedTerms[8];
    alignas(32) float inputTerms[8];
    int32_t k = 0;
    for (; k + 8 <= bins; k += 8) {
        float* xs = pairSpectrum + 4 * k;
        const __m256 m = loadBinRow(mean + k);
        const __m256 w = _mm256_min_ps(limits, loadBinRow(weighted + k));
        storeBinRow(weighted + k, w);
        const __m256 d = loadBinRow(decorrelated + k);
        const __m256 target = _mm256_min_ps(
            m, _mm256_mul_ps(_mm256_max_ps(_mm256_min_ps(levels, d), w), strengths));
        storeBinRow(decorrelated + k, target);
        const __m256 skip = _mm256_cmp_ps(_mm256_andnot_ps(sign, m), tiny, _CMP_LT_OQ);
        if (_mm256_movemask_ps(skip) == 0xFF) continue;
        const __m256 mg = _mm256_add_ps(m, guard);
        const __m256 n = _mm256_sub_ps(one, _mm256_div_ps(_mm256_sub_ps(mg, target), mg));
        const PairBins x = loadPairBins(xs);
        PairBins e = {mulKeepingFirstWide(x.re0, n), mulKeepingFirstWide(x.im0, n),
                      mulKeepingFirstWide(x.re1, n), mulKeepingFirstWide(n, x.im1)};
        __m256 m0 = magnitudes(e.re0, e.im0);
        __m256 m1 = magnitudes(e.re1, e.im1);
        const __m256 l1 = _mm256_mul_ps(ratios, m1);
        const __m256 l0 = _mm256_mul_ps(ratios, m0);
        const __m256 first = _mm256_cmp_ps(m0, l1, _CMP_GT_OQ);
        const __m256 second = _mm256_andnot_ps(first, _mm256_cmp_ps(m1, l0, _CMP_GT_OQ));
        const __m256 g0 = _mm256_div_ps(l1, m0);
        const __m256 g1 = _mm256_div_ps(l0, m1);
        e.re0 = _mm256_blendv_ps(e.re0, _mm256_mul_ps(e.re0, g0), first);
        e.im0 = _mm256_blendv_ps(e.im0, _mm256_mul_ps(e.im0, g0), first);
        m0 = _mm256_blendv_ps(m0, magnitudes(e.re0, e.im0), first);
        e.re1 = _mm256_blendv_ps(e.re1, _mm256_mul_ps(e.re1, g1), second);
        e.im1 = _mm256_blendv_ps(e.im1, _mm256_mul_ps(e.im1, g1), second);
        m1 = _mm256_blendv_ps(m1, magnitudes(e.re1, e.im1), second);
        const __m256 both = _mm256_and_ps(_mm256_cmp_ps(m0, zero, _CMP_GT_OQ),
                                          _mm256_cmp_ps(m1, zero, _CMP_GT_OQ));
        const __m256 p = _mm256_div_ps(m0, m1);
        const __m256 onePlus = _mm256_add_ps(one, p);
        const __m256 cRe = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(p, e.re1), e.re0), onePlus);
        const __m256 cIm = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(p, e.im1), e.im0), onePlus);
        e.re0 = _mm256_blendv_ps(e.re0, _mm256_sub_ps(e.re0, cRe), both);
        e.im0 = _mm256_blendv_ps(e.im0, _mm256_sub_ps(e.im0, cIm), both);
        e.re1 = _mm256_blendv_ps(e.re1, _mm256_sub_ps(e.re1, cRe), both);
        e.im1 = _mm256_blendv_ps(e.im1, _mm256_sub_ps(e.im1, cIm), both);
        const __m256 removedTerm = addKeepingFirstWide(magnitudes(e.im1, e.re1), magnitudes(e.re0, e.im0));
        const __m256 inputTerm = addKeepingFirstWide(magnitudes(x.re0, x.im0), magnitudes(x.re1, x.im1));
        _mm256_store_ps(removedTerms, _mm256_blendv_ps(removedTerm, sign, skip));
        _mm256_store_ps(inputTerms, _mm256_blendv_ps(inputTerm, sign, skip));
        storePairBins(xs, {_mm256_blendv_ps(_mm256_sub_ps(x.re0, e.re0), x.re0, skip),
                           _mm256_blendv_ps(_mm256_sub_ps(x.im0, e.im0), x.im0, skip),
                           _mm256_blendv_ps(_mm256_sub_ps(x.re1, e.re1), x.re1, skip),
                           _mm256_blendv_ps(_mm256_sub_ps(x.im1, e.im1), x.im1, skip)});
        // Lanes 0 4 1 5 2 6 3 7 hold bins 0 .. 7.
        for (const int lane : {0, 4, 1, 5, 2, 6, 3, 7}) {
            removed = addKeepingFirstVex(removed, removedTerms[lane]);
            input = addKeepingFirstVex(input, inputTerms[lane]);
        }
    }
    return k;
}

}  // namespace

bool FmHissRemover::useWideLoops(bool on)
{
    wideLoopsOn.store(on, std::memory_order_relaxed);
    return wideLoopsRun();
}

bool FmHissRemover::wideLoopsRun()
{
    return wideLoopsOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

FmHissRemover::FmHissRemover(const FmHissRemoverSettings* settings) : settings_(settings)
{
    std::memset(inputHop_, 0, sizeof(inputHop_));
    std::memset(outputRing_, 0, sizeof(outputRing_));
    std::memset(fadeRamp_, 0, sizeof(fadeRamp_));
    std::memset(spectrum_, 0, sizeof(spectrum_));
    restartFrames();
    std::memset(sortedDecorrelated_, 0, sizeof(sortedDecorrelated_));
    stream_.attachBuffers(inputHop_, outputRing_, nullptr, fadeRamp_);
    setOverlapShift(0);
    setFftOrderKeepingSizes(0);
    setOrder(kMaxOrder);
    reset();
}

void FmHissRemover::reset()
{
    DspModule::reset();
    stream_.reset();
}

void FmHissRemover::process(const BlockContext& context) noexcept
{
    const BlockInfo* info = context.info;
    if (!context.work || !info || !context.block || !context.output) return;
    const float* pairs = context.block;
    float* processed = context.output;
    attachWorkMemory(*context.work);
    setSampleRate(info->sampleRate);
    if (info->fftOrder > 9) {
        if (!info->tables) return;
        updateOrder(kMaxOrder);
        FmHissBlock block;
        block.pairs = pairs;
        block.length = context.length;
        block.advance = context.length - info->overlap;
        block.window = info->tables->synthesisWindow;
        block.row = context.row;
        block.rowCount = context.rowCount;
        blockStream.run(*this, block, processed);
        return;
    }
    updateOrder(info->fftOrder);
    FftProcessor::forwardPair(this, processed, info->fftOrder, pairs);
    processSpectrum(processed);
    FftProcessor::inversePair(this, processed, info->fftOrder, processed);
}

void FmHissRemover::updateOrder(int32_t order)
{
    if (order != fftOrder()) setOrder(order);
}

void FmHissRemover::setOrder(int32_t order)
{
    order = std::clamp(order, 1, kMaxOrder);
    setFftOrder(order);
    setOverlapShift(0);
    recomputeDerivedSizes(stream_);
    const float step = 1.0f / static_cast<float>(halfSize());
    for (int32_t i = 0; i < halfSize(); ++i) {
        const float x = static_cast<float>(i) * step;
        fadeRamp_[i] = x < 0.08333333f ? 0.0f : (x > 0.9166666f ? 1.0f : 1.2f * x - 0.1f);
    }
    smoothedLevel_ = 0.0f;
    measuring_ = true;
    measureFrames_ = 0;
    triggerHold_ = 0;
    weightedOffHold_ = 0;
    historyFrames_ = 0;
    std::memset(levelHistory_, 0, sizeof(levelHistory_));
    std::memset(sortedWeighted_, 0, sizeof(sortedWeighted_));
}

float FmHissRemover::orderStatistic(const float* source, float* destination, int32_t count, int32_t index)
{
    if (count <= 0) return 0.0f;
    std::memcpy(destination, source, sizeof(float) * static_cast<size_t>(count));
    // NaNs after every number: a strict order even for such values.
    const auto below = [](float a, float b) { return a < b || (b != b && a == a); };
    std::nth_element(destination, destination + index, destination + count, below);
    return destination[index];
}

float FmHissRemover::streamSample(float input)
{
    return stream_.streamSample(input, fftSize(), [this] { processFrame(); });
}

void FmHissRemover::processFrame()
{
    const int32_t half = halfSize();
    const float* hop = stream_.inputBlock();
    float* frame = workBlock();
    float sum[2] = {0.0f, 0.0f};
    for (int32_t i = 0; i < half; ++i) {
        sum[0] += previousHop_[2 * i] + hop[2 * i];
        sum[1] += previousHop_[2 * i + 1] + hop[2 * i + 1];
    }
    const float mean[2] = {sum[0] / static_cast<float>(fftSize()), sum[1] / static_cast<float>(fftSize())};
    stream_.setMeans(mean[0], mean[1]);
    for (int32_t i = 0; i < half; ++i) {
        const float rise = fadeRamp_[i];
        const float fall = 1.0f - rise;
        for (int32_t c = 0; c < 2; ++c) {
            frame[2 * i + c] = (previousHop_[2 * i + c] - mean[c]) * rise;
            frame[2 * (half + i) + c] = (hop[2 * i + c] - mean[c]) * fall;
        }
    }
    std::memcpy(previousHop_, hop, sizeof(float) * 2 * static_cast<size_t>(half));
    FftProcessor::forwardPair(this, spectrum_, fftOrder(), frame);
    processSpectrum(spectrum_);
    FftProcessor::overlapAddOutput(this, stream_, spectrum_, outputTail_, 0);
}

const float* FmHissRemover::processHop()
{
    stream_.rewindOutput();
    processFrame();
    stream_.rewindOutput();
    return outputRing_;
}

void FmHissRemover::restartFrames()
{
    std::memset(previousHop_, 0, sizeof(previousHop_));
    std::memset(outputTail_, 0, sizeof(outputTail_));
}

void FmHissRemover::updateLevel(const FmHissRemoverSettings& s, float frameLevel, float& level,
                                float& threshold)
{
    const float frames = s.historySeconds * sampleRate() / static_cast<float>(fftSize() - halfSize());
    if (!(frames >= 1.0f)) {
        historyFrames_ = 0;
        level = frameLevel;
        threshold = 1.5f * frameLevel;
        return;
    }
    const int32_t f = frames >= static_cast<float>(kMaxHistoryFrames) ? kMaxHistoryFrames
                                                                      : static_cast<int32_t>(frames);
    historyFrames_ = f;
    std::memmove(levelHistory_ + 1, levelHistory_, sizeof(float) * static_cast<size_t>(f));
    levelHistory_[0] = frameLevel;
    const float upper = orderStatistic(levelHistory_, sortedHistory_, f,
                                       indexInside(0.00999f * s.historyPos * static_cast<float>(f), f)) *
                        1.5f;
    level = std::min(frameLevel, upper);

    const float c = std::min(0.025f / s.historySeconds, 1.0f);
    smoothedLevel_ = (1.0f - c) * smoothedLevel_ + c * level;

    float total = 0.0f;
    for (int32_t j = 0; j < f; ++j) total += levelHistory_[j];
    const float g = 1.0f / (total / static_cast<float>(f) + kGuard);
    float spread = 0.0f;
    for (int32_t j = 0; j < f; ++j) {
        const float above = std::max(levelHistory_[j] - smoothedLevel_, 0.0f);
        spread += above * above;
    }
    const float v = (g * spread * 0.33333334f) / (total + kGuard);
    const float t1 = 0.01f * s.historyPos;
    const float t2 = 0.02f * s.historyPos;
    if (v > t1) level = v >= t2 ? 0.0f : level * (t2 - v) / (t1 + kGuard);
    threshold = 1.5f * level;
}

void FmHissRemover::updateHolds(float& weightedLimit, float threshold)
{
    const int32_t hold = 2 * historyFrames_;
    if (weightedLimit > threshold) {
        if (triggerHold_ <= 0)
            measuring_ = true;
        else
            triggerHold_ = weightedOffHold_ = hold;
    }
    if (measuring_) {
        ++measureFrames_;
        if (measureFrames_ > (5 * historyFrames_) / 2) {
            triggerHold_ = hold;
            measuring_ = false;
            measureFrames_ = 0;
        }
    }
    if (weightedOffHold_ > 0) {
        --weightedOffHold_;
        weightedLimit = 0.0f;
    }
    if (triggerHold_ > 0) --triggerHold_;
}

void FmHissRemover::processSpectrum(float* pairSpectrum)
{
    const FmHissRemoverSettings s = readSettings(*settings_, kFmHissRemoverFloatRows);
    const int32_t bins = halfSize();
    const bool wide = wideLoopsRun();
    int32_t k = wide ? measureBinsWide(pairSpectrum, meanMagnitude_, decorrelatedMagnitude_,
                                       weightedMagnitude_, bins)
                     : 0;
    for (; k < bins; ++k) {
        const float* x = pairSpectrum + 4 * k;
        const float a0 = magnitude(x[0], x[1]);
        const float a1 = magnitude(x[2], x[3]);
        const float mean = addFirst(a1, a0) * 0.5f;
        // The common part's magnitude with its imaginary square first.
        const float common = magnitude(addFirst(x[1], x[3]) * 0.5f, addFirst(x[2], x[0]) * 0.5f);
        const float lower = std::min(a0, a1);
        const float r = (mean - common + kGuard) / (lower + kGuard);
        const float r3 = r * r * r;
        meanMagnitude_[k] = mean;
        decorrelatedMagnitude_[k] = mulFirst(r, lower);
        weightedMagnitude_[k] = r3 <= 0.5f ? mulFirst(2.0f * r3, lower) : lower;
    }
    const int32_t idx = indexInside(static_cast<float>(bins) * (0.99999f - 0.00999f * s.medianPos), bins);
    const float frameLevel = orderStatistic(decorrelatedMagnitude_, sortedDecorrelated_, bins, idx) *
                             s.maxMultiplier;
    float weightedLimit = orderStatistic(weightedMagnitude_, sortedWeighted_, bins, idx) * s.maxMultiplier;

    float level = 0.0f;
    float threshold = 0.0f;
    updateLevel(s, frameLevel, level, threshold);
    updateHolds(weightedLimit, threshold);

    const float strength = 0.01f * s.reduce;
    const float ratioLimit = std::max(1.0f, strength);
    float removed = 0.0f;
    float input = 0.0f;
    k = wide ? removeBinsWide(pairSpectrum, meanMagnitude_, weightedMagnitude_, decorrelatedMagnitude_, bins,
                              weightedLimit, level, strength, ratioLimit, removed, input)
             : 0;
    for (; k < bins; ++k) {
        float* x = pairSpectrum + 4 * k;
        const float mean = meanMagnitude_[k];
        weightedMagnitude_[k] = std::min(weightedMagnitude_[k], weightedLimit);
        const float target = std::min(
            std::max(weightedMagnitude_[k], std::min(decorrelatedMagnitude_[k], level)) * strength, mean);
        decorrelatedMagnitude_[k] = target;
        if (std::fabs(mean) < 1e-12f) continue;
        const float n = 1.0f - (mean + kGuard - target) / (mean + kGuard);
        float e[4] = {mulFirst(x[0], n), mulFirst(x[1], n), mulFirst(x[2], n), mulFirst(n, x[3])};
        float m0 = magnitude(e[0], e[1]);
        float m1 = magnitude(e[2], e[3]);
        if (m0 > ratioLimit * m1) {
            const float g = ratioLimit * m1 / m0;
            e[0] *= g;
            e[1] *= g;
            m0 = magnitude(e[0], e[1]);
        } else if (m1 > ratioLimit * m0) {
            const float g = ratioLimit * m0 / m1;
            e[2] *= g;
            e[3] *= g;
            m1 = magnitude(e[2], e[3]);
        }
        if (m0 > 0.0f && m1 > 0.0f) {
            const float p = m0 / m1;
            const float cRe = (p * e[2] + e[0]) / (1.0f + p);
            const float cIm = (p * e[3] + e[1]) / (1.0f + p);
            e[0] -= cRe;
            e[1] -= cIm;
            e[2] -= cRe;
            e[3] -= cIm;
        }
        // The second channel's term first, its imaginary square first.
        removed = addFirst(removed, addFirst(magnitude(e[3], e[2]), magnitude(e[0], e[1])));
        input = addFirst(input, addFirst(magnitude(x[0], x[1]), magnitude(x[2], x[3])));
        for (int32_t j = 0; j < 4; ++j) x[j] -= e[j];
    }
    removedSum_.store(removed, std::memory_order_relaxed);
    inputSum_.store(input, std::memory_order_relaxed);
    displayReady_.store(1, std::memory_order_release);
}

}  // namespace velorin
