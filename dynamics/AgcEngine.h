// The AGC and compressor engine: one block of channel-planar audio in, a
// detector signal per channel (weighted, limited, decimated, RMS-smoothed),
// up to nine parallel band gain computations on it (speed variants and extra
// bands), look-ahead smoothing, channel linking, expansion to every sample
// and application with one of the engine's limiters.
//
// An engine reads its settings block (and the detector record it points to)
// at every block and notices every change itself: it keeps byte images of
// both records and of its chain inputs and rebuilds its derived tables only
// when something differs. Chain stages call process; the multiband
// container (a friend) runs its bands' blocks up to four at a time
// (processBlockGroup), or the same block in its steps (beginBlock ..
// endBlock) with channel 1's per-channel steps on its worker thread.
//
// Per block nothing is allocated, locked or logged (an empty scratch pool is
// logged by claim_ss). The source is split by concern: AgcEngineSetup.cpp
// (construction, reset, block set-up), AgcEngineTables.cpp (coefficients and
// curve tables), AgcEngineDetector.cpp, AgcEngineBandGains.cpp,
// AgcEngineSmoothing.cpp (smoothing and linking), AgcEngineApplication.cpp
// (expansion and application) and AgcEngineBlock.cpp; the design-B loops are
// in dynamics/kernels/.
//
// The state is private, in named records (inputs, block geometry, detection
// flags, coefficients, band and channel state, meters, scratch rows, owned
// tables, change detection); the gain-loop templates and their dispatch are
// friends, and tests reach the state through ModuleStateAccess<AgcEngine>
// (tests/dynamics/AgcEngineState.h).
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/AgcEngineSettings.h"
#include "dynamics/kernels/DesignAKeys.h"
#include "dynamics/kernels/KernelKeys.h"

namespace velorin {

struct ScratchPool;

// Slots of a band's state record used by the design-B loops (floats 0..11;
// design A uses floats 10..51 of band 0).
enum BandStateSlot : int32_t {
    kLastStep = 0,            // signed step of the previous position
    kReleaseTemperature = 1,  // release limit
    kReleaseTemperatureSq = 2,
    kAttackTemperature = 3,  // attack limit
    kAttackTemperatureSq = 4,
    kGateLevelAvg = 5,    // smoothed weighted level of the release gate
    kLevelFactor = 6,     // curve table value of the previous position
    kSmoothGain = 7,      // held gain the output is made from
    kSmoothedStep = 8,    // real-RMS cell
    kLastCurvePow = 9,    // gain table value of the previous position
    kReleaseScale = 10,   // release limit: share of the level drop
    kGateDriftRamp = 11,  // weight of the gate pull
    kDesignBSlots = 12,
    kLimiterStateSlot = 52,  // band 0: state of the "Traditional limiter"
};

// The detector's low cut in a CCS spectrum of fftSize points: from the bin
// that holds cutHz down to bin 0, each bin loses a further factor
// min(102.4 / subBlockLength, 0.5); the cut bin keeps part of its level.
void applyLowCut(float* spectrum, int32_t fftSize, float cutHz, float sampleRate, int32_t subBlockLength);

class AgcEngine : public DspModule {
public:
    static constexpr int32_t kBands = 9;
    static constexpr int32_t kChannels = 2;
    static constexpr int32_t kRow = 4224;  // floats per channel row
    static constexpr int32_t kMaxFftSize = 4096;
    static constexpr int32_t kStateFloats = 53;
    static constexpr int32_t kMaxResolution = 512;
    static constexpr int32_t kCurveEntries = 2050;  // entries 0..2049 are read
    static constexpr int32_t kCurveSlots = 2064;
    static constexpr int32_t kKnotSlots = kMaxResolution + 2;
    static constexpr int32_t kMaxRampLength = 1920;
    static constexpr int32_t kRampSlots = kMaxRampLength + kRow;
    static constexpr int32_t kReleaseTableSize = 2048;
    static constexpr int32_t kDecayTableSize = 258;
    static constexpr int32_t kLimitCurveSlots = 514;
    static constexpr int32_t kSideChainBins = kMaxFftSize / 2 + 1;
    static constexpr int32_t kMaxRmsHalfWidth = 2112;
    static constexpr int32_t kHistogramBins = 256;
    static constexpr int32_t kBlockBuffers = 9;      // claimed by prepareBlock
    static constexpr float kUnlimitedSpeed = 49.0f;  // "Max attack/release speed" at or above: unlimited

    // settings must point at the instance's block with a valid subSettings;
    // variant only changes the side-chain equaliser's curve id; a curve
    // resolution above 512 (the multiband container passes 4096) acts as 512.
    // The engine lies on zeroed pages (its tables and histories start at
    // zero without being cleared, and those of an engine that never runs
    // are never touched). Null when the storage can't be had.
    static AlignedPtr<AgcEngine> create(AgcEngineSettings* settings, uint8_t variant,
                                        int32_t curveResolution);
    ~AgcEngine() override;
    // Its tables and histories are the object's own: nothing further to
    // allocate.
    bool prepare(const BlockSpec&) { return true; }
    void reset() override;
    // The deleting destructor for owners that hold the engine by pointer.
    static void destroy(AgcEngine* engine);
    // From the next block on the engine reads `block` (with its detector
    // record) in place of its present settings block; a different block
    // rebuilds everything derived from the settings, the side-chain curve
    // included. The gain state carries on.
    void useSettings(AgcEngineSettings* block);

    // ---- The owner's inputs and readings ----
    // The settings block the engine reads (the owner's record).
    AgcEngineSettings* settingsBlock() const { return settings; }
    // The chain's mode values every engine of the chain takes before a
    // block: the heavy-processing (decimation) level and the first gate-off
    // input.
    void setChainModes(int32_t level, uint8_t gateOff)
    {
        inputs.decimationLevel = level;
        inputs.inGateOff1 = gateOff;
    }
    // The exponent of the settings' chain gain base the threshold is raised
    // by; published as a field the engine's thread may read meanwhile.
    void setGainExponent(float exponent) { publishField(inputs.inGainExponent, exponent); }
    // The AGC page's "Drive" as the chain read it for this block: the
    // detector scale of every band of the AGC's container and of the
    // voice-tracking pre-AGC, which the band's record then does not hold.
    // 0 (the start): the record's own detector scale.
    void setSharedDrive(float drive) { publishField(inputs.inSharedDrive, drive); }
    // The band values the AGC's container takes from its main band for this
    // block, which the band's records then do not hold: the band's target
    // level and AGC type (for the detector record's threshold and kind; 0:
    // the record's own) and the levels of the symmetric gate (for the
    // detector record's gateLevelSymmetric and the settings block's
    // gateFreezeSymmetric; below 0: the record's own). At the start every
    // value is the record's.
    void setSharedTarget(float threshold, int32_t kind);
    void setSharedGate(float level, float freeze);
    // The target, type and gate values `owner` was last handed, as this
    // engine's own: for an engine that runs on the records of owner's band.
    void takeSharedBandValues(const AgcEngine& owner);
    // The band switches the AGC's container sets for this block, which the
    // band's record then does not hold: RMS detection on the whole band
    // whatever the detector record's kind (the container's whole-band
    // types, or a band the engine detects as kind 3), and the adaptive
    // families of the gain loop (off: the two families of the second group
    // of AGC selectors). At the start off and on, as for an engine outside
    // a container.
    void setBandSwitches(bool wholeBandRms, bool families);
    // The trims the multiband container derives for this block from its
    // master controls ("Density", "Hotter", the master attack and release
    // times) and its sudden drop protection, which the band's record then
    // does not hold: of the band's threshold, attack and release times and
    // the release divisor (for the detector record's thresholdTrim,
    // attackTrim, releaseTrim and releaseDivisor; below 0: the record's
    // own). At the start every value is the record's.
    void setMasterTrims(float threshold, float attack, float release, float releaseDivisor);
    // The AGC type the engine detects with: the shared type, else the
    // detector record's kind.
    int32_t detectorKind(const AgcEngineSubSettings& sub) const
    {
        const int32_t kind = readField(inputs.inSharedKind);
        return kind != 0 ? kind : readField(sub.kind);
    }
    // The scales of the attack-side (threshold) and release-side (limit)
    // levels.
    void setLevelScales(float attack, float release)
    {
        inputs.inAttackScale = attack;
        inputs.inReleaseScale = release;
    }
    // The extra input: the second engine of a pair on one settings block.
    void setExtraInput(bool on) { inputs.inExtraOn = on ? 1 : 0; }
    // The gains of the last block, channel c's row (kRow floats).
    const float* gainRow(int32_t c) const { return tables.gainArrays + c * kRow; }
    // The gain a channel's meter shows and the least gain applied to it.
    float meterGain(int32_t c) const { return meters.reportedGain[c]; }
    float leastAppliedGain(int32_t c) const { return meters.minAppliedGain[c]; }
    // An owner that applies the gains itself reports them here.
    void reportGains(int32_t c, float shown, float leastApplied)
    {
        meters.reportedGain[c] = shown;
        meters.minAppliedGain[c] = leastApplied;
    }
    // The container's band coupling: each engine publishes its low-level
    // factor at the commit position and takes the least factor of the
    // container's engines (per channel) for its next block.
    float publishedLowLevelFactor(int32_t c) const { return lowLevelFactor[c]; }
    void setBandCoupling(const float (&coupling)[kChannels])
    {
        for (int32_t c = 0; c < kChannels; ++c) bandCoupling[c] = coupling[c];
    }
    // An owner's multiplier of the release for the blocks that follow: one
    // value per sample of the block (0 holds the release, 1 leaves it), the
    // same for both channels, kept by the owner until the block has run;
    // the band loops take it as their side input. Null (the start): none.
    void setReleaseMultiplier(const float* row) { inputs.inReleaseRow = row; }

    // ---- Block set-up (AgcEngineSetup.cpp, AgcEngineTables.cpp) ----
    // work points at two FFT work-memory records (channel 0, channel 1).
    void prepareBlock(const FftWorkMemory* work, const BlockInfo& info);
    void buildWeighting(const BlockInfo* info, float exponent);
    void setWeightExponent(const BlockInfo* info, float exponent);
    // The nine set-up buffers (and, in processBlock, bands 2..8) were had.
    bool scratchReady() const;
    void releaseScratch();
    // Bands 2..8 of a block (false: none claimed).
    bool claimBandBuffers();
    void releaseBandBuffers();
    void smoothChannel(int32_t channel);

    // ---- Detector (AgcEngineDetector.cpp) ----
    // The three steps below in turn.
    void filterBands(float* input, float* output, int32_t channel);
    // The band bookkeeping ahead of the detector (writes values the channels
    // share), the detector signal (the channel's own rows only) and the
    // low-level boost and meters after it (shares values again).
    void trackBandThresholds(int32_t channel);
    void detectLevels(float* input, float* output, int32_t channel);
    void lowLevelBoost(float* output, int32_t channel);

    // ---- Band gains (AgcEngineBandGains.cpp, dynamics/kernels/) ----
    void computeBandGains(const float* levels, float* aux, int32_t channel, const float* sideInput,
                          int32_t start, float speed, int32_t end);
    // Both channels: the same as computeBandGains for channel 0 and then 1,
    // with the two channels' loops run side by side.
    void computeBandGainsPair(const float* levels, float* aux, const float* sideInput, int32_t start,
                              float speed, int32_t end);
    void runKernelsA(const float* levels, int32_t channel, const float* side, int32_t start, int32_t last);
    // The passes over the bands of one channel after the band loop: the
    // minimum over the speed variants, the extra-band composite and the
    // limit-curve pass.
    void combineBands(const float* levels, int32_t channel, int32_t start, int32_t end);
    // The three extra bands' level, composite and the limit-curve pass.
    void extraBandLevel(const float* levels, float* aux, int32_t channel, int32_t start, int32_t end);
    void extraComposite(int32_t channel, int32_t a, int32_t b);
    void limitPass(const float* levels, int32_t channel, int32_t start, int32_t end);
    template <ExpMode E, AttackMode A>
    void runKernelsB(const float* levels, int32_t channel, const float* side, int32_t a, int32_t b,
                     float speed, int32_t band, int32_t index);
    template <ExpMode E, AttackMode A>
    void runKernelsBPair(const float* levels, const float* side, int32_t a, int32_t b, float speed,
                         int32_t band, int32_t index);
    template <ExpMode E, AttackMode A>
    static bool runKernelsBEngines(AgcEngine* const* engines, const float* const* levels,
                                   const float* const* sides, int32_t count, int32_t a, int32_t b,
                                   float speed, int32_t band, int32_t index);
    // The band loop and its passes for one or both channels.
    void bandGains(const float* levels, float* aux, const int32_t* channels, int32_t count,
                   const float* sideInput, int32_t start, float speed, int32_t end);
    // computeBandGainsPair of two to four engines (no side input, the whole
    // block), their loops as one stream where each runs one band with the
    // same member on the same positions: the results of the calls one after
    // the other. False, with nothing done, when they cannot run together.
    static bool bandGainsTogether(AgcEngine* const* engines, int32_t count);

    // ---- Smoothing and linking (AgcEngineSmoothing.cpp) ----
    void lookaheadSmooth(int32_t channel);
    void lookaheadSmoothBuffer(int32_t channel, int32_t buffer);
    void movingAverage(const float* source, float* destination, int32_t channel, int32_t w);
    // Lengths of the smoothing, in gain values: per channel (n), the moving
    // average's half width (w) and the look-ahead (a).
    struct SmoothingLengths {
        int32_t n;
        int32_t w;
        int32_t a;
    };
    SmoothingLengths smoothingLengths() const;
    // Smoothing and look-ahead of one channel of source into destination.
    void smoothInto(const float* source, float* destination, int32_t channel);
    void linkChannelGains(float* gains, int32_t channelCount, uint32_t linkCentreGains, bool fullRate);

    // ---- Expansion and application (AgcEngineApplication.cpp) ----
    void expandGains(float* gains, int32_t n);
    void expandGainsIfEnabled(float* gains, int32_t n);
    // The application of one channel and its histogram entry.
    void applyGains(float* audio, int32_t channel, bool mirrorToNext, bool metersOnly);
    // The application without the histogram entry; returns the centre gain
    // that entry takes.
    float applyChannelGains(float* audio, int32_t channel, bool mirrorToNext, bool metersOnly);
    // One dithered histogram entry of a centre gain (the dither sequence
    // follows the order of the entries).
    void histogramEntry(int32_t channel, bool mirrorToNext, float centre);
    // The output gain factor of the application.
    float outputGain() const;
    void resetGainHistograms();

    // ---- Block entry (AgcEngineBlock.cpp) ----
    // One block: the context's planar block and channels, its work record
    // (the channel-0 record), block info and traversal. Without block info,
    // usable geometry or scratch buffers the block is skipped and the audio
    // stays as it came.
    void process(const BlockContext& context) noexcept
    {
        running.lastBlockRan = context.info && processBlock(context.work, *context.info, context.block,
                                                            context.channels, context.traversal);
    }
    // Whether the last process call ran its block (false: skipped).
    bool lastBlockRan() const { return running.lastBlockRan; }

    // The detection mode of a block and its family flags.
    struct SetupModes {
        int32_t mode = 0;     // effective detection type (9 when forced)
        bool forced = false;  // whole-band symmetrical RMS detection
        bool rmsFamily = false;
        bool meanFamily = false;
        bool peakType = false;
        bool notPlainPeak = false;
        bool symDetect = false;
        bool rmsWindowOn = false;
        bool rmsSizeZero = true;
        int32_t modeClass = 0;  // outside 0..2 for every type but 8, 9, 10 and forced
        int32_t rmsSize = 0;
        int32_t shift = 0;  // decimation shift 0..4
    };
    // levelShift: the owner's decimation level mapped to a shift (0..4).
    static SetupModes deriveModes(const AgcEngineSettings& s, const AgcEngineSubSettings& sub, bool forced,
                                  int32_t levelShift);

    // Level weights of the side-chain detector at frequency f (Hz).
    static float lowFrequencyWeight(float f);
    static float highFrequencyWeight(float f);

    // Steps of the set-up that run only when something changed.
    void updateDerivedState(const BlockInfo& info);
    void computeCoefficients(const SetupModes& m);
    // The named steps of computeCoefficients, in their order, and the values
    // they hand on: the engine-wide terms and those of one band.
    struct CoefficientTerms;
    struct BandTerms;
    void ratioAndThreshold(CoefficientTerms& cf);
    void curveExponents(CoefficientTerms& cf);
    void extraBandLevels(const CoefficientTerms& cf);
    void kneeAndSlowdown(CoefficientTerms& cf);
    void buildGainCurve(const CoefficientTerms& cf);
    void buildLimitRamp(const CoefficientTerms& cf);
    void copyModeValues(const SetupModes& m, CoefficientTerms& cf);
    void computeLevels(const SetupModes& m, CoefficientTerms& cf);
    void computeSpeedLimits(const SetupModes& m, const CoefficientTerms& cf);
    void computeGate(CoefficientTerms& cf);
    void releaseShareAndInitialGain(const SetupModes& m, CoefficientTerms& cf);
    void countBands(CoefficientTerms& cf);
    void computeGateDrift(CoefficientTerms& cf);
    void computeBandCoefficients(const SetupModes& m, CoefficientTerms& cf);
    void bandTimes(int32_t t, const CoefficientTerms& cf, BandTerms& bt);
    void bandWindowAndRelease(int32_t t, const SetupModes& m, const CoefficientTerms& cf, BandTerms& bt);
    void bandShapeFactors(int32_t t, const SetupModes& m, BandTerms& bt);
    void bandHold(int32_t t, const SetupModes& m, const CoefficientTerms& cf, BandTerms& bt);
    void bandRates(int32_t t, const SetupModes& m, const CoefficientTerms& cf, BandTerms& bt);
    void buildLimiterTable(const SetupModes& m, const CoefficientTerms& cf);
    void adaptiveLoopValues(const CoefficientTerms& cf);
    void quietReleaseValues();
    void thresholdStopPosition(const CoefficientTerms& cf);

    // Values the design-A loops read (the adaptive options).
    struct KernelBlock {
        float dynamicReleaseSpeedup = 0.0f;
        float denseBoostMinus1 = 0.0f;
        int32_t windowShapeClass = 0;
        uint8_t windowShapeOdd = 0;
        float softGateLevel = 0.0f;
        uint8_t dynGateSlowOn = 0;
        float dynGateFreezeLevel = 0.0f;
        float dynGateSlowLevel = 0.0f;
        uint8_t gateOn = 0;
        float gateLow = 0.0f;
        float gateHigh = 0.0f;
        float lowLevelLow = 0.0f;
        float lowLevelHigh = 0.0f;
        float lowLevelBoost = 1.0f;
        float gateDriftTarget = 0.0f;
        float thresholdStopPos = 0.0f;
        uint8_t vavazadoruvoOn = 0;
        float vavazadoruvoOffset = 0.0f;
        float vavazadoruvoOffsetSq = 0.0f;
        float vavazadoruvoAttackBase = 0.0f;
        float vavazadoruvoAttack = 0.0f;
        float transitionRate = 0.0f;
        float fastNewSongMix = 0.0f;
        float exponentialRelease = 0.0f;
        uint8_t progressiveRelease = 0;
        float denseBoostSq = 0.0f;
        float levelAdjustCoef = 0.0f;
        float transitionAvgCoef[4] = {};
        float steadinessRise = 0.0f;
        float slowDecay = 0.0f, dipRise = 0.0f, dipAvgCoef = 0.0f, ratioDecay = 0.0f, ratioAvgCoef = 0.0f;
        float windowCenterBase = 0.0f;
        float windowCenterCut = 0.0f;
        uint8_t gateAnyOn = 0;
    };

    // Design-A per-channel values (kept across calls, not part of the state
    // record; reset leaves them alone).
    struct DesignAChannel {
        int32_t slowCounter = 15;        // full-rate samples since the last slow update
        float dipMin = 1.0f;             // least window-adjusted requirement since then
        float dipBoost = 1.0f;           // attack boost from the dip statistics
        float attackWindowSlope = 1.0f;  // window slope of attack steps
    };

private:
    template <KeyA K, class Math>
    friend struct BandGainKernelA;
    template <KeyB K, class Math>
    friend struct BandGainKernelB;
    friend ReleaseMode releaseModeOf(const AgcEngine& e);
    friend int32_t dispatchSlot(const AgcEngine& e, int32_t band, int32_t index, float speed);
    friend ChoiceA designAChoice(const AgcEngine& e);
    friend void designAUnityMember(AgcEngine& e, const float* levels, int32_t channel, const float* side,
                                   int32_t start, int32_t last);
    friend struct ModuleStateAccess<AgcEngine>;

    // ---- Identity ----
    AgcEngineSettings* settings = nullptr;
    uint8_t variant = 0;
    int32_t curveResolution = kMaxResolution;
    float curveResolutionF = static_cast<float>(kMaxResolution);
    float weightExponent = -1.0f;
    uint8_t gainInitPending = 1;

    // ---- Chain inputs, set through the owner's operations before a block ----
    struct ChainInputs {
        float inGainExponent = 0.0f;
        float inSharedDrive = 0.0f;
        float inSharedThreshold = 0.0f;    // 0: the detector record's threshold
        int32_t inSharedKind = 0;          // 0: the detector record's kind
        float inSharedGateLevel = -1.0f;   // below 0: the detector record's gateLevelSymmetric
        float inSharedGateFreeze = -1.0f;  // below 0: the settings block's gateFreezeSymmetric
        uint8_t inWholeBandRms = 0;        // the container's whole-band switch
        uint8_t inFamilies = 1;            // the container's family switch
        // The multiband container's trims of the detector record's values
        // (below 0: the record's thresholdTrim, attackTrim, releaseTrim and
        // releaseDivisor).
        float inThresholdTrim = -1.0f;
        float inAttackTrim = -1.0f;
        float inReleaseTrim = -1.0f;
        float inReleaseDivisor = -1.0f;
        float inAttackScale = 1.0f;
        float inReleaseScale = 1.0f;
        float inLevelOffset = 0.0f;
        uint8_t inExtraOn = 0;
        float inSymmetricScale = 1.0f;
        uint8_t inGateOff1 = 0;
        uint8_t inGateOff2 = 0;
        int32_t decimationLevel = 0;
        float lowCutHz = 0.0f;                 // detector low cut, 0 = off
        uint8_t forceSidechainCurve = 0;       // next rebuild recomputes the equaliser curve
        float limiterMixNext[kChannels] = {};  // the multiband container's limiter blend
        const float* inReleaseRow = nullptr;   // the owner's release multiplier, or null
    } inputs;

    // ---- Block context (prepareBlock) ----
    struct BlockGeometry {
        const float* clipShapeTable = nullptr;       // weight of the block's tail positions
        const float* synthesisWindow = nullptr;      // weights the signal entering the overlap sum
        const float* overlapOutputWindow = nullptr;  // weights the overlap sum (overlap-add mode)
        const float* tailWindow = nullptr;           // weights the tail (plain mode)
        const float* levelTable = nullptr;           // per-sample level weight of the block
        const float* peakWeight = nullptr;           // limiter weights: peakWeight = 1 / peakWeightInverse
        const float* peakWeightInverse = nullptr;
        float blockLevelRef[2] = {1.0f, 1.0f};  // RMS of levelTable over the block and its second half
        int32_t blockLength = 14272;            // the block's length (-1: none prepared yet)
        int32_t overlap = 0;
        uint8_t overlapFlag = 0;
        ScratchPool* scratchPool = nullptr;
        int32_t commitPos = 0;
    } geometry;

    // ---- Flags and detection mode (prepareBlock) ----
    struct DetectionFlags {
        uint8_t needsFullUpdate = 1;
        uint8_t forceSymRms = 0;
        int32_t adaptivePeakMode = 0;
        uint8_t vavazadoruvoPeakMode = 0;
        uint8_t limiterActive = 0;
        int32_t detectionMode = 0;
        uint8_t rmsFamily = 0;
        uint8_t symDetect = 0;
        uint8_t rmsWindowOn = 0;
        int32_t modeClass = 0;
        int32_t rmsSize = 0;
        uint8_t rmsSizeZero = 1;
        uint8_t sideChainPresent = 0;
        float thresholdLevel = 8192.0f;
    } detect;

    // ---- Decimation ----
    struct Decimation {
        const float* levelInput = nullptr;
        uint8_t decimated = 0;
        int32_t decimation = 1;
        int32_t decimationShift = 0;
        float decimationScale = 1.0f;
    } decimator;

    // ---- Coefficients, per band (detector slot) ----
    struct BandCoefficients {
        float bandThreshold[kBands] = {};
        float kneeStartSq[kBands] = {};
        float thresholdScaled[kBands] = {};
        float thresholdTimesN[kBands] = {};
        float windowRatio[kBands] = {};
        float windowRatioInv[kBands] = {};
        float attackRate[kBands] = {};
        float attackRateShaped[kBands] = {};
        float attackRateShapedInv[kBands] = {};
        float attackDecay[kBands] = {};
        float expReleaseLevel[kBands] = {};
        float releaseRateShaped[kBands] = {};
        float releaseDecay[kBands] = {};
        float releaseRate[kBands] = {};
        float gateCoef[kBands] = {};
        float releaseCompCoef[kBands] = {};
        float relativeReleaseCoef[kBands] = {};
        float holdCoef[kBands] = {};
        float releaseWeightRise[kBands] = {};
        float gateDriftScale[kBands] = {};
        float bandLevelFactors[kBands] = {};
        float bandReleaseRatio[kBands] = {};
        // Working copies made at every block; the detector may change them.
        float attackRateWork[kBands] = {};
        float holdCoefWork[kBands] = {};
        float releaseWeightRiseWork[kBands] = {};
    } bandCoef;

    // ---- Coefficients, engine-wide ----
    struct EngineCoefficients {
        float exceedAttack = 0.0f, exceedRelease = 0.0f;
        float attackRise = 0.0f, attackRiseSq = 0.0f;
        float releaseRise = 0.0f, releaseRiseSq = 0.0f;
        float feedbackAmount = 0.0f;
        float attackSpeedFactor = 0.0f;   // attack limit per position
        float releaseSpeedFactor = 0.0f;  // release limit per position
        int32_t releaseOptionCopy = 0;    // bit 0: depth-scaled release; bit 1: curve-scaled release limit
        float peakModeFactor = 1.0f;
        float attackStartFactor = 0.0f;
        float peakPair[2] = {};  // release cut, momentum cut
        float gateFreezeLevel = 0.0f;
        float gateRangeInv = 1.0f;
        float releaseLinearShare = 1.0f;
        float limitLevelAbs = 0.0f;
        float windowRate = 0.0f;
        float windowGrow = 1.0f;
        float windowShrink = 1.0f;
        float releaseCompFactor = 0.0f;
        float stopLevel = 1.25f;
        float limitLevelRel = 0.0f;
        int32_t bandCount = 1;
        int32_t extraBands = 0;
        uint8_t extraBandsFlag = 0;
        float extraLevels[4] = {};
        float extraOptionCopy = 0.0f;
        float extraGain = 1.0f;
        float slowdownAbove = 1.0f;
        int32_t limitTypeCopy = 0;
        float curveExponent = 0.0f;
        float gateDriftMaxStep = 0.0f;
        float gateDriftSpeed = 0.0f;
        float gateDriftRampRise = 0.0f;
        uint8_t gateRatesActive = 0;
        uint8_t symmetricRelease = 0;
        uint8_t dynamicSpeedOn = 0;
        float lastBandLevel = 0.0f;
        float kneeSpan = 0.0f;
        float thresholdGain = 1.0f;
        float chainGain = 1.0f;         // output gain factor (thresholdGain)
        float limiterReference = 0.0f;  // level the "Traditional limiter" offset is relative to
        float gateFloorReset = 0.0f;
        float gateFloorRise = 0.0f;
    } coef;

    KernelBlock kernel;  // the design-A loops' adaptive options

    // ---- Band and gain state ----
    struct BandState {
        float committedState[kBands][kChannels][kStateFloats];  // at the commit position
        float endState[kBands][kChannels][kStateFloats];        // at the end of the last call
        float gainState[kBands][kChannels] = {};                // envelope at the commit position
        float gainStateEnd[kBands][kChannels] = {};             // envelope at the end of the last call
        float unityFactor[kBands][kChannels] = {};              // side input x gate at the commit position
        float lastBandThreshold[kBands][kChannels] = {};
        uint8_t bandWasActive[kBands][kChannels] = {};
        int32_t loopCounter = 1;
        float loopState[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    } bandState;

    // Design-A per-channel values and the container's band coupling (the
    // minimum low-level factor of its engines; 0 outside a container).
    DesignAChannel designA[kChannels];
    float bandCoupling[kChannels] = {};
    // Design-A values at the commit position, read by the container and the
    // meter update (the reader sets a restart byte after taking a value).
    RelaxedValue<float> lowLevelFactor[kChannels];
    RelaxedValue<float> meterGateMin[kChannels];
    RelaxedValue<uint8_t> meterGateRestart[kChannels];
    RelaxedValue<float> meterTrackMin[kChannels];
    RelaxedValue<uint8_t> meterTrackRestart[kChannels];
    RelaxedValue<float> meterTrackFloor[kChannels];
    RelaxedValue<float> meterOverloadMax[kChannels];
    RelaxedValue<uint8_t> meterOverloadRestart[kChannels];

    // ---- Per-channel detector and limiter state ----
    struct ChannelState {
        float overlapBuffer[kChannels][kRow];
        int32_t overlapHop[kChannels] = {-1, -1};
        RelaxedValue<float> meterLowLevelMax[kChannels];
        RelaxedValue<float> meterLowCoupledMax[kChannels];
        RelaxedValue<uint8_t> meterLowLevelRestart[kChannels];
        float limiterMix[kChannels] = {};
        uint8_t useAltGains[kChannels] = {};
        uint8_t limiterGainsSet[kChannels] = {};
        float extraBlend[kChannels][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
        float extraMidRatio[kChannels] = {1.0f, 1.0f};
        float limitMidRatio[kChannels] = {1.0f, 1.0f};
        float limitTrack[kChannels][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
        float centreGain[kChannels] = {1.0f, 1.0f};
    } channelState;

    // ---- Meters and histograms (read by the meter update without a lock) ----
    struct Meters {
        float stageGainTotal = 1.0f;
        float reportedGain[kChannels] = {1.0f, 1.0f};
        float minAppliedGain[kChannels] = {1.0f, 1.0f};
        float heldMinGain[kChannels] = {1.0f, 1.0f};
        uint8_t heldMinReset[kChannels] = {};
        uint64_t histogramCount[kChannels][kHistogramBins];
        uint64_t histogramTotal[kChannels] = {};
        int32_t medianUpdateCounter[kChannels] = {};
        float medianGain[kChannels] = {};
        uint32_t histogramSeed = 0;
    } meters;

    // ---- Scratch buffers of the block (2 x 4224 floats each, channel c at c x 4224) ----
    struct ScratchRows {
        float* detectorBuffer = nullptr;
        float* limiterGains = nullptr;
        float* auxLevels = nullptr;
        float* limiterGainsSmoothed = nullptr;
        float* altGains = nullptr;
        float* secondGains = nullptr;
        float* spareBuffer = nullptr;
        float* bandGainBuffers[kBands] = {};
    } scratch;

    // ---- The running block of beginBlock .. endBlock ----
    struct RunningBlock {
        float* blockAudio = nullptr;
        int32_t blockChannels = 0;
        uint8_t* blockOrderFlag = nullptr;
        uint8_t blockOrder = 0;
        bool blockMidSide = false;
        float blockSideFactor = 1.0f;
        float histogramGain[kChannels] = {};
        bool lastBlockRan = false;  // the last process call's block ran
        // The owner's release multiplier at the positions the band loops
        // read it (null: none), their side input for the block.
        const float* releaseSide = nullptr;
    } running;

    // ---- Tables ----
    struct Tables {
        float gainArrays[kChannels * kRow];
        float blockWeighting[kRow];
        float rmsWindow[2 * kMaxRmsHalfWidth + 1];
        float rmsWindowNorm[kRow];
        // These three and limitRampLength start at zero from the storage (no
        // initialiser: a store would touch their table pages at construction).
        uint8_t rmsWindowActive;
        int32_t rmsHalfWidth;
        float rmsWindowLength;
        float sidechainEqCurve[kSideChainBins];
        float sidechainWeights[kSideChainBins];
        float weightingTable[kRow];
        float decimatedLevels[kRow];
        float curveTable[kCurveSlots];
        float curvePowTable[kCurveSlots];
        float curveKnots[kKnotSlots];
        float curveExponents[kKnotSlots];
        float limitRamp[kRampSlots];
        float limitRampQuad[kRampSlots];
        int32_t limitRampLength;
        float limitCurve[kLimitCurveSlots];
        // Step rows of the symmetrical cells: 2048 entries and a copy of the
        // last one, so that the interpolation at entry 2047 stays in the row.
        float bandReleaseTable[kBands][kReleaseTableSize + 1];
        float expReleaseTable[kBands][kDecayTableSize];
    } tables;

    // ---- Change detection and caches (-1: nothing built yet) ----
    // Byte images of the settings block up to windowCenterSpeed and of the
    // detector record up to window, compared with memcmp at every block.
    uint8_t settingsImage[sizeof(AgcEngineSettings)];
    uint8_t subSettingsImage[sizeof(AgcEngineSubSettings)];
    struct InputCopies {
        float gainExponent = 0.0f;
        float sharedDrive = 0.0f;
        // The band values the block detects with (shared, else the
        // records'): a shared value that equals the record's changes nothing.
        float threshold = 0.0f;
        int32_t kind = 0;
        float gateLevel = 0.0f;
        float gateFreeze = 0.0f;
        // The container's band switches: a change rebuilds, as any change
        // of the settings block's bytes does.
        uint8_t wholeBandRms = 0;
        uint8_t families = 1;
        // The trims the block runs with (the container's, else the
        // record's): a change rebuilds, as it did while the container
        // wrote them into the record.
        float thresholdTrim = 1.0f;
        float attackTrim = 1.0f;
        float releaseTrim = 1.0f;
        float releaseDivisor = 1.0f;
        float symmetricScale = 1.0f;
        float attackScale = 1.0f;
        float releaseScale = 1.0f;
        float levelOffset = 0.0f;
        uint8_t extraOn = 0;
        uint8_t gateOff1 = 0;
        uint8_t gateOff2 = 0;
        int32_t decimationLevel = 0;
        bool sameBitsAs(const InputCopies& other) const;
    } inputCopies;
    InputCopies currentInputs() const;
    // The detector scale of this block: the shared drive when the chain
    // gives one, else the record's.
    float detectorScale(const AgcEngineSubSettings& sub) const
    {
        const float drive = readField(inputs.inSharedDrive);
        return drive > 0.0f ? drive : sub.levelScale;
    }
    // The target level and the symmetric gate's levels of this block: the
    // shared values when the container gives them, else the records'.
    float detectorThreshold(const AgcEngineSubSettings& sub) const
    {
        const float threshold = readField(inputs.inSharedThreshold);
        return threshold > 0.0f ? threshold : sub.threshold;
    }
    // The trims of this block: the container's when it gives them, else
    // the detector record's.
    static float trimOr(float handed, float own) { return handed >= 0.0f ? handed : own; }
    float thresholdTrimOf(const AgcEngineSubSettings& sub) const
    {
        return trimOr(readField(inputs.inThresholdTrim), sub.thresholdTrim);
    }
    float attackTrimOf(const AgcEngineSubSettings& sub) const
    {
        return trimOr(readField(inputs.inAttackTrim), sub.attackTrim);
    }
    float releaseTrimOf(const AgcEngineSubSettings& sub) const
    {
        return trimOr(readField(inputs.inReleaseTrim), sub.releaseTrim);
    }
    float releaseDivisorOf(const AgcEngineSubSettings& sub) const
    {
        return trimOr(readField(inputs.inReleaseDivisor), sub.releaseDivisor);
    }
    float symmetricGateLevel(const AgcEngineSubSettings& sub) const
    {
        const float level = readField(inputs.inSharedGateLevel);
        return level >= 0.0f ? level : sub.gateLevelSymmetric;
    }
    float symmetricGateFreeze(const AgcEngineSettings& s) const
    {
        const float freeze = readField(inputs.inSharedGateFreeze);
        return freeze >= 0.0f ? freeze : s.gateFreezeSymmetric;
    }
    struct SideChainKey {
        float sampleRate = -1.0f;
        int8_t head = -1, bass = -1, eq = -1;
        int32_t counter1 = -1, counter2 = -1;
        int32_t fftSize = -1;
        ParametricEq::SlotKey curve;  // the inputs sidechainEqCurve was made for
    } sideChainKey;
    float decimatedKeyLast = -1.0f;
    int32_t decimatedKeyShift = -1;
    int32_t weightingKeyLength = -1, weightingKeyOverlap = -1, weightingKeyShift = -1;
    uint8_t weightingChanged = 0;
    int32_t rmsCachedHalfWidth = -1;
    float curveCache[8] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    int32_t rampCacheLength = -1, rampCacheFftSize = -1;
    float releaseSpeedCache[3] = {-1.0f, -1.0f, -1.0f};  // speed, branch, rmsFamily
    int32_t bandTotalCache = -1;
    float limitCurveCache[3] = {-1.0f, -1.0f, -1.0f};
    float decayTableKey[kBands] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    float releaseTableKey[kBands][6];
    float kneeFactor = 1.0f;  // k of the gain curve
    // The step row each band's loops read: its own row of bandReleaseTable
    // once the set-up has built it, before that a shared row of ones.
    const float* bandReleaseRows[kBands] = {};

private:
    // Only on zeroed storage (create): the members without an initialiser
    // start at zero from the storage.
    AgcEngine(AgcEngineSettings* settings, uint8_t variant, int32_t curveResolution);
    // reset() but for the weighting table.
    void resetState();
    // The multiband container runs its bands' blocks in groups and in steps.
    friend class MultibandDynamics;
    // ---- Block runs (AgcEngineBlock.cpp) ----
    // False when the block was skipped (no usable geometry, no scratch
    // buffers): the audio is then as it came.
    bool processBlock(const FftWorkMemory* work, const BlockInfo& info, float* audio, int32_t channels,
                      uint8_t* orderFlag);
    // processBlock of two engines on their own blocks (the same work
    // records, block info and channel count), with the results of the two
    // calls one after the other: when the lane's pool holds the buffers of
    // both, both blocks are set up and detected first and their band loops
    // run as one stream (bandGainsTogether), then each block is finished.
    static void processBlockPair(AgcEngine& a, AgcEngine& b, const FftWorkMemory* work, const BlockInfo& info,
                                 float* audioA, float* audioB, int32_t channels, uint8_t* orderA,
                                 uint8_t* orderB);
    // The same for one to four engines (audio[n] and orders[n] engine n's),
    // with the results of the calls one after the other: their band loops
    // in the eight lanes of one stream where three or four run together.
    static void processBlockGroup(AgcEngine* const* engines, float* const* audio, uint8_t* const* orders,
                                  int32_t count, const FftWorkMemory* work, const BlockInfo& info,
                                  int32_t channels);
    // The same block in steps, for an owner that runs the two channels on
    // two threads: beginBlock (false: skipped, nothing else runs), then
    // detectChannel per channel, afterDetection, channelGains per channel,
    // linkGains, applyChannel per channel and endBlock. The calls of one
    // per-channel step may run for the two channels at the same time; the
    // others run alone, in this order. The output equals processBlock's.
    bool beginBlock(const FftWorkMemory* work, const BlockInfo& info, float* audio, int32_t channels,
                    uint8_t* orderFlag);
    void detectChannel(int32_t channel);
    void afterDetection();
    void channelGains(int32_t channel);
    void linkGains();
    void applyChannel(int32_t channel);
    void endBlock();

    // processBlock's three parts: set-up and detection (false: skipped),
    // the band gains and smoothing, and linking, application and the end.
    bool blockFront(const FftWorkMemory* work, const BlockInfo& info, float* audio, int32_t channels,
                    uint8_t* orderFlag);
    void blockGains();
    void smoothChannelPair();
    // a.smoothChannelPair() then b.smoothChannelPair() where each smooths
    // one source (no limiter rows, no second gain path) of one length and
    // width, all rows apart: the four channel rows' moving averages side by
    // side. False, with nothing done, otherwise.
    static bool smoothChannelPairsTogether(AgcEngine& a, AgcEngine& b);
    void blockBack();
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);
};

}  // namespace velorin
