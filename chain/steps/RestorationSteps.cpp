#include "chain/steps/RestorationSteps.h"

#include "chain/steps/ClipperCalls.h"
#include "chain/steps/StepRules.h"
#include "dsp/DisplayRing.h"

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

// The dehummer before (placement 0, PN) or after the dequantizer
// (placement 1, PN2), its output kept at or below the input's spectrum.
void dehummer(StageFrame& f, int32_t p)
{
    float* saved = claimScratch(f);
    if (!saved) {
        dropTap(f);
        return;
    }
    copyChannels(f, saved, f.block);
    standIn(f, M::Dehummer, p, StageBuffer::Block, f.block);
    if (hasModule(f, f.chain->laneClippers[0]) &&
        !standIn(f, M::DehummerGuard, p, StageBuffer::Block, f.block, -1, saved))
        limitToReference(f, *f.chain->laneClippers[0], f.block, saved, 1.0f, 1.0f, 1.0f, true, false);
    releaseScratch(f, saved);
    inputChanged(f);
}

bool dehummerPlaced(const StageFrame& f, int32_t p)
{
    return (snap(f).dehummerAfterDequantizer != 0) == (p == 1);
}

void declipper(StageFrame& f, int32_t p)
{
    standIn(f, M::Declipper, p, StageBuffer::Block, f.block);
    inputChanged(f);
    f.declipperRan = true;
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
// (zeros without them) to the mark ring.
void declipperDisplays(StageFrame& f)
{
    writeDisplayTap(f, 20, f.block);
    DisplayRing* marks = f.chain->displayLinks.declipMarkRing;
    if (!marks)
        return;
    const int32_t count = f.length - f.overlap;
    for (int32_t i = 0; i < count; ++i)
        marks->write(0.0f);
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
    .body = onBlock<M::Dequantizer>,
    .flags = kBypassGate | kClearToggle,
};

// ---- DL ----

void delossifierStart(StageFrame& f)
{
    publishField(f.chain->control.holeFillerLevel, -1.0f);
    const ChainControl& c = ctl(f);
    f.delossifierGates = (rd(c.runDelossifier) || rd(c.runDelossifierAlt)) && !f.bypass && hearOpen(f, 3);
}

namespace {

bool holeFillerWanted(const StageFrame& f, int32_t = -1)
{
    return cfg(f).holeFillerWorker.on && rd(ctl(f).runHoleFiller) && rd(ctl(f).heavyProcessingLimit) <= 3;
}

bool delossifierOwnProcessing(const StageFrame& f, int32_t)
{
    return f.delossifierGates && cfg(f).delossifier.ownProcessing;
}

bool delossifierGatesOpen(const StageFrame& f, int32_t)
{
    return f.delossifierGates;
}

// When its hear byte asks for the hole filler's complement, the hole filler
// works on a copy taken before the delossifier.
void delossifier(StageFrame& f, int32_t p)
{
    if (cfg(f).delossifier.hearFiller && holeFillerWanted(f) && f.hearButtonsEnabled) {
        f.holeFillerCopy = claimScratch(f);
        if (f.holeFillerCopy)
            copyChannels(f, f.holeFillerCopy, f.block);
    }
    standIn(f, M::Delossifier, p, StageBuffer::Block, f.block);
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
