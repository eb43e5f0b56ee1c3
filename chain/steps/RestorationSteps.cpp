#include "chain/steps/RestorationSteps.h"

#include "chain/steps/StepRules.h"
#include "dsp/DisplayRing.h"
#include "framework/base/ScratchPool.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Delossifier.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/spectral/Dehummer.h"

namespace velorin::steps {

// ---- IN, ANAL FM DE ----

// Run mode 2 ends the front here: the block passes and no further progress
// value is posted.
void frontStart(StageFrame& f)
{
    if (!mainStagesOn(f)) {
        f.stopped = true;
        return;
    }
    f.inputModified = rd(ctl(f).oversampled) != 0;
    f.inputPristine = !f.inputModified;
    f.bufferA = claimScratch(f);
}

void analFmDeStart(StageFrame& f)
{
    f.instance->analFmDeResult = 0.0f;
}

const StepRow kAnalFmDe = {
    .module = M::AnalFmDe,
    .run = runFlag<&ProcessorSettings::analFmDe, &AnalFmDeSettings::enabled>,
    .present = present<&ProcessingChain::analFmDe>,
    .body = onBlock<M::AnalFmDe>,
};

// ---- PN, DC, DQ, PN2 ----

namespace {

void inputChanged(StageFrame& f)
{
    f.inputModified = true;
    f.inputPristine = false;
}

// The lane's channel-1 worker slot; null when the lane has no worker (the
// restoration stages then run both channels on the lane's thread).
ChainJobSlot* channelWorker(const StageFrame& f)
{
    ChainJobSlot& slot = f.instance->jobs[1];
    return slot.worker ? &slot : nullptr;
}

// The dehummer before (placement 0, PN) or after the dequantizer
// (placement 1, PN2), its output kept at or below the input's spectrum.
void dehummer(StageFrame& f, int32_t p)
{
    ScratchClaim<2> scratch(f.pool);  // the input copy and the dehummer's spectrum
    if (!scratch.ok()) {
        dropTap(f);
        return;
    }
    float* saved = scratch[0];
    copyChannels(f, saved, f.block);
    if (!standIn(f, M::Dehummer, p, StageBuffer::Block, f.block)) {
        if (Dehummer* d = slotObject(f.chain->dehummer); d && f.blockInfo && f.workA)
            d->process(*f.workA, *f.blockInfo, scratch[1], f.block, f.channels, f.channelOrderToggle);
    }
    if (hasModule(f, f.chain->laneClippers[0]))
        standIn(f, M::DehummerGuard, p, StageBuffer::Block, f.block, -1, saved);
    inputChanged(f);
    f.dehummerRan = true;
}

bool dehummerPlaced(const StageFrame& f, int32_t p)
{
    return (snap(f).dehummerAfterDequantizer != 0) == (p == 1);
}

// Window choices of the declipper and the dequantizer: the adaptive window
// after the dehummer or at input rates of 63 kHz and more. The chain has no
// alternate-window flag: the frame window is used.
template <class Stage>
void setRestorationStage(const StageFrame& f, Stage& stage)
{
    stage.threaded = channelWorker(f) != nullptr;
    stage.adaptiveWindow = f.dehummerRan || rd(ctl(f).oversampled);
    stage.alternateWindow = 0;
}

void declipper(StageFrame& f, int32_t p)
{
    if (!standIn(f, M::Declipper, p, StageBuffer::Block, f.block)) {
        DeclipperStage* stage = slotObject(f.chain->declipperStage);
        Declipper* engine = slotObject(f.chain->declipper);
        if (stage && engine && f.blockInfo) {
            setRestorationStage(f, *stage);
            stage->cpuLevel = rd(ctl(f).heavyProcessingLimit);
            stage->process(f.instance->fftWork, f.instance->fftWork2, channelWorker(f), *f.blockInfo, f.block,
                           *engine, f.channels);
        }
    }
    inputChanged(f);
    f.declipperRan = true;
}

void dequantizer(StageFrame& f, int32_t p)
{
    if (standIn(f, M::Dequantizer, p, StageBuffer::Block, f.block))
        return;
    DequantizerStage* stage = slotObject(f.chain->dequantizerStage);
    Dequantizer* engine = slotObject(f.chain->dequantizer);
    if (!stage || !engine || !f.blockInfo)
        return;
    ScratchClaim<1> subBlocks(f.pool);  // the kernel's sub-block rows
    if (!subBlocks.ok())
        return;
    setRestorationStage(f, *stage);
    stage->process(f.instance->fftWork, f.instance->fftWork2, channelWorker(f), *f.blockInfo, subBlocks[0], f.block,
                   *engine, f.channels);
}

}  // namespace

const StepRow kDehummer = {
    .module = M::Dehummer,
    .hear = 0,
    .run = runFlag<&ChainControl::runDehummer>,
    .placed = dehummerPlaced,
    .present = present<&ProcessingChain::dehummer>,
    .difference = differenceOf<&ProcessorSettings::dehummer1>,
    .body = dehummer,
    .flags = kBypassGate,
};

const StepRow kDeclipper = {
    .module = M::Declipper,
    .hear = 1,
    .run = runFlag<&ChainControl::runDeclipper>,
    .present = presentBoth<&ProcessingChain::declipperStage, &ProcessingChain::declipper>,
    .body = declipper,
    .flags = kBypassGate | kClearToggle,
};

// The signal after the declipper to display tap 20 and its per-sample marks
// to the mark ring: 4.0 for a sample of channel 0 it did not trust, over
// the samples from O/2 on (zeros when it did not run).
void declipperDisplays(StageFrame& f)
{
    writeDisplayTap(f, 20, f.block);
    DisplayRing* marks = f.chain->displayLinks.declipMarkRing;
    if (!marks)
        return;
    const int32_t count = f.length - f.overlap;
    const Declipper* engine = slotObject(f.chain->declipper);
    const bool marked = f.declipperRan && engine && !f.observer && !rd(f.chain->markDisplayOff);
    for (int32_t i = 0; i < count; ++i)
        marks->write(marked && engine->flags[0][f.overlap / 2 + i] == 0 ? 4.0f : 0.0f);
    const int32_t position = marks->writePos.load(std::memory_order_relaxed);
    if (f.progressRow >= 0 && f.progressRow < kDisplayBlockSlots) {
        marks->slotPos[f.progressRow].store(position, std::memory_order_relaxed);
    } else {
        for (int32_t row = 0; row < ProcessingChain::kProgressRows; ++row)
            marks->slotPos[row].store(position, std::memory_order_relaxed);
    }
}

const StepRow kDequantizer = {
    .module = M::Dequantizer,
    .hear = 2,
    .run = runFlag<&ChainControl::runDequantizer>,
    .present = presentBoth<&ProcessingChain::dequantizerStage, &ProcessingChain::dequantizer>,
    .body = dequantizer,
    .flags = kBypassGate | kClearToggle,
};

// ---- DL ----

// A delossifier that does not run this block starts from cleared rings when
// it runs again.
void delossifierStart(StageFrame& f)
{
    publishField(f.chain->control.holeFillerLevel, -1.0f);
    const ChainControl& c = ctl(f);
    f.delossifierGates = (rd(c.runDelossifier) || rd(c.runDelossifierAlt)) && !f.bypass && hearOpen(f, 3);
    if (Delossifier* d = slotObject(f.chain->delossifier); d && !stepGatesPass(f, kDelossifier, -1))
        d->primed = 0;
}

namespace {

bool holeFillerWanted(const StageFrame& f, int32_t = -1)
{
    return cfg(f).holeFillerWorker.on && rd(ctl(f).runHoleFiller) && rd(ctl(f).heavyProcessingLimit) <= 3;
}

bool delossifierOwnProcessing(const StageFrame& f, int32_t)
{
    return f.delossifierGates && cfg(f).delossifier.preRingingKiller;
}

bool delossifierGatesOpen(const StageFrame& f, int32_t)
{
    return f.delossifierGates;
}

// When its hear byte asks for the hole filler's complement, the hole filler
// works on a copy taken before the delossifier.
void delossifier(StageFrame& f, int32_t p)
{
    if (cfg(f).delossifier.difference && holeFillerWanted(f) && f.hearButtonsEnabled) {
        f.holeFillerCopy = claimScratch(f);
        if (f.holeFillerCopy)
            copyChannels(f, f.holeFillerCopy, f.block);
    }
    if (standIn(f, M::Delossifier, p, StageBuffer::Block, f.block))
        return;
    if (Delossifier* d = slotObject(f.chain->delossifier); d && f.blockInfo && f.workA) {
        const bool difference = cfg(f).delossifier.difference && snap(f).hearButtons;
        d->processBlock(*f.workA, *f.blockInfo, f.block, f.channels, &f.channelOrderToggle, difference);
    }
}

void holeFiller(StageFrame& f, int32_t p)
{
    float* target = f.holeFillerCopy ? f.holeFillerCopy : f.block;
    standIn(f, M::HoleFiller, p, f.holeFillerCopy ? StageBuffer::Output : StageBuffer::Block, target);
    if (f.holeFillerCopy)
        addScaled(f, f.block, f.holeFillerCopy, 1.0f);
}

}  // namespace

// The delossifier's own processing (block order above 11).
const StepRow kDelossifier = {
    .module = M::Delossifier,
    .hear = 3,
    .run = runFlag<&ChainControl::runDelossifier>,
    .placed = delossifierOwnProcessing,
    .present = present<&ProcessingChain::delossifier>,
    .body = delossifier,
};

const StepRow kHoleFiller = {
    .module = M::HoleFiller,
    .hear = 3,
    .run = holeFillerWanted,
    .placed = delossifierGatesOpen,
    .present = present<&ChainInstance::holeFiller>,
    .body = holeFiller,
};

void publishHoleFiller(StageFrame& f)
{
    releaseScratch(f, f.holeFillerCopy);
    f.chain->publishedHoleFiller = slotObject(f.instance->holeFiller);
}

// ---- FH, NG ETC ----

namespace {

// The FM hiss remover works on the interleaved stereo signal in buffer A.
void fmHissRemover(StageFrame& f, int32_t p)
{
    onPairs(f, M::FmHissRemover, p, f.bufferA);
}

}  // namespace

const StepRow kFmHissRemover = {
    .module = M::FmHissRemover,
    .hear = 7,
    .run = runFlag<&ChainControl::runFmHissRemover>,
    .placed = hasBuffer<&StageFrame::bufferA>,
    .present = present<&ProcessingChain::fmHissRemover>,
    .body = fmHissRemover,
    .flags = kBypassGate,
};

const StepRow kNoiseGate = {
    .module = M::NoiseGate,
    .hear = 7,
    .run = runFlag<&ChainControl::runNoiseGate>,
    .present = present<&ProcessingChain::noiseGate1>,
    .body = onBlock<M::NoiseGate>,
    .flags = kBypassGate | kClearToggle,
};

void frontEnd(StageFrame& f)
{
    releaseScratch(f, f.bufferA);
}

}  // namespace velorin::steps
