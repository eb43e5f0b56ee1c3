// The tests' reach into the spectral worker's per-call state, caches and
// tables (const or not, as the worker given).
#pragma once

#include "dsp/BlockContract.h"
#include "modules/spectral/SpectralWorker.h"

namespace velorin {

template <>
struct ModuleStateAccess<SpectralWorker> {
    template <class W>
    static auto& analysisLimitHz(W& w)
    {
        return w.analysisLimitHz;
    }
    template <class W>
    static auto& analysisMagnitude(W& w)
    {
        return w.analysisMagnitude;
    }
    template <class W>
    static auto& shapedMagnitude(W& w)
    {
        return w.shapedMagnitude;
    }
    template <class W>
    static auto& blockCutoffHz(W& w)
    {
        return w.blockCutoffHz;
    }
    template <class W>
    static auto& boostFactors(W& w)
    {
        return w.boostFactors;
    }
    template <class W>
    static auto& calibrationCount(W& w)
    {
        return w.calibrationCount;
    }
    template <class W>
    static auto& cfg(W& w)
    {
        return w.cfg;
    }
    template <class W>
    static auto& correctionCurve(W& w)
    {
        return w.correctionCurve;
    }
    template <class W>
    static auto& delossifierCutoffHz(W& w)
    {
        return w.delossifierCutoffHz;
    }
    template <class W>
    static auto& detectionScore(W& w)
    {
        return w.detectionScore;
    }
    template <class W>
    static auto& envelopeSize(W& w)
    {
        return w.envelopeSize;
    }
    template <class W>
    static auto& envelopeWidth(W& w)
    {
        return w.envelopeWidth;
    }
    template <class W>
    static auto& geometry(W& w)
    {
        return w.geometry;
    }
    template <class W>
    static auto& harmonicCurve(W& w)
    {
        return w.harmonicCurve;
    }
    template <class W>
    static auto& hopCutoff(W& w)
    {
        return w.hopCutoff;
    }
    template <class W>
    static auto& hopGainRows(W& w)
    {
        return w.hopGainRows;
    }
    template <class W>
    static auto& blockWindow(W& w)
    {
        return w.blockWindow;
    }
    template <class W>
    static auto& overlapNorm(W& w)
    {
        return w.overlapNorm;
    }
    template <class W>
    static auto& knee(W& w)
    {
        return w.knee;
    }
    template <class W>
    static auto& limitCurve(W& w)
    {
        return w.limitCurve;
    }
    template <class W>
    static auto& noiseEnvelope(W& w)
    {
        return w.noiseEnvelope;
    }
    template <class W>
    static auto& noiseState(W& w)
    {
        return w.noiseState;
    }
    template <class W>
    static auto& peakKernel(W& w)
    {
        return w.peakKernel;
    }
    template <class W>
    static auto& peakKernelHalfWidth(W& w)
    {
        return w.peakKernelHalfWidth;
    }
    template <class W>
    static auto& ringAdvance(W& w)
    {
        return w.ringAdvance;
    }
    template <class W>
    static auto& ringPreviousIndex(W& w)
    {
        return w.ringPreviousIndex;
    }
    template <class W>
    static auto& segmentKey(W& w)
    {
        return w.segmentKey;
    }
    template <class W>
    static auto& segmentNorm(W& w)
    {
        return w.segmentNorm;
    }
    template <class W>
    static auto& shapeKernel(W& w)
    {
        return w.shapeKernel;
    }
    template <class W>
    static auto& slopeToHzEff(W& w)
    {
        return w.slopeToHzEff;
    }
    template <class W>
    static auto& speechMeasure(W& w)
    {
        return w.speechMeasure;
    }
    template <class W>
    static auto& startHzEff(W& w)
    {
        return w.startHzEff;
    }
    template <class W>
    static auto& useChannelThread(W& w)
    {
        return w.useChannelThread;
    }
    // The current call's arrays and the channel stages around the band
    // generation.
    static const SpectralCall& call(const SpectralWorker& w) { return w.call; }
    static float* scratch(SpectralWorker& w, int32_t i) { return w.scratch[i]; }
    static uint8_t* channelFftWork(SpectralWorker& w, int32_t ch) { return w.channelFftWork[ch]; }
    static bool& inputSpectrumReady(SpectralWorker& w, int32_t ch) { return w.inputSpectrumReady[ch]; }
    static float* bandSpectrum(SpectralWorker& w, int32_t ch) { return w.bandSpectrum(ch); }
    static float* bandSignal(SpectralWorker& w, int32_t ch) { return w.bandSignal(ch); }
    static bool bandRowClear(const SpectralWorker& w, int32_t ch) { return w.bandRowClear[ch]; }
    static int32_t exciterKernelWidth(const SpectralWorker& w) { return w.exciterKernelWidth; }
    static SpectralFeature feature(const SpectralWorker& w) { return w.feature; }
    static void generateBands(SpectralWorker& w, int32_t ch, float* g1, float* g2, bool two, int32_t m)
    {
        w.generateBands(ch, g1, g2, two, m);
    }
    static bool generateBandPair(SpectralWorker& w, int32_t ch, float* gA, float* gB, int32_t pA, int32_t pB,
                                 int32_t last, int32_t m)
    {
        return w.generateBandPair(ch, gA, gB, pA, pB, last, m);
    }
    static void finishChannel(SpectralWorker& w, int32_t ch) { w.finishChannel(ch); }
};

using SpectralWorkerState = ModuleStateAccess<SpectralWorker>;

}  // namespace velorin
