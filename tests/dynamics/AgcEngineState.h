// The AGC engine's private state for the tests and benchmarks that check
// or set up its internals (one definition for all of them): an accessor per
// member, named as the member, for a const or non-const engine.
#pragma once

#include <concepts>
#include <type_traits>

#include "dynamics/AgcEngine.h"

namespace velorin {

template <class E>
concept AgcEngineObject = std::same_as<std::remove_const_t<E>, AgcEngine>;

template <>
struct ModuleStateAccess<AgcEngine> {
    // Identity
    template <AgcEngineObject E>
    static auto& settings(E& e)
    {
        return e.settings;
    }
    template <AgcEngineObject E>
    static auto& curveResolution(E& e)
    {
        return e.curveResolution;
    }

    // Chain inputs, written by the owner before a block
    template <AgcEngineObject E>
    static auto& inGainExponent(E& e)
    {
        return e.inputs.inGainExponent;
    }
    template <AgcEngineObject E>
    static auto& inAttackScale(E& e)
    {
        return e.inputs.inAttackScale;
    }
    template <AgcEngineObject E>
    static auto& inReleaseScale(E& e)
    {
        return e.inputs.inReleaseScale;
    }
    template <AgcEngineObject E>
    static auto& inLevelOffset(E& e)
    {
        return e.inputs.inLevelOffset;
    }
    template <AgcEngineObject E>
    static auto& inExtraOn(E& e)
    {
        return e.inputs.inExtraOn;
    }
    template <AgcEngineObject E>
    static auto& inSymmetricScale(E& e)
    {
        return e.inputs.inSymmetricScale;
    }
    template <AgcEngineObject E>
    static auto& inGateOff1(E& e)
    {
        return e.inputs.inGateOff1;
    }
    template <AgcEngineObject E>
    static auto& inGateOff2(E& e)
    {
        return e.inputs.inGateOff2;
    }
    template <AgcEngineObject E>
    static auto& decimationLevel(E& e)
    {
        return e.inputs.decimationLevel;
    }
    template <AgcEngineObject E>
    static auto& lowCutHz(E& e)
    {
        return e.inputs.lowCutHz;
    }
    template <AgcEngineObject E>
    static auto& limiterMixNext(E& e)
    {
        return e.inputs.limiterMixNext;
    }

    // Block context (prepareBlock)
    template <AgcEngineObject E>
    static auto& synthesisWindow(E& e)
    {
        return e.geometry.synthesisWindow;
    }
    template <AgcEngineObject E>
    static auto& overlapOutputWindow(E& e)
    {
        return e.geometry.overlapOutputWindow;
    }
    template <AgcEngineObject E>
    static auto& overlapFlag(E& e)
    {
        return e.geometry.overlapFlag;
    }
    template <AgcEngineObject E>
    static auto& commitPos(E& e)
    {
        return e.geometry.commitPos;
    }

    // Flags and detection mode (prepareBlock)
    template <AgcEngineObject E>
    static auto& needsFullUpdate(E& e)
    {
        return e.detect.needsFullUpdate;
    }
    template <AgcEngineObject E>
    static auto& forceSymRms(E& e)
    {
        return e.detect.forceSymRms;
    }
    template <AgcEngineObject E>
    static auto& adaptivePeakMode(E& e)
    {
        return e.detect.adaptivePeakMode;
    }
    template <AgcEngineObject E>
    static auto& vavazadoruvoPeakMode(E& e)
    {
        return e.detect.vavazadoruvoPeakMode;
    }
    template <AgcEngineObject E>
    static auto& limiterActive(E& e)
    {
        return e.detect.limiterActive;
    }
    template <AgcEngineObject E>
    static auto& detectionMode(E& e)
    {
        return e.detect.detectionMode;
    }
    template <AgcEngineObject E>
    static auto& rmsSize(E& e)
    {
        return e.detect.rmsSize;
    }
    template <AgcEngineObject E>
    static auto& sideChainPresent(E& e)
    {
        return e.detect.sideChainPresent;
    }
    template <AgcEngineObject E>
    static auto& thresholdLevel(E& e)
    {
        return e.detect.thresholdLevel;
    }

    // Decimation
    template <AgcEngineObject E>
    static auto& decimated(E& e)
    {
        return e.decimator.decimated;
    }
    template <AgcEngineObject E>
    static auto& decimation(E& e)
    {
        return e.decimator.decimation;
    }
    template <AgcEngineObject E>
    static auto& decimationShift(E& e)
    {
        return e.decimator.decimationShift;
    }

    // Coefficients, per band (detector slot)
    template <AgcEngineObject E>
    static auto& bandThreshold(E& e)
    {
        return e.bandThreshold;
    }
    template <AgcEngineObject E>
    static auto& kneeStartSq(E& e)
    {
        return e.kneeStartSq;
    }
    template <AgcEngineObject E>
    static auto& thresholdTimesN(E& e)
    {
        return e.thresholdTimesN;
    }
    template <AgcEngineObject E>
    static auto& windowRatio(E& e)
    {
        return e.windowRatio;
    }
    template <AgcEngineObject E>
    static auto& windowRatioInv(E& e)
    {
        return e.windowRatioInv;
    }
    template <AgcEngineObject E>
    static auto& attackRate(E& e)
    {
        return e.attackRate;
    }
    template <AgcEngineObject E>
    static auto& attackRateShaped(E& e)
    {
        return e.attackRateShaped;
    }
    template <AgcEngineObject E>
    static auto& attackRateShapedInv(E& e)
    {
        return e.attackRateShapedInv;
    }
    template <AgcEngineObject E>
    static auto& attackDecay(E& e)
    {
        return e.attackDecay;
    }
    template <AgcEngineObject E>
    static auto& expReleaseLevel(E& e)
    {
        return e.expReleaseLevel;
    }
    template <AgcEngineObject E>
    static auto& releaseRateShaped(E& e)
    {
        return e.releaseRateShaped;
    }
    template <AgcEngineObject E>
    static auto& releaseDecay(E& e)
    {
        return e.releaseDecay;
    }
    template <AgcEngineObject E>
    static auto& releaseRate(E& e)
    {
        return e.releaseRate;
    }
    template <AgcEngineObject E>
    static auto& gateCoef(E& e)
    {
        return e.gateCoef;
    }
    template <AgcEngineObject E>
    static auto& releaseCompCoef(E& e)
    {
        return e.releaseCompCoef;
    }
    template <AgcEngineObject E>
    static auto& relativeReleaseCoef(E& e)
    {
        return e.relativeReleaseCoef;
    }
    template <AgcEngineObject E>
    static auto& releaseWeightRise(E& e)
    {
        return e.releaseWeightRise;
    }
    template <AgcEngineObject E>
    static auto& gateDriftScale(E& e)
    {
        return e.gateDriftScale;
    }
    template <AgcEngineObject E>
    static auto& bandLevelFactors(E& e)
    {
        return e.bandLevelFactors;
    }
    template <AgcEngineObject E>
    static auto& bandReleaseRatio(E& e)
    {
        return e.bandReleaseRatio;
    }
    template <AgcEngineObject E>
    static auto& attackRateWork(E& e)
    {
        return e.attackRateWork;
    }
    template <AgcEngineObject E>
    static auto& holdCoefWork(E& e)
    {
        return e.holdCoefWork;
    }
    template <AgcEngineObject E>
    static auto& releaseWeightRiseWork(E& e)
    {
        return e.releaseWeightRiseWork;
    }

    // Coefficients, engine-wide
    template <AgcEngineObject E>
    static auto& exceedRelease(E& e)
    {
        return e.exceedRelease;
    }
    template <AgcEngineObject E>
    static auto& exceedAttack(E& e)
    {
        return e.exceedAttack;
    }
    template <AgcEngineObject E>
    static auto& attackRiseSq(E& e)
    {
        return e.attackRiseSq;
    }
    template <AgcEngineObject E>
    static auto& attackRise(E& e)
    {
        return e.attackRise;
    }
    template <AgcEngineObject E>
    static auto& releaseRiseSq(E& e)
    {
        return e.releaseRiseSq;
    }
    template <AgcEngineObject E>
    static auto& releaseRise(E& e)
    {
        return e.releaseRise;
    }
    template <AgcEngineObject E>
    static auto& feedbackAmount(E& e)
    {
        return e.feedbackAmount;
    }
    template <AgcEngineObject E>
    static auto& attackSpeedFactor(E& e)
    {
        return e.attackSpeedFactor;
    }
    template <AgcEngineObject E>
    static auto& releaseSpeedFactor(E& e)
    {
        return e.releaseSpeedFactor;
    }
    template <AgcEngineObject E>
    static auto& releaseOptionCopy(E& e)
    {
        return e.releaseOptionCopy;
    }
    template <AgcEngineObject E>
    static auto& peakModeFactor(E& e)
    {
        return e.peakModeFactor;
    }
    template <AgcEngineObject E>
    static auto& attackStartFactor(E& e)
    {
        return e.attackStartFactor;
    }
    template <AgcEngineObject E>
    static auto& peakPair(E& e)
    {
        return e.peakPair;
    }
    template <AgcEngineObject E>
    static auto& gateFreezeLevel(E& e)
    {
        return e.gateFreezeLevel;
    }
    template <AgcEngineObject E>
    static auto& gateRangeInv(E& e)
    {
        return e.gateRangeInv;
    }
    template <AgcEngineObject E>
    static auto& releaseLinearShare(E& e)
    {
        return e.releaseLinearShare;
    }
    template <AgcEngineObject E>
    static auto& limitLevelAbs(E& e)
    {
        return e.limitLevelAbs;
    }
    template <AgcEngineObject E>
    static auto& windowRate(E& e)
    {
        return e.windowRate;
    }
    template <AgcEngineObject E>
    static auto& windowGrow(E& e)
    {
        return e.windowGrow;
    }
    template <AgcEngineObject E>
    static auto& windowShrink(E& e)
    {
        return e.windowShrink;
    }
    template <AgcEngineObject E>
    static auto& releaseCompFactor(E& e)
    {
        return e.releaseCompFactor;
    }
    template <AgcEngineObject E>
    static auto& stopLevel(E& e)
    {
        return e.stopLevel;
    }
    template <AgcEngineObject E>
    static auto& bandCount(E& e)
    {
        return e.bandCount;
    }
    template <AgcEngineObject E>
    static auto& extraBands(E& e)
    {
        return e.extraBands;
    }
    template <AgcEngineObject E>
    static auto& extraBandsFlag(E& e)
    {
        return e.extraBandsFlag;
    }
    template <AgcEngineObject E>
    static auto& slowdownAbove(E& e)
    {
        return e.slowdownAbove;
    }
    template <AgcEngineObject E>
    static auto& gateDriftMaxStep(E& e)
    {
        return e.gateDriftMaxStep;
    }
    template <AgcEngineObject E>
    static auto& gateDriftSpeed(E& e)
    {
        return e.gateDriftSpeed;
    }
    template <AgcEngineObject E>
    static auto& gateDriftRampRise(E& e)
    {
        return e.gateDriftRampRise;
    }
    template <AgcEngineObject E>
    static auto& gateRatesActive(E& e)
    {
        return e.gateRatesActive;
    }
    template <AgcEngineObject E>
    static auto& symmetricRelease(E& e)
    {
        return e.symmetricRelease;
    }
    template <AgcEngineObject E>
    static auto& dynamicSpeedOn(E& e)
    {
        return e.dynamicSpeedOn;
    }
    template <AgcEngineObject E>
    static auto& kneeSpan(E& e)
    {
        return e.kneeSpan;
    }
    template <AgcEngineObject E>
    static auto& limiterReference(E& e)
    {
        return e.limiterReference;
    }
    template <AgcEngineObject E>
    static auto& gateFloorReset(E& e)
    {
        return e.gateFloorReset;
    }
    template <AgcEngineObject E>
    static auto& gateFloorRise(E& e)
    {
        return e.gateFloorRise;
    }
    template <AgcEngineObject E>
    static auto& kernel(E& e)
    {
        return e.kernel;
    }

    // Band and gain state
    template <AgcEngineObject E>
    static auto& committedState(E& e)
    {
        return e.bandState.committedState;
    }
    template <AgcEngineObject E>
    static auto& endState(E& e)
    {
        return e.bandState.endState;
    }
    template <AgcEngineObject E>
    static auto& gainState(E& e)
    {
        return e.bandState.gainState;
    }
    template <AgcEngineObject E>
    static auto& gainStateEnd(E& e)
    {
        return e.bandState.gainStateEnd;
    }
    template <AgcEngineObject E>
    static auto& unityFactor(E& e)
    {
        return e.bandState.unityFactor;
    }
    template <AgcEngineObject E>
    static auto& designA(E& e)
    {
        return e.designA;
    }
    template <AgcEngineObject E>
    static auto& bandCoupling(E& e)
    {
        return e.bandCoupling;
    }
    template <AgcEngineObject E>
    static auto& lowLevelFactor(E& e)
    {
        return e.lowLevelFactor;
    }
    template <AgcEngineObject E>
    static auto& meterGateMin(E& e)
    {
        return e.meterGateMin;
    }
    template <AgcEngineObject E>
    static auto& meterTrackMin(E& e)
    {
        return e.meterTrackMin;
    }
    template <AgcEngineObject E>
    static auto& meterTrackFloor(E& e)
    {
        return e.meterTrackFloor;
    }
    template <AgcEngineObject E>
    static auto& meterOverloadMax(E& e)
    {
        return e.meterOverloadMax;
    }

    // Per-channel detector and limiter state
    template <AgcEngineObject E>
    static auto& overlapBuffer(E& e)
    {
        return e.overlapBuffer;
    }
    template <AgcEngineObject E>
    static auto& meterLowLevelMax(E& e)
    {
        return e.meterLowLevelMax;
    }
    template <AgcEngineObject E>
    static auto& meterLowCoupledMax(E& e)
    {
        return e.meterLowCoupledMax;
    }
    template <AgcEngineObject E>
    static auto& limiterMix(E& e)
    {
        return e.limiterMix;
    }
    template <AgcEngineObject E>
    static auto& limitMidRatio(E& e)
    {
        return e.limitMidRatio;
    }
    template <AgcEngineObject E>
    static auto& centreGain(E& e)
    {
        return e.centreGain;
    }

    // Meters and histograms (read by the meter update without a lock)
    template <AgcEngineObject E>
    static auto& stageGainTotal(E& e)
    {
        return e.meters.stageGainTotal;
    }
    template <AgcEngineObject E>
    static auto& reportedGain(E& e)
    {
        return e.meters.reportedGain;
    }
    template <AgcEngineObject E>
    static auto& minAppliedGain(E& e)
    {
        return e.meters.minAppliedGain;
    }
    template <AgcEngineObject E>
    static auto& histogramCount(E& e)
    {
        return e.meters.histogramCount;
    }
    template <AgcEngineObject E>
    static auto& histogramTotal(E& e)
    {
        return e.meters.histogramTotal;
    }

    // Scratch buffers of the block (2 x 4224 floats each, channel c at c x 4224)
    template <AgcEngineObject E>
    static auto& detectorBuffer(E& e)
    {
        return e.scratch.detectorBuffer;
    }
    template <AgcEngineObject E>
    static auto& auxLevels(E& e)
    {
        return e.scratch.auxLevels;
    }
    template <AgcEngineObject E>
    static auto& bandGainBuffers(E& e)
    {
        return e.scratch.bandGainBuffers;
    }

    // Tables
    template <AgcEngineObject E>
    static auto& gainArrays(E& e)
    {
        return e.tables.gainArrays;
    }
    template <AgcEngineObject E>
    static auto& rmsWindowActive(E& e)
    {
        return e.tables.rmsWindowActive;
    }
    template <AgcEngineObject E>
    static auto& weightingTable(E& e)
    {
        return e.tables.weightingTable;
    }
    template <AgcEngineObject E>
    static auto& curveTable(E& e)
    {
        return e.tables.curveTable;
    }
    template <AgcEngineObject E>
    static auto& curvePowTable(E& e)
    {
        return e.tables.curvePowTable;
    }
    template <AgcEngineObject E>
    static auto& limitRamp(E& e)
    {
        return e.tables.limitRamp;
    }
    template <AgcEngineObject E>
    static auto& limitRampQuad(E& e)
    {
        return e.tables.limitRampQuad;
    }
    template <AgcEngineObject E>
    static auto& limitRampLength(E& e)
    {
        return e.tables.limitRampLength;
    }
    template <AgcEngineObject E>
    static auto& bandReleaseTable(E& e)
    {
        return e.tables.bandReleaseTable;
    }
    template <AgcEngineObject E>
    static auto& expReleaseTable(E& e)
    {
        return e.tables.expReleaseTable;
    }

    // Change detection and caches (-1: nothing built yet)
    template <AgcEngineObject E>
    static auto& releaseTableKey(E& e)
    {
        return e.releaseTableKey;
    }
    template <AgcEngineObject E>
    static auto& kneeFactor(E& e)
    {
        return e.kneeFactor;
    }
    template <AgcEngineObject E>
    static auto& bandReleaseRows(E& e)
    {
        return e.bandReleaseRows;
    }
};
using AgcEngineState = ModuleStateAccess<AgcEngine>;

}  // namespace velorin
