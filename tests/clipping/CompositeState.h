// The composite clipper's private state for the tests and benchmarks (one
// definition for all of them).
#pragma once

#include "clipping/CompositeClipper.h"

namespace velorin {

template <>
struct ModuleStateAccess<CompositeClipper> {
    static auto& parameters(CompositeClipper& c) { return c.parameters; }
    static auto& handOff(CompositeClipper& c) { return c.handOff; }
    static auto& jobSlot(CompositeClipper& c) { return c.jobSlot; }
    static auto& mainEnvelope(CompositeClipper& c) { return c.mainEnvelope; }
    static auto& compositeEnvelope(CompositeClipper& c) { return c.compositeEnvelope; }
    static auto& useWorker(CompositeClipper& c) { return c.useWorker; }
    static auto& encoder(CompositeClipper& c) { return c.encoder; }
    static auto& secondFftBuffer(CompositeClipper& c) { return c.secondFftBuffer; }
    static auto& analysisFraction(CompositeClipper& c) { return c.analysisFraction; }
    static auto& maskFirstIteration(CompositeClipper& c) { return c.maskFirstIteration; }
    static auto& maskWindowByCount(CompositeClipper& c) { return c.maskWindowByCount; }
    static auto& legacyMask(CompositeClipper& c) { return c.legacyMask; }
    static auto& maskDensityLevel(CompositeClipper& c) { return c.maskDensityLevel; }
    static auto& driveMemory(CompositeClipper& c) { return c.driveMemory; }
    static auto& cachedPassCount(CompositeClipper& c) { return c.cachedPassCount; }
    static auto& mask(CompositeClipper& c) { return c.mask; }
    static auto& softClipTable(CompositeClipper& c) { return c.softClipTable; }
    static auto& tableKey(CompositeClipper& c) { return c.tableKey; }
    static auto& ceilingCache(CompositeClipper& c) { return c.ceilingCache; }
    static auto& encoderA(CompositeClipper& c) { return c.encoderA; }
    static auto& encoderB(CompositeClipper& c) { return c.encoderB; }
    static auto& mpxOversampled(CompositeClipper& c) { return c.mpxOversampled; }
    static auto& residue(CompositeClipper& c) { return c.residue; }
    static auto& rfGain(CompositeClipper& c) { return c.rfGain; }
    static auto& maskExcess(CompositeClipper& c) { return c.maskExcess; }
    static auto& compositeBlock(CompositeClipper& c) { return c.compositeBlock; }
    static auto& seamTable(CompositeClipper& c) { return c.seamTable; }
    static auto& seamKey(CompositeClipper& c) { return c.seamKey; }
    static auto& joinKey(CompositeClipper& c) { return c.joinKey; }
};
using CompositeState = ModuleStateAccess<CompositeClipper>;

// One block's FM path through the clipper's process call (the block's two
// channels kChainBlockStride floats apart).
inline void runFmPath(CompositeClipper& clipper, const FmPathBlock& b, const FftWorkMemory& memory,
                      float* block, StereoEncoder* encoder)
{
    clipper.setFmPath(b, encoder, 0);
    BlockContext context;
    context.block = block;
    context.work = &memory;
    clipper.process(context);
}

}  // namespace velorin
