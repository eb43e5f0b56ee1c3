// The body of the band engine's gain loop template (included by the family
// source files that hold its instances).
//
// One call processes one channel of one block: entry repair of the states,
// the limiter envelopes (backward and forward), with fast attack the fast
// computer's pass with its burst detector and the backward spread of the
// burst weights, then the main loop in two runs split at the commit index
// (the state reached there carries to the next block; the samples behind it
// are processed again by the next block). Without deferred gain the loop
// multiplies the band signal; with it the gains are collected and the
// look-ahead, limiter and slew passes follow.
#pragma once

#include <algorithm>
#include <array>
#include <utility>

#include "dynamics/kernels/BandEngineKernelTable.h"

namespace velorin {

namespace bandkernel {

// Backward envelope into `back`, held level raised in `peak`.
inline void envelopePass(const float* level, float* back, float* peak, int32_t n, float d)
{
    if (n < 1)
        return;
    float c = 0.0f;
    for (int32_t i = n - 1; i >= 0; --i) {
        const float v = level[i];
        c = sseMax(v, c - sseMax(c - v, 0.0f) * d);
        back[i] = c;
        peak[i] = sseMax(peak[i], v);
    }
    for (int32_t i = 0; i < n; ++i) {
        const float v = level[i];
        c = sseMax(v, c - sseMax(c - v, 0.0f) * d);
        peak[i] = sseMax(peak[i], c);
    }
}

// The burst weights spread backward in time.
inline void spreadBurstWeights(float* weight, int32_t n, int32_t overlap)
{
    const int32_t start = n - overlap / 100 - 2;
    if (start < 0)
        return;
    float v = weight[start + 1];
    for (int32_t k = start; k >= 0; --k) {
        v = sseMax(v * kBurstDecay, weight[k]);
        weight[k] = v;
    }
}

}  // namespace bandkernel

template <BandKernelOptions O>
void bandEngineKernel(BandEngine& e, int32_t ch, const BandKernelArgs& a)
{
    using namespace bandkernel;
    constexpr bool kReleaseTarget = O.family != ReleaseFamily::Continuous;
    constexpr BandKernelOptions kFast{O.family, O.deferGain, O.fastAttack, O.releaseBlend, false};

    BandEngine::Channel& st = e.channels[ch];
    const int32_t n = e.blockLength;
    const int32_t commit = n - e.overlapLength;
    float* band = e.channelRow(e.bandSignal, ch);
    const float* level = e.channelRow(e.detectorLevel, ch);
    float* peak = e.channelRow(e.peakEnvelope, ch);
    float* back = e.channelRow(e.backwardEnvelope, ch);
    float* first = e.channelRow(e.rawGain, ch);     // burst weights, then raw gains
    float* second = e.channelRow(e.finalGain, ch);  // fast gains, then final gains

    // 1. Entry.
    const float g0 = repairedGain(st.gain);
    const float h0 = repairedGain(st.fastGain);
    const float hPrev = repairedGain(st.fastGainAtEntry);
    st.fastGainAtEntry = h0;
    const bool meterReset = st.meterReset.exchange(0, std::memory_order_acq_rel) != 0;

    // 2. Limiter envelopes.
    envelopePass(level, back, peak, n, e.envelopeDecay);

    const Curve curve{e.curveAbove, e.curveKnee, a.kneeLow, a.kneeHigh, approxRcp(a.kneeHigh),
                      128.0f * a.thresholdLevel};
    const float ceiling = e.limiterCeiling;
    const float rise = e.limiterRiseFactor;
    const float inertia = e.values.releaseInertia;
    const float curveWeight = e.releaseBlend[0];
    const float targetBlend = e.releaseBlend[1];

    // 3. Fast computer, burst detector and spread.
    if constexpr (O.fastAttack) {
        Computer fc{h0, st.fastReleaseRamp, st.fastReleaseIntegral};
        const ComputerTables tables{e.fastAttackTable, e.fastReleaseTable, a.fastBlendReleaseStep,
                                    e.fastContinuousReleaseStep};
        const float minimumDrop = e.values.fastMinimumDrop;
        float o = st.burstHold;
        auto fastSample = [&](int32_t i) __attribute__((always_inline)) {
            const float P = peak[i];
            const float scale = feedbackScale(fc.g, a.feedbackAmount);
            const float y = curve.at<false>(sseMax(level[i], 1.0f) * scale);
            const float m = kReleaseTarget ? curve.at<true>(sseMax(P, 1.0f) * scale) : 1.0f;
            computeSample<kFast>(fc, tables, y, m, gateFactorOf(a.gateInverse, P), a.rampStep, inertia,
                                 curveWeight, targetBlend);
            const float k = hPrev * approxRcp(minimumDrop * fc.g);
            o = sseMin(g0 * approxRcp(fc.g) - 1.0f, sseMax(burstTrigger(k), o));
            if (!(o >= 0.0f))
                o = 0.0f;
            first[i] = burstWeight(o);
            second[i] = fc.g;
        };
        int32_t i = 0;
        for (; i < commit; ++i)
            fastSample(i);
        st.fastGain = fc.g;
        st.fastReleaseRamp = fc.t;
        st.fastReleaseIntegral = fc.u;
        st.burstHold = o;
        for (i = std::max(commit, 0); i < n; ++i)
            fastSample(i);
        spreadBurstWeights(first, n, e.overlapLength);
    }

    // 4. Main loop.
    const int32_t lookahead = O.deferGain ? e.lookaheadSamples : 0;
    const bool lookaheadDesign = O.deferGain && lookahead > 0;
    const ComputerTables tables{e.attackTable, e.releaseTable, a.blendReleaseStep, e.continuousReleaseStep};
    const float ratio = e.values.fastAttackRatio;
    Computer mc{g0, st.releaseRamp, st.releaseIntegral};
    float L = st.limiterGain;
    float meter = st.limiterMeter.load(std::memory_order_relaxed);
    float lastApplied = 1.0f;
    auto mainSample = [&](int32_t i) __attribute__((always_inline)) {
        const float P = peak[i];
        const float av = sseMax(level[i], 1.0f);
        const float scale = feedbackScale(mc.g, a.feedbackAmount);
        const float m = kReleaseTarget ? curve.at<true>(sseMax(P, 1.0f) * scale) : 1.0f;
        float attackLevel = av * scale;
        if constexpr (O.limitBeforeCompress)
            attackLevel = cappedLevel(a.capForm, av, scale, mc.g, ceiling);
        const float y = curve.at<true>(attackLevel);
        computeSample<O>(mc, tables, y, m, gateFactorOf(a.gateInverse, P), a.rampStep, inertia, curveWeight,
                         targetBlend);
        float z = mc.g;
        if constexpr (O.fastAttack) {
            const float w = first[i];
            z = sseMin(second[i] * w * ratio + (1.0f - w) * mc.g, mc.g);
        }
        lastApplied = z;
        if (lookaheadDesign) {
            first[i] = z;
            return;
        }
        L = limiterStep(L, z, back[i], P, ceiling, rise);
        meter = meterReset ? sseMin(L, 1.0f) : sseMin(meter, L);
        if constexpr (O.deferGain)
            second[i] = z * L;
        else
            band[i] = band[i] * a.outputGain * (L * z);
    };
    int32_t i = 0;
    for (; i < commit; ++i)
        mainSample(i);
    // 5. Commit.
    st.gain = mc.g;
    st.gainMeter.store(mc.g, std::memory_order_relaxed);
    st.appliedGainMeter.store(lastApplied, std::memory_order_relaxed);
    st.releaseRamp = mc.t;
    st.releaseIntegral = mc.u;
    if (!lookaheadDesign)
        st.limiterGain = L;
    e.addHistogramEntry(st, mc.g);
    // 6. Tail.
    for (i = std::max(commit, 0); i < n; ++i)
        mainSample(i);
    if (!lookaheadDesign)
        st.limiterMeter.store(meter, std::memory_order_relaxed);

    // Deferred gain: slew smoothing, look-ahead, kept gain.
    if constexpr (O.deferGain) {
        const bool slew = e.values.slewSmoothing != 0;
        if (!lookaheadDesign) {
            if (a.keepGain) {
                if (slew)
                    slewPasses<false>(second, nullptr, n, 0.0f);
            } else if (slew) {
                slewPasses<true>(second, band, n, a.outputGain);
            } else {
                for (int32_t j = 0; j < n; ++j)
                    band[j] *= a.outputGain * second[j];
            }
        } else if (!a.keepGain) {
            e.smoothGainEnvelope(ch, lookahead, a.outputGain, meterReset);
        } else {
            e.lookaheadLimit(ch, lookahead, meterReset);
        }
    }
}

namespace bandkernel {

// The 16 instances of one family, by (defer, fast, blend, cap) bits.
template <ReleaseFamily F, size_t... I>
constexpr std::array<BandKernelMember, 16> familyMembers(std::index_sequence<I...>)
{
    return {&bandEngineKernel<BandKernelOptions{F, (I & 8) != 0, (I & 4) != 0,
                                                F == ReleaseFamily::Continuous ? false : (I & 2) != 0,
                                                (I & 1) != 0}>...};
}

}  // namespace bandkernel

}  // namespace velorin
