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
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "dynamics/kernels/BandEngineKernelTable.h"

namespace velorin {

namespace bandkernel {

// The limiter envelopes of one or more runs of equal length, side by side:
// the backward envelope into `back`, the held level raised in `peak`.
template <class Run, class... Runs>
[[gnu::always_inline]] inline void envelopeLoops(Run& r0, Runs&... r)
{
    const int32_t n = r0.n;
    if (n < 1) return;
    float c0 = 0.0f;
    [[maybe_unused]] float c[sizeof...(Runs) + 1] = {};
    auto backward = [&](auto& run, float& cc, int32_t i) __attribute__((always_inline))
    {
        const float v = run.level[i];
        cc = sseMax(v, cc - sseMax(cc - v, 0.0f) * run.decay);
        run.back[i] = cc;
        run.peak[i] = sseMax(run.peak[i], v);
    };
    auto forward = [&](auto& run, float& cc, int32_t i) __attribute__((always_inline))
    {
        const float v = run.level[i];
        cc = sseMax(v, cc - sseMax(cc - v, 0.0f) * run.decay);
        run.peak[i] = sseMax(run.peak[i], cc);
    };
    for (int32_t i = n - 1; i >= 0; --i) {
        backward(r0, c0, i);
        int32_t k = 0;
        (backward(r, c[k++], i), ...);
    }
    for (int32_t i = 0; i < n; ++i) {
        forward(r0, c0, i);
        int32_t k = 0;
        (forward(r, c[k++], i), ...);
    }
}

// The limiter envelopes of one or more runs of equal length with a scratch
// row each, the same bits as envelopeLoops. The forward envelope starts
// from the backward one's last value, so it cannot run beside it; but the
// step is a function of the envelope and the level alone, so a forward
// recursion from 0 run beside the backward one (into `scratch`) takes the
// true one's bits from the first sample where both have the same bits on.
// The true forward recursion then runs from the backward one's end only
// until it meets the row's bits (in music the first level above both, a
// few samples; at worst the whole row, as before). Then the held level is
// raised in `peak`, four a register: sseMax(sseMax(peak, level), forward),
// the two passes' steps in their order (MAXPS picks as MAXSS with the same
// operands).
template <class Run>
inline void forwardEnvelopeFrom(Run& run, float c)
{
    const int32_t n = run.n;
    for (int32_t i = 0; i < n; ++i) {
        const float v = run.level[i];
        c = sseMax(v, c - sseMax(c - v, 0.0f) * run.decay);
        if (std::bit_cast<uint32_t>(c) == std::bit_cast<uint32_t>(run.scratch[i])) break;
        run.scratch[i] = c;
    }
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 raised = _mm_max_ps(_mm_loadu_ps(run.peak + i), _mm_loadu_ps(run.level + i));
        _mm_storeu_ps(run.peak + i, _mm_max_ps(raised, _mm_loadu_ps(run.scratch + i)));
    }
    for (; i < n; ++i) run.peak[i] = sseMax(sseMax(run.peak[i], run.level[i]), run.scratch[i]);
}

template <class Run, class... Runs>
[[gnu::always_inline]] inline void envelopeChains(Run& r0, Runs&... r)
{
    const int32_t n = r0.n;
    if (n < 1) return;
    float b0 = 0.0f;
    float f0 = 0.0f;
    [[maybe_unused]] float b[sizeof...(Runs) + 1] = {};
    [[maybe_unused]] float f[sizeof...(Runs) + 1] = {};
    auto both = [&](auto& run, float& cb, float& cf, int32_t t) __attribute__((always_inline))
    {
        const int32_t i = n - 1 - t;
        const float v = run.level[i];
        cb = sseMax(v, cb - sseMax(cb - v, 0.0f) * run.decay);
        run.back[i] = cb;
        const float u = run.level[t];
        cf = sseMax(u, cf - sseMax(cf - u, 0.0f) * run.decay);
        run.scratch[t] = cf;
    };
    for (int32_t t = 0; t < n; ++t) {
        both(r0, b0, f0, t);
        int32_t k = 0;
        ((both(r, b[k], f[k], t), ++k), ...);
    }
    forwardEnvelopeFrom(r0, b0);
    int32_t k = 0;
    ((forwardEnvelopeFrom(r, b[k]), ++k), ...);
}

// Whether every level of the row has the bits of the first one (a held
// level, a block peak).
inline bool heldLevelRow(const float* level, int32_t n)
{
    const __m128i first = _mm_set1_epi32(std::bit_cast<int32_t>(level[0]));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(level + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, first)) != 0xffff) return false;
    }
    for (; i < n; ++i)
        if (std::bit_cast<int32_t>(level[i]) != std::bit_cast<int32_t>(level[0])) return false;
    return true;
}

// peak[i] = sseMax(peak[i], v) and, with Back, back[i] = v over [from, to),
// four a register (MAXPS picks as MAXSS).
template <bool Back>
inline void raiseToHeld(float* peak, float* back, float v, int32_t from, int32_t to)
{
    const __m128 vv = _mm_set1_ps(v);
    int32_t i = from;
    for (; i + 4 <= to; i += 4) {
        _mm_storeu_ps(peak + i, _mm_max_ps(_mm_loadu_ps(peak + i), vv));
        if constexpr (Back) _mm_storeu_ps(back + i, vv);
    }
    for (; i < to; ++i) {
        peak[i] = sseMax(peak[i], v);
        if constexpr (Back) back[i] = v;
    }
}

// The envelopes of one run whose levels are all one finite value v (the
// bits of level[0]), with a finite decay >= 0; false (nothing written)
// otherwise. An envelope c with v's bits stays there: c - v is +0, so is
// sseMax(+0, 0) x decay, c - (+0) is c and sseMax(v, c) is c; the step then
// writes back[i] = v and peak[i] = sseMax(peak[i], v) in both passes. So
// each pass takes the general step only until c reaches v (the first
// sample, from c = 0 and v >= 0) and the rest four samples a register.
template <class Run>
inline bool heldLevelEnvelopes(Run& run)
{
    const int32_t n = run.n;
    const float decay = run.decay;
    if (n < 1 || !(decay >= 0.0f && decay <= std::numeric_limits<float>::max())) return false;
    const float v = run.level[0];
    if (!std::isfinite(v) || !heldLevelRow(run.level, n)) return false;
    auto step = [&](float c) { return sseMax(v, c - sseMax(c - v, 0.0f) * decay); };
    auto reached = [&](float c) { return std::bit_cast<uint32_t>(c) == std::bit_cast<uint32_t>(v); };
    float c = 0.0f;
    int32_t i = n - 1;
    for (; i >= 0 && !reached(c); --i) {
        c = step(c);
        run.back[i] = c;
        run.peak[i] = sseMax(run.peak[i], v);
    }
    raiseToHeld<true>(run.peak, run.back, v, 0, i + 1);
    int32_t j = 0;
    for (; j < n && !reached(c); ++j) {
        c = step(c);
        run.peak[j] = sseMax(run.peak[j], c);
    }
    raiseToHeld<false>(run.peak, nullptr, v, j, n);
    return true;
}

// The limiter envelopes of one run or a pair; a run of held levels takes
// the short form, the others the general loops (side by side for a pair;
// with both recursions at once where the runs have a scratch row).
template <class Run, class... Runs>
[[gnu::always_inline]] inline void envelopePasses(Run& r0, Runs&... r)
{
    auto general = [](auto&... runs) __attribute__((always_inline))
    {
        if constexpr (requires { r0.scratch; })
            envelopeChains(runs...);
        else
            envelopeLoops(runs...);
    };
    const bool held0 = heldLevelEnvelopes(r0);
    if constexpr (sizeof...(Runs) == 0) {
        if (!held0) general(r0);
    } else {
        const bool held1 = (heldLevelEnvelopes(r), ...);
        if (!held0 && !held1)
            general(r0, r...);
        else if (!held0)
            general(r0);
        else if (!held1)
            general(r...);
    }
}

// The burst weights spread backward in time.
inline void spreadBurstWeights(float* weight, int32_t n, int32_t overlap)
{
    const int32_t start = n - overlap / 100 - 2;
    if (start < 0) return;
    float v = weight[start + 1];
    for (int32_t k = start; k >= 0; --k) {
        v = sseMax(v * kBurstDecay, weight[k]);
        weight[k] = v;
    }
}

// The burst weights of two rows of one geometry spread side by side, each
// row its own loop's steps.
inline void spreadBurstWeightsPair(float* a, float* b, int32_t n, int32_t overlap)
{
    const int32_t start = n - overlap / 100 - 2;
    if (start < 0) return;
    float v = a[start + 1];
    float w = b[start + 1];
    for (int32_t k = start; k >= 0; --k) {
        v = sseMax(v * kBurstDecay, a[k]);
        w = sseMax(w * kBurstDecay, b[k]);
        a[k] = v;
        b[k] = w;
    }
}

}  // namespace bandkernel

namespace bandkernel {

// One channel of one engine through the gain loop: its pointers, constants
// and running state, step by step. The driver below runs one or two of
// them sample for sample side by side; each takes exactly its own
// operations, so a pair gives what two single runs give.
template <BandKernelOptions O>
struct KernelRun {
    static constexpr bool kReleaseTarget = O.family != ReleaseFamily::Continuous;
    static constexpr BandKernelOptions kFast{O.family, O.deferGain, O.fastAttack, O.releaseBlend, false};

    BandEngine& e;
    const BandKernelArgs& a;
    const int32_t ch;
    BandEngine::Channel& st;
    const int32_t n;
    const int32_t commit;
    float* const band;
    float* const linkedBand;  // a second audio row taking the same gains (deferred gain), or null
    const float* const level;
    float* const peak;
    float* const back;
    float* const first;        // burst weights, then raw gains
    float* const second;       // fast gains, then final gains
    float* const slewScratch;  // the slew passes' scratch
    float* const target;       // release targets (tabled runs)
    float* const gate;         // gate factors (tabled runs)
    float* const fastTarget;   // fast attack targets (tabled runs)
    float* const mainGain;     // the main computer's gains (fast attack, the loops in one)
    float* const scratch;      // the forward limiter envelope (before the tables)
    const float decay;         // of the limiter envelopes

    // 1. Entry.
    const float g0;
    const float h0;
    const float hPrev;
    const bool meterReset;

    Curve curve{};
    float ceiling = 1.0f;
    float rise = 1.0f;
    float inertia = 0.0f;
    float curveWeight = 1.0f;
    float targetBlend = 0.0f;

    // Fast computer and burst detector.
    Computer fc{};
    ComputerTables fastTables{};
    float minimumDrop = 1.0f;
    float o = 0.0f;

    // Main computer and output limiter.
    int32_t lookahead = 0;
    bool lookaheadDesign = false;
    ComputerTables tables{};
    float ratio = 1.0f;
    Computer mc{};
    float L = 1.0f;
    float meter = 1.0f;
    float lastApplied = 1.0f;

    [[gnu::always_inline]] KernelRun(BandEngine& engine, int32_t channel, const BandKernelArgs& args)
        : e(engine)
        , a(args)
        , ch(channel)
        , st(engine.channels_[channel])
        , n(engine.blockLength_)
        , commit(engine.blockLength_ - engine.blockOverlap_)
        , band(engine.channelRow(engine.bandSignal_, channel))
        , linkedBand(engine.linkedBand_)
        , level(engine.channelRow(engine.detectorLevel_, channel))
        , peak(engine.channelRow(engine.peakEnvelope_, channel))
        , back(engine.channelRow(engine.backwardEnvelope_, channel))
        , first(engine.channelRow(engine.rawGain_, channel))
        , second(engine.channelRow(engine.finalGain_, channel))
        , slewScratch(engine.channelRow(engine.slewScratch_, channel))
        , target(engine.channelRow(engine.releaseTarget_, channel))
        , gate(engine.channelRow(engine.gateFactor_, channel))
        , fastTarget(engine.channelRow(engine.fastAttackTarget_, channel))
        , mainGain(fastTarget)
        , scratch(gate)
        , decay(engine.envelopeDecay_)
        , g0(repairedGain(st.gain))
        , h0(repairedGain(st.fastGain))
        , hPrev(repairedGain(st.fastGainAtEntry))
        , meterReset(enter(st, h0))
    {}

    static bool enter(BandEngine::Channel& st, float h0)
    {
        st.fastGainAtEntry = h0;
        return st.meterReset.exchange(0, std::memory_order_acq_rel) != 0;
    }

    // After the limiter envelopes: the constants of both computers.
    [[gnu::always_inline]] void start()
    {
        curve = Curve{e.curveAbove_, e.curveKnee_,          a.kneeLow,
                      a.kneeHigh,    approxRcp(a.kneeHigh), 128.0f * a.thresholdLevel};
        ceiling = e.limiterCeiling_;
        rise = e.limiterRiseFactor_;
        inertia = e.values_.releaseInertia;
        curveWeight = e.releaseBlend_[0];
        targetBlend = e.releaseBlend_[1];
        if constexpr (O.fastAttack) {
            fc = Computer{h0, st.fastReleaseRamp, st.fastReleaseIntegral};
            fastTables = ComputerTables{e.fastAttackTable_, e.fastReleaseTable_, a.fastBlendReleaseStep,
                                        e.fastContinuousReleaseStep_};
            minimumDrop = e.values_.fastMinimumDrop;
            o = st.burstHold;
        }
    }

    // Without feedback the detector scale is exactly 1, so the release
    // target, the gate factor and the fast attack target of a sample do not
    // depend on the gains: they are taken before the loop, four a register.
    static constexpr bool kTableable = kReleaseTarget;
    bool tabled() const { return kTableable && a.feedbackAmount == 0.0f && gainLoopTablesOn(); }

    void fillTables()
    {
        curveRow<true>(curve, peak, target, n);
        gateRow(a.gateInverse, peak, gate, n);
        if constexpr (O.fastAttack) curveRow<false>(curve, level, fastTarget, n);
    }

    // 3. Fast computer, burst detector (the spread follows the loop).
    template <bool Tabled>
    [[gnu::always_inline]] void fastSample(int32_t i)
    {
        const float P = peak[i];
        float y, m, gf;
        if constexpr (Tabled) {
            y = fastTarget[i];
            m = target[i];
            gf = gate[i];
        } else {
            const float scale = feedbackScale(fc.g, a.feedbackAmount);
            y = curve.at<false>(sseMax(level[i], 1.0f) * scale);
            m = kReleaseTarget ? curve.at<true>(sseMax(P, 1.0f) * scale) : 1.0f;
            gf = gateFactorOf(a.gateInverse, P);
        }
        computeSample<kFast>(fc, fastTables, y, m, gf, a.rampStep, inertia, curveWeight, targetBlend);
        const float k = hPrev * approxRcp(minimumDrop * fc.g);
        o = sseMin(g0 * approxRcp(fc.g) - 1.0f, sseMax(burstTrigger(k), o));
        if (!(o >= 0.0f)) o = 0.0f;
        first[i] = burstWeight(o);
        second[i] = fc.g;
    }

    void fastCommit()
    {
        st.fastGain = fc.g;
        st.fastReleaseRamp = fc.t;
        st.fastReleaseIntegral = fc.u;
        st.burstHold = o;
    }

    // 4. Main loop.
    [[gnu::always_inline]] void startMain()
    {
        lookahead = O.deferGain ? e.lookaheadSamples_ : 0;
        lookaheadDesign = O.deferGain && lookahead > 0;
        tables = ComputerTables{e.attackTable_, e.releaseTable_, a.blendReleaseStep,
                                e.continuousReleaseStep_};
        ratio = e.values_.fastAttackRatio;
        mc = Computer{g0, st.releaseRamp, st.releaseIntegral};
        L = st.limiterGain;
        meter = st.limiterMeter.load(std::memory_order_relaxed);
    }

    // The main computer's step at sample i (its gain after it in mc.g).
    template <bool Tabled>
    [[gnu::always_inline]] void mainGainSample(int32_t i)
    {
        const float P = peak[i];
        const float av = sseMax(level[i], 1.0f);
        const float scale = Tabled ? 1.0f : feedbackScale(mc.g, a.feedbackAmount);
        float m, gf;
        if constexpr (Tabled) {
            m = target[i];
            gf = gate[i];
        } else {
            m = kReleaseTarget ? curve.at<true>(sseMax(P, 1.0f) * scale) : 1.0f;
            gf = gateFactorOf(a.gateInverse, P);
        }
        float attackLevel = av * scale;
        if constexpr (O.limitBeforeCompress) attackLevel = cappedLevel(a.capForm, av, scale, mc.g, ceiling);
        const float y = curve.at<true>(attackLevel);
        computeSample<O>(mc, tables, y, m, gf, a.rampStep, inertia, curveWeight, targetBlend);
    }

    // The applied gain of sample i from the main gain g after it (with
    // fast attack blended with the fast gain by the burst weight), then
    // the output limiter, or into the look-ahead row.
    [[gnu::always_inline]] void applySample(int32_t i, float g)
    {
        float z = g;
        if constexpr (O.fastAttack) {
            const float w = first[i];
            z = sseMin(second[i] * w * ratio + (1.0f - w) * g, g);
        }
        lastApplied = z;
        if (lookaheadDesign) {
            first[i] = z;
            return;
        }
        L = limiterStep(L, z, back[i], peak[i], ceiling, rise);
        meter = meterReset ? sseMin(L, 1.0f) : sseMin(meter, L);
        if constexpr (O.deferGain)
            second[i] = z * L;
        else
            band[i] = band[i] * a.outputGain * (L * z);
    }

    template <bool Tabled>
    [[gnu::always_inline]] void mainSample(int32_t i)
    {
        mainGainSample<Tabled>(i);
        applySample(i, mc.g);
    }

    // With fast attack the main computer's recursion does not depend on
    // the fast computer (only the applied gain does), so the two run in one
    // loop: the fast sample, then the main gain into a row of its own (the
    // fast attack target row, read above for this sample and not after).
    template <bool Tabled>
    [[gnu::always_inline]] void computersSample(int32_t i)
    {
        fastSample<Tabled>(i);
        mainGainSample<Tabled>(i);
        mainGain[i] = mc.g;
    }

    // The applied gains of the look-ahead design from the rows, four a
    // register (each lane the scalar step's operations; MINPS picks as
    // MINSS with the same operands).
    void lookaheadApplied()
    {
        const __m128 r = _mm_set1_ps(ratio);
        const __m128 one = _mm_set1_ps(1.0f);
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128 w = _mm_loadu_ps(first + i);
            const __m128 g = _mm_loadu_ps(mainGain + i);
            const __m128 blend = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(second + i), w), r),
                                            _mm_mul_ps(_mm_sub_ps(one, w), g));
            _mm_storeu_ps(first + i, _mm_min_ps(blend, g));
        }
        for (; i < n; ++i) {
            const float w = first[i];
            first[i] = sseMin(second[i] * w * ratio + (1.0f - w) * mainGain[i], mainGain[i]);
        }
        if (commit > 0) lastApplied = first[commit - 1];
    }

    // 5. Commit: the computer's state at the commit index, and the applied
    // gain's (the last applied gain before it, the limiter).
    void computerCommit()
    {
        st.gain = mc.g;
        st.gainMeter.store(mc.g, std::memory_order_relaxed);
        st.releaseRamp = mc.t;
        st.releaseIntegral = mc.u;
        e.addHistogramEntry(st, mc.g);
    }

    void appliedCommit()
    {
        st.appliedGainMeter.store(lastApplied, std::memory_order_relaxed);
        if (!lookaheadDesign) st.limiterGain = L;
    }

    // After the tail: deferred gain (slew smoothing, look-ahead, kept gain),
    // except the look-ahead envelope into the band signal, which is left to
    // the caller when the result is true.
    bool finish()
    {
        if (!lookaheadDesign) st.limiterMeter.store(meter, std::memory_order_relaxed);
        if constexpr (O.deferGain) {
            const bool slew = e.values_.slewSmoothing != 0;
            if (!lookaheadDesign) {
                if (a.keepGain) {
                    if (slew) slewPassesSegmented<false>(second, nullptr, n, 0.0f, slewScratch);
                } else if (linkedBand) {
                    if (slew) slewPassesSegmented<false>(second, nullptr, n, 0.0f, slewScratch);
                    for (int32_t j = 0; j < n; ++j) {
                        band[j] *= a.outputGain * second[j];
                        linkedBand[j] *= a.outputGain * second[j];
                    }
                } else if (slew) {
                    slewPassesSegmented<true>(second, band, n, a.outputGain, slewScratch);
                } else {
                    for (int32_t j = 0; j < n; ++j) band[j] *= a.outputGain * second[j];
                }
            } else if (!a.keepGain) {
                return true;
            } else {
                e.lookaheadLimit(ch, lookahead, meterReset);
            }
        }
        return false;
    }

    int32_t overlap() const { return e.blockOverlap_; }
    BandEngine::EnvelopeRun envelope() { return {&e, ch, lookahead, a.outputGain, meterReset}; }
    void runEnvelope() { e.smoothGainEnvelope(ch, lookahead, a.outputGain, meterReset); }
};

// The fast computer's and the main computer's loops of one or two runs,
// each split at the commit index. With fast attack both computers run in
// one loop (four recursions side by side for a pair) and the applied gains
// follow the burst weights' spread; `fuseComputerLoops(false)` runs the
// fast loop and then the main loop.
template <bool Tabled, BandKernelOptions O, class... Runs>
[[gnu::always_inline]] inline void gainLoops(KernelRun<O>& r0, Runs&... rs)
{
    const int32_t n = r0.n;
    const int32_t commit = r0.commit;
    if constexpr (O.fastAttack) {
        if (computerLoopsFused()) {
            r0.startMain();
            (rs.startMain(), ...);
            int32_t i = 0;
            for (; i < commit; ++i) {
                r0.template computersSample<Tabled>(i);
                (rs.template computersSample<Tabled>(i), ...);
            }
            r0.fastCommit();
            (rs.fastCommit(), ...);
            r0.computerCommit();
            (rs.computerCommit(), ...);
            for (i = std::max(commit, 0); i < n; ++i) {
                r0.template computersSample<Tabled>(i);
                (rs.template computersSample<Tabled>(i), ...);
            }
            if constexpr (sizeof...(Runs) == 1)
                spreadBurstWeightsPair(r0.first, rs.first..., n, r0.overlap());
            else
                spreadBurstWeights(r0.first, n, r0.overlap());
            auto applied = [n, commit](auto& r) {
                if (r.lookaheadDesign) {
                    r.lookaheadApplied();
                    r.appliedCommit();
                    return;
                }
                int32_t j = 0;
                for (; j < commit; ++j) r.applySample(j, r.mainGain[j]);
                r.appliedCommit();
                for (j = std::max(commit, 0); j < n; ++j) r.applySample(j, r.mainGain[j]);
            };
            applied(r0);
            (applied(rs), ...);
            return;
        }
        int32_t i = 0;
        for (; i < commit; ++i) {
            r0.template fastSample<Tabled>(i);
            (rs.template fastSample<Tabled>(i), ...);
        }
        r0.fastCommit();
        (rs.fastCommit(), ...);
        for (i = std::max(commit, 0); i < n; ++i) {
            r0.template fastSample<Tabled>(i);
            (rs.template fastSample<Tabled>(i), ...);
        }
        spreadBurstWeights(r0.first, n, r0.overlap());
        (spreadBurstWeights(rs.first, n, rs.overlap()), ...);
    }

    r0.startMain();
    (rs.startMain(), ...);
    int32_t i = 0;
    for (; i < commit; ++i) {
        r0.template mainSample<Tabled>(i);
        (rs.template mainSample<Tabled>(i), ...);
    }
    r0.computerCommit();
    (rs.computerCommit(), ...);
    r0.appliedCommit();
    (rs.appliedCommit(), ...);
    // 6. Tail.
    for (i = std::max(commit, 0); i < n; ++i) {
        r0.template mainSample<Tabled>(i);
        (rs.template mainSample<Tabled>(i), ...);
    }
}

// Runs one or more channels of the same member and block geometry, sample
// for sample side by side (the second run's dependency chain fills the
// first one's waits).
template <BandKernelOptions O, class... Runs>
[[gnu::always_inline]] inline void runSideBySide(KernelRun<O>& r0, Runs&... rs)
{
    static_assert(sizeof...(Runs) <= 1, "one run or a pair");

    // 2. Limiter envelopes.
    envelopePasses(r0, rs...);
    r0.start();
    (rs.start(), ...);

    if constexpr (KernelRun<O>::kTableable) {
        if ((r0.tabled() && ... && rs.tabled())) {
            r0.fillTables();
            (rs.fillTables(), ...);
            gainLoops<true>(r0, rs...);
        } else {
            gainLoops<false>(r0, rs...);
        }
    } else {
        gainLoops<false>(r0, rs...);
    }
    const bool envelope0 = r0.finish();
    if constexpr (sizeof...(Runs) == 1) {
        const bool envelope1 = (rs.finish(), ...);
        if (envelope0 && envelope1) {
            BandEngine::smoothGainEnvelopes(r0.envelope(), rs.envelope()...);
        } else {
            if (envelope0) r0.runEnvelope();
            if (envelope1) (rs.runEnvelope(), ...);
        }
    } else if (envelope0) {
        r0.runEnvelope();
    }
}

}  // namespace bandkernel

template <BandKernelOptions O>
void bandEngineKernel(BandEngine& e, int32_t ch, const BandKernelArgs& a)
{
    bandkernel::KernelRun<O> r(e, ch, a);
    bandkernel::runSideBySide(r);
}

template <BandKernelOptions O>
void bandEngineKernelPair(BandEngine& e0, int32_t ch0, BandEngine& e1, int32_t ch1)
{
    bandkernel::KernelRun<O> r0(e0, ch0, e0.args_);
    bandkernel::KernelRun<O> r1(e1, ch1, e1.args_);
    bandkernel::runSideBySide(r0, r1);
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

template <ReleaseFamily F, size_t... I>
constexpr std::array<BandKernelPairMember, 16> familyPairMembers(std::index_sequence<I...>)
{
    return {&bandEngineKernelPair<BandKernelOptions{F, (I & 8) != 0, (I & 4) != 0,
                                                    F == ReleaseFamily::Continuous ? false : (I & 2) != 0,
                                                    (I & 1) != 0}>...};
}

}  // namespace bandkernel

}  // namespace velorin
