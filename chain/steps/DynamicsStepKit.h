// The engine calls that the dynamics steps share: a stand-alone band engine
// on the block (with its side-chain work), the chain's mode values for an
// AGC engine and its block run, the level factors of an engine sub-block,
// and an engine's gain as a stage meter.
#pragma once

#include "chain/StageMeters.h"
#include "chain/StageTable.h"
#include "chain/steps/StepRules.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/BandEngine.h"

namespace velorin::steps {

// A stand-alone band engine on the whole block; with its detector's
// side-chain equaliser on, two scratch buffers and the lane's FFT work
// buffer carry the filtered detector input and the curve.
inline void runStandAloneEngine(StageFrame& f, BandEngine& engine, float thresholdReference)
{
    const AgcEngineSubSettings* sub = engine.settings() ? engine.settings()->engine : nullptr;
    BandEngine::SideChainWork work;
    const bool sideChain = sub && sub->sidechainEqOn && f.workC && f.workC->fftBuffer;
    if (sideChain) {
        work.filtered = claimScratch(f);
        work.curve = claimScratch(f);
        work.fftWork = f.workC->fftBuffer;
        work.fftOrder = f.fftOrder;
    }
    // The frame's geometry: its length, overlap and rate.
    BlockInfo geometry = f.blockInfo ? *f.blockInfo : BlockInfo{};
    geometry.frameLength = f.length;
    geometry.overlap = f.overlap;
    geometry.sampleRate = f.sampleRate;
    BlockContext c = blockContext(f);
    c.info = &geometry;
    c.length = f.length;
    engine.setStandAlone(thresholdReference, sideChain ? &work : nullptr);
    engine.process(c);
    engine.setStandAlone(1.0f, nullptr);
    releaseScratch(f, work.filtered);
    releaseScratch(f, work.curve);
}

// A single engine's gain per channel as a stage meter (channel 0 twice for
// a one-channel block). Relaxed stores only.
inline void publishEngineMeter(StageFrame& f, StageMeter meter, const BandEngine& engine)
{
    const float g0 = engine.channelState(0).appliedGainMeter.load(std::memory_order_relaxed);
    const float g1 = f.channels > 1 ? engine.channelState(1).appliedGainMeter.load(std::memory_order_relaxed)
                                    : g0;
    f.chain->stageMeters.publish(meter, g0, g1);
}
inline void publishEngineMeter(StageFrame& f, StageMeter meter, const AgcEngine& engine)
{
    f.chain->stageMeters.publish(meter, engine.meterGain(0),
                                 f.channels > 1 ? engine.meterGain(1) : engine.meterGain(0));
}

// The chain's mode values that every AGC engine of the chain receives.
inline void passChainModes(const StageFrame& f, AgcEngine& engine)
{
    engine.setChainModes(rd(ctl(f).heavyProcessingLimit), rd(ctl(f).framesBelowLimit));
}

inline bool runEngine(StageFrame& f, AgcEngine& engine)
{
    if (!f.blockInfo) return false;
    engine.process(blockContext(f));
    return engine.lastBlockRan();
}

// The level factors of an engine sub-block (the third with its output trim).
inline float subFactors(const AgcEngineSubSettings* s, bool third)
{
    if (!s) return 1.0f;
    return s->levelScale * s->bandOutputLevel * (third ? s->outputTrim : 1.0f);
}

}  // namespace velorin::steps
