// The AGC engine's private state for the tests and benchmarks that check
// or set up its internals (one definition for all of them): an accessor per
// member, named as the member, for a const or non-const engine.
#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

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
    static auto& inWholeBandRms(E& e)
    {
        return e.inputs.inWholeBandRms;
    }
    template <AgcEngineObject E>
    static auto& inFamilies(E& e)
    {
        return e.inputs.inFamilies;
    }
    template <AgcEngineObject E>
    static auto& inThresholdTrim(E& e)
    {
        return e.inputs.inThresholdTrim;
    }
    template <AgcEngineObject E>
    static auto& inAttackTrim(E& e)
    {
        return e.inputs.inAttackTrim;
    }
    template <AgcEngineObject E>
    static auto& inReleaseTrim(E& e)
    {
        return e.inputs.inReleaseTrim;
    }
    template <AgcEngineObject E>
    static auto& inReleaseDivisor(E& e)
    {
        return e.inputs.inReleaseDivisor;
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
    static auto& sidechainWeights(E& e)
    {
        return e.tables.sidechainWeights;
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
        return e.bandCoef.bandThreshold;
    }
    template <AgcEngineObject E>
    static auto& kneeStartSq(E& e)
    {
        return e.bandCoef.kneeStartSq;
    }
    template <AgcEngineObject E>
    static auto& thresholdTimesN(E& e)
    {
        return e.bandCoef.thresholdTimesN;
    }
    template <AgcEngineObject E>
    static auto& windowRatio(E& e)
    {
        return e.bandCoef.windowRatio;
    }
    template <AgcEngineObject E>
    static auto& windowRatioInv(E& e)
    {
        return e.bandCoef.windowRatioInv;
    }
    template <AgcEngineObject E>
    static auto& attackRate(E& e)
    {
        return e.bandCoef.attackRate;
    }
    template <AgcEngineObject E>
    static auto& attackRateShaped(E& e)
    {
        return e.bandCoef.attackRateShaped;
    }
    template <AgcEngineObject E>
    static auto& attackRateShapedInv(E& e)
    {
        return e.bandCoef.attackRateShapedInv;
    }
    template <AgcEngineObject E>
    static auto& attackDecay(E& e)
    {
        return e.bandCoef.attackDecay;
    }
    template <AgcEngineObject E>
    static auto& expReleaseLevel(E& e)
    {
        return e.bandCoef.expReleaseLevel;
    }
    template <AgcEngineObject E>
    static auto& releaseRateShaped(E& e)
    {
        return e.bandCoef.releaseRateShaped;
    }
    template <AgcEngineObject E>
    static auto& releaseDecay(E& e)
    {
        return e.bandCoef.releaseDecay;
    }
    template <AgcEngineObject E>
    static auto& releaseRate(E& e)
    {
        return e.bandCoef.releaseRate;
    }
    template <AgcEngineObject E>
    static auto& gateCoef(E& e)
    {
        return e.bandCoef.gateCoef;
    }
    template <AgcEngineObject E>
    static auto& releaseCompCoef(E& e)
    {
        return e.bandCoef.releaseCompCoef;
    }
    template <AgcEngineObject E>
    static auto& relativeReleaseCoef(E& e)
    {
        return e.bandCoef.relativeReleaseCoef;
    }
    template <AgcEngineObject E>
    static auto& releaseWeightRise(E& e)
    {
        return e.bandCoef.releaseWeightRise;
    }
    template <AgcEngineObject E>
    static auto& gateDriftScale(E& e)
    {
        return e.bandCoef.gateDriftScale;
    }
    template <AgcEngineObject E>
    static auto& bandLevelFactors(E& e)
    {
        return e.bandCoef.bandLevelFactors;
    }
    template <AgcEngineObject E>
    static auto& bandReleaseRatio(E& e)
    {
        return e.bandCoef.bandReleaseRatio;
    }
    template <AgcEngineObject E>
    static auto& attackRateWork(E& e)
    {
        return e.bandCoef.attackRateWork;
    }
    template <AgcEngineObject E>
    static auto& holdCoefWork(E& e)
    {
        return e.bandCoef.holdCoefWork;
    }
    template <AgcEngineObject E>
    static auto& releaseWeightRiseWork(E& e)
    {
        return e.bandCoef.releaseWeightRiseWork;
    }

    // Coefficients, engine-wide
    template <AgcEngineObject E>
    static auto& exceedRelease(E& e)
    {
        return e.coef.exceedRelease;
    }
    template <AgcEngineObject E>
    static auto& exceedAttack(E& e)
    {
        return e.coef.exceedAttack;
    }
    template <AgcEngineObject E>
    static auto& attackRiseSq(E& e)
    {
        return e.coef.attackRiseSq;
    }
    template <AgcEngineObject E>
    static auto& attackRise(E& e)
    {
        return e.coef.attackRise;
    }
    template <AgcEngineObject E>
    static auto& releaseRiseSq(E& e)
    {
        return e.coef.releaseRiseSq;
    }
    template <AgcEngineObject E>
    static auto& releaseRise(E& e)
    {
        return e.coef.releaseRise;
    }
    template <AgcEngineObject E>
    static auto& feedbackAmount(E& e)
    {
        return e.coef.feedbackAmount;
    }
    template <AgcEngineObject E>
    static auto& attackSpeedFactor(E& e)
    {
        return e.coef.attackSpeedFactor;
    }
    template <AgcEngineObject E>
    static auto& releaseSpeedFactor(E& e)
    {
        return e.coef.releaseSpeedFactor;
    }
    template <AgcEngineObject E>
    static auto& releaseOptionCopy(E& e)
    {
        return e.coef.releaseOptionCopy;
    }
    template <AgcEngineObject E>
    static auto& peakModeFactor(E& e)
    {
        return e.coef.peakModeFactor;
    }
    template <AgcEngineObject E>
    static auto& attackStartFactor(E& e)
    {
        return e.coef.attackStartFactor;
    }
    template <AgcEngineObject E>
    static auto& peakPair(E& e)
    {
        return e.coef.peakPair;
    }
    template <AgcEngineObject E>
    static auto& gateFreezeLevel(E& e)
    {
        return e.coef.gateFreezeLevel;
    }
    template <AgcEngineObject E>
    static auto& gateRangeInv(E& e)
    {
        return e.coef.gateRangeInv;
    }
    template <AgcEngineObject E>
    static auto& releaseLinearShare(E& e)
    {
        return e.coef.releaseLinearShare;
    }
    template <AgcEngineObject E>
    static auto& limitLevelAbs(E& e)
    {
        return e.coef.limitLevelAbs;
    }
    template <AgcEngineObject E>
    static auto& windowRate(E& e)
    {
        return e.coef.windowRate;
    }
    template <AgcEngineObject E>
    static auto& windowGrow(E& e)
    {
        return e.coef.windowGrow;
    }
    template <AgcEngineObject E>
    static auto& windowShrink(E& e)
    {
        return e.coef.windowShrink;
    }
    template <AgcEngineObject E>
    static auto& releaseCompFactor(E& e)
    {
        return e.coef.releaseCompFactor;
    }
    template <AgcEngineObject E>
    static auto& stopLevel(E& e)
    {
        return e.coef.stopLevel;
    }
    template <AgcEngineObject E>
    static auto& bandCount(E& e)
    {
        return e.coef.bandCount;
    }
    template <AgcEngineObject E>
    static auto& extraBands(E& e)
    {
        return e.coef.extraBands;
    }
    template <AgcEngineObject E>
    static auto& extraBandsFlag(E& e)
    {
        return e.coef.extraBandsFlag;
    }
    template <AgcEngineObject E>
    static auto& slowdownAbove(E& e)
    {
        return e.coef.slowdownAbove;
    }
    template <AgcEngineObject E>
    static auto& gateDriftMaxStep(E& e)
    {
        return e.coef.gateDriftMaxStep;
    }
    template <AgcEngineObject E>
    static auto& gateDriftSpeed(E& e)
    {
        return e.coef.gateDriftSpeed;
    }
    template <AgcEngineObject E>
    static auto& gateDriftRampRise(E& e)
    {
        return e.coef.gateDriftRampRise;
    }
    template <AgcEngineObject E>
    static auto& gateRatesActive(E& e)
    {
        return e.coef.gateRatesActive;
    }
    template <AgcEngineObject E>
    static auto& symmetricRelease(E& e)
    {
        return e.coef.symmetricRelease;
    }
    template <AgcEngineObject E>
    static auto& dynamicSpeedOn(E& e)
    {
        return e.coef.dynamicSpeedOn;
    }
    template <AgcEngineObject E>
    static auto& kneeSpan(E& e)
    {
        return e.coef.kneeSpan;
    }
    template <AgcEngineObject E>
    static auto& limiterReference(E& e)
    {
        return e.coef.limiterReference;
    }
    template <AgcEngineObject E>
    static auto& gateFloorReset(E& e)
    {
        return e.coef.gateFloorReset;
    }
    template <AgcEngineObject E>
    static auto& gateFloorRise(E& e)
    {
        return e.coef.gateFloorRise;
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
        return e.channelState.overlapBuffer;
    }
    template <AgcEngineObject E>
    static auto& meterLowLevelMax(E& e)
    {
        return e.channelState.meterLowLevelMax;
    }
    template <AgcEngineObject E>
    static auto& meterLowCoupledMax(E& e)
    {
        return e.channelState.meterLowCoupledMax;
    }
    template <AgcEngineObject E>
    static auto& limiterMix(E& e)
    {
        return e.channelState.limiterMix;
    }
    template <AgcEngineObject E>
    static auto& limitMidRatio(E& e)
    {
        return e.channelState.limitMidRatio;
    }
    template <AgcEngineObject E>
    static auto& centreGain(E& e)
    {
        return e.channelState.centreGain;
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

    // The grouped block runs the multiband container makes.
    template <class... Args>
    static void processBlockPair(Args&&... args)
    {
        AgcEngine::processBlockPair(std::forward<Args>(args)...);
    }
    template <class... Args>
    static void processBlockGroup(Args&&... args)
    {
        AgcEngine::processBlockGroup(std::forward<Args>(args)...);
    }
};
using AgcEngineState = ModuleStateAccess<AgcEngine>;

}  // namespace velorin
