// The clipper's block process: set-up of the stages, the stage runs (channel
// 1 on the lane's worker), the composite route, the stereo side limiter and
// the output with its statistics.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "clipping/AdvancedClipper.h"
#include "clipping/SideLimitKernels.h"
#include "clipping/StageMath.h"
#include "core/AssertLog.h"
#include "core/ChainJobSlot.h"
#include "core/FftSpecs.h"
#include "core/RelaxedValue.h"
#include "core/ScratchPool.h"
#include "core/VN_Thread.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/WindowBuilders.h"
#include "fm/StereoEncoder.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

using namespace stagemath;

constexpr float kOutputLimit = 400000.0f;

bool workerRunning(const ChainJobSlot* slot)
{
    return slot && slot->worker && slot->worker->handle.load() != 0;
}

// Ones in place of a table the block context does not give; every
// clipper reads the same row.
const float* unitRow()
{
    struct Ones {
        alignas(64) float values[ClipperCore::kMaxBlock + 8];
        Ones() { std::fill(std::begin(values), std::end(values), 1.0f); }
    };
    static const Ones ones;
    return ones.values;
}

}  // namespace

void AdvancedClipper::refreshEqualiser()
{
    ParametricEq& eq = settings->filterBank;
    const int32_t size = fftSize();
    // The walkers move the counter when they set the lower limit.
    const int32_t counter = eq.changeCounter();
    const bool changed = eqKeyRate != sampleRate() || eqKeyMarkers[0] != counter ||
                         eqKeyMarkers[1] != eq.generation() || eqKeySize != size;
    if (!changed) return;
    eqKeyRate = sampleRate();
    eqKeyMarkers[0] = counter;
    eqKeyMarkers[1] = eq.generation();
    eqKeySize = size;
    const int32_t bins = std::min(size / 2 + 1, kEqCurveFloats);
    if (!eq.bandSettings()) {
        std::fill(eqCurve, eqCurve + bins, 0.0f);
    } else {
        // The distortion allowed per frequency ("PER", the curve's points
        // with its bands on top), never under the base level: the part of
        // its gain above 1 raises the clipper's ceiling in that bin.
        eq.computeCurve(size, eqCurve, eqCurveKey, true, sampleRate());
        const float base = eq.lowerLimitDb();
        for (int32_t k = 0; k < bins; ++k) {
            const float g = std::pow(10.0f, std::max(eqCurve[k], base) / 20.0f);
            eqCurve[k] = g < 1.0f ? 0.0f : g - 1.0f;
        }
    }
    for (AlignedPtr<ClipStage>& s : stages) s->params().curveChanged = 1;
}

void AdvancedClipper::passThrough(const ClipCall& call, int32_t stagesToRelease)
{
    if (call.output && call.inputA) {
        const int32_t order = call.context ? call.context->fftOrder : 0;
        const int32_t n = std::clamp(order >= 0 && order < 31 ? 1 << order : 0, 0, kStride);
        for (int32_t c = 0; c < std::clamp(call.channels, 0, 2); ++c)
            copyCleaned(call.output + c * kStride, call.inputA + c * kStride, n, kOutputLimit);
    }
    // The stages' successors must not wait for a block that never ran.
    if (call.progress) {
        for (int32_t i = 0; i < stagesToRelease; ++i) {
            if (i == 1) call.progress->copyProgress(call.progressLane, 0, 1);
            call.progress->postProgress(call.progressLane, call.postValue, i);
        }
    }
}

void AdvancedClipper::process(const BlockContext& context) noexcept
{
    if (spectralOnly_) {
        processStft(context, referenceLimit_);
        return;
    }
    const BlockInfo* info = context.info;
    ClipBlockContext block;
    ClipBlockRecord record;
    if (info) {
        block.fftOrder = info->fftOrder;
        block.sampleRate = info->sampleRate;
        for (int32_t entry :
             {ClipBlockContext::kEnvelope, ClipBlockContext::kWindowA, ClipBlockContext::kNormalisation,
              ClipBlockContext::kSampleWeight, ClipBlockContext::kSideCeiling,
              ClipBlockContext::kCompositeWeight, ClipBlockContext::kWindowB})
            block.tables[entry] = analysisTableEntry(info->tables, entry);
        record.frameLength = context.length > 0 ? context.length : info->frameLength;
        record.rewind = info->overlap;
        record.hop = record.frameLength - record.rewind;
        record.fftOrder = info->fftOrder;
        record.overlapped = info->overlapsHalf;
        record.freshCount = record.hop;
    }
    block.pool = context.pool;
    const FftWorkMemory* second = context.secondWork ? context.secondWork : context.work;
    const FftWorkMemory work[2] = {context.work ? *context.work : FftWorkMemory{},
                                   second ? *second : FftWorkMemory{}};
    const ClipperOptions& o = options_;
    ClipCall call;
    call.workMemory = context.work ? work : nullptr;
    call.jobSlot = context.worker;
    call.context = &block;
    call.block = &record;
    call.inputA = context.block;
    call.inputB = context.block;
    call.output = context.output ? context.output : context.block;
    call.stageFlag = o.stageFlag;
    call.channels = context.channels;
    call.compositeRequest = o.compositeRequest;
    call.encoder = o.encoder;
    call.measuring = o.measuring;
    call.altFlag = o.altFlag;
    call.emphasisIndex = o.emphasisIndex;
    call.linkFlag = o.linkFlag;
    call.progress = o.progress;
    call.progressLane = o.progressLane;
    call.waitAfter = o.waitAfter;
    call.postValue = o.postValue;
    call.bufferIndex = o.bufferIndex;
    processCall(call);
    // The block record lives for this call only: no stage keeps it.
    for (const AlignedPtr<ClipStage>& st : stages)
        if (st) st->setTapContext(nullptr);
}

void AdvancedClipper::processCall(const ClipCall& call)
{
    const ClipBlockContext* ctx = call.context;
    const int32_t order = ctx ? ctx->fftOrder : 0;
    const bool usable = stages[0] && ctx && call.workMemory && call.inputA && call.output &&
                        order >= kMinOrder && order <= kMaxOrder && ctx->sampleRate > 0.0f;
    if (!usable) {
        passThrough(call, stages[0] ? 2 : 0);
        return;
    }
    readClipperBlock(*settings, blockSettings);
    const ClipperSettings& s = blockSettings;
    const int32_t channels = call.compositeRequest ? 2 : std::clamp(call.channels, 0, 2);
    currentJobSlot = call.jobSlot;

    // 1. The stages' work memory, curve, progress link and shared buffer.
    // The composite route updates the lanes' shared clip history after the
    // stages, so with a composite request the next lane is released only
    // when the route is done (step 9).
    const bool holdRelease = call.compositeRequest && composite && call.progress;
    for (int32_t i = 0; i < 2; ++i) {
        ClipStage& st = *stages[i];
        st.attachWorkMemory(call.workMemory[i]);
        st.curveValues = eqCurve;
        st.progress = ProgressLink{call.progress, call.progressLane, call.waitAfter, call.postValue, i};
        st.progress.holdRelease = holdRelease;
        if (i == 1 && call.progress) call.progress->copyProgress(call.progressLane, 0, 1);
        st.shared = (call.bufferIndex == 1 && st.sharedPair.b) ? st.sharedPair.b : st.sharedPair.a;
    }
    attachWorkMemory(call.workMemory[0]);

    // 2. Emphasis response and order.
    EmphasisFilter& emphasis = *emphasisFilters[call.emphasisIndex & 1];
    emphasis.setFftOrder(order);
    emphasis.setSampleRate(ctx->sampleRate);
    emphasis.settings()->mode = options_.emphasisMode;
    emphasis.updateResponse(emphasis.settings()->eq);
    if (order != fftOrder()) setBlockOrder(order);
    setSampleRate(ctx->sampleRate);
    for (AlignedPtr<ClipStage>& st : stages) st->setSampleRate(ctx->sampleRate);
    currentBlock = call.block;
    currentStageFlag = call.stageFlag;

    // 3, 4. Repetition counts and the equaliser curve.
    const bool alt = call.altFlag && s.runAsLimiter;
    const ClipperBlockPlan plan = planClipperBlock(s, options_.fullRepetitions, options_.fallbackOption, alt);
    refreshEqualiser();

    // 5. Stage parameters and the block's tables.
    const float* unit = unitRow();
    auto table = [&](int32_t entry) { return ctx->tables[entry] ? ctx->tables[entry] : unit; };
    StageCall sc;
    sc.measuring = call.measuring;
    sc.altFlag = call.altFlag;
    sc.linkFlag = call.linkFlag;
    sc.compositeRequest = call.compositeRequest;
    sc.compositeDirect = s.compositeLowFrequencies && options_.qualityLevel == 0;
    sc.companion = (sc.compositeDirect || s.compositeHighFrequencies) &&
                   (options_.qualityLevel == 0 || (options_.qualityLevel == 1 && s.clipMode == 0));
    sc.skipClosingPasses = call.compositeRequest && composite;
    sc.qualityLevel = options_.qualityLevel;
    sc.stageOption = options_.stageOption;
    sc.fullRepetitions = options_.fullRepetitions;
    sc.fallbackOption = options_.fallbackOption;
    sc.gainReduction = options_.gainReduction;
    sc.channelGains[0] = options_.channelGains[0];
    sc.channelGains[1] = options_.channelGains[1];
    sc.unityChannel1 = options_.unityChannel1;
    sc.lowpassOverride = options_.lowpassOverride;
    sc.lowpassHz = options_.lowpassHz;
    for (int32_t i = 0; i < 2; ++i) {
        if (i == 1 && channels == 1) break;
        ClipStage& st = *stages[i];
        sc.stageIndex = i;
        refreshStageParameters(st.params(), s, plan, sc);
        st.prepareCeilings(st.params().shortSize);
        st.setStageEnvelope(table(ClipBlockContext::kEnvelope));
        st.windowA = ctx->tables[ClipBlockContext::kWindowA];
        st.sampleWeight = ctx->tables[ClipBlockContext::kSampleWeight];
        st.windowB = ctx->tables[ClipBlockContext::kWindowB];
        st.setTapContext(call.block);
        st.tapObserver = tapObserver;
        st.tapLane = i;
        st.emphasisResponse = emphasis.response();
    }

    // 6. Scratch: stage inputs, output and link buffer, and the stages' slices.
    ScratchClaim<kStageClaims + kWorkClaims> claim(ctx->pool);
    if (!claim.ok()) {
        passThrough(call, 2);
        return;
    }
    stageInputA = claim[0];
    stageInputB = claim[1];
    stageOutput = claim[2];
    linkBuffer = claim[3];
    for (int32_t i = 0; i < 2; ++i) {
        float* slices[kWorkClaims];
        for (int32_t j = 0; j < kWorkClaims; ++j) slices[j] = claim[kStageClaims + j] + i * kStride;
        stages[i]->bindScratch(slices);
    }

    // 7. Inputs and the stage runs.
    const int32_t n = 1 << order;
    const float* inputB = call.inputB ? call.inputB : call.inputA;
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t source = std::min(c, std::max(call.channels - 1, 0)) * kStride;
        copyFloats(stageInputA + c * kStride, call.inputA + source, n);
        copyFloats(stageInputB + c * kStride, inputB + source, n);
    }
    int32_t ownResult = 0;
    runStages(call, channels, &ownResult);
    if (call.compositeRequest && composite && ownResult == 0) {
        compositeRoute(call);
    } else {
        for (AlignedPtr<ClipStage>& st : stages) st->compositeAlternate = 0;
    }
    if (holdRelease) {
        for (AlignedPtr<ClipStage>& st : stages) st->progress.holdRelease = false;
        for (int32_t c = 0; c < 2; ++c) call.progress->postProgress(call.progressLane, call.postValue, c);
    }

    // 10. Stereo side limiter.
    if (options_.stereoSideLimit && call.channels == 2 && !call.compositeRequest) stereoSideLimiter(call);

    // 11. Output and statistics.
    for (int32_t c = 0; c < std::min(call.channels, 2); ++c) {
        copyCleaned(call.output + c * kStride, stageOutput + c * kStride, n, kOutputLimit);
        const ClipStage& st = *stages[c];
        lastLevel_[c] = st.outputLevelRatio;
        const float low = std::min(st.finalLevel, st.finalLevelWithRelief);
        const float high = std::max(st.finalLevel, st.finalLevelWithRelief);
        if (statRestart[c]) {
            statMin[c] = low;
            statMax[c] = high;
        } else {
            statMin[c] = std::min(statMin[c], low);
            statMax[c] = std::max(statMax[c], high);
        }
        statMinB[c] = std::min(statMinB[c], st.outputLevelRatio);
        statRestart[c] = 0;
        ++blockCounter;
        ++secondBlockCounter;
    }

    // 12. The scratch goes back to the pool with the claim.
    if (options_.publishLevel) {
        publishedLevel[0] = lastLevel_[0];
        publishedLevel[1] = lastLevel_[1];
    }
    for (AlignedPtr<ClipStage>& st : stages) st->bindScratch(nullptr);
    stageInputA = stageInputB = stageOutput = linkBuffer = nullptr;
}

void AdvancedClipper::runStages(const ClipCall& call, int32_t channels, int32_t* ownResult)
{
    auto runChannel = [&](int32_t c) { return stageJob(c); };
    if (options_.parallelStages && channels == 2 && workerRunning(call.jobSlot)) {
        postChainJob(call.jobSlot, stageJobCode);
        *ownResult = runChannel(0);
        waitChainJob(call.jobSlot);
    } else if (options_.parallelStages && channels <= 1) {
        *ownResult = runChannel(0);
        channels = 1;
    } else {
        for (int32_t c = 0; c < channels; ++c) *ownResult = runChannel(c);
    }
    // A stage that did not run releases its successor all the same.
    if (call.progress) {
        for (int32_t c = channels; c < 2; ++c)
            call.progress->postProgress(call.progressLane, call.postValue, c);
    }
}

// ---- Stereo side limiter ----

void AdvancedClipper::stereoSideLimiter(const ClipCall& call)
{
    const ClipBlockContext& ctx = *call.context;
    ScratchClaim<1> sideClaim(ctx.pool);
    if (!sideClaim.ok()) return;
    float* reference = sideClaim[0];
    const int32_t order = fftOrder();
    const int32_t n = fftSize();
    const int32_t windowOrder = 8 - (settings->smallerFrames ? 1 : 0);
    const int32_t w = 1 << windowOrder;
    const int32_t h = w / 2;
    for (AlignedPtr<ClipStage>& st : stages) st->prepareCeilings(w);
    if (w != stftWindowLength || h != stftWindowFade) {
        stftWindowLength = w;
        stftWindowFade = h;
        for (AlignedPtr<ClipStage>& st : stages) {
            buildFadeWindow(st->frameWindow, w, h);
            for (int32_t i = 0; i < w; ++i) st->frameWindow[i] = std::sqrt(st->frameWindow[i]);
        }
    }
    const float* normal = ctx.tables[ClipBlockContext::kNormalisation];
    const float* ceiling = ctx.tables[ClipBlockContext::kSideCeiling];
    const float* envelope = stages[0]->stageEnvelope();
    const float level = options_.sideLimitLevel;
    float* a = workArray(0);
    float* b = workArray(1);
    // The transforms run out of place into a row of their own: the kit
    // stages an in-place forward through its work area and copies it back
    // (the plan, and so the bits, are the same).
    float* spectrum = workArray(2);
    const FkFftSpec32* upSpec = fftSpec(order + 2);
    const float upScale = fkFftInvScale32(upSpec);
    // The stage output stays as it is until the passes are done: the first
    // pass transforms it, and the reference's frames and spectrum are taken
    // from it (the reference row holds the spectrum).
    float largest = 0.0f;
    constexpr int32_t kPasses = 3;
    constexpr int32_t kFurther = 7;
    constexpr int32_t kLastPass = kPasses + kFurther - 1;
    for (int32_t pass = 0; pass <= kLastPass; ++pass) {
        // Four times oversampled channels.
        float* channelsUp[2] = {a, b};
        for (int32_t c = 0; c < 2; ++c) {
            ClipStage& st = *stages[c];
            float* x = channelsUp[c];
            // After the first pass x holds the pass before's result. The
            // first pass's spectrum, of the stage output, is the reference's
            // the frame limits take: made into the reference row once, and
            // its scaled copy (the n + 2 values the forward writes) is the
            // inverse's input.
            // The 4n-point inverse's 1/(4n) on those n + 2 values (the
            // cleared tail's +0 stays +0): the kit's scaled copy, value by
            // value as the copying inverse scales all 4n + 2.
            if (pass == 0) {
                st.forward(stageOutput + c * kStride, reference + c * kStride);
                fkScaledCopy32(reference + c * kStride, spectrum, n + 2, upScale);
            } else {
                st.forward(x, spectrum);
                fkScaledCopy32(spectrum, spectrum, n + 2, upScale);
            }
            clearTail(n, 4, spectrum);
            fkFftInvScaledCCSToR32(spectrum, x, 4 * n, upSpec, st.fftWorkBuffer());
        }
        limitSidePair(a, b, n, normal, ceiling, level);
        for (int32_t c = 0; c < 2; ++c) {
            ClipStage& st = *stages[c];
            float* x = channelsUp[c];
            st.forwardOrder(order + 2, x, spectrum);
            st.inverse(spectrum, x);
            const bool rowFree = st.limitToFrameCeilings(
                st.frameBuffer ? st.frameBuffer : linkBuffer + c * kStride, windowOrder, w, h, x,
                stageOutput + c * kStride, reference + c * kStride, pass == 0, pass == 0);
            // The stage's alt row ends as a copy of the result; before the
            // last pass only where the next pass reads what it held.
            if (pass == kLastPass || !rowFree) copyFloats(st.altSignal(), x, n);
            if (pass >= kPasses) largest = largestEnvelopeRatio(x, envelope, n, largest);
        }
    }
    constexpr float kSideThreshold = 1.0152284f;
    if (largest > kSideThreshold) {
        const float k = kSideThreshold / largest;
        float* out0 = stageOutput;
        float* out1 = stageOutput + kStride;
        for (int32_t i = 0; i < n; ++i) {
            const float sum = a[i] + b[i];
            const float diff = (a[i] - b[i]) * k;
            out0[i] = (sum + diff) * 0.5f;
            out1[i] = (sum - diff) * 0.5f;
        }
    }
}

// ---- Composite route ----

const char* const kAlternateRouteNote =
    "AdvancedClipper: the alternate composite route's frame and ceiling passes pass the block through";

// The values the composite route's steps share: the call, the stages, the
// block geometry and the binding the composite part runs on.
struct AdvancedClipper::CompositeRun {
    const ClipCall& call;
    const ClipperSettings& s;
    const ClipBlockContext& ctx;
    CompositeStage& part;
    ClipStage& s0;
    ClipStage* both[2];
    int32_t n;
    int32_t half;
    float fs;
    CompositeBinding binding;
    int32_t mediumFade = 0;
    int32_t shortFade = 0;
    int32_t passCount = 0;
    int32_t secondaryPasses = 0;
    // The fallback passes' low pass (its ramp from b4) and the bin b2 where
    // their blend with the clipped low band starts.
    int32_t ramp = 0;
    int32_t b4 = 0;
    int32_t b2 = 0;
};

namespace {

// The fallback passes' low pass: the ramp down from bin b4 and the bins
// above it cleared.
void fallbackLowPass(const ClipStage& st, int32_t ramp, int32_t b4, int32_t half, const float* src,
                     float* dst)
{
    st.forward(src, dst);
    for (int32_t k = 0; k < ramp && b4 + k <= half; ++k) {
        const float g = 1.0f - (static_cast<float>(k) + 0.5f) / static_cast<float>(ramp);
        dst[2 * (b4 + k)] *= g;
        dst[2 * (b4 + k) + 1] *= g;
    }
    if (b4 + ramp <= half) std::fill(dst + 2 * (b4 + ramp), dst + 2 * half + 2, 0.0f);
    st.inverse(dst, dst);
}

}  // namespace

void AdvancedClipper::compositeRoute(const ClipCall& call)
{
    const int32_t n = fftSize();
    CompositeRun run{
        call, *settings, *call.context, *composite, *stages[0], {stages[0].get(), stages[1].get()},
        n,    n / 2,     sampleRate(),  {}};
    const ClipperSettings& s = run.s;
    bindComposite(run);
    compositeInputs(run);

    // Route choice.
    const bool direct = run.binding.direct;
    const bool clip = s.compositeHighFrequencies != 0;
    const bool alternate = s.compositeOversampledPreclip != 0;
    const bool a1 = s.compositeClipDemodulatedPeaks != 0;
    if (clip && (a1 || !(alternate && direct))) run.part.processC(0, call.stageFlag);
    if (alternate && (direct || (clip && a1))) {
        if (alternateRoute(run)) return;
        if (clip && !a1) run.part.processC(0, call.stageFlag);
    }

    // Main route.
    for (ClipStage* st : run.both)
        st->lowBandGainPass(static_cast<float>(run.shortFade), static_cast<float>(run.mediumFade));
    const float value = fallbackPasses(run);
    compositeCandidate(run, value);

    // The encoder's block buffer band-limited (its type-3 low pass).
    if (StereoEncoder* encoder = call.encoder) encoder->fftLowpass(3);
}

void AdvancedClipper::bindComposite(CompositeRun& run)
{
    const ClipCall& call = run.call;
    const ClipperSettings& s = run.s;
    ClipStage& s0 = run.s0;
    CompositeBinding& binding = run.binding;
    binding.settings = settings;
    binding.jobSlot = call.jobSlot;
    binding.jobCode = stageJobCode + 1;
    binding.workMemory = call.workMemory;
    binding.stages[0] = run.both[0];
    binding.stages[1] = run.both[1];
    binding.encoder = call.encoder;
    binding.mainEnvelope = s0.stageEnvelope();
    binding.compositeEnvelope = run.ctx.tables[ClipBlockContext::kCompositeWeight];
    binding.emphasisResponse = s0.emphasisResponse;
    binding.sampleRate = run.fs;
    binding.gain = s0.params().secondBandLevel * s.midBassClipLevel;
    binding.windowOrder = heldInRow<&ClipperSettings::compositeUpsampleQuality>(s);
    binding.lateCount = options_.stereoSideLimit ? -1 : s.quadratureExtraSteps;
    binding.qualityLevel = options_.qualityLevel;
    binding.direct = s.compositeLowFrequencies && options_.qualityLevel == 0;
    binding.companion = s0.params().compositeCompanion;
    binding.useWorker = run.part.parallel() && workerRunning(call.jobSlot);
    run.part.bind(binding);
    if (call.encoder)
        call.encoder->setCutoffHz(s0.params().lowpassOverride ? static_cast<float>(s0.params().lowpassHz)
                                                              : 16000.0f);
}

void AdvancedClipper::compositeInputs(CompositeRun& run)
{
    const ClipperSettings& s = run.s;
    ClipStage& s0 = run.s0;
    const int32_t n = run.n;

    // The analysis results: the stages' own, or a fresh analysis per channel.
    if (run.binding.direct) {
        // Channel 1 on the worker (sub-code 80) when the part may use it.
        run.part.analyzeChannels(linkBuffer, stageInputA, stageInputB, kStride);
    } else {
        const int32_t windowSize = std::min(1 << run.binding.windowOrder, ClipperCore::kMaxBlock);
        buildFadeWindow(s0.stageWindow, windowSize, windowSize / 2);
        for (int32_t i = 0; i < windowSize; ++i) s0.stageWindow[i] = std::sqrt(s0.stageWindow[i]);
        std::fill(s0.stageWindow + windowSize, s0.stageWindow + ClipperCore::kMaxBlock, 0.0f);
    }
    // The extra drive of the composite clipping: the programme into the
    // composite clipper, which clips it to the same ceiling (1: as it is).
    const float drive = std::isfinite(s.compositeExtraDrive)
                            ? heldInRow<&ClipperSettings::compositeExtraDrive>(s)
                            : 1.0f;
    if (drive != 1.0f) {
        for (ClipStage* st : run.both) {
            for (int32_t i = 0; i < n; ++i) st->blockSignal()[i] *= drive;
        }
    }
    run.mediumFade = s0.mediumFadeLength;
    run.shortFade = s0.shortFadeLength;
    run.passCount = s0.passCount;
    run.secondaryPasses = s0.secondaryPassCount;
}

bool AdvancedClipper::alternateRoute(CompositeRun& run)
{
    // The alternate route on the stages' buffers. Its frame and ceiling
    // passes hand A through; the first run in the process says so in the
    // assertion log (once: the log is a file).
    static std::atomic<bool> alternateNoted{false};
    if (!alternateNoted.exchange(true, std::memory_order_relaxed)) AssertLog(false, kAlternateRouteNote);
    const ClipperSettings& s = run.s;
    ClipStage& s0 = run.s0;
    CompositeStage& part = run.part;
    const int32_t n = run.n;
    const float alternateLevel = s0.params().preLimiterLevel;
    const bool a2 = s.quadratureAllowed != 0;
    const bool a3 = s.improvedGaussian != 0;
    if (a3) {
        for (int32_t c = 0; c < 2; ++c) copyFloats(part.keepSignal(c), run.both[c]->blockSignal(), n);
    }
    alternateBands(run);
    // The three signals P1 (scratch), P2 (secondBand), P3 (lowBandReference)
    // of each stage share the composite's row pairs 2, 3 and 4.
    for (int32_t pair = 2; pair <= 4; ++pair)
        part.clipChannelsToEnvelope(pair, 32768.0f * alternateLevel, s0.stageEnvelope(),
                                    run.ctx.tables[ClipBlockContext::kSideCeiling],
                                    options_.gainReduction != 0.0f);
    alternateCeilings(run);
    if (!(a2 || a3)) return false;
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *run.both[c];
        float* out = stageOutput + c * kStride;
        copyFloats(out, st.blockSignal(), n);
        float e = 1.0f;
        for (int32_t i = 0; i < n; ++i) e += out[i] * out[i];
        st.outputLevelRatio = std::sqrt(e / st.referenceEnergy);
        if (a3) {
            const float* keep = part.keepSignal(c);
            for (int32_t i = 0; i < n; ++i) out[i] -= keep[i];
        }
    }
    return true;
}

void AdvancedClipper::alternateBands(CompositeRun& run)
{
    const int32_t n = run.n;
    const int32_t half = run.half;
    const float fs = run.fs;
    auto bin = [&](float f) {
        return std::clamp(static_cast<int32_t>(static_cast<float>(n) * f / fs), 0, half);
    };
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *run.both[c];
        copyFloats(st.scratch, st.blockSignal(), n);
        float* spectrum = st.bandInputSpectrum;
        st.forward(st.blockSignal(), spectrum);
        const int32_t sBin = std::min(bin(4500.0f) + 1, half);
        const int32_t tBin = std::min(bin(5500.0f) + 1, half);
        for (int32_t j = 0; j < tBin - sBin; ++j) {
            const float g = 1.0f - static_cast<float>(j + 1) / static_cast<float>(tBin - sBin + 1);
            spectrum[2 * (sBin + j)] *= g;
            spectrum[2 * (sBin + j) + 1] *= g;
        }
        std::fill(spectrum + 2 * tBin, spectrum + 2 * half + 2, 0.0f);
        st.inverse(spectrum, st.secondBand);
        const int32_t l = bin(400.0f);
        const int32_t h = bin(800.0f);
        std::fill(spectrum, spectrum + 2 * l, 0.0f);
        for (int32_t j = 0; j < h - l; ++j) {
            const float g = static_cast<float>(j + 1) / static_cast<float>(h - l + 1);
            spectrum[2 * (l + j)] *= g;
            spectrum[2 * (l + j) + 1] *= g;
        }
        st.inverse(spectrum, st.lowBandReference);
    }
}

void AdvancedClipper::alternateCeilings(CompositeRun& run)
{
    const int32_t n = run.n;
    const int32_t windowOrder = run.binding.windowOrder;
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *run.both[c];
        if (windowOrder < st.fftOrder()) {
            st.frameEnergyPass(n, st.blockSignal(), st.altSignal());
            copyFloats(st.blockSignal(), st.altSignal(), n);
        } else {
            st.forward(st.blockSignal(), st.bandInputSpectrum);
            st.forward(st.scratch, st.scratch);
            st.forward(st.secondBand, st.secondBand);
            st.forward(st.lowBandReference, st.lowBandReference);
            st.spectralCeilingPass(st.scratch, st.bandInputSpectrum, n);
            st.inverse(st.scratch, st.blockSignal());
        }
    }
}

float AdvancedClipper::fallbackPasses(CompositeRun& run)
{
    // The pass loop of the fallback mode.
    const ClipperSettings& s = run.s;
    CompositeStage& part = run.part;
    ClipStage* const* both = run.both;
    const int32_t n = run.n;
    const int32_t mode = run.s0.params().closingPassCount;
    const int32_t passes = mode == 2 ? (options_.fullRepetitions ? 3 : 2) : std::max(mode, 0);
    if (passes <= 0) return 0.0f;
    const float fs = run.fs;
    run.ramp = std::max(((n / 64) + 7) & ~7, 1);
    run.b4 = (std::clamp(static_cast<int32_t>(static_cast<float>(n) * 4800.0f / fs), 0, n - run.ramp) + 7) &
             ~7;
    run.b2 = (std::min(static_cast<int32_t>(static_cast<float>(n) * 2400.0f / fs), n - 1) + 7) & ~7;
    // The mode-1 run is oversampled when the settings ask for the strict
    // filter with clip mode 1 at quality 0; the mode-0 run never is.
    const uint8_t strict = s.strictPostFilter && s.clipMode == 1 && options_.qualityLevel == 0 ? 1 : 0;
    float weight0 = 1.0f;
    for (int32_t pass = 0; pass < passes; ++pass) {
        const int32_t count = pass == 2 ? 1 : 3;
        for (int32_t c = 0; c < 2; ++c) {
            float* working = part.workingSignal(c);
            copyFloats(both[c]->passInput, working, n);
            fallbackLowPass(*both[c], run.ramp, run.b4, run.half, working, working);
        }
        const int32_t pair = part.processB(linkBuffer, 0, run.shortFade, run.mediumFade, count, 0);
        for (int32_t c = 0; c < 2; ++c) {
            copyFloats(both[c]->lowClipResult, both[c]->workRow(pair & 1), n);
            copyFloats(part.workingSignal(c), both[c]->passInput, n);
        }
        part.processB(linkBuffer, strict, run.shortFade, run.mediumFade, count, 1);
        for (int32_t c = 0; c < 2; ++c) {
            const float u = fallbackBlend(run, c, pair);
            if (c == 0) weight0 = u;
        }
    }
    return 1.0f - weight0;
}

float AdvancedClipper::fallbackBlend(CompositeRun& run, int32_t c, int32_t pair)
{
    // The pass's result and the clipped low band: their likeness is the
    // channel's weight, and below b4 the low band takes over.
    ClipStage& st = *run.both[c];
    const int32_t n = run.n;
    const int32_t half = run.half;
    const int32_t b4 = run.b4;
    const int32_t b2 = run.b2;
    float* p = st.workRow(pair & 1);
    fallbackLowPass(st, run.ramp, b4, half, p, st.passLowCheck);
    float cross = 0.0f;
    float e1 = 1.0f;
    float e2 = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        cross += st.passLowCheck[i] * st.lowClipResult[i];
        e1 += st.passLowCheck[i] * st.passLowCheck[i];
        e2 += st.lowClipResult[i] * st.lowClipResult[i];
    }
    const float r = cross / std::sqrt(e1 * e2);
    const float u = r < 11.0f / 12.0f ? 0.0f : 1.0f - std::max((1.0f - r) * 15.0f - 0.25f, 0.0f);
    st.forward(p, p);
    st.forward(st.lowClipResult, st.lowClipResult);
    for (int32_t k = 0; k <= half; ++k) {
        if (k < b2) {
            p[2 * k] = st.lowClipResult[2 * k];
            p[2 * k + 1] = st.lowClipResult[2 * k + 1];
        } else if (k < b4) {
            const float wk = (static_cast<float>(k - b2) + 0.5f) / static_cast<float>(b4 + 1 - b2);
            p[2 * k] = p[2 * k] * wk + st.lowClipResult[2 * k] * (1.0f - wk);
            p[2 * k + 1] = p[2 * k + 1] * wk + st.lowClipResult[2 * k + 1] * (1.0f - wk);
        }
    }
    st.inverse(p, run.part.workingSignal(c));
    return u;
}

void AdvancedClipper::compositeCandidate(CompositeRun& run, float value)
{
    // The candidate and the stage levels.
    // The mask bytes: the encoder's RF bandwidth limiter (the strict form
    // only without it; no switch feeds it here). The mask stage runs in the
    // oversampled clip pass only, so a block held inside the mask takes the
    // oversampled steps.
    const ClipCall& call = run.call;
    const int32_t n = run.n;
    const uint8_t limitToMask = call.encoder && call.encoder->compositeFlag() ? 1 : 0;
    const uint8_t oversampled = limitToMask ? 1 : call.stageFlag;
    const int32_t candidate = run.part.processA(linkBuffer, oversampled, run.shortFade, run.mediumFade,
                                                run.passCount, value, value, run.secondaryPasses,
                                                run.passCount, limitToMask, 0, 0, call.encoder ? 1 : 0);
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *run.both[c];
        float* out = stageOutput + c * kStride;
        copyFloats(out, st.workRow(candidate & 1), n);
        float e = 1.0f;
        for (int32_t i = 0; i < n; ++i) e += out[i] * out[i];
        st.outputLevelRatio = std::sqrt(e / st.referenceEnergy);
    }
}

}  // namespace velorin
