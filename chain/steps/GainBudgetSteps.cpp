// ICN1, the gain budget with the bass side buffer, and AG2, the bass AGC.
#include <algorithm>
#include <cmath>
#include <span>

#include "chain/GainBudget.h"
#include "chain/steps/DynamicsStepKit.h"
#include "chain/steps/DynamicsSteps.h"
#include "chain/steps/StepRules.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/BandEngine.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/stages/Agc.h"
#include "modules/stages/BassAgc.h"

namespace velorin::steps {

// =====================================================================
// ICN1, AG2
// =====================================================================

namespace {

float curveMaxGain(const ParametricEq& eq)
{
    // The walkers publish the curve while lanes run.
    const int32_t n = std::clamp(eq.pointCount(), 0, kPeqPoints);
    float top = 0.0f;
    for (int32_t i = 0; i < n; ++i) top = std::max(top, readField(eq.curve()[i]));
    return std::pow(10.0f, 0.05f * top);
}

// The largest gain the Bass EQ's spectrum correction may give band b of
// `bands`: its "Max boost" (as the container bounds it) while the band is
// corrected at a strength above 0, else 1. The top band of the bass layout
// only serves as the reference and is never corrected.
float bassEqCorrectionBoost(const MultibandSettings& bassEq, int32_t b, int32_t bands)
{
    const int32_t corrected = bassEq.bassLayout ? bands - 1 : bands;
    if (!bassEq.eqLayout || bassEq.singleBand || b >= corrected) return 1.0f;
    const float strength = readField(bassEq.effectStrength[b]);
    const float boost = readField(bassEq.maximumLevel[b]);
    if (!(strength > 0.0f) || !std::isfinite(boost)) return 1.0f;
    return std::pow(10.0f, 0.05f * std::clamp(boost, 0.0f, 24.0f));
}

// The largest band gain of the Bass EQ: per band its gain factor, its dB
// offset when that is on, and the boost its spectrum correction may give.
// (The bass side buffer, the reference of the cleanup limiter, is scaled by
// the gain budget: a boost left out of it is limited away again.)
float bassEqMaxBand(const MultibandSettings& bassEq)
{
    float bandMax = 0.0f;
    const int32_t bands = std::min(bassEq.bandCount, kMultibandMaxBands);
    for (int32_t b = 0; b < bands; ++b) {
        const AgcEngineSubSettings* band = bassEq.bandEngine[b].get();
        float v = band ? band->bandOutputLevel : 1.0f;
        if (bassEq.bandOffsetOn[b]) v *= std::pow(10.0f, 0.05f * bassEq.bandOffsetDb[b]);
        v *= bassEqCorrectionBoost(bassEq, b, bands);
        bandMax = std::max(bandMax, v);
    }
    return bandMax;
}

// Gains the modules hold themselves: the AGC's gain pairs, the multiband
// band engines' output factors, the level history's gain.
struct ModuleGains {
    float agcPairs[3][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};  // the AGC's three gain pairs
    float multibandEngineOutput[2]
                               [kMultibandMaxBands];  // Multiband 1 and 2: each band engine's output factor
    float levelHistoryGain = 1.0f;

    ModuleGains()
    {
        for (auto& bands : multibandEngineOutput)
            for (float& g : bands) g = 1.0f;
    }
};

// The gains held by the modules in the chain's slots. A slot without its
// module holds none (1.0), and its stage does not run: the AGC's meters (its
// limiters' largest applied gains, the bass lifts and the high lifts); the
// multiband containers and the level history are read here once they are
// part of the program.
ModuleGains moduleGains(const StageFrame& f)
{
    ModuleGains held;
    if (const Agc* agc = slotObject(f.chain->agc)) {
        const std::span<const float, 2> gains = agc->gainMeters();
        const std::span<const float, 8> lifts = agc->liftMeters();
        for (int32_t k = 0; k < 2; ++k) {
            held.agcPairs[0][k] = gains[k];
            held.agcPairs[1][k] = lifts[k];
            held.agcPairs[2][k] = lifts[4 + k];
        }
    }
    return held;
}

// Drive x Amplification x the largest band value of a multiband container:
// per band its engine's output factor, the block's output factor for the
// band and its detection settings' two gain factors.
float multibandFactor(const MultibandSettings& m, const float* engineOutput)
{
    float bandMax = 0.0f;
    for (int32_t b = 0; b < std::min(m.bandCount, kMultibandMaxBands); ++b)
        bandMax = std::max(bandMax,
                           engineOutput[b] * m.outputFactor[b] * subFactors(m.bandEngine[b].get(), false));
    return m.drive * m.amplification * bandMax;
}

}  // namespace

GainBudgetInputs gatherGainBudget(const StageFrame& f)
{
    const ChainControl& c = ctl(f);
    const ChainSnapshot& sn = snap(f);
    const ProcessorSettings& s = cfg(f);
    const ProcessingChain& chain = *f.chain;
    const ModuleGains held = moduleGains(f);
    GainBudgetInputs in;
    in.bassGroupPlacement = sn.trueBassValue;

    in.agcOn = rd(c.runAgc) != 0;
    in.agcAltOn = rd(c.runAgcAlt) != 0;
    in.agcAltStageA = s.agc.separateBass != 0;
    in.agcAltStageB = s.agc.separateHigh != 0;
    for (int32_t k = 0; k < 2; ++k) {
        in.agcGainPair[k] = held.agcPairs[0][k];
        in.agcAltPairA[k] = held.agcPairs[1][k];
        in.agcAltPairB[k] = held.agcPairs[2][k];
    }
    in.bassBoostOn = rd(c.runBassBoost) && slotObject(chain.bassBoost) != nullptr;
    in.bassBoostAmount = s.bassBoost.amount;
    in.bassBoostPlacement = s.bassBoost.location;
    in.oldMultibandEqOn = rd(c.runOldMultiband) && s.oldMultiband.equalizerEnabled;
    float eqMax = 0.0f;
    for (int32_t b = 1; b <= 10; ++b) eqMax = std::max(eqMax, s.oldMultiband.equalizerPosition[b]);
    in.oldMultibandEqMax = eqMax;
    in.equalizerOn = rd(c.runEqualizer) != 0;
    in.equalizerMaxGain = curveMaxGain(s.mainEqualizer.eq);
    in.equalizerPlacement = s.mainEqualizer.placement;
    // A container without bands is left out, as the Bass EQ is.
    in.multiband1On = sn.multiband1On && s.multiband1.bandCount > 0;
    in.multiband1Factor = multibandFactor(s.multiband1, held.multibandEngineOutput[0]);
    in.multiband2On = sn.multiband2On && s.multiband2.bandCount > 0;
    in.multiband2Factor = multibandFactor(s.multiband2, held.multibandEngineOutput[1]);
    in.bassEqOn = rd(c.runBassEq) != 0;
    in.bassEqBandCount = s.bassEq.bandCount;
    in.bassEqPlacement = s.bassEq.placement;
    in.bassEqMaxBand = bassEqMaxBand(s.bassEq);
    in.bassGroupEqOn = rd(c.subBassBoostOn) != 0;
    in.bassGroupEqMaxGain = curveMaxGain(s.subBassBoostEq.eq);
    in.cleanupAgcOn = rd(c.runWidebandEngine2) != 0;
    in.cleanupAgcFactor = subFactors(&s.widebandAgcSub, true);

    in.bandEngineOn = rd(c.runAgcBandEngine) != 0;
    in.bandEngineFactor = subFactors(&s.postAgcSub, false);
    in.postAgcOn = rd(c.runPostAgcCompressor) != 0;
    in.postAgcFactor = subFactors(s.postAgcCompressor.subSettings, false);
    // The wideband band engine works on the detection record of compressor
    // type 1, which the wideband AGC shares.
    in.widebandEngineOn = rd(c.runWidebandEngine1) != 0;
    in.widebandEngineFactor = subFactors(&s.widebandAgcSub, true);
    in.levelHistoryBefore = sn.bs412On && sn.bs412Placement == 0;
    in.levelHistoryFactor = held.levelHistoryGain;
    in.stftLimiterOn = rd(c.runWidebandCompressor) && rd(c.widebandAgcStyle) && !rd(sc(f).stftLimiterBypass);
    in.widebandCompressorFactor = s.widebandCompressor.maximumVolume;
    in.bassExciterOn = mainStagesOn(f) && rd(c.runBassExciter);
    in.bassExciterDrive = s.bassExciter.drive;
    in.bassExciterAmount = s.bassExciter.amount;
    in.trueBassScale = s.trueBass.scaleFlag != 0;
    return in;
}

void gainBudgetAndSideBuffer(StageFrame& f)
{
    f.trueBassScale = cfg(f).trueBass.scaleFlag != 0;
    f.bassMixGain = 1.0f;
    if (f.bandSplitActive) {
        const GainBudget budget = computeGainBudget(gatherGainBudget(f));
        f.gainBudget = budget.gainBudget;
        f.bassMixGain = budget.bassMixGain;
        f.sideBuffer = claimScratch(f);
        if (f.sideBuffer && f.interleaveBuffer) {
            const float g = budget.sideScale;
            float* left = f.sideBuffer;
            float* right = channel(f.sideBuffer, 1);
            for (int32_t i = 0; i < f.length; ++i) {
                left[i] = f.interleaveBuffer[2 * i] * g;
                right[i] = f.interleaveBuffer[2 * i + 1] * g;
            }
        } else {
            releaseScratch(f, f.sideBuffer);
        }
    }
    f.channelOrderToggle = 0;
    if (f.agcRan && f.agcOutput) {
        releaseScratch(f, f.interleaveBuffer);
        f.interleaveBuffer = f.agcOutput;
        f.agcOutput = nullptr;
    }
}

namespace {

// The bass AGC on the interleave buffer, with the AGC's target, ratio,
// channel link and knee form.
void bassAgc(StageFrame& f, int32_t p)
{
    if (standIn(f, M::BassAgc, p, StageBuffer::Interleaved, f.interleaveBuffer)) return;
    BassAgc* m = slotObject(f.chain->bassAgc);
    if (!m || !f.blockInfo || !f.workC) return;
    const AgcSettings& a = cfg(f).agc;
    BassAgcValues values = m->values();
    if (const AgcEngineSubSettings* sub = a.engine) {
        values.target = readShared(sub->threshold, kAgcTargetRange);
        values.ratio = readShared(sub->ratio, kAgcRatioRange);
    }
    values.channelLink = readByRow<&AgcSettings::channelLink>(a);
    values.reciprocalKnee = a.reciprocalKnee;
    m->setValues(values);
    BlockContext c = interleavedOf(blockContext(f));
    c.block = f.interleaveBuffer;
    c.work = f.workC;
    m->process(c);
}

}  // namespace

const StepRow kBassAgc = {
    .module = M::BassAgc,
    .hear = 25,
    .run = runFlag<&ChainControl::runBassAgc>,
    .placed = hasBuffer<&StageFrame::interleaveBuffer>,
    .present = present<&ProcessingChain::bassAgc>,
    .body = bassAgc,
    .flags = kBypassGate | kClearToggle,
};

void writeBackInterleaved(StageFrame& f)
{
    if (f.interleaveBuffer) deinterleaveBlock(f, f.interleaveBuffer, f.block);
}

}  // namespace velorin::steps
