#include "chain/steps/OutputCompositeSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chain/ChainInstance.h"
#include "chain/EmphasisStep.h"
#include "chain/LongSampleRingModule.h"
#include "chain/steps/ClipperCalls.h"
#include "chain/steps/LimitingClippingSteps.h"
#include "chain/steps/StepRules.h"
#include "clipping/AdvancedClipper.h"
#include "clipping/CompositeClipper.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DifferenceTap.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "fm/StereoEncoder.h"
#include "modules/bs412/LevelHistory.h"
#include "modules/spectral/FftStereoProcessor.h"

namespace velorin::steps {

// =====================================================================
// LP2 ETC: AM mono/stereo processor
// =====================================================================

bool outputRequested(const StageFrame& f)
{
    return rd(sc(f).outputRequests[0]) || rd(sc(f).outputRequests[1]) || rd(sc(f).outputRequests[2]);
}

namespace {

bool twoChannels(const StageFrame& f, int32_t)
{
    return f.channels == 2;
}

// The lane's third stereo processor, narrow envelope.
void amMonoStereo(StageFrame& f, int32_t p)
{
    if (standIn(f, M::AmMonoStereo, p, StageBuffer::Block, f.block)) return;
    BlockContext c = blockContext(f);
    c.work = f.workC;
    slotObject(f.instance->laneStereoProcessor)->process(c);
}

}  // namespace

const StepRow kAmMonoStereo = {
    .module = M::AmMonoStereo,
    .run = runFlag<&ChainControl::amMonoOutput>,
    .placed = twoChannels,
    .present = present<&ChainInstance::laneStereoProcessor>,
    .body = amMonoStereo,
};

void outputsWanted(StageFrame& f)
{
    f.outputsWanted = outputRequested(f);
}

// =====================================================================
// FC, 412-1B, C/L: the clean copy
// =====================================================================

bool outputMode2(const StageFrame& f)
{
    return f.laneOutputMode == 2;
}

void cleanCopy(StageFrame& f)
{
    if (f.auxBlockA) copyChannels(f, f.auxBlockA, f.block);
}

bool cleanCopyStage(const StageFrame& f)
{
    return f.levelHistoryLate || f.laneOutputMode == 2;
}

void cleanCopyStart(StageFrame& f)
{
    f.chain->auxCopyMarker = f.laneOutputMode == 2 ? 1 : 0;
    if (f.reportByte) *f.reportByte = f.chain->bypassMarker != 0;
    f.auxEndEmphasis = false;
}

bool cleanCopyEmphasis(const StageFrame& f)
{
    return f.preemphasised && f.modeSixOutput && f.auxBlockA;
}

void cleanCopyEmphasisStep(StageFrame& f)
{
    if (!standIn(f, M::AuxEmphasis, 0, StageBuffer::Aux, f.auxBlockA))
        applyEmphasis(f, emphasisOf(slotObject(f.chain->auxDeemphasis)), &f.emphasis[kAuxDeemphasis],
                      f.auxBlockA, f.channels);
    f.auxEndEmphasis = f.emphasis[kAuxPreemphasis].useCustomTau;
    if (f.auxEndEmphasis && !standIn(f, M::AuxEmphasis, 1, StageBuffer::Aux, f.auxBlockA))
        applyEmphasis(f, emphasisOf(slotObject(f.chain->auxPreemphasis)), &f.emphasis[kAuxPreemphasis],
                      f.auxBlockA, f.channels);
}

// =====================================================================
// 412-2
// =====================================================================

namespace {

// The level history's power limit scales the block as interleaved pairs.
void levelReadout(StageFrame& f, int32_t placement)
{
    float* pairs = f.interleaveBuffer;
    interleaveBlock(f, f.block, pairs);
    if (!standIn(f, M::LevelReadout, placement, StageBuffer::Interleaved, pairs) && f.blockInfo) {
        BlockContext c = interleavedOf(blockContext(f));
        c.block = pairs;
        slotObject(f.chain->levelHistory)->applyPowerLimit(c);
    }
    deinterleaveBlock(f, pairs, f.block);
}

}  // namespace

const StepRow kLevelReadout = {
    .module = M::LevelReadout,
    .run = runFlag<&ChainSnapshot::bs412On>,
    .placed = hasBuffer<&StageFrame::interleaveBuffer>,
    .present = present<&ProcessingChain::levelHistory>,
    .body = levelReadout,
    .flags = kClearToggle,
};

void laneOrder31(StageFrame& f)
{
    if (readField(f.chain->progress31Wait))
        waitProgress(f, 31, 31);
    else
        postProgress(f, 31);
    f.clipGain = 1.0f;
    publishField<uint8_t>(f.chain->progress31Wait, 0);
}

void outputSetup(StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const BandLimits& s = bandpass(f);
    f.bs412Clip = snap(f).bs412On != 0;
    f.amStereoOnBlock = rd(c.amStereoOn) && f.channels == 2;
    f.amStereoNotMonoBlock = rd(c.amStereoNotMono) && f.channels == 2;
    if (rd(sc(f).fmPath)) {
        f.outputLowPassLimit = s.secondLowPassOn ? s.secondLowPassHz : kNoLowPass;
        f.broadcastSelector = true;
    } else {
        f.outputLowPassLimit = rd(c.runBandpass) ? s.lowPassHz : kNoLowPass;
        f.broadcastSelector = rd(sc(f).amPath) != 0;
    }
}

namespace {

// The FM path's delay line through the long sample ring.
void ringDelay(StageFrame& f, int32_t p)
{
    if (standIn(f, M::RingDelay, p, StageBuffer::Block, f.block)) return;
    LongSampleRingModule* m = slotObject(f.chain->longSampleRing);
    if (!m || !f.blockInfo) return;
    const RingContext ring(f);
    m->process(ring.context);
}

bool ringDelayOn(const StageFrame& f, int32_t)
{
    return rd(sc(f).fmPath) && cfg(f).longSampleRing.enabled;
}

bool aboveOutputLimit(const StageFrame& f, int32_t)
{
    return f.lowpassHz > f.outputLowPassLimit;
}

// The lane's first FFT processor cuts what lies above the output limit L0.
void outputLowPassLimit(StageFrame& f, int32_t p)
{
    if (standIn(f, M::OutputLowPassLimit, p, StageBuffer::Block, f.block)) return;
    FftProcessor* fp = slotObject(f.instance->fftProcessors[0]);
    configureFilter(f, fp);
    fp->bandLimits()->lowPassHz = f.outputLowPassLimit;
    fp->bandLimits()->highPassHz = -1.0f;
    fp->bandLimits()->highPassOn = false;
    filterWith(f, fp, f.block, &f.channelOrderToggle);
}

// The lane's two output de-emphasis filters, each with its custom time constant set.
void outputDeemphasis(StageFrame& f, float* samples, StageBuffer kind)
{
    for (int32_t k = 0; k < 2; ++k) {
        EmphasisSetup setup;
        setup.useCustomTau = rd(sc(f).outputDeemphasisCustom[k]) != 0;
        setup.customTau = rd(sc(f).outputDeemphasisTau[k]);
        if (!setup.useCustomTau) continue;
        if (!standIn(f, M::OutputDeemphasis, k, kind, samples))
            applyEmphasis(f, emphasisOf(slotObject(f.instance->deemphasisFilters[k])), &setup, samples,
                          f.channels);
    }
}

bool neitherBroadcastPath(const StageFrame& f, int32_t = -1)
{
    return !rd(sc(f).fmPath) && !rd(sc(f).amPath);
}

void outputDeemphasisBlock(StageFrame& f, int32_t)
{
    outputDeemphasis(f, f.block, StageBuffer::Block);
}

}  // namespace

const StepRow kRingDelay = {
    .module = M::RingDelay,
    .placed = ringDelayOn,
    .present = present<&ProcessingChain::longSampleRing>,
    .body = ringDelay,
};

const StepRow kOutputLowPassLimit = {
    .module = M::OutputLowPassLimit,
    .placed = aboveOutputLimit,
    .present = present<&ChainInstance::fftProcessors, 0>,
    .body = outputLowPassLimit,
};

bool amMonoBeforeClipping(const StageFrame& f)
{
    return clippingHeard(f) && !f.outputsWanted;
}

const StepRow kOutputDeemphasis = {
    .module = M::OutputDeemphasis,
    .placed = neitherBroadcastPath,
    .present = present<&ChainInstance::deemphasisFilters, 0>,
    .body = outputDeemphasisBlock,
};

bool multipathPath(const StageFrame& f)
{
    return clipperLanesRun(f) && f.broadcastSelector;
}

bool streamingPath(const StageFrame& f)
{
    return clipperLanesRun(f) && !f.broadcastSelector;
}

namespace {

// An output stereo processor of the lane with the wide envelope; a mono
// block passes.
template <StageModule Id, int32_t Processor>
void outputStereo(StageFrame& f, int32_t p)
{
    if (f.channels < 2 || standIn(f, Id, p, StageBuffer::Block, f.block)) return;
    BlockContext c = blockContext(f);
    c.work = f.workC;
    slotObject(f.instance->stereoProcessors[Processor])->process(c);
}

}  // namespace

// Multipath Stereo on the broadcast path, Streaming Stereo on the other: the
// lane's first and second stereo processors, on the third (multipath) and
// fourth (streaming) stereo record. A mono block passes through the
// difference tap only.
const StepRow kMultipathStereo = {
    .module = M::MultipathStereo,
    .run = runFlag<&StageControls::runMultipathStereo>,
    .present = present<&ChainInstance::stereoProcessors, 0>,
    .difference = differenceOf<&ProcessorSettings::stereo, 2>,
    .body = outputStereo<M::MultipathStereo, 0>,
};

const StepRow kStreamingStereo = {
    .module = M::StreamingStereo,
    .run = runFlag<&StageControls::runStreamingStereo>,
    .present = present<&ChainInstance::stereoProcessors, 1>,
    .difference = differenceOf<&ProcessorSettings::stereo, 3>,
    .body = outputStereo<M::StreamingStereo, 1>,
};

namespace {

// The output low-pass with the lane's second FFT processor; T is its lower
// transition frequency.
bool outputLowPassRuns(const StageFrame& f, float* t)
{
    const ChainControl& c = ctl(f);
    if (rd(c.bandpassSwitch) == 1 && !f.lowPassDifferenceAny) {
        if (f.bypass && !f.broadcastSelector) return false;
        const FftProcessor* fp = slotObject(f.instance->fftProcessors[1]);
        *t = f.broadcastSelector ? f.outputLowPassLimit : (fp ? fp->bandLimits()->lowPassHz : f.lowpassHz);
        return true;
    }
    if (f.broadcastSelector && f.lowpassHz >= f.outputLowPassLimit) {
        *t = f.outputLowPassLimit;
        return true;
    }
    return false;
}

void outputLowPass(StageFrame& f, float* samples, StageBuffer kind)
{
    float t = 0.0f;
    if (!outputLowPassRuns(f, &t)) return;
    if (standIn(f, M::OutputLowPass, kind == StageBuffer::Aux ? 1 : 0, kind, samples)) return;
    FftProcessor* fp = slotObject(f.instance->fftProcessors[1]);
    if (!fp) return;
    configureFilter(f, fp);
    fp->bandLimits()->lowPassRampStartHz = t;
    filterWith(f, fp, samples, &f.channelOrderToggle);
}

bool compositeWanted(const StageFrame& f, int32_t)
{
    return f.outputsWanted && rd(ctl(f).heavyProcessingLimit) <= 3;
}

void compositeFmPath(StageFrame& f, int32_t p)
{
    waitProgress(f, 34, 34);
    if (standIn(f, M::CompositeFmPath, p, StageBuffer::Block, f.block)) return;
    // The RF limiter of the FM path ("Strict post filter"): on the block as
    // the lane's encoder will take it (four composite samples per block
    // sample, the clipper's block order at most 12).
    if (!cfg(f).laneClipper.strictPostFilter) return;
    CompositeClipper* clipper = slotObject(f.chain->compositeClipper);
    StereoEncoder* encoder = slotObject(f.instance->laneEncoder);
    const int32_t n = f.fftOrder >= 0 && f.fftOrder <= CompositeClipper::kMaxOrder ? 1 << f.fftOrder : 0;
    if (!clipper || !encoder || !f.tables || !f.workA || n == 0 || f.length > n || !encoder->frame() ||
        encoder->frame()->frameLength != 4 * n)
        return;
    FmPathBlock block;
    block.count = f.length & ~3;
    block.overlapCount = f.overlap;
    block.hop = f.advance;
    block.order = f.fftOrder;
    block.rate = f.sampleRate;
    block.overlapMode = f.overlapOverHalf;
    block.window = f.tables->synthesisWindow;
    block.weight = f.tables->analysisRatio;
    block.windowed = true;
    // The output stage weights the encoded block with its frame's ratio,
    // times 4n / 2n (its frame over twice the block), as it adds it to the
    // composite output.
    const CompactAnalysisTables* frameTables = encoder->frame()->compactTables;
    block.outputWeight = frameTables ? frameTables->analysisRatio : nullptr;
    block.outputScale = 2.0f;
    clipper->setFmPath(block, encoder, 0);
    clipper->process(blockContext(f));
}

}  // namespace

void outputLowPassBlock(StageFrame& f)
{
    outputLowPass(f, f.block, StageBuffer::Block);
}

const StepRow kCompositeFmPath = {
    .module = M::CompositeFmPath,
    .placed = compositeWanted,
    .present = present<&ProcessingChain::compositeClipper>,
    .body = compositeFmPath,
};

bool cleanCopyOutputs(const StageFrame& f)
{
    return clippingHeard(f) && f.laneOutputMode == 2;
}

void cleanCopyOutput(StageFrame& f)
{
    float* aux = f.auxBlockA;
    if (!aux) return;
    if (neitherBroadcastPath(f)) outputDeemphasis(f, aux, StageBuffer::Aux);
    if (clipperStage(f) && hasModule(f, f.instance->clipper45) &&
        !standIn(f, M::LaneClipper, 1, StageBuffer::Aux, aux)) {
        AdvancedClipper& clipper = *f.instance->clipper45;
        setClipperOptions(f, clipper, ClipperCallKind::CleanCopy);
        runClipper(f, clipper, ClipperCallKind::CleanCopy, aux, aux, false);
    }
    outputLowPass(f, aux, StageBuffer::Aux);
    if (rd(sc(f).runHardLimit) && hasModule(f, f.instance->hardLimiters[1])) {
        if (f.tap) f.tap->saveInput(aux, cfg(f).hardLimit.difference != 0);
        if (!standIn(f, M::HardLimiter, 1, StageBuffer::Aux, aux))
            runHardLimiter(f, slotObject(f.instance->hardLimiters[1]), aux, 1.0f, 1.0f);
        if (f.tap) f.tap->applyDifference(aux, f.tapGain);
    }
    sampleGuard(f, aux);
}

void endOf412(StageFrame& f)
{
    ChainInstance& lane = *f.instance;
    publishField<HardLimiter*>(f.chain->currentHardLimiter, slotObject(lane.hardLimiters[0]));
    if (!clippingHeard(f))
        publishField<AdvancedClipper*>(f.chain->currentClipper, slotObject(lane.clipper40));
    else
        publishField<AdvancedClipper*>(f.chain->currentClipper, f.bs412Clip
                                                                    ? slotObject(f.chain->finalClipper)
                                                                    : slotObject(lane.clipper40));
}

// =====================================================================
// END
// =====================================================================

void endGains(StageFrame& f)
{
    const float endGain = rd(sc(f).endGain);
    if (endGain != 1.0f) scaleChannels(f, f.block, endGain);
    if (f.clipGain != 1.0f) scaleChannels(f, f.block, f.clipGain);
}

namespace {

void endEmphasis(StageFrame& f, int32_t which, float* samples, StageBuffer kind)
{
    if (!samples || standIn(f, M::EndEmphasis, which, kind, samples)) return;
    applyEmphasis(f, emphasisOf(slotObject(f.chain->endEmphasis[which])), &f.emphasis[kEndEmphasis1 + which],
                  samples, f.channels);
}

// The AM output's pre-emphasis, the NRSC modified 75 us curve: a rise like
// 75 us up to a few kHz that levels off towards 75 / 18.293 (about 12 dB).
void amOutputPreemphasis(StageFrame& f)
{
    if (standIn(f, M::AmOutputPreemphasis, 0, StageBuffer::Block, f.block)) return;
    EmphasisFilter* filter = slotObject(f.instance->amOutputPreemphasis);
    if (!filter) return;
    filter->setNrscEmphasis(true);
    applyEmphasis(f, emphasisOf(filter), nullptr, f.block, f.channels);
}

void copyInto(StageFrame& f, float* destination)
{
    if (destination) copyChannels(f, destination, f.block);
}

void setReport(StageFrame& f, bool value)
{
    if (f.reportByte) *f.reportByte = value;
}

void setAuxReady(StageFrame& f)
{
    if (f.auxReady) *f.auxReady = true;
}

// The end copy, the report byte and the end emphasis of the first end selection.
void endSelection(StageFrame& f, bool select2)
{
    if (f.modeSixOutput) {
        setReport(f, true);
        if (select2) {
            setAuxReady(f);
            copyInto(f, f.auxBlockB);
        }
        endEmphasis(f, 0, f.block, StageBuffer::Block);
    } else if (f.processingMode == 4) {
        setAuxReady(f);
        copyInto(f, f.auxBlockA);
        copyInto(f, f.auxBlockB);
        setReport(f, true);
        endEmphasis(f, 0, f.block, StageBuffer::Block);
    } else {
        setReport(f, !select2);
        if (select2) {
            setAuxReady(f);
            copyInto(f, f.auxBlockB);
            endEmphasis(f, 0, f.block, StageBuffer::Block);
        } else {
            endEmphasis(f, 0, f.auxBlockA, StageBuffer::Aux);
        }
    }
}

}  // namespace

void endPath(StageFrame& f)
{
    // The FM output without stereo or RDS has been limited pre-emphasised;
    // unless the settings say the output is pre-emphasised, the end
    // emphasis (the output emphasis's inverse) takes it back to flat.
    const ChainSnapshot& s = snap(f);
    if (s.fmPreemphasisActive && !s.compositeStereo && !s.compositeRds && !cfg(f).fm.preemphasizedOutput)
        endEmphasis(f, 0, f.block, StageBuffer::Block);
    // The AM output has been limited and clipped flat (the chain's emphasis
    // filters are flat with the AM pre-emphasis on); with its output switch
    // on it leaves pre-emphasised by the AM curve, for a transmitter without
    // a pre-emphasis of its own.
    if (s.amPreemphasizedOutput) amOutputPreemphasis(f);
    const bool select1 = rd(sc(f).endSelect1) != 0;
    const bool select2 = rd(sc(f).endSelect2) != 0;
    if (select1) endSelection(f, select2);
    if (f.auxEndEmphasis) endEmphasis(f, 1, f.auxBlockA, StageBuffer::Aux);
    if (f.modeThreeClean && !select1) {
        if (f.reportByte && !*f.reportByte) {
            copyInto(f, f.auxBlockA);
            *f.reportByte = true;
        }
        if (snap(f).fmPreemphasisActive || snap(f).amPreemphasisActive)
            endEmphasis(f, 0, f.auxBlockA, StageBuffer::Aux);
    }
}

void releaseBuffers(StageFrame& f)
{
    releaseScratch(f, f.interleaveBuffer);
    releaseScratch(f, f.agcOutput);
    releaseScratch(f, f.sideBuffer);
    releaseScratch(f, f.dryCopy);
}

}  // namespace velorin::steps
