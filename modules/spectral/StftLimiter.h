// The stereo look-ahead peak limiter that the AGC, the bass AGC, the limiter
// stage, the pre-emphasis limiter, the RMS-style AGC stage and the level
// history own. It works in the time domain on the framework's overlapping
// blocks: each block is measured in 256-sample segments (from an estimate of
// what the overlap-add will put out there), cut into one frame or into
// half-overlapping sub-frames, and every frame runs one kernel that turns the
// segment energies into a gain state machine, a look-ahead gain ramp and a
// per-sample gain with a raised-cosine crossfade from the previous frame.
//
// Owners write the settings and options (options(), and imports() for the
// row records of another limiter) right before each process() and read the
// gain state, meters and row records (readouts()) afterwards. Samples are interleaved pairs
// (left, right) at the internal scale of +-32768; every per-channel field is
// a pair, left first.
//
// Names of the block entry's values as the level history knows them:
// releaseRate/attackRate = upSpeed/downSpeed, scaledMode = percentScale,
// frameLength = subFrameLength, midSideLimit/midSideAnalysis =
// mpxPowerDetect, crossChannel = matrixMode (crossChannelAmount =
// monoIntoStereoMix, crossChannelMax = monoIntoStereoByMax),
// peakAppliedGain = gainReport, effectiveCeiling = scaledCeiling,
// blockSegmentEnergy = frameEnergy, frameSegment = subFrameEnergy.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"

namespace velorin {

// Frame positions within a block, 256-sample segments of a 4,096 block, and
// the sub-frame length that stands for the whole block.
inline constexpr int32_t kStftLimiterRows = 16;
inline constexpr int32_t kStftLimiterSegments = 16;
inline constexpr int32_t kStftLimiterWholeBlock = 16384;

// The settings and options an owner writes right before each process().
struct StftLimiterOptions {
    float ceiling[2] = {32767.0f, 32767.0f};
    float releaseRate = 0.00015f;
    float attackRate = 0.015f;
    float toleranceDb = 0.0f;
    float ceilingScale[2] = {2.0f, 2.0f};
    uint8_t importFloor = 0;
    uint8_t importCap = 0;
    uint8_t ratioEnable = 0;
    float ratioGain = 100.0f;
    float ratioKnee = 0.0f;
    float levelNormaliser = 0.0f;
    float releaseScale = 1.0f;
    uint8_t slowRelease = 0;
    float slowThreshold = 1.75f;
    float slowRange = 0.75f;
    float linkFactor = 1.0f;
    float channelLink = 1.0f;
    uint8_t linkEnable = 0;
    uint8_t softKnee = 1;
    uint8_t firstSegmentLimit = 0;
    uint8_t scaledMode = 0;
    float releaseGrowth = 0.0f;
    uint8_t stereoLink = 0;
    uint8_t midSideLimit = 0;
    uint8_t midSideAnalysis = 0;
    uint8_t riseLimit = 0;
    uint8_t releaseToTarget = 0;
    int32_t frameLength = kStftLimiterWholeBlock;
    uint8_t crossChannel = 0;
    float crossChannelAmount = 0.1f;
    uint8_t crossChannelMax = 1;
};

// The row records an owner copies in from another limiter before a block,
// and the links to another limiter's segment ratios.
struct StftLimiterImports {
    using SegmentRow = float[kStftLimiterSegments][2];

    float rowFloorState[kStftLimiterRows][2] = {};
    float rowFloorSlowState[kStftLimiterRows][2] = {};
    float rowReferenceGain[kStftLimiterRows][2] = {};
    float rowCapState[kStftLimiterRows][2] = {};
    float rowCapSlowState[kStftLimiterRows][2] = {};
    const SegmentRow* rowLink[kStftLimiterRows] = {};
    float rowLinkGain[kStftLimiterRows][2] = {};
};

// What the limiter writes and its owners read after a block: the gain
// state, the row records and the meters.
struct StftLimiterReadouts {
    float gainState[2] = {1.0f, 1.0f};
    float slowGainState[2] = {1.0f, 1.0f};
    float outputGain[2] = {1.0f, 1.0f};
    float rowGainState[kStftLimiterRows][2] = {};
    float rowSlowGainState[kStftLimiterRows][2] = {};
    float rowOutputGain[kStftLimiterRows][2] = {};
    float rowPeakState[kStftLimiterRows][2] = {};
    float rowPeakSlowState[kStftLimiterRows][2] = {};
    float rowPeakOutput[kStftLimiterRows][2] = {};
    float rowSegmentRatio[kStftLimiterRows][kStftLimiterSegments][2] = {};
    float rowLevelGain[kStftLimiterRows][2] = {};
    float levelRatioMin[2] = {1.0f, 1.0f};
    float levelRatioMinAll[2] = {1.0f, 1.0f};
    float smoothingRatio[2] = {1.0f, 1.0f};
    float appliedGain[2] = {1.0f, 1.0f};
    float levelFactor = 1.0f;
    float peakAppliedGain[2] = {0.0f, 0.0f};
    float levelGainMin[2] = {0.0f, 0.0f};
    int32_t frameCounter = 0;
    float peakOverload[2] = {0.0f, 0.0f};
};

// Whether the segment energies of eight whole segments on one side of the
// overlap take one step (the processor keeps 256-bit registers), else four;
// both give the same bits, but for which payload a segment's sum keeps
// where NaNs of different payloads meet in it. Off for tests; returns
// whether the eight-segment form now runs.
bool useWideSegmentEnergies(bool on);

// The limiter keeps the three records as private bases: its kernels read
// them as its own fields, owners through options(), imports() and
// readouts().
class StftLimiter : public DspModule,
                    private StftLimiterOptions,
                    private StftLimiterImports,
                    private StftLimiterReadouts {
public:
    static constexpr int32_t kRows = kStftLimiterRows;          // frame positions within a block
    static constexpr int32_t kSegments = kStftLimiterSegments;  // 256-sample segments of a 4,096 block
    static constexpr int32_t kSegmentLength = 256;
    static constexpr int32_t kMaxBlock = 4096;
    static constexpr int32_t kHistoryPairs = 4224;
    static constexpr int32_t kFadeFloats = 2080;
    static constexpr int32_t kLevelRing = 8;
    static constexpr int32_t kLevelShift = 5;
    // Strengths below this run the hard kernel (the float nearest 1/998.5).
    static constexpr float kMixThreshold = 0.0010015023f;

    using Pair = float[2];
    using SegmentRow = StftLimiterImports::SegmentRow;

    StftLimiter();
    ~StftLimiter() override;
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // One block of the context's length in pairs (0: the block info's frame
    // length), through its work record. Its reference: the pairs measured;
    // its block: the pairs the gain multiplies (or null); its output: where
    // block x gain goes (or null: the state advances, nothing is written).
    // The mix (setMix) applies: x, the share of unity gain mixed into the
    // gain (hard kernel below kMixThreshold); variant, low byte set picks the
    // reciprocal mix, clear the linear mix. In sub-frame mode block and
    // output must differ.
    void process(const BlockContext& context) noexcept;
    void setMix(float x, int32_t variant)
    {
        mix = x;
        mixVariant = variant;
    }

    // Up to kMaxSideBySide limiters that share nothing, each on its own block
    // of one geometry (the same count and sub-frame length): every one ends
    // as its own process() leaves it (its own mix), but the serial release
    // loops of their frames run side by side when they share the sub-frame
    // length and the kernel. A limiter's destination may be its own
    // detection block, never another's detection or source.
    static constexpr int32_t kMaxSideBySide = 4;
    static void processSideBySide(StftLimiter* const* limiters, int32_t k, const FftWorkMemory& work,
                                  const AnalysisTableSpec& block, const float* const* detection,
                                  const float* const* source, float* const* destination, int32_t count);

    // The block's segment energies (blockSegmentEnergy) without running a
    // kernel: the values process() hands to the kernels, before a sub-frame
    // block's normalisation. Advances the detection history as process() does.
    void measure(const AnalysisTableSpec& block, const float* detection, int32_t count);

    // The three frame kernels (one algorithm; they differ in the knee of the
    // per-sample gain). segments: one energy pair per 256 samples of the frame.
    void limitFrame(int32_t row, const float* source, float* destination, int32_t n, float (*segments)[2]);
    void limitFrameReciprocalKnee(int32_t row, const float* source, float* destination, int32_t n,
                                  float (*segments)[2], float x);
    void limitFrameLinearKnee(int32_t row, const float* source, float* destination, int32_t n,
                              float (*segments)[2], float x);

    // The sub-frame length that takes effect for a block of `count`: 512,
    // 1,024 or 2,048 when it is below the block, else whole-block mode
    // (returned as kWholeBlock); any other stored value is taken as the
    // whole block.
    static constexpr int32_t kWholeBlock = kStftLimiterWholeBlock;
    static int32_t effectiveFrameLength(int32_t frameLength, int32_t count);
    // The ceiling factor of sub-frame mode for a block and frame length.
    static float frameCeilingFactor(int32_t count, int32_t frameLength);

    // The owner's settings and options, written right before each process().
    StftLimiterOptions& options() { return *this; }
    const StftLimiterOptions& options() const { return *this; }
    // The row records copied in from another limiter and the row links.
    StftLimiterImports& imports() { return *this; }
    const StftLimiterImports& imports() const { return *this; }
    // Gain state, row records and meters as the last block left them.
    const StftLimiterReadouts& readouts() const { return *this; }
    // Both channels' gain state and slow gain state at the start-up gain.
    void setStartupGain(float value)
    {
        gainState[0] = gainState[1] = value;
        slowGainState[0] = slowGainState[1] = value;
    }

    // The level-ratio meter (levelRatioMin) starts anew at the next block.
    void rearmLevelRatio() { rearm[0] = 1; }

private:
    friend struct ModuleStateAccess<StftLimiter>;

    float mix = 0.0f;  // setMix
    int32_t mixVariant = 0;

    // ---- Work arrays and per-block values ----
    float blockSegmentEnergy[kSegments][2] = {};
    float frameSegment[kSegments][2] = {};
    float segmentShape[kSegments][2] = {};
    float segmentGainStep[kSegments][2] = {};
    float levelHistory[kLevelRing][2] = {};
    int32_t levelHistoryIndex = 0;
    float frameNorm[kSegments] = {};
    int32_t normCacheLength = -1;
    int32_t normCacheOverlap = -1;
    float releaseProgress[2] = {1.0f, 1.0f};
    float slowReleaseProgress[2] = {1.0f, 1.0f};
    float lastLevel[2] = {0.0f, 0.0f};
    float releaseBoost[2] = {2.0f, 2.0f};
    float slowReleaseBoost[2] = {2.0f, 2.0f};
    float levelShift[kLevelShift][2] = {};
    int32_t boostCountdown[2] = {0, 0};
    float slowMix[2] = {1.0f, 1.0f};
    float slowDecay[2] = {0.0f, 0.0f};
    float riseFloor[2] = {1.0f, 1.0f};
    // Re-arm flags: levelRatioMin, levelGainMin left, levelGainMin right, peakOverload.
    uint8_t rearm[4] = {1, 1, 1, 1};
    float outputScale = 1.0f;
    float outputCap = 1.0f;
    float effectiveCeiling[2] = {32767.0f, 32767.0f};
    float frameRelease = 0.0f;
    float frameAttack = 0.0f;
    float overlapFactor = 0.0f;
    float hysteresis = 1.0f;
    // The block's geometry: overlap O, hop H = L - O, whether more than two
    // blocks overlap, and the analysis window U and its regularised inverse
    // C of the lane's tables (null without tables), which the sub-frame
    // normalisers read.
    int32_t blockOverlap = 0;
    int32_t blockHop = 0;
    uint8_t accumulating = 0;
    const float* analysisWindow = nullptr;
    const float* inverseAnalysisWindow = nullptr;

    int32_t fadeWindowLength = -1;
    alignas(64) float fadeWindow[kFadeFloats] = {};
    // The previous blocks' detection input (or, with more than two
    // overlapping blocks, the running overlap-add of it); zero after reset.
    alignas(64) float analysisBuffer[2 * kHistoryPairs] = {};

    // What a block repeats of the previous one must not advance the limiter
    // twice: the values a sub-frame block saves and restores.
    struct CarryOver {
        float gainState[2], slowGainState[2], outputGain[2];
        float releaseProgress[2], slowReleaseProgress[2], releaseBoost[2], slowReleaseBoost[2];
        float levelShift[kLevelShift][2];
        int32_t boostCountdown[2];
        float slowDecay[2], riseFloor[2];
    };
    void save(CarryOver& c) const;
    void restore(const CarryOver& c);

    // A state's release over a frame: u rises towards its aim and r grows,
    // one serial step per two samples; both channels, or none when no
    // channel releases.
    struct Release {
        bool needed = false;
        int32_t steps = 0;
        float rate = 0.0f;
        float growth = 0.0f;
        float u[2], r[2], progress[2], increment[2], aim[2];
    };
    // The releases given (each needed) side by side, those of one step count
    // together.
    static void runReleases(Release* const* releases, int32_t count);
    void setUpRelease(Release& r, int32_t steps, const float* state, const float* progress,
                      const float* boost, const float* aimState, const float* target) const;
    float releasedState(const Release& r, int ch, float target) const;
    // What one frame carries from one step of the kernel to the next.
    struct Frame;
    // The kernel in steps around the two releases: the measurement, level
    // and main attack up to the main release; the slow state up to its
    // release; the main release's result (true: the slow release is set up
    // again and must run again); the imports, row records, ramps and samples.
    bool frameStart(Frame& f, int32_t row, int32_t n, float (*segments)[2]);
    // The steps of frameStart after the segment magnitudes.
    void frameRatios(Frame& f, float k);
    void frameShape(Frame& f, const float* amplitude);
    void frameLevel(Frame& f, const float* power, float* averaged);
    void frameLevelGains(Frame& f, const float* averaged, bool ratioKneeForm);
    void frameTarget(Frame& f);
    void frameReleaseBoosts(const Frame& f);
    void frameSlowState(Frame& f);
    bool frameMainResult(Frame& f);
    template <class Knee>
    void frameFinish(Frame& f, const float* source, float* destination, float x);
    // The steps of frameFinish up to the samples.
    void frameOutputGain(Frame& f);
    void frameRowRecords(const Frame& f, const float* previous, float* upper);
    void frameLevelRamp(const Frame& f, const float* upper, float* ramp);
    void frameOutputRamp(const Frame& f, const float* previous, float* delta, float* o);
    void updateFadeWindow(int32_t n);
    void afterAttack(Frame& f, int ch, float* progress, float* boost, float before, float after);
    // One frame of each limiter at `row` over pairs [offset, offset + n) of
    // its source and destination (whole-block or sub-frame energies).
    template <class Knee>
    static void runFramesSideBySide(StftLimiter* const* limiters, int32_t k, int32_t row,
                                    const float* const* source, float* const* destination, int32_t offset,
                                    int32_t n, bool subFrames);
    // The frames of a side-by-side block with one kernel, whole or in
    // sub-frames.
    template <class Knee>
    static void framesSideBySide(StftLimiter* const* limiters, int32_t k, const float* const* source,
                                 float* const* destination, int32_t count);
    // The kernel the mix picks (process()), and the block run with it.
    enum Kernel : int32_t { kHard, kReciprocal, kLinear };
    int32_t knee() const;
    void runOwnKnee(const float* source, float* destination, int32_t count, int32_t subFrame);
    // The sub-frame of a block's segment energies from segment `first`
    // (frameSegment), its last segment pulled in.
    void prepareSubFrame(int32_t first, int32_t segments);
    void normaliseSegments(int32_t count);

    void sanitiseGainStates();
    void prepareBlockValues(const AnalysisTableSpec& block, int32_t count);
    void measureFrames(const AnalysisTableSpec& block, const float* detection, int32_t count);
    void computeFrameNorms(int32_t count);

    template <class Knee>
    void runFrame(int32_t row, const float* source, float* destination, int32_t n, float (*segments)[2],
                  float x);
    template <class Knee>
    void runBlock(const float* source, float* destination, int32_t count, int32_t frame, float x);
};

// The context of one limiter block of `count` interleaved pairs in the
// block info's geometry: `detection` measured, `source` (or null) times the
// gain into `destination` (or null). The limiter only reads the source.
inline BlockContext limiterBlock(const FftWorkMemory& work, const AnalysisTableSpec& block,
                                 const float* detection, const float* source, float* destination,
                                 int32_t count)
{
    BlockContext c = blockOf(const_cast<float*>(source), 2, block, &work, nullptr, destination);
    c.interleaved = true;
    c.length = count;
    c.reference = detection;
    return c;
}

}  // namespace velorin
