// The short-time-Fourier engine behind three features that put back spectral
// content the input lacks: the highs generator (chain workers 70, 71, 72),
// the spectral hole filler of the delossifier (lane worker 75) and the bass
// exciter for 2nd and 3rd harmonics (lane worker 120). The variant bytes of
// the settings block choose the feature.
//
// Per block: the geometry follows the block record, the derived tables
// (segment tables, shape kernels, source bins, harmonic curves, peak kernel)
// are rebuilt when their key changed, a noise calibration runs after every
// geometry change, five scratch buffers are claimed and the channel work
// runs once per channel, channel 1 on the lane's channel thread when asked.
// New content comes from full-wave rectification of band-limited copies of
// the input, corrected by the calibration curves, refined frame by frame
// against the input and subtracted from the input (or output alone).
//
// Every array a channel writes is that channel's own; the tables shared by
// the channels are rebuilt by `process` before the channels start.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "core/ZeroedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/SettingsFieldRows.h"
#include "modules/spectral/SpectralWorkerSettings.h"
#include "modules/spectral/SpectrumHistoryRing.h"

namespace velorin {

class ProgressTable;
struct ChainJobSlot;

// How the three features differ, one row per feature.
enum class SpectralFeature : int32_t { Highs = 0, HoleFiller = 1, BassExciter = 2 };
enum class SpectralRefinement : uint8_t { EnvelopeLimit, HoleFill, None };

struct SpectralVariant {
    int32_t segmentHop;        // hop of the 1,024-sample segments in a frame
    int32_t segmentPositions;  // segments in a 4,096-point frame
    bool rootSegmentWindow;    // the segment window is the square root of the fade window
    bool overlapNorm;          // the hole filler's synthesis normalisation
    SpectralRefinement refinement;
    bool kernelMix;      // the 2nd harmonic mixes with the kernel's edges (else linear fades)
    bool thirdHarmonic;  // a 3rd-harmonic signal can be made
    bool usesRing;       // publishes frames to a spectrum history ring
};

inline constexpr SpectralVariant kSpectralVariants[3] = {
    {512, 7, true, false, SpectralRefinement::EnvelopeLimit, false, false, true},  // highs
    {256, 13, false, true, SpectralRefinement::HoleFill, false, false, true},      // hole filler
    {512, 7, true, false, SpectralRefinement::None, true, true, false},            // bass exciter
};

inline SpectralFeature featureOf(const SpectralWorkerSettings& s)
{
    return s.variantA ? SpectralFeature::HoleFiller
                      : (s.variantB ? SpectralFeature::BassExciter : SpectralFeature::Highs);
}

// The fields a call reads of its settings block, with the ranges it holds
// them in (non-finite floats take the factory value).
std::span<const FieldRow<SpectralWorkerSettings>> spectralWorkerFieldRows();

// One block call of the worker.
struct SpectralCall {
    const FftWorkMemory* workMemory[2] = {};  // the lane's two records, one per channel
    float* channelWork = nullptr;             // 4,224 floats per channel
    ChainJobSlot* jobSlot = nullptr;          // the lane's slot of its channel 1 thread, or null
    const BlockInfo* block = nullptr;
    const float* input = nullptr;  // 4,224 floats per channel
    float* output = nullptr;
    float* output2 = nullptr;
    bool differenceOutput = false;  // output the generated content only
    int32_t channels = 2;
    uint8_t* orderToggle = nullptr;  // alternates the inline channel order
    bool calibrationPass = false;    // the calibration's own call
    bool liveCall = true;            // clear in the calibration's call
    ProgressTable* chain = nullptr;  // ordering point of the hole filler's refinement
    int32_t lane = -1;
    int32_t progressValue = -1;
};

// A span of the bins a band mixes into, with its weights.
struct SpectralMixSpan {
    enum Kind { Rise, Flat, Fall, Table } kind;
    int32_t base;  // Rise: (j - base) / length; Fall: 1 - that; Table: table[j - base]
    int32_t length;
    const float* table;
};

class SpectralWorker : public DspModule {
public:
    static constexpr int32_t kStride = 4224;  // floats per channel of the block arrays
    static constexpr int32_t kMaxOrder = 12;
    static constexpr int32_t kMaxSize = 1 << kMaxOrder;
    static constexpr int32_t kSegment = 1024;
    static constexpr int32_t kSegmentBins = 512;
    static constexpr int32_t kMaxHops = 13;
    static constexpr int32_t kBandFloats = 16896;  // 4N + 2 floats for N = 4,096, and room
    static constexpr int32_t kKernelFloats = 6368;
    static constexpr int32_t kPeakKernelHalf = 68;
    static constexpr int32_t kCurveBins = 2064;
    static constexpr int32_t kScratchBuffers = 5;
    static constexpr float kNoLimitHz = 1000000.0f;

    SpectralWorker(SpectralWorkerSettings* settings, int32_t id, SpectrumHistoryRing* ring);
    // The same on zeroed storage, whose rows that start at zero are left to
    // untouched pages (a worker a run never calls costs little); null when
    // the storage can't be had.
    static AlignedPtr<SpectralWorker> create(SpectralWorkerSettings* settings, int32_t id,
                                             SpectrumHistoryRing* ring);

    // Per-call values back to their construction values; keeps the tables,
    // the caches and the calibration.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // One block of one or two channels: the context's block (planar, read)
    // into its output (or in place without one), its work and second work
    // records per channel, its scratch rows as the channel work area (4,224
    // floats per channel), its worker slot, block info, traversal toggle
    // and the progress ordering point; the output and history choices of
    // setCallOutput.
    void process(const BlockContext& context) noexcept;

    // The channel work of one channel of the current block (the channel
    // thread runs it for channel 1).
    void work(int32_t channel);

    // One calibration step: shaped noise through the worker, sums of the
    // spectra, and the correction curves once enough steps are in.
    void calibrate(const SpectralCall& call);

    // Band-limits a packed half spectrum of halfSize + 1 pairs: zero below
    // a, rise from a to b, fall from start to end, zero from end up.
    void bandShape(float* spectrum, int32_t a, int32_t b, int32_t start, int32_t end) const;

    // Frame operations of the refinement (a bins; spectra in packed form).
    void limitToEnvelope(const float* x, float* y, int32_t a, float* limit, float* boost, int32_t channel);
    void fillSpectralHoles(const float* a, float* b, int32_t n, float* limit, const float* boost, float knee,
                           float score, float* weights, int32_t channel, int32_t* cutoff);
    // The steps of fillSpectralHoles after the limit curve.
    void holeLimitGains(float* b, int32_t n, const float* limit, const float* boost, float scale, int32_t ch,
                        bool wide);
    void holeSpreadGains(float* b, int32_t n, int32_t m, float u, int32_t ch, bool wide);
    void holeHeadroomGains(float* b, int32_t n, float level, int32_t ch, bool wide);
    void holeWeights(float* weights, int32_t n, float t, int32_t ch, bool wide);
    void holeTop(float* b, int32_t n, float t, int32_t ch, int32_t* cutoff);
    void stftPass(float* buffers, const float* analysis, const float* toShape, float* out, int32_t channel,
                  int32_t pass);
    void refineGenerated(int32_t channel);
    // Multiplies a packed spectrum by the harmonic's curve (and the peak
    // filter's mix when it is on), then every value by `scale`; harmonic 0
    // is the 2nd, 1 the 3rd.
    void shapeHarmonicSpectrum(float* spectrum, int32_t harmonic, float* scratch, float scale);

    // The feature's row and the effective geometry (read by tests and callers).
    // Bins between band positions of the band loop.
    int32_t bandHop() const;
    const SpectralVariant& variant() const { return kSpectralVariants[static_cast<int32_t>(feature)]; }

    // The chain's values of the next call: whether channel 1 runs on the
    // channel thread, the upper limit, the delossifier's cutoff and the
    // speech measure.
    void setCallInputs(bool channelThread, float upperLimit, float delossifierCutoff, float speech)
    {
        useChannelThread = channelThread;
        upperLimitHz = upperLimit;
        delossifierCutoffHz = delossifierCutoff;
        speechMeasure = speech;
    }
    // The next calls' output and history: difference outputs what the
    // worker removes instead of what it keeps; live clear for a call outside
    // the chain's stream, which records nothing in the histories the lanes
    // share. Reset: the kept output, live.
    void setCallOutput(bool difference, bool live)
    {
        differenceOutput = difference;
        liveCall = live;
    }
    // The cutoff the last finished block found, and each channel's detection
    // score of it.
    float previousCutoffHz() const { return previousBlockCutoffHz; }
    float detectionScoreOf(int32_t channel) const { return detectionScore[channel]; }

private:
    friend struct ModuleStateAccess<SpectralWorker>;
    friend struct SharedCalibrationTable;

    SpectralWorkerSettings ownSettings;  // the factory block, for a worker built without one
    SpectralWorkerSettings* const settings;
    SpectralWorkerSettings cfg;  // the block's clean copy, read once per call
    SpectrumHistoryRing* const ring;
    const int32_t id;
    const SpectralFeature feature;

    bool useChannelThread = true;
    bool differenceOutput = false;
    bool liveCall = true;
    float upperLimitHz = kNoLimitHz;
    float blockCutoffHz = -1.0f;
    float previousBlockCutoffHz = -1.0f;
    float delossifierCutoffHz = -1.0f;
    float speechMeasure = 0.0f;
    int32_t blockOverlap = 1024;

    // Effective frequencies of the current call.
    float analysisLimitHz = 0.0f;
    float slopeToHzEff = 0.0f;
    float startHzEff = 0.0f;

    // Geometry cache (-1 before the first call).
    struct Geometry {
        int32_t overlap = -1;
        int32_t order = -1;
        int32_t width = -1;
        int32_t kernelOrder = -1;
        float bandDistance = -1.0f;
        int32_t sourceStartBin = -1;
        int32_t sourceEndBin = -1;
        int32_t thirdSourceEndBin = -1;
        int32_t kernelHalf = -1;       // 2r
        int32_t kernelThirdHalf = -1;  // 3r
    } geometry;
    int32_t segmentKey[3] = {-1, -1, -1};  // order, segment order, overlap
    int32_t exciterKernelWidth = 0;
    int32_t calibrationCount = 0;  // -1 once calibrated
    int32_t ringAdvance = 0;
    int32_t ringPreviousIndex = 0;
    int32_t envelopeSize = -1;
    // Frames the last finished calls wrote into the ring (0 without one).
    int32_t hopGainRowCount[2] = {0, 0};
    float detectionScore[2] = {1.0f, 1.0f};
    float gainPair[2] = {1.0f, 1.0f};
    int32_t envelopeWidth[2] = {0, 0};  // the envelope limiter's last width W per channel

    // Knee statistics of the hole filler's detection, one set per channel,
    // when the worker has no ring (with one they live in the ring).
    using KneeState = SpectrumHistoryRing::KneeStatistics;
    KneeState knee[2];
    int32_t hopCutoff[2][kMaxHops] = {};
    float channelCutoffHz[2] = {-1.0f, -1.0f};
    // The smoothed cutoff, level and prominence per channel when the worker
    // has no ring (with one they live in the ring).
    float cutoffTracker[2] = {0.0f, 0.0f};
    float levelTracker[2] = {0.0f, 0.0f};
    float prominenceTracker[2] = {0.0f, 0.0f};  // lowest cutoff each channel found in the block
    // The hole filler's first pass carries the ring's smoothing values from
    // block to block, so the next lane may begin its own only when every
    // channel of this block that runs at once has had it: the channel that
    // brings the count to the target posts the block's progress.
    std::atomic<int32_t> channelsMeasured{0};
    int32_t measuredBeforePost = 1;

    // The current call.
    SpectralCall call;
    float* scratch[kScratchBuffers] = {};
    float* channelWork[2] = {};
    const float* analysisWindow = nullptr;
    uint8_t* channelFftWork[2] = {};

    // Shared tables (rebuilt by process before the channels start).
    alignas(64) float segmentWindow[kSegment];
    alignas(64) float blockWindow[kMaxSize];
    int32_t blockWindowKey[3] = {-1, -1, -1};
    alignas(64) float overlapNorm[kStride];
    float segmentNorm[kMaxHops] = {};
    alignas(64) float shapeKernel[3][kKernelFloats];
    // A whole rise (i / 2w) and fall (1 - i / 2w) of the linear mix, 2w <= N.
    alignas(64) float mixRamp[2][kMaxSize];
    alignas(64) float correctionCurve[2][2 * kCurveBins + 64];
    alignas(64) float calibInput[kStride];
    alignas(64) float calibOutput1[kStride];
    alignas(64) float calibOutput2[kStride];
    alignas(64) float noiseEnvelope[kMaxSize + 4];
    uint32_t noiseState = 1;  // the calibration's own generator

    // Harmonic shaping tables.
    float peakKernel[2 * kPeakKernelHalf + 1] = {};
    int32_t peakKernelHalfWidth = -1;
    struct HarmonicCurve {
        int32_t order = -1;
        float rate = -1.0f;
        float inputs[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        float bins[4] = {};
        alignas(64) float curve[2 * kCurveBins + 8];
    } harmonicCurve[2];

    // Per-channel arrays.
    // A channel's band spectrum and band signal follow each other (the
    // paired band transforms of 4N points take both as one row).
    alignas(64) float bandRows[2][2 * kBandFloats];
    float* bandSpectrum(int32_t ch) { return bandRows[ch]; }
    float* bandSignal(int32_t ch) { return bandRows[ch] + kBandFloats; }
    alignas(64) float limitCurve[2][1056];
    alignas(64) float boostFactors[2][1024];
    alignas(64) float powerSpectrum[2][544];
    alignas(64) float logPeakSpectrum[2][2080];
    float scaleVariation[2][40];
    alignas(64) float referenceMagnitude[2][2144];
    alignas(64) float analysisMagnitude[2][2144];
    alignas(64) float shapedMagnitude[2][2144];
    alignas(64) float ratioCurve[2][544];
    alignas(64) float spreadCurve[2][544];
    alignas(64) float headroomCurve[2][544];
    alignas(64) float sortedMagnitudes[2][1056];
    alignas(64) float hopGainRows[2][kMaxHops][544];
    // The hole filler's analysis frames of the block, transformed in its
    // first short-time pass and read again by the second (same input).
    static constexpr int32_t kHopSpectrumFloats = 1088;  // 2 x 513 bins, and room
    alignas(64) float hopAnalysisSpectra[2][kMaxHops][kHopSpectrumFloats];
    // Set when generateBands has left the transform of the channel's input
    // in scratch[2] for the rest of the channel's work.
    bool inputSpectrumReady[2] = {false, false};
    // Set while the first 2N floats of the channel's band spectrum row are
    // +0 (bands of N points write only a few bins there and clear them
    // again); bands of 4N points take the row whole and clear the flag.
    bool bandRowClear[2] = {false, false};

private:
    // The rows left to zeroed storage (create).
    struct OnZeroedStorage {};
    SpectralWorker(SpectralWorkerSettings* settings, int32_t id, SpectrumHistoryRing* ring, OnZeroedStorage);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    // The block call on its record (the calibration's own call too).
    void run(const SpectralCall& call);
    void refreshGeometry(const BlockInfo& block);
    bool buildSegmentTables(float* temp);
    void rebuildBlockWindow(const BlockInfo& block);
    void rebuildKernels(int32_t width);
    void refreshHarmonicTables();
    void passThrough(const SpectralCall& c);
    void runChannels(const SpectralCall& c);
    float nextNoise();
    void finishCalibration();
    // The calibration's steps. One step: each channel's magnitudes of the
    // noise and of the two generated signals added to (or stored in) rows
    // [noise, signal 1, signal 2][channel]; NotRan: its own call ran
    // without its buffers.
    enum class CalibrationStep : uint8_t { NoBuffers, Ran, NotRan };
    CalibrationStep calibrationStep(const SpectralCall& sc, float* const (&rows)[3][2], bool add);
    // One step into the sums; false when its own call ran without its buffers.
    bool calibrationSumStep(const SpectralCall& c);
    struct SharedRun;
    // Channel work stages.
    void generateBands(int32_t channel, float* g1, float* g2, bool twoHarmonics, int32_t m);
    // The channel's work from its generated spectra (G1, G2 in scratch[0]
    // and scratch[1]) to the output.
    void finishChannel(int32_t channel);
    // Bands pA and pB (pB > last: none) through one complex transform pair,
    // mixed into gA and gB (G1 both, in that order); false when the order
    // has no pair spec.
    bool generateBandPair(int32_t channel, float* gA, float* gB, int32_t pA, int32_t pB, int32_t last,
                          int32_t m);
    // The bins of G1 that band p's rectified spectrum mixes into (its 2nd
    // harmonic) with their weights, in the mix's order, as spans of bins
    // from .. to - 1: span(from, to, SpectralMixSpan).
    template <class Span>
    void forEachMixSpan(int32_t p, Span span) const;
    void generateWideBand(int32_t channel, float* g1);
    // The channel's analysis (|x|), shaped (|y|) and reference magnitudes
    // (|x| below `split`, |y| from it up) of bins 0 .. n - 1.
    void frameMagnitudes(const float* x, const float* y, int32_t n, int32_t split, int32_t channel);
    void reduceOverlap(int32_t channel, float* g2);
};

}  // namespace velorin
