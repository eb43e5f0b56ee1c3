// The composite (MPX) clipper and RF bandwidth limiter.
//
// It predicts the multiplex signal that the lane's stereo encoder builds
// from the block's two channels, clips it in the MPX domain and, through its
// RfSpectrumMask, holds the simulated transmitter's RF spectrum inside the
// ITU-R SM.1268 mask. Rates: the block rate fs, 4 fs for the encoder's
// signals (4N samples per block of N), 16 fs for the RF simulation
// (mpxOversampled); resampling is by FFT zero-filling or truncation (x4 up
// returns a quarter of the amplitude, x4 down four times it).
//
// Steps work on a part of the block: the first half, the second half (each
// treated as one period, so that two threads may share a block) or the whole
// block. The halves use separate spectrum buffers, FFT work areas, zero-fill
// caches and output ranges; a whole-block step must not overlap a half step.
//
// The chain's FM-path instance (its process call, after setFmPath) measures the composite of the
// final block against the mask and lowers both channels where it would
// exceed it; given the output stage's weighting it also holds the final
// composite (pilot and RDS included) under full deviation. No allocation after construction; the RF buffers
// are sized for block order 12 (orders above clamp to 12, with an assertion).
#pragma once

#include <cstdint>

#include "clipping/ClipperSettings.h"
#include "core/AlignedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/RfSpectrumMask.h"
#include "fm/StereoEncoder.h"

namespace velorin {

// The encoder's part of a mask part (the same halves and whole block).
inline FramePart framePartOf(MaskPart part)
{
    switch (part) {
    case MaskPart::FirstHalf: return FramePart::FirstHalf;
    case MaskPart::SecondHalf: return FramePart::SecondHalf;
    default: return FramePart::WholeBlock;
    }
}

// The composite samples a part covers at 4x: all 4n of the block, or the 2n
// of one half, the second half from 2n on.
struct CompositeSpan {
    int32_t count;
    int32_t start;
};
inline CompositeSpan compositeSpan(MaskPart part, int32_t n)
{
    const bool whole = part != MaskPart::FirstHalf && part != MaskPart::SecondHalf;
    return {whole ? 4 * n : 2 * n, part == MaskPart::SecondHalf ? 2 * n : 0};
}

class ClipperCore;
class ClipStage;
enum class SoftClipVariant : int32_t;
struct ChainJobSlot;

// The block of the FM path: count M (block samples of this block, a
// multiple of 4, at most N), overlap count V, hop H, order n, rate fs, the
// overlap mode flag, the overlap window w and the second weight v (one
// value per block sample each).
struct FmPathBlock {
    int32_t count = 0;
    int32_t overlapCount = 0;
    int32_t hop = 0;
    int32_t order = 12;
    float rate = 48000.0f;
    bool overlapMode = false;
    const float* window = nullptr;
    const float* weight = nullptr;
    // The block already carries its overlap window (the chain's blocks do:
    // their plain overlap-add is the output); the ring then takes the
    // composite as it is, and w only sets the gain's exponent.
    bool windowed = false;
    // The output stage's final weighting of the encoded block (4M values,
    // each times outputScale), as it adds the block, pilot and RDS
    // included, to the composite output. With it the path also holds the
    // final composite's peak deviation; null leaves the peak alone.
    const float* outputWeight = nullptr;
    float outputScale = 2.0f;
};

class CompositeClipper : public DspModule {
public:
    static constexpr int32_t kMaxOrder = RfSpectrumMask::kMaxOrder;
    static constexpr int32_t kMaxBlock = 1 << kMaxOrder;           // 4,096
    static constexpr int32_t kEncoderFloats = 4 * kMaxBlock + 32;  // 4N + spectrum room
    static constexpr int32_t kRfFloats = 16 * kMaxBlock;           // 65,536
    static constexpr int32_t kMpxFloats = kRfFloats + 32;          // guard samples, spectrum room
    static constexpr int32_t kRingFloats = 65536;
    static constexpr int32_t kTableEntries = 1536;
    static constexpr int32_t kTableCentre = 768;
    static constexpr int32_t kCacheFloats = 4352;
    static constexpr int32_t kMaxSeam = 64;
    static constexpr int32_t kFmUnmeasured = 48;  // block samples at the end measured by the next block
    // The final composite's peak (pilot and RDS included) the FM path holds
    // the programme under: 99.7 % of full deviation.
    static constexpr float kFmPeakLimit = 0.997f * 32767.0f;
    // A sample that would need the programme lower than this is left (the
    // block holds too little of it).
    static constexpr float kFmMinPeakGain = 0.5f;

    // The clipper, prepared. Null (after "Memory allocation of size %d
    // failed.") when the storage of the object or of its RF mask can't be
    // had.
    static AlignedPtr<CompositeClipper> create(const ClipperSettings* settings);
    ~CompositeClipper() override;

    // The RF mask and its two FFT work records (once); false when they
    // can't be had.
    bool prepare(const BlockSpec& spec);

    // The use-worker flag cleared, the parameter block's reset values
    // (ClipParameterTable), drive memory and the cached pass count; no
    // buffer, table or cache.
    void reset() override;
    // Order n (at most 12): N = 2^n, N - 1, N/2, N/2 - 1.
    void setOrder(int32_t order);

    // ---- MPX-domain building blocks (the part first) ----
    // The two block-rate channels of the part into the encoder buffers at 4 fs.
    void upsampleStereo4x(MaskPart part, const float* in1, const float* in2, float* out1, float* out2);
    // Composite at 4 fs into mpxOversampled (16 fs).
    void upsampleComposite4x(MaskPart part, const float* in, float* out);
    // mpxOversampled back into the composite at 4 fs.
    void downsampleComposite4x(MaskPart part, const float* in, float* out);
    // The two decoded channels at 4 fs low-passed (a ramp from 17.5 kHz to
    // nothing at 18.7 kHz) and decimated into the block-rate channels; with
    // spectrumOnly the whole spectrum of each (N + 2 floats) instead.
    void pilotLowpassAndDecimate(MaskPart part, float* a, float* b, float* out1, float* out2,
                                 bool spectrumOnly);

    // ---- Clip kernels over block samples [j0, j1), S samples each ----
    void clampGroups(float* u, const float* envelope, float x, int32_t j0, int32_t j1) const;
    void clampRfGroups(float* u, const float* envelope, float x, int32_t j0, int32_t j1) const;
    void partialClip(float* u, const float* envelope, float x, float t, int32_t s, int32_t j0,
                     int32_t j1) const;
    void hardClipWithResidue(float* u, const float* envelope, float x, int32_t s, int32_t j0, int32_t j1);
    void adaptiveOverclip(float* u, const float* envelope, float x, float h, int32_t s, int32_t j0,
                          int32_t j1);

    // ---- Composite clip steps; channels = the block's two arrays ----
    // The part's composite of encoderA and encoderB (4x domain) into
    // encoderA, its quadrature term (single sideband) formed from them.
    void encodeChannels(MaskPart part);
    // The part's clipped composite in encoderA decoded back into encoderA
    // and encoderB (the encoder's filterBand).
    void decodeComposite(MaskPart part);
    void clipComposite(MaskPart part, float* const* channels, const float* envelope, float drive);
    void clipCompositeAtRfRate(MaskPart part, float* const* channels, const float* envelope, float drive);
    void shapeComposite(MaskPart part, float* const* channels, const float* envelope, int32_t kind,
                        float drive, float knee, float t);
    void shapeComposite2x(MaskPart part, bool spectrumOnly, float* const* channels, const float* envelope,
                          int32_t kind, float drive, float knee, float t, uint8_t keepComposite);

    // ---- Half-block seams ----
    void prepareHalfSeams(float* ch1, float* ch2, bool encoderToo);
    void joinHalfSeams(float* ch1, float* ch2, const float* envelope, bool encoderToo, float drive);
    // The envelope the halves of a split step clip against: `source` with
    // each half's outer edge taken from across its inner edge, as
    // prepareHalfSeams does to the channels (kept in splitEnvelope).
    const float* prepareSplitEnvelope(const float* source);
    // The envelope's seam crossfade length (at most half the block), with
    // envelopeSeamTable built for the present seam lengths.
    int32_t envelopeSeam();
    // Starts a split step: the seams of both halves, the first half's mask
    // part, and the channels the worker takes.
    void beginHalves(float* const* channels, bool encoderToo);

    // ---- Clip pass ----
    // One iteration: encode, oversample to 16 fs, clip to the envelope,
    // optionally measure the RF mask and soft-clip where it is exceeded,
    // back to 4 fs, the encoder's band filter, optionally the demodulated
    // peak clip, and back to the block-rate channels.
    void clipPass(MaskPart part, bool spectrumOnly, float* const* channels, const float* envelope,
                  int32_t kind, float drive, float knee, float t, int32_t iteration, int32_t iterationCount,
                  uint8_t limitToMask, uint8_t limitToMaskStrict2, uint8_t keepComposite);
    // The soft-clip table for the pass count K - ap (kept while its key holds).
    void buildSoftClipTable(int32_t k);

    // ---- L-R asymmetry ----
    // With "Allow L-R asymmetry" on (stereo, no single sideband), a
    // quadrature signal Q on the subcarrier's cos 2phi axis, invisible to
    // the receivers' decoders, keeps what the clip puts on that axis, so
    // that the next passes have less to take off the programme. The
    // frame's Q lives in the encoder's asymmetry row, which encode adds to
    // every composite of the frame (these passes', the FM path's and the
    // output's). After each pass's clip, Q is the clipped composite's
    // quadrature part in the 15 kHz band, |Q| bounded by the maximum level
    // times the clip ceiling; each extra step puts the bounded Q in place
    // of that part, clips the composite again at 4x and takes its part
    // anew.
    // Starts the frame's row (bind): cleared and kept, or dropped when the
    // switch is off or the encoder can't carry it.
    void startAsymmetry();
    // The row from the part's clipped composite in encoderA (4x); the
    // ceiling is x times the envelope (16 fs units).
    void refineAsymmetry(MaskPart part, const float* envelope, float x);
    // The part of the row held within level x the 4x ceiling x4 E and in
    // its band; gain is scratch of the row's size.
    void holdAsymmetry(MaskPart part, const float* envelope, float x4, float level, float* row, float* gain);
    // After a split pass: the row faded out at the halves' seams.
    void taperAsymmetrySeams();
    // The ramp of the gain that holds the band-limited row in its bound.
    static constexpr float kAsymmetryRampSeconds = 0.0005f;
    // The soft-clip loop of mask pass r of k = K - ap passes: the target
    // loop before pass y (y = 100 for k <= 3, 4 for k = 5, else
    // max(k / 2, 5)) and always in the legacy mode, then M^-1/4, M^-1/2
    // and 1/M from pass y on.
    static SoftClipVariant softClipVariantOf(int32_t k, int32_t r, bool legacy);

    // ---- FM path ----
    // The block shape and weights, the lane's encoder and its flag that the
    // next process calls take.
    void setFmPath(const FmPathBlock& block, StereoEncoder* encoder, uint8_t encoderFlag)
    {
        fmPath_.block = block;
        fmPath_.encoder = encoder;
        fmPath_.encoderFlag = encoderFlag;
    }
    // The FM path on the context's block: lowers its two planar channels
    // (kChainBlockStride floats apart) where their composite would exceed
    // the RF mask, with the context's work record. Whole block on the
    // calling thread; no worker. Without a work record the block passes.
    void process(const BlockContext& context) noexcept;

    // Reduction factors of count block samples: the fourth root of the
    // excess (at least 1), held forward and backward with a linear release
    // of 5e-5 per sample (a peak g spreads over (g - 1) / 5e-5 samples).
    static void excessToFactors(const float* excess, int32_t count, float* factors);
    // The programme gain of one block that holds the final composite of
    // its finished part at kFmPeakLimit: 1 when it stays under it. The
    // final composite is finalRing (the earlier blocks as the output
    // sums them) plus the block's weighted carriers and its programme
    // times the gain; `gains` the per-sample gains already applied.
    float fmPeakGain(const FmPathBlock& block, const float* carriers, const float* fullCarriers,
                     const float* gains, int32_t p0, int32_t overlap4, int32_t finished4,
                     int32_t length4) const;

    // ---- Per-block values of the pass entries ----
    static constexpr int32_t kOverclipEntries = 22;
    // The overclip factors of a pass count (kept while the count holds).
    void buildOverclipFactors(int32_t passCount);
    // The factor of a main pass; 1.0 for passes beyond the table.
    float overclipFactor(int32_t pass) const;
    // The iteration at which the RF-mask stage starts.
    static int32_t firstMaskIteration(int32_t passCount, int32_t compositeMode);
    // The centred share of the block the mask measures, from the RF-gain
    // curve's span, the quality mode's cap and the settings' limit.
    static float analysisFractionOf(int32_t span, int32_t blockLength, int32_t compositeMode, float limit);
    // Sums of bin magnitudes of two spectra: lowSum = 1 + bins below
    // lowEnd (when lowEnd > 0), highSum += bins highStart .. highEnd - 1.
    // The wide form takes the bins in pairs (its ranges rounded to them).
    static void sumBandMagnitudes(int32_t lowEnd, int32_t highStart, int32_t highEnd, const float* p,
                                  const float* q, float* lowSum, float* highSum);
    static void sumBandMagnitudesWide(int32_t lowEnd, int32_t highStart, int32_t highEnd, const float* p,
                                      const float* q, float* lowSum, float* highSum);
    // The pre-passes' level factor G of the block's two spectra: at least
    // 1, weight x low sum (below 2 kHz) / high sum (5 kHz up).
    float bandLevelFactor(const float* spectrum0, const float* spectrum1, float weight) const;
    // rfGain from the block's RF-gain curve of `points` values: curve point
    // i at the centre of RF samples 16 i .. 16 i + 15, linear between the
    // centres; rebuilt when any curve value, the count or the worker flag
    // changed.
    void buildRfGain(const float* curve, int32_t points, bool worker);
    // The entries' RF-gain curve, one point per block sample: the reciprocal
    // of the main envelope (at most 1 / kRfGainFloor). The block carries the
    // output scaled by that envelope (its overlap window), so the RF
    // measurement sees the composite at the level the output sums it to.
    static constexpr float kRfGainFloor = 0.1f;
    void buildEnvelopeGainCurve(int32_t points);

    // ---- Pass entries (the first lane clipper's composite part) ----
    // The clip parameter block, with its reset values; the owner fills it
    // every block (CompositeClipperStage::bind, mostly from stage 0's own
    // parameters, which both stages share).
    struct ClipParameterTable {
        uint8_t clipChannelsSeparately = 1;  // bands clipped per channel, not as the pair's MPX signal
        float secondBandLevel = 1.0f;
        int32_t stageMode = 0;
        uint8_t spectralLimitFlag = 0;  // 0: the spectral limits keep the DC bin
        uint8_t bandStepOn = 1;
        uint8_t preClipBand = 0;
        float preClipLowHz = 0.0f;
        float preClipHighHz = 59.0f;
        float preClipLevel = 0.1f;
        int32_t preClipPasses = 1;
        uint8_t postClipBand = 0;
        float postClipLowHz = 100.0f;
        float postClipHighHz = 300.0f;
        float postClipLevel = 0.89f;
        int32_t postClipPasses = 1;
        float lowSplitHz = 150.0f;
        float upperLimitHz = 250.0f;
        uint8_t keepLouderBins = 0;
        float highsLevel = 2.0f;
        float bandStepLowHz = 3300.0f;
        float bandStepHighHz = 5500.0f;
        uint8_t oversampleSums = 0;
        uint8_t runClipIterations = 1;
        uint8_t continueAfterBands = 1;
        int32_t softPassCount = 4;
        int32_t bandStepPasses = 3;
        int32_t midPassCount = 3;
        uint8_t driveOn = 0;
        int32_t prePassCount = 3;
        int32_t extraPrePasses = 2;
        int32_t bassSplitStart = 2;
        float rangeStartHz = 80.0f;
        float bandRatioWeight = 4.0f;
        uint8_t imdLegacy = 0;
        float highImdStrength = 1.0f;
        float highImdThreshold = 0.0f;
        float highImdStartHz = 0.0f;
        float midImdStrength = 1.0f;
        float midImdThreshold = 0.0f;
        float midImdStartHz = 0.0f;
        float imdGateFraction = 0.0f;
        uint8_t mainPassOverclip = 1;
        int32_t latePassCount = 4;
        int32_t compositeMode = 0;
        uint8_t partialClipMode = 0;  // the first clip of a pass is partialClip (set by the entries)
    };
    // The block with the members the owner also writes each block and
    // reset leaves alone.
    struct ClipParameters : ClipParameterTable {
        float driveMax = 0.0f;
        uint8_t subtractInput = 0;
        uint8_t restoreLowBand = 0;
        uint8_t preClipSloped = 0;
        uint8_t upperLimitFloorEnabled = 0;
        float upperLimitFloorHz = 0.0f;
        int32_t highsCyclesOn = 0;
        uint8_t highsSplitOn = 0;
        float highsLevelSlope = 0.0f;
        float highsEdgeA0 = 5800.0f;
        float highsEdgeA1 = 5400.0f;
        float highsEdgeB0 = 7000.0f;
        float highsEdgeB1 = 7000.0f;
        float highsEdgeOffset = 0.0f;
        float lastTopBaseHz = 7000.0f;
        float lastTopSlopeHz = 7000.0f;
        int32_t preShapeCount = 3;
        uint8_t bassSplitOn = 0;
        float lowCorrectionFactor = 1.0f;
        float gateFraction = 0.0f;
        uint8_t lowsReclipOn = 0;
        float lowsClipLevel = 1.0f;
        uint8_t blendPass = 0;
        const float* blendWeights = nullptr;
    };

    // The full pass loop over row pair 0 of the two stages; returns the row
    // pair that holds the result.
    int32_t processA(float* work, uint8_t oversampled, int32_t shortFadeLength, int32_t mediumFadeLength,
                     int32_t passCount, float strengthL, float strengthR, int32_t twoXPassCount,
                     int32_t segmentPassLimit, uint8_t limitToMask, uint8_t limitToMaskStrict2,
                     uint8_t noCurveGain, uint8_t encoderFlag);
    // The short pass loop (no pre-shaping, no strengths, no encoder flag).
    int32_t processB(float* work, uint8_t oversampled, int32_t shortFadeLength, int32_t mediumFadeLength,
                     int32_t passCount, int32_t twoXPassCount);
    // The high band of the row pair clamped to the segment envelope of each
    // stage, the rest of the block left as it is.
    void limitBandToEnvelope(int32_t row);
    // The band f1 -> f2 .. f3 -> f4 of two spectra (linear edges; negative:
    // n/2; bins limited to n/2) as signals in out[0], out[1].
    void fftBandFilterPair(const float* spectrum0, const float* spectrum1, float* const* out, float f1,
                           float f2, float f3, float f4);

    // ---- Wrappers: whole block here, or split with the worker ----
    void clipChannelsToEnvelope(float* const* channels, const float* envelope, const float* alternate,
                                bool perChannel, float drive);
    void clipCompositeToCeiling(float* const* channels, const float* envelope);
    void softClipChannelsToEnvelope(float* const* channels, const float* envelope, const float* alternate,
                                    bool perChannel, int32_t kind, float drive, float knee, float t,
                                    uint8_t encoderFlag);
    void clipCompositeOversampled(uint8_t spectrumOnly, float* const* channels, const float* envelope,
                                  int32_t kind, float drive, float knee, float t, uint8_t keepComposite);
    void runClipPass(float* const* channels, const float* envelope, int32_t kind, int32_t iteration,
                     int32_t iterationCount, float drive, float knee, float t, uint8_t limitToMask,
                     uint8_t limitToMaskStrict2);

    // Spectra of both channels limited to their ceilings: forward, limit,
    // inverse (channel 1 on the worker when it is used).
    void limitChannelSpectraFft(float* const* signals, const float* const* ceilings, int32_t binCount,
                                uint8_t keepDc);
    // The same on spectra already transformed, on the calling thread.
    void limitChannelSpectra(float* const* spectra, const float* const* ceilings, int32_t binCount);

    // ---- Band process (the third entry) ----
    // The band-split clipping of the channel pair (the two stages' blocks,
    // in place) with one envelope and one drive for both channels;
    // oversampled selects the 0.95 level of the high band.
    void processC(float* const* block, uint8_t oversampled);
    struct BandRows;
    void bandIterations(BandRows& r);
    float midBandDrive(BandRows& r);
    void highBandPass(BandRows& r, uint8_t oversampled);
    void contributionBlocks(BandRows& r);
    // The low band of both channels clipped on its own in passes and added
    // back; band is a scratch pair.
    void clipBandSeparately(float* const* block, float* const* band, int32_t passes, bool sloped, float lowHz,
                            float highHz, float levelFactor);
    // The high-band cycles of one channel (kept receives the spectrum of
    // the unclipped band).
    void highBandCyclesChannel(float* high, float* kept, ClipStage& stage, uint8_t oversampled);
    // The channel tail: bass intermodulation reduction, bass clamp, band
    // split pass into the block.
    void finishChannel(float* spectrum, int32_t channel, float* block, float* sumScratch, float* contribMid,
                       int32_t count, float* contribUpper, float* contribHigh);

    // Sub-codes of the worker's per-channel halves.
    static constexpr int32_t kClipIterationsChannel1 = 48;
    static constexpr int32_t kLimitChannel1 = 64;
    static constexpr int32_t kAnalyzeChannel1 = 80;
    static constexpr int32_t kFinishChannel1 = 112;
    static constexpr int32_t kHighCyclesChannel1 = 128;

    // Both stages' loadAndAnalyze on their inputs (channel c at c x stride):
    // channel 1 as sub-code 80 with the use-worker flag, else in turn.
    void analyzeChannels(float* out, const float* signal, const float* reference, int32_t stride);
    // The worker's half of the posted step (chain job 41); any other
    // sub-code does nothing.
    void dispatch();

    // What a posted step hands the worker.
    struct HandOff {
        int32_t subCode = 0;
        float* channels[2] = {nullptr, nullptr};
        const float* alternate = nullptr;
        float drive = 0.0f;
        int32_t kind = 0;
        int32_t iteration = 0;
        int32_t iterationCount = 0;
        float knee = 0.0f;
        float t = 0.0f;
        uint8_t limitToMask = 0;
        uint8_t limitToMaskStrict2 = 0;
        uint8_t keepComposite = 0;
        // Spectral clip pass of channel 1.
        int32_t pass = 0;
        int32_t cur = 0;
        int32_t passCount = 0;
        int32_t mediumFadeLength = 0;
        int32_t shortFadeLength = 0;
        int32_t segmentPassLimit = 0;
        uint8_t oversampled = 0;
        float strength = 0.0f;
        uint8_t transformFirst = 0;
        float* row = nullptr;
        uint8_t noCurveGain = 0;
        // Spectral limit and channel tail of channel 1.
        const float* ceiling = nullptr;
        int32_t binCount = 0;
        uint8_t keepDc = 0;
        int32_t count = 0;
    };
    static constexpr int32_t kChannelSpectrumFloats = 16928;

    // Cached ceilings of the four-lane soft-clip loops, two sets.
    struct CeilingCache {
        float ceilings[kCacheFloats];
        float output[kRfFloats];
        int32_t keyStart = -1;
        int32_t keyEnd = -1;
        int32_t keyPart = -1;
        int32_t keyD = -1;
        // The envelope the ceilings were filled from (every value counts).
        float keyEnvelope[kMaxBlock + 32];
    };

private:
    friend class CompositeClipperStage;  // binds the clipper each block
    friend struct ModuleStateAccess<CompositeClipper>;

    // What setFmPath gave the FM path.
    struct FmPathOptions {
        FmPathBlock block;
        StereoEncoder* encoder = nullptr;
        uint8_t encoderFlag = 0;
    } fmPath_;
    // The FM path on its own arguments: the second channel stride floats
    // after the first.
    void processFmPath(const FmPathBlock& block, const FftWorkMemory& memory, float* channels, int32_t stride,
                       StereoEncoder* encoder, uint8_t encoderFlag);

    ClipParameters parameters;

    HandOff handOff;
    ChainJobSlot* jobSlot = nullptr;
    ClipStage* stages[2] = {nullptr, nullptr};
    const float* mainEnvelope = nullptr;
    const float* compositeEnvelope = nullptr;
    // Whether steps split with the worker (the owner's flag, each block).
    uint8_t useWorker = 0;

    alignas(64) float channelSpectrum[2][kChannelSpectrumFloats];
    alignas(64) float inputSpectra[2][kMaxBlock + 32];
    alignas(64) float blockSave[2][kMaxBlock + 32];
    alignas(64) float keepSignal[2][kMaxBlock + 32];

    float overclipFactors[kOverclipEntries];
    int32_t rfGainWorkerKey = -1;
    int32_t rfGainPoints = -1;
    float rfGainKey[kMaxBlock];  // the curve rfGain was built from
    float rfGainCurve[kMaxBlock];

    // ---- Bound per block ----
    const ClipperSettings* settings = nullptr;
    StereoEncoder* encoder = nullptr;
    uint8_t* secondFftBuffer = nullptr;
    int32_t jobCode = 43;

    // ---- Clip pass state ----
    float analysisFraction = 0.9f;
    int32_t maskFirstIteration = 0;
    uint8_t maskWindowByCount = 1;
    uint8_t legacyMask = 0;
    uint8_t stepEncoderFlag = 0;  // encode's option byte in the MPX steps (the entry's encoder flag)
    int32_t maskDensityLevel = 0;
    float driveMemory = 1.0f;
    int32_t cachedPassCount = -1;

    RfSpectrumMask* mask = nullptr;  // owned
    FftWorkMemory maskMemory[2];     // the mask's two FFT work areas
    // The clip stages' cores for the demodulated-peak clip (null: clamp).
    ClipperCore* cores[2] = {nullptr, nullptr};

    // Soft-clip table: (stepDown, stepUp) per level (i - 768 + 0.5) / 256.
    float softClipTable[kTableEntries][2];
    float tableKey[7] = {-1, -1, -1, -1, -1, -1, -1};

    // Cached ceilings of the four-lane soft-clip loops, two sets.
    CeilingCache ceilingCache[2];

    // ---- Work arrays ----
    alignas(64) float encoderA[kEncoderFloats];
    alignas(64) float encoderB[kEncoderFloats];
    alignas(64) float mpxOversampled[kMpxFloats];
    alignas(64) float residue[kRfFloats];
    alignas(64) float rfGain[kRfFloats];
    uint8_t rfGainReset = 1;
    // Set once rfGain holds its start (all 1): it is filled on its first use
    // (on the calling thread, before a pass hands a half to the worker)
    // rather than at construction, so that a clipper that never runs leaves
    // its pages untouched.
    uint8_t rfGainFilled = 0;
    void fillRfGainOnce();
    alignas(64) float maskExcess[2][RfSpectrumMask::kExcessFloats];
    // FM path.
    alignas(64) float compositeRing[kRingFloats];
    int32_t ringPosition = 0;
    alignas(64) float compositeBlock[kEncoderFloats];
    alignas(64) float reductionFactor[kMaxBlock + 16];
    // The final composite as the output stage sums the blocks (weighted,
    // pilot and RDS included), on the positions of compositeRing, and the
    // block's programme gains of the FM path (one per block sample).
    alignas(64) float finalRing[kRingFloats];
    alignas(64) float programmeGain[kMaxBlock + 16];

    // Spectrum scratch per part (0: first half and whole block; 1: second
    // half) with the zero-fill caches of each resampler.
    struct PartScratch {
        alignas(64) float channel[2][kEncoderFloats];
        alignas(64) float composite[kMpxFloats];
        alignas(64) float decimation[kMpxFloats];
        alignas(64) float pilot[2][kEncoderFloats];
        alignas(64) float twice[2 * kEncoderFloats];
        int32_t channelKey[2][2] = {{-1, -1}, {-1, -1}};
        int32_t compositeKey[2] = {-1, -1};
        int32_t twiceKey[2] = {-1, -1};
    };
    PartScratch scratch[2];
    int8_t lastWhole = -1;  // whether the last resampling step was a whole block

    // Seams.
    float envelopeSeamTable[kMaxSeam];
    alignas(64) float splitEnvelope[kMaxBlock + 32];
    int32_t envelopeSeamKey[2] = {-1, -1};
    float seamTable[kMaxSeam];
    int32_t seamKey[2] = {-1, -1};
    float joinTable[2 * kMaxSeam];
    int32_t joinKey[2] = {-1, -1};
    float headBackup[2][kMaxSeam];
    float tailBackup[2][kMaxSeam];
    float encoderHead[kMaxSeam];
    float encoderTail[kMaxSeam];

    // Only on zeroed storage (create): the arrays without an initialiser
    // start at zero from the storage, whose untouched pages are the
    // kernel's zero pages until a block writes them.
    explicit CompositeClipper(const ClipperSettings* settings);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    int32_t partIndex(MaskPart part) const { return part == MaskPart::SecondHalf ? 1 : 0; }
    uint8_t* workOf(MaskPart part) const;
    // A change between whole-block and half steps clears the zero-fill caches.
    void noteWhole(MaskPart part);
    void shapedKernel(float* u, const float* envelope, int32_t kind, float x, float knee, float t, int32_t s,
                      int32_t j0, int32_t j1);
    void twiceUp(MaskPart part, const float* in, float* out);
    void twiceDown(MaskPart part, const float* in, float* out);
    void spanUp(MaskPart part, const float* in, float* out, float* spectrum, int32_t* key, int32_t factor);
    void spanDown(MaskPart part, const float* in, float* out, int32_t factor);
    void seamLengths(int32_t* c, int32_t* d) const;
    // The high-band cycles of the band process (joint form, or per channel
    // with the worker).
    void highBandCycles(float* const* high, uint8_t oversampled);
    // The RF-mask stage of one pass (measure, table, loop).
    void maskStage(MaskPart part, const float* envelope, int32_t iteration, int32_t count, uint8_t strict2);

    // The loop of both entries.
    struct EntryCall {
        float* work = nullptr;
        uint8_t oversampled = 0;
        int32_t shortFadeLength = 0;
        int32_t mediumFadeLength = 0;
        int32_t passCount = 0;
        float strength[2] = {0.0f, 0.0f};
        int32_t twoXPassCount = 0;
        int32_t segmentPassLimit = 0;
        uint8_t limitToMask = 0;
        uint8_t limitToMaskStrict2 = 0;
        uint8_t noCurveGain = 0;
        uint8_t encoderFlag = 0;
        bool entryA = false;
    };
    int32_t runEntry(EntryCall call);
    // The steps of the loop, on the values they share.
    struct EntryRun;
    // A.1 to A.7; the level factor G of the pre-passes.
    float entrySetUp(EntryCall& call, int32_t start);
    void preShapeRuns();
    // One pass; the row pair it leaves its result in.
    int32_t entryPass(EntryRun& run, int32_t pass, int32_t cur);
    // The clip step of a pre-pass (a: its highs cycle position) or of a
    // main pass; true when the spectral pass is to transform first.
    bool prePassStep(EntryRun& run, int32_t pass, int32_t cur, float* const* x, float progress, float* a);
    bool mainPassStep(EntryRun& run, int32_t pass, int32_t cur, float* const* x, float progress);
    void blendWithSavedInput(int32_t cur);
    void prePassCrossfade(int32_t pass, int32_t u, float a, int32_t cur);
    void bassCorrection(int32_t row);
    void lowsReclip(int32_t row, float a);
    int32_t spectralPasses(const EntryCall& call, int32_t pass, int32_t cur, bool transformFirst);
    // The split step protocol: the worker's half posted, then ours.
    void post(int32_t subCode);
    void waitWorker();
};

// The eight soft-clip loops: four variants (target, M^-1/4, M^-1/2, 1/M) in
// a four-lane form and a one-track form.
enum class SoftClipVariant : int32_t { Plain = 0, Quarter = 1, Half = 2, Full = 3 };

struct SoftClipRange {
    float* signal = nullptr;          // mpxOversampled
    const float* envelope = nullptr;  // per block sample; ceiling 4096 E
    float* excess = nullptr;          // per block sample, baseline 0.04
    const float (*table)[2] = nullptr;
    int32_t windowStart = 0;  // multiples of 16
    int32_t end = 0;
    int32_t positionMask = -1;
    int32_t positionBase = 0;
    float stepScale = 2.5f;  // fs / 19,200
    float tableScale = 512.0f;
    MaskPart part = MaskPart::WholeBlock;
    int32_t cacheKey = 0;
    int32_t guard = 0;  // index of the 16 guard samples
};

void softClipLoopLanes(SoftClipVariant variant, const SoftClipRange& range,
                       CompositeClipper::CeilingCache& cache);
void softClipLoopTrack(SoftClipVariant variant, const SoftClipRange& range);

}  // namespace velorin
