// The per-bin stereo processor: in the frequency domain it can measure and
// remove a small time offset between the channels (azimuth correction),
// limit and amplify the phase difference between them, scale their level
// difference, make the lowest bins mono, turn the second channel's phase (a
// fixed shift plus an automatic fix for inverted polarity) and remove or
// reduce what the channels have in common. After its block transform a
// short-time stage keeps every short-time bin of the result within the
// spectrum of the unprocessed block. Bound to orders up to 12.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/spectral/StereoStft.h"
#include "modules/stereo/StereoProcessorSettings.h"

namespace velorin {

// Whether the azimuth search sums four candidate slopes' costs at a time in
// 256-bit registers (the processor has AVX and the form is not switched
// off); the costs have the bits of the one-slope form. For testing: false
// keeps the one-slope form, true returns to what the processor allows; the
// result is whether the four-slope form now runs.
bool useWideAzimuthCosts(bool on);
bool wideAzimuthCostsRun();

// Whether the per-bin pass (and the merge of the fast path) takes eight
// bins a step in 256-bit registers; the same bits as four. For testing:
// false keeps four bins a step; returns whether eight now run.
bool useWideStereoBins(bool on);
bool wideStereoBinsRun();

struct ScratchPool;

class FftStereoProcessor : public DspModule {
public:
    static constexpr int32_t kMaxOrder = 12;
    static constexpr int32_t kMaxBins = 2048;
    static constexpr int32_t kHistory = 512;
    static constexpr int32_t kCandidates = 501;
    static constexpr int32_t kStride = 4224;
    static constexpr float kEmptySlope = -11000.0f;

    struct Candidate {
        float cost;
        float ratio;
        float slope;
    };

    // Order 11, tables due, reset.
    explicit FftStereoProcessor(const StereoProcessorSettings* settings);
    ~FftStereoProcessor() override = default;
    // Builds the short-time stage; false (logged) when it could not be had,
    // and the stage is then skipped.
    bool prepare(const BlockSpec& spec);

    // Meters, histories, phase-fix state and times cleared; the azimuth
    // state, tables and order stay.
    void reset() override;

    void setOrder(int32_t order);
    void updateOrder(int32_t order);

    // The whole path on the context's block (both channels, stride 4,224,
    // in place): the reference copy of the block from the pool, the order
    // of the block info, the analysis, then the short-time stage with the
    // wide or narrow envelope. The traversal picks which channel is
    // transformed first and is inverted twice. A block outside orders
    // 1 .. 12 passes; without a pool, a short-time stage or a free scratch
    // buffer, and in analysis-only mode, only the analysis runs.
    void process(const BlockContext& context) noexcept;

    // The short-time stage's envelope: wide or narrow (the default).
    void setWideEnvelope(bool wide) { wideEnvelope = wide; }
    // The analysis alone, without the short-time stage.
    void setAnalysisOnly(bool on) { analysisOnly = on; }
    // For an owner that reads only the first channel of the result (the
    // second channel is then left unfinished).
    void setFirstChannelOnly(bool on) { firstChannelOnly = on ? 1 : 0; }
    // For an owner whose results may change by rounding: the two channels'
    // block transforms and the short-time stage's transforms run paired,
    // about twice as fast; and where the settings turn every bin to its
    // reference's phase at the channels' mean magnitude (phase gain and
    // separation 0 at every bin, no centring, turn, equalising, stereo-only
    // or phase fix), that is done in one step, without the meters.
    void setFastArithmetic(uint8_t on) { fastArithmetic = on; }

    // How far the phase fix has turned the input (0 .. 1).
    float phaseFixAmount() const { return phaseFixState; }
    // The azimuth display's values, read while the lane writes them: the
    // slope limit (0: no correction) and the slope shown.
    float azimuthSlopeLimit() const { return readField(maxSlope); }
    float azimuthShownSlope() const { return readField(displayedSlope); }
    // The last block's meters: the phase difference (a share of a half
    // turn) and the level difference of the two channels, each at the input
    // and at the output. For the lane that ran the block.
    float inputPhaseMeter() const { return inputSideRatio; }
    float outputPhaseMeter() const { return outputSideRatio; }
    float inputWidthMeter() const { return inputLevelDifference; }
    float outputWidthMeter() const { return outputLevelDifference; }

private:
    friend struct ModuleStateAccess<FftStereoProcessor>;
    friend class BrillianceModule;  // reads the first channel of its three passes

    // The same path for an owner that reads only the first channel of the
    // result, written to `first` (a row of the block's length; it may be the
    // block's first channel): with paired transforms the limit writes it
    // there directly. The block is left processed or as it was, its second
    // channel unfinished either way.
    void processFirstChannel(const BlockContext& context, float* first) noexcept;

    // The block (first N samples of both channels, stride 4,224) processed
    // in place at the processor's order; work memory bound before. With a
    // source, the block takes the processed source and the source stays.
    void analyze(float* block, uint8_t* toggle, const float* source = nullptr);
    // process, with the first channel's result into `first` when not null.
    void processPath(const BlockContext& context, float* first) noexcept;

    const StereoProcessorSettings* settings = nullptr;
    bool wideEnvelope = false;
    bool analysisOnly = false;
    uint8_t firstChannelOnly = 0;
    uint8_t fastArithmetic = 0;

    // Meters.
    float inputSideRatio = 0.0f;
    float outputSideRatio = 0.0f;
    float inputLevelDifference = 0.0f;
    float outputLevelDifference = 0.0f;

    // Azimuth results and histories (newest first).
    float maxSlope = 0.0f;
    float lastEstimate = 0.0f;
    uint8_t azimuthApplied = 0;
    float displayedSlope = 0.0f;
    uint8_t azimuthValid = 0;
    float stereoFactor = 3.0f;
    float estimateHistory[kHistory] = {};
    uint8_t appliedHistory[kHistory] = {};
    float slopeHistory[kHistory] = {};
    uint8_t historyValid = 0;
    float azimuthState = 0.0f;  // radians per bin
    int32_t candidateCount = 0;
    Candidate candidates[kCandidates] = {};

    // Per-bin analysis and tables.
    alignas(64) float minimumMagnitude[kMaxBins] = {};
    alignas(64) float phaseDifference[kMaxBins] = {};
    alignas(64) float phaseLimit[kMaxBins] = {};  // T1
    alignas(64) float separation[kMaxBins] = {};  // T2 multiplier
    alignas(64) float separationInverse[kMaxBins] = {};
    alignas(64) float phaseGain[kMaxBins] = {};  // T3

    // Cached inputs of the tables.
    float cachedMaxAngle = -1.0f;
    float cachedCenterAngle = -1.0f;
    float cachedPhaseMultiplier = -1.0f;
    float cachedSeparation = -1.0f;
    int32_t cachedBins = -1;
    float cachedRampStart = -1.0f;
    float cachedRampEnd = -1.0f;
    uint8_t flatTables = 0;  // the tables hold one value for every bin

    AlignedPtr<StereoStft> stft;
    int32_t lastFrameSize = 4096;
    float phaseFixState = 0.0f;
    float goodTime = 0.0f;
    float badTime = 0.0f;

    void rebuildTables(const StereoProcessorSettings& s, float b0, float b1, int32_t bins);
    void correctAzimuth(const StereoProcessorSettings& s, float* left, const float* right);
};

}  // namespace velorin
