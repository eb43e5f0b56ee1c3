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
// at any time, and a reader restarts the limiter meter by setting meterReset.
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
    // the block info's overlap and rate: level |x| (detection type 0) or a
    // centred 5 ms RMS, channels linked by their maximum. The threshold is a
    // factor of the stand-alone threshold reference (the level an owner
    // works relative to; 1: the threshold as it is). With the detector
    // record's "Peq On" set and a stand-alone side-chain work given, the
    // levels are those of the block filtered by the record's side-chain
    // curve; the audio itself is not filtered.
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

    // The detector level of one channel: |x|, or (rms) the centred 5 ms RMS.
    static void measureLevel(const float* x, float* level, int32_t n, bool rms, float rate);
    // The same for `rows` signals at once (each as measureLevel gives it).
    static void measureLevels(const float* const* x, float* const* level, int32_t rows, int32_t n, bool rms,
                              float rate);
    // Both channels' levels to their maximum; the held level starts as it.
    void linkLevels(int32_t n);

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
    // The band signal times outputGain x 8192 / max(held level, 1024).
    void fixedGainProduct(int32_t channel);

    // ---- Buffers (channel c at c * kRow) ----
    float* channelRow(float* base, int32_t channel) const { return base + channel * kRow; }
    float* bandSignal = nullptr;     // the audio (stand-alone) or the caller's gain row, multiplied in place
    float* detectorLevel = nullptr;  // owned
    float* peakEnvelope = nullptr;   // owned; the owner fills it, the kernel raises it
    float* backwardEnvelope = nullptr;  // owned
    float* rawGain = nullptr;           // owned; also the burst weights
    float* finalGain = nullptr;         // owned; also the fast gain track

    // ---- Per block ----
    CompressorTypeSettings* settings = nullptr;
    int32_t blockLength = 14272;  // the block's length
    int32_t overlapLength = 0;
    float levelScale = 1.0f;
    float thresholdScale = 1.0f;
    float outputFactor = 1.0f;  // the container's factor of the band's output
    float blockPeakLevel[kChannels] = {0.0f, 0.0f};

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
    static Values boundedValues(const CompressorTypeSettings& s);

    Values values;
    BandKernelArgs args;
    BandKernelMember member = nullptr;
    BandKernelPairMember pairMember = nullptr;
    int32_t memberLabel = 0;  // kN of the picked member, 0 for a special path
    int32_t lookaheadSamples = 0;
    enum class Path : uint8_t { Member, FixedGain, GainCopy, BlockPeak, Unbuilt };
    Path path = Path::Member;

    // The dispatcher's per-call values.
    float releaseBlend[2] = {1.0f, 0.0f};
    float limiterRiseFactor = 2.0f;
    float continuousReleaseStep = 0.0f;
    float fastContinuousReleaseStep = 0.0f;
    float limiterCeiling = 1.0f;
    float envelopeDecay = 0.0f;  // per-sample decay of the limiter envelopes

    // Static curve (by ratio) and knee segment (by ratio and knee).
    alignas(64) float curveAbove[kCurveSize];
    alignas(64) float curveKnee[kCurveSize];
    float curveKey[2] = {-1.0f, -1.0f};
    // Dynamic tables and the pairs they were built from.
    alignas(64) float attackTable[kTableSize];
    alignas(64) float releaseTable[kTableSize];
    alignas(64) float fastAttackTable[kTableSize];
    alignas(64) float fastReleaseTable[kTableSize];
    float tableKey[4][2];

    // ---- Per channel ----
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
    Channel channels[kChannels];
    std::atomic<uint32_t> ditherSeed{0};

    // One dithered histogram entry of gain g for a channel.
    void addHistogramEntry(Channel& c, float g);

private:
    float standAloneReference_ = 1.0f;
    const SideChainWork* standAloneSideChain_ = nullptr;
    void runStandAlone(float* block, int32_t channels, int32_t length, int32_t overlap, float rate,
                       float thresholdReference, const SideChainWork* sideChain);
    void rebuildCurves();
    // Both channels can share one run (takes channel 1's meter restart).
    bool pairedChannels();
    // Channel 1 takes channel 0's results of a shared run.
    void takeChannelZero();
    bool sideBySideWith(const BandEngine& other) const;
    // The side-chain weights for the equaliser's present curve state, size
    // and rate (unchanged when they are those of the last weights).
    void refreshSideChainWeights(ParametricEq& eq, int32_t fftSize, float rate, float* curve);
    float* storage = nullptr;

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
    };
    SideChainCurve sideChainCurve_;
    float sideChainWeights_[kSideChainBins];
};

// Builds and prepares a band engine (for an owner outside the chain's
// construction); null (logged) when its buffers cannot be had.
AlignedPtr<BandEngine> makeBandEngine(CompressorTypeSettings* settings);

}  // namespace velorin
