// The spectral worker's object, geometry and block processing: the derived
// tables that follow the block geometry, the start of a calibration on every
// geometry change, the five scratch buffers of a call and the dispatch of the
// channels (channel 1 on the lane's channel thread when asked).
#include "modules/spectral/SpectralWorker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "clipping/ClipBlock.h"
#include "core/ChainJobSlot.h"
#include "core/ScratchPool.h"
#include "dsp/SettingsFieldRows.h"
#include "dsp/WindowBuilders.h"
#include "modules/spectral/SpectralWorkerMath.h"
#include "modules/spectral/SpectrumHistoryRing.h"

namespace velorin {

using namespace spectral_worker;

namespace {

constexpr uint32_t kNoiseSeed = 1;

}  // namespace

std::span<const FieldRow<SpectralWorkerSettings>> spectralWorkerFieldRows()
{
    return kSpectralWorkerFields;
}

SpectralWorker::SpectralWorker(SpectralWorkerSettings* settingsIn, int32_t idIn, SpectrumHistoryRing* ringIn)
    : SpectralWorker(settingsIn, idIn, ringIn, OnZeroedStorage())
{
    std::memset(overlapNorm, 0, sizeof(overlapNorm));
    std::memset(blockWindow, 0, sizeof(blockWindow));
    std::memset(hopGainRows, 0, sizeof(hopGainRows));
}

AlignedPtr<SpectralWorker> SpectralWorker::create(SpectralWorkerSettings* settingsIn, int32_t idIn,
                                                  SpectrumHistoryRing* ringIn)
{
    return makeAlignedZeroed<SpectralWorker>(settingsIn, idIn, ringIn, OnZeroedStorage());
}

SpectralWorker::SpectralWorker(SpectralWorkerSettings* settingsIn, int32_t idIn, SpectrumHistoryRing* ringIn,
                               OnZeroedStorage)
    : settings(settingsIn ? settingsIn : &ownSettings)
    , ring(ringIn)
    , id(idIn)
    , feature(featureOf(*settings))
{
    setSampleRate(0.0f);
    setFftOrder(12);
    blockOverlap = 1024;
    cfg = *settings;
    reset();
    buildFadeWindow1024(segmentWindow, 512);
    if (variant().rootSegmentWindow) {
        for (float& v : segmentWindow) v = std::sqrt(v);
    }
    std::fill(std::begin(correctionCurve[0]), std::end(correctionCurve[0]), 1.0f);
    std::fill(std::begin(correctionCurve[1]), std::end(correctionCurve[1]), 1.0f);
    noiseState = kNoiseSeed;
    ringAdvance = 0;
    // The paired band transforms' specs of every block order (bands of N
    // and of 4N points), made here rather than on a block's first use.
    if (feature != SpectralFeature::Highs) {
        for (int32_t order = 6; order <= kMaxOrder + 2; ++order) fftPairSpec(order);
    }
}

void SpectralWorker::reset()
{
    DspModule::reset();
    useChannelThread = true;
    differenceOutput = false;
    liveCall = true;
    speechMeasure = 0.0f;
    gainPair[0] = gainPair[1] = 1.0f;
    upperLimitHz = kNoLimitHz;
    blockCutoffHz = previousBlockCutoffHz = delossifierCutoffHz = -1.0f;
    detectionScore[0] = detectionScore[1] = 1.0f;
    for (KneeState& k : knee) k = KneeState();
}

void SpectralWorker::rebuildBlockWindow(const BlockInfo& block)
{
    const int32_t key[3] = {block.frameLength, block.overlap, block.fftOrder};
    if (std::equal(key, key + 3, blockWindowKey)) return;
    std::copy(key, key + 3, blockWindowKey);
    // The block arrives multiplied by U, and U times the output weight is the
    // block window times the overlap gain.
    const float gain = block.overlapsHalf ? 2.0f / 3.0f : 1.0f;
    const AnalysisTables& t = *block.tables;
    for (int32_t i = 0; i < fftSize(); ++i) blockWindow[i] = t.synthesisWindow[i] * t.analysisRatio[i] / gain;
}

bool SpectralWorker::buildSegmentTables(float* temp)
{
    const int32_t n = fftSize();
    const SpectralVariant& v = variant();
    const int32_t hop = v.segmentHop;
    const int32_t positions = std::min(kMaxHops, (n - kSegment) / hop + 1);
    const float* u = analysisWindow;
    float* sum = temp + kStride;
    for (int32_t k = 0; k < positions; ++k) {
        const int32_t o = hop * k;
        double energy = 0.0;
        for (int32_t j = 0; j < kSegment; ++j) {
            float p;
            if (v.overlapNorm) {
                p = blockWindow[o + j] * segmentWindow[j];
                const float e = u[o + j] * p;
                energy += static_cast<double>(e) * e;
                const float t = segmentWindow[j] * p * u[o + j];
                if (k == 0 || j >= kSegment - hop)
                    sum[o + j] = t;
                else
                    sum[o + j] += t;
            } else {
                const bool edge = (k == 0 && j < kSegment / 2) || (k == positions - 1 && j >= kSegment / 2);
                p = edge ? u[o + j] : u[o + j] * segmentWindow[j];
                energy += static_cast<double>(p) * p;
            }
        }
        segmentNorm[k] = energy > 0.0 ? static_cast<float>(1.0 / std::sqrt(energy)) : 0.0f;
    }
    if (v.overlapNorm) {
        for (int32_t i = 0; i < n; ++i)
            overlapNorm[i] = sum[i] != 0.0f ? std::min(u[i] / sum[i], 1.0f) : 1.0f;
    }
    return true;
}

void SpectralWorker::rebuildKernels(int32_t width)
{
    const int32_t n = fftSize();
    const int32_t r = std::min(n / 4, truncBin(width * static_cast<double>(n) / 4096.0 + 0.5));
    geometry.width = width;
    geometry.kernelOrder = fftOrder();
    geometry.kernelHalf = 2 * r;
    geometry.kernelThirdHalf = 3 * r;
    // The weights of a whole linear rise and fall of the hole filler's mix
    // (2w bins), each as the mix divides it.
    const int32_t ramp = 2 * geometry.kernelHalf;
    for (int32_t i = 0; i < ramp; ++i) {
        mixRamp[0][i] = static_cast<float>(i) / static_cast<float>(ramp);
        mixRamp[1][i] = 1.0f - static_cast<float>(i) / static_cast<float>(ramp);
    }
    for (int32_t m = 1; m <= 3; ++m) {
        float* kernel = shapeKernel[m - 1];
        const int32_t length = 2 * r * m;
        std::fill(kernel, kernel + std::min(kKernelFloats, halfSize() + 1), 0.0f);
        for (int32_t j = 0; j <= length; ++j)
            kernel[j] = static_cast<float>(
                0.5 * (1.0 + std::cos(std::numbers::pi * (2.0 * (j + 1) / (length + 2) - 1.0))));
    }
}

void SpectralWorker::refreshGeometry(const BlockInfo& block)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    const float fs = std::max(sampleRate(), 1.0f);

    // Shape kernels.
    int32_t width = cfg.shape_width;
    float distance = cfg.shape_distance;
    if (feature == SpectralFeature::BassExciter) {
        const int32_t hop = std::max(block.frameLength - block.overlap, 1);
        const float q = 0.25f * static_cast<float>(block.frameLength) / static_cast<float>(hop);
        const float vol2 = cfg.harmonic_volume[0];
        const float vol3 = cfg.harmonic_volume[1];
        const float m = (vol2 > 0.0f || vol3 > 0.0f) && vol2 + vol3 != 0.0f
                            ? 8.0f * (1.5f * vol2 + 2.0f * vol3) / (vol2 + vol3)
                            : 12.0f;
        exciterKernelWidth = clampInt(truncBin((1.0f - q) * (1.0f - q) * m + 0.5f), 0, 64);
        width = exciterKernelWidth + cfg.extreme_quality;
        distance = 0.5f;
    }
    bool rebuilt = false;
    if (width != geometry.width || fftOrder() != geometry.kernelOrder) {
        rebuildKernels(width);
        rebuilt = true;
    }
    const int32_t r2 = geometry.kernelHalf;

    // Source bins.
    const int32_t start = truncBin(0.5 * cfg.start_at_freq_2 / fs * n);
    float limit2 = upperLimitHz;
    float limit3 = upperLimitHz;
    if (feature == SpectralFeature::BassExciter && cfg.harmonic_limits_on) {
        limit2 = std::min(cfg.original_end_freq[0], upperLimitHz);
        limit3 = std::min(upperLimitHz, cfg.original_end_freq[1]);
    }
    int32_t end = std::min(truncBin(0.5 * (static_cast<double>(limit2) + 1.0) / fs * n), h / 2 - r2);
    int32_t thirdEnd = 0;
    if (feature == SpectralFeature::BassExciter && cfg.harmonic_volume[1] != 0.0f)
        thirdEnd = std::min(truncBin((static_cast<double>(limit3) + 2.0) / 3.0 / fs * n), h / 3 - r2);
    end = std::max(end, thirdEnd);

    if (rebuilt || block.overlap != geometry.overlap || fftOrder() != geometry.order ||
        distance != geometry.bandDistance || start != geometry.sourceStartBin ||
        end != geometry.sourceEndBin || thirdEnd != geometry.thirdSourceEndBin) {
        geometry.overlap = block.overlap;
        geometry.order = fftOrder();
        geometry.bandDistance = distance;
        geometry.sourceStartBin = start;
        geometry.sourceEndBin = end;
        geometry.thirdSourceEndBin = thirdEnd;
        calibrationCount = 0;
    }
}

void SpectralWorker::passThrough(const SpectralCall& c)
{
    if (!c.input || !c.output || c.input == c.output) return;
    for (int32_t ch = 0; ch < c.channels; ++ch)
        std::memcpy(c.output + ch * kStride, c.input + ch * kStride, sizeof(float) * fftSize());
}

namespace {

// Blocks above this order measure in frames of 2^10 (the hole pass).
constexpr int32_t kRingFrameOrder = 10;

}  // namespace

void SpectralWorker::process(const BlockContext& context) noexcept
{
    SpectralCall call;
    call.workMemory[0] = context.work;
    call.workMemory[1] = context.secondWork;
    call.channelWork = context.scratch;
    call.jobSlot = context.worker;
    call.block = context.info;
    call.input = context.block;
    call.output = context.output ? context.output : context.block;
    call.differenceOutput = differenceOutput;
    call.channels = context.channels;
    call.orderToggle = context.traversal;
    call.chain = context.progress;
    call.lane = context.lane;
    call.progressValue = context.progressValue;
    call.liveCall = liveCall;
    run(call);
}

void SpectralWorker::run(const SpectralCall& c)
{
    if (!c.block || !c.block->tables || !c.input || !c.output || c.channels < 1 || c.channels > 2) return;
    const BlockInfo& block = *c.block;
    if (!c.calibrationPass) readSettingsBlock(*settings, cfg, kSpectralWorkerFields);
    setSampleRate(block.sampleRate);
    const int32_t order = block.fftOrder;
    if (order < 6 || order > kMaxOrder || block.frameLength != (1 << order)) {
        passThrough(c);
        return;
    }
    if (order != fftOrder()) {
        setFftOrder(order);
    }
    if (variant().usesRing && ring) {
        // The ring and its smoothing values are shared by the blocks of
        // every lane. A hole filler block that measures in frames (the
        // ordering point between its passes) claims its frames and takes
        // those values only after the block before it has measured: frames
        // and values then follow the block order, and two blocks in flight
        // never take the same frames.
        if (c.chain && c.liveCall && variant().refinement == SpectralRefinement::HoleFill &&
            order > kRingFrameOrder)
            c.chain->waitProgress(c.lane, c.progressValue, ProgressTable::kWaitOnly, 0);
        ringPreviousIndex = ring->newest();
        ring->advance(ringAdvance);
    }
    if (!c.calibrationPass && c.workMemory[0] && c.workMemory[1]) {
        channelFftWork[0] = c.workMemory[0]->fftBuffer;
        channelFftWork[1] = c.workMemory[1]->fftBuffer;
    }
    blockOverlap = block.overlap;
    analysisWindow = block.tables->synthesisWindow;
    rebuildBlockWindow(block);

    // Segment tables.
    const int32_t key[3] = {fftOrder(), 10, blockOverlap};
    if (!std::equal(key, key + 3, segmentKey)) {
        if (fftOrder() > 10) {
            ScratchClaim<1> temp(block.scratchPool);
            if (!temp.ok()) {
                passThrough(c);
                return;
            }
            buildSegmentTables(temp[0]);
        }
        std::copy(key, key + 3, segmentKey);
    }

    refreshGeometry(block);
    refreshHarmonicTables();

    if (!c.calibrationPass && calibrationCount >= 0) {
        if (cfg.shape_collect_immediately) {
            while (calibrationCount >= 0) {
                const int32_t before = calibrationCount;
                calibrate(c);
                if (calibrationCount == before) {  // no buffers: nothing changes this block
                    passThrough(c);
                    return;
                }
            }
        } else {
            calibrate(c);
            if (c.orderToggle) *c.orderToggle = !*c.orderToggle;
            passThrough(c);
            return;
        }
    }

    ScratchClaim<kScratchBuffers> claim(block.scratchPool);
    if (!claim.ok()) {
        passThrough(c);
        return;
    }
    for (int32_t i = 0; i < kScratchBuffers; ++i) scratch[i] = claim[i];

    analysisLimitHz = cfg.start_at_freq_2;
    const float slope = feature == SpectralFeature::HoleFiller ? 1.25f * cfg.start_at_freq_2
                                                               : cfg.start_at_freq_1;
    slopeToHzEff = slope;
    startHzEff = cfg.start_at_freq_2;
    if (delossifierCutoffHz > 0.0f && cfg.highpass_detection_delossifier) {
        slopeToHzEff = std::max(0.9f * delossifierCutoffHz, slope);
        startHzEff = std::max(delossifierCutoffHz, cfg.start_at_freq_2);
    }

    ringAdvance = 0;
    call = c;
    channelCutoffHz[0] = channelCutoffHz[1] = -1.0f;
    runChannels(c);
    if (!c.calibrationPass && variant().refinement != SpectralRefinement::None) {
        float lowest = -1.0f;
        for (int32_t ch = 0; ch < c.channels; ++ch) {
            const float f = channelCutoffHz[ch];
            if (f >= 0.0f && (lowest < 0.0f || f < lowest)) lowest = f;
        }
        blockCutoffHz = lowest;
        previousBlockCutoffHz = lowest;
    }
    for (float*& s : scratch) s = nullptr;
}

void SpectralWorker::runChannels(const SpectralCall& c)
{
    const bool threaded = useChannelThread && c.jobSlot;
    channelsMeasured.store(0, std::memory_order_relaxed);  // the job's post orders it before channel 1
    measuredBeforePost = threaded && c.channels >= 2 ? 2 : 1;
    if (!threaded) {
        const bool descending = c.orderToggle && *c.orderToggle;
        if (c.orderToggle) *c.orderToggle = !*c.orderToggle;
        for (int32_t k = 0; k < c.channels; ++k) {
            const int32_t ch = descending ? c.channels - 1 - k : k;
            channelWork[ch] = c.channelWork + kStride * ch;
            work(ch);
        }
        return;
    }
    channelWork[0] = c.channelWork;
    if (c.channels >= 2) {
        channelWork[1] = c.channelWork + kStride;
        postChainJob(c.jobSlot, id);
        work(0);
        waitChainJob(c.jobSlot);
    } else {
        work(0);
    }
}

}  // namespace velorin
