// The level history's block stage (412-1, FC): drive, safety compressor,
// the display history, the de-basser, the de-esser of the emphasis path and
// the final limiter whose threshold follows the slow BS.412 volume.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "core/FftSpecs.h"
#include "core/RelaxedValue.h"
#include "core/ScratchPool.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/LevelHistorySettings.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/spectral/StftLimiter.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kStride = 4224;  // floats per channel row of a scratch buffer

// What the limiters of the module share before every block; the second
// peak-removal value only where the limiter removes peaks on both.
void commonValues(StftLimiter& l, float up, float down, float peaks, bool bothPeakValues)
{
    l.options().releaseRate = up;
    l.options().attackRate = down;
    l.options().ceilingScale[0] = peaks;
    if (bothPeakValues) l.options().ceilingScale[1] = peaks;
}

void setThreshold(StftLimiter& l, float t)
{
    l.options().ceiling[0] = t;
    l.options().ceiling[1] = t;
}

// N interleaved pairs into two channel rows of a scratch buffer, and back.
void toRows(const float* pairs, float* rows, int32_t n, float scale)
{
    for (int32_t i = 0; i < n; ++i) {
        rows[i] = pairs[2 * i] * scale;
        rows[kStride + i] = pairs[2 * i + 1] * scale;
    }
}

void fromRows(const float* rows, float* pairs, int32_t n, float scale)
{
    for (int32_t i = 0; i < n; ++i) {
        pairs[2 * i] = rows[i] * scale;
        pairs[2 * i + 1] = rows[kStride + i] * scale;
    }
}

// The ratios |num| / |den| of `count` samples (at most kRatioChunk), each
// carried on from the one before where |den| is not above 1 (`carry`: the
// ratio before the first, then after the last). Four at a time: the exact
// quotients, then within the four every lane takes the nearest lane at or
// before it whose |den| is above 1 (the carry when there is none); four
// lanes whose |den| are all above 1 keep their quotients as they are.
constexpr int32_t kRatioChunk = 256;

inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Lanes moved up by `n` (lane 0 .. n - 1 zero).
template <int n>
inline __m128 moveUp(__m128 v)
{
    return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4 * n));
}

void carriedRatios(const float* num, const float* den, int32_t count, float& carry, float* ratios)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 carried = _mm_set1_ps(carry);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128 d = _mm_andnot_ps(sign, _mm_loadu_ps(den + j));
        const __m128 r = _mm_div_ps(_mm_andnot_ps(sign, _mm_loadu_ps(num + j)), d);
        const __m128 own = _mm_cmpgt_ps(d, one);
        if (_mm_movemask_ps(own) == 0xF) {
            // Every lane its own quotient (the common case).
            _mm_store_ps(ratios + j, r);
            carried = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 3, 3));
            continue;
        }
        const __m128 r1 = select(own, r, moveUp<1>(r));
        const __m128 own1 = _mm_or_ps(own, moveUp<1>(own));
        const __m128 r2 = select(own1, r1, moveUp<2>(r1));
        const __m128 own2 = _mm_or_ps(own1, moveUp<2>(own1));
        const __m128 out = select(own2, r2, carried);
        _mm_store_ps(ratios + j, out);
        carried = _mm_shuffle_ps(out, out, _MM_SHUFFLE(3, 3, 3, 3));
    }
    carry = _mm_cvtss_f32(carried);
    for (; j < count; ++j) {
        if (std::fabs(den[j]) > 1.0f) carry = std::fabs(num[j]) / std::fabs(den[j]);
        ratios[j] = carry;
    }
}

}  // namespace

float blendDeBassed(float* block, const float* low, const float* limitedBlock, const float* limitedLow,
                    int32_t n, float coupling)
{
    float rho = 1.0f;
    float rhoMid = 1.0f;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 keep = _mm_set1_ps(1.0f - coupling);
    const __m128 share = _mm_set1_ps(coupling);
    alignas(16) float ratios[kRatioChunk];
    for (int32_t from = 0; from < 2 * n; from += kRatioChunk) {
        const int32_t count = std::min(kRatioChunk, 2 * n - from);
        carriedRatios(limitedBlock + from, limitedLow + from, count, rho, ratios);
        if (n >= from && n < from + count) rhoMid = ratios[n - from];
        float* x = block + from;
        const float* l = low + from;
        int32_t j = 0;
        for (; j + 4 <= count; j += 4) {
            const __m128 g = _mm_min_ps(one, _mm_load_ps(ratios + j));  // std::min(rho, 1)
            const __m128 b = _mm_loadu_ps(x + j);
            const __m128 lo = _mm_loadu_ps(l + j);
            const __m128 mixed = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, lo), g), lo), keep);
            _mm_storeu_ps(x + j, _mm_add_ps(mixed, _mm_mul_ps(_mm_mul_ps(b, share), g)));
        }
        for (; j < count; ++j) {
            const float g = std::min(ratios[j], 1.0f);
            x[j] = ((x[j] - l[j]) * g + l[j]) * (1.0f - coupling) + x[j] * coupling * g;
        }
    }
    return rhoMid;
}

void LevelHistory::allocateDisplayHistory()
{
    for (auto& array : display_) array.allocate(kHistorySlots);
    histPeak_.allocate(kHistorySlots);
}

bool LevelHistory::displayHistoryAllocated() const
{
    for (const auto& array : display_)
        if (!array.data()) return false;
    return histPeak_.data() != nullptr;
}

void LevelHistory::startDisplayHistory()
{
    // The first call's fill: the low traces at 100; the others and the
    // peaks start at 0 on their zeroed storage (nothing writes them before
    // this call).
    for (const int32_t a : {HistLimiterLow, HistHfRatioLow, HistLfRatioLow})
        std::fill(display_[a].data(), display_[a].data() + kHistorySlots, 100.0f);
    historyReady_.store(true, std::memory_order_release);
}

void LevelHistory::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    const FftWorkMemory& work = *context.work;
    const BlockInfo& info = *context.info;
    float* spectrum = context.scratch;
    float* block = context.block;
    EmphasisFilter* emphasisFilter = emphasisFilter_;
    EmphasisFilter* deEmphasisFilter = deEmphasisFilter_;
    if (!settings_ || !block || info.fftOrder < 1 || info.fftOrder > 12 || info.frameLength <= 0) return;
    // The block as this block reads it.
    const LevelHistoryValues s = readSettings(static_cast<const LevelHistoryValues&>(*settings_),
                                              kLevelHistoryFields);
    const int32_t n = std::min(info.frameLength, 1 << info.fftOrder);
    const int32_t order = info.fftOrder;
    const int32_t size = 1 << order;

    // 1. Drive.
    const float targetDb = s.targetLevelDb;
    const float k = std::exp2(0.16666667f * targetDb);
    const float inputGain = std::isfinite(s.inputGain) && s.inputGain > 0.0f ? s.inputGain : 1.0f;
    // The processor derives the limits below while blocks are in flight.
    const float autoGainFactor = s.autoGainFactor;
    const float autoGain = std::isfinite(autoGainFactor) && autoGainFactor > 0.0f ? autoGainFactor : 1.0f;
    const float drive = s.inputGainAuto ? inputGain * autoGain * k : inputGain;

    // 2. Geometry.
    blockRate_ = info.sampleRate;
    if (order != moduleOrder_) setBlockOrder(order);
    bandFilter_->setSampleRate(info.sampleRate);
    weightingFilter_->setSampleRate(info.sampleRate);

    // 3. What every limiter takes first.
    const float up = std::max(0.0f, s.upSpeed);
    const float downRaw = s.downSpeed;
    const float down = std::max(0.0f, downRaw);
    const float peaks = s.removePeaksAbove;
    // C and D (the high-frequency detectors) take only the first value.
    for (int32_t i = 0; i < 6; ++i) commonValues(*limiters_[i], up, down, peaks, i != 2 && i != 3);

    // 4. The display history, once.
    if (!historyReady_.load(std::memory_order_relaxed) && displayWanted_.load(std::memory_order_relaxed) &&
        displayHistoryAllocated())
        startDisplayHistory();
    const bool history = historyReady_.load(std::memory_order_relaxed);

    // 5. Input gain.
    const float g2 = 2.0f * drive;
    for (int32_t i = 0; i < 2 * n; ++i) block[i] *= g2;

    // 6. Shaped volume.
    const float dropShape = s.dropShape;
    const float v = std::max(0.0001f, std::pow(volumeState_, 2.0f * dropShape) -
                                          0.02f * std::clamp((outputLevel60_ - 0.95f) * 20.0f, 0.0f, 1.0f));

    // 7. Safety compressor, on its own scale.
    const float gain = powerGain_.load(std::memory_order_relaxed);
    const AgcEngineSubSettings* compressor = settings_->compressorSubSettings.get();
    if (compressor && compressor->enabled && safetyCompressor_) {
        const float c = k * gain;
        ScratchClaim<1> buffer(info.scratchPool);
        if (buffer.ok() && c > 0.0f) {
            toRows(block, buffer[0], size, 1.0f / c);
            uint8_t orderFlag = 0;
            safetyCompressor_->processBlock(&work, info, buffer[0], 2, &orderFlag);
            fromRows(buffer[0], block, size, c);
        }
    }

    // 8. Display history.
    StftLimiter& A = *limiters_[0];
    if (history) {
        const float f = A.readouts().outputGain[0];
        const float m = std::min(f, 0.005f) * 200.0f * gain;
        int32_t pos = historyPos_.load(std::memory_order_relaxed);
        display_[HistLimiterLow][pos] = std::min(display_[HistLimiterLow][pos], m);
        display_[HistLimiterHigh][pos] = std::max(display_[HistLimiterHigh][pos], m);
        historyClock_ += static_cast<float>(n - std::clamp(info.overlap, 0, n));
        const float quarter = 0.25f * blockRate_;
        if (quarter > 0.0f && historyClock_ >= quarter) {
            historyClock_ -= quarter;
            if (pos + 1 > kHistorySlots - 1) {
                pos = 0;
                ++historyWraps_;
            } else {
                ++pos;
            }
            display_[HistVolume][pos] = v;
            display_[HistLevel60][pos] = std::max(outputLevel60_, 1e-11f);
            display_[HistPowerGain][pos] = gain;
            display_[HistLimiterLow][pos] = m;
            display_[HistLimiterHigh][pos] = m;
            display_[HistHfRatioLow][pos] = 100.0f;
            display_[HistHfRatioHigh][pos] = 0.0f;
            display_[HistLfRatioLow][pos] = 100.0f;
            display_[HistLfRatioHigh][pos] = 0.0f;
            histPeak_[pos].store(0.0f, std::memory_order_relaxed);
            historyPos_.store(pos, std::memory_order_release);
        }
        display_[HistVolume][pos] = std::min(display_[HistVolume][pos], v);
        display_[HistLevel60][pos] = std::max(display_[HistLevel60][pos], outputLevel60_);
        display_[HistPowerGain][pos] = std::min(display_[HistPowerGain][pos], gain);
        display_[HistLimiterLow][pos] = std::min(display_[HistLimiterLow][pos], m);
        display_[HistLimiterHigh][pos] = std::max(display_[HistLimiterHigh][pos], m);
    }

    // 9. Thresholds of the final limiter and the low-frequency detectors.
    const float T = v * 3.012f * s.dynamicsLimit;
    setThreshold(A, T);
    const float lfUp = 1.0f - (1.0f - up) * (1.0f - up) * (1.0f - up);
    const float lfDown = 1.0f - (1.0f - down) * (1.0f - down) * (1.0f - down);
    for (int32_t i : {4, 5}) {
        setThreshold(*limiters_[i], T * s.lfLimitRatio);
        limiters_[i]->options().releaseRate = lfUp;
        limiters_[i]->options().attackRate = lfDown;
    }

    // 10. De-basser: the block against its low band, weighted as loudness
    // is heard unless the compatibility mode asks for the plain low-pass.
    float lambda = 1.0f;
    {
        ScratchClaim<3> buffers(info.scratchPool);
        if (buffers.ok()) {
            float* P = buffers[0];
            float* Q = buffers[1];
            float* W = buffers[2];
            bandLimits_.lowPassHz = 300.0f;
            bandLimits_.lowPassRampStartHz = 0.0f;
            bool comparison = false;
            if (s.bassNoItu1770) {
                // The low band itself (the plain band-limited copy).
                bandFilter_->bandLimitPair(work, W, spectrum, block, nullptr, n, 1);
                comparison = true;
            } else {
                ScratchClaim<1> rows(info.scratchPool);
                if (rows.ok() && work.fftBuffer) {
                    float* x = rows[0];
                    toRows(block, x, size, 1.0f);
                    weightingFilter_->attachWorkMemory(work);
                    weightingFilter_->setSampleRate(info.sampleRate);
                    weightingFilter_->setFftOrder(order);
                    weightingFilter_->updateResponse(weightingSettings_->eq);
                    const FkFftSpec32* spec = fftSpec(order);
                    for (int32_t c = 0; c < 2 && spec; ++c) {
                        float* row = x + c * kStride;
                        fkFftFwdRToPerm32(row, row, spec, work.fftBuffer);
                        // Perm layout: [0] = DC, [1] = Nyquist, then pairs.
                        row[0] *= weightingFilter_->response()[0];
                        for (int32_t b = 1; b < size / 2; ++b) {
                            row[2 * b] *= weightingFilter_->response()[b];
                            row[2 * b + 1] *= weightingFilter_->response()[b];
                        }
                        fkFftInvPermToR32(row, row, spec, work.fftBuffer);
                    }
                    fromRows(x, W, size, 1.0f);
                    comparison = spec != nullptr;
                }
            }
            if (comparison) {
                // E and F share nothing: side by side.
                StftLimiter* pair[2] = {limiters_[4].get(), limiters_[5].get()};
                const float* detection[2] = {block, W};
                const float* source[2] = {block, block};
                float* destination[2] = {P, Q};
                StftLimiter::processSideBySide(pair, 2, work, info, detection, source, destination, n);
                const float b = s.bassCoupling;
                const float rhoMid = blendDeBassed(block, W, P, Q, n, b);
                if (history && n > 0) {
                    const int32_t pos = historyPos_.load(std::memory_order_relaxed);
                    display_[HistLfRatioLow][pos] = std::min(display_[HistLfRatioLow][pos], rhoMid);
                    display_[HistLfRatioHigh][pos] = std::max(display_[HistLfRatioHigh][pos], rhoMid);
                }
                lambda = n > 0 ? rhoMid * rhoMid : 1.0f;
            }
        }
    }

    auto finalLimiter = [&] {
        A.options().riseLimit = s.limitedRecovery;
        A.options().levelNormaliser = 3.012f * s.outputLimit * lambda;
        A.setMix(0.0f, 0);
        A.process(limiterBlock(work, info, block, block, block, n));
    };

    // 11. Without the emphasis path: the final limiter, and the block is done.
    if (!emphasisStage || !emphasisFilter || !deEmphasisFilter) {
        finalLimiter();
        return;
    }

    // 12. Emphasis path: the de-esser mixes the block with its emphasised
    // form, cutting the emphasised share back where the emphasised signal
    // needs more limiting than the plain one.
    StftLimiter& B = *limiters_[1];
    ScratchClaim<1> first(info.scratchPool);
    if (!first.ok()) {
        finalLimiter();
        return;
    }
    float* R = first[0];
    A.options().releaseRate = B.options().releaseRate = up;
    A.options().attackRate = B.options().attackRate = downRaw;
    B.options().ceiling[0] = A.options().ceiling[0];
    B.options().ceiling[1] = A.options().ceiling[1];
    B.setMix(0.0f, 0);
    B.process(limiterBlock(work, info, block, block, R, n));
    const float hfThreshold = A.options().ceiling[0] * s.hfLimitRatio * 0.5f;
    for (int32_t i : {2, 3}) {
        setThreshold(*limiters_[i], hfThreshold);
        limiters_[i]->options().releaseRate = lfUp;
        limiters_[i]->options().attackRate = 1.0f - (1.0f - downRaw) * (1.0f - downRaw) * (1.0f - downRaw);
    }
    auto emphasise = [&](const float* source, float* destination) {
        emphasisFilter->attachWorkMemory(work);
        emphasisFilter->setSampleRate(info.sampleRate);
        emphasisFilter->setFftOrder(order);
        FftProcessor::forwardPair(emphasisFilter, spectrum, order, source);
        emphasisFilter->apply(spectrum, &emphasisFilter->settings()->eq);
        FftProcessor::inversePair(emphasisFilter, spectrum, order, destination);
    };
    float beta = 1.0f;
    {
        ScratchClaim<3> more(info.scratchPool);
        if (more.ok()) {
            float* X = more[0];
            float* U = more[1];
            float* V = more[2];
            emphasise(R, X);
            // C and D share nothing: side by side.
            StftLimiter* pair[2] = {limiters_[2].get(), limiters_[3].get()};
            const float* detection[2] = {R, X};
            const float* source[2] = {R, R};
            float* destination[2] = {U, V};
            StftLimiter::processSideBySide(pair, 2, work, info, detection, source, destination, n);
            float* Y = X;  // X is free again: the emphasised block goes there
            emphasise(block, Y);
            alignas(16) float ratios[kRatioChunk];
            for (int32_t from = 0; from < 2 * n; from += kRatioChunk) {
                const int32_t count = std::min(kRatioChunk, 2 * n - from);
                carriedRatios(V + from, U + from, count, beta, ratios);
                float* x = block + from;
                const float* y = Y + from;
                int32_t j = 0;
                for (; j + 4 <= count; j += 4) {
                    const __m128 b = _mm_loadu_ps(x + j);
                    _mm_storeu_ps(x + j, _mm_add_ps(b, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(y + j), b),
                                                                  _mm_load_ps(ratios + j))));
                }
                for (; j < count; ++j) x[j] = x[j] + (y[j] - x[j]) * ratios[j];
            }
            if (history) {
                const int32_t pos = historyPos_.load(std::memory_order_relaxed);
                display_[HistHfRatioLow][pos] = std::min(display_[HistHfRatioLow][pos], beta);
                display_[HistHfRatioHigh][pos] = std::max(display_[HistHfRatioHigh][pos], beta);
            }
        }
    }
    finalLimiter();
    deEmphasisFilter->attachWorkMemory(work);
    deEmphasisFilter->setSampleRate(info.sampleRate);
    deEmphasisFilter->setFftOrder(order);
    FftProcessor::forwardPair(deEmphasisFilter, spectrum, order, block);
    deEmphasisFilter->apply(spectrum, &deEmphasisFilter->settings()->eq);
    FftProcessor::inversePair(deEmphasisFilter, spectrum, order, block);
}

}  // namespace velorin
