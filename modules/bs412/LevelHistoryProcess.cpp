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

// What the steps of one block share: the block, its geometry, the settings
// as this block reads them, the limiters' speeds and the de-basser's result.
struct LevelHistory::BlockPass {
    const FftWorkMemory& work;
    const BlockInfo& info;
    float* spectrum;
    float* block;
    const LevelHistoryValues s;
    const LevelHistoryRunValues run;  // as the processor handed them
    int32_t n;
    int32_t order;
    int32_t size;
    float up = 0.0f;
    float down = 0.0f;
    float downRaw = 0.0f;
    float lfUp = 0.0f;
    bool history = false;
    float lambda = 1.0f;
};

namespace {

float driveOf(const LevelHistoryValues& s, const LevelHistoryRunValues& run, float k)
{
    const float inputGain = std::isfinite(s.inputGain) && s.inputGain > 0.0f ? s.inputGain : 1.0f;
    const float autoGainFactor = run.autoGainFactor;
    const float autoGain = std::isfinite(autoGainFactor) && autoGainFactor > 0.0f ? autoGainFactor : 1.0f;
    return s.inputGainAuto ? inputGain * autoGain * k : inputGain;
}

// The block's mix towards its emphasised form y: each sample moves by the
// carried ratio of the emphasised detector's result to the plain one's
// (`beta`: the ratio before the first, then after the last).
void mixEmphasised(float* block, const float* y, const float* plain, const float* emphasised, int32_t n,
                   float& beta)
{
    alignas(16) float ratios[kRatioChunk];
    for (int32_t from = 0; from < 2 * n; from += kRatioChunk) {
        const int32_t count = std::min(kRatioChunk, 2 * n - from);
        carriedRatios(emphasised + from, plain + from, count, beta, ratios);
        float* x = block + from;
        const float* yy = y + from;
        int32_t j = 0;
        for (; j + 4 <= count; j += 4) {
            const __m128 b = _mm_loadu_ps(x + j);
            _mm_storeu_ps(x + j, _mm_add_ps(b, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(yy + j), b),
                                                          _mm_load_ps(ratios + j))));
        }
        for (; j < count; ++j) x[j] = x[j] + (yy[j] - x[j]) * ratios[j];
    }
}

}  // namespace

void LevelHistory::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    const BlockInfo& info = *context.info;
    if (!settings_ || !context.block || info.fftOrder < 1 || info.fftOrder > 12 || info.frameLength <= 0)
        return;
    // The block as this block reads it.
    BlockPass p{.work = *context.work,
                .info = info,
                .spectrum = context.scratch,
                .block = context.block,
                .s = readSettings(static_cast<const LevelHistoryValues&>(*settings_), kLevelHistoryFields),
                .run = runValues(),
                .n = std::min(info.frameLength, 1 << info.fftOrder),
                .order = info.fftOrder,
                .size = 1 << info.fftOrder};
    const LevelHistoryValues& s = p.s;

    const float k = std::exp2(0.16666667f * s.targetLevelDb);
    const float drive = driveOf(s, p.run, k);
    setGeometry(p);
    setLimiterSpeeds(p);
    if (!historyReady_.load(std::memory_order_relaxed) && displayWanted_.load(std::memory_order_relaxed) &&
        displayHistoryAllocated())
        startDisplayHistory();
    p.history = historyReady_.load(std::memory_order_relaxed);

    // The input gain.
    const float g2 = 2.0f * drive;
    float* block = p.block;
    for (int32_t i = 0, end = 2 * p.n; i < end; ++i) block[i] *= g2;

    const float v = shapedVolume(s);
    const float gain = powerGain_.load(std::memory_order_relaxed);
    compressSafely(p, k * gain);
    recordDisplayHistory(p, v, gain);
    setThresholds(p, v);
    deBass(p);

    // Without the emphasis path the final limiter ends the block.
    if (!emphasisStage || !emphasisFilter_ || !deEmphasisFilter_)
        finalLimit(p);
    else
        emphasisPath(p);
}

void LevelHistory::setGeometry(const BlockPass& p)
{
    blockRate_ = p.info.sampleRate;
    if (p.order != moduleOrder_) setBlockOrder(p.order);
    bandFilter_->setSampleRate(p.info.sampleRate);
    weightingFilter_->setSampleRate(p.info.sampleRate);
}

void LevelHistory::setLimiterSpeeds(BlockPass& p)
{
    p.up = std::max(0.0f, p.s.upSpeed);
    p.downRaw = p.s.downSpeed;
    p.down = std::max(0.0f, p.downRaw);
    const float peaks = p.s.removePeaksAbove;
    // C and D (the high-frequency detectors) take only the first value.
    for (int32_t i = 0; i < 6; ++i) commonValues(*limiters_[i], p.up, p.down, peaks, i != 2 && i != 3);
}

float LevelHistory::shapedVolume(const LevelHistoryValues& s) const
{
    const float dropShape = s.dropShape;
    return std::max(0.0001f, std::pow(volumeState_, 2.0f * dropShape) -
                                 0.02f * std::clamp((outputLevel60_ - 0.95f) * 20.0f, 0.0f, 1.0f));
}

void LevelHistory::compressSafely(const BlockPass& p, float c)
{
    // On its own scale (c: the drive's target factor times the power gain).
    const AgcEngineSubSettings* compressor = settings_->compressorSubSettings.get();
    if (!compressor || !compressor->enabled || !safetyCompressor_) return;
    ScratchClaim<1> buffer(p.info.scratchPool);
    if (buffer.ok() && c > 0.0f) {
        toRows(p.block, buffer[0], p.size, 1.0f / c);
        uint8_t orderFlag = 0;
        safetyCompressor_->process(blockOf(buffer[0], 2, p.info, &p.work, &orderFlag));
        fromRows(buffer[0], p.block, p.size, c);
    }
}

void LevelHistory::noteRange(DisplayArray low, DisplayArray high, int32_t pos, float value)
{
    display_[low][pos] = std::min(display_[low][pos], value);
    display_[high][pos] = std::max(display_[high][pos], value);
}

void LevelHistory::recordDisplayHistory(const BlockPass& p, float v, float gain)
{
    if (!p.history) return;
    const float f = limiters_[0]->readouts().outputGain[0];
    const float m = std::min(f, 0.005f) * 200.0f * gain;
    int32_t pos = historyPos_.load(std::memory_order_relaxed);
    noteRange(HistLimiterLow, HistLimiterHigh, pos, m);
    historyClock_ += static_cast<float>(p.n - std::clamp(p.info.overlap, 0, p.n));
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
    noteRange(HistLimiterLow, HistLimiterHigh, pos, m);
}

void LevelHistory::setThresholds(BlockPass& p, float v)
{
    // The final limiter's and the low-frequency detectors'.
    const float T = v * 3.012f * p.run.dynamicsLimit;
    setThreshold(*limiters_[0], T);
    const float up = p.up;
    const float down = p.down;
    p.lfUp = 1.0f - (1.0f - up) * (1.0f - up) * (1.0f - up);
    const float lfDown = 1.0f - (1.0f - down) * (1.0f - down) * (1.0f - down);
    for (int32_t i : {4, 5}) {
        setThreshold(*limiters_[i], T * p.run.lfLimitRatio);
        limiters_[i]->options().releaseRate = p.lfUp;
        limiters_[i]->options().attackRate = lfDown;
    }
}

void LevelHistory::deBass(BlockPass& p)
{
    // The block against its low band, weighted as loudness is heard unless
    // the compatibility mode asks for the plain low-pass.
    ScratchClaim<3> buffers(p.info.scratchPool);
    if (!buffers.ok()) return;
    float* P = buffers[0];
    float* Q = buffers[1];
    float* W = buffers[2];
    bandLimits_.lowPassHz = 300.0f;
    bandLimits_.lowPassRampStartHz = 0.0f;
    bool comparison = false;
    if (p.s.bassNoItu1770) {
        // The low band itself (the plain band-limited copy).
        bandFilter_->bandLimitPair(p.work, W, p.spectrum, p.block, nullptr, p.n, 1);
        comparison = true;
    } else {
        comparison = weightedLowBand(p, W);
    }
    if (!comparison) return;
    // E and F share nothing: side by side.
    StftLimiter* pair[2] = {limiters_[4].get(), limiters_[5].get()};
    const float* detection[2] = {p.block, W};
    const float* source[2] = {p.block, p.block};
    float* destination[2] = {P, Q};
    StftLimiter::processSideBySide(pair, 2, p.work, p.info, detection, source, destination, p.n);
    const float b = p.s.bassCoupling;
    const float rhoMid = blendDeBassed(p.block, W, P, Q, p.n, b);
    if (p.history && p.n > 0)
        noteRange(HistLfRatioLow, HistLfRatioHigh, historyPos_.load(std::memory_order_relaxed), rhoMid);
    p.lambda = p.n > 0 ? rhoMid * rhoMid : 1.0f;
}

bool LevelHistory::weightedLowBand(const BlockPass& p, float* W)
{
    ScratchClaim<1> rows(p.info.scratchPool);
    if (!rows.ok() || !p.work.fftBuffer) return false;
    const int32_t size = p.size;
    float* x = rows[0];
    toRows(p.block, x, size, 1.0f);
    weightingFilter_->attachWorkMemory(p.work);
    weightingFilter_->setSampleRate(p.info.sampleRate);
    weightingFilter_->setFftOrder(p.order);
    weightingFilter_->updateResponse(weightingSettings_->eq);
    const FkFftSpec32* spec = fftSpec(p.order);
    for (int32_t c = 0; c < 2 && spec; ++c) {
        float* row = x + c * kStride;
        fkFftFwdRToPerm32(row, row, spec, p.work.fftBuffer);
        // Perm layout: [0] = DC, [1] = Nyquist, then pairs.
        row[0] *= weightingFilter_->response()[0];
        for (int32_t b = 1; b < size / 2; ++b) {
            row[2 * b] *= weightingFilter_->response()[b];
            row[2 * b + 1] *= weightingFilter_->response()[b];
        }
        fkFftInvPermToR32(row, row, spec, p.work.fftBuffer);
    }
    fromRows(x, W, size, 1.0f);
    return spec != nullptr;
}

void LevelHistory::finalLimit(const BlockPass& p)
{
    StftLimiter& A = *limiters_[0];
    A.options().riseLimit = p.s.limitedRecovery;
    A.options().levelNormaliser = 3.012f * p.run.outputLimit * p.lambda;
    A.setMix(0.0f, 0);
    A.process(limiterBlock(p.work, p.info, p.block, p.block, p.block, p.n));
}

void LevelHistory::emphasisPath(const BlockPass& p)
{
    // The pre-limited block R stays claimed to the end, as the final
    // limiter and the de-emphasis run with it held.
    ScratchClaim<1> first(p.info.scratchPool);
    if (!first.ok()) {
        finalLimit(p);
        return;
    }
    float* R = first[0];
    preLimit(p, R);
    deEss(p, R);
    finalLimit(p);
    filterPair(*deEmphasisFilter_, p, p.block, p.block);
}

void LevelHistory::preLimit(const BlockPass& p, float* R)
{
    // B on the block into R, at A's threshold; then the high-frequency
    // detectors' thresholds from A's.
    StftLimiter& A = *limiters_[0];
    StftLimiter& B = *limiters_[1];
    A.options().releaseRate = B.options().releaseRate = p.up;
    A.options().attackRate = B.options().attackRate = p.downRaw;
    B.options().ceiling[0] = A.options().ceiling[0];
    B.options().ceiling[1] = A.options().ceiling[1];
    B.setMix(0.0f, 0);
    B.process(limiterBlock(p.work, p.info, p.block, p.block, R, p.n));
    const float hfThreshold = A.options().ceiling[0] * p.run.hfLimitRatio * 0.5f;
    const float downRaw = p.downRaw;
    for (int32_t i : {2, 3}) {
        setThreshold(*limiters_[i], hfThreshold);
        limiters_[i]->options().releaseRate = p.lfUp;
        limiters_[i]->options().attackRate = 1.0f - (1.0f - downRaw) * (1.0f - downRaw) * (1.0f - downRaw);
    }
}

void LevelHistory::deEss(const BlockPass& p, const float* R)
{
    // The block mixed with its emphasised form, the emphasised share cut
    // back where the emphasised signal needs more limiting than the plain.
    ScratchClaim<3> more(p.info.scratchPool);
    if (!more.ok()) return;
    float* X = more[0];
    float* U = more[1];
    float* V = more[2];
    filterPair(*emphasisFilter_, p, R, X);
    // C and D share nothing: side by side.
    StftLimiter* pair[2] = {limiters_[2].get(), limiters_[3].get()};
    const float* detection[2] = {R, X};
    const float* source[2] = {R, R};
    float* destination[2] = {U, V};
    StftLimiter::processSideBySide(pair, 2, p.work, p.info, detection, source, destination, p.n);
    float* Y = X;  // X is free again: the emphasised block goes there
    filterPair(*emphasisFilter_, p, p.block, Y);
    float beta = 1.0f;
    mixEmphasised(p.block, Y, U, V, p.n, beta);
    if (p.history)
        noteRange(HistHfRatioLow, HistHfRatioHigh, historyPos_.load(std::memory_order_relaxed), beta);
}

void LevelHistory::filterPair(EmphasisFilter& filter, const BlockPass& p, const float* source,
                              float* destination)
{
    filter.attachWorkMemory(p.work);
    filter.setSampleRate(p.info.sampleRate);
    filter.setFftOrder(p.order);
    FftProcessor::forwardPair(&filter, p.spectrum, p.order, source);
    filter.apply(p.spectrum, &filter.settings()->eq);
    FftProcessor::inversePair(&filter, p.spectrum, p.order, destination);
}

}  // namespace velorin
