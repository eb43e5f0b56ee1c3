// The band engine: the compressor of one band of a multiband container (or
// of a whole block in the single-band stages), with its per-sample gain
// kernel. Per block its owner fills the detector level and the held level
// of both channels, calls refresh() once and then runKernel() once per
// channel (the two channels may run on two threads). refresh() takes the
// settings over (bounded), derives the per-call values and the four dynamic
// tables and picks the kernel member; runKernel() only calls it.
//
// Per block nothing is allocated or locked. The histogram dither seed is one
// atomic generator per engine; the meters are atomics that a reader may take
// at any time (channelState), and a reader restarts the limiter meter with
// restartLimiterMeter.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/CompressorTypeSettings.h"

namespace velorin {

class BandEngine;

// The arithmetic of the attack level's cap at the limiter ceiling v, with
// av the level floored at 1, g the gain and s the detector scale:
// GainScaled min(av g, v) rcp(av g) av s; Minimum min(av s, v);
// RatioMinimum av s min(1, v rcp(av s)); Feedback min(b, v) (b rcp(b)) with
// b = av s; PartialFeedback (min(av g, v) s) (rcp(av g) av); Mixed
// (min(av g, v) s) (av rcp(av g)). All agree within the reciprocal's error.
enum class LevelCapForm : uint8_t { GainScaled, Minimum, RatioMinimum, Feedback, PartialFeedback, Mixed };

// What a kernel member takes besides engine and channel; the member table
// says which of these a member is given (the others stay 0).
struct BandKernelArgs {
    uint8_t keepGain = 0;
    LevelCapForm capForm = LevelCapForm::GainScaled;
    float feedbackAmount = 0.0f;  // A, in [0, 1]
    float outputGain = 1.0f;
    float rampStep = 1.0f;
    float gateInverse = 1e12f;
    float kneeLow = 1.0f;
    float kneeHigh = 1.0f;
    float thresholdLevel = 1.0f;
    float blendReleaseStep = 0.0f;
    float fastBlendReleaseStep = 0.0f;
};

// The options of one instance of the gain loop (see
// dynamics/kernels/BandEngineKernel.h).
enum class ReleaseFamily : uint8_t { Curve, Continuous, Blended };

struct BandKernelOptions {
    ReleaseFamily family = ReleaseFamily::Blended;
    bool deferGain = false;
    bool fastAttack = false;
    bool releaseBlend = false;
    bool limitBeforeCompress = false;
    constexpr bool operator==(const BandKernelOptions&) const = default;
};

namespace bandkernel {
// One channel's run of the gain loop and of the look-ahead limiter.
template <BandKernelOptions O>
struct KernelRun;
template <class Sink>
struct LimiterRun;
}  // namespace bandkernel

// The member of options O on two engines' channels side by side.
template <BandKernelOptions O>
void bandEngineKernelPair(BandEngine& e0, int32_t ch0, BandEngine& e1, int32_t ch1);

using BandKernelMember = void (*)(BandEngine& engine, int32_t channel, const BandKernelArgs& args);
// The same member on two engines' channels (each with its own args) side by
// side, for engines of the same member and block geometry.
using BandKernelPairMember = void (*)(BandEngine& e0, int32_t channel0, BandEngine& e1, int32_t channel1);

class BandEngine : public DspModule {
public:
    static constexpr int32_t kRow = 4224;  // floats per channel of a block buffer
    static constexpr int32_t kChannels = 2;
    static constexpr int32_t kTableSize = 704;  // 64 lead-in entries + 640
    static constexpr int32_t kCurveSize = 130;
    static constexpr int32_t kHistogramBins = 128;

    // settings: the engine's record (with its detector record); kept.
    explicit BandEngine(CompressorTypeSettings* settings);
    ~BandEngine() override;
    // Allocates the engine's owned rows (zeroed); false when they could not
    // be had.
    bool prepare(const BlockSpec& spec);
    void reset() override;
    void resetGainHistograms();

    // ---- Block steps ----
    // Block geometry (length at most kRow, overlap clamped to [0, length]).
    void setBlock(int32_t length, int32_t overlap, float rate);
    // Takes the settings over, rebuilds what changed and picks the member.
    // keepGain: the caller keeps the final gain in finalGain instead of
    // having the band signal multiplied.
    void refresh(uint8_t keepGain);
    // The picked member (or special path) on one channel.
    void runKernel(int32_t channel);
    // Both channels, for an owner whose two channels have equal detector
    // levels, held levels and band signal rows (linked stereo gain rows):
    // when the channels' states are equal too, the member runs once and
    // channel 1 takes channel 0's results, which it would have computed
    // itself; otherwise each channel runs on its own.
    void runKernelBothChannels();
    // runKernelBothChannels of this engine and `other`; when both run their
    // member once for both channels with the same member and geometry, the
    // two runs go side by side (same results as one after the other).
    void runKernelBothChannelsWith(BandEngine& other);
    // runKernel(channel) of this engine and `other`, side by side when they
    // run the same member on the same geometry.
    void runKernelWith(BandEngine& other, int32_t channel);
    // The buffers of a stand-alone engine's side-chain equaliser, lent by
    // the caller for one block: `filtered` two channel rows (stride kRow),
    // `curve` at least 2^fftOrder / 2 + 1 floats, `fftWork` the FFT kit's
    // work buffer for the order.
    struct SideChainWork {
        float* filtered = nullptr;
        float* curve = nullptr;
        uint8_t* fftWork = nullptr;
        int32_t fftOrder = 0;
    };
    // Stand-alone compression of the context's channel-planar block (stride
    // kRow) in place, of its length (0: the block info's frame length) with
    // the block info's overlap and rate: level |x| held by the record's peak
    // smoothing (detection type 0, see PeakSmoothing) or the centred RMS
    // over the record's "RMS block size", channels linked by
    // their maximum. The threshold is a factor of the stand-alone threshold
    // reference (the level an owner works relative to; 1: the threshold as
    // it is). With the detector record's "Peq On" set and a stand-alone
    // side-chain work given, the levels are those of the block filtered by
    // the record's side-chain curve; the audio itself is not filtered.
    void process(const BlockContext& context) noexcept;
    // Written by the owner before a stand-alone process: the threshold
    // reference and the side-chain work (null: none).
    void setStandAlone(float thresholdReference, const SideChainWork* sideChain)
    {
        standAloneReference_ = thresholdReference;
        standAloneSideChain_ = sideChain;
    }
    // The block filtered by the side-chain curve of `sub` into
    // work.filtered (each channel in the spectrum, one transform of the
    // block); false when the geometry or the buffers do not allow it. The
    // curve's bin weights are the engine's own from block to block: the
    // curve is resampled into work.curve only when the equaliser's curve
    // state, the transform size or the rate moved.
    bool filterSideChain(const float* block, int32_t channels, int32_t length, float rate,
                         AgcEngineSubSettings& sub, const SideChainWork& work);

    // The centred RMS window of the band kernels' level pre-pass.
    static constexpr float kRmsWindowMs = 5.0f;
    // The detector level of one channel: |x|, or (rms) the RMS over a window
    // of windowMs centred on each sample (2 floor(windowMs rate / 2000) + 1
    // samples, cut at the block's ends).
    static void measureLevel(const float* x, float* level, int32_t n, bool rms, float rate,
                             float windowMs = kRmsWindowMs);
    // The same for `rows` signals at once (each as measureLevel gives it).
    static void measureLevels(const float* const* x, float* const* level, int32_t rows, int32_t n, bool rms,
                              float rate, float windowMs = kRmsWindowMs);
    // The RMS window of a stand-alone engine for its "RMS block size" (ms):
    // the block itself within 0.1 to 40 ms, 10 ms for a value that is not a
    // number.
    static float rmsBlockWindowMs(float blockMs)
    {
        return blockMs >= 0.1f ? (blockMs <= 40.0f ? blockMs : 40.0f) : (blockMs < 0.1f ? 0.1f : 10.0f);
    }
    // A stand-alone engine's peak detector: what its "Peak smoothing",
    // "Peak bass detection" and "Smoothing bass power" give at `rate`. The
    // level falls back by `fall` a sample (exp(-1000 / (ms rate))); with a
    // bass power above 0 the block's bass (a second-order Butterworth
    // low-pass at the bass detection frequency, of the detector's input) is
    // held as well, falling back by `bassFall`: the smoothing times (bass
    // detection / the bass range's centre)^power, the bass range taken from
    // 20 Hz to the bass detection frequency (as a multiband container's band
    // below it is). A value that is not finite takes its factory value.
    struct PeakSmoothing {
        float fall = 0.0f;
        bool bass = false;
        float bassFall = 0.0f;
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;  // the bass low-pass
    };
    static PeakSmoothing peakSmoothing(const CompressorTypeSettings& s, float rate);
    // The followers of one channel's peak detector: the held level, the held
    // bass level and the bass low-pass's state.
    struct PeakFollower {
        float held = 0.0f;
        float bassHeld = 0.0f;
        double z1 = 0.0;
        double z2 = 0.0;
    };
    // The detector level of one channel, |x| held as `smoothing` gives, from
    // the followers `state`, which take their values at index `commit` (the
    // next block's start; at the end for a commit of n).
    static void smoothPeakLevel(const float* x, float* level, int32_t n, int32_t commit,
                                const PeakSmoothing& smoothing, PeakFollower& state);
    // Both channels' levels to their maximum; the held level starts as it.
    void linkLevels(int32_t n);
    // linkLevels' pass: a, b, pa and pb (rows apart) all take max(a, b) as
    // sseMax gives it; wide: eight samples a step (AVX).
    static void linkLevelRows(float* a, float* b, float* pa, float* pb, int32_t n, bool wide);

    // Look-ahead minimum, output limiter, slew smoothing and the product into
    // the band signal, over rawGain (the deferred-gain members' tail).
    // restartMeter: the member found the channel's meterReset set.
    void smoothGainEnvelope(int32_t channel, int32_t lookahead, float outputGain, bool restartMeter);
    // smoothGainEnvelope of two engines' channels, side by side when neither
    // smooths the slew (same results as one after the other).
    struct EnvelopeRun {
        BandEngine* engine;
        int32_t channel;
        int32_t lookahead;
        float outputGain;
        bool restartMeter;
    };
    static void smoothGainEnvelopes(const EnvelopeRun& a, const EnvelopeRun& b);
    // The same look-ahead and limiter into finalGain, for a kept gain.
    void lookaheadLimit(int32_t channel, int32_t lookahead, bool restartMeter);
    // Block-peak bands: the member on the block's peak level held over the block.
    void blockPeakKernel(int32_t channel);
    // The block's peak level held over a channel's detector row (both
    // channels' rows for a block-peak engine, nothing for another).
    void holdBlockPeak(int32_t channel);
    void holdBlockPeaks();
    // The largest of n levels above +0 (NaNs passed over), else +0: the
    // bits of peak = sseMax(level[i], peak) from +0 in index order.
    static float blockPeakOf(const float* level, int32_t n);
    // The band signal times outputGain x 8192 / max(held level, 1024).
    void fixedGainProduct(int32_t channel);

    // The trims the multiband container derives for the block from its
    // master controls ("Hotter", the master attack, release and release
    // hold times), which the band's records then do not hold: of the
    // detector record's attack and release times (its attackTrim and
    // releaseTrim), the release divisor (releaseDivisor), and the
    // compressor record's attack divisor and release hold scale. Null (the
    // start): the records' own values.
    struct MasterTrims {
        float attackTrim = 1.0f;
        float releaseTrim = 1.0f;
        float releaseDivisor = 1.0f;
        float attackDivisor = 1.0f;
        float releaseHoldScale = 1.0f;
    };
    // The bounded copy of the settings the block runs on.
    struct Values {
        uint8_t fastAttack = 0;
        uint8_t slewSmoothing = 0;
        uint8_t limitBeforeCompress = 0;
        uint8_t fixedGainPath = 0;
        uint8_t gainCopyPath = 0;
        uint8_t blockPeak = 0;
        float ratio = 1.0f;
        float knee = 0.0f;
        float threshold = 0.01f;
        float attackMs = 0.0f;
        float releaseMs = 0.0f;
        float gate = 0.0f;
        float limitLevel = 0.0f;
        float feedback = 0.0f;
        float continuousRelease = 0.0f;
        float releaseCurveWeight = 1.0f;
        float releaseTargetBlend = 0.0f;
        float fastAttackRatio = 2.0f;
        float fastAttackMs = 1.5f;
        float fastReleaseSpeedup = 1.0f;
        float fastMinimumDrop = 4.0f;
        float lookaheadMs = 0.0f;
        float attackGamma = 1.0f;
        float releaseGamma = 1.0f;
        float releaseInertia = 0.0f;
        float limiterAttackDistortion = 0.03f;
        float clipReleaseMs = 70.0f;
        float attackDivisor = 1.0f;
        float releaseHoldScale = 1.0f;
        float releaseHoldMs = 0.0f;
        float totalMultiplier = 1.0f;
        float attackMultiplier = 1.0f;
        float releaseMultiplier = 1.0f;
        float outputLevel = 1.0f;
    };
    // With trims, the container's in place of the records'.
    static Values boundedValues(const CompressorTypeSettings& s, const MasterTrims* trims = nullptr);

    enum class Path : uint8_t { Member, FixedGain, GainCopy, BlockPeak, Unbuilt };

    // The gain state and meters of one channel.
    struct Channel {
        float gain = 1.0f;
        float fastGain = 1.0f;
        float fastGainAtEntry = 1.0f;
        float releaseRamp = 1.0f;
        float fastReleaseRamp = 1.0f;
        float releaseIntegral = 0.0f;
        float fastReleaseIntegral = 0.0f;
        float limiterGain = 1.0f;
        float burstHold = 0.0f;
        std::atomic<float> gainMeter{1.0f};
        std::atomic<float> appliedGainMeter{1.0f};
        std::atomic<float> limiterMeter{1.0f};
        std::atomic<uint8_t> meterReset{1};
        uint64_t gainHistogram[kHistogramBins] = {};
        uint64_t gainHistogramTotal = 0;
    };

    // ---- What the owner writes before refresh() ----
    // The detector level and the held level of a channel (owned rows of
    // kRow floats): the owner fills both (the held level as the detector
    // level, or its own hold of it), the kernel raises the held level.
    float* detectorRow(int32_t channel) const { return channelRow(detectorLevel_, channel); }
    float* heldRow(int32_t channel) const { return channelRow(peakEnvelope_, channel); }
    // The rows the block's gain multiplies in place (two channel rows,
    // stride kRow): the audio (stand-alone) or the caller's gain rows.
    void setBandSignal(float* rows) { bandSignal_ = rows; }
    // The block's scales: of the threshold, of the levels (the limiter
    // ceiling's divisor, a factor of the output) and the container's factor
    // of the band's output.
    void setBlockScales(float thresholdScale, float levelScale, float outputFactor)
    {
        thresholdScale_ = thresholdScale;
        levelScale_ = levelScale;
        outputFactor_ = outputFactor;
    }
    // The block's master trims (see MasterTrims; null: the records').
    void setMasterTrims(const MasterTrims* trims)
    {
        trimsGiven_ = trims != nullptr;
        if (trims) masterTrims_ = *trims;
    }
    // The limiter meter of a channel starts anew at its next run.
    void restartLimiterMeter(int32_t channel)
    {
        channels_[channel].meterReset.store(1, std::memory_order_release);
    }

    // ---- What refresh() and the kernel leave ----
    CompressorTypeSettings* settings() const { return settings_; }
    int32_t blockLength() const { return blockLength_; }
    int32_t blockOverlap() const { return blockOverlap_; }
    const Values& values() const { return values_; }
    const BandKernelArgs& kernelArgs() const { return args_; }
    int32_t memberLabel() const { return memberLabel_; }  // kN of the picked member, 0 for a special path
    Path path() const { return path_; }
    int32_t lookaheadSamples() const { return lookaheadSamples_; }
    // A channel's gain state, meters and gain histogram.
    const Channel& channelState(int32_t channel) const { return channels_[channel]; }
    // The kept gain of a channel (refresh with keepGain).
    const float* finalGainRow(int32_t channel) const { return channelRow(finalGain_, channel); }

private:
    // The gain loop's records read the engine's rows, per-block values and
    // tables and advance its channel state; the two-run member hands each
    // record its engine's arguments.
    template <BandKernelOptions O>
    friend struct bandkernel::KernelRun;
    template <class Sink>
    friend struct bandkernel::LimiterRun;
    template <BandKernelOptions O>
    friend void bandEngineKernelPair(BandEngine& e0, int32_t ch0, BandEngine& e1, int32_t ch1);
    friend struct ModuleStateAccess<BandEngine>;

    float* channelRow(float* base, int32_t channel) const { return base + channel * kRow; }
    // One dithered histogram entry of gain g for a channel.
    void addHistogramEntry(Channel& c, float g);

    // ---- Buffers (channel c at c * kRow) ----
    float* bandSignal_ = nullptr;     // the audio (stand-alone) or the caller's gain row, multiplied in place
    float* detectorLevel_ = nullptr;  // owned
    float* peakEnvelope_ = nullptr;   // owned; the owner fills it, the kernel raises it
    float* backwardEnvelope_ = nullptr;  // owned
    float* rawGain_ = nullptr;           // owned; also the burst weights
    float* finalGain_ = nullptr;         // owned; also the fast gain track
    // owned; without feedback the release target, gate factor and fast
    // attack target of each sample, taken before the gain loop
    float* releaseTarget_ = nullptr;
    float* gateFactor_ = nullptr;
    float* fastAttackTarget_ = nullptr;
    float* slewScratch_ = nullptr;  // owned; the slew passes' raw gains and forward pass

    // ---- Per block ----
    CompressorTypeSettings* settings_ = nullptr;
    int32_t blockLength_ = 14272;  // the block's length
    int32_t blockOverlap_ = 0;
    float levelScale_ = 1.0f;
    float thresholdScale_ = 1.0f;
    float outputFactor_ = 1.0f;  // the container's factor of the band's output
    MasterTrims masterTrims_;
    bool trimsGiven_ = false;
    float blockPeakLevel_[kChannels] = {0.0f, 0.0f};

    Values values_;
    BandKernelArgs args_;
    BandKernelMember member_ = nullptr;
    BandKernelPairMember pairMember_ = nullptr;
    int32_t memberLabel_ = 0;
    bool memberDefers_ = false;
    // The second channel's audio a linked stand-alone run multiplies with
    // channel 0's gains (null otherwise).
    float* linkedBand_ = nullptr;
    int32_t lookaheadSamples_ = 0;
    Path path_ = Path::Member;

    // The dispatcher's per-call values.
    float releaseBlend_[2] = {1.0f, 0.0f};
    float limiterRiseFactor_ = 2.0f;
    float continuousReleaseStep_ = 0.0f;
    float fastContinuousReleaseStep_ = 0.0f;
    float limiterCeiling_ = 1.0f;
    float envelopeDecay_ = 0.0f;  // per-sample decay of the limiter envelopes

    // Static curve (by ratio) and knee segment (by ratio and knee).
    alignas(64) float curveAbove_[kCurveSize];
    alignas(64) float curveKnee_[kCurveSize];
    float curveKey_[2] = {-1.0f, -1.0f};
    // Dynamic tables and the pairs they were built from.
    alignas(64) float attackTable_[kTableSize];
    alignas(64) float releaseTable_[kTableSize];
    alignas(64) float fastAttackTable_[kTableSize];
    alignas(64) float fastReleaseTable_[kTableSize];
    float tableKey_[4][2];

    // ---- Per channel ----
    Channel channels_[kChannels];
    // The stand-alone peak detector's followers at the commit index.
    PeakFollower peakFollowers_[kChannels];
    std::atomic<uint32_t> ditherSeed_{0};

    float standAloneReference_ = 1.0f;
    const SideChainWork* standAloneSideChain_ = nullptr;
    void runStandAlone(float* block, int32_t channels, int32_t length, int32_t overlap, float rate,
                       float thresholdReference, const SideChainWork* sideChain);
    void rebuildCurves();
    // Both channels can share one run (takes channel 1's meter restart).
    bool pairedChannels();
    // Channel 1 takes channel 0's results of a shared run (state, meters,
    // histogram entry, then the band row and a kept gain).
    void takeChannelZero();
    void takeChannelZeroState();
    // Stand-alone stereo: one run of a deferred-gain member without
    // look-ahead for both channels (their levels linked, their states
    // equal), its gain row multiplied into both channels' audio; false
    // (nothing done) when the channels run apart.
    bool runLinkedAudio(float* block);
    bool sideBySideWith(const BandEngine& other) const;
    // The member runs on the rows as they are (Member) or after the block
    // peak is held over the detector rows (BlockPeak).
    bool runsMember() const { return path_ == Path::Member || path_ == Path::BlockPeak; }
    // The side-chain weights for the equaliser's present curve state, size
    // and rate (unchanged when they are those of the last weights).
    void refreshSideChainWeights(ParametricEq& eq, int32_t fftSize, float rate, float* curve);
    float* storage_ = nullptr;

    // The side-chain equaliser's bin weights (10^(dB / 20) of its bin curve,
    // 1 until a curve was had) and what they were made from; valid only for
    // a curve state that stood still around its resampling.
    static constexpr int32_t kSideChainBins = 2049;
    struct SideChainCurve {
        const ParametricEq* eq = nullptr;
        int32_t fftSize = -1;
        float rate = -1.0f;
        bool valid = false;
        ParametricEq::CurveState state;
        ParametricEq::SlotKey record;  // the inputs the last bin curve was made for
    };
    SideChainCurve sideChainCurve_;
    float sideChainWeights_[kSideChainBins];
};

// Builds and prepares a band engine (for an owner outside the chain's
// construction); null (logged) when its buffers cannot be had.
AlignedPtr<BandEngine> makeBandEngine(CompressorTypeSettings* settings);

}  // namespace velorin
