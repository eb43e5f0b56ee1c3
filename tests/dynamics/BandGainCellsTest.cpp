// The design-B cells and variants (real RMS, symmetrical RMS, symmetrical
// peak, the gain window, the attack and release speed limits and
// exponential release) against a reference written step by step from the
// loop's description in double precision, with a table of keys in place
// of near-copies; the step row and its lookup; and every slot of the
// dispatch table run on random blocks and fuzzed arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/BandGainKernelB.h"
#include "dynamics/kernels/KernelDispatch.h"
#include "dynamics/kernels/KernelSlotTable.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin {

using namespace enginetest;

namespace {

double minOf(double a, double b) { return a < b ? a : b; }
double maxOf(double a, double b) { return a > b ? a : b; }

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

    void call(const AgcEngine& e, const RefOptions& o, const float* level, const float* side, int32_t a, int32_t b,
              double speedArgument, int32_t band, int32_t index, std::vector<double>& out)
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
        const double stepFloor =
            k.unitSpeed ? double(e.bandReleaseRatio[index]) : maxOf(rateLimit / releaseScale, row[0]);
        const double stepBase = speedArgument == 1.0 ? double(e.bandReleaseRatio[index]) : double(row[0]);
        const int32_t w = e.commitPos;

        RefState st = a == 0 ? committed : running;
        st.gain = a == 0 ? maxOf(st.gain, floor) : st.gain;
        double* s = st.slot;
        for (int32_t i = a; i < b; ++i) {
            if (i == w && a < w)
                committed = st;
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
            if (symmetrical)
                wl = maxOf(double(e.settings->relativeReleaseDistance) * gs, wl);
            // Gate.
            double gateOpen = 1.0;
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
            if (!peakRule || !(fresh > 0.0))
                decayed += minOf(s[kLastStep], 0.0) * rm;
            double catchUp = 0.0;
            if (shaping) {
                auto rise = [&](double f) {
                    return catchUpFactor > 0.0 ? maxOf((1.0 / (1.0 - rm) - 1.0) * f - decayed, 0.0) * catchUpFactor
                                               : 0.0;
                };
                if (fresh > 0.0) {
                    catchUp = rise(fresh);
                } else if (fresh < 0.0 && blend < 1.0) {
                    const double q = (1.0 - rm) * decayed / fresh;
                    if (q >= 0.0 && q < 1.0) {
                        fresh *= q * (1.0 - blend) + blend;
                        if (fresh > 0.0)
                            catchUp = rise(fresh);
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
                const double limit = (double(e.exceedAttack) * s[kAttackTemperature] + 1.0) * xs
                    * e.attackRateShapedInv[index] * e.attackSpeedFactor;
                l = minOf(m, limit);
                if (catchUp > 0.0)
                    catchUp = minOf(m + catchUp, limit) - l;
                const double rise = e.attackRise;
                if (linear) {
                    s[kAttackTemperature] =
                        minOf(maxOf(0.01 * m, 0.0), maxOf(rise * r * maxOf(m - l, 0.0) + (1.0 - rise) * s[kAttackTemperature],
                                                          s[kAttackTemperature]));
                } else {
                    const double r2 = rise * rise;
                    const double v = maxOf(maxOf(m - l, 0.0) * r2 * r * r + (1.0 - r2) * s[kAttackTemperatureSq],
                                           s[kAttackTemperatureSq]);
                    const double bound = maxOf(0.01 * m, 0.0);
                    s[kAttackTemperatureSq] = minOf(bound * bound, v);
                    s[kAttackTemperature] = std::sqrt(s[kAttackTemperatureSq]);
                }
            }
            if (k.r == ReleaseMode::RelLimited) {
                double& share = s[kReleaseScale];
                share = minOf(maxOf(minOf(100.0 * (gs - wl) / gs, share), 0.0) + e.releaseWeightRiseWork[index], 1.0);
                double rate = double(e.releaseSpeedFactor) * e.bandLevelFactors[index];
                if (e.releaseOptionCopy & 2)
                    rate *= maxOf(1.0 - s[kLastCurvePow], 0.0);
                const double limit = -((double(e.exceedRelease) * s[kReleaseTemperature] + 1.0) * rate
                                       / (double(e.releaseRateShaped[index]) * speed * ratio) * xs * share);
                l = maxOf(limit, l);
                const double rise = e.releaseRise;
                const double d = minOf(m - l, 0.0);
                const double bound = maxOf(-0.01 * m, 0.0);
                if (linear) {
                    s[kReleaseTemperature] =
                        minOf(bound, maxOf((1.0 - rise) * s[kReleaseTemperature] - rise * r * d, s[kReleaseTemperature]));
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
                next = maxOf(gs + (maxOf(drive, 0.0) * attackScale + minOf(drive, 0.0) * fall) * weight, floor);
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
                    minOf((e.gateDriftScale[index] - next) * (1.0 - side[i] * gateOpen) * e.gateDriftSpeed, lim), -lim);
                next += p * s[kGateDriftRamp];
                s[kGateDriftRamp] =
                    gateOpen < 0.99 ? minOf(s[kGateDriftRamp] + (1.0 - gateOpen) * e.gateDriftRampRise, 1.0) : 0.0;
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
                held = maxOf(minOf(minOf(e.windowGrow * held, 1.0), g * target + (1.0 - g) * held), e.windowShrink * held);
            }
            s[kSmoothGain] = held;
            out[i] = minOf(maxGain * held, cap);
        }
        if (w == b && w > a)
            committed = st;
        running = st;
    }
};

// The engine's values for band 0, made lively: every shaping term, the
// gate, the pull, both speed limits and exponential release act.
void liven(AgcEngine& e, std::mt19937& rng)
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
    for (int32_t i = 0; i < kRow; ++i)
        e.weightingTable[i] = 0.8f + 0.2f * u(rng);
}

constexpr KeyB key(ExpMode ex, AttackMode at, ReleaseMode re, DetectionCell d, bool shaping, bool gate, bool cap,
                   bool unit = false, bool rmsWindow = false, bool gainWindow = false)
{
    KeyB k;
    k.e = ex;
    k.a = at;
    k.r = re;
    k.d = d;
    k.shaping = shaping;
    k.gate = gate;
    k.levelCap = cap;
    k.unitSpeed = unit;
    k.rmsWindow = rmsWindow;
    k.gainWindow = gainWindow;
    return k;
}

using E = ExpMode;
using A = AttackMode;
using R = ReleaseMode;
using D = DetectionCell;

// Keys across the cells and the eight groups.
constexpr KeyB kReferenceKeys[] = {
    key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, true, true, true, false, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, true, false, false, true, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::SymRms, true, true, false, false, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::SymRms, false, false, false, true, false, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::SymPeak, true, true, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::SymPeak, false, true, false, true),
    key(E::ExpOff, A::AtkFree, R::RelLimited, D::Peak, true, true, false),
    key(E::ExpOff, A::AtkFree, R::RelLimited, D::SymPeak, false, false, false, true),
    key(E::ExpOff, A::AtkFree, R::RelLimited, D::RealRms, true, false, false, false, false),
    key(E::ExpOff, A::AtkLimited, R::RelFree, D::Default, true, true, true),
    key(E::ExpOff, A::AtkLimited, R::RelFree, D::SymRms, true, true, false, false, true),
    key(E::ExpOff, A::AtkLimited, R::RelLimited, D::Peak, true, false, true),
    key(E::ExpOff, A::AtkLimited, R::RelLimited, D::RealRms, false, true, false, false, true, true),
    key(E::ExpOff, A::AtkLimited, R::RelLimited, D::SymRms, true, true, false, true, true, true),
    key(E::ExpOff, A::AtkLimited, R::RelLimited, D::SymPeak, true, true, false),
    key(E::ExpOn, A::AtkFree, R::RelFree, D::Peak, true, true, false),
    key(E::ExpOn, A::AtkFree, R::RelFree, D::SymRms, true, false, true, false, true),
    key(E::ExpOn, A::AtkFree, R::RelLimited, D::Default, false, false, false),
    key(E::ExpOn, A::AtkFree, R::RelLimited, D::SymPeak, true, true, false),
    key(E::ExpOn, A::AtkLimited, R::RelFree, D::RealRms, true, true, false, false, true),
    key(E::ExpOn, A::AtkLimited, R::RelLimited, D::Default, true, true, true),
    key(E::ExpOn, A::AtkLimited, R::RelLimited, D::RealRms, true, false, true),
    key(E::ExpOn, A::AtkLimited, R::RelLimited, D::SymRms, true, true, false, false, true),
    key(E::ExpOn, A::AtkLimited, R::RelLimited, D::SymPeak, false, true, true),
};

template <size_t... I>
constexpr auto exactMembers(std::index_sequence<I...>)
{
    return std::array<BandKernelB, sizeof...(I)>{&BandGainKernelB<kReferenceKeys[I], ExactKernelMath>::run...};
}

constexpr auto kExactMembers = exactMembers(std::make_index_sequence<std::size(kReferenceKeys)>{});

// A band rig with its engine set up for a symmetrical type (so the step
// row is the engine's own), livened.
struct CellRig {
    explicit CellRig(uint32_t seed)
    {
        rig.sub->detectionType = 10;
        rig.sub->ratio = 4.0f;
        rig.settings->feedbackSquared = 1;  // the two curve tables differ
        rig.prepare();
        std::mt19937 rng(seed);
        liven(*rig.engine, rng);
        rig.engine->bandGainBuffers[0] = gains.data();
    }
    EngineRig rig{64};
    std::vector<float> gains = std::vector<float>(2 * kRow, -1.0f);
};

}  // namespace

TEST(BandGainCells, EveryCellAndVariantMatchesTheReference)
{
    for (size_t n = 0; n < std::size(kReferenceKeys); ++n) {
        const KeyB& k = kReferenceKeys[n];
        for (bool depth : {false, true})
            for (bool pull : {false, true}) {
                SCOPED_TRACE(testing::Message() << "key " << n << " depth " << depth << " pull " << pull);
                CellRig cell(1234 + static_cast<uint32_t>(n));
                AgcEngine& e = *cell.rig.engine;
                e.releaseOptionCopy = (depth ? 1 : 0) | (n % 2 ? 2 : 0);
                e.gateRatesActive = pull ? 1 : 0;
                Reference ref;
                ref.committed.gain = e.gainState[0][1];
                for (int32_t s = 0; s < kDesignBSlots; ++s)
                    ref.committed.slot[s] = e.committedState[0][1][s];
                ref.running = ref.committed;
                std::mt19937 rng(77);
                std::uniform_real_distribution<float> u(0.0f, 1.0f);
                std::vector<float> levels(2 * kRow);
                std::vector<float> side(kRow);
                std::vector<double> expected(kRow);
                const float speed = k.unitSpeed ? 1.0f : 0.7f;
                const int32_t len = 256;
                for (int32_t block = 0; block < 6; ++block) {
                    const float loud = block % 2 ? 6000.0f : 1500.0f;
                    for (int32_t i = 0; i < len; ++i) {
                        levels[kRow + i] = loud * (0.2f + u(rng)) * (i % 50 < 25 ? 1.0f : 0.1f);
                        side[i] = u(rng) < 0.1f ? 0.0f : 1.0f;
                    }
                    kExactMembers[n](e, levels.data(), 1, side.data(), 0, len, speed, 0, 0);
                    ref.call(e, {k, depth, pull}, levels.data() + kRow, side.data(), 0, len, speed, 0, 0, expected);
                    for (int32_t i = 0; i < len; ++i) {
                        ASSERT_NEAR(cell.gains[kRow + i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i])))
                            << block << " " << i;
                    }
                    ASSERT_NEAR(e.gainStateEnd[0][1], ref.running.gain, 1e-4 * std::fabs(ref.running.gain));
                    // The carried step is a difference of squares, scaled by
                    // the square root of 1 - curve gain: its float rounding
                    // grows with the squared envelope and near unity gain.
                    const double squared = ref.running.gain * ref.running.gain;
                    for (int32_t s = 0; s < kDesignBSlots; ++s)
                        ASSERT_NEAR(e.endState[0][1][s], ref.running.slot[s],
                                    (s == 0 ? 1e-3 : 1e-4) * std::max({1.0, std::fabs(ref.running.slot[s]), 1e-3 * squared}))
                            << "slot " << s;
                }
            }
    }
}

TEST(BandGainCells, StepRowAndLookup)
{
    EngineRig rig(64);
    rig.sub->detectionType = 10;
    rig.settings->exponentialRelease = 0.5f;  // the row without the momentum division
    rig.prepare();
    const float* row = rig.engine->bandReleaseTable[0];
    EXPECT_NEAR(row[0], -7.9748f, 1e-4f);
    EXPECT_EQ(row[64], 0.0f);
    EXPECT_NEAR(row[32], 0.5002267f * std::log(0.5f), 1e-6f);
    for (int32_t k : {448, 1000, 2047, 2048})
        EXPECT_NEAR(row[k], 2.4231918f, 1e-6f) << k;
    for (int32_t k = 1; k < 2048; ++k)
        ASSERT_GE(row[k], row[k - 1]) << k;

    // Lookup: the entry each normalised step reads (no fraction at these).
    std::vector<float> probe(AgcEngine::kReleaseTableSize + 1);
    for (size_t k = 0; k < probe.size(); ++k)
        probe[k] = static_cast<float>(std::min<size_t>(k, 2047));
    struct Case {
        float y;
        float entry;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{-0.5f, 32}, Case{0.0f, 64}, Case{0.5f, 80}, Case{1.0f, 96}, Case{2.0f, 128},
                          Case{126.0f, 448}, Case{-1.5f, 0}, Case{NAN, 0}, Case{-inf, 0}, Case{inf, 2047},
                          Case{4.3e9f, 2047}, Case{1e30f, 2047}, Case{-0.25f, 48}})
        EXPECT_EQ(stepRowValue(probe.data(), c.y), c.entry) << c.y;
    // Halfway between entries 64 and 65.
    EXPECT_FLOAT_EQ(stepRowValue(probe.data(), 1.0f / 64.0f), 64.5f);
}

TEST(BandGainCells, SingleStepFigures)
{
    // One position from a known state, each case a figure of one cell.
    struct Case {
        const char* what;
        KeyB key;
        float level;
        float start;
        float slot;      // expected slot value after the position
        int32_t index;   // which slot
        float expected;
    };
    constexpr KeyB rr = key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, false, false);
    constexpr KeyB sp = key(E::ExpOff, A::AtkFree, R::RelFree, D::SymPeak, false, false, false, true);
    for (int32_t n = 0; n < 2; ++n) {
        CellRig cell(5);
        AgcEngine& e = *cell.rig.engine;
        e.feedbackAmount = 0.0f;
        e.attackDecay[0] = e.releaseDecay[0] = 0.0f;
        e.committedState[0][0][kLevelFactor] = 1.0f;
        e.gainState[0][0] = 1000.0f;
        std::vector<float> levels(2 * kRow, 0.0f);
        std::vector<float> side(kRow, 1.0f);
        if (n == 0) {
            // Real RMS: a level 20 x the RMS level with the slowdown offset 1
            // divides the fresh step by 10 (not 19).
            e.slowdownAbove = 1.0f;
            e.releaseCompCoef[0] = 0.0f;
            levels[0] = 20000.0f;
            BandGainKernelB<rr, ExactKernelMath>::run(e, levels.data(), 0, side.data(), 0, 1, 1.0f, 0, 0);
            EXPECT_FLOAT_EQ(e.endState[0][0][kLastStep], (20000.0f * 20000.0f - 1e6f) / 10.0f);
        } else {
            // Symmetrical peak: input 0 at release distance 0.125 makes a
            // fresh step of -0.984375 L^2.
            e.settings->relativeReleaseDistance = 0.125f;
            BandGainKernelB<sp, ExactKernelMath>::run(e, levels.data(), 0, side.data(), 0, 1, 1.0f, 0, 0);
            const float next = e.gainStateEnd[0][0];
            EXPECT_NEAR(e.endState[0][0][kLastStep], -0.984375f * 1e6f * next / 1000.0f, 1.0f);
            EXPECT_LT(next, 1000.0f);
        }
    }
}

TEST(BandGainCells, GainWindowWithFullSmoothingFollowsTheTarget)
{
    // Path A with smoothing 1, a large rise and a small fall limit: the
    // gain is min(target, 1).
    constexpr KeyB k = key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, false, false, false, false, true);
    for (float curve : {0.5f, 1.5f}) {
        CellRig cell(6);
        AgcEngine& e = *cell.rig.engine;
        e.windowRate = 1.0f;
        e.windowGrow = 1e6f;
        e.windowShrink = 1e-6f;
        e.settings->windowPerBand = 1;
        std::fill(e.curvePowTable, e.curvePowTable + AgcEngine::kCurveSlots, curve);
        std::vector<float> levels(2 * kRow, 1000.0f);
        std::vector<float> side(kRow, 1.0f);
        BandGainKernelB<k, ExactKernelMath>::run(e, levels.data(), 0, side.data(), 0, 16, 1.0f, 0, 0);
        EXPECT_FLOAT_EQ(e.endState[0][0][kSmoothGain], std::min(curve, 1.0f)) << curve;
    }
}

TEST(BandGainCells, ExponentialReleaseTablePosition)
{
    // A level ratio of 1 reads the release momentum itself; above 256 the
    // last entry; the loop runs the same as the free member then.
    struct Case {
        float slope;
        float offset;
        float momentum;  // expected release momentum
    };
    constexpr KeyB k = key(E::ExpOn, A::AtkFree, R::RelFree, D::Default, false, false, false);
    CellRig probe(7);
    const AgcEngine& p = *probe.rig.engine;
    for (const Case& c : {Case{1.0f, 0.0f, p.expReleaseTable[0][1]}, Case{0.001f, 0.0f, p.expReleaseTable[0][256]},
                          Case{0.0f, 0.0f, p.expReleaseTable[0][256]}}) {
        CellRig cell(7);
        AgcEngine& e = *cell.rig.engine;
        e.releaseLinearShare = c.slope;
        e.expReleaseLevel[0] = c.offset;
        const auto rel = BandGainKernelB<k, ExactKernelMath>::releaseAt(
            BandGainKernelB<k, ExactKernelMath>::constants(e, 0, 0, 1.0f), 2000.0f);
        EXPECT_FLOAT_EQ(rel.momentum, c.momentum) << c.slope;
    }
}

TEST(BandGainCells, SpeedLimitFigures)
{
    constexpr KeyB atk = key(E::ExpOff, A::AtkLimited, R::RelFree, D::Peak, false, false, false);
    constexpr KeyB rel = key(E::ExpOff, A::AtkFree, R::RelLimited, D::Peak, false, false, false);
    using Atk = BandGainKernelB<atk, ExactKernelMath>;
    using Rel = BandGainKernelB<rel, ExactKernelMath>;
    CellRig cell(8);
    AgcEngine& e = *cell.rig.engine;
    const float gs = 1000.0f;
    const float r = 1.0f / gs;
    {
        // A step above the attack limit is capped; catch-up goes first.
        const auto c = Atk::constants(e, 0, 0, 1.0f);
        float slots[kDesignBSlots] = {};
        const float limit = gs * c.attackLimitScale;
        float catchUp = 0.5f * limit;
        EXPECT_FLOAT_EQ(Atk::limitStep(c, Atk::releaseAt(c, gs), slots, 0.75f * limit, catchUp, gs, r, gs),
                        0.75f * limit);
        EXPECT_FLOAT_EQ(catchUp, 0.25f * limit);
        catchUp = 0.5f * limit;
        EXPECT_FLOAT_EQ(Atk::limitStep(c, Atk::releaseAt(c, gs), slots, 2.0f * limit, catchUp, gs, r, gs), limit);
        EXPECT_EQ(catchUp, 0.0f);
        EXPECT_FLOAT_EQ(slots[kAttackTemperature], std::min(0.02f * limit, c.attackOilRise * r * limit));
    }
    {
        // The level drop share: at or above the envelope it is the base; 0.5 %
        // below gives 0.5 + base over an old share above 0.5.
        const auto c = Rel::constants(e, 0, 0, 1.0f);
        float slots[kDesignBSlots] = {};
        float catchUp = 0.0f;
        slots[kReleaseScale] = 1.0f;
        Rel::limitStep(c, Rel::releaseAt(c, gs), slots, 10.0f, catchUp, gs, r, gs * 1.1f);
        EXPECT_FLOAT_EQ(slots[kReleaseScale], c.dropShareBase);
        slots[kReleaseScale] = 0.8f;
        Rel::limitStep(c, Rel::releaseAt(c, gs), slots, 10.0f, catchUp, gs, r, gs * 0.995f);
        EXPECT_NEAR(slots[kReleaseScale], 0.5f + c.dropShareBase, 1e-4f);
        // A step at or above the limit passes; the oil then falls to 1 % of |m|.
        slots[kReleaseScale] = 1.0f;
        slots[kReleaseTemperature] = 5.0f;
        EXPECT_EQ(Rel::limitStep(c, Rel::releaseAt(c, gs), slots, -1e-3f, catchUp, gs, r, gs * 0.5f), -1e-3f);
        EXPECT_FLOAT_EQ(slots[kReleaseTemperature], 1e-5f);
        // A falling step far below the limit is held at the limit.
        slots[kReleaseTemperature] = 0.0f;
        const float limited = Rel::limitStep(c, Rel::releaseAt(c, gs), slots, -1e6f, catchUp, gs, r, gs * 0.5f);
        EXPECT_FLOAT_EQ(limited, -(c.releaseLimitScale * c.releaseSpeedRcp * gs));
        EXPECT_GT(slots[kReleaseTemperature], 0.0f);
    }
}

// ---- Every slot of the dispatch table ----

namespace {

template <ExpMode Ex, AttackMode At, ReleaseMode Re>
void runGroup(const std::function<void(BandKernelB, const SlotEntry&)>& visit)
{
    const BandKernelB* members = groupMembers<Ex, At, Re>();
    const int32_t base = dispatcherIndex(Ex, At) * kSlotsPerDispatcher + static_cast<int32_t>(Re) * kSlotsPerHalf;
    for (int32_t s = 0; s < kSlotsPerHalf; ++s)
        visit(members[s], kSlotTable[base + s]);
}

void forEverySlot(const std::function<void(BandKernelB, const SlotEntry&)>& visit)
{
    runGroup<E::ExpOff, A::AtkFree, R::RelFree>(visit);
    runGroup<E::ExpOff, A::AtkFree, R::RelLimited>(visit);
    runGroup<E::ExpOff, A::AtkLimited, R::RelFree>(visit);
    runGroup<E::ExpOff, A::AtkLimited, R::RelLimited>(visit);
    runGroup<E::ExpOn, A::AtkFree, R::RelFree>(visit);
    runGroup<E::ExpOn, A::AtkFree, R::RelLimited>(visit);
    runGroup<E::ExpOn, A::AtkLimited, R::RelFree>(visit);
    runGroup<E::ExpOn, A::AtkLimited, R::RelLimited>(visit);
}

}  // namespace

TEST(BandGainCells, EverySlotRunsRandomBlocksWithinTheCap)
{
    CellRig cell(9);
    AgcEngine& e = *cell.rig.engine;
    e.gateRatesActive = 1;
    std::mt19937 rng(10);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> levels(2 * kRow);
    std::vector<float> side(kRow);
    const float cap = e.settings->windowPerBand ? 1.0f : e.windowRatio[0];
    int32_t slots = 0;
    forEverySlot([&](BandKernelB member, const SlotEntry& entry) {
        ++slots;
        e.releaseOptionCopy = slots % 4;
        for (int32_t block = 0; block < 8; ++block) {
            const float loud = block % 2 ? 8000.0f : 800.0f;
            for (int32_t i = 0; i < 256; ++i) {
                levels[i] = loud * u(rng);
                levels[kRow + i] = loud * u(rng);
                side[i] = u(rng) < 0.2f ? 0.0f : u(rng);
            }
            const float speed = entry.unitSpeed ? 1.0f : 0.25f + 2.0f * u(rng);
            member(e, levels.data(), block % 2, side.data(), 0, 256, speed, 0, 0);
            for (int32_t i = 0; i < 256; ++i) {
                const float g = cell.gains[(block % 2) * kRow + i];
                ASSERT_TRUE(g > 0.0f && g <= cap) << slotLabel(entry) << " " << g;
            }
        }
    });
    EXPECT_EQ(slots, 4 * kSlotsPerDispatcher);
}

TEST(BandGainCells, FuzzedArgumentsRunClean)
{
    // NaN, infinities and huge values in the levels, the side input, the
    // speed and the saved state: every slot writes gains within the cap.
    CellRig cell(11);
    AgcEngine& e = *cell.rig.engine;
    e.gateRatesActive = 1;
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {NAN, inf, -inf, 3e38f, -3e38f, 0.0f, -1.0f, 1e-30f};
    std::mt19937 rng(12);
    std::vector<float> levels(2 * kRow);
    std::vector<float> side(kRow);
    const float cap = e.settings->windowPerBand ? 1.0f : e.windowRatio[0];
    forEverySlot([&](BandKernelB member, const SlotEntry&) {
        for (int32_t i = 0; i < 64; ++i) {
            levels[i] = odd[rng() % 8];
            side[i] = rng() % 2 ? odd[rng() % 8] : 1.0f;
        }
        for (float& v : e.committedState[0][0])
            v = rng() % 3 ? v : odd[rng() % 8];
        e.gainState[0][0] = odd[rng() % 8];
        member(e, levels.data(), 0, side.data(), 0, 64, odd[rng() % 8], 0, 0);
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_TRUE(cell.gains[i] > 0.0f && cell.gains[i] <= cap) << cell.gains[i];
        // The caller sanitises the record before the next call.
        for (float& v : e.committedState[0][0])
            v = std::isfinite(v) && std::fabs(v) < 4e27f ? v : 1.0f;
    });
}

// ---- Twins: members that must agree bit for bit ----

namespace {

// The gains of `member` over a steady rise from a low envelope (no sample
// where the fresh and the applied step differ in sign), then a loud-quiet
// pattern when `pattern` is set.
std::vector<float> gainsOf(BandKernelB member, const std::function<void(AgcEngine&)>& adjust, bool pattern)
{
    CellRig cell(21);
    AgcEngine& e = *cell.rig.engine;
    adjust(e);
    std::vector<float> levels(2 * kRow);
    std::vector<float> side(kRow, 1.0f);
    e.gainState[0][0] = 1000.0f;
    std::vector<float> out;
    for (int32_t block = 0; block < 4; ++block) {
        for (int32_t i = 0; i < 256; ++i)
            levels[i] = pattern ? (i % 64 < 32 ? 9000.0f : 700.0f) : 9000.0f;
        member(e, levels.data(), 0, side.data(), 0, 256, 0.8f, 0, 0);
        out.insert(out.end(), cell.gains.begin(), cell.gains.begin() + 256);
    }
    return out;
}

template <KeyB K>
BandKernelB exact()
{
    return &BandGainKernelB<K, ExactKernelMath>::run;
}

constexpr KeyB with(KeyB k, ExpMode ex, AttackMode at, ReleaseMode re)
{
    k.e = ex;
    k.a = at;
    k.r = re;
    return k;
}

}  // namespace

TEST(BandGainCells, BitIdenticalTwins)
{
    auto none = [](AgcEngine&) {};
    // RMS window on and off while every sample moves the same way.
    constexpr KeyB rrOn = key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, true, false, false, true);
    constexpr KeyB rrOff = key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, true, false, false, false);
    EXPECT_EQ(gainsOf(exact<rrOn>(), none, false), gainsOf(exact<rrOff>(), none, false));
    constexpr KeyB srOn = key(E::ExpOff, A::AtkFree, R::RelFree, D::SymRms, false, false, false, true, true);
    constexpr KeyB srOff = key(E::ExpOff, A::AtkFree, R::RelFree, D::SymRms, false, false, false, true, false);
    // (a slow attack, so that the envelope stays below the level)
    auto slow = [](AgcEngine& e) { e.attackRateWork[0] = 2e-3f; };
    EXPECT_EQ(gainsOf(exact<srOn>(), slow, false), gainsOf(exact<srOff>(), slow, false));

    // Limited and free speeds while no limit bites.
    auto wide = [](AgcEngine& e) {
        e.releaseSpeedFactor = 1e12f;
        e.attackSpeedFactor = 1e12f;
    };
    constexpr KeyB peak = key(E::ExpOff, A::AtkFree, R::RelFree, D::Peak, true, true, false);
    constexpr KeyB sym = key(E::ExpOn, A::AtkFree, R::RelFree, D::SymPeak, true, false, false);
    const std::vector<float> freePeak = gainsOf(exact<peak>(), wide, true);
    EXPECT_EQ(freePeak, gainsOf(exact<with(peak, E::ExpOff, A::AtkLimited, R::RelLimited)>(), wide, true));
    EXPECT_EQ(gainsOf(exact<sym>(), wide, true),
              gainsOf(exact<with(sym, E::ExpOn, A::AtkLimited, R::RelLimited)>(), wide, true));

    // Shaping members with every shaping term at zero and their idle twins.
    auto plain = [](AgcEngine& e) {
        e.peakPair[0] = e.peakPair[1] = 0.0f;
        e.attackStartFactor = 0.0f;
        e.holdCoefWork[0] = 1.0f;
    };
    constexpr KeyB idle = key(E::ExpOff, A::AtkFree, R::RelFree, D::Peak, false, true, false);
    EXPECT_EQ(gainsOf(exact<peak>(), plain, true), gainsOf(exact<idle>(), plain, true));
    constexpr KeyB rrShaped = key(E::ExpOff, A::AtkLimited, R::RelLimited, D::RealRms, true, false, true, false, true);
    constexpr KeyB rrIdle = key(E::ExpOff, A::AtkLimited, R::RelLimited, D::RealRms, false, false, true, false, true);
    EXPECT_EQ(gainsOf(exact<rrShaped>(), plain, true), gainsOf(exact<rrIdle>(), plain, true));
}

TEST(BandGainCells, DispatchOfTheCellsAndSpeeds)
{
    EngineRig rig;
    rig.prepare();
    AgcEngine& e = *rig.engine;
    e.peakModeFactor = 1.0f;
    e.attackStartFactor = 0.0f;
    std::fill(std::begin(e.holdCoefWork), std::end(e.holdCoefWork), 1.0f);
    auto keyOf = [&](float speed) { return kSlotTable[dispatchSlot(e, 0, 0, speed)].key; };

    // Types 6 and 9 without the symmetrical release run type 5's keys.
    e.symmetricRelease = 0;
    e.detectionMode = 5;
    const KeyB five = keyOf(1.0f);
    for (int32_t mode : {6, 9}) {
        e.detectionMode = mode;
        EXPECT_EQ(keyOf(1.0f), five) << mode;
    }
    // Release factors 1.0 and NaN take the unit keys; the next floats either side do not.
    e.detectionMode = 10;
    struct Case {
        float speed;
        bool unit;
    };
    for (const Case& c : {Case{1.0f, true}, Case{NAN, true}, Case{0.99999994f, false}, Case{1.0000001f, false}})
        EXPECT_EQ(keyOf(c.speed).unitSpeed, c.unit) << c.speed;
    // "Peak mode" below 0.99 keeps the shaping members; 0.995 and NaN do not.
    e.detectionMode = 0;
    for (const auto& [mode, shaping] : {std::pair{0.5f, true}, std::pair{0.995f, false}, std::pair{NAN, false}}) {
        e.peakModeFactor = mode;
        EXPECT_EQ(keyOf(1.0f).shaping, shaping) << mode;
    }
    e.peakModeFactor = 1.0f;
    // A window rate that is not finite switches the gain window off.
    e.detectionMode = 5;
    e.rmsSize = 10;
    for (const auto& [rate, moving] : {std::pair{0.01f, true}, std::pair{INFINITY, false}, std::pair{NAN, false}}) {
        e.windowRate = rate;
        EXPECT_EQ(keyOf(1.0f).gainWindow, moving) << rate;
    }
}

TEST(BandGainCells, ExponentialReleaseRowsFromSetUp)
{
    // Any value but 0 turns exponential release on and builds the rows; the
    // share of the setting is taken within [0, 1].
    for (float setting : {-0.5f, 0.5f, 3.0f}) {
        EngineRig rig(64);
        rig.settings->exponentialRelease = setting;
        rig.prepare();
        const AgcEngine& e = *rig.engine;
        EXPECT_EQ(e.expReleaseTable[0][0], 1.0f) << setting;
        EXPECT_NEAR(e.expReleaseTable[0][1], e.releaseDecay[0], 1e-6f) << setting;
        const float share = std::clamp(setting, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ(e.releaseLinearShare, 1.0f - share);
        EXPECT_FLOAT_EQ(e.expReleaseLevel[0], e.thresholdLevel * share);
    }
    // The step rows are built for the symmetrical types in legacy mode too.
    EngineRig legacy(64, Switches{0, 1});
    legacy.settings->legacyMode = 1;
    legacy.sub->detectionType = 10;
    legacy.prepare();
    EXPECT_NE(legacy.engine->bandReleaseTable[0][0], 1.0f);
    EXPECT_EQ(legacy.engine->bandReleaseTable[0][2048], legacy.engine->bandReleaseTable[0][2047]);
}

}  // namespace velorin
