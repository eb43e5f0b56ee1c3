// The declipper: rebuilds the peaks of audio that was clipped before it
// reached the processor. Per channel and frame it turns the frame by the
// phase tilt at which its peaks are flattest (the tilted frame), estimates
// the clip levels from amplitude histograms of the frame and of the recent
// frames, labels the clipped samples, marks the samples it can trust, and
// rebuilds the others by iterative consistent spectral restoration; a
// texture test decides whether the rebuilt frame replaces the input.
//
// Three classes: DeclipperChannel (one channel's analysis and restoration
// state), Declipper (the engine: both channels and the per-frame copies),
// DeclipperStage (the chain's stage: weight tables, scratch, channel 1 on
// the lane's channel worker as job 10, write-back and display snapshot).
//
// Only the analysis carries from frame to frame (the tracked tilt and the
// clip-level history); the restoration reads this frame's mask, raw and
// dry frames and the settings. So a frame may also go in three parts: the
// chain's stage analyses it on its engine, a stage of the lane's own engine
// restores it (apart from the chain's engine, while the next frame is
// analysed), and the chain's stage takes the lane's display rows, maxima
// and marks in frame order.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/restoration/RepairFrames.h"
#include "modules/restoration/RestorationSettings.h"

namespace velorin {

struct AnalysisTableSpec;
struct ChainJobSlot;
struct FftWorkMemory;
struct ScratchPool;

constexpr int32_t kDeclipperMaxLength = 4096;
constexpr int32_t kDeclipperSpectrumFloats = 4112;

// What the stage hands a channel before every frame: the settings as read,
// the values capped by the CPU level and the weight tables.
struct DeclipperFrameParameters {
    DeclipperSettings settings;
    float stepReduction = 0.87f;  // min(level cap, DcStepRd)
    float distortion = 0.11f;     // max(min(level cap, DcMaxDis), 0.01)
    float lossyMargin = 1.0f;     // DcMp3Mar with DcMp3 on, else 1
    int32_t lossySmearing = 0;    // DcMp3Smp with DcMp3 on, else 0
    int32_t cpuLevel = 0;
    const float* weight = nullptr;      // w
    const float* reciprocal = nullptr;  // 1 / w, floored
    const float* edgeFree = nullptr;    // blended reciprocal, 0 at the first and last 32 samples
};

// The tilt probes of one analysis.
struct TiltProbe {
    float tilt;
    float peakToPeak;
    float maxValue;
    float minValue;
};

// What the clip-level estimation hands the labelling.
struct ClipLevels {
    float peakPlus = 0.0f, peakMinus = 0.0f;
    int32_t clipPlus = 0, clipMinus = 0;
    float definitePlus = 0.0f, definiteMinus = 0.0f;
    float likelyPlus = 0.0f, likelyMinus = 0.0f;  // raised
    float maybePlus = 0.0f, maybeMinus = 0.0f;    // as measured
    float maybeRaisedPlus = 0.0f, maybeRaisedMinus = 0.0f;
};

// Coarse and refined level of a histogram spike.
struct SpikeLevels {
    int32_t coarse = 0;
    int32_t refined = 0;
};

// The clip level of one side by "Declip if": 1 the frame's, 2 the
// long-term one, 3 the smaller, 4 the frame's but at least the long-term one
// times the margin; any other type 0.
int32_t selectClipLevel(int32_t declipIf, float margin, int32_t frameLevel, int32_t longLevel);

// (maxValue, minValue) of frame[32 .. n - 33]; both 0 for n of 64 or less.
struct PeakRange {
    float maxValue = 0.0f;
    float minValue = 0.0f;
};
PeakRange measurePeakRange(int32_t n, const float* frame);

// Each sample y[first .. last] counted into the frame histograms (bin
// width 1 / inverseWidth, the positive side into histPlus, the negative into
// histMinus, both clamped to their 640 bins) and into the ring's slot and
// its running sums (bins of 64 around bin 640, clamped to 1,280 bins); a
// NaN sample counts as 0. Four samples a step where the wide restoration
// loops run.
void countAmplitudes(const float* y, int32_t first, int32_t last, float inverseWidth, int32_t* histPlus,
                     int32_t* histMinus, int32_t* slot, int32_t* ringSum);

// A packed spectrum turned by (c - i s) from bin 1 to bin `last` into out,
// bin 0 and the bins above `last` (up to half) copied; every value then
// times scale (the inverse transform's 1/n, as the kit's scaled copy takes
// it). Bins 1 .. last four a step where the wide restoration loops run.
void turnSpectrumScaled(const float* spectrum, float* out, int32_t half, int32_t last, float c, float s,
                        float scale);

// Every bin k = 0 .. n/2 of a packed spectrum:
// X_k = X_k x min(max(|X_k| - t, 0) / |X_k| x g, cap) x outputScale (the scale
// after the gain: the inverse transform's 1/n folded in, value by value as
// the kit's scaled copy takes it). The estimated form (by the SSE switch)
// floors |X_k| and |X_k| - t at 1e-10; the exact one keeps a silent bin at 0.
void shrinkBins(int32_t n, float* spectrum, float t, float g, float cap, float outputScale);

// Whether the declipper takes what it has for transforms whose input
// repeats bit for bit: the input frame's spectrum for the dry frame and the
// handed-on frame where their samples are the input frame's, and a tilt
// probe's record for a tilt probed before in the frame. For testing: false
// transforms every time; the result is the setting now.
bool useKeptDeclipperTransforms(bool on);
bool keptDeclipperTransformsRun();

// Whether the two veils of a frame are built in one loop (each veil's steps
// in their order: the bits of one veil after the other). For testing:
// false builds one after the other; the result is the setting.
bool usePairedDeclipperVeils(bool on);

// Whether the restoration passes fill the unreliable runs eight samples a
// step where the wide forms run (each lane the one-sample step; eight
// samples holding a NaN in a blend, a ceiling or, forcing higher, an input
// sample take the one-sample steps). For testing: false fills one sample
// at a time; the result is whether the eight-sample steps now run.
bool useWideDeclipperRunFill(bool on);

class DeclipperChannel : public DspModule {
public:
    static constexpr int32_t kHistogramBins = 640;
    static constexpr int32_t kRingBins = 1280;
    static constexpr int32_t kRingSlots = 128;
    static constexpr int32_t kMaxProbes = 59;

    // A channel of its own (an engine holds two): the short-frame window,
    // the frame spectra at -1, every sample trusted; it lies on zeroed
    // pages, so its labels, veils, runs and clip-level history start at
    // zero without being cleared. Null when the storage can't be had.
    static AlignedPtr<DeclipperChannel> create();

    // Stages 1 to 3 on the channel's analysis input (N samples) with its
    // largest absolute value.
    void analyseClipping(const float* in, float peak);
    // The reliable-sample mask from the labels.
    void markReliableSamples(const float* in);
    // The restoration kernel; true when the stage is to use `restored`.
    bool restore(float* frame, const float* raw, float* restored, int32_t iterationCount, float* gainLimit,
                 const float* dry, float* copyBuffer, float* workBuffer, int32_t accumulationLength,
                 int32_t overlap);

    // One pass's walk over the frame: every run of unreliable samples (mask
    // 0, run lengths in gapLength) from the shrunk signal x with the blend
    // of the end mismatches, limited to the ceiling, into `restored`, whose
    // trusted samples the caller has taken from raw and are not written.
    // Returns the largest weighted change (at least 1). firstPass: the
    // first pass of a restoration (the runs' fades kept from an earlier
    // pass of the same restoration are not used).
    float fillRuns(const float* raw, const float* x, float* restored, float peak, bool firstPass = true);

    // Stage 1: the tracked tilt and the tilted frame; returns the labelling
    // permission.
    bool estimateTilt();
    PeakRange probeTilt(const float* spectrumIn, float* out, float t);
    // Stage 2.
    ClipLevels estimateClipLevels(int32_t binWidth);
    SpikeLevels findClipLevel(const int32_t* hist, int32_t width);
    // Stage 3.
    void labelClippedSamples(const ClipLevels& levels, bool permitted);

    // The frame's veils (its two-sided peak envelope) from the last
    // analysis: the positive one and the negative one.
    const float* positiveVeil() const { return veilPlus; }
    const float* negativeVeil() const { return veilMinus; }

    // Order fields and the clip-level history for frame order n.
    void resetHistory(int32_t n);
    // The order fields alone, for a history that is already clear.
    void setHistoryOrder(int32_t n);

private:
    friend class Declipper;
    friend class DeclipperStage;
    friend struct ModuleStateAccess<DeclipperChannel>;

    DeclipperFrameParameters parameters;

    int32_t labels[kDeclipperMaxLength];
    uint8_t mask[kRepairStride];
    float veilPlus[kDeclipperMaxLength];
    float veilMinus[kDeclipperMaxLength];
    alignas(64) float tilted[kDeclipperSpectrumFloats];
    alignas(64) float spectrum[kDeclipperSpectrumFloats];
    // The restoration's input frame spectrum, kept through the passes: the
    // dry frame's and the handed-on frame's where their samples are the
    // input frame's bit for bit.
    alignas(64) float inputSpectrum[kDeclipperSpectrumFloats];
    // The order inputSpectrum was taken at; 0 from the set-up of a frame
    // until its restoration takes the spectrum.
    int32_t inputSpectrumOrder = 0;
    int32_t histPlus[kHistogramBins];
    int32_t histMinus[kHistogramBins];
    int32_t excess[kHistogramBins];
    int32_t ring[kRingSlots][kRingBins];
    int32_t ringSum[kRingBins];
    int32_t ringLength = kRingSlots;
    int32_t ringIndex = 0;
    uint8_t ringFull = 0;
    TiltProbe probes[kMaxProbes];
    float tilt = 0.0f;
    uint8_t tiltFirst = 1;
    uint16_t gapLength[kRepairStride];
    // The runs' raised-cosine fades of the restoration's last pass, at the
    // runs' samples, and each run's phase and step they were taken with
    // (run by run in frame order; the runs are the same in every pass).
    float runFade[kRepairStride];
    float runFadePhase[kRepairStride / 2 + 1];
    float runFadeStep[kRepairStride / 2 + 1];
    // The restoration's work row; before it, the tilt probes' turned spectra.
    alignas(64) float restorationBuffer[kRepairStride];
    float window256[256];
    int32_t clippedDensity = 0;
    float frameValues[2] = {0.0f, 0.0f};  // input peak, output peak of the frame's core

    // Only on zeroed storage (create, or inside an engine built by its
    // create): the members without an initialiser start at zero from the
    // storage.
    DeclipperChannel();
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    // The restoration's steps: the mask's erosion (analog input), trusted
    // ends and run lengths, returning the trusted count of the frame's core
    // before them (at least 1); whether the restored unreliable samples
    // differ from the input noticeably in texture or level (strength: the
    // resemblance threshold as the low-frequency share raises it); the
    // largest count of unreliable samples in a short frame.
    int32_t settleMask();
    bool restorationNoticeable(const float* raw, const float* restored, float strength) const;
    void measureClippedDensity();

    // Run check of a labelled run (sign 1 positive, -1 negative).
    void checkRun(int32_t s, int32_t n, float likely, float sign);
    void buildVeils();
    void buildVeil(float* veil, float sign, float gN, float gS, float q);
};

class Declipper : public DspModule {
public:
    // The steps of a channel job: the analysis (tilt, clip levels, labels
    // and mask), the restoration, or both.
    enum JobSteps : uint8_t { kAnalysisSteps = 1, kRestorationStep = 2, kAllSteps = 3 };

    // The engine lies on zeroed pages: its frame copies and both channels'
    // buffers and clip-level histories start at zero without being cleared,
    // and those of an engine that never runs are never touched. Null when
    // the storage can't be had.
    static AlignedPtr<Declipper> create(DeclipperSettings* settings, int32_t jobCode);
    void reset() override;
    // Order fields and clip-level history of both channels and the engine.
    void resetChannels(int32_t n);
    // Job 10 (11 for a lane's engine): the steps the stage set of one
    // channel with what the stage stored. Does nothing before the stage has
    // prepared a frame.
    void channelJob(int32_t channel);
    // The per-sample mark bytes of a channel over the whole frame (0: a
    // sample the engine did not trust).
    const uint8_t* marks(int32_t channel) const { return flags[channel]; }
    // A channel's frame values of the last block ([0] the input peak, [1]
    // the restored output peak), for the declipper meter.
    const float* frameValues(int32_t channel) const { return channels[channel].frameValues; }
    // The spectrum of a channel's input frame that its last restoration
    // took, where that restoration ran at `order` and `samples` (2^order of
    // them) are that frame's bit for bit: the forward of `samples` with the
    // process-wide plan of that order. Null otherwise.
    const float* inputSpectrumOf(int32_t channel, int32_t order, const float* samples) const;

private:
    // The stage stores the frame, its tables and the call's buffers here;
    // the channel jobs read them.
    friend class DeclipperStage;
    friend struct ModuleStateAccess<Declipper>;

    const float* weight = nullptr;
    const float* reciprocal = nullptr;
    const float* edgeFree = nullptr;
    uint8_t flags[2][kRepairStride];
    int32_t accumulationLength = 0;
    int32_t overlap = 0;
    int32_t cpuLevel = 0;
    uint8_t threaded = 1;
    alignas(64) float input[2][kRepairStride];
    alignas(64) float restored[2][kRepairStride];
    alignas(64) float raw[2][kRepairStride];
    DeclipperChannel channels[2];
    uint8_t restoredFlag[2] = {0, 0};
    float gainLimit[2] = {0.0f, 0.0f};
    float peak[2] = {0.0f, 0.0f};
    int32_t iterationCount = 0;
    float* dryCopy = nullptr;
    float* copyBuffer = nullptr;
    float* workBuffer = nullptr;
    float* frame = nullptr;
    ChainJobSlot* jobSlot = nullptr;
    int32_t jobCode = 10;
    uint8_t jobSteps = kAllSteps;
    DeclipperSettings* settings = nullptr;

    // Only on zeroed storage (create): the members without an initialiser
    // start at zero from the storage.
    Declipper(DeclipperSettings* settings, int32_t jobCode);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);
};

class DeclipperStage : public DspModule {
public:
    static constexpr int32_t kDisplayRows = 12;
    static constexpr int32_t kDisplayFloats = 2368;

    // The stage of `engine` lies on zeroed pages: its weight tables and
    // display rows start at zero without being cleared. Null when the
    // storage can't be had.
    static AlignedPtr<DeclipperStage> create(Declipper* engine);
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // One frame of two (or one) planar channels, processed in place
    // (nothing without an engine). work, secondWork: the lane's two FFT
    // work records (the stage, the engine and channel 0 take the first,
    // channel 1 the second). worker: the lane's channel-1 worker slot (null:
    // channel 1 runs on this thread too). The window choice and the CPU
    // level are the setters' below. When the stage cannot claim its four
    // scratch buffers the frame passes unchanged.
    void process(const BlockContext& context) noexcept;
    // The chain's window choice for the next frames: the adaptive frame
    // window (after an input change of the chain front) instead of the
    // plain one.
    void setAdaptiveWindow(bool on) { adaptiveWindow = on; }
    // The chain's heavy-processing limit for the next frames (0 or less:
    // none).
    void setCpuLevel(int32_t level) { cpuLevel = level; }

    // The same frame in three parts, with the bytes of process. analyse
    // (on the chain's stage, in frame order): the order, the analysis of
    // this stage's engine and the frame's copies in `lane`, a stage of
    // another engine that holds the frame and the four scratch buffers from
    // then on; false when there is nothing to restore (the frame passes as
    // process passes it). restore (on the lane's stage, in any order): the
    // restoration on the lane's engine into the block, which releases the
    // scratch buffers; it reads nothing of the chain's engine, which may
    // analyse the next frame meanwhile. finish (on the chain's stage, in
    // frame order): the lane's display rows, maxima, marks and frame values
    // into this stage and its engine.
    bool analyse(const BlockContext& context, DeclipperStage& lane) noexcept;
    void restore() noexcept;
    void finish(DeclipperStage& lane) noexcept;

private:
    friend struct ModuleStateAccess<DeclipperStage>;

    // Only on zeroed storage (create).
    explicit DeclipperStage(Declipper* engine) : boundEngine(engine) {}
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    // The frame a stage holds from its set-up to its write-back.
    struct HeldFrame {
        float* frame = nullptr;
        float* scratch[4] = {};       // dry copy, output, copy and work buffers
        ScratchPool* pool = nullptr;  // where restore returns the scratch buffers (null: the caller does)
        const float* toFrameWindow = nullptr;
        int32_t length = 0;
        int32_t channels = 0;
    };

    // The call's values and the engine's order; false when the frame cannot
    // be processed.
    bool beginFrame(const BlockContext& context, int32_t& channelCount);
    // Weight tables (in `lane`), the dry copy, both engines' set-up, the
    // channels' parameters and inputs; `lane` holds the frame from then on.
    void setUpFrame(const BlockContext& context, int32_t channelCount, float* const* scratch,
                    DeclipperStage& lane);
    // The channel jobs of `steps`: channel 1 on the lane's worker while this
    // thread does channel 0.
    static void runChannelJobs(Declipper& engine, ChainJobSlot* jobSlot, bool threaded, int32_t channelCount,
                               uint8_t steps);
    // Rows 2 to 7 of the display snapshot from the analysis of `engine`.
    void takeAnalysisRows(const Declipper& engine);
    // The restoration of the held frame into its block, the marks and the
    // remaining display rows.
    void writeRestoration();

    Declipper* boundEngine = nullptr;
    HeldFrame held;
    uint8_t finishPending = 0;
    uint8_t threaded = 1;
    uint8_t alternateWindow = 0;
    uint8_t adaptiveWindow = 0;
    int32_t cpuLevel = 0;
    alignas(64) float adaptiveWeight[4256];
    alignas(64) float adaptiveReciprocal[4256];
    int32_t displayCount = 2;
    // Rows: input, tilted frame, positive veil, negative veil, output and
    // clipped marker, each for channel 0 and channel 1.
    float display[kDisplayRows][kDisplayFloats];
    uint8_t newData[kDisplayRows] = {};
    float displayMaxima[4] = {};  // input peaks of channels 0 and 1, then output peaks
    uint8_t updated = 0;
    uint8_t restartMaxima = 1;
};

// What the CPU level (0 or less: no limit, 5 and more: the lowest) allows.
struct DeclipperLevelCaps {
    float stepReduction;
    float distortion;
    int32_t quality;
};
DeclipperLevelCaps declipperCaps(int32_t cpuLevel);

// The frame's restoration pass count from quality, step reduction and
// distortion under the CPU level's caps.
int32_t declipperIterationCount(const DeclipperSettings& settings, int32_t cpuLevel);

}  // namespace velorin
