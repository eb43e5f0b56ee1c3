// One channel's clipping stage of the advanced clipper. run() loads and
// analyses the block against its reference (ceiling rows of the block, of
// short frames and of 1024-point frames), optionally runs the bass
// protection process and the pre-limiter, then clips the block in closing
// passes that alternate time-domain clips against the block's ceiling
// envelope with per-bin spectral limits, and writes the output with its level
// ratio. Blocks of one channel run on different lanes with different stage
// objects; the clip history they share is a StageSharedBuffer, ordered by
// the chain's progress table.
//
// All block-sized arrays are members (the stage is built once, off the audio
// path); the clipper points the per-block scratch slices at its lane's
// scratch buffers before every run.
#pragma once

#include <cstdint>

#include "clipping/ClipBlock.h"
#include "clipping/ClipperCore.h"
#include "clipping/StageSharedBuffer.h"

namespace velorin {

constexpr int32_t kFloorTableBins = ClipperCore::kMaxBlock / 2 + 16;
constexpr int32_t kFloorTables = 3;

// The band floors' bin pass values that depend on the call's bin range,
// rate, ramp step and mode only (not on the row): each bin's place in
// its band (position / width), its band, ramp and cap share, made
// once for each such set (three sets: block, medium and short rows).
struct FloorBinTable {
    int32_t first = -1;
    int32_t last = -1;
    int32_t firstWidth = 0;
    int32_t k12 = 0;
    uint32_t spanBits = 0;
    uint32_t rampStepBits = 0;
    bool mode0 = false;
    alignas(64) float place[kFloorTableBins];
    alignas(64) float ramp[kFloorTableBins];
    alignas(64) float capShare[kFloorTableBins];
    alignas(64) int32_t band[kFloorTableBins];
};

class ClipStage : public ClipperCore {
public:
    static constexpr int32_t kRowFloats = 4 * kMaxBlock + 32;  // a block, its 4x expansion and room
    static constexpr int32_t kBlockFloats = kMaxBlock + 8;     // a block or its spectrum (N + 2) and room
    static constexpr int32_t kBins = kMaxBlock / 2 + 16;
    static constexpr int32_t kShortRows = 64;
    static constexpr int32_t kMediumRows = 22;
    static constexpr int32_t kHarmonicFloor = 3 * kMaxBlock;
    static constexpr int32_t kMaxWindows = kMaxBlock / 25 + 4;
    static constexpr int32_t kLevelHistogram = 1025;
    static constexpr int32_t kSubBlocks = 16;
    static constexpr int32_t kScratchSlices = 24;

    // The scratch slices of the lane's pool the clipper hands in per block
    // (kScratchSlices of 4,224 floats).
    enum Slice : int32_t {
        kInputCopy,
        kBandCopyA,
        kBandCopyB,
        kSubBandSource,
        kSubBandWork,
        kSubBandSum,
        kPassInput,
        kPassLowCheck,
        kLowClipResult,
        kBandSpectrumFull,
        kBandSpectrumLow,
        kBandSpectrumMid,
        kHfMagnitudes,
        kPrePassSpectrum,
        kSavedSignal,
        kBlendWeights,
        kContribHigh,
        kContribMid,
        kLowScratch,
        kClipScratch,
        kLowSegment,
        kMidSegment,
        kFrameBuffer,
        kLowBandBeforeClip,
    };

    explicit ClipStage(StageSharedBuffers shared);
    ~ClipStage() override = default;

    // Presets the arrays that do not start at zero and the bookkeeping, then
    // reset(). The stage must lie on zeroed storage (the clipper builds it so).
    void initState();
    // The short rows that frames of frameSize samples at a hop of at least
    // half a frame can reach in the largest block: 31 for 256, 63 for 128.
    static constexpr int32_t shortRowsFor(int32_t frameSize)
    {
        if (frameSize < 2) return kShortRows;
        const int32_t rows = (kMaxBlock - frameSize) / (frameSize / 2) + 1;
        return rows < 1 ? 1 : (rows > kShortRows ? kShortRows : rows);
    }
    // Before the stage's first run: the block ceiling and the medium rows a
    // block can reach at -1 ("no ceiling"), the upper-band ceiling and the
    // curve gains at 1. Every time: the short rows that frames of frameSize
    // can reach and no block has reached yet at -1. The clipper calls it
    // with the block's frame sizes before the stage runs; after the first
    // block of a frame size it does nothing.
    void prepareCeilings(int32_t frameSize);
    void reset() override;

    // Points the per-block scratch slices at the given buffers (null: none).
    void bindScratch(float* const* slices);
    bool scratchBound() const { return inputCopy != nullptr; }

    // ---- The driver ----
    // spectrumBuffer: 4,224 floats of the caller's; signal, reference and
    // output: N samples. 1 when the pre-limiter made the final output.
    int32_t run(float* spectrumBuffer, const float* signal, const float* reference, float* output,
                uint8_t oversampled);
    void applyWorkGain(int32_t shortFadeLength, int32_t mediumFadeLength);

    // The bins of the driver's closing passes (low-pass fade width w, the
    // low-clip crossfade a .. b) and of the pre-limiter's bands (fade-out
    // k1 .. k2 of its high band, fade-in below k3 of its mid band).
    struct DriverBins {
        int32_t w = 0;
        int32_t a = 0;
        int32_t b = 0;
        int32_t k1 = 0;
        int32_t k2 = 0;
        int32_t k3 = 0;
    };
    DriverBins driverBins() const;

    // ---- Loading and analysis ----
    void loadAndAnalyze(float* out, const float* signal, const float* reference, int32_t* mediumFadeLength,
                        int32_t* shortFadeLength, int32_t* passCount, int32_t* secondaryPassCount,
                        float* referenceEnergy);
    void buildWeightTable(float* table, int32_t size, float high) const;
    void applyBandFloor(int32_t firstBandBin, int32_t bins, float* row, float strength);
    void applyBandFloorNarrow(int32_t firstBandBin, int32_t bins, int32_t radius, float* row, float rampStep,
                              float strength);
    // For testing: false makes the band floors' bin pass count its bands and
    // ramp and take its quotients and roots bin by bin again, true returns
    // to the tables (FloorBinTable); the result is the setting.
    static bool useFloorBinTables(bool on);

    // ---- Main process and its parts ----
    // spectrumReady: inputSpectrum holds block's transform already.
    int32_t process(float* inputSpectrum, float* block, uint8_t oversampled, bool spectrumReady = false);
    void clipIterations(const float* spectrum, float lowBandOffset);
    float statisticsBandPower(const float* spectrum, int32_t m, int32_t count);
    float subBlockClipLevel(float power, int32_t m, int32_t count);
    void bassAsymmetry(const float* spectrum, float power, float level, float* clipLevel, float* ceiling);
    bool lowBandPreclip(float level, int32_t hold, bool history);
    float lowBandEnvelopes(float clipLevel, float ceiling, int32_t m, int32_t count, bool history);
    // spectrum: block's transform, or null.
    void clipBandSeparately(float* block, float* band, int32_t passCount, float level, int32_t firstTap,
                            int32_t secondTap, float lowHz, float highHz, int32_t finalTap, bool sloped,
                            const float* spectrum = nullptr);
    // spectrum: x's transform (N + 2 floats).
    void buildLowBandEnvelope(const float* x, const float* spectrum, float* work, float* out, float level,
                              float energy);
    void bandSplitPass(float* work, float* output, float* bassBand);
    void clipLowBand(float* x, float* band, int32_t passCount, float fLow, float fHigh, float level,
                     bool useRampBand);
    void clampBassToEnvelope(float* spectrum, const float* a, const float* b, float* q, const float* s);
    void clampToSegmentEnvelope(float* q) const;

    // ---- Clip passes ----
    int32_t clipPasses(float* spectrumBuffer, uint8_t oversampling, int32_t shortFadeLength,
                       int32_t mediumFadeLength, int32_t passes, float blend, int32_t twoXPassCount,
                       int32_t segmentPassLimit, uint8_t noCurveGain);
    struct ClipPassState;
    bool clipStep(ClipPassState& st, float* cur, int32_t p, bool main, float g, float depth, bool big,
                  float phi);
    void clipStepPlain(ClipPassState& st, float* cur, int32_t p, bool main, float g, float depth, bool big,
                       float phi);
    void clipStepOversampled(ClipPassState& st, float* cur, int32_t p, bool main, float g, float depth,
                             bool big, float phi);
    void softClipScheme(ClipPassState& st, float* cur, bool main, float level, float softness);
    float rampPassGain(int32_t p, int32_t k, float ratio, float& a, bool& bassSteps) const;
    float prePassRatio(int32_t k);
    void lowPassInBandScratch(float* x, float f3, float f4);
    void rampBassSplit(float* cur, float* spectrumBuffer);
    void rampLowsReclip(float* cur, float a);
    void rampCrossfade(float* cur, bool last, float a, int32_t rampIndex);
    void blendWithSavedSignal(float* cur);
    void clipMidBandToSegments(float* cur, float* spectrumBuffer);
    void spectrumCrossfade(const float* src, float* dst, float fLow, float fHigh) const;
    // spectrumCrossfade, then every value of dst (bins 0 .. n/2) times
    // scale, in one pass (the same products); src and dst lie apart.
    void spectrumCrossfadeScaled(const float* src, float* dst, float fLow, float fHigh, float scale) const;
    void spectrumCrossfadeRange(float* src, float* dst, bool copyBack, float fLow, float fHigh,
                                float fRangeLow, float fRangeHigh) const;

    // ---- Band recombination of the pre-limiter ----
    void recombineBands(float* full, float* low, float* mid, float* input, int32_t m, float level);
    void recombineBandsSegmented(float* work, int32_t order, int32_t m, int32_t n, int32_t fade, float level,
                                 const float* full, const float* low, const float* mid, const float* input,
                                 float* result, const float* window);
    // The analysis's short frames kept for the segments: frame f's windowed
    // samples (size values) and the spectrum the forward of that order made
    // of them (size + 2), for frames of up to kKeptFrameSize values; a
    // segment of the same order whose windowed samples are a kept frame's
    // bit for bit takes its spectrum. keepShortFrame(-1, ...) forgets them.
    // For testing: useKeptShortFrames(false) makes every segment transform.
    static constexpr int32_t kKeptFrameSize = 256;
    void keepShortFrame(int32_t f, int32_t order, const float* samples, const float* spectrum);
    static void useKeptShortFrames(bool on);
    // For testing: useRecombineGroups(false) makes the recombination's last
    // step (each bin's band and the peak rows) go bin by bin again.
    static void useRecombineGroups(bool on);

    // ---- Frame limits of the clipper's STFT steps ----
    // signal through the frames' ceilings, the block limit to the
    // reference's spectrum and the frames again (work row 1 between). With
    // buildCeilings the ceilings come from the frames of referenceSamples
    // and the reference's spectrum is written to reference first; else
    // reference holds it (with referenceReady it holds it already and only
    // the ceilings are built). True when the call leaves no value of work
    // row 1 that it read before writing (the row is not read, or the frames
    // write it whole): the row's content before the call did not matter.
    bool limitToFrameCeilings(float* frameBuffer, int32_t frameOrder, int32_t frameSize, int32_t fadeLength,
                              float* signal, const float* referenceSamples, float* reference,
                              bool buildCeilings, bool referenceReady = false);

    // ---- Steps of the composite route ----
    void lowBandGainPass(float a, float b);
    void frameEnergyPass(int32_t n, const float* a, float* b);
    void spectralCeilingPass(float* p1Spectrum, const float* aSpectrum, int32_t n) const;

    // The flag the stage sets when its bin statistics are new (the display
    // clears it).
    uint8_t* newDataFlag() { return &binStatsUpdated; }

private:
    friend class AdvancedClipper;
    friend class CompositeClipper;
    friend class CompositeClipperStage;
    friend struct ModuleStateAccess<ClipStage>;

    // ---- Per block, set by the clipper ----
    StageSharedBuffers sharedPair;
    StageSharedBuffer* shared = nullptr;  // the selected member of the pair
    ProgressLink progress;
    const float* windowA = nullptr;  // block context tables
    const float* windowB = nullptr;
    const float* sampleWeight = nullptr;
    const float* curveValues = nullptr;       // the owner's equaliser curve (gain - 1 per bin)
    const float* emphasisResponse = nullptr;  // the composite route's emphasis response
    ClipTapObserver* tapObserver = nullptr;
    int32_t tapLane = 0;

    // ---- Results read back by the clipper ----
    float outputLevelRatio = 1.0f;
    float finalLevel = 1.0f;
    float finalLevelWithRelief = 0.0f;
    float minimumReading = 2.0f;  // the third reading of the statistics
    int32_t blockCount = 0;
    int32_t mediumFadeLength = 0;
    int32_t shortFadeLength = 0;
    int32_t passCount = 0;
    int32_t secondaryPassCount = 0;
    float referenceEnergy = 1.0f;
    float workGain[3] = {1.0f, 1.0f, 1.0f};
    float driveMemory = 1.0f;
    float bassPeaks[2] = {1.0f, 1.0f};
    uint8_t blockSumMode = 0;
    uint8_t binStatsUpdated = 0;
    uint8_t compositeAlternate = 0;
    uint8_t ceilingsPreset = 0;  // prepareCeilings has run once

    // ---- Block-sized arrays ----
    alignas(64) float blockRow[kRowFloats];
    alignas(64) float altRow[kRowFloats];
    alignas(64) float blockReference[kBlockFloats];
    alignas(64) float workBand[kBlockFloats];
    alignas(64) float secondBand[kBlockFloats];
    alignas(64) float thirdBand[kBlockFloats];
    alignas(64) float fourthBand[kRowFloats];
    alignas(64) float sumScratch[kRowFloats];
    alignas(64) float contribUpper[kRowFloats];
    alignas(64) float clipWorkRow[kRowFloats];
    alignas(64) float passScratch[kBlockFloats];
    alignas(64) float scratch[kBlockFloats];
    alignas(64) float lowBandReference[kBlockFloats];
    alignas(64) float correction[kBlockFloats];
    alignas(64) float adaptedEnvelope[kBlockFloats];
    alignas(64) float upperLimitEnvelope[kBlockFloats];
    alignas(64) float levelLimitEnvelope[kBlockFloats];
    alignas(64) float bandScratchArray[kBlockFloats];
    alignas(64) float bandInputSpectrum[kBlockFloats];
    alignas(64) float ceilingBlockArray[2 * kBins];
    alignas(64) float upperBandCeilingArray[kBins];
    alignas(64) uint8_t bandMaskArray[kBins];
    alignas(64) float ceilingShortArray[kShortRows * kShortRowFloats];
    // Frame f's kept samples at f * kKeptFrameFloats, its spectrum after
    // them (kept frames 0 .. keptShortFrames - 1, of keptShortOrder).
    static constexpr int32_t kKeptFrameFloats = kKeptFrameSize + 320;
    alignas(64) float keptShortArray[kShortRows * kKeptFrameFloats];
    int32_t keptShortFrames = 0;
    int32_t keptShortOrder = -1;
    alignas(64) float ceilingMediumArray[kMediumRows * kMediumRowFloats];
    alignas(64) float shortWindowArray[256];
    alignas(64) float mediumWindowArray[1024];
    alignas(64) float stageWindow[kMaxBlock];
    alignas(64) float frameWindow[256];
    alignas(64) float weightsBlock[kBins];
    alignas(64) float weightsShort[kBins];
    alignas(64) float weightsMedium[kBins];
    alignas(64) float curveGainBlock[kBins];
    alignas(64) float curveGainShort[kBins];
    alignas(64) float curveGainMedium[kBins];
    alignas(64) float tonalRatio[kBins];
    alignas(64) float harmonicFloor[kHarmonicFloor];
    alignas(64) float frameMagnitude[kBins];
    alignas(64) float blockMagnitude[kBins];  // |X_k| of the block's spectrum in the analysis
    alignas(64) float bandLevelSelect[kBins];
    alignas(64) float binPeakInput[kBins];
    alignas(64) float binPeakReduction[kBins];
    // The band recombination's magnitudes of the input's and of one band's
    // bins 0 .. m / 2.
    alignas(64) float recombineInputMagnitude[kBins];
    alignas(64) float recombineBandMagnitude[kBins];
    alignas(64) float lowBandSpectrum[kBlockFloats];  // the low band's transform of the clip iterations
    float bandFloors[128];
    int32_t floorHistogram[33];
    FloorBinTable floorTables[kFloorTables];
    int32_t nextFloorTable = 0;
    float windowLevelA[kMaxWindows];
    float windowLevelB[kMaxWindows];
    float segmentRatios[kMaxWindows];
    float segmentAllowance[kMaxWindows];
    float segmentGains[kMaxWindows];
    int32_t levelHistogram[kLevelHistogram];
    float subBlockWeight[kSubBlocks];
    float subBlockEnergy[kSubBlocks];

    // ---- Scratch slices (per block) ----
    float* inputCopy = nullptr;
    // The split's low part before its clip passes: the upper limit after them
    // filters only what the passes added.
    float* lowBandBeforeClip = nullptr;
    float* bandCopyA = nullptr;
    float* bandCopyB = nullptr;
    float* subBandSource = nullptr;
    float* subBandWork = nullptr;
    float* subBandSum = nullptr;
    float* passInput = nullptr;
    float* passLowCheck = nullptr;
    float* lowClipResult = nullptr;
    float* bandSpectrumFull = nullptr;
    float* bandSpectrumLow = nullptr;
    float* bandSpectrumMid = nullptr;
    float* prePassSpectrum = nullptr;
    float* savedSignal = nullptr;
    float* blendWeights = nullptr;
    float* contribHigh = nullptr;
    float* contribMid = nullptr;
    float* lowScratch = nullptr;
    float* clipScratch = nullptr;
    float* lowSegment = nullptr;
    float* midSegment = nullptr;
    float* frameBuffer = nullptr;

    // Cached inputs of the window and weight builds.
    struct AnalysisCache {
        int32_t shortSize = -1;
        int32_t shortFade = -1;
        int32_t windowOrder = -1;
        int32_t mediumFade = -1;
        int32_t blockSize = -1;
        float weights[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        uint8_t highBoostEnable = 0;
        uint8_t shortEnabled = 0;
        uint8_t valid = 0;
    };
    struct CurveState {
        uint8_t active = 0;
        int32_t blockSize = -1;
        float sensitivity = -1.0f;
    };
    // Per-block values of the analysis that the frame ceilings reuse.
    struct AnalysisMix {
        float ap = 1.0f;
        float al = 1.0f;
        float bT = 1.0f;
    };

    void tap(int32_t step, const float* samples);
    // spectrumReady: spectrumBuffer holds the transform of blockSignal.
    void preLimiter(float* spectrumBuffer, bool spectrumReady);
    void lightPreClip(float* spectrumBuffer, bool spectrumReady);
    void closingPasses(float* spectrumBuffer, uint8_t oversampled, float* lambda);
    void closingLowPass(float* x, int32_t b, int32_t w, float s);
    void writeOutput(const float* row, float* output);
    void midHighBandStage(float* inputSpectrum, float* block, uint8_t oversampled, bool* stopped);
    float midBandDrive();
    void highBandStage(float* inputSpectrum, uint8_t oversampled, float lo, float hi, float f);
    void midHighContributions(uint8_t oversampled);
    void highBandCycles(uint8_t oversampled);
    void clampOversampled(float* x, float level);
    void clampBand(float* x, float level, uint8_t oversampled, bool fourTimes);
    void bassIntermodulation(float* spectrum, float* block);
    void highsSubBandPasses();
    // The per-segment rows of the high sub-band passes.
    struct SubBandRows {
        float* shortfall;
        float* reference;
        float* bandEnergy;
        float* referenceEnergy;
    };
    void subBandShortfall(const float* b, const float* ref, bool measureReference, SubBandRows& rows);
    int32_t spreadShortfall(const float* shortfall, const float* b, float g, bool last);
    void lowPassInPlace(float* x, float f3, float f4);
    // The steps of loadAndAnalyze, in its order.
    void loadBlock(const float* signal, const float* reference, float* energy);
    void blockCounts(int32_t* mediumFade, int32_t* shortFade, int32_t* passes, int32_t* secondaryPasses);
    void refreshAnalysisTables(int32_t shortFade, int32_t mediumFade, bool shortEnabled);
    void refreshCurveGains();
    // The magnitude row of the block spectrum x.
    void blockMagnitudes(const float* x);
    // al and bT of the mix from the flatness of x; the flatness term fc the
    // mix terms take.
    float decayMix(const float* x, AnalysisMix* mix);
    void blockCeiling(const AnalysisMix& mix, float c6);
    // Without the masking: the block ceiling four bins a step as far as
    // whole steps reach; the first bin left.
    int32_t unmaskedCeilingGroups(const AnalysisMix& mix, float c6);
    void frameCeilings(const AnalysisMix& mix);
    void shortFrameRows(const AnalysisMix& mix);
    void mediumFrameRows(const AnalysisMix& mix);
    void octaveSpread(float* row, int32_t size, int32_t top) const;
    // The spread in two parts for the frames of one size: the ramp of bins
    // 2 .. top (kOctaveRampFloats floats at most), then each frame's spread
    // with it.
    static constexpr int32_t kOctaveRampFloats = kMaxBlock / 2 + 8;
    void octaveRamp(int32_t size, int32_t top, float* ramp) const;
    void octaveSpread(float* row, int32_t top, const float* ramp) const;
    void spreadImages(float magnitude, int32_t k, int32_t limit);
    void updateHistory(EnvelopeHistory& history, const float* values, int32_t n);
    void heldEnvelope(const EnvelopeHistory& history, int32_t hold, float* held, int32_t n) const;
    bool pushBlockLevel(float level, int32_t n);
    float bassOnsetRelief(const float* lowBand, int32_t hold, int32_t n);

    AnalysisCache cache_;
    CurveState curve_;
};

}  // namespace velorin
