// The design-A loop tests' reference: the adaptive whole-band loop written
// step by step from its description, plain scalar code with run-time
// options and family traits, in float with the processor's estimates
// (Approx) or in double with exact roots; and lively engine values for
// band 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/SseMath.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/DesignAKeys.h"
#include "tests/dynamics/AgcEngineState.h"

namespace velorin::enginetest {

template <class T>
struct DesignARef {
    // A NaN in either operand gives the second one (SSE rule).
    static T mn(T a, T b) { return a < b ? a : b; }
    static T mx(T a, T b) { return a > b ? a : b; }
    static T clampTo(T y, T a, T b) { return mx(mn(y, b), a); }

    bool approx = true;
    KeyA key;

    // The state record (floats 10..51 by their index) and the per-channel values.
    struct Record {
        T f[53] = {};
    };
    Record committed, running;
    int32_t slowCounter = 15;
    T dipMin = 1, dipBoost = 1, attackWindowSlope = 1;
    T lowLevelFactor = 0, meterGateMin = 1, meterTrackMin = 1, meterTrackFloor = 1, meterOverloadMax = 0;
    T meterLowMax = 0, meterLowCoupledMax = 0;

    T root(T x) const
    {
        if (approx) return static_cast<T>(approxSqrt(static_cast<float>(x)));
        return std::sqrt(x);
    }
    T recip(T x) const
    {
        if (approx) return static_cast<T>(approxRcp(static_cast<float>(x)));
        return T(1) / x;
    }

    // The tracking roots: the sum as formed, root and division in double.
    static T invRoot(T sum) { return static_cast<T>(1.0 / std::sqrt(static_cast<double>(sum))); }

    void takeFrom(const AgcEngine& e, int32_t ch)
    {
        for (int32_t i = 0; i < 53; ++i) committed.f[i] = AgcEngineState::committedState(e)[0][ch][i];
        running = committed;
        slowCounter = AgcEngineState::designA(e)[ch].slowCounter;
        dipMin = AgcEngineState::designA(e)[ch].dipMin;
        dipBoost = AgcEngineState::designA(e)[ch].dipBoost;
        attackWindowSlope = AgcEngineState::designA(e)[ch].attackWindowSlope;
    }

    // One call over [start, last) of channel ch; gains go to out[i].
    void call(const AgcEngine& e, const float* lv, const float* aux, const float* side, int32_t start,
              int32_t last, std::vector<T>& out)
    {
        const AgcEngine::KernelBlock& kb = AgcEngineState::kernel(e);
        // The family traits, spelled out here rather than read from the
        // loop's own table.
        const FamilyA fam = key.family;
        const struct {
            bool detector, secondRow, ceiling;
        } traits = {fam != FamilyA::Fam3 && fam != FamilyA::Fam4,
                    fam == FamilyA::Fam1 || fam == FamilyA::Fam2 || fam == FamilyA::Fam3,
                    fam == FamilyA::Fam1 || fam == FamilyA::Fam3};
        const bool direct = fam == FamilyA::Direct;
        const T r = AgcEngineState::windowRatio(e)[0];
        const T g = (T(1) / r) * T(AgcEngineState::bandThreshold(e)[0]);
        const T windowSlope = r >= T(1.00001f) ? T(1) / (r - T(1)) : T(100000);
        const T lac = kb.levelAdjustCoef;
        const T ceilingCoef = lac <= T(0.5) ? 2 * lac : T(1);
        const T kSecond = T(AgcEngineState::decimation(e)) / T(e.sampleRate());
        const int32_t sh = AgcEngineState::decimationShift(e);
        const int32_t s0 = start >> sh, s1 = last >> sh, c = AgcEngineState::commitPos(e);
        const T coupling = AgcEngineState::bandCoupling(e)[0];
        const T T0 = kb.gateDriftTarget;
        Record s = start == 0 ? committed : running;
        T* f = s.f;
        f[46] = mx(f[46], T(1e-6f));
        f[47] = mx(f[47], T(1e-6f));
        T overloadSum = 0;
        T lastA = 0, lastGate = 0, lastP = 0;
        for (int32_t i = s0; i < s1; ++i) {
            if (i == c && s0 < c) {
                commit(e, s, lastA, lastGate, lastP, overloadSum, c, coupling);
            }
            const T x = lv[i];
            const T N = f[13], D = f[14], E = f[17];
            T M = f[16], B = f[15];
            const T e1 = x >= g ? g / x : T(1);
            T fs = 1;
            if (E > e1) {
                const T q = e1 / E;
                if (!(q > T(0.8912656f))) {
                    fs = T(1.122f) * q;
                    if (q <= T(0.70711356f)) fs *= T(1.4142f) * q;
                }
            } else if (e1 > 2 * E) {
                fs = 2 * E / mx(e1, 2 * B);
            }
            for (int32_t k = 0; k < 4; ++k)
                f[20 + k] = T(kb.transitionAvgCoef[k]) * x + (1 - T(kb.transitionAvgCoef[k])) * f[20 + k];
            T y = M + T(AgcEngineState::settings(e)->gapFillerBoost) * (B - M);
            y = mn(y, E);
            y = mx(y, M);
            const T p = fs * y + (1 - fs) * M;
            const T pl = p * (x / g);
            T inv[4], var[4];
            for (int32_t k = 0; k < 4; ++k) {
                const T ck = kb.transitionAvgCoef[k];
                f[24 + k] = ck * x * x + (1 - ck) * f[24 + k];
                f[28 + k] = ck * f[24 + k] + (1 - ck) * f[28 + k];
                f[32 + k] = ck * f[24 + k] * f[24 + k] + (1 - ck) * f[32 + k];
                const T mix = kb.fastNewSongMix;
                const T sk = mx(mix * root(f[32 + k]) + (1 - mix) * f[28 + k], T(1));
                const T rho = recip(sk);
                inv[k] = 2 * rho - sk * rho * rho;
            }
            const T gr = mx((x / g - T(kb.gateLow)) / (T(kb.gateHigh) - T(kb.gateLow)), T(0)) *
                         T(side[i << sh]);
            const T gam = mx(f[42], T(0));
            const T pr = clampTo((pl - T(kb.dynGateFreezeLevel)) /
                                     (T(kb.dynGateSlowLevel) - T(kb.dynGateFreezeLevel)),
                                 0, 1) *
                             (1 - gam) +
                         gam;
            T gate = gr <= pr ? gr : pr;
            gate = clampTo(gate, 0, 1);
            for (int32_t k = 0; k < 4; ++k) {
                const T ck = kb.transitionAvgCoef[k];
                const T d = (x - root(f[24 + k])) * gate;
                f[36 + k] = ck * d * d + (1 - ck) * f[36 + k];
                var[k] = inv[k] * f[36 + k];
            }
            const T lo = mn(f[20], f[23]) + 1, hi = mx(f[20], f[23]) + 1;
            f[40] = mn(lo / hi, f[40] + T(kb.steadinessRise));
            T phi = mn(mn(3 * var[0], T(1.6666666f) * var[1]), var[2]);
            const T st2 = f[40] * f[40];
            if ((f[28] > T(1.05f) * f[29] || f[29] > T(1.1f) * f[30] || f[30] > T(1.2f) * f[31]) &&
                st2 <= T(0.2f))
                phi = phi * 5 * st2;
            const T phi2 = phi * phi;
            slowCounter += AgcEngineState::decimation(e);
            const T xb = traits.secondRow ? T(aux[i]) : x;
            const T ew = g / mx(xb * D / N, g);
            dipMin = mn(dipMin, ew);
            const T t = mn(g / mx(T(0.0625f) * g, x), T(16));
            if (slowCounter > 15) {
                slowCounter &= 15;
                const T dip = dipMin / f[43];
                f[47] = T(kb.ratioAvgCoef) * f[46] + (1 - T(kb.ratioAvgCoef)) * f[47];
                const T K = mx(f[45] / dip, f[46] * T(kb.ratioDecay));
                f[43] = mx(f[43] * T(kb.slowDecay), N);
                f[45] = T(kb.dipAvgCoef) * f[44] + (1 - T(kb.dipAvgCoef)) * f[45];
                f[44] = mn(dip, f[44] * T(kb.dipRise));
                const T yb = 8 / K <= 1 ? (1 - 8 / K) * T(0.0625f) : T(0);
                if (K / f[47] >= 2) {
                    const T z = (K / f[47] - 2) * yb + 1;
                    dipBoost = 1 - 1 / z;
                    attackWindowSlope = z * windowSlope;
                } else {
                    dipBoost = 0;
                    attackWindowSlope = windowSlope;
                }
                dipMin = 1;
                f[46] = K;
            }
            const T a = 1 -
                        clampTo((pl - T(kb.lowLevelLow)) / (T(kb.lowLevelHigh) - T(kb.lowLevelLow)), 0, 1);
            const T relMul = (mn(coupling, a) * (T(kb.lowLevelBoost) - 1) + 1) *
                             T(AgcEngineState::releaseRate(e)[0]);
            const T prog = key.progressive ? 1 - N : T(1);
            const T gs = clampTo(gr, 0, 1);
            const T sD = AgcEngineState::gateDriftSpeed(e), mD = AgcEngineState::gateDriftMaxStep(e);
            T v = traits.detector ? f[12] : T(1);
            const T ar = AgcEngineState::attackRate(e)[0];
            if (!traits.detector) {
                // no detector gain: it stays 1
            } else if (t < v) {
                const T z = v / t;
                T u = direct ? z * ar * T(0.5f) : z * z * ar * T(0.25f);
                if (z > T(kb.vavazadoruvoOffset)) u *= T(kb.vavazadoruvoAttack);
                v = v / (mn(u, T(1)) + 1);
            } else {
                const T u = relMul * 10 * (T(kb.dynamicReleaseSpeedup) * phi2 + 1) * gate * prog;
                const T xr = kb.exponentialRelease;
                v = mn(u * xr + ((1 - xr) * u + 1) * v, mn(t, T(16)));
                if (key.drift) {
                    const T pull = (1 - gs) * sD;
                    B += clampTo(pull * (T0 - B) / T0, -mD * B, mD * B) * f[11];
                    M += clampTo(pull * (T0 - M) / T0, -mD * M, mD * M) * f[11];
                }
            }
            const T S = (f[48] + 1) * ew;
            const T dipShare = ew / N <= 1 ? mn(1 - ew / N, T(1)) : T(0);
            const T cb = kb.windowCenterBase;
            T C, k;
            if (N > S) {
                T b, R2 = 0;
                if (direct) {
                    b = (dipShare * dipBoost + 1) * ar * T(0.5f) * (N / ew);
                } else {
                    R2 = (N / ew) * (N / ew) * T(0.25f);
                    b = (dipShare * dipBoost + 1) * ar * R2;
                }
                if (key.overload == OverloadA::Peak) {
                    const T ov = mx(T(aux[i]) * D / N, g) * (1 / g) * N;
                    if (ov > T(kb.vavazadoruvoOffset)) {
                        const T o2 = ov * ov * T(0.25f) / R2;
                        if (i < c) overloadSum += o2;
                        b = b * o2 * T(kb.vavazadoruvoAttack);
                    }
                } else if (key.overload == OverloadA::Level) {
                    if (N / ew > T(kb.vavazadoruvoOffset)) {
                        b = b * T(kb.vavazadoruvoAttack);
                        if (i < c) overloadSum += 1;
                    }
                }
                const T U = N / (mn(b, T(1)) * T(AgcEngineState::weightingTable(e)[i]) + 1);
                k = clampTo((1 - cb) * attackWindowSlope * (D / N - 1) + cb, 0, 1);
                const T sp = U / S;
                T h = mx(T(kb.denseBoostSq) - sp, T(0)) * T(0.44052863f) / sp;
                if (std::fabs(h - T(0.4f)) <= T(0.36f)) h = h * (std::fabs(h - T(0.4f)) * T(0.5f) + T(0.82f));
                const T m0 = sp <= T(1.7071135f) ? (1 - (sp - 1) * T(1.4142f)) * ar : T(0);
                f[10] = 0;
                C = mx(U, T(kb.thresholdStopPos));
                T am = mx((N - U) / U, m0) + f[48];
                am = mn(am, h);
                am = mx(am, f[48]);
                f[48] = mn(am, T(kb.denseBoostMinus1));
                f[42] = AgcEngineState::gateFloorReset(e);
            } else {
                f[42] = mn(f[42] + T(AgcEngineState::gateFloorRise(e)), T(1));
                const T w = mx((T(kb.dynamicReleaseSpeedup) * phi2 + 1) / ((p / M) * (p / M)), T(1));
                const T rise = AgcEngineState::releaseWeightRise(e)[0];
                T inc;
                if (direct) {
                    f[10] = mn(f[10] + rise, T(1));
                    inc = relMul * w * f[10] * gate;
                } else {
                    const T P2 = (p / N) * (p / N);
                    f[10] = mn(rise * P2 + f[10], T(1));
                    inc = P2 <= 1 ? P2 * relMul * w * f[10] * gate : ((P2 - 1) + gate) * relMul * w * f[10];
                }
                inc *= prog;
                const T xr = kb.exponentialRelease;
                C = mn(mn(S, T(1)), inc * xr + ((1 - xr) * inc + 1) * N);
                k = mx(mn((N / D - 1) * windowSlope, T(1)) * (1 - cb) + cb, T(0));
                f[48] = mx(f[48] - (C - N) / C, T(0));
                if (key.drift) {
                    C += clampTo((1 - gs) * (T0 - C) * sD / T0, -mD * C, mD * C) * f[11];
                    f[11] = gr >= T(0.99f)
                                ? T(0)
                                : mn(f[11] + T(AgcEngineState::gateDriftRampRise(e)) * (1 - gr), T(1));
                }
            }
            if (traits.ceiling) {
                // The ceiling's followers of the threshold gain, then the cap.
                T tg = g / x;
                tg = tg < 1 ? tg : T(1);
                const T z2 = relMul;
                const T u2 = (z2 * T(0.075f) + 1) * f[49];
                const T c2 = tg < u2 ? tg : u2;
                T m2 = (T(0.0375f) * z2) * c2 + (1 - T(0.0375f) * z2) * f[50];
                m2 = m2 > c2 ? m2 : c2;
                f[50] = 12 * c2 < m2 ? 12 * c2 : m2;
                f[49] = c2;
                const T rho2 = f[50] / c2;
                const T phi = rho2 <= 7 ? 4 - (rho2 - 1) * T(0.5f) : T(1);
                T cap = phi * v;
                if (C > cap) {
                    if (C / cap <= T(1.4142f)) cap = (phi + T(1.4142f) - C / cap) * v;
                    C = C < cap ? C : cap;
                }
            }
            const T dD = (D / N) * (C - N);
            T F;
            if (k * dD < 0) {
                if (key.attack == AttackWindowA::None) {
                    F = 1;
                } else {
                    F = key.attack == AttackWindowA::U ? k * k : k;
                    const T z = aux[i];
                    const T cut = traits.secondRow ? (z >= g ? g / z : T(1)) : e1;
                    if (D < cut * (T(kb.denseBoostMinus1) + 1) && dD < 0)
                        F = mx(F - T(kb.windowCenterCut), T(0));
                }
            } else {
                F = key.releaseU ? k * k : k;
            }
            T Dn = D + dD * F;
            Dn = mx(Dn, C * (1 / r));
            Dn = mn(Dn, mn(r * C, 1 / r));
            const T pos = T(AgcEngineState::kneeSpan(e)) * r * Dn;
            const int32_t j = std::min(static_cast<int32_t>(pos), 2047);
            out[i] = (1 - pos + j) * T(AgcEngineState::curveTable(e)[j]) +
                     (pos - j) * T(AgcEngineState::curveTable(e)[j + 1]);
            const T sg = kb.softGateLevel;
            const T q1 = mn(M / (sg * v), T(1));
            f[51] = kSecond * q1 + (1 - kSecond) * f[51];
            const T w1b = mx((1 - f[51]) * T(AgcEngineState::settings(e)->trackFloor), q1);
            const T w1 = w1b * w1b * lac * gate;
            const T w2b = mn(B / (sg * v), T(1));
            const T w2 = w2b * w2b * lac * gate;
            const T hm = mx(T(0.5f) * M, v);
            const T Bn = mx(invRoot((1 - w2) / (B * B) + w2 / (hm * hm)), T(kb.thresholdStopPos));
            f[17] = E * (1 - ceilingCoef) + ceilingCoef * Bn;
            f[16] = mx(invRoot((1 - w1) / (M * M) + w1 / (v * v)), T(kb.thresholdStopPos));
            f[15] = Bn;
            f[12] = v;
            f[13] = C;
            f[14] = Dn;
            lastA = a;
            lastGate = gate;
            lastP = p;
        }
        if (s0 < c && c == s1) commit(e, s, lastA, lastGate, lastP, overloadSum, c, coupling);
        running = s;
    }

    void commit(const AgcEngine& e, const Record& s, T a, T gate, T p, T overloadSum, int32_t c, T coupling)
    {
        committed = s;
        lowLevelFactor = a;
        meterGateMin = mn(meterGateMin, gate);
        meterLowMax = mx(meterLowMax, a);
        meterLowCoupledMax = mx(meterLowCoupledMax, mn(coupling, a));
        const T tr = mn(p / (T(AgcEngineState::kernel(e).softGateLevel) * s.f[12]), T(1));
        meterTrackMin = mn(tr, meterTrackMin);
        meterTrackFloor = mx((1 - s.f[51]) * T(AgcEngineState::settings(e)->trackFloor), meterTrackMin);
        meterOverloadMax = mx(meterOverloadMax, overloadSum / c);
    }
};

// Engine values for band 0 that keep every branch of the loop busy.
inline void livenDesignA(AgcEngine& e, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    AgcEngine::KernelBlock& kb = AgcEngineState::kernel(e);
    AgcEngineState::bandThreshold(e)[0] = 1500.0f;
    AgcEngineState::windowRatio(e)[0] = 1.5f + u(rng);
    AgcEngineState::attackRate(e)[0] = 0.02f + 0.05f * u(rng);
    AgcEngineState::releaseRate(e)[0] = 0.0005f + 0.001f * u(rng);
    AgcEngineState::releaseWeightRise(e)[0] = 0.01f;
    AgcEngineState::gateFloorRise(e) = 0.001f;
    AgcEngineState::gateFloorReset(e) = -0.5f;
    AgcEngineState::gateDriftMaxStep(e) = 0.002f;
    AgcEngineState::gateDriftSpeed(e) = 0.001f;
    AgcEngineState::gateDriftRampRise(e) = 0.01f;
    AgcEngineState::kneeSpan(e) = 2048.0f;
    AgcEngineState::commitPos(e) = 160;
    AgcEngineState::bandCoupling(e)[0] = AgcEngineState::bandCoupling(e)[1] = 0.7f;
    for (int32_t i = 0; i < 2050; ++i)
        AgcEngineState::curveTable(e)[i] = std::pow(static_cast<float>(i) / 2048.0f + 1e-3f, 0.6f);
    for (int32_t i = 0; i < AgcEngine::kRow; ++i) AgcEngineState::weightingTable(e)[i] = 0.5f + 0.5f * u(rng);
    kb.dynamicReleaseSpeedup = 2.0f;
    kb.denseBoostMinus1 = 0.4f;
    kb.denseBoostSq = 1.96f;
    kb.softGateLevel = 0.8f;
    kb.dynGateFreezeLevel = 0.05f;
    kb.dynGateSlowLevel = 0.3f;
    kb.gateLow = 0.1f;
    kb.gateHigh = 0.4f;
    kb.lowLevelLow = 0.2f;
    kb.lowLevelHigh = 0.6f;
    kb.lowLevelBoost = 2.5f;
    kb.gateDriftTarget = 0.5f;
    kb.thresholdStopPos = 0.01f;
    kb.vavazadoruvoOffset = 1.9953f;
    kb.vavazadoruvoAttack = 1.5f;
    kb.fastNewSongMix = 0.3f;
    kb.exponentialRelease = 0.2f;
    kb.levelAdjustCoef = 0.002f;
    const float rates[4] = {0.05f, 0.02f, 0.005f, 0.001f};
    for (int32_t i = 0; i < 4; ++i) kb.transitionAvgCoef[i] = rates[i];
    kb.steadinessRise = 1.5625e-6f * static_cast<float>(AgcEngineState::decimation(e));
    kb.slowDecay = 0.9841197f;
    kb.dipRise = 1.001f;
    kb.dipAvgCoef = 0.01f;
    kb.ratioDecay = 0.9999f;
    kb.ratioAvgCoef = 0.00003f;
    kb.windowCenterBase = 0.1f;
    kb.windowCenterCut = 0.5366563f;
}

}  // namespace velorin::enginetest
