#include "chain/steps/RestorationSteps.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "chain/steps/ClipperCalls.h"
#include "chain/steps/SpectralWorkerCalls.h"
#include "chain/steps/StepRules.h"
#include "core/ScratchPool.h"
#include "dsp/DisplayRing.h"
#include "dsp/FftProcessor.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/FmHissRemover.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Delossifier.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/spectral/Dehummer.h"
#include "modules/spectral/SpectralWorker.h"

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
    f.instance->voiceValue = 0.0f;
}

namespace {

// The speech detection reads the block; the lane keeps its result.
void analFmDe(StageFrame& f, int32_t p)
{
    if (standIn(f, M::AnalFmDe, p, StageBuffer::Block, f.block)) return;
    AnalFmDeModule* detection = slotObject(f.chain->analFmDe);
    detection->process(blockContext(f));
    f.instance->voiceValue = detection->voiceResult();
}

}  // namespace

// No gate besides the detection's on byte.
const StepRow kAnalFmDe = {
    .module = M::AnalFmDe,
    .run = runFlag<&ProcessorSettings::analFmDe, &VoiceDetectionSettings::on>,
    .present = present<&ProcessingChain::analFmDe>,
    .body = analFmDe,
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
        if (Dehummer* d = slotObject(f.chain->dehummer)) {
            BlockContext c = blockContext(f);
            c.scratch = scratch[1];
            d->process(c);
        }
    }
    if (hasModule(f, f.chain->laneClippers[0]) &&
        !standIn(f, M::DehummerGuard, p, StageBuffer::Block, f.block, -1, saved))
        limitToReference(f, *f.chain->laneClippers[0], f.block, saved, 1.0f, 1.0f, 1.0f, true, false);
    inputChanged(f);
    f.dehummerRan = true;
}

bool dehummerPlaced(const StageFrame& f, int32_t p)
{
    return (snap(f).dehummerAfterDequantizer != 0) == (p == 1);
}

// The call of the declipper and the dequantizer: channel 1 on the lane's
// worker when it has one.
BlockContext restorationContext(StageFrame& f)
{
    BlockContext c = blockContext(f);
    c.worker = channelWorker(f);
    return c;
}

// The window choice of the declipper and the dequantizer: the adaptive
// window after the dehummer or at input rates of 63 kHz and more. The chain
// has no alternate-window flag: the frame window is used.
bool adaptiveWindowOf(StageFrame& f)
{
    return f.dehummerRan || rd(ctl(f).oversampled);
}

// The input and the restored output peak of the louder channel.
void publishDeclipperMeter(StageFrame& f)
{
    const Declipper* engine = slotObject(f.chain->declipper);
    const int32_t louder = f.channels > 1 && engine->frameValues(1)[1] > engine->frameValues(0)[1] ? 1 : 0;
    f.chain->stageMeters.publish(StageMeter::Declipper, engine->frameValues(louder)[0] / 32768.0f,
                                 engine->frameValues(louder)[1] / 32768.0f);
}

// The declipper of the chain. With the lane's own declipper (and no
// observer) it analyses the block here, in block order, and the lane's
// restores it after the early post of 5; else the whole frame runs here.
void declipper(StageFrame& f, int32_t p)
{
    if (!standIn(f, M::Declipper, p, StageBuffer::Block, f.block)) {
        DeclipperStage* stage = slotObject(f.chain->declipperStage);
        if (stage && slotObject(f.chain->declipper) && f.blockInfo) {
            BlockContext c = restorationContext(f);
            stage->setAdaptiveWindow(adaptiveWindowOf(f));
            stage->setCpuLevel(rd(ctl(f).heavyProcessingLimit));
            DeclipperStage* own = f.observer ? nullptr : slotObject(f.instance->declipperStage);
            if (own)
                f.declipperPending = stage->analyse(c, *own);
            else
                stage->process(c);
            if (!f.declipperPending) publishDeclipperMeter(f);
        }
    }
    inputChanged(f);
    f.declipperRan = true;
}

// The dequantizer of the chain when it has one: the lane's own if the lane
// has it (the channel worker's job 50 takes the same), else the chain's.
void dequantizer(StageFrame& f, int32_t p)
{
    if (standIn(f, M::Dequantizer, p, StageBuffer::Block, f.block)) return;
    DequantizerStage* stage = slotObject(f.chain->dequantizerStage);
    if (!stage || !slotObject(f.chain->dequantizer) || !f.blockInfo) return;
    if (DequantizerStage* own = slotObject(f.instance->dequantizerStage)) stage = own;
    ScratchClaim<1> subBlocks(f.pool);  // the kernel's sub-block rows
    if (!subBlocks.ok()) return;
    BlockContext c = restorationContext(f);
    c.scratch = subBlocks[0];
    stage->setAdaptiveWindow(adaptiveWindowOf(f));
    // The lane's own declipper restored this block (no observer) and takes
    // no other frame before the lane's next block: where it handed a
    // channel on unchanged, its kept input spectrum is that frame's.
    const bool laneDeclipper = f.declipperRan && !f.observer && slotObject(f.instance->declipperStage);
    stage->takeSpectraFrom(laneDeclipper ? slotObject(f.instance->declipper) : nullptr);
    stage->process(c);
    stage->takeSpectraFrom(nullptr);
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

namespace {

// The declipper engine's per-sample mark bytes of channel 0 over the whole
// frame (0: a sample it did not trust), or null when its slot is empty or an
// observer stands in for the modules.
const uint8_t* declipperMarks(const StageFrame& f)
{
    const Declipper* engine = slotObject(f.chain->declipper);
    return engine && !f.observer ? engine->marks(0) : nullptr;
}

}  // namespace

void writeDeclipMarks(StageFrame& f, DisplayRing& ring, const uint8_t* marks)
{
    const int32_t count = f.length - f.overlap;
    const int32_t first = f.overlap / 2;
    ring.writeMarks(marks ? marks + first : nullptr, count);
    // A frame outside the progress rows stamps them all.
    if (f.progressRow >= 0 && f.progressRow < kDisplayBlockSlots) {
        ring.markSlot(f.progressRow);
    } else {
        for (int32_t row = 0; row < ProcessingChain::kProgressRows; ++row) ring.markSlot(row);
    }
}

// The signal after the declipper to display tap 20 and, when the declipper
// ran and the marks are shown, its per-sample marks to the mark ring
// (zeros otherwise).
void declipperDisplays(StageFrame& f)
{
    writeDisplayTap(f, 20, f.block);
    DisplayRing* ring = f.chain->displayLinks.declipMarkRing;
    if (!ring) return;
    const bool shown = f.declipperRan && !rd(f.chain->markDisplayOff);
    writeDeclipMarks(f, *ring, shown ? declipperMarks(f) : nullptr);
}

bool declipperRestorationPending(const StageFrame& f)
{
    return f.declipperPending;
}

bool declipperInOrder(const StageFrame& f)
{
    return !f.declipperPending;
}

// The lane's restoration of the block its declipper holds: it reads nothing
// of the chain's declipper, which the next block may be analysing.
void declipperRestore(StageFrame& f)
{
    if (DeclipperStage* own = slotObject(f.instance->declipperStage)) own->restore();
}

// In block order again: the lane's display rows, maxima, marks and frame
// values into the chain's declipper, the meter and the displays.
void declipperFinish(StageFrame& f)
{
    DeclipperStage* own = slotObject(f.instance->declipperStage);
    if (DeclipperStage* stage = slotObject(f.chain->declipperStage); stage && own) stage->finish(*own);
    publishDeclipperMeter(f);
    declipperDisplays(f);
    f.declipperPending = false;
}

bool dequantizerOutsideOrder(const StageFrame& f)
{
    // A record whose dequantizer is still to be built does not run the step
    // in this block.
    return !f.observer && (f.instance->dequantizerStage ||
                           (f.instance->lateModulesPending & ChainInstance::kLateDequantizer) != 0);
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
    if (f.instance) f.instance->holeFillerCutoffHz = -1.0f;
    const ChainControl& c = ctl(f);
    f.delossifierGates = (rd(c.runDelossifier) || rd(c.runDelossifierAlt)) && !f.bypass && hearOpen(f, 3);
    if (Delossifier* d = slotObject(f.chain->delossifier); d && !stepGatesPass(f, kDelossifier, -1))
        d->clearRingsBeforeNextBlock();
}

namespace {

constexpr int32_t kHoleFillerProgress = 9;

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
        if (f.holeFillerCopy) copyChannels(f, f.holeFillerCopy, f.block);
    }
    if (standIn(f, M::Delossifier, p, StageBuffer::Block, f.block)) return;
    if (Delossifier* d = slotObject(f.chain->delossifier)) {
        d->setDifference(cfg(f).delossifier.difference && snap(f).hearButtons);
        d->process(blockContext(f));
    }
}

// The lane's hole filler in block order across lanes (progress value 9 between
// its passes); its detected cutoff becomes the chain's.
void holeFiller(StageFrame& f, int32_t p)
{
    float* target = f.holeFillerCopy ? f.holeFillerCopy : f.block;
    if (!standIn(f, M::HoleFiller, p, f.holeFillerCopy ? StageBuffer::Output : StageBuffer::Block, target)) {
        WorkerCallSetup setup;
        setup.difference = f.holeFillerCopy != nullptr;
        setup.order = f.chain;
        setup.progressValue = kHoleFillerProgress;
        SpectralWorker* worker = slotObject(f.instance->holeFiller);
        if (runSpectralWorker(f, worker, target, setup)) {
            // The lane's highs stage reads its own block's cutoff; the
            // chain's copy is for the displays.
            f.instance->holeFillerCutoffHz = worker->previousCutoffHz();
            publishField(f.chain->control.holeFillerLevel, worker->previousCutoffHz());
            if (cfg(f).holeFillerWorker.detect_mp3) {
                const float score = std::max(worker->detectionScoreOf(0), worker->detectionScoreOf(1));
                f.chain->stageMeters.publish(StageMeter::MpegNess, score, score);
            }
        }
    }
    if (f.holeFillerCopy) addScaled(f, f.block, f.holeFillerCopy, 1.0f);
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

// The FM hiss remover's pass over the interleaved block: its output into
// `processed`. Blocks above order 9 go through the module's block stream,
// which feeds only the samples no block fed before and gives back the
// removal at the samples it belongs to (the module's frames are half a
// frame behind; the overlapping blocks make that up); smaller blocks are one
// spectrum. Its stand-in takes the whole pass.
void hissRemoverPass(StageFrame& f, int32_t p, const float* pairs, float* processed)
{
    std::memcpy(processed, pairs, sizeof(float) * 2 * static_cast<size_t>(f.length));
    if (standIn(f, M::FmHissRemover, p, StageBuffer::Interleaved, processed)) return;
    BlockContext c = interleavedOf(blockContext(f));
    c.block = const_cast<float*>(pairs);
    c.output = processed;
    c.work = f.workC;
    slotObject(f.chain->fmHissRemover)->process(c);
}

// The interleaved stereo signal in buffer A goes through the hiss remover;
// with its Hear byte the block becomes what the remover took away. A
// one-channel block is doubled into the pairs and averaged back.
void fmHissRemover(StageFrame& f, int32_t p)
{
    interleaveBlock(f, f.block, f.bufferA);
    float* processed = claimScratch(f);
    if (!processed) return;
    hissRemoverPass(f, p, f.bufferA, processed);
    if (cfg(f).fmHissRemover.hear) {
        const int32_t n = 2 * f.length;
        for (int32_t i = 0; i < n; ++i) f.bufferA[i] -= processed[i];
    } else {
        std::swap(f.bufferA, processed);
    }
    releaseScratch(f, processed);
    deinterleaveBlock(f, f.bufferA, f.block);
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

namespace {

// The repair gate: the gated block, or with its difference byte the part it
// removed (the gate forms the difference itself).
void noiseGate(StageFrame& f, int32_t p)
{
    if (standIn(f, M::NoiseGate, p, StageBuffer::Block, f.block)) return;
    BlockContext c = blockContext(f);
    c.work = f.workC;
    NoiseGate* gate = slotObject(f.chain->noiseGate1);
    gate->setDifference(cfg(f).noiseGate[0].difference != 0);
    gate->process(c);
}

}  // namespace

const StepRow kNoiseGate = {
    .module = M::NoiseGate,
    .hear = 7,
    .run = runFlag<&ChainControl::runNoiseGate>,
    .present = present<&ProcessingChain::noiseGate1>,
    .body = noiseGate,
    .flags = kBypassGate | kClearToggle,
};

void frontEnd(StageFrame& f)
{
    releaseScratch(f, f.bufferA);
}

}  // namespace velorin::steps
