#include "dynamics/BandEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>
#include <immintrin.h>

#include "core/AssertLog.h"
#include "core/FftSpecs.h"
#include "dsp/SseMath.h"
#include "dynamics/EngineMath.h"
#include "dynamics/SpectrumBinWeights.h"
#include "dynamics/kernels/BandEngineKernel.h"
#include "dynamics/kernels/BandEngineKernelTable.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

// detector, held, backward, raw, final, release target, gate, fast attack
// target, the slew passes' scratch
constexpr int32_t kOwnedRows = 9;
// The least release divisor ("Aggressiveness") and threshold trim
// ("Density") the band engine divides by: guards (their rows start at 0.1
// and 0.25; the records without a row keep their factory 1).
constexpr float kReleaseDivisorFloor = 0.01f;
constexpr float kThresholdTrimFloor = 1e-6f;

using engine::atLeast;

// Logs a message once per program run.
void logOnce(std::atomic<bool>& done, const char* message)
{
    if (!done.exchange(true, std::memory_order_relaxed)) AssertLog(false, message);
}

std::atomic<bool> unbuiltLogged{false};
std::atomic<bool> gainCopyLogged{false};

// 1 - 0.17^(1000 / X), 1 when X < 1 or not a number.
float attackCoefficient(double x)
{
    if (!(x >= 1.0)) return 1.0f;
    return static_cast<float>(1.0 - std::pow(0.17, 1000.0 / x));
}

// The relative rise per sample that gives +10 dB in `ms`, at most 1.
float riseStep(double msPerSample, double ms)
{
    const double v = std::pow(10.0, 0.5 * msPerSample / std::max(ms, 1e-10)) - 1.0;
    return static_cast<float>(std::isnan(v) ? 1.0 : std::min(v, 1.0));
}

void buildAttackTable(float* t, float gamma, float coef)
{
    for (int32_t i = 0; i < 64; ++i) t[i] = 1.0f;
    const float e = 1.0f / std::max(gamma, 1e-6f);
    for (int32_t i = 0; i < 640; ++i)
        t[64 + i] = 1.0f / (1.0f + coef * std::pow(static_cast<float>(i) / 64.0f, e));
}

void buildReleaseTable(float* t, float gamma, float step)
{
    for (int32_t i = 0; i < 64; ++i) t[i] = 0.0f;
    const float e = 1.0f / std::max(gamma, 1e-6f);
    for (int32_t i = 0; i < 640; ++i) t[64 + i] = step * std::pow(static_cast<float>(i) / 64.0f, e);
}

// Rebuilds a table when its pair changed.
template <class Build>
void refreshTable(float* table, float (&key)[2], float a, float b, Build build)
{
    if (key[0] == a && key[1] == b) return;
    build(table, a, b);
    key[0] = a;
    key[1] = b;
}

}  // namespace

BandEngine::BandEngine(CompressorTypeSettings* settingsIn) : settings_(settingsIn)
{
    for (auto& k : tableKey_) k[0] = k[1] = -1.0f;
    std::fill(std::begin(curveAbove_), std::end(curveAbove_), 1.0f);
    std::fill(std::begin(curveKnee_), std::end(curveKnee_), 1.0f);
    std::fill(std::begin(sideChainWeights_), std::end(sideChainWeights_), 1.0f);
    blockLength_ = 0;
    setSampleRate(48000.0f);
    reset();
}

BandEngine::~BandEngine()
{
    freeAligned(storage_);
}

bool BandEngine::prepare(const BlockSpec&)
{
    if (storage_) return true;
    storage_ = static_cast<float*>(
        allocAligned64Zeroed(static_cast<int32_t>(sizeof(float)) * kOwnedRows * kChannels * kRow));
    if (!storage_) return false;
    detectorLevel_ = storage_;
    peakEnvelope_ = storage_ + 1 * kChannels * kRow;
    backwardEnvelope_ = storage_ + 2 * kChannels * kRow;
    rawGain_ = storage_ + 3 * kChannels * kRow;
    finalGain_ = storage_ + 4 * kChannels * kRow;
    releaseTarget_ = storage_ + 5 * kChannels * kRow;
    gateFactor_ = storage_ + 6 * kChannels * kRow;
    fastAttackTarget_ = storage_ + 7 * kChannels * kRow;
    slewScratch_ = storage_ + 8 * kChannels * kRow;
    return true;
}

void BandEngine::reset()
{
    DspModule::reset();
    for (Channel& c : channels_) {
        c.gain = c.fastGain = c.fastGainAtEntry = 1.0f;
        c.releaseRamp = c.fastReleaseRamp = 1.0f;
        c.limiterGain = 1.0f;
        c.releaseIntegral = c.fastReleaseIntegral = c.burstHold = 0.0f;
        c.gainMeter.store(1.0f, std::memory_order_relaxed);
        c.appliedGainMeter.store(1.0f, std::memory_order_relaxed);
        c.limiterMeter.store(1.0f, std::memory_order_relaxed);
        c.meterReset.store(1, std::memory_order_relaxed);
    }
    for (PeakFollower& f : peakFollowers_) f = PeakFollower{};
    resetGainHistograms();
}

void BandEngine::resetGainHistograms()
{
    for (Channel& c : channels_) {
        std::fill(std::begin(c.gainHistogram), std::end(c.gainHistogram), uint64_t{0});
        c.gainHistogramTotal = 0;
    }
}

void BandEngine::setBlock(int32_t length, int32_t overlap, float rate)
{
    blockLength_ = std::clamp(length, 0, kRow);
    blockOverlap_ = std::clamp(overlap, 0, blockLength_);
    setSampleRate(rate);
}

namespace {

// The detector record's defaults, read where a band has none (made once,
// not on every refresh).
const AgcEngineSubSettings kNoEngineSettings{};

}  // namespace

BandEngine::Values BandEngine::boundedValues(const CompressorTypeSettings& live, const MasterTrims* trims)
{
    // The kernel's own values as their rows leave them (kBandEngineKernelRows:
    // not finite, the factory value; the look-ahead within the gain loop's
    // reach, kBandLookaheadMaxMs).
    CompressorTypeSettings s;
    readSettingsBlock(live, s, kBandEngineKernelRows);
    Values v;
    const AgcEngineSubSettings& e = s.engine ? *s.engine : kNoEngineSettings;
    v.fastAttack = s.fastAttackOn != 0;
    v.slewSmoothing = s.slewSmoothing != 0;
    v.limitBeforeCompress = e.limitBeforeCompress != 0;
    v.fixedGainPath = s.fixedGainPath != 0;
    v.gainCopyPath = s.gainCopyPath != 0;
    v.blockPeak = s.variant != 0;
    // The walkers hold every field of the detector record a page sets inside
    // its row's range (a number that is not finite never reaches a record),
    // and the fields no page sets keep their factory values: those ranges
    // already keep the ratio at 1 and above, the times, levels and knee at 0
    // and above. What no range covers is bounded here: the output level's
    // product and the records' trims (no page sets them, but the wideband
    // compressors' release divisor).
    v.ratio = s.engine ? e.ratio : 1.0f;
    v.knee = e.knee;
    v.threshold = e.threshold;
    v.attackMs = e.attackMs;
    v.releaseMs = e.releaseMs;
    v.gate = e.gateLevel;
    v.limitLevel = e.limitLevel;
    v.feedback = e.feedback;
    v.continuousRelease = s.continuousRelease;
    v.releaseCurveWeight = s.releaseCurveWeight;
    v.releaseTargetBlend = s.releaseTargetBlend;
    v.fastAttackRatio = s.fastAttackRatio;
    v.fastAttackMs = s.fastAttackMs;
    v.fastReleaseSpeedup = s.fastReleaseSpeedup;
    v.fastMinimumDrop = s.fastMinimumDrop;
    v.lookaheadMs = s.lookaheadMs;
    v.attackGamma = s.attackGamma;
    v.releaseGamma = s.releaseGamma;
    v.releaseInertia = s.releaseInertia;
    v.limiterAttackDistortion = s.limiterAttackDistortion;
    v.clipReleaseMs = s.clipReleaseMs;
    v.releaseHoldMs = s.releaseHoldMs;
    if (trims) {
        // The container's trims lie in its masters' ranges.
        v.attackDivisor = trims->attackDivisor;
        v.releaseHoldScale = trims->releaseHoldScale;
        v.totalMultiplier = trims->releaseDivisor;
        v.attackMultiplier = trims->attackTrim;
        v.releaseMultiplier = trims->releaseTrim;
    } else {
        v.attackDivisor = atLeast(s.attackDivisor, 0.01f);
        v.releaseHoldScale = atLeast(s.releaseHoldScale, 0.0f);
        v.totalMultiplier = atLeast(e.releaseDivisor, kReleaseDivisorFloor);
        v.attackMultiplier = atLeast(e.attackTrim, 0.0f);
        v.releaseMultiplier = atLeast(e.releaseTrim, 0.0f);
    }
    v.outputLevel = clampTo(finiteOr(e.bandOutputLevel * e.outputTrim * e.levelScale, 1.0f), 0.0f, 1e6f);
    return v;
}

void BandEngine::rebuildCurves()
{
    const float e = 1.0f - 1.0f / values_.ratio;
    for (int32_t i = 0; i < 128; ++i) curveAbove_[i] = std::pow(static_cast<float>(i) / 128.0f, e);
    curveAbove_[128] = 1.0f;
    curveAbove_[129] = std::pow(129.0f / 128.0f, e);
    // Knee: entry i for the level i/128 x kneeHigh; 0 dB up to kneeLow, then
    // the quadratic knee in dB that meets the curve above at kneeHigh.
    const float width = 2.0f * values_.knee;  // dB from kneeLow to kneeHigh
    for (int32_t i = 0; i < kCurveSize; ++i) {
        const float level = static_cast<float>(i) / 128.0f;  // relative to kneeHigh
        if (width <= 0.0f || i == 0) {
            curveKnee_[i] = 1.0f;
            continue;
        }
        const float over = std::clamp(20.0f * std::log10(level) + width, 0.0f, width);
        curveKnee_[i] = std::pow(10.0f, -e * over * over / (4.0f * width) / 20.0f);
    }
    curveKey_[0] = values_.ratio;
    curveKey_[1] = values_.knee;
}

void BandEngine::refresh(uint8_t keepGain)
{
    if (!settings_) return;
    values_ = boundedValues(*settings_, trimsGiven_ ? &masterTrims_ : nullptr);
    const Values& v = values_;
    const float fs = sampleRate();
    const double msPerSample = fs >= 1.0f ? 1000.0 / fs : 1000.0;

    if (v.ratio != curveKey_[0] || v.knee != curveKey_[1]) rebuildCurves();

    releaseBlend_[0] = v.releaseCurveWeight;
    releaseBlend_[1] = v.releaseTargetBlend;
    const float attackCoef = attackCoefficient(static_cast<double>(v.attackMs) * v.attackMultiplier /
                                               v.attackDivisor * fs);
    const float fastAttackCoef = attackCoefficient(static_cast<double>(v.fastAttackMs) * fs);
    const double releaseMs = static_cast<double>(v.releaseMs) * v.releaseMultiplier / v.totalMultiplier;
    const float releaseStep = riseStep(msPerSample, releaseMs);
    const float fastReleaseStep = riseStep(msPerSample, releaseMs / v.fastReleaseSpeedup);
    continuousReleaseStep_ = v.continuousRelease * releaseStep;
    fastContinuousReleaseStep_ = v.continuousRelease * fastReleaseStep;
    const float blendStep = (1.0f - v.continuousRelease) * releaseStep;
    const float fastBlendStep = (1.0f - v.continuousRelease) * fastReleaseStep;
    limiterRiseFactor_ = 1.0f + riseStep(msPerSample, v.clipReleaseMs);

    refreshTable(attackTable_, tableKey_[0], v.attackGamma, attackCoef, buildAttackTable);
    refreshTable(releaseTable_, tableKey_[1], v.releaseGamma, blendStep, buildReleaseTable);
    refreshTable(fastAttackTable_, tableKey_[2], v.attackGamma, fastAttackCoef, buildAttackTable);
    refreshTable(fastReleaseTable_, tableKey_[3], v.releaseGamma, fastBlendStep, buildReleaseTable);

    const float safeLevelScale = atLeast(levelScale_, 0.01f);
    limiterCeiling_ = v.limitLevel / safeLevelScale;
    envelopeDecay_ = 1.0f - std::pow(1.0f - v.limiterAttackDistortion, 44100.0f / std::max(fs, 1.0f));

    BandKernelArgs full;
    full.keepGain = keepGain;
    full.outputGain = outputFactor_ * levelScale_ * v.outputLevel;
    const float brakeMs = v.releaseHoldMs * v.releaseHoldScale / v.totalMultiplier;
    full.rampStep = brakeMs == 0.0f ? 1.0f : 1000.0f / (brakeMs * fs);
    if (!std::isfinite(full.rampStep)) full.rampStep = 1.0f;
    full.gateInverse = v.gate > 0.0f ? 1.0f / v.gate : 1e12f;
    full.thresholdLevel = atLeast(thresholdScale_, 1e-6f) * v.threshold;
    full.kneeLow = full.thresholdLevel * std::pow(10.0f, -v.knee * 0.05f);
    full.kneeHigh = full.thresholdLevel * std::pow(10.0f, v.knee * 0.05f);
    full.blendReleaseStep = blendStep;
    full.fastBlendReleaseStep = fastBlendStep;

    // The member.
    const bool defer = v.lookaheadMs > 0.0f || keepGain != 0 || v.slewSmoothing;
    const bool blend = !(v.releaseTargetBlend <= 0.02f && v.releaseCurveWeight >= 0.98f);
    const BandKernelRow& row =
        kBandKernelTable[bandKernelRowIndex(selectorClassOf(v.feedback), selectorClassOf(v.continuousRelease),
                                            defer, v.fastAttack != 0, blend, v.limitBeforeCompress != 0)];
    member_ = bandKernelMember(row);
    pairMember_ = bandKernelPairMember(row);
    memberLabel_ = row.label;
    memberDefers_ = row.options.deferGain;
    const float lookahead = row.lookaheadRateFirst ? (0.001f * fs) * v.lookaheadMs
                                                   : (0.001f * v.lookaheadMs) * fs;
    lookaheadSamples_ = std::max(static_cast<int32_t>(lookahead + 0.5f), 0);
    args_ = BandKernelArgs{};
    args_.outputGain = full.outputGain;
    args_.rampStep = full.rampStep;
    args_.kneeLow = full.kneeLow;
    args_.kneeHigh = full.kneeHigh;
    args_.thresholdLevel = full.thresholdLevel;
    if (row.arguments & kArgKeepGain) args_.keepGain = full.keepGain;
    if (row.arguments & kArgGateInverse) args_.gateInverse = full.gateInverse;
    if (row.arguments & kArgBlendStep) args_.blendReleaseStep = full.blendReleaseStep;
    if (row.arguments & kArgFastBlendStep) args_.fastBlendReleaseStep = full.fastBlendReleaseStep;
    if (row.arguments & kArgFeedback) {
        args_.feedbackAmount = v.feedback;
    }
    args_.capForm = row.capForm;

    if (v.fixedGainPath) {
        path_ = Path::FixedGain;
    } else if (!member_) {
        path_ = Path::Unbuilt;
        logOnce(unbuiltLogged, "band engine: no gain loop for these settings, the plain gain product runs");
    } else {
        if (v.gainCopyPath)
            logOnce(gainCopyLogged, "band engine: the gain copy path_ runs as the selected member_");
        path_ = v.blockPeak ? Path::BlockPeak : Path::Member;
    }
    if (path_ == Path::FixedGain || path_ == Path::Unbuilt) args_.outputGain = full.outputGain;
}

void BandEngine::runKernel(int32_t channel)
{
    if (!storage_ || !bandSignal_ || channel < 0 || channel >= kChannels) return;
    switch (path_) {
    case Path::FixedGain:
    case Path::Unbuilt: fixedGainProduct(channel); return;
    case Path::BlockPeak: blockPeakKernel(channel); return;
    case Path::GainCopy:
    case Path::Member: break;
    }
    if (member_) member_(*this, channel, args_);
}

namespace {

bool sameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// The two channels would compute the same from equal inputs.
bool sameState(const BandEngine::Channel& a, const BandEngine::Channel& b)
{
    return sameBits(a.gain, b.gain) && sameBits(a.fastGain, b.fastGain) &&
           sameBits(a.fastGainAtEntry, b.fastGainAtEntry) && sameBits(a.releaseRamp, b.releaseRamp) &&
           sameBits(a.fastReleaseRamp, b.fastReleaseRamp) && sameBits(a.releaseIntegral, b.releaseIntegral) &&
           sameBits(a.fastReleaseIntegral, b.fastReleaseIntegral) && sameBits(a.limiterGain, b.limiterGain) &&
           sameBits(a.burstHold, b.burstHold) &&
           sameBits(a.limiterMeter.load(std::memory_order_relaxed),
                    b.limiterMeter.load(std::memory_order_relaxed));
}

}  // namespace

bool BandEngine::pairedChannels()
{
    Channel& a = channels_[0];
    Channel& b = channels_[1];
    if (!(runsMember() && member_ && sameState(a, b))) return false;
    // Channel 1's restart request is taken now, as its own run would take it
    // at entry; a mismatch with channel 0's runs them apart.
    const uint8_t reset1 = b.meterReset.exchange(0, std::memory_order_acq_rel);
    if (reset1 != a.meterReset.load(std::memory_order_acquire)) {
        if (reset1) b.meterReset.store(1, std::memory_order_release);
        return false;
    }
    return true;
}

void BandEngine::takeChannelZero()
{
    takeChannelZeroState();
    const size_t bytes = sizeof(float) * static_cast<size_t>(blockLength_);
    std::memcpy(channelRow(bandSignal_, 1), bandSignal_, bytes);
    if (args_.keepGain) std::memcpy(channelRow(finalGain_, 1), finalGain_, bytes);
}

void BandEngine::takeChannelZeroState()
{
    Channel& a = channels_[0];
    Channel& b = channels_[1];
    b.gain = a.gain;
    b.fastGain = a.fastGain;
    b.fastGainAtEntry = a.fastGainAtEntry;
    b.releaseRamp = a.releaseRamp;
    b.fastReleaseRamp = a.fastReleaseRamp;
    b.releaseIntegral = a.releaseIntegral;
    b.fastReleaseIntegral = a.fastReleaseIntegral;
    b.limiterGain = a.limiterGain;
    b.burstHold = a.burstHold;
    b.gainMeter.store(a.gainMeter.load(std::memory_order_relaxed), std::memory_order_relaxed);
    b.appliedGainMeter.store(a.appliedGainMeter.load(std::memory_order_relaxed), std::memory_order_relaxed);
    b.limiterMeter.store(a.limiterMeter.load(std::memory_order_relaxed), std::memory_order_relaxed);
    addHistogramEntry(b, b.gain);
}

void BandEngine::runKernelBothChannels()
{
    if (!storage_ || !bandSignal_) return;
    if (!pairedChannels()) {
        runKernel(0);
        runKernel(1);
        return;
    }
    holdBlockPeaks();
    member_(*this, 0, args_);
    takeChannelZero();
}

bool BandEngine::sideBySideWith(const BandEngine& other) const
{
    return this != &other && storage_ && bandSignal_ && other.storage_ && other.bandSignal_ && runsMember() &&
           other.runsMember() && pairMember_ && pairMember_ == other.pairMember_ &&
           blockLength_ == other.blockLength_ && blockOverlap_ == other.blockOverlap_;
}

void BandEngine::runKernelBothChannelsWith(BandEngine& other)
{
    if (!sideBySideWith(other)) {
        runKernelBothChannels();
        other.runKernelBothChannels();
        return;
    }
    const bool ownPair = pairedChannels();
    const bool otherPair = other.pairedChannels();
    holdBlockPeaks();
    other.holdBlockPeaks();
    if (ownPair && otherPair) {
        pairMember_(*this, 0, other, 0);
    } else if (ownPair) {
        pairMember_(*this, 0, other, 0);
        other.member_(other, 1, other.args_);
    } else if (otherPair) {
        pairMember_(*this, 0, other, 0);
        member_(*this, 1, args_);
    } else {
        pairMember_(*this, 0, other, 0);
        pairMember_(*this, 1, other, 1);
    }
    if (ownPair) takeChannelZero();
    if (otherPair) other.takeChannelZero();
}

void BandEngine::runKernelWith(BandEngine& other, int32_t channel)
{
    if (channel < 0 || channel >= kChannels || !sideBySideWith(other)) {
        runKernel(channel);
        other.runKernel(channel);
        return;
    }
    if (path_ == Path::BlockPeak) holdBlockPeak(channel);
    if (other.path_ == Path::BlockPeak) other.holdBlockPeak(channel);
    pairMember_(*this, channel, other, channel);
}

void BandEngine::fixedGainProduct(int32_t channel)
{
    float* band = channelRow(bandSignal_, channel);
    const float* held = channelRow(peakEnvelope_, channel);
    for (int32_t i = 0; i < blockLength_; ++i)
        band[i] *= args_.outputGain * 8192.0f * approxRcp(sseMax(held[i], 1024.0f));
}

// A level replaces the peak only when above it, so NaNs are passed over
// and the result is the largest level above +0 (equal levels above 0 have
// equal bits), else +0, in whatever order the levels come: four lanes of
// MAXPS (which picks as sseMax) from +0, then the lanes the same way.
namespace {

// blockPeakOf eight lanes a step. The fold max(x, peak) from +0 ignores
// NaNs (MAXPS keeps its second operand, the peak, when unordered) and
// keeps the peak on ties, so it gives +0 or the largest positive value
// whatever the order the values meet: the lanes' split gives its bits.
__attribute__((target("avx"))) float blockPeakWide(const float* level, int32_t n)
{
    __m256 lanes = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) lanes = _mm256_max_ps(_mm256_loadu_ps(level + i), lanes);
    alignas(32) float lane[8];
    _mm256_store_ps(lane, lanes);
    float peak = 0.0f;
    for (const float v : lane) peak = sseMax(v, peak);
    for (; i < n; ++i) peak = sseMax(level[i], peak);
    return peak;
}

}  // namespace

float BandEngine::blockPeakOf(const float* level, int32_t n)
{
    if (n >= 8 && wideRegistersAvailable()) return blockPeakWide(level, n);
    __m128 lanes = _mm_setzero_ps();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) lanes = _mm_max_ps(_mm_loadu_ps(level + i), lanes);
    alignas(16) float lane[4];
    _mm_store_ps(lane, lanes);
    float peak = 0.0f;
    for (const float v : lane) peak = sseMax(v, peak);
    for (; i < n; ++i) peak = sseMax(level[i], peak);
    return peak;
}

void BandEngine::holdBlockPeak(int32_t channel)
{
    float* level = channelRow(detectorLevel_, channel);
    const float peak = blockPeakOf(level, blockLength_);
    std::fill(level, level + blockLength_, peak);
    blockPeakLevel_[channel] = peak;
}

void BandEngine::holdBlockPeaks()
{
    if (path_ != Path::BlockPeak) return;
    for (int32_t c = 0; c < kChannels; ++c) holdBlockPeak(c);
}

void BandEngine::blockPeakKernel(int32_t channel)
{
    holdBlockPeak(channel);
    if (member_) member_(*this, channel, args_);
}

namespace bandkernel {

// The look-ahead minimum and the output limiter over rawGain of one channel;
// the sink takes each sample's result G x L. Stores limiterGain after the
// first segment.
//
// The run goes in spans of kSpan samples, each in three passes: the
// look-ahead minimum G and the limiter's two bounds, which do not depend on
// the limiter gain, four samples to a register; then the limiter gain's
// recurrence and the meter, sample after sample; then the products G x L
// into the sink, four to a register. Each sample takes the operations of
// the one-pass loop in its order (RCPPS gives RCPSS's bits, MINPS/MAXPS
// those of MINSS/MAXSS with the same operands), so the results are its
// bits. The sink writes only samples of the span, and the first pass of a
// later span reads rawGain only from that span on.
template <class Sink>
struct LimiterRun {
    static constexpr int32_t kSpan = 64;

    BandEngine::Channel& st;
    const int32_t n;
    const int32_t commit;
    const int32_t lookahead;
    const bool restartMeter;
    const float* const raw;
    const float* const back;
    const float* const held;
    const float ceiling;
    const float rise;
    Sink sink;
    float L;
    float meter;
    // The span's G, lower bound toward the backward envelope, held bound,
    // then the limiter gains.
    alignas(16) float g[kSpan];
    alignas(16) float toBackward[kSpan];
    alignas(16) float heldBound[kSpan];
    alignas(16) float gain[kSpan];

    LimiterRun(BandEngine& e, int32_t ch, int32_t lookaheadIn, bool restart, Sink s)
        : st(e.channels_[ch])
        , n(e.blockLength_)
        , commit(e.blockLength_ - e.blockOverlap_)
        , lookahead(std::max(lookaheadIn, 0))
        , restartMeter(restart)
        , raw(e.channelRow(e.rawGain_, ch))
        , back(e.channelRow(e.backwardEnvelope_, ch))
        , held(e.channelRow(e.peakEnvelope_, ch))
        , ceiling(e.limiterCeiling_)
        , rise(e.limiterRiseFactor_)
        , sink(s)
        , L(st.limiterGain)
        , meter(st.limiterMeter.load(std::memory_order_relaxed))
    {}

    // 1. G and the bounds of samples [j0, j0 + m).
    [[gnu::always_inline]] void bounds(int32_t j0, int32_t m)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 c = _mm_set1_ps(ceiling);
        int32_t i = 0;
        for (; i + 4 <= m; i += 4) {
            const int32_t j = j0 + i;
            __m128 ahead;
            if (j + 3 + lookahead < n) {
                ahead = _mm_loadu_ps(raw + j + lookahead);
            } else {
                alignas(16) float a[4];
                for (int32_t q = 0; q < 4; ++q) a[q] = raw[std::min(j + q + lookahead, n - 1)];
                ahead = _mm_load_ps(a);
            }
            const __m128 gv = _mm_min_ps(_mm_loadu_ps(raw + j), ahead);
            const __m128 tb = _mm_min_ps(
                _mm_mul_ps(c, _mm_rcp_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(back + j), gv), one))), one);
            const __m128 hd = _mm_mul_ps(c,
                                         _mm_rcp_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(held + j), gv), c)));
            _mm_store_ps(g + i, gv);
            _mm_store_ps(toBackward + i, tb);
            _mm_store_ps(heldBound + i, hd);
        }
        for (; i < m; ++i) {
            const int32_t j = j0 + i;
            const int32_t k = j + lookahead < n ? j + lookahead : n - 1;
            const float gs = sseMin(raw[j], raw[k]);
            g[i] = gs;
            toBackward[i] = sseMin(ceiling * approxRcp(sseMax(back[j] * gs, 1.0f)), 1.0f);
            heldBound[i] = ceiling * approxRcp(sseMax(held[j] * gs, ceiling));
        }
    }

    // 2. The limiter gain and the meter at sample j0 + i.
    [[gnu::always_inline]] void recur(int32_t j0, int32_t i)
    {
        if (j0 + i == commit) st.limiterGain = L;
        L = sseMax(sseMin(L * rise, toBackward[i]), heldBound[i]);
        meter = restartMeter ? sseMin(L, 1.0f) : sseMin(meter, L);
        gain[i] = L;
    }

    // 3. The products into the sink.
    [[gnu::always_inline]] void products(int32_t j0, int32_t m)
    {
        int32_t i = 0;
        for (; i + 4 <= m; i += 4) sink.lanes(j0 + i, _mm_mul_ps(_mm_load_ps(g + i), _mm_load_ps(gain + i)));
        for (; i < m; ++i) sink(j0 + i, g[i] * gain[i]);
    }

    void end()
    {
        if (commit >= n && commit > 0) st.limiterGain = L;
        st.limiterMeter.store(meter, std::memory_order_relaxed);
    }
};

}  // namespace bandkernel

namespace {

using bandkernel::LimiterRun;

template <class Sink>
void lookaheadLimiter(BandEngine& e, int32_t ch, int32_t lookahead, bool restartMeter, Sink sink)
{
    LimiterRun<Sink> r(e, ch, lookahead, restartMeter, sink);
    for (int32_t j0 = 0; j0 < r.n; j0 += r.kSpan) {
        const int32_t m = std::min(r.kSpan, r.n - j0);
        r.bounds(j0, m);
        for (int32_t i = 0; i < m; ++i) r.recur(j0, i);
        r.products(j0, m);
    }
    r.end();
}

// The band signal times outputGain x the limited gain.
struct BandProduct {
    float* band;
    float outputGain;
    [[gnu::always_inline]] void operator()(int32_t j, float v) const { band[j] *= outputGain * v; }
    [[gnu::always_inline]] void lanes(int32_t j, __m128 v) const
    {
        _mm_storeu_ps(band + j, _mm_mul_ps(_mm_loadu_ps(band + j), _mm_mul_ps(_mm_set1_ps(outputGain), v)));
    }
};

// The limited gain into a row.
struct RowStore {
    float* row;
    [[gnu::always_inline]] void operator()(int32_t j, float v) const { row[j] = v; }
    [[gnu::always_inline]] void lanes(int32_t j, __m128 v) const { _mm_storeu_ps(row + j, v); }
};

}  // namespace

void BandEngine::smoothGainEnvelope(int32_t channel, int32_t lookahead, float outputGain, bool restartMeter)
{
    float* band = channelRow(bandSignal_, channel);
    float* raw = channelRow(rawGain_, channel);
    if (!values_.slewSmoothing) {
        lookaheadLimiter(*this, channel, lookahead, restartMeter, BandProduct{band, outputGain});
        return;
    }
    lookaheadLimiter(*this, channel, lookahead, restartMeter, RowStore{raw});
    bandkernel::slewPassesSegmented<true>(raw, band, blockLength_, outputGain,
                                          channelRow(slewScratch_, channel));
}

namespace {

// Two limiter runs of one length, span by span side by side.
template <class Sink>
void lookaheadLimiterPair(LimiterRun<Sink>& ra, LimiterRun<Sink>& rb)
{
    for (int32_t j0 = 0; j0 < ra.n; j0 += ra.kSpan) {
        const int32_t m = std::min(ra.kSpan, ra.n - j0);
        ra.bounds(j0, m);
        rb.bounds(j0, m);
        for (int32_t i = 0; i < m; ++i) {
            ra.recur(j0, i);
            rb.recur(j0, i);
        }
        ra.products(j0, m);
        rb.products(j0, m);
    }
    ra.end();
    rb.end();
}

}  // namespace

void BandEngine::smoothGainEnvelopes(const EnvelopeRun& a, const EnvelopeRun& b)
{
    BandEngine& ea = *a.engine;
    BandEngine& eb = *b.engine;
    const bool slew = ea.values_.slewSmoothing != 0;
    if (slew != (eb.values_.slewSmoothing != 0) || ea.blockLength_ != eb.blockLength_) {
        ea.smoothGainEnvelope(a.channel, a.lookahead, a.outputGain, a.restartMeter);
        eb.smoothGainEnvelope(b.channel, b.lookahead, b.outputGain, b.restartMeter);
        return;
    }
    if (slew) {
        float* rawA = ea.channelRow(ea.rawGain_, a.channel);
        float* rawB = eb.channelRow(eb.rawGain_, b.channel);
        LimiterRun<RowStore> ra(ea, a.channel, a.lookahead, a.restartMeter, RowStore{rawA});
        LimiterRun<RowStore> rb(eb, b.channel, b.lookahead, b.restartMeter, RowStore{rawB});
        lookaheadLimiterPair(ra, rb);
        // The two rows' passes in segments side by side.
        float* gains[2] = {rawA, rawB};
        float* band[2] = {ea.channelRow(ea.bandSignal_, a.channel), eb.channelRow(eb.bandSignal_, b.channel)};
        const float scale[2] = {a.outputGain, b.outputGain};
        float* scratch[2] = {ea.channelRow(ea.slewScratch_, a.channel),
                             eb.channelRow(eb.slewScratch_, b.channel)};
        bandkernel::slewPassesSegmented<true, 2>(gains, band, ea.blockLength_, scale, scratch);
        return;
    }
    LimiterRun<BandProduct> ra(ea, a.channel, a.lookahead, a.restartMeter,
                               BandProduct{ea.channelRow(ea.bandSignal_, a.channel), a.outputGain});
    LimiterRun<BandProduct> rb(eb, b.channel, b.lookahead, b.restartMeter,
                               BandProduct{eb.channelRow(eb.bandSignal_, b.channel), b.outputGain});
    lookaheadLimiterPair(ra, rb);
}

void BandEngine::lookaheadLimit(int32_t channel, int32_t lookahead, bool restartMeter)
{
    lookaheadLimiter(*this, channel, lookahead, restartMeter, RowStore{channelRow(finalGain_, channel)});
}

void BandEngine::addHistogramEntry(Channel& c, float g)
{
    uint32_t seed = ditherSeed_.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = seed * 214013u + 2531011u;
    } while (!ditherSeed_.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    const float dither = static_cast<float>((next >> 16) & 0x7fff) / 32768.0f;
    const int32_t bin = engine::truncatedIn(128.0f * g + dither, 0, kHistogramBins - 1);
    ++c.gainHistogram[bin];
    ++c.gainHistogramTotal;
}

namespace {

// Half a centred RMS window of windowMs in samples (the window takes
// 2 half + 1 of them).
int32_t rmsHalfWindow(float rate, float windowMs)
{
    return std::max(static_cast<int32_t>(windowMs / 2000.0f * std::max(rate, 1.0f)), 0);
}

// Centred RMS over [i - half, i + half] inside the block. Inside the
// block's middle (the whole window within the block, one sample before it
// too) each step adds the square entering and takes off the one leaving,
// over 2 half + 1 samples; the edges take the general step.
void centredRms(const float* x, float* level, int32_t n, int32_t half)
{
    double sum = 0.0;
    int32_t lo = 0;
    int32_t hi = 0;  // the window is [lo, hi)
    auto step = [&](int32_t i) {
        const int32_t wantHi = std::min(i + half + 1, n);
        const int32_t wantLo = std::max(i - half, 0);
        for (; hi < wantHi; ++hi) sum += static_cast<double>(x[hi]) * x[hi];
        for (; lo < wantLo; ++lo) sum -= static_cast<double>(x[lo]) * x[lo];
        level[i] = static_cast<float>(std::sqrt(std::max(sum, 0.0) / std::max(hi - lo, 1)));
    };
    int32_t i = 0;
    for (; i < std::min(half + 1, n); ++i) step(i);
    if (i < n - half) {
        const int32_t count = 2 * half + 1;
        for (; i < n - half; ++i) {
            sum += static_cast<double>(x[i + half]) * x[i + half];
            sum -= static_cast<double>(x[i - half - 1]) * x[i - half - 1];
            level[i] = static_cast<float>(std::sqrt(std::max(sum, 0.0) / count));
        }
        hi = i + half;
        lo = i - half - 1;
    }
    for (; i < n; ++i) step(i);
}

// The same on two rows side by side, in the two lanes of one register: each
// lane takes exactly the single row's operations.
void centredRmsPair(const float* x0, const float* x1, float* level0, float* level1, int32_t n, int32_t half)
{
    auto squares = [&](int32_t k) {
        const __m128d v = _mm_cvtps_pd(_mm_set_ps(0.0f, 0.0f, x1[k], x0[k]));
        return _mm_mul_pd(v, v);
    };
    __m128d sum = _mm_setzero_pd();
    const __m128d zero = _mm_setzero_pd();
    int32_t lo = 0;
    int32_t hi = 0;
    // max(sum, 0) as std::max takes it: 0 only when sum < 0.
    auto levelsAt = [&](int32_t i, __m128d count) {
        const __m128d positive = _mm_and_pd(sum, _mm_cmpnlt_pd(sum, zero));
        const __m128 r = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_div_pd(positive, count)));
        level0[i] = _mm_cvtss_f32(r);
        level1[i] = _mm_cvtss_f32(_mm_shuffle_ps(r, r, 1));
    };
    auto step = [&](int32_t i) {
        const int32_t wantHi = std::min(i + half + 1, n);
        const int32_t wantLo = std::max(i - half, 0);
        for (; hi < wantHi; ++hi) sum = _mm_add_pd(sum, squares(hi));
        for (; lo < wantLo; ++lo) sum = _mm_sub_pd(sum, squares(lo));
        levelsAt(i, _mm_set1_pd(static_cast<double>(std::max(hi - lo, 1))));
    };
    int32_t i = 0;
    for (; i < std::min(half + 1, n); ++i) step(i);
    if (i < n - half) {
        const __m128d count = _mm_set1_pd(static_cast<double>(2 * half + 1));
        for (; i < n - half; ++i) {
            sum = _mm_add_pd(sum, squares(i + half));
            sum = _mm_sub_pd(sum, squares(i - half - 1));
            levelsAt(i, count);
        }
        hi = i + half;
        lo = i - half - 1;
    }
    for (; i < n; ++i) step(i);
}

// The same on four rows side by side, in the four lanes of one 256-bit
// register (the processor must have AVX): each lane takes exactly the
// single row's operations.
__attribute__((target("avx"))) inline __m256d squaresOfFour(const float* const* x, int32_t k)
{
    const __m256d v = _mm256_cvtps_pd(_mm_set_ps(x[3][k], x[2][k], x[1][k], x[0][k]));
    return _mm256_mul_pd(v, v);
}

// max(sum, 0) as std::max takes it (0 only when sum < 0), over count, its
// root into the four level rows at i.
__attribute__((target("avx"))) inline void levelsOfFour(float* const* level, int32_t i, __m256d sum,
                                                        __m256d count)
{
    const __m256d positive = _mm256_and_pd(sum, _mm256_cmp_pd(sum, _mm256_setzero_pd(), _CMP_NLT_US));
    const __m128 r = _mm256_cvtpd_ps(_mm256_sqrt_pd(_mm256_div_pd(positive, count)));
    level[0][i] = _mm_cvtss_f32(r);
    level[1][i] = _mm_cvtss_f32(_mm_shuffle_ps(r, r, 1));
    level[2][i] = _mm_cvtss_f32(_mm_movehl_ps(r, r));
    level[3][i] = _mm_cvtss_f32(_mm_shuffle_ps(r, r, 3));
}

__attribute__((target("avx"))) void centredRmsQuad(const float* const* x, float* const* level, int32_t n,
                                                   int32_t half)
{
    __m256d sum = _mm256_setzero_pd();
    int32_t lo = 0;
    int32_t hi = 0;
    // The general step, at the block's edges.
    auto step = [&](int32_t i) __attribute__((target("avx")))
    {
        const int32_t wantHi = std::min(i + half + 1, n);
        const int32_t wantLo = std::max(i - half, 0);
        for (; hi < wantHi; ++hi) sum = _mm256_add_pd(sum, squaresOfFour(x, hi));
        for (; lo < wantLo; ++lo) sum = _mm256_sub_pd(sum, squaresOfFour(x, lo));
        levelsOfFour(level, i, sum, _mm256_set1_pd(static_cast<double>(std::max(hi - lo, 1))));
    };
    int32_t i = 0;
    for (; i < std::min(half + 1, n); ++i) step(i);
    if (i < n - half) {
        const __m256d count = _mm256_set1_pd(static_cast<double>(2 * half + 1));
        for (; i < n - half; ++i) {
            sum = _mm256_add_pd(sum, squaresOfFour(x, i + half));
            sum = _mm256_sub_pd(sum, squaresOfFour(x, i - half - 1));
            levelsOfFour(level, i, sum, count);
        }
        hi = i + half;
        lo = i - half - 1;
    }
    for (; i < n; ++i) step(i);
}

}  // namespace

void BandEngine::measureLevel(const float* x, float* level, int32_t n, bool rms, float rate, float windowMs)
{
    measureLevels(&x, &level, 1, n, rms, rate, windowMs);
}

void BandEngine::measureLevels(const float* const* x, float* const* level, int32_t rows, int32_t n, bool rms,
                               float rate, float windowMs)
{
    if (!rms) {
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t i = 0; i < n; ++i) level[r][i] = std::fabs(x[r][i]);
        return;
    }
    const int32_t half = rmsHalfWindow(rate, windowMs);
    int32_t r = 0;
    if (wideRegistersAvailable())
        for (; r + 4 <= rows; r += 4) centredRmsQuad(x + r, level + r, n, half);
    for (; r + 2 <= rows; r += 2) centredRmsPair(x[r], x[r + 1], level[r], level[r + 1], n, half);
    if (r < rows) centredRms(x[r], level[r], n, half);
}

namespace {

// linkLevelRows eight samples a step; returns the index reached.
__attribute__((target("avx"))) int32_t linkLevelRowsWide(float* a, float* b, float* pa, float* pb, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 m = _mm256_max_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i));
        _mm256_storeu_ps(a + i, m);
        _mm256_storeu_ps(b + i, m);
        _mm256_storeu_ps(pa + i, m);
        _mm256_storeu_ps(pb + i, m);
    }
    return i;
}

}  // namespace

void BandEngine::linkLevelRows(float* a, float* b, float* pa, float* pb, int32_t n, bool wide)
{
    // MAXPS picks as sseMax does (its second operand where unordered or
    // equal), four or eight samples at a time.
    int32_t i = wide ? linkLevelRowsWide(a, b, pa, pb, n) : 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 m = _mm_max_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
        _mm_storeu_ps(a + i, m);
        _mm_storeu_ps(b + i, m);
        _mm_storeu_ps(pa + i, m);
        _mm_storeu_ps(pb + i, m);
    }
    for (; i < n; ++i) a[i] = b[i] = pa[i] = pb[i] = sseMax(a[i], b[i]);
}

void BandEngine::linkLevels(int32_t n)
{
    // The linked level into both detector rows and both peak rows in one
    // pass.
    linkLevelRows(channelRow(detectorLevel_, 0), channelRow(detectorLevel_, 1), channelRow(peakEnvelope_, 0),
                  channelRow(peakEnvelope_, 1), n, wideRegistersAvailable());
}

namespace {

bool sameCurveState(const ParametricEq::CurveState& a, const ParametricEq::CurveState& b)
{
    return std::memcmp(a.curve, b.curve, sizeof a.curve) == 0 && a.changeCounter == b.changeCounter &&
           a.carriedValue == b.carriedValue && a.carriedFlag == b.carriedFlag &&
           a.pointCount == b.pointCount &&
           std::memcmp(&a.lowerLimitDb, &b.lowerLimitDb, sizeof a.lowerLimitDb) == 0 &&
           a.outputMode == b.outputMode;
}

}  // namespace

void BandEngine::refreshSideChainWeights(ParametricEq& eq, int32_t fftSize, float rate, float* curve)
{
    // The bin curve is a function of the curve state, the size and the rate
    // alone (the resampling reads nothing else), so weights made from a
    // state that is still the equaliser's are those a new resampling would
    // give. Band settings that moved are published by the equaliser's own
    // call first.
    SideChainCurve& key = sideChainCurve_;
    ParametricEq::CurveState now;
    const bool settled = !eq.settingsChanged() && eq.readCurveState(now);
    if (settled && key.valid && key.eq == &eq && key.fftSize == fftSize &&
        std::memcmp(&key.rate, &rate, sizeof rate) == 0 && sameCurveState(key.state, now))
        return;
    key.valid = false;
    // Resampled into the engine's own record of the curve (the equaliser's
    // slots, in the settings record, stay as they are). Writers that kept
    // the state moving leave the last weights.
    if (!eq.computeCurve(fftSize, curve, key.record, true, rate)) return;
    for (int32_t k = 0; k <= fftSize / 2; ++k) sideChainWeights_[k] = engine::fromDb(curve[k]);
    // Keyed only when the state the resampling read is `now` (it read it
    // between the two reads, and it did not move).
    ParametricEq::CurveState after;
    if (!settled || !eq.readCurveState(after) || !sameCurveState(now, after)) return;
    key.eq = &eq;
    key.fftSize = fftSize;
    key.rate = rate;
    key.state = now;
    key.valid = true;
}

bool BandEngine::filterSideChain(const float* block, int32_t channels, int32_t length, float rate,
                                 AgcEngineSubSettings& sub, const SideChainWork& work)
{
    const int32_t order = work.fftOrder;
    if (!block || !work.filtered || !work.curve || !work.fftWork || order < 1 || order > 12) return false;
    const int32_t size = 1 << order;
    const FkFftSpec32* spec = fftSpec(order);
    if (!spec || length < 1 || length > size || size + 2 > kRow || size / 2 >= kSideChainBins) return false;
    refreshSideChainWeights(sub.sidechainEq, size, rate, work.curve);
    const int32_t bins = size / 2;
    for (int32_t c = 0; c < std::min(channels, kChannels); ++c) {
        float* y = work.filtered + c * kRow;
        if (length == size) {
            // A block as long as the transform is read where it lies (the
            // forward leaves its input alone): no copy in, no copy back.
            fkFftFwdRToCCS32(block + c * kRow, y, spec, work.fftWork);
        } else {
            std::memcpy(y, block + c * kRow, sizeof(float) * static_cast<size_t>(length));
            std::fill(y + length, y + size + 2, 0.0f);
            fkFftFwdRToCCS32(y, y, spec, work.fftWork);
        }
        weightBins<false>(y, sideChainWeights_, 1.0f, bins + 1);
        fkFftInvCCSToR32(y, y, spec, work.fftWork);
    }
    return true;
}

void BandEngine::process(const BlockContext& context) noexcept
{
    if (!context.info) return;
    const BlockInfo& info = *context.info;
    runStandAlone(context.block, context.channels, context.length > 0 ? context.length : info.frameLength,
                  info.overlap, info.sampleRate, standAloneReference_, standAloneSideChain_);
}

void BandEngine::runStandAlone(float* block, int32_t channelCount, int32_t length, int32_t overlap,
                               float rate, float thresholdReference, const SideChainWork* sideChain)
{
    if (!storage_ || !block || !settings_ || channelCount < 1) return;
    const int32_t count = std::min(channelCount, kChannels);
    setBlock(length, overlap, rate);
    const int32_t n = blockLength_;
    AgcEngineSubSettings* sub = settings_->engine;
    const bool rms = sub && sub->detectionType != 0;
    const float* levels = block;
    if (sub && sub->sidechainEqOn && sideChain && filterSideChain(block, count, n, rate, *sub, *sideChain))
        levels = sideChain->filtered;
    if (rms) {
        const float windowMs = rmsBlockWindowMs(settings_->rmsBlockMs);
        for (int32_t c = 0; c < count; ++c)
            measureLevel(levels + c * kRow, channelRow(detectorLevel_, c), n, true, rate, windowMs);
    } else {
        const PeakSmoothing smoothing = peakSmoothing(*settings_, rate);
        const int32_t commit = n - blockOverlap_ > 0 ? n - blockOverlap_ : n;
        for (int32_t c = 0; c < count; ++c)
            smoothPeakLevel(levels + c * kRow, channelRow(detectorLevel_, c), n, commit, smoothing,
                            peakFollowers_[c]);
    }
    if (count == 2)
        linkLevels(n);
    else
        std::memcpy(peakEnvelope_, detectorLevel_, sizeof(float) * n);
    bandSignal_ = block;
    levelScale_ = 1.0f;
    const float reference = std::isfinite(thresholdReference) && thresholdReference > 0.0f
                                ? thresholdReference
                                : 1.0f;
    thresholdScale_ = (sub ? atLeast(sub->thresholdTrim, kThresholdTrimFloor) : 1.0f) * reference;
    outputFactor_ = 1.0f;
    refresh(0);
    if (count == 2 && runLinkedAudio(block)) return;
    for (int32_t c = 0; c < count; ++c) runKernel(c);
}

BandEngine::PeakSmoothing BandEngine::peakSmoothing(const CompressorTypeSettings& s, float rate)
{
    const CompressorTypeSettings& initial = kBlockDefaults<CompressorTypeSettings>;
    auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    const float ms = std::clamp(finite(readField(s.peakSmoothingMs), initial.peakSmoothingMs), 0.01f, 100.0f);
    const int32_t power = readByRow<&CompressorTypeSettings::peakBassPower>(s);
    const float fs = rate >= 1.0f ? rate : 48000.0f;
    PeakSmoothing p;
    p.fall = std::exp(-1000.0f / (ms * fs));
    if (power == 0) return p;
    // The low-pass stays below a fifth of the rate.
    const float bassHz = std::clamp(finite(readField(s.peakBassHz), initial.peakBassHz), 20.0f,
                                    std::min(1000.0f, 0.2f * fs));
    const float centre = std::sqrt(20.0f * bassHz);
    const float bassMs = ms * std::pow(bassHz / centre, static_cast<float>(power));
    p.bass = true;
    p.bassFall = std::exp(-1000.0f / (bassMs * fs));
    // Bilinear second-order Butterworth low-pass (Q 1/sqrt 2).
    const double k = std::tan(3.14159265358979323846 * static_cast<double>(bassHz) / fs);
    const double norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
    p.b0 = k * k * norm;
    p.b1 = 2.0 * p.b0;
    p.b2 = p.b0;
    p.a1 = 2.0 * (k * k - 1.0) * norm;
    p.a2 = (1.0 - std::sqrt(2.0) * k + k * k) * norm;
    return p;
}

namespace {

// |x|, 0 for a sample that is not finite (a held level would keep it).
float finiteMagnitude(float x)
{
    const float v = std::fabs(x);
    return v <= std::numeric_limits<float>::max() ? v : 0.0f;
}

}  // namespace

void BandEngine::smoothPeakLevel(const float* input, float* level, int32_t n, int32_t commit,
                                 const PeakSmoothing& p, PeakFollower& state)
{
    float held = state.held;
    if (!p.bass) {
        for (int32_t i = 0; i < n; ++i) {
            if (i == commit) state.held = held;
            held = std::max(held * p.fall, finiteMagnitude(input[i]));
            level[i] = held;
        }
        if (commit == n) state.held = held;
        return;
    }
    // The low-pass in transposed direct form II (it starts again from rest
    // after a sample that is not finite).
    float bassHeld = state.bassHeld;
    double z1 = state.z1;
    double z2 = state.z2;
    for (int32_t i = 0; i < n; ++i) {
        if (i == commit) state = {held, bassHeld, z1, z2};
        const double x = input[i];
        double y = p.b0 * x + z1;
        z1 = p.b1 * x - p.a1 * y + z2;
        z2 = p.b2 * x - p.a2 * y;
        if (!(std::fabs(y) < 1e30)) y = z1 = z2 = 0.0;
        held = std::max(held * p.fall, finiteMagnitude(input[i]));
        bassHeld = std::max(bassHeld * p.bassFall, static_cast<float>(std::fabs(y)));
        level[i] = std::max(held, bassHeld);
    }
    if (commit == n) state = {held, bassHeld, z1, z2};
}

bool BandEngine::runLinkedAudio(float* block)
{
    // Linked levels and equal states give both channels the same gain row;
    // the product of channel 0's gains into each channel's audio is what each
    // channel's own run would give. The look-ahead's limiter and the direct
    // product of the other members stay with the two runs.
    if (!memberDefers_ || lookaheadSamples_ > 0 || args_.keepGain || !pairedChannels()) return false;
    holdBlockPeaks();
    linkedBand_ = block + kRow;
    member_(*this, 0, args_);
    linkedBand_ = nullptr;
    takeChannelZeroState();
    return true;
}

AlignedPtr<BandEngine> makeBandEngine(CompressorTypeSettings* settings)
{
    AlignedPtr<BandEngine> engine = makeAligned<BandEngine>(settings);
    if (engine && !engine->prepare(chainBlockSpec())) {
        AssertLog(false, "band engine buffers allocated");
        engine.reset();
    }
    return engine;
}

}  // namespace velorin
