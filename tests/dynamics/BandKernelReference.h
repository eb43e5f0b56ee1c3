// The design-B loop tests' reference: the loop of every cell and variant
// written step by step from its description in double precision, plain
// code with run-time options; and lively engine values for band 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/KernelKeys.h"
#include "tests/dynamics/AgcEngineState.h"

namespace velorin::enginetest {

// The same bits, or both NaN: which NaN an operation with two NaN operands
// passes on follows the operand order, which the compiler may swap in
// either of two forms compared.
inline bool sameValue(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

inline bool sameRows(const float* a, const float* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!sameValue(a[i], b[i])) return false;
    return true;
}

// The kernel key of one cell with the three options.
template <DetectionCell D, bool Shaping, bool Gate, bool Cap>
constexpr KeyB optionKey()
{
    KeyB key;
    key.d = D;
    key.shaping = Shaping;
    key.gate = Gate;
    key.levelCap = Cap;
    return key;
}

inline double minOf(double a, double b)
{
    return a < b ? a : b;
}
inline double maxOf(double a, double b)
{
    return a > b ? a : b;
}

struct RefState {
    double gain;
    double slot[kDesignBSlots];
};

// What a call runs: the key and the two per-call options.
struct RefOptions {
    KeyB key;
    bool depthScaled;
    bool pull;
};

// The loop of one band and channel over [a, b), step by step, in doubles.
struct Reference {
    RefState committed;
    RefState running;
    double unity = 1.0;  // side input x gate opening at the commit position

    void call(const AgcEngine& e, const RefOptions& o, const float* level, const float* side, int32_t a,
              int32_t b, double speedArgument, int32_t band, int32_t index, std::vector<double>& out)
    {
        const KeyB& k = o.key;
        const bool linear = k.d == DetectionCell::Peak || k.d == DetectionCell::Default;
        const bool symmetrical = k.d == DetectionCell::SymRms || k.d == DetectionCell::SymPeak;
        const bool exp = k.e == ExpMode::ExpOn;
        const bool window = k.gainWindow && !exp;
        const bool shaping = k.shaping && !window;
        const double speed = k.unitSpeed ? 1.0 : speedArgument;
        const double floor = AgcEngineState::bandThreshold(e)[index];
        const double maxGain = AgcEngineState::windowRatio(e)[index];
        const double minGain = AgcEngineState::windowRatioInv(e)[index];
        const double cap = AgcEngineState::settings(e)->windowPerBand ? 1.0 : maxGain;
        const double attackScale = double(AgcEngineState::attackRateWork(e)[index]) *
                                   AgcEngineState::attackRateShaped(e)[index];
        const double releaseScale = double(AgcEngineState::releaseRate(e)[index]) *
                                    AgcEngineState::releaseRateShaped(e)[index] * speed;
        const double am = AgcEngineState::attackDecay(e)[index];
        const double blend = AgcEngineState::holdCoefWork(e)[index];
        const double catchUpFactor = AgcEngineState::attackStartFactor(e) > 0.0f
                                         ? AgcEngineState::attackStartFactor(e)
                                         : 0.0;
        const double releaseCut = shaping ? AgcEngineState::peakPair(e)[0] : 0.0;
        const double momentumCut = shaping ? AgcEngineState::peakPair(e)[1] : 0.0;
        const double rateLimit = AgcEngineState::relativeReleaseCoef(e)[index];
        const float* row = AgcEngineState::bandReleaseTable(e)[index];
        const double stepFloor = k.unitSpeed ? double(AgcEngineState::bandReleaseRatio(e)[index])
                                             : maxOf(rateLimit / releaseScale, row[0]);
        const double stepBase = speedArgument == 1.0 ? double(AgcEngineState::bandReleaseRatio(e)[index])
                                                     : double(row[0]);
        const int32_t w = AgcEngineState::commitPos(e);

        RefState st = a == 0 ? committed : running;
        st.gain = a == 0 ? maxOf(st.gain, floor) : st.gain;
        double* s = st.slot;
        double gateOpen = 1.0;
        for (int32_t i = a; i < b; ++i) {
            if (i == w && a < w) {
                committed = st;
                unity = side[w - 1] * gateOpen;
            }
            const double x = level[i];
            const double gs = st.gain;
            const double ms = gs * gs;
            const double r = 1.0 / gs;
            // Weighted level.
            double wl;
            if (window) {
                wl = s[kLevelFactor] * x;
            } else {
                wl = (1.0 + (s[kLevelFactor] - 1.0) * AgcEngineState::feedbackAmount(e)) * x;
                if (k.levelCap) {
                    const double z = maxOf(x * s[kLevelFactor], 1.0);
                    wl *= minOf(z, AgcEngineState::limitLevelAbs(e)) / z;
                }
            }
            if (symmetrical)
                wl = maxOf(double(AgcEngineState::settings(e)->relativeReleaseDistance) * gs, wl);
            // Gate.
            gateOpen = 1.0;
            if (k.gate) {
                const double c = AgcEngineState::gateCoef(e)[index];
                s[kGateLevelAvg] = (1.0 - c) * wl + c * s[kGateLevelAvg];
                gateOpen = minOf(maxOf(s[kGateLevelAvg] - AgcEngineState::gateFreezeLevel(e), 0.0) *
                                     AgcEngineState::gateRangeInv(e),
                                 1.0);
            }
            // Exponential release: the release momentum by level ratio.
            double rm = AgcEngineState::releaseDecay(e)[index];
            double ratio = 1.0;
            if (exp) {
                ratio = gs / (double(AgcEngineState::releaseLinearShare(e)) * gs +
                              AgcEngineState::expReleaseLevel(e)[index]);
                const double p = maxOf(minOf(ratio, 256.0), 0.0);
                const int32_t j = static_cast<int32_t>(p);
                const double f = p - j;
                rm = (1.0 - f) * AgcEngineState::expReleaseTable(e)[band][j] +
                     f * AgcEngineState::expReleaseTable(e)[band][j + 1];
            }
            // Fresh step.
            double fresh;
            if (linear) {
                fresh = wl - gs;
            } else if (k.d == DetectionCell::RealRms) {
                const double slowdown = minOf(
                    maxOf(std::sqrt(wl * wl / ms) - AgcEngineState::slowdownAbove(e), 1.0), 10.0);
                const double raw = (wl * wl - ms) / slowdown;
                const double ss = AgcEngineState::releaseCompCoef(e)[index];
                s[kSmoothedStep] = (1.0 - ss) * s[kSmoothedStep] + ss * raw;
                const double q = minOf(maxOf(raw, s[kSmoothedStep]), 0.0) / ms;
                fresh = maxOf(raw, 0.0) +
                        minOf(raw, 0.0) * (1.0 + AgcEngineState::releaseCompFactor(e) * q * q);
            } else {
                fresh = wl * wl - ms;
            }
            fresh -= minOf(fresh, 0.0) * releaseCut;
            // Momentum: the peak cells carry the fall only while the fresh step does not rise.
            double decayed = maxOf(s[kLastStep], 0.0) * am;
            const bool peakRule = k.d == DetectionCell::Peak || k.d == DetectionCell::SymPeak;
            if (!peakRule || !(fresh > 0.0)) decayed += minOf(s[kLastStep], 0.0) * rm;
            double catchUp = 0.0;
            if (shaping) {
                auto rise = [&](double f) {
                    return catchUpFactor > 0.0
                               ? maxOf((1.0 / (1.0 - rm) - 1.0) * f - decayed, 0.0) * catchUpFactor
                               : 0.0;
                };
                if (fresh > 0.0) {
                    catchUp = rise(fresh);
                } else if (fresh < 0.0 && blend < 1.0) {
                    const double q = (1.0 - rm) * decayed / fresh;
                    if (q >= 0.0 && q < 1.0) {
                        fresh *= q * (1.0 - blend) + blend;
                        if (fresh > 0.0) catchUp = rise(fresh);
                    }
                }
            }
            if (o.depthScaled)
                fresh = maxOf(fresh, 0.0) + minOf(fresh, 0.0) * std::sqrt(maxOf(1.0 - s[kLastCurvePow], 0.0));
            double m = fresh + decayed - minOf(decayed, 0.0) * releaseCut;
            m -= minOf(m, 0.0) * momentumCut;
            // Speed limits.
            const double xs = linear ? gs : ms;
            double l = m;
            if (k.a == AttackMode::AtkLimited) {
                const double limit = (double(AgcEngineState::exceedAttack(e)) * s[kAttackTemperature] + 1.0) *
                                     xs * AgcEngineState::attackRateShapedInv(e)[index] *
                                     AgcEngineState::attackSpeedFactor(e);
                l = minOf(m, limit);
                if (catchUp > 0.0) catchUp = minOf(m + catchUp, limit) - l;
                const double rise = AgcEngineState::attackRise(e);
                if (linear) {
                    s[kAttackTemperature] = minOf(
                        maxOf(0.01 * m, 0.0),
                        maxOf(rise * r * maxOf(m - l, 0.0) + (1.0 - rise) * s[kAttackTemperature],
                              s[kAttackTemperature]));
                } else {
                    const double r2 = rise * rise;
                    const double v = maxOf(maxOf(m - l, 0.0) * r2 * r * r +
                                               (1.0 - r2) * s[kAttackTemperatureSq],
                                           s[kAttackTemperatureSq]);
                    const double bound = maxOf(0.01 * m, 0.0);
                    s[kAttackTemperatureSq] = minOf(bound * bound, v);
                    s[kAttackTemperature] = std::sqrt(s[kAttackTemperatureSq]);
                }
            }
            if (k.r == ReleaseMode::RelLimited) {
                double& share = s[kReleaseScale];
                share = minOf(maxOf(minOf(100.0 * (gs - wl) / gs, share), 0.0) +
                                  AgcEngineState::releaseWeightRiseWork(e)[index],
                              1.0);
                double rate = double(AgcEngineState::releaseSpeedFactor(e)) *
                              AgcEngineState::bandLevelFactors(e)[index];
                if (AgcEngineState::releaseOptionCopy(e) & 2) rate *= maxOf(1.0 - s[kLastCurvePow], 0.0);
                const double limit = -(
                    (double(AgcEngineState::exceedRelease(e)) * s[kReleaseTemperature] + 1.0) * rate /
                    (double(AgcEngineState::releaseRateShaped(e)[index]) * speed * ratio) * xs * share);
                l = maxOf(limit, l);
                const double rise = AgcEngineState::releaseRise(e);
                const double d = minOf(m - l, 0.0);
                const double bound = maxOf(-0.01 * m, 0.0);
                if (linear) {
                    s[kReleaseTemperature] = minOf(
                        bound,
                        maxOf((1.0 - rise) * s[kReleaseTemperature] - rise * r * d, s[kReleaseTemperature]));
                } else {
                    const double r2 = rise * rise;
                    const double v = maxOf((1.0 - r2) * s[kReleaseTemperatureSq] + r2 * r * r * std::sqrt(-d),
                                           s[kReleaseTemperatureSq]);
                    s[kReleaseTemperatureSq] = minOf(bound * bound, v);
                    s[kReleaseTemperature] = std::sqrt(s[kReleaseTemperatureSq]);
                }
            }
            const double drive = catchUp + l;
            const double fall = side[i] * releaseScale * ratio * ratio * gateOpen;
            const double weight = AgcEngineState::weightingTable(e)[i];
            double next = gs;
            if (linear) {
                s[kLastStep] = l;
                next = maxOf(gs + (maxOf(drive, 0.0) * attackScale + minOf(drive, 0.0) * fall) * weight,
                             floor);
            } else if (k.d == DetectionCell::RealRms) {
                s[kLastStep] = l;
                const double applied = (minOf(drive, 0.0) * fall + maxOf(drive, 0.0) * attackScale) * weight;
                if (!(k.rmsWindow && fresh * applied < 0.0))
                    next = std::sqrt(maxOf(ms + applied, AgcEngineState::kneeStartSq(e)[index]));
            } else {
                const double y = (maxOf(drive, 0.0) * (1.0 - am) + minOf(drive, 0.0) * (1.0 - rm)) / ms;
                double t = row[0];
                if (y >= -1.0) {
                    // 64 entries per octave of y + 2, linear between them.
                    const double v = minOf(y + 2.0, 4261412864.0);
                    const int32_t octave = static_cast<int32_t>(std::floor(std::log2(v)));
                    const double pos = octave * 64 + (v / std::ldexp(1.0, octave) - 1.0) * 64.0;
                    const int32_t j = minOf(static_cast<int32_t>(pos), 2047);
                    const double f = pos - j;
                    t = (1.0 - f) * row[j] + f * row[j + 1];
                }
                if (exp) {
                    t = maxOf(t, stepBase);
                    t = maxOf(t, 0.0) / (1.0 - am) + minOf(t, 0.0) / (1.0 - rm);
                    t = maxOf(rateLimit / (ratio * ratio * releaseScale), t);
                } else {
                    t = maxOf(t, stepFloor);
                }
                const double ls = t * gs;
                const double applied = (maxOf(ls, 0.0) * attackScale + minOf(ls, 0.0) * fall) * weight;
                if (k.rmsWindow && k.d == DetectionCell::SymRms && fresh * applied < 0.0) {
                    s[kLastStep] = l;
                } else {
                    next = maxOf(gs + applied, floor);
                    s[kLastStep] = l * next / gs;
                }
            }
            // Gate pull.
            if (k.gate && o.pull) {
                const double lim = AgcEngineState::gateDriftMaxStep(e) * next;
                const double p = maxOf(
                    minOf((AgcEngineState::gateDriftScale(e)[index] - next) * (1.0 - side[i] * gateOpen) *
                              AgcEngineState::gateDriftSpeed(e),
                          lim),
                    -lim);
                next += p * s[kGateDriftRamp];
                s[kGateDriftRamp] = gateOpen < 0.99
                                        ? minOf(s[kGateDriftRamp] +
                                                    (1.0 - gateOpen) * AgcEngineState::gateDriftRampRise(e),
                                                1.0)
                                        : 0.0;
            }
            st.gain = next;
            // Curve, held gain, window, output.
            const double position = AgcEngineState::thresholdTimesN(e)[index] * r;
            const double kk = std::floor(position);
            const double f = position - kk;
            const int32_t j = static_cast<int32_t>(minOf(kk, 2048.0));
            s[kLevelFactor] = AgcEngineState::curveTable(e)[j] * (1.0 - f) +
                              AgcEngineState::curveTable(e)[j + 1] * f;
            s[kLastCurvePow] = AgcEngineState::curvePowTable(e)[j] * (1.0 - f) +
                               AgcEngineState::curvePowTable(e)[j + 1] * f;
            const double target = cap * s[kLastCurvePow];
            double held = maxOf(minGain * target, minOf(s[kSmoothGain], maxGain * target));
            if (window) {
                const double g = AgcEngineState::windowRate(e);
                held = maxOf(
                    minOf(minOf(AgcEngineState::windowGrow(e) * held, 1.0), g * target + (1.0 - g) * held),
                    AgcEngineState::windowShrink(e) * held);
            }
            s[kSmoothGain] = held;
            out[i] = minOf(maxGain * held, cap);
        }
        if (w == b && w > a) {
            committed = st;
            unity = side[w - 1] * gateOpen;
        }
        running = st;
    }
};

// Lively values for band 0: every shaping term, the gate, the pull, both
// speed limits and exponential release act.
inline void liven(AgcEngine& e, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    AgcEngineState::bandThreshold(e)[0] = 900.0f;
    AgcEngineState::kneeStartSq(e)[0] = 900.0f * 900.0f;
    AgcEngineState::thresholdTimesN(e)[0] = 64.0f * 2000.0f;
    AgcEngineState::windowRatio(e)[0] = 1.0f + u(rng);
    AgcEngineState::windowRatioInv(e)[0] = 1.0f / AgcEngineState::windowRatio(e)[0];
    AgcEngineState::attackRateWork(e)[0] = 0.01f + 0.02f * u(rng);
    AgcEngineState::attackRateShaped(e)[0] = 0.03f + 0.05f * u(rng);
    AgcEngineState::attackRateShapedInv(e)[0] = 1.0f / AgcEngineState::attackRateShaped(e)[0];
    AgcEngineState::releaseRate(e)[0] = 0.004f + 0.01f * u(rng);
    AgcEngineState::releaseRateShaped(e)[0] = 0.01f + 0.02f * u(rng);
    AgcEngineState::attackDecay(e)[0] = 0.8f + 0.15f * u(rng);
    AgcEngineState::releaseDecay(e)[0] = 0.85f + 0.1f * u(rng);
    AgcEngineState::holdCoefWork(e)[0] = 0.3f + 0.5f * u(rng);
    AgcEngineState::attackStartFactor(e) = 0.5f * u(rng);
    AgcEngineState::peakPair(e)[0] = 1.0f - 1.0f / 2.5f;
    AgcEngineState::peakPair(e)[1] = 1.0f - 2.5f;
    AgcEngineState::feedbackAmount(e) = 0.5f;
    AgcEngineState::limitLevelAbs(e) = 7000.0f;
    AgcEngineState::gateCoef(e)[0] = 0.9f;
    AgcEngineState::gateFreezeLevel(e) = 500.0f;
    AgcEngineState::gateRangeInv(e) = 1.0f / 1500.0f;
    AgcEngineState::gateDriftScale(e)[0] = 1500.0f;
    AgcEngineState::gateDriftMaxStep(e) = 0.001f;
    AgcEngineState::gateDriftSpeed(e) = 0.0005f;
    AgcEngineState::gateDriftRampRise(e) = 0.01f;
    AgcEngineState::commitPos(e) = 160;
    AgcEngineState::releaseCompCoef(e)[0] = 0.05f;
    AgcEngineState::releaseCompFactor(e) = 1.2f;
    AgcEngineState::slowdownAbove(e) = 1.5f;
    AgcEngineState::settings(e)->relativeReleaseDistance = 0.5f;
    AgcEngineState::relativeReleaseCoef(e)[0] = -0.002f;
    AgcEngineState::bandReleaseRatio(e)[0] = AgcEngineState::relativeReleaseCoef(e)[0] /
                                             (AgcEngineState::releaseRate(e)[0] *
                                              AgcEngineState::releaseRateShaped(e)[0]);
    AgcEngineState::windowRate(e) = 0.05f;
    AgcEngineState::windowGrow(e) = 1.002f;
    AgcEngineState::windowShrink(e) = 0.995f;
    AgcEngineState::releaseSpeedFactor(e) = 0.02f;
    AgcEngineState::bandLevelFactors(e)[0] = 1.0f;
    AgcEngineState::releaseWeightRiseWork(e)[0] = 0.1f;
    AgcEngineState::exceedRelease(e) = 0.5f;
    AgcEngineState::releaseRise(e) = 0.05f;
    AgcEngineState::releaseRiseSq(e) = AgcEngineState::releaseRise(e) * AgcEngineState::releaseRise(e);
    AgcEngineState::attackSpeedFactor(e) = 0.03f;
    AgcEngineState::exceedAttack(e) = 0.3f;
    AgcEngineState::attackRise(e) = 0.05f;
    AgcEngineState::attackRiseSq(e) = AgcEngineState::attackRise(e) * AgcEngineState::attackRise(e);
    AgcEngineState::releaseLinearShare(e) = 0.5f;
    AgcEngineState::expReleaseLevel(e)[0] = 1000.0f;
    for (int32_t i = 0; i < AgcEngine::kDecayTableSize; ++i)
        AgcEngineState::expReleaseTable(e)[0][i] = std::pow(AgcEngineState::releaseDecay(e)[0],
                                                            0.5f * static_cast<float>(i));
    for (int32_t i = 0; i < AgcEngine::kRow; ++i) AgcEngineState::weightingTable(e)[i] = 0.8f + 0.2f * u(rng);
}

}  // namespace velorin::enginetest
