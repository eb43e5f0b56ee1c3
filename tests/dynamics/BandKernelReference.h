// The design-B loop tests' reference: the loop of every cell and variant
// written step by step from its description in double precision, plain
// code with run-time options; and lively engine values for band 0.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/KernelKeys.h"

namespace velorin::enginetest {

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
        const double floor = e.bandThreshold[index];
        const double maxGain = e.windowRatio[index];
        const double minGain = e.windowRatioInv[index];
        const double cap = e.settings->windowPerBand ? 1.0 : maxGain;
        const double attackScale = double(e.attackRateWork[index]) * e.attackRateShaped[index];
        const double releaseScale = double(e.releaseRate[index]) * e.releaseRateShaped[index] * speed;
        const double am = e.attackDecay[index];
        const double blend = e.holdCoefWork[index];
        const double catchUpFactor = e.attackStartFactor > 0.0f ? e.attackStartFactor : 0.0;
        const double releaseCut = shaping ? e.peakPair[0] : 0.0;
        const double momentumCut = shaping ? e.peakPair[1] : 0.0;
        const double rateLimit = e.relativeReleaseCoef[index];
        const float* row = e.bandReleaseTable[index];
        const double stepFloor = k.unitSpeed ? double(e.bandReleaseRatio[index])
                                             : maxOf(rateLimit / releaseScale, row[0]);
        const double stepBase = speedArgument == 1.0 ? double(e.bandReleaseRatio[index]) : double(row[0]);
        const int32_t w = e.commitPos;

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
                wl = (1.0 + (s[kLevelFactor] - 1.0) * e.feedbackAmount) * x;
                if (k.levelCap) {
                    const double z = maxOf(x * s[kLevelFactor], 1.0);
                    wl *= minOf(z, e.limitLevelAbs) / z;
                }
            }
            if (symmetrical) wl = maxOf(double(e.settings->relativeReleaseDistance) * gs, wl);
            // Gate.
            gateOpen = 1.0;
            if (k.gate) {
                const double c = e.gateCoef[index];
                s[kGateLevelAvg] = (1.0 - c) * wl + c * s[kGateLevelAvg];
                gateOpen = minOf(maxOf(s[kGateLevelAvg] - e.gateFreezeLevel, 0.0) * e.gateRangeInv, 1.0);
            }
            // Exponential release: the release momentum by level ratio.
            double rm = e.releaseDecay[index];
            double ratio = 1.0;
            if (exp) {
                ratio = gs / (double(e.releaseLinearShare) * gs + e.expReleaseLevel[index]);
                const double p = maxOf(minOf(ratio, 256.0), 0.0);
                const int32_t j = static_cast<int32_t>(p);
                const double f = p - j;
                rm = (1.0 - f) * e.expReleaseTable[band][j] + f * e.expReleaseTable[band][j + 1];
            }
            // Fresh step.
            double fresh;
            if (linear) {
                fresh = wl - gs;
            } else if (k.d == DetectionCell::RealRms) {
                const double slowdown = minOf(maxOf(std::sqrt(wl * wl / ms) - e.slowdownAbove, 1.0), 10.0);
                const double raw = (wl * wl - ms) / slowdown;
                const double ss = e.releaseCompCoef[index];
                s[kSmoothedStep] = (1.0 - ss) * s[kSmoothedStep] + ss * raw;
                const double q = minOf(maxOf(raw, s[kSmoothedStep]), 0.0) / ms;
                fresh = maxOf(raw, 0.0) + minOf(raw, 0.0) * (1.0 + e.releaseCompFactor * q * q);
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
                const double limit = (double(e.exceedAttack) * s[kAttackTemperature] + 1.0) * xs *
                                     e.attackRateShapedInv[index] * e.attackSpeedFactor;
                l = minOf(m, limit);
                if (catchUp > 0.0) catchUp = minOf(m + catchUp, limit) - l;
                const double rise = e.attackRise;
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
                share = minOf(
                    maxOf(minOf(100.0 * (gs - wl) / gs, share), 0.0) + e.releaseWeightRiseWork[index], 1.0);
                double rate = double(e.releaseSpeedFactor) * e.bandLevelFactors[index];
                if (e.releaseOptionCopy & 2) rate *= maxOf(1.0 - s[kLastCurvePow], 0.0);
                const double limit = -((double(e.exceedRelease) * s[kReleaseTemperature] + 1.0) * rate /
                                       (double(e.releaseRateShaped[index]) * speed * ratio) * xs * share);
                l = maxOf(limit, l);
                const double rise = e.releaseRise;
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
            const double weight = e.weightingTable[i];
            double next = gs;
            if (linear) {
                s[kLastStep] = l;
                next = maxOf(gs + (maxOf(drive, 0.0) * attackScale + minOf(drive, 0.0) * fall) * weight,
                             floor);
            } else if (k.d == DetectionCell::RealRms) {
                s[kLastStep] = l;
                const double applied = (minOf(drive, 0.0) * fall + maxOf(drive, 0.0) * attackScale) * weight;
                if (!(k.rmsWindow && fresh * applied < 0.0))
                    next = std::sqrt(maxOf(ms + applied, e.kneeStartSq[index]));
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
                const double lim = e.gateDriftMaxStep * next;
                const double p = maxOf(
                    minOf((e.gateDriftScale[index] - next) * (1.0 - side[i] * gateOpen) * e.gateDriftSpeed,
                          lim),
                    -lim);
                next += p * s[kGateDriftRamp];
                s[kGateDriftRamp] = gateOpen < 0.99
                                        ? minOf(s[kGateDriftRamp] + (1.0 - gateOpen) * e.gateDriftRampRise,
                                                1.0)
                                        : 0.0;
            }
            st.gain = next;
            // Curve, held gain, window, output.
            const double position = e.thresholdTimesN[index] * r;
            const double kk = std::floor(position);
            const double f = position - kk;
            const int32_t j = static_cast<int32_t>(minOf(kk, 2048.0));
            s[kLevelFactor] = e.curveTable[j] * (1.0 - f) + e.curveTable[j + 1] * f;
            s[kLastCurvePow] = e.curvePowTable[j] * (1.0 - f) + e.curvePowTable[j + 1] * f;
            const double target = cap * s[kLastCurvePow];
            double held = maxOf(minGain * target, minOf(s[kSmoothGain], maxGain * target));
            if (window) {
                const double g = e.windowRate;
                held = maxOf(minOf(minOf(e.windowGrow * held, 1.0), g * target + (1.0 - g) * held),
                             e.windowShrink * held);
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
    e.bandThreshold[0] = 900.0f;
    e.kneeStartSq[0] = 900.0f * 900.0f;
    e.thresholdTimesN[0] = 64.0f * 2000.0f;
    e.windowRatio[0] = 1.0f + u(rng);
    e.windowRatioInv[0] = 1.0f / e.windowRatio[0];
    e.attackRateWork[0] = 0.01f + 0.02f * u(rng);
    e.attackRateShaped[0] = 0.03f + 0.05f * u(rng);
    e.attackRateShapedInv[0] = 1.0f / e.attackRateShaped[0];
    e.releaseRate[0] = 0.004f + 0.01f * u(rng);
    e.releaseRateShaped[0] = 0.01f + 0.02f * u(rng);
    e.attackDecay[0] = 0.8f + 0.15f * u(rng);
    e.releaseDecay[0] = 0.85f + 0.1f * u(rng);
    e.holdCoefWork[0] = 0.3f + 0.5f * u(rng);
    e.attackStartFactor = 0.5f * u(rng);
    e.peakPair[0] = 1.0f - 1.0f / 2.5f;
    e.peakPair[1] = 1.0f - 2.5f;
    e.feedbackAmount = 0.5f;
    e.limitLevelAbs = 7000.0f;
    e.gateCoef[0] = 0.9f;
    e.gateFreezeLevel = 500.0f;
    e.gateRangeInv = 1.0f / 1500.0f;
    e.gateDriftScale[0] = 1500.0f;
    e.gateDriftMaxStep = 0.001f;
    e.gateDriftSpeed = 0.0005f;
    e.gateDriftRampRise = 0.01f;
    e.commitPos = 160;
    e.releaseCompCoef[0] = 0.05f;
    e.releaseCompFactor = 1.2f;
    e.slowdownAbove = 1.5f;
    e.settings->relativeReleaseDistance = 0.5f;
    e.relativeReleaseCoef[0] = -0.002f;
    e.bandReleaseRatio[0] = e.relativeReleaseCoef[0] / (e.releaseRate[0] * e.releaseRateShaped[0]);
    e.windowRate = 0.05f;
    e.windowGrow = 1.002f;
    e.windowShrink = 0.995f;
    e.releaseSpeedFactor = 0.02f;
    e.bandLevelFactors[0] = 1.0f;
    e.releaseWeightRiseWork[0] = 0.1f;
    e.exceedRelease = 0.5f;
    e.releaseRise = 0.05f;
    e.releaseRiseSq = e.releaseRise * e.releaseRise;
    e.attackSpeedFactor = 0.03f;
    e.exceedAttack = 0.3f;
    e.attackRise = 0.05f;
    e.attackRiseSq = e.attackRise * e.attackRise;
    e.releaseLinearShare = 0.5f;
    e.expReleaseLevel[0] = 1000.0f;
    for (int32_t i = 0; i < AgcEngine::kDecayTableSize; ++i)
        e.expReleaseTable[0][i] = std::pow(e.releaseDecay[0], 0.5f * static_cast<float>(i));
    for (int32_t i = 0; i < AgcEngine::kRow; ++i) e.weightingTable[i] = 0.8f + 0.2f * u(rng);
}

}  // namespace velorin::enginetest
