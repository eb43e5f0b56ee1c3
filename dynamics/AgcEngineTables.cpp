// The engine's coefficients and gain curve tables: the ratio, threshold and
// feedback, the extra-band levels, the gain transfer curve (curveTable and
// its power table curvePowTable), the "Limit speed" ramp, the levels and
// limits, the speed limits, the gate, the band counts and every band's
// attack, release and window values, the limiter table and the values the
// adaptive (design-A) loops read. Each table is rebuilt only when its own
// inputs change.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dynamics/AgcEngine.h"
#include "dynamics/EngineMath.h"

namespace velorin {

using namespace engine;

namespace {

constexpr float kInfiniteRatio = 1000.0f;

// A length in samples raised to the next multiple of 8, at most 1920; 0
// for a negative or NaN length.
int32_t rampLength(float samples)
{
    if (!(samples >= 0.0f)) return 0;
    if (samples >= 1921.0f) return AgcEngine::kMaxRampLength;
    const int32_t r = static_cast<int32_t>(samples);
    return (r + 7) & ~7;
}

// True when any value differs (bit for bit) from the cached one; then the
// cache takes the new values.
template <size_t N>
bool refreshCache(float (&cache)[N], const float (&values)[N])
{
    bool changed = false;
    for (size_t i = 0; i < N; ++i) changed = changed || !sameBits(cache[i], values[i]);
    if (changed) std::copy(std::begin(values), std::end(values), cache);
    return changed;
}

// One step row: entry k belongs to the float F(k) whose bit pattern is
// that of 1.0 plus k x 2^17 (64 entries per octave) and holds
// 0.5002267 x ln(F(k) - 1), entry 0 with 2^-23 for F - 1; entries 448 and
// above hold the value at 448 (ln 127). Without exponential release the
// positive entries are divided by 1 - attack momentum and the negative ones
// by 1 - release momentum. The entry after the row repeats entry 2047.
void buildStepRow(float* row, bool expOn, float attackMomentum, float releaseMomentum)
{
    constexpr int32_t kSaturated = 448;
    const float hb = expOn ? 1.0f : 1.0f / (1.0f - attackMomentum);
    const float hd = expOn ? 1.0f : 1.0f / (1.0f - releaseMomentum);
    for (int32_t k = 0; k < AgcEngine::kReleaseTableSize; ++k) {
        float y;
        if (k == 0) {
            y = 1.1920929e-7f;
        } else {
            const uint32_t bits = 0x3F800000u + (static_cast<uint32_t>(std::min(k, kSaturated)) << 17);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            y = f - 1.0f;
        }
        const float v = 0.5002267f * std::log(y);
        row[k] = v > 0.0f ? v * hb : v * hd;
    }
    row[AgcEngine::kReleaseTableSize] = row[AgcEngine::kReleaseTableSize - 1];
}

}  // namespace

void AgcEngine::computeCoefficients(const SetupModes& m)
{
    AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    const bool forced = m.forced;
    const int32_t n = curveResolution;
    const float nf = curveResolutionF;
    const float fs = sampleRate();
    const float fsd = fs / static_cast<float>(decimator.decimation);
    const float speedScale = 0.0625f * static_cast<float>(decimator.decimation);
    const float tinyStep = 1.5625e-6f * static_cast<float>(decimator.decimation);

    // 1. Ratio (a ratio below 1 or NaN acts as 1).
    float r = atLeast(sub.ratio, 1.0f);
    float invR = 1.0f / r;
    float e = 1.0f - invR;
    const bool progressive = s.ratioProgressive && (!forced || r <= s.ratioMax);
    float top = atLeast(s.ratioMax, 1.0f);
    if (progressive && !s.ratioProgressiveUpdated) {
        top = r;
        r = 1.0f;
        e = 0.0f;
        invR = 1.0f;
    }

    // 2. Threshold, feedback and window.
    const float invR2 = progressive ? 1.0f / top : invR;
    const float e2 = progressive ? 1.0f - invR2 : e;
    const float thr = sub.thresholdTrim * s.thresholdFactor;
    float thrC = atLeast(thr, 0.01f);
    float thrDb = lg(thrC);
    float fb;
    if (s.feedbackSquared) {
        thrDb *= invR2;
        fb = 1.0f;
    } else {
        fb = sub.feedback;
        thrDb *= fb * fb * std::sqrt(e2) * e2 * 0.5f + invR2;
    }
    const float w = sub.window;
    if (forced) {
        coef.thresholdGain = std::pow(10.0f, -0.05f * thrDb);
        fb = 0.0f;
    } else {
        coef.thresholdGain = std::pow(10.0f, -0.05f * (0.5f * w + thrDb));
    }
    coef.feedbackAmount = fb;
    coef.windowRate = (w != 0.0f && s.windowTime <= 99.999f) ? 1.0f / (s.windowTime * fsd) : 0.0f;
    coef.windowGrow = std::pow(s.windowGrowPerSecond, 1.0f / fsd);
    coef.windowShrink = std::pow(s.windowShrinkPerSecond, -1.0f / fsd);
    const float mx = std::max(top, r);
    const float invMax = 1.0f / mx;
    const float eMax = 1.0f - invMax;
    const bool ratioInf = r >= kInfiniteRatio;

    // 3. Curve exponents.
    float p3 = e;
    float p4 = 1.0f;
    float d4 = 1.0f;
    if (forced) {
        coef.extraBandsFlag = 0;
        coef.curveExponent = e;
    } else {
        if (s.feedbackSquared) {
            p4 = (ratioInf ? fb : fb * e) + 1.0f;
            d4 = (top >= kInfiniteRatio ? fb : fb * eMax) + 1.0f;
            p3 = ratioInf ? 1.0f : e;
        }
        coef.curveExponent = p3;
        coef.extraBandsFlag = s.extraBandsOn ? 1 : 0;
    }

    // 4. Extra bands.
    if (coef.extraBandsFlag || inputs.inExtraOn) {
        const float at = sub.attackMs * sub.attackTrim;
        const float rt = sub.releaseMs * sub.releaseTrim;
        const float pa = atLeast(s.preAgcAttackSpeedup, 1.0f);
        const float pr = atLeast(s.preAgcReleaseSpeedup, 1.0f);
        const float u = 2.06f * std::log(0.25f * at / (pa * 0.4f * rt / pr));
        const float v = 2.06f * std::log(0.625f * s.extraAttackMs / rt * pr);
        coef.extraGain = std::pow(10.0f, p3 * 0.05f * std::max(0.0f, u - v));
        if (coef.extraBandsFlag) {
            const float x = p3 * std::max(0.0f, u - std::max(v, -6.0f));
            const float a = fromDb(s.extraLevelC + inputs.inLevelOffset + x);
            const float b = fromDb(x + s.extraLevelA);
            const float c = fromDb(x + s.extraLevelB);
            coef.extraLevels[0] = b;
            coef.extraLevels[1] = std::max(1.1f, c / b);
            coef.extraLevels[2] = a;
            coef.extraLevels[3] = std::max(std::pow(0.05f / fsd, std::max(a, b) / std::min(a, b) - 1.0f),
                                           0.1f / fsd);
            coef.extraOptionCopy = s.extraOption;
        }
    }

    // 5. Attack slow-down level and knee.
    coef.slowdownAbove = fromDb(s.attackSlowdownAbove);
    const float k = atMost(fromDb(sub.knee), 4.0f);
    const float dc = 1.0f / k;
    kneeFactor = k;

    // 6. Gain curve.
    const bool fsq = s.feedbackSquared && !forced;
    const float curveKey[8] = {k, r, mx, s.ratioMaxPosition, p4, progressive ? 1.0f : 0.0f, fsq ? 1.0f : 0.0f,
                               fb};
    if (refreshCache(curveCache, curveKey)) {
        float ec = e;
        float eTop0 = eMax;
        if (ratioInf) {
            eTop0 = 1.0f;
            ec = 1.0f;
        }
        const float eTop = top >= kInfiniteRatio ? 1.0f : eTop0;
        const float spanPosition = atLeast(s.ratioMaxPosition, 0.1f);
        tables.curveKnots[n] = tables.curveKnots[n + 1] = 1.0f;
        tables.curveExponents[n] = tables.curveExponents[n + 1] = ec;
        for (int32_t i = n - 1; i >= 0; --i) {
            const float xi = static_cast<float>(i) / nf;
            const float xNext = static_cast<float>(i + 1) / nf;
            float ex;
            if (progressive) {
                ex = (1.0f - xi) * eTop + xi * ec;
            } else {
                const float q = clampTo(
                    -lg(atLeast(2.0f * tables.curveKnots[i + 1] - tables.curveKnots[i + 2], 0.01f)) /
                        spanPosition,
                    0.0f, 1.0f);
                ex = (1.0f - q) * ec + q * eTop;
            }
            tables.curveExponents[i] = ex;
            tables.curveKnots[i] = tables.curveKnots[i + 1] * std::pow(xi, ex) * std::pow(xNext, -ex);
        }
        const float lnK = std::log(k);
        for (int32_t j = 0; j < kCurveEntries; ++j) {
            float y = static_cast<float>(j) / nf;
            if (y > k)
                y = 1.0f;
            else if (y > dc)
                y = (std::log(y) / lnK + 1.0f) * (1.0f - dc) / 2.0f + dc;
            const float yn = y * nf;
            const int32_t mi = truncatedIn(yn, 0, n);
            const float f = yn - static_cast<float>(mi);
            float c = (1.0f - f) * tables.curveKnots[mi] + f * tables.curveKnots[mi + 1];
            if (c == 0.0f || std::isnan(c)) c = 1e-4f;
            tables.curveTable[j] = c;
            if (fsq) {
                const float g = fb * tables.curveExponents[std::min(j, n)] + 1.0f;
                const float h = (d4 + 1e-5f - g) / (d4 + 1e-5f - p4);
                tables.curvePowTable[j] = std::pow(c, g * h + (1.0f - h) * d4);
            } else {
                tables.curvePowTable[j] = std::pow(c, p4);
            }
        }
    }

    // 7. Limit ramp.
    const int32_t ramp = rampLength(0.001f * fs * s.limitTimeMs);
    if (ramp != rampCacheLength || fftSize() != rampCacheFftSize) {
        rampCacheLength = ramp;
        rampCacheFftSize = fftSize();
        tables.limitRampLength = ramp;
        const int32_t end = std::min(ramp + fftSize() + 32, kRampSlots);
        for (int32_t i = 0; i < end; ++i)
            tables.limitRamp[i] = i < ramp ? static_cast<float>(i) / static_cast<float>(ramp) : 1.0f;
        for (int32_t g = 0; g + 3 < end; g += 4) {
            for (int32_t t = 0; t < 4; ++t) tables.limitRampQuad[g + t] = tables.limitRamp[g + 3 - t];
        }
    }

    // 8. Copies and peak mode.
    const bool classInRange = m.modeClass >= 0 && m.modeClass <= 2;
    coef.symmetricRelease = !classInRange ? 0 : ((s.symmetricAgc || s.lowLevelBoostMode) ? !s.legacyMode : 1);
    coef.limitTypeCopy = s.limitType;
    geometry.commitPos = decimator.decimated
                             ? (geometry.blockLength - geometry.overlap) >> decimator.decimationShift
                             : geometry.blockLength - geometry.overlap;
    coef.exceedAttack = s.exceedAttackPercent;
    coef.exceedRelease = s.exceedReleasePercent;
    coef.attackRise = s.attackRiseSpeed;
    coef.attackRiseSq = coef.attackRise * coef.attackRise;
    coef.releaseRise = s.releaseRiseSpeed;
    coef.releaseRiseSq = coef.releaseRise * coef.releaseRise;
    if (m.notPlainPeak && m.mode == 10) {
        coef.peakModeFactor = 1.0f;
        coef.peakPair[0] = coef.peakPair[1] = 0.0f;
        coef.attackStartFactor = 0.0f;
    } else if (m.notPlainPeak) {
        coef.peakModeFactor = s.peakMode;
        coef.peakPair[0] = 1.0f - 1.0f / atLeast(s.peakMode, 0.1f);
        coef.peakPair[1] = 1.0f - s.peakMode;
        coef.attackStartFactor = s.attackStartSpeedup;
    } else {
        coef.peakModeFactor = 1.0f;
        coef.peakPair[0] = coef.peakPair[1] = 0.0f;
        coef.attackStartFactor = s.attackStartSpeedup;
    }

    // 9. Levels.
    const float wl = 0.025f * w;
    float stop = atLeast(s.thresholdStop / thrC, 0.1f) * inputs.inAttackScale;
    float lim;
    float lvl;
    if (s.lowLevelBoostMode) {
        lvl = std::exp2(-std::log2(s.boostMaxGain) / atLeast(p3, 0.1f)) * stop;
        lim = 0.1f;
        if (inputs.inExtraOn) {
            const float jump = coef.extraGain * s.jumpProtection;
            stop *= jump;
            lvl *= jump;
        }
    } else {
        float a = std::pow(s.chainGainBase, inputs.inGainExponent) * sub.threshold;
        if (!s.windowPerBand && !forced) a *= std::pow(10.0f, -wl);
        float sc = 1.0f;
        if (s.symmetricAgc) {
            sc = 0.3838f * inputs.inSymmetricScale;
            a *= sc;
        }
        if (s.variantModifier) thrC = atLeast(thr * detectorScale(sub), 0.01f);
        lim = atLeast(sc * sub.limitLevel / thrC, 0.1f) * inputs.inReleaseScale;
        lvl = atLeast(a / thrC, 0.1f) * inputs.inAttackScale;
    }
    if (m.mode == 1) {
        stop *= 1.3f;
        lim *= 1.3f;
        lvl *= 1.3f;
    } else if (m.mode == 6) {
        stop *= 1.2222222f;
        lim *= 1.2222222f;
        lvl *= 1.2222222f;
    }
    if (s.thresholdStop <= 1.25f || forced) stop = 1.25f;
    coef.stopLevel = stop;
    coef.limitLevelRel = lim;
    detect.thresholdLevel = lvl;
    coef.limiterReference = lvl;
    coef.chainGain = coef.thresholdGain;
    coef.limitLevelAbs = inputs.inReleaseScale * sub.limitLevel;
    if (s.limitType == 2 && sub.limitBeforeCompress) {
        coef.limitLevelAbs = inputs.inReleaseScale * sub.limitLevel /
                             (progressive ? tables.curveExponents[std::min(32, n)] : p3);
        if (!s.feedbackSquared) coef.limitLevelAbs /= 1.0f - 0.5f * sub.feedback;
    }

    // 10. Speed limits.
    const float sp = 0.05f * s.maxAttackSpeed;
    const float c10 = std::pow(10.0f, sp) - 1.0f;
    const float c100 = std::pow(100.0f, sp) - 1.0f;
    const float base = m.rmsFamily ? 100.0f : 10.0f;
    const bool legacySymmetric = (s.lowLevelBoostMode || s.symmetricAgc) && s.legacyMode;
    const bool plainRule = !classInRange || legacySymmetric;
    if (plainRule) {
        coef.attackSpeedFactor = m.rmsFamily ? c100 : c10;
    } else {
        const float c = m.rmsFamily ? c100 : c10;
        const float d1 = m.rmsFamily ? 1.4142135f : 2.0f;
        coef.attackSpeedFactor = std::exp2(atMost(d1 * c, 32.0f)) * c;
    }
    const float speedKey[3] = {s.maxReleaseSpeed, plainRule ? 0.0f : 1.0f, m.rmsFamily ? 1.0f : 0.0f};
    if (refreshCache(releaseSpeedCache, speedKey)) {
        if (plainRule) {
            coef.releaseSpeedFactor = std::pow(base, 0.05f * s.maxReleaseSpeed) - 1.0f;
        } else {
            const float f = std::pow(base, s.maxReleaseSpeed / 15.0f);
            const float b = f - 1.0f;
            float ex = std::pow(b, 0.3f * std::pow(0.1f, b) + 0.6f);
            if (ex > 0.0f && std::fabs(std::log(0.8333333f * ex)) <= 1.73f)
                ex *= (std::fabs(std::log(0.8333333f * ex)) - 1.73f) * 0.08670521f + 1.0f;
            const float d0 = m.rmsFamily ? 1.4142135f : 2.0f;
            coef.releaseSpeedFactor = f > 12.819861f ? 1.0f - 0.8f / std::sqrt(b)
                                                     : std::pow(0.5f, atMost(b / ex * d0, 32.0f)) * b;
        }
    }
    coef.releaseOptionCopy = s.releaseOption;

    // 11. Gate.
    const float gl = s.symmetricAgc ? sub.gateLevelSymmetric : sub.gateLevel;
    const float gf = s.symmetricAgc ? s.gateFreezeSymmetric : s.gateFreeze;
    const bool gateOn = gl > 0.3f;
    kernel.gateAnyOn = (gf > 0.3f || gateOn) ? 1 : 0;
    if (inputs.inGateOff1 || inputs.inGateOff2) {
        coef.gateFreezeLevel = 0.0f;
        coef.gateRangeInv = 1.0f;
    } else if (!s.symmetricAgc || s.variantModifier) {
        coef.gateFreezeLevel = gf;
        coef.gateRangeInv = 1.0f / atLeast(gl - gf, 1.0f);
    } else {
        const float scale = detectorScale(sub);
        coef.gateFreezeLevel = gf * scale;
        coef.gateRangeInv = 1.0f / atLeast(gl * scale - gf * scale, 1.0f);
    }

    // 12. Release share and the initial gain. The share of exponential
    // release is taken within [0, 1]; any value but 0 (and NaN) turns it on.
    const bool expOn = s.exponentialRelease != 0.0f && !std::isnan(s.exponentialRelease);
    const float expShare = expOn ? std::clamp(s.exponentialRelease, 0.0f, 1.0f) : 0.0f;
    // A symmetrical cell runs for type 9 with the symmetrical release and for type 10.
    const bool symmetricCell = (m.mode == 9 && coef.symmetricRelease) || m.mode == 10;
    coef.releaseLinearShare = 1.0f - expShare;
    coef.releaseCompFactor = s.releaseCompensation <= 3.535534f
                                 ? std::max(0.0f, 0.70710677f * s.releaseCompensation)
                                 : 2.5f;
    if (s.symmetricAgc && gainInitPending) {
        gainInitPending = 0;
        const float start = std::sqrt(atLeast(s.initialGainLevel, 1.0f)) * detect.thresholdLevel;
        for (auto& band : bandState.gainState) band[0] = band[1] = start;
    }

    // 13. Dynamic speed and the band counts.
    coef.dynamicSpeedOn =
        (!forced && s.maxDynamicAdjust > 1.001f && (s.maxSpeedup > 0.0f || s.maxSlowdown > 0.0f)) ? 1 : 0;
    int32_t count = 1;
    float step = 0.25f;
    int32_t centre = 0;
    if (coef.dynamicSpeedOn) {
        const bool coarse = decimator.decimated ? inputs.decimationLevel > 2 : inputs.decimationLevel > 0;
        step = coarse ? 0.5f : 0.25f;
        count = coarse ? 3 : 5;
        centre = coarse ? 1 : 2;
    }
    coef.bandCount = count;
    coef.extraBands = 2 * coef.extraBandsFlag;
    const int32_t total = coef.bandCount + coef.extraBands;
    if (total != bandTotalCache) {
        bandTotalCache = total;
        for (auto& band : bandState.gainState) {
            band[0] = bandState.gainState[0][0];
            band[1] = bandState.gainState[0][1];
        }
    }

    // 14. Gate drift.
    const float wd = invMax <= 0.999f ? 1.0f / eMax : 999.99994f;
    coef.gateDriftMaxStep = (std::pow(10.0f, 0.05f * s.gateDriftMaxRate / fsd) - 1.0f) * wd;
    coef.gateDriftSpeed = s.gateDriftRate / fsd * wd;
    coef.gateRatesActive = (coef.gateDriftMaxStep > 0.0f && coef.gateDriftSpeed > 0.0f) ? 1 : 0;
    coef.gateDriftRampRise = 1.0f / (atLeast(s.gateDriftRampTime, 0.001f) * fsd);
    float dl = wd / atLeast(s.gateDriftLevel, 0.001f);
    if (s.feedbackSquared) dl = std::sqrt(dl);

    // 15. Bands: the speed variants, then the extra bands.
    const float preAttack = atLeast(s.preAgcAttackSpeedup, 1.0f);
    const float preRelease = atLeast(s.preAgcReleaseSpeedup, 1.0f);
    const float plainAttack = sub.attackTrim * sub.attackMs / preAttack * 0.25f * p4;
    const float plainRelease = sub.releaseTrim * sub.releaseMs /
                               (preRelease * atLeast(sub.releaseDivisor, 0.01f));
    const float extraAttack = 0.25f * s.extraAttackMs * p4;
    for (int32_t t = 0; t < std::min(total, kBands); ++t) {
        // 15.1 Times.
        float ad;
        float rd;
        float lvlT = detect.thresholdLevel;
        float ct = wl;
        if (t < count && coef.dynamicSpeedOn) {
            const float g = static_cast<float>(t - centre) * 2.0f * step;
            const float mAdjust = s.maxDynamicAdjust - 1.0f;
            float f;
            if (g < 0.0f) {
                f = std::pow(mAdjust * s.maxSlowdown + 1.0f, -g);
                lvlT = detect.thresholdLevel * std::pow(10.0f, -g * 0.05f * s.reduceSlowMoves);
            } else {
                f = std::pow(mAdjust * s.maxSpeedup + 1.0f, -g);
                lvlT = detect.thresholdLevel *
                       (g > 0.0f ? std::pow(10.0f, 0.05f * s.reduceFastMoves * g) : 1.0f);
            }
            ad = plainAttack * f;
            rd = plainRelease * f;
            ct = s.windowPerBand ? f * wl : wl;
        } else {
            const int32_t x = t + 1 - count;
            ad = plainAttack;
            rd = plainRelease;
            if ((x == 0 && inputs.inExtraOn) || x == 2) {
                ad = extraAttack;
                rd = s.extraReleaseMs;
            } else if (x == 1) {
                ad = extraAttack;
                if (inputs.inExtraOn) rd = s.extraReleaseMs;
            }
        }

        // 15.2 Window.
        const float q = std::pow(10.0f, ct);
        bandCoef.windowRatio[t] = q < 1.001f ? 1.0f : q;
        bandCoef.windowRatioInv[t] = q < 1.001f ? 1.0f : 1.0f / q;

        // 15.3 Levels.
        bandCoef.gateDriftScale[t] = progressive ? 4.0f * lvlT * std::pow(0.5f * dl, 1.225f) : dl * lvlT;
        coef.lastBandLevel = lvlT;
        bandCoef.bandThreshold[t] = dc * lvlT;
        bandCoef.thresholdTimesN[t] = nf * lvlT;
        bandCoef.thresholdScaled[t] = lvlT * s.attackRateScale;
        bandCoef.kneeStartSq[t] = (dc * lvlT) * (dc * lvlT);
        coef.kneeSpan = k * nf;

        // 15.4 Relative release.
        const float a4 = 0.4f * rd * p4;
        const float gE = 36.0f / fsd;
        float gF = 0.25f * gE;
        float cO;
        if (s.feedbackSquared && s.fixSymmetry) {
            cO = 4.0f * lg(atLeast(s.relativeReleaseDistance, 1e-7f)) / a4;
        } else {
            cO = lg(atLeast(s.relativeReleaseDistance, 1e-7f)) / a4;
            if (!s.feedbackSquared) gF = gE;
        }
        bandCoef.relativeReleaseCoef[t] = std::pow(10.0f, cO * gF) - 1.0f;

        // 15.5 Release rate.
        const float b3 = std::pow(10.0f, 300.0f / (a4 * atLeast(fsd, 1.0f)));
        const bool slowR = !(b3 <= 1.999f);
        bandCoef.releaseRate[t] = slowR ? 0.999f : b3 - 1.0f;
        const float gK = rd * p4 <= 250.00002f ? 0.1f * std::sqrt(a4) : 1.0f;
        const float b3p = slowR ? 0.0009999871f : 2.0f - b3;
        bandCoef.gateCoef[t] = (m.rmsSizeZero || !s.gateSpeedFollowsRms) ? std::pow(b3p, s.gateSpeed) : 0.0f;

        // 15.6 Shape factors.
        const float dU = a4 * ad <= 90000.01f ? 0.0033333334f * std::sqrt(a4 * ad) : 1.0f;
        float da = 1.0f;
        float eI = 1.0f;
        if (s.autoFixAttackShape) {
            da = 10.0f * std::sqrt(atLeast(ad, 0.001f) / atLeast(a4, 0.001f));
            eI = (std::max(1.0f, da) - 1.0f) * dU + 1.0f;
        }
        if (m.symDetect && s.feedbackSquared)
            eI = std::max(eI, std::pow(10.0f, 4.7202992f / std::log(12.5f * sub.attackMs)));
        float total2 = 0.0f;
        float cm = 1.0f;
        if (s.autoFixReleaseShape) {
            total2 = (std::max(1.0f, 100.0f / da) - 1.0f) * dU;
            if (decimator.decimated) total2 *= std::sqrt(static_cast<float>(decimator.decimation));
            if (m.symDetect || m.rmsFamily) {
                float cQ = 0.0f;
                const float gN = (40.0f - rd) * 0.1f - 3.0f;
                if (rd > 40.0f)
                    cQ = 0.0f;
                else if (rd > 10.0f)
                    cQ = (40.0f / rd - 1.0f) * 2.0f;
                else if (rd >= 1.0f)
                    cQ = (40.0f / rd - 1.0f) * 2.0f / (2.0f * gN + 1.0f);
                else if (rd < 1.0f)
                    cQ = 78.0f / (2.0f * gN + 1.0f);
                cm = 2.0f + total2 + cQ;
                total2 = cm - 1.0f;
            } else {
                cm = total2 + 1.0f;
            }
        }
        if (t == 0) {
            s.displayAttackValue = eI;
            s.displayReleaseValue = cm;
        }

        // 15.7 Hold.
        bandCoef.holdCoef[t] = 1.0f;
        bandCoef.releaseWeightRise[t] = 1.0f;
        const float tR = s.gateFloorRiseTime;
        const float tM = std::max(0.1f * tR, s.gateFloorRiseMin);
        coef.gateFloorReset = -tR / atLeast(tM, 0.001f * tR);
        coef.gateFloorRise = tR < 10.0f ? 1.0f / (fsd * tM) : 0.0f;
        float dT = 1.0f;
        if (!(s.symmetricAgc && !s.slotSpeedTrim)) {
            if (s.releaseHoldMs > 0.0f) {
                float hq = 0.26666668f * sub.releaseMs + 0.083333336f * sub.attackMs;
                const float hr = 1.3f * hq;
                hq = std::min(1.0f, 0.35f * hq /
                                        (s.releaseHoldMs > hr ? hr * std::sqrt(s.releaseHoldMs / hr)
                                                              : s.releaseHoldMs));
                bandCoef.holdCoef[t] = hq * hq;
                const float hs = 999.99994f / (fsd * s.releaseHoldMs);
                bandCoef.releaseWeightRise[t] = m.rmsFamily ? hs / 3.0f : 0.5f * hs;
            }
            dT = s.slotSpeedTrim ? 0.75f : 1.0f;
        }

        // 15.8 Attack and release shaping.
        float gV = ((eI * s.attackShape * dT - 1.0f) * (ad <= 100.00001f ? 0.1f * std::sqrt(ad) : 1.0f) +
                    1.0f) *
                   2.5f;
        float gW = (((total2 * decimator.decimationScale + 1.0f) * s.releaseShape * dT - 1.0f) * gK + 1.0f) *
                   2.5f;
        if (m.rmsFamily) gW *= gW;
        const float bigX = std::pow(10.0f, 300.0f / (ad * atLeast(fsd, 1.0f)));
        bandCoef.attackRate[t] = bigX <= 1.999f ? bigX - 1.0f : 0.999f;
        const float aq = (slowR ? 0.99800104f : bandCoef.releaseRate[t] * bandCoef.releaseRate[t]) * gW;
        if (aq != 0.0f) {
            const float xq = (bigX <= 1.999f ? (bigX - 1.0f) * (bigX - 1.0f) : 0.99800104f) * gV;
            if (xq / aq > 2000.0f) {
                const float r0 = std::sqrt(0.0005f * xq / aq);
                gV /= r0;
                gW *= r0;
            }
            if (xq != 0.0f && aq / xq > 25.0f) {
                const float r1 = std::sqrt(0.04f * aq / xq);
                gV *= r1;
                gW /= r1;
            }
        }

        // 15.9 Shaped rates and decays.
        bandCoef.attackRateShaped[t] = bandCoef.attackRate[t] * gV;
        bandCoef.attackRateShapedInv[t] = 1.0f / bandCoef.attackRateShaped[t];
        bandCoef.attackDecay[t] = s.slotDecayOn ? std::pow(1.0f - bandCoef.attackRate[t], gV) : 0.0f;
        bandCoef.expReleaseLevel[t] = lvlT * expShare;
        bandCoef.releaseRateShaped[t] = bandCoef.releaseRate[t] * gW;
        bandCoef.releaseDecay[t] = std::pow(b3p, gW);

        // 15.10 Exponential release: the release momentum by level ratio.
        if (expOn && !sameBits(decayTableKey[t], bandCoef.releaseDecay[t])) {
            decayTableKey[t] = bandCoef.releaseDecay[t];
            for (int32_t i = 0; i < kDecayTableSize; ++i)
                tables.expReleaseTable[t][i] = std::pow(b3p, static_cast<float>(i) * gW);
        }

        // 15.12 Step row of the symmetrical cells.
        if (symmetricCell) {
            const float key[6] = {s.exponentialRelease,     bandCoef.attackDecay[t],
                                  bandCoef.releaseDecay[t], bandCoef.relativeReleaseCoef[t],
                                  bandCoef.releaseRate[t],  bandCoef.releaseRateShaped[t]};
            if (refreshCache(releaseTableKey[t], key)) {
                buildStepRow(tables.bandReleaseTable[t], expOn, bandCoef.attackDecay[t],
                             bandCoef.releaseDecay[t]);
                bandReleaseRows[t] = tables.bandReleaseTable[t];
            }
        }

        // 15.11 Release compensation.
        const float g6 = clampTo((13.0f * s.releaseCompensation / atLeast(rd, 1.0f) - 0.6f) * 2.5f, 0.0f,
                                 50.0f);
        bandCoef.releaseCompCoef[t] =
            std::sqrt(bandCoef.releaseRate[t]) /
            (10.0f * g6 * std::sqrt(std::max(0.0f, s.releaseCompensation - 1.0f) * 0.05f * g6 + 1.0f) + 1.0f);
        bandCoef.bandReleaseRatio[t] = bandCoef.relativeReleaseCoef[t] /
                                       (bandCoef.releaseRate[t] * bandCoef.releaseRateShaped[t]);

        // 15.13 Level factor.
        bandCoef.bandLevelFactors[t] = 1.0f;
    }

    // 16. Limiter table.
    if (s.limitType == 2 && m.rmsWindowOn && m.rmsSize > 0) {
        const float fbL = s.feedbackSquared ? 0.0f : sub.feedback;
        const float qE = progressive ? tables.curveExponents[std::min(32, n)] : p3;
        const float limitKey[3] = {r, top, fbL};
        if (refreshCache(limitCurveCache, limitKey)) {
            const float a = -(std::pow(1.0f - 0.5f * fbL, qE) * qE);
            for (int32_t i = 0; i < 512; ++i) {
                const float z = std::ldexp(1.0f + static_cast<float>(i % 16) / 16.0f, i / 16) - 1.0f;
                tables.limitCurve[i] = std::pow(std::max(z, 1e-4f), a);
            }
            tables.limitCurve[512] = std::pow(4294967296.0f, a);
            tables.limitCurve[513] = std::pow(4294967296.0f * 1.0625f, a);
        }
    }

    // 17. The values of the adaptive loops.
    KernelBlock& kb = kernel;
    kb.dynamicReleaseSpeedup = s.dynamicReleaseSpeedup;
    kb.denseBoostMinus1 = s.denseBoost - 1.0f;
    kb.windowShapeClass = s.windowShape == 1 ? 1 : (s.windowShape == 2 || s.windowShape == 3) ? -1 : 0;
    kb.windowShapeOdd = static_cast<uint8_t>(s.windowShape & 1);
    kb.softGateLevel = s.raviviGate;
    kb.dynGateSlowOn = s.dynGateSlowdown > 0.0f ? 1 : 0;
    if (kb.dynGateSlowOn) {
        kb.dynGateFreezeLevel = s.dynGateFreeze;
        kb.dynGateSlowLevel = std::max(s.dynGateSlowdown, s.dynGateFreeze + 1e-5f);
    } else {
        kb.dynGateFreezeLevel = -10000.0f;
        kb.dynGateSlowLevel = std::max(s.dynGateSlowdown, -10000.0f);
    }
    kb.gateOn = gateOn ? 1 : 0;
    const float kq = k / 32768.0f;
    kb.gateLow = gateOn ? gf * kq : -10000.0f;
    kb.gateHigh = std::max(kq * gl, gateOn ? gf * kq + 1e-5f : -10000.0f);
    kb.lowLevelLow = s.rangeLow;
    kb.lowLevelHigh = std::max(s.rangeLow + 1e-5f, s.rangeHigh);
    kb.lowLevelBoost = s.weightedLevelOn ? s.lowLevelBoostGain : 1.0f;
    kb.gateDriftTarget = s.gateDriftLevel / k;
    kb.vavazadoruvoOn = s.vavazadoruvoOffset < 1024.0f ? 1 : 0;
    kb.vavazadoruvoOffset = kb.vavazadoruvoOn ? s.vavazadoruvoOffset : 1.024e9f;
    kb.vavazadoruvoOffsetSq = kb.vavazadoruvoOffset * kb.vavazadoruvoOffset;
    kb.vavazadoruvoAttackBase = sub.attackMs * sub.attackTrim * 0.25f / preAttack;
    kb.vavazadoruvoAttack = std::max(1.0f, kb.vavazadoruvoAttackBase /
                                               (kb.vavazadoruvoOffsetSq * s.vavazadoruvoSpeed));
    const float tc = 256000.0f / ((s.transitionTime >= 0.05f ? 2.0f * s.transitionTime : 0.1f) * fs);
    kb.transitionRate = tc;
    kb.fastNewSongMix = s.respondFaster;
    kb.exponentialRelease = s.exponentialRelease;
    kb.progressiveRelease = s.progressiveRelease;
    kb.denseBoostSq = s.denseBoost * s.denseBoost;
    kb.levelAdjustCoef = 1.0f - std::pow(1.0f - 0.0001f * s.levelAdjustSpeed, speedScale);
    const float rates[4] = {0.0008f, 0.0004f, 0.0002f, 0.0001f};
    for (int32_t i = 0; i < 4; ++i)
        kb.transitionAvgCoef[i] = 1.0f - std::pow(1.0f - rates[i] * tc, speedScale);
    kb.steadinessRise = tinyStep;
    kb.slowDecay = 0.9841197f;
    kb.dipRise = 1.001f;
    kb.dipAvgCoef = 0.01f;
    kb.ratioDecay = 0.9999f;
    kb.ratioAvgCoef = 0.00003f;
    const float centreSpeed = std::min(s.windowCenterSpeed, 0.5f);
    kb.windowCenterBase = centreSpeed;
    kb.windowCenterCut = static_cast<float>(std::sqrt(0.5 - static_cast<double>(centreSpeed)) *
                                            0.8485281856632771);

    // The stop position of the threshold on the gain curve.
    kb.thresholdStopPos = 0.0f;
    if (s.thresholdStop > 1.25f) {
        float v = s.thresholdStop * 7.68805e-6f;
        if (forced) v = std::min(v, 1.0f);
        v /= kneeFactor;
        int32_t found = -1;
        for (int32_t i = 0; i < 2048; ++i) {
            if (tables.curveTable[i] >= v) {
                found = i;
                break;
            }
        }
        if (found > 0) {
            const float lo = tables.curveTable[found - 1];
            const float hi = tables.curveTable[found];
            if (hi > lo && v >= lo && v <= hi) {
                const float phi = (v - lo) / (hi - lo);
                kb.thresholdStopPos =
                    (static_cast<float>(found - 1) * (1.0f - phi) + static_cast<float>(found) * phi) / nf;
            } else {
                kb.thresholdStopPos = static_cast<float>(found) / nf;
            }
        } else {
            kb.thresholdStopPos = v;
        }
    }
}

}  // namespace velorin
