// The level history's object, its meter (collect step) and the power limit
// (processing lane).
#include "modules/bs412/LevelHistory.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <iterator>
#include <limits>
#include <new>

#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"
#include "dsp/FftProcessor.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/LevelHistorySettings.h"
#include "modules/bs412/LevelHistoryAllowances.h"
#include "modules/spectral/StftLimiter.h"
#include "platform/VectorForms.h"

namespace velorin {

// For each of four differences d: the smallest (d - walked[j]) x scale[j]
// over j < steps (steps >= 1), the energy per remaining position still
// allowed at each step of the history walk. Every difference keeps four
// running minima, lane j mod 4, in one pass over the arrays, and joins them
// as min(min(lane 0, lane 1), min(lane 2, lane 3)) before the last steps;
// a minimum is exact, so the order of the comparisons changes nothing for
// numbers, and both forms compare in the same order.
void smallestAllowances4(const double* walked, const double* scale, int32_t steps, const double* d,
                         double* out)
{
    __m128d dd[4];
    __m128d lo[4];
    __m128d hi[4];
    for (int32_t q = 0; q < 4; ++q) {
        dd[q] = _mm_set1_pd(d[q]);
        lo[q] = hi[q] = _mm_set1_pd(std::numeric_limits<double>::infinity());
    }
    int32_t j = 0;
    for (; j + 4 <= steps; j += 4) {
        const __m128d w0 = _mm_loadu_pd(walked + j);
        const __m128d w1 = _mm_loadu_pd(walked + j + 2);
        const __m128d s0 = _mm_loadu_pd(scale + j);
        const __m128d s1 = _mm_loadu_pd(scale + j + 2);
        for (int32_t q = 0; q < 4; ++q) {
            lo[q] = _mm_min_pd(lo[q], _mm_mul_pd(_mm_sub_pd(dd[q], w0), s0));
            hi[q] = _mm_min_pd(hi[q], _mm_mul_pd(_mm_sub_pd(dd[q], w1), s1));
        }
    }
    for (int32_t q = 0; q < 4; ++q) {
        alignas(16) double lanes[4];
        _mm_store_pd(lanes, lo[q]);
        _mm_store_pd(lanes + 2, hi[q]);
        double smallest = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
        for (int32_t k = j; k < steps; ++k) smallest = std::min(smallest, (d[q] - walked[k]) * scale[k]);
        out[q] = smallest;
    }
}

// The same with the four lanes of a difference in one 256-bit register.
__attribute__((target("avx"))) void smallestAllowances4Wide(const double* walked, const double* scale,
                                                            int32_t steps, const double* d, double* out)
{
    __m256d dd[4];
    __m256d lanesOf[4];
    for (int32_t q = 0; q < 4; ++q) {
        dd[q] = _mm256_set1_pd(d[q]);
        lanesOf[q] = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    }
    int32_t j = 0;
    for (; j + 4 <= steps; j += 4) {
        const __m256d w = _mm256_loadu_pd(walked + j);
        const __m256d s = _mm256_loadu_pd(scale + j);
        for (int32_t q = 0; q < 4; ++q)
            lanesOf[q] = _mm256_min_pd(lanesOf[q], _mm256_mul_pd(_mm256_sub_pd(dd[q], w), s));
    }
    for (int32_t q = 0; q < 4; ++q) {
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, lanesOf[q]);
        double smallest = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
        for (int32_t k = j; k < steps; ++k) smallest = std::min(smallest, (d[q] - walked[k]) * scale[k]);
        out[q] = smallest;
    }
}

namespace {

constexpr float kFullScale = 32768.0f;
constexpr float kSideWeight = 0.35355338f;

// A channel sample as the meter counts it: not a number or at or beyond
// +-4e8 counts as 0 (on either channel), else clamped to the 16-bit range.
inline float meterValue(float x)
{
    if (!(x > -4.0e8f && x < 4.0e8f)) return 0.0f;
    return x < -32768.0f ? -32768.0f : (x > 32767.0f ? 32767.0f : x);
}

inline float mpxPower(float l, float r)
{
    const float mid = 0.5f * (l + r);
    const float side = kSideWeight * (l - r);
    return mid * mid + side * side;
}

inline float clampf(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// meterValue four values at a time: 0 unless -4e8 < x < 4e8, else x <
// -32768 ? -32768 : x > 32767 ? 32767 : x.
inline __m128 meterValues(__m128 x)
{
    const __m128 far = _mm_set1_ps(4.0e8f);
    const __m128 nearFar = _mm_set1_ps(-4.0e8f);
    const __m128 bottom = _mm_set1_ps(-32768.0f);
    const __m128 top = _mm_set1_ps(32767.0f);
    auto pick = [](__m128 mask, __m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    };
    const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(x, nearFar), _mm_cmplt_ps(x, far));
    const __m128 clamped = pick(_mm_cmplt_ps(x, bottom), bottom, pick(_mm_cmpgt_ps(x, top), top, x));
    return _mm_and_ps(inside, clamped);
}

// The largest of a peak's four lanes.
inline float largestLane(__m128 peaks)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peaks);
    return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

// The meter's powers of n pairs (mpxPower of the meterValue of each
// channel) and the peak raised to the largest metered magnitude, four
// pairs a step with the scalar lines' operations. A metered value is never
// a number that is not one, so the peak's maxima may come in any order.
void pairPowers(const float* left, const float* right, int32_t n, float* powers, float& peak)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 sideWeight = _mm_set1_ps(kSideWeight);
    __m128 peaks = _mm_set1_ps(peak);
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m128 l = meterValues(_mm_loadu_ps(left + j));
        const __m128 r = meterValues(_mm_loadu_ps(right + j));
        peaks = _mm_max_ps(peaks, _mm_max_ps(_mm_and_ps(l, magnitude), _mm_and_ps(r, magnitude)));
        const __m128 mid = _mm_mul_ps(half, _mm_add_ps(l, r));
        const __m128 side = _mm_mul_ps(sideWeight, _mm_sub_ps(l, r));
        _mm_store_ps(powers + j, _mm_add_ps(_mm_mul_ps(mid, mid), _mm_mul_ps(side, side)));
    }
    peak = largestLane(peaks);
    for (; j < n; ++j) {
        const float l = meterValue(left[j]);
        const float r = meterValue(right[j]);
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
        powers[j] = mpxPower(l, r);
    }
}

// The meter's powers of n multiplex samples and the peak raised to their
// largest metered magnitude, four samples a step: the power of the
// metered `powered` sample, less the carriers' (Carriers), the peak of
// the metered x.
template <bool Carriers>
void compositePowers(const float* x, const float* powered, int32_t n, float carriers, float* powers,
                     float& peak)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 carrierPower = _mm_set1_ps(carriers);
    __m128 peaks = _mm_set1_ps(peak);
    int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        peaks = _mm_max_ps(peaks, _mm_and_ps(meterValues(_mm_loadu_ps(x + j)), magnitude));
        const __m128 v = meterValues(_mm_loadu_ps(powered + j));
        const __m128 p = _mm_mul_ps(v, v);
        _mm_store_ps(powers + j, Carriers ? _mm_sub_ps(p, carrierPower) : p);
    }
    peak = largestLane(peaks);
    for (; j < n; ++j) {
        peak = std::max(peak, std::fabs(meterValue(x[j])));
        const float v = meterValue(powered[j]);
        powers[j] = Carriers ? v * v - carriers : v * v;
    }
}

// The sum in double of the mpxPower of n interleaved pairs, in order; the
// powers four pairs a step.
double pairEnergy(const float* pairs, int32_t n)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 sideWeight = _mm_set1_ps(kSideWeight);
    double energy = 0.0;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(pairs + 2 * i);
        const __m128 b = _mm_loadu_ps(pairs + 2 * i + 4);
        const __m128 l = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 r = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 mid = _mm_mul_ps(half, _mm_add_ps(l, r));
        const __m128 side = _mm_mul_ps(sideWeight, _mm_sub_ps(l, r));
        const __m128 p = _mm_add_ps(_mm_mul_ps(mid, mid), _mm_mul_ps(side, side));
        const __m128d low = _mm_cvtps_pd(p);
        const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(p, p));
        energy += _mm_cvtsd_f64(low);
        energy += _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
        energy += _mm_cvtsd_f64(high);
        energy += _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    }
    for (; i < n; ++i) energy += mpxPower(pairs[2 * i], pairs[2 * i + 1]);
    return energy;
}

// Finite and positive, or 0.
inline float usableRate(float r)
{
    return std::isfinite(r) && r > 0.0f ? r : 0.0f;
}

// The power limit's reference, the programme RMS at the target (at least
// 1), and the carriers' power per multiplex sample (0 when not usable),
// from the values the processor hands at every settings update.
inline float powerReferenceOf(float r)
{
    return std::isfinite(r) && r > 1.0f ? std::min(r, kFullScale) : 1.0f;
}

inline float carrierPowerOf(float p)
{
    return std::isfinite(p) && p > 0.0f ? std::min(p, kFullScale * kFullScale) : 0.0f;
}

}  // namespace

LevelHistory::LevelHistory(LevelHistorySettings* settings) : settings_(settings)
{
    LevelHistory::reset();
}

bool LevelHistory::prepare(const BlockSpec& spec)
{
    // The meter rings and the block history start at zero on zeroed pages.
    meterRingRaw_.allocate(kMaxMeterSlots + kRingMargin);
    meterRingNorm_.allocate(kMaxMeterSlots + kRingMargin);
    blockHistory_.allocate(kMaxBlockSlots);
    if (!stepWalked_) stepWalked_.reset(new (std::nothrow) double[kMaxBlockSlots]);
    if (!stepScale_) stepScale_.reset(new (std::nothrow) double[kMaxBlockSlots]);
    if (!display_[0].data()) allocateDisplayHistory();
    for (auto& l : limiters_) {
        if (l) continue;
        l = makeAligned<StftLimiter>();
        if (!l) continue;
        StftLimiterOptions& o = l->options();
        o.levelNormaliser = 0.0f;  // no absolute limit
        o.channelLink = 1.0f;      // each channel by its own level
        o.softKnee = 0;
        o.midSideAnalysis = 1;  // segment energies as the MPX carries them
    }
    if (!bandFilter_) bandFilter_ = makePrepared<FftProcessor>(spec, -12, 0, 2, &bandLimits_, false);
    if (!weightingSettings_) weightingSettings_ = makeAligned<EmphasisSettings>();
    if (weightingSettings_ && !weightingFilter_) {
        weightingFilter_ = makePrepared<EmphasisFilter>(spec, true, weightingSettings_.get());
        if (weightingFilter_) {
            // The loudness weighting alone: bass and head curves with the
            // hearing weighting, a custom emphasis of time constant 0.
            weightingFilter_->setHearingWeighting(true);
            weightingFilter_->setTrebleCurve(true);
            weightingFilter_->setBassCurve(true);
            weightingFilter_->setCustomTimeConstant(true);
            weightingFilter_->setTimeConstantUs(0.0f);
        }
    }
    if (!safetyCompressor_ && settings_ && settings_->compressorSettings)
        safetyCompressor_ = AgcEngine::create(settings_->compressorSettings.get(), uint8_t{0}, 64);
    // What every block needs (the display history and the safety
    // compressor may be missing: the block goes without them).
    for (const auto& l : limiters_)
        if (!l) return false;
    return bandFilter_ && weightingFilter_ && storageReady();
}

LevelHistory::~LevelHistory() = default;

void LevelHistory::reset()
{
    DspModule::reset();
    clearStatistics();
    riseState_ = 0.0f;
    slotSampleCount_ = 0;
    slotEnergy_ = 0.0;
}

void LevelHistory::clearStatistics()
{
    // The collect step owns the rings and sums: it restarts them at the
    // first slot end of the block in hand (or of the next block), so the
    // sums always equal the rings they summarise and the restart falls on
    // the same samples whatever the timing; until the snapshots show that
    // block, the lane reads an empty meter.
    const int64_t from = blockInHand_ >= 0 ? blockInHand_ : limitedBlocks_;
    statsFromBlock_ = from;
    restartFromBlock_.store(from, std::memory_order_release);
    for (int32_t k = 0; k < kWindows; ++k) windowLevel_[k] = weightedWindowLevel_[k] = 0.0f;
    outputLevel60_ = 0.0f;
    blockSlots_ = -1;
    blockWrite_ = 0;
    blockEnergy_.store(0.0f, std::memory_order_relaxed);
    volumeState_ = 1.0f;
    statsRate_ = outputRate();
    statsBlockRate_ = blockRate_;
    limitGain_ = shapedGain_ = dropState_ = 1.0f;
    weightedPeak_ = weightedPeakOut_ = predictedLevel_ = 0.0f;
}

void LevelHistory::setBlockOrder(int32_t order)
{
    moduleOrder_ = order;
    setFftOrder(order);
    if (bandFilter_) bandFilter_->configure(order, 0, 8);
    if (weightingFilter_) weightingFilter_->setFftOrder(order);
}

void LevelHistory::notePeak()
{
    if (peakPending_ > 0.0f && historyReady_.load(std::memory_order_acquire)) {
        std::atomic<float>& slot = histPeak_[historyPos_.load(std::memory_order_relaxed)];
        const float peak = peakPending_ / kFullScale;
        if (peak > slot.load(std::memory_order_relaxed)) slot.store(peak, std::memory_order_relaxed);
    }
    peakPending_ = 0.0f;
}

float LevelHistory::outputRate() const
{
    if (!settings_) return 0.0f;
    return readField(run_.outputRate);
}

float LevelHistory::powerReference() const
{
    return powerReferenceOf(settings_ ? readField(run_.programmePowerLimit) : 0.0f);
}

namespace {

// Every value of the run record, for the copy in and the copy out.
constexpr float LevelHistoryRunValues::*kRunValueFields[] = {
    &LevelHistoryRunValues::referenceLevel,      &LevelHistoryRunValues::dynamicsLimit,
    &LevelHistoryRunValues::autoGainFactor,      &LevelHistoryRunValues::outputLimit,
    &LevelHistoryRunValues::hfLimitRatio,        &LevelHistoryRunValues::lfLimitRatio,
    &LevelHistoryRunValues::programmePowerLimit, &LevelHistoryRunValues::carrierPower,
    &LevelHistoryRunValues::outputRate,
};
static_assert(sizeof(LevelHistoryRunValues) == std::size(kRunValueFields) * sizeof(float),
              "every value of the run record is in the field list");

}  // namespace

void LevelHistory::setRunValues(const LevelHistoryRunValues& v)
{
    for (float LevelHistoryRunValues::*field : kRunValueFields) {
        if (run_.*field != v.*field) publishField(run_.*field, v.*field);
    }
}

LevelHistoryRunValues LevelHistory::runValues() const
{
    LevelHistoryRunValues v;
    for (float LevelHistoryRunValues::*field : kRunValueFields) v.*field = readField(run_.*field);
    return v;
}

// ---- Collect step ----

void LevelHistory::meterSample(float left, float right)
{
    meterPairs(&left, &right, 1);
}

void LevelHistory::meterPairs(const float* left, const float* right, int32_t count)
{
    meter(count, [left, right](int32_t from, int32_t n, float* powers, float& peak) {
        pairPowers(left + from, right + from, n, powers, peak);
    });
}

void LevelHistory::meterComposite(const float* x, int32_t count)
{
    // The programme's share: the pilot and RDS carriers' power comes off
    // each sample (their cross terms with the programme average out).
    const float carriers = carrierPowerOf(settings_ ? readField(run_.carrierPower) : 0.0f);
    meter(count, [x, carriers](int32_t from, int32_t n, float* powers, float& peak) {
        compositePowers<true>(x + from, x + from, n, carriers, powers, peak);
    });
}

void LevelHistory::meterProgrammeShare(const float* x, const float* programme, int32_t count)
{
    // The programme's modulation alone: the carriers (whose RDS data follows
    // the PS clock) add nothing, not even a cross term's rounding.
    meter(count, [x, programme](int32_t from, int32_t n, float* powers, float& peak) {
        compositePowers<false>(x + from, programme + from, n, 0.0f, powers, peak);
    });
}

bool LevelHistory::storageReady() const
{
    return meterRingRaw_.data() && meterRingNorm_.data() && blockHistory_.data() && stepWalked_ && stepScale_;
}

template <class SamplePowers>
void LevelHistory::meter(int32_t count, SamplePowers samplePowers)
{
    if (!storageReady()) return;  // not prepared
    // The gain the lane gave the block metered now (the hand-over of the
    // same block number); the latest gain when the lane recorded none.
    const int64_t restartFrom = restartFromBlock_.load(std::memory_order_acquire);
    if (restartFrom >= 0 && meteredBlocks_ >= restartFrom) {
        restartPending_ = true;
        int64_t expected = restartFrom;
        restartFromBlock_.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
    }
    const GainRecord& given = givenGains_[meteredBlocks_ % kSnapshotSlots];
    meterGain_ = given.block.load(std::memory_order_acquire) == meteredBlocks_
                     ? given.gain.load(std::memory_order_relaxed)
                     : powerGain_.load(std::memory_order_relaxed);
    double metered = 0.0;
    float peak = peakPending_;
    // The powers a slot's length at a time, then their sums sample by
    // sample in order (the slot's sum and the call's).
    alignas(16) float powers[kSlotSamples];
    double slotEnergy = slotEnergy_;
    int32_t slotSamples = slotSampleCount_;
    slotSamples &= kSlotSamples - 1;
    for (int32_t from = 0; from < count; from += kSlotSamples) {
        const int32_t n = std::min(kSlotSamples, count - from);
        samplePowers(from, n, powers, peak);
        // Runs up to the end of the slot, which ends after its run.
        for (int32_t j = 0; j < n;) {
            const int32_t end = std::min(n, j + kSlotSamples - slotSamples);
            slotSamples = (slotSamples + end - j) & (kSlotSamples - 1);
            for (; j < end; ++j) {
                const float p = powers[j];
                metered += p;
                slotEnergy += p;
            }
            if (slotSamples == 0) {
                endSlot(slotEnergy);
                slotEnergy = 0.0;
            }
        }
    }
    slotEnergy_ = slotEnergy;
    slotSampleCount_ = slotSamples;
    peakPending_ = peak;
    notePeak();
    handOver(metered);
}

void LevelHistory::handOver(double energy)
{
    if (energy != 0.0) blockEnergy_.fetch_add(static_cast<float>(energy), std::memory_order_relaxed);
    const int64_t block = meteredBlocks_++;
    MeterSnapshot& snap = snapshots_[block % kSnapshotSlots];
    snap.block.store(-1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    snap.epoch.store(meterEpoch_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    snap.slots.store(meterSlots_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    snap.slotCount.store(slotCount_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    snap.sumRaw.store(meterSumRaw_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (int32_t k = 0; k < kWindows; ++k)
        snap.windowSum[k].store(windowSum_[k].load(std::memory_order_relaxed), std::memory_order_relaxed);
    snap.energy.store(static_cast<float>(energy), std::memory_order_relaxed);
    snap.block.store(block, std::memory_order_release);
}

int32_t LevelHistory::ringIndex(int64_t slot, int32_t m)
{
    const int64_t c = static_cast<int64_t>(m) + kRingMargin;
    const int64_t i = slot % c;
    return static_cast<int32_t>(i < 0 ? i + c : i);
}

void LevelHistory::endSlot(double e)
{
    // Slots of 256 samples in 60 s; at least one at any usable rate, none
    // (the meter pauses) without one or beyond the rings' storage.
    const float rate = usableRate(outputRate());
    const double slots = std::floor((60.0 * rate + 128.0) * 0.00390625);
    int32_t m = rate > 0.0f ? std::max(1, static_cast<int32_t>(std::min(slots, 2.0e9))) : 0;
    if (m > kMaxMeterSlots) m = 0;

    const bool restart = restartPending_;
    restartPending_ = false;
    if (m != meterSlots_.load(std::memory_order_relaxed) || restart) {
        const int32_t old = meterSlots_.load(std::memory_order_relaxed);
        const int32_t clearTo = std::max(m, old) + kRingMargin;
        for (int32_t i = 0; i < clearTo; ++i) {
            meterRingRaw_[i].store(0, std::memory_order_relaxed);
            meterRingNorm_[i].store(0, std::memory_order_relaxed);
        }
        for (auto& w : windowSum_) w.store(0, std::memory_order_relaxed);
        meterSumRaw_.store(0, std::memory_order_relaxed);
        slotCount_.store(0, std::memory_order_relaxed);
        meterEpoch_.fetch_add(1, std::memory_order_relaxed);
        meterSlots_.store(m, std::memory_order_release);
    }
    if (m <= 0) return;

    const int64_t slot = slotCount_.load(std::memory_order_relaxed);
    const int32_t w = ringIndex(slot, m);
    const float gain = meterGain_;
    const double normaliser = std::max(static_cast<double>(gain) * gain, 0.001);
    const auto v = static_cast<int64_t>(e / normaliser);
    for (int32_t k = 0; k < kWindows; ++k) {
        const int32_t span = m >> k;
        const int32_t leaving = ringIndex(slot - span, m);
        int64_t sum = windowSum_[k].load(std::memory_order_relaxed);
        sum -= meterRingNorm_[leaving].load(std::memory_order_relaxed);
        meterRingNorm_[w].store(v, std::memory_order_relaxed);
        windowSum_[k].store(sum + v, std::memory_order_relaxed);
    }
    const auto raw = static_cast<int64_t>(e);
    const int64_t total = meterSumRaw_.load(std::memory_order_relaxed) -
                          meterRingRaw_[ringIndex(slot - m, m)].load(std::memory_order_relaxed);
    meterRingRaw_[w].store(raw, std::memory_order_relaxed);
    meterSumRaw_.store(total + raw, std::memory_order_relaxed);
    slotCount_.store(slot + 1, std::memory_order_release);
}

// ---- Processing lane ----

LevelHistory::MeterView LevelHistory::viewFor(int64_t block)
{
    MeterView v;
    // The energy handed over since the last block counts only where no
    // snapshot answers.
    const float handedOver = blockEnergy_.exchange(0.0f, std::memory_order_relaxed);
    // The first blocks of the statistics read an empty meter, whatever the
    // collect step did.
    const int64_t wanted = block - kSnapshotDelay;
    if (wanted < statsFromBlock_) return v;
    const MeterSnapshot& snap = snapshots_[wanted % kSnapshotSlots];
    if (snap.block.load(std::memory_order_acquire) == wanted) {
        const int64_t epoch = snap.epoch.load(std::memory_order_relaxed);
        v.slots = snap.slots.load(std::memory_order_relaxed);
        v.slotCount = snap.slotCount.load(std::memory_order_relaxed);
        v.sumRaw = snap.sumRaw.load(std::memory_order_relaxed);
        for (int32_t k = 0; k < kWindows; ++k)
            v.windowSum[k] = snap.windowSum[k].load(std::memory_order_relaxed);
        v.energy = snap.energy.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // Taken whole, and its window still in the rings.
        const bool whole = snap.block.load(std::memory_order_relaxed) == wanted;
        const bool current = epoch == meterEpoch_.load(std::memory_order_acquire) &&
                             slotCount_.load(std::memory_order_acquire) - v.slotCount < kRingMargin;
        if (whole && current) return v;
    }
    // No snapshot of that block (the meter started late or restarted): the
    // meter as it stands.
    v = MeterView();
    v.slots = meterSlots_.load(std::memory_order_acquire);
    v.slotCount = slotCount_.load(std::memory_order_acquire);
    v.sumRaw = meterSumRaw_.load(std::memory_order_relaxed);
    for (int32_t k = 0; k < kWindows; ++k) v.windowSum[k] = windowSum_[k].load(std::memory_order_relaxed);
    v.energy = handedOver;
    return v;
}

void LevelHistory::applyPowerLimit(const BlockContext& context) noexcept
{
    if (!context.info) return;
    const BlockInfo& info = *context.info;
    float* block = context.block;
    const int64_t number = limitedBlocks_++;
    const MeterView view = viewFor(number);
    blockInHand_ = number;
    limitBlock(info, block, view);
    blockInHand_ = -1;
    GainRecord& given = givenGains_[number % kSnapshotSlots];
    given.block.store(-1, std::memory_order_relaxed);
    given.gain.store(powerGain_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    given.block.store(number, std::memory_order_release);
}

// What the power limit's steps share for one block: the settings as the
// block reads them, its geometry and the prediction's values.
struct LevelHistory::LimitPass {
    const LevelHistoryValues s;
    // Levels are relative to the power limit's reference: the programme RMS
    // that holds the multiplex at the target (BS.412's 0 dBr moved by the
    // target level, less the pilot and RDS carriers).
    const float ref;
    const int32_t order;
    // The block's frames: 2^order, never more than the block holds.
    const int32_t n;
    const float windowPower;
    float r = 0.0f;   // the usable output rate
    int32_t hop = 0;  // frames between blocks
    int32_t nb = 0;   // blocks in 60 s
    double minute = 0.0;
    int64_t sumRaw = 0;
    float gainNow = 0.0f;
    float q = 0.0f;  // the weighted peak
    float E = 0.0f;  // the block's energy
    float hopOut = 0.0f;
    float f = 0.0f;
    float F = 0.0f;
    float G2 = 0.0f;
    double A = 0.0;
    double T = 0.0;
    float a = 0.0f;
    float b = 0.0f;
    int32_t shift = 0;
    float R = 0.0f;
    float P = 1.0f;
    float Q = 1.0f;
};

void LevelHistory::limitBlock(const BlockInfo& info, float* block, const MeterView& view)
{
    const int32_t m = view.slots;
    if (m <= 0 || !settings_ || !block || info.fftOrder < 1 || info.fftOrder > 16 || !storageReady()) return;
    const int32_t order = info.fftOrder;
    const int32_t n = info.frameLength > 0 ? std::min(1 << order, info.frameLength) : 1 << order;
    // The block as this block reads it: the values within their ranges.
    LimitPass p{.s = readSettings(static_cast<const LevelHistoryValues&>(*settings_), kLevelHistoryFields),
                .ref = powerReference(),
                .order = order,
                .n = n,
                .windowPower = info.tables && info.tables->windowSum > 0.0f ? info.tables->windowSum
                                                                            : static_cast<float>(n)};
    if (!startLimit(p, info)) return;
    windowLevels(p, view);
    p.E = static_cast<float>(pairEnergy(block, n));
    // The block history: the energy metered since the previous block.
    blockHistory_[blockWrite_] = view.energy;
    const int32_t next = blockWrite_ + 1;
    predictionInputs(p);
    passGains(p, walkHistory(p));
    limitGain_ = p.P;
    const float a3 = windowHeadroom(p);
    const float x = p.s.bs412LegacyMode ? 1.0f : p.gainNow;
    const float b = p.b;
    const float ref = p.ref;
    const float d = std::max(0.0f, (b * ref - std::sqrt(std::max(p.f, 0.0f)) * x) / (b * ref));
    blockWrite_ = next % p.nb;
    volumeState_ = std::min(p.P, (0.999f * d + 0.001f) * (1.0f - volumeState_) * 0.02f + volumeState_);
    const float ceilingRoot = std::max(std::min(p.Q, p.P), a3);
    const float ceiling = ceilingRoot * ceilingRoot * ceilingRoot;
    float excess = 0.0f;
    const float Y = riseFactor(p, d, view, excess);
    const float g = shapeGain(p, ceiling, Y, excess);
    powerGain_.store(g, std::memory_order_relaxed);
    for (int32_t i = 0; i < 2 * n; ++i) block[i] *= g;
}

bool LevelHistory::startLimit(LimitPass& p, const BlockInfo& info)
{
    blockRate_ = info.sampleRate;
    if (p.order != moduleOrder_) setBlockOrder(p.order);
    // A rate change starts the statistics afresh.
    const float rate = outputRate();
    if (rate != statsRate_ || blockRate_ != statsBlockRate_) clearStatistics();
    const float r = usableRate(rate);
    p.r = r;
    if (r <= 0.0f || !(blockRate_ > 0.0f)) return false;
    // Blocks in 60 s.
    const int32_t n = p.n;
    const int32_t hop = n - std::clamp(info.overlap, 0, n - 1);
    p.hop = hop;
    const double blocks = std::floor(static_cast<double>(blockRate_) * 60.0 / hop);
    const int32_t nb = blocks >= 1.0 && blocks <= kMaxBlockSlots ? static_cast<int32_t>(blocks) : 0;
    p.nb = nb;
    if (nb == 0) return false;
    if (nb != blockSlots_) {
        blockSlots_ = nb;
        blockWrite_ = 0;
        std::fill(blockHistory_.data(), blockHistory_.data() + nb, 0.0f);
    }
    return true;
}

void LevelHistory::windowLevels(LimitPass& p, const MeterView& view)
{
    const float ref = p.ref;
    const double minute = 60.0 * p.r;
    p.minute = minute;
    for (int32_t k = 0; k < kWindows; ++k) {
        const double sum = static_cast<double>(view.windowSum[k]) * (1 << k);
        windowLevel_[k] = static_cast<float>(std::sqrt(std::max(sum, 0.0) / minute) / ref);
    }
    const int64_t sumRaw = view.sumRaw;
    p.sumRaw = sumRaw;
    outputLevel60_ = static_cast<float>(std::sqrt(std::max(static_cast<double>(sumRaw), 0.0) / minute) / ref);

    // The weighted peak.
    const float gainNow = powerGain_.load(std::memory_order_relaxed);
    p.gainNow = gainNow;
    const float* windowWeight = p.s.windowWeight;
    float q = 0.0f;
    for (int32_t k = 0; k < kWindows; ++k) {
        const float weighted = windowLevel_[k] * windowWeight[k];
        weightedWindowLevel_[k] = weighted;
        q = std::max(q, weighted);
    }
    p.q = q;
    weightedPeak_ = q;
    weightedPeakOut_ = q * gainNow;
}

void LevelHistory::predictionInputs(LimitPass& p) const
{
    const float r = p.r;
    const float ref = p.ref;
    const float headroom = p.s.headroom;
    const float E = p.E;
    p.hopOut = std::trunc(static_cast<float>(p.hop) * r / blockRate_);
    p.f = (clampf((outputLevel60_ - 0.96f) * 25.0f, 0.0f, 1.0f) * 0.75f + 1.25f) * E / p.windowPower;
    p.F = p.hopOut * p.f;
    p.G2 = (volumeState_ * ref) * (volumeState_ * ref);
    p.A = static_cast<double>(p.nb) * p.G2;
    p.T = static_cast<double>(p.nb) * p.hopOut;
    p.a = 1.0f - headroom * 0.045f;
    p.b = 1.0f - headroom * 0.09f;
    p.shift = p.order < 7 ? 5 : p.order - 2;
    p.R = static_cast<float>(p.hop) / 2048.0f;
}

int32_t LevelHistory::walkHistory(const LimitPass& p)
{
    // The history is walked backwards from the newest entry in steps that
    // grow with the distance; each step's energy walked before it and its
    // scale. The walk is the same for every pass and trial, so its partial
    // sums and scales are taken once.
    const int32_t nb = p.nb;
    const int32_t shift = p.shift;
    int32_t steps = 0;
    double walked = 0.0;
    int32_t c = 0;
    int32_t pos = blockWrite_;
    while (c < nb) {
        const int32_t left = nb - c;
        const int32_t step = (c >> shift) < left ? (c >> shift) + 1 : left;
        stepWalked_[steps] = walked;
        stepScale_[steps] = 1.0 / (static_cast<double>(p.hopOut) * left);
        ++steps;
        for (int32_t e = 0; e < step; ++e) {
            walked += blockHistory_[pos];
            pos = pos == 0 ? nb - 1 : pos - 1;
        }
        c += step;
    }
    return steps;
}

void LevelHistory::passGains(LimitPass& p, int32_t steps)
{
    // Ten passes over the history with rising targets: before each step of
    // the walk the energy still allowed over the rest of the minute bounds
    // the gain; as the root rises with its argument, the smallest bound is
    // the root of the smallest argument.
    const float headroom = p.s.headroom;
    const float ref = p.ref;
    const float a = p.a;
    const float b = p.b;
    const float R = p.R;
    float target1 = a * ref;
    float target2 = b * ref;
    const double* walked = stepWalked_.get();
    const double* scale = stepScale_.get();
    // The targets of every pass are known before the first: the energies
    // still allowed of all passes and trials, in the order the passes take
    // them, go through the walk four at a time.
    constexpr int32_t kTrialDifferences = 2 * (10 + 9 * 2);
    double differences[kTrialDifferences];
    double smallest[kTrialDifferences];
    {
        int32_t count = 0;
        float t1 = target1;
        float t2 = target2;
        for (int32_t i = 0; i < 10; ++i) {
            const double E1 = static_cast<double>(t1) * t1 * p.T;
            const double E2 = static_cast<double>(t2) * t2 * p.T;
            for (int32_t t = 0; t < 10; ++t) {
                if (i > 0 && t != 0 && t != 9) continue;
                const double start = t * p.A + p.F;
                differences[count++] = E1 - start;
                differences[count++] = E2 - start;
            }
            const auto y = static_cast<float>(i + 1);
            t1 = (a + headroom * 0.005f * y) * ref;
            t2 = (b + headroom * 0.01f * y) * ref;
        }
        const bool wide = wideRegistersAvailable();
        for (int32_t k = 0; k < count; k += 4) {
            if (wide)
                smallestAllowances4Wide(walked, scale, steps, differences + k, smallest + k);
            else
                smallestAllowances4(walked, scale, steps, differences + k, smallest + k);
        }
    }
    int32_t taken = 0;
    auto bound = [&](float target) {
        return std::min(1.0f, static_cast<float>(std::sqrt(std::max(smallest[taken++], 1.0))) / target);
    };
    float P = 1.0f;
    float Q = 1.0f;
    for (int32_t i = 0; i < 10; ++i) {
        float S1 = 0.0f;
        float S2 = 0.0f;
        for (int32_t t = 0; t < 10; ++t) {
            if (i > 0 && t != 0 && t != 9) continue;
            S1 += bound(target1);
            S2 += bound(target2);
        }
        const float share = i == 0 ? 0.1f : 0.5f;
        Q = clampf(share * S1, 0.01f, 1.0f);
        const float Z2 = clampf(share * S2, 0.01f, 1.0f);
        const auto y = static_cast<float>(i + 1);
        if (p.s.bs412LegacyMode) {
            P = std::min(P, std::max((1.0f - y * y * 3e-6f) * limitGain_, Z2));
        } else {
            float a1;
            float a2;
            if (i == 9) {
                a1 = a2 = 100.0f;
            } else {
                Q = Q * Q;
                a1 = p.s.linearDropSpeeds ? 10.0f * y : y * y;
                a2 = p.s.linearDropSpeeds ? 100.0f * y : 10.0f * y * y;
            }
            const float V1 = std::max(Z2, (1.0f - 3e-6f * R * a1) * limitGain_);
            const float V2 = std::max(Q, (1.0f - 3e-6f * R * a2) * limitGain_);
            P = std::min(P, std::min(V1, V2));
        }
        target1 = (a + headroom * 0.005f * y) * ref;
        target2 = (b + headroom * 0.01f * y) * ref;
    }
    p.P = P;
    p.Q = Q;
}

float LevelHistory::windowHeadroom(const LimitPass& p)
{
    const float ref = p.ref;
    const float E = p.E;
    const double h = (1.0 - static_cast<double>(p.sumRaw) / (p.minute * ref * ref)) * p.r;
    const double ePrime = E / (static_cast<double>(ref) * ref * (h >= 1.6666666e-11 ? 60.0 * h : 1e-9));
    return static_cast<float>(
        std::cbrt(std::min(1.0, std::sqrt(std::min(ePrime, p.n * static_cast<double>(p.G2) / (E + 1.0))))));
}

float LevelHistory::riseFactor(const LimitPass& p, float d, const MeterView& view, float& excess)
{
    const LevelHistoryValues& s = p.s;
    const float R = p.R;
    float Y = s.bs412LegacyMode ? 1.0f : (d <= 0.74f ? 2.0f * d + 0.02f : 1.5f);

    predictLevel(p.r, s.windowWeight, view);

    // Rise shaping.
    if (!s.bs412LegacyMode) {
        const float z = predictedLevel_ <= 1.0f ? std::min(1.0f, 1.0f - predictedLevel_) : 0.0f;
        const float rho = s.linearRiseSpeeds ? 1.5f * z
                                             : 1.5f * (z * z * z * z * ((243.0f * z + 81.0f) * z + 27.0f) +
                                                       9.0f * z * z * z + 3.0f * z * z + z);
        Y = (!s.combineMultipliers || rho < Y ? rho : Y) * s.riseSpeedMultiplier;
        if (predictedLevel_ > 1.0f) excess = std::max(0.0f, (p.q * p.gainNow - 1.0f) * R * 0.0004f);
    }

    // The headroom stage.
    const float headroom = p.s.headroom;
    if (headroom > 0.0f) {
        const float z = 1.0f - 0.1f * headroom - predictedLevel_;
        Y *= std::max(0.0f, std::min(1.0f, 10.0f * z / headroom));
        if (s.dropOnHighOutput) {
            float delta = R * 0.004f * z;
            delta *= delta < 0.0f ? s.dropDownSpeed : s.dropUpSpeed;
            dropState_ = clampf(dropState_ + delta, 0.0f, 1.0f);
        }
    }
    return Y;
}

float LevelHistory::shapeGain(const LimitPass& p, float ceiling, float Y, float excess)
{
    const LevelHistoryValues& s = p.s;
    const float R = p.R;
    const float gainNow = p.gainNow;
    const float V = shapedGain_;
    const float rise = std::pow(1.0005f - riseState_ * riseState_ * 0.0003f, R * Y);
    float g = std::max(0.001f, std::min(V * rise, ceiling));
    if (!std::isfinite(g)) g = std::clamp(gainNow, 0.001f, 1.0f);
    g = std::min(g, 1.0f);
    float o = std::max((1.0f - 0.002f * R) * V, g);
    shapedGain_ = o;
    if (excess > 0.0f) o = std::min(o, V - excess);
    riseState_ = clampf(16.0f * (o - V) + riseState_ + 0.00125f * R * Y, 0.0f, 1.0f);

    // The deep-level rise and the drop mix.
    if (!s.bs412LegacyMode) {
        if (s.riseFasterIfDeep && gainNow < g) {
            const float depth = outputLevel60_ >= 0.9f ? std::max(0.0f, (1.0f - outputLevel60_) * 10.0f)
                                                       : 1.0f;
            o += (1.0f - gainNow) * 0.00046875f * depth * R * Y;
        }
        const float dropMix = s.dropMix;
        shapedGain_ = dropState_ = (1.0f - dropMix) * o + dropMix * dropState_;
    }
    return g;
}

void LevelHistory::predictLevel(float r, const float* windowWeight, const MeterView& view)
{
    const int32_t m = view.slots;
    if (m <= 0) {
        predictedLevel_ = 0.0f;
        return;
    }
    const float ref = powerReference();
    const float gain = powerGain_.load(std::memory_order_relaxed);
    double x = 0.0;
    for (int32_t k = 0; k < kWindows; ++k) {
        const double weighted = static_cast<double>(gain) * windowWeight[k];
        const double sk = static_cast<double>(view.windowSum[k]) * (1 << k) / m * weighted * weighted;
        x = std::max(x, sk);
    }
    // The ring from the oldest slot of the view's minute to its newest.
    double c = static_cast<double>(view.sumRaw);
    double M = 0.0;
    // The slots follow each other round the ring: one index, wrapped by hand.
    const int32_t ring = m + kRingMargin;
    int32_t slot = ringIndex(view.slotCount - m, m);
    for (int32_t i = 0; i < m;) {
        const int32_t end = std::min(ring, slot + (m - i));
        i += end - slot;
        for (; slot < end; ++slot) {
            c = c + x - static_cast<double>(meterRingRaw_[slot].load(std::memory_order_relaxed));
            M = std::max(M, c);
        }
        if (slot == ring) slot = 0;
    }
    predictedLevel_ = static_cast<float>(std::sqrt(M / (60.0 * r)) / ref);
}

}  // namespace velorin
