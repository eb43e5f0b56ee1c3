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
#include "dynamics/AgcEngineFieldRows.h"
#include "dynamics/EngineMath.h"
#include "dynamics/MultibandFieldRows.h"
#include "dynamics/PostAgcCompressorFieldRows.h"
#include "dynamics/WidebandCompressorFieldRows.h"

namespace velorin {

using namespace engine;

namespace {

constexpr float kInfiniteRatio = 1000.0f;
// The engine's own floor of a record's ratio and "Ratio Max" (a ratio
// below 1 or NaN acts as 1). It stays: not every record that reaches the
// engine comes through a table row of its ratio (the AGC container's bass
// and further bands, Auto EQ's and Bass EQ's band records have none; only
// the band engines and the compressors have rows of "Ratio Max"), and a
// NaN would pass a row the engine reads by its own rules.
constexpr float kRatioFloor = 1.0f;
// The least trimmed target level the engine takes the log of and divides
// by (a product of two values, no one row's).
constexpr float kThresholdFloor = 0.01f;
// The largest knee factor of the gain curve (a "Knee" of 12.04 dB): a
// limit of the curve's knee span, above the 12 dB of the knee's rows, and
// the only one for the records without a knee row.
constexpr float kKneeFactorMax = 4.0f;
// The least "Ratio max position" (dB) the curve divides by (its rows reach
// 0).
constexpr float kRatioMaxPositionFloor = 0.1f;
// The least "Peak mode" the peak pair divides by (its rows start at 1; the
// records without a row keep their factory 1).
constexpr float kPeakModeFloor = 0.1f;
// The least Pre-AGC attack and release speedup the times divide by: only
// the pre-AGC's record has rows of them (from 1), the others keep 1 or
// their variant's value.
constexpr float kSpeedupFloor = 1.0f;
// The least relative release distance the engine takes the log of (its
// rows reach 0).
constexpr float kReleaseDistanceFloor = 1e-7f;
// The least gate drift ramp time (s) and target level the engine divides
// by (the ramp's rows reach 0; the level's start at 0.125).
constexpr float kGateDriftRampFloor = 0.001f;
constexpr float kGateDriftLevelFloor = 0.001f;
// The least start-up gain level the engine takes the square root of: only
// the AGC's main band has a row of it (from 1), the other bands keep 1.
constexpr float kInitialGainFloor = 1.0f;
// The least transition detection time (s) the adaptive loop divides by:
// only the wideband compressor's record has a row of it (from 1.5).
constexpr float kTransitionTimeFloor = 0.05f;
// The release compensation factor, 1/sqrt(2) of "RMS^2 release
// compensation", is at most 2.5 (reached at 3.5355, above the rows' 3).
constexpr float kReleaseCompScale = 0.70710677f;
constexpr float kReleaseCompTop = 3.535534f;
constexpr float kReleaseCompFactorMax = 2.5f;
// The adaptive loop's gate levels of a gate that is off: below every level.
constexpr float kGateOffLevel = -10000.0f;

// The engine holds these fields of every record by the band engines' rows.
static_assert(
    sameControlRange<&AgcEngineSettings::exponentialRelease, kMultibandBandEngineRows,
                     kWidebandCompressorEngineRows, kPostAgcCompressorEngineRows, kLowLevelBoostEngineRows>(),
    "the records' rows of the exponential release give it one range");
static_assert(sameControlRange<&AgcEngineSettings::windowCenterSpeed, kMultibandBandEngineRows,
                               kWidebandCompressorEngineRows>(),
              "the records' rows of the window center speed give it one range");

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

// The values one step of the coefficients computes and a later one reads.
struct AgcEngine::CoefficientTerms {
    bool forced = false;
    int32_t n = 0;  // curve resolution
    float nf = 0.0f, fs = 0.0f, fsd = 0.0f;
    float speedScale = 0.0f, tinyStep = 0.0f;
    // Ratio, threshold and feedback.
    float r = 0.0f, invR = 0.0f, e = 0.0f, top = 0.0f;
    bool progressive = false;
    float thr = 0.0f, thrC = 0.0f, fb = 0.0f, w = 0.0f;
    float mx = 0.0f, invMax = 0.0f, eMax = 0.0f;
    bool ratioInf = false;
    // Curve exponents and knee.
    float p3 = 0.0f, p4 = 1.0f, d4 = 1.0f;
    float k = 0.0f, dc = 0.0f;
    bool classInRange = false;
    float wl = 0.0f;
    // Gate, release share and band counts.
    float gl = 0.0f, gf = 0.0f;
    bool gateOn = false;
    bool expOn = false;
    float expShare = 0.0f;
    bool symmetricCell = false;
    int32_t count = 1, centre = 0, total = 0;
    float step = 0.25f;
    float dl = 0.0f;
    // The bands' plain times.
    float preAttack = 0.0f, preRelease = 0.0f, plainAttack = 0.0f, plainRelease = 0.0f, extraAttack = 0.0f;
};

// The values of one band that its later steps read.
struct AgcEngine::BandTerms {
    float ad = 0.0f, rd = 0.0f;  // attack and release times
    float lvlT = 0.0f, ct = 0.0f;
    float a4 = 0.0f, gK = 0.0f, b3p = 0.0f;
    bool slowR = false;
    float eI = 1.0f, total2 = 0.0f, dT = 1.0f;
};

void AgcEngine::computeCoefficients(const SetupModes& m)
{
    CoefficientTerms cf;
    cf.forced = m.forced;
    cf.n = curveResolution;
    cf.nf = curveResolutionF;
    cf.fs = sampleRate();
    cf.fsd = cf.fs / static_cast<float>(decimator.decimation);
    cf.speedScale = 0.0625f * static_cast<float>(decimator.decimation);
    cf.tinyStep = 1.5625e-6f * static_cast<float>(decimator.decimation);
    ratioAndThreshold(cf);
    curveExponents(cf);
    extraBandLevels(cf);
    kneeAndSlowdown(cf);
    buildGainCurve(cf);
    buildLimitRamp(cf);
    copyModeValues(m, cf);
    computeLevels(m, cf);
    computeSpeedLimits(m, cf);
    computeGate(cf);
    releaseShareAndInitialGain(m, cf);
    countBands(cf);
    computeGateDrift(cf);
    computeBandCoefficients(m, cf);
    buildLimiterTable(m, cf);
    adaptiveLoopValues(cf);
    thresholdStopPosition(cf);
}

// The ratio (a ratio below 1 or NaN acts as 1), the threshold, feedback and window.
void AgcEngine::ratioAndThreshold(CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    cf.r = atLeast(sub.ratio, kRatioFloor);
    cf.invR = 1.0f / cf.r;
    cf.e = 1.0f - cf.invR;
    cf.progressive = s.ratioProgressive && (!cf.forced || cf.r <= s.ratioMax);
    cf.top = atLeast(s.ratioMax, kRatioFloor);
    if (cf.progressive && !s.ratioProgressiveUpdated) {
        cf.top = cf.r;
        cf.r = 1.0f;
        cf.e = 0.0f;
        cf.invR = 1.0f;
    }

    // Threshold, feedback and window.
    const float invR2 = cf.progressive ? 1.0f / cf.top : cf.invR;
    const float e2 = cf.progressive ? 1.0f - invR2 : cf.e;
    cf.thr = thresholdTrimOf(sub) * s.thresholdFactor;
    cf.thrC = atLeast(cf.thr, kThresholdFloor);
    float thrDb = lg(cf.thrC);
    if (s.feedbackSquared) {
        thrDb *= invR2;
        cf.fb = 1.0f;
    } else {
        cf.fb = sub.feedback;
        thrDb *= cf.fb * cf.fb * std::sqrt(e2) * e2 * 0.5f + invR2;
    }
    cf.w = sub.window;
    if (cf.forced) {
        coef.thresholdGain = std::pow(10.0f, -0.05f * thrDb);
        cf.fb = 0.0f;
    } else {
        coef.thresholdGain = std::pow(10.0f, -0.05f * (0.5f * cf.w + thrDb));
    }
    coef.feedbackAmount = cf.fb;
    coef.windowRate = (cf.w != 0.0f && s.windowTime <= 99.999f) ? 1.0f / (s.windowTime * cf.fsd) : 0.0f;
    coef.windowGrow = std::pow(s.windowGrowPerSecond, 1.0f / cf.fsd);
    coef.windowShrink = std::pow(s.windowShrinkPerSecond, -1.0f / cf.fsd);
    cf.mx = std::max(cf.top, cf.r);
    cf.invMax = 1.0f / cf.mx;
    cf.eMax = 1.0f - cf.invMax;
    cf.ratioInf = cf.r >= kInfiniteRatio;
}

// The exponents of the gain curve.
void AgcEngine::curveExponents(CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    cf.p3 = cf.e;
    cf.p4 = 1.0f;
    cf.d4 = 1.0f;
    if (cf.forced) {
        coef.extraBandsFlag = 0;
        coef.curveExponent = cf.e;
    } else {
        if (s.feedbackSquared) {
            cf.p4 = (cf.ratioInf ? cf.fb : cf.fb * cf.e) + 1.0f;
            cf.d4 = (cf.top >= kInfiniteRatio ? cf.fb : cf.fb * cf.eMax) + 1.0f;
            cf.p3 = cf.ratioInf ? 1.0f : cf.e;
        }
        coef.curveExponent = cf.p3;
        coef.extraBandsFlag = s.extraBandsOn ? 1 : 0;
    }
}

// The extra bands' gain and levels.
void AgcEngine::extraBandLevels(const CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    if (coef.extraBandsFlag || inputs.inExtraOn) {
        const float at = sub.attackMs * attackTrimOf(sub);
        const float rt = sub.releaseMs * releaseTrimOf(sub);
        const float pa = atLeast(s.preAgcAttackSpeedup, kSpeedupFloor);
        const float pr = atLeast(s.preAgcReleaseSpeedup, kSpeedupFloor);
        const float u = 2.06f * std::log(0.25f * at / (pa * 0.4f * rt / pr));
        const float v = 2.06f * std::log(0.625f * s.extraAttackMs / rt * pr);
        coef.extraGain = std::pow(10.0f, cf.p3 * 0.05f * std::max(0.0f, u - v));
        if (coef.extraBandsFlag) {
            const float x = cf.p3 * std::max(0.0f, u - std::max(v, -6.0f));
            const float a = fromDb(s.extraLevelC + inputs.inLevelOffset + x);
            const float b = fromDb(x + s.extraLevelA);
            const float c = fromDb(x + s.extraLevelB);
            coef.extraLevels[0] = b;
            coef.extraLevels[1] = std::max(1.1f, c / b);
            coef.extraLevels[2] = a;
            coef.extraLevels[3] = std::max(std::pow(0.05f / cf.fsd, std::max(a, b) / std::min(a, b) - 1.0f),
                                           0.1f / cf.fsd);
            coef.extraOptionCopy = s.extraOption;
        }
    }
}

// The attack slow-down level and the knee.
void AgcEngine::kneeAndSlowdown(CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    coef.slowdownAbove = fromDb(s.attackSlowdownAbove);
    cf.k = atMost(fromDb(sub.knee), kKneeFactorMax);
    cf.dc = 1.0f / cf.k;
    kneeFactor = cf.k;
}

// The gain curve and its power table, rebuilt when their inputs change.
void AgcEngine::buildGainCurve(const CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const bool fsq = s.feedbackSquared && !cf.forced;
    const float curveKey[8] = {
        cf.k, cf.r, cf.mx, s.ratioMaxPosition, cf.p4, cf.progressive ? 1.0f : 0.0f, fsq ? 1.0f : 0.0f, cf.fb};
    if (refreshCache(curveCache, curveKey)) {
        float ec = cf.e;
        float eTop0 = cf.eMax;
        if (cf.ratioInf) {
            eTop0 = 1.0f;
            ec = 1.0f;
        }
        const float eTop = cf.top >= kInfiniteRatio ? 1.0f : eTop0;
        const float spanPosition = atLeast(s.ratioMaxPosition, kRatioMaxPositionFloor);
        tables.curveKnots[cf.n] = tables.curveKnots[cf.n + 1] = 1.0f;
        tables.curveExponents[cf.n] = tables.curveExponents[cf.n + 1] = ec;
        for (int32_t i = cf.n - 1; i >= 0; --i) {
            const float xi = static_cast<float>(i) / cf.nf;
            const float xNext = static_cast<float>(i + 1) / cf.nf;
            float ex;
            if (cf.progressive) {
                ex = (1.0f - xi) * eTop + xi * ec;
            } else {
                const float q = engine::clampTo(
                    -lg(atLeast(2.0f * tables.curveKnots[i + 1] - tables.curveKnots[i + 2], 0.01f)) /
                        spanPosition,
                    0.0f, 1.0f);
                ex = (1.0f - q) * ec + q * eTop;
            }
            tables.curveExponents[i] = ex;
            tables.curveKnots[i] = tables.curveKnots[i + 1] * std::pow(xi, ex) * std::pow(xNext, -ex);
        }
        const float lnK = std::log(cf.k);
        for (int32_t j = 0; j < kCurveEntries; ++j) {
            float y = static_cast<float>(j) / cf.nf;
            if (y > cf.k)
                y = 1.0f;
            else if (y > cf.dc)
                y = (std::log(y) / lnK + 1.0f) * (1.0f - cf.dc) / 2.0f + cf.dc;
            const float yn = y * cf.nf;
            const int32_t mi = truncatedIn(yn, 0, cf.n);
            const float f = yn - static_cast<float>(mi);
            float c = (1.0f - f) * tables.curveKnots[mi] + f * tables.curveKnots[mi + 1];
            if (c == 0.0f || std::isnan(c)) c = 1e-4f;
            tables.curveTable[j] = c;
            if (fsq) {
                const float g = cf.fb * tables.curveExponents[std::min(j, cf.n)] + 1.0f;
                const float h = (cf.d4 + 1e-5f - g) / (cf.d4 + 1e-5f - cf.p4);
                tables.curvePowTable[j] = std::pow(c, g * h + (1.0f - h) * cf.d4);
            } else {
                tables.curvePowTable[j] = std::pow(c, cf.p4);
            }
        }
    }
}

// The "Limit speed" ramp, rebuilt when its length or the FFT size changes.
void AgcEngine::buildLimitRamp(const CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const int32_t ramp = rampLength(0.001f * cf.fs * s.limitTimeMs);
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
}

// The copied values and the peak mode.
void AgcEngine::copyModeValues(const SetupModes& m, CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    cf.classInRange = m.modeClass >= 0 && m.modeClass <= 2;
    coef.symmetricRelease = !cf.classInRange ? 0
                                             : ((s.symmetricAgc || s.lowLevelBoostMode) ? !s.legacyMode : 1);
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
        coef.peakPair[0] = 1.0f - 1.0f / atLeast(s.peakMode, kPeakModeFloor);
        coef.peakPair[1] = 1.0f - s.peakMode;
        coef.attackStartFactor = s.attackStartSpeedup;
    } else {
        coef.peakModeFactor = 1.0f;
        coef.peakPair[0] = coef.peakPair[1] = 0.0f;
        coef.attackStartFactor = s.attackStartSpeedup;
    }
}

// The stop, limit and threshold levels.
void AgcEngine::computeLevels(const SetupModes& m, CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    cf.wl = 0.025f * cf.w;
    float stop = atLeast(s.thresholdStop / cf.thrC, 0.1f) * inputs.inAttackScale;
    float lim;
    float lvl;
    if (s.lowLevelBoostMode) {
        lvl = std::exp2(-std::log2(s.boostMaxGain) / atLeast(cf.p3, 0.1f)) * stop;
        lim = 0.1f;
        if (inputs.inExtraOn) {
            const float jump = coef.extraGain * s.jumpProtection;
            stop *= jump;
            lvl *= jump;
        }
    } else {
        float a = std::pow(s.chainGainBase, inputs.inGainExponent) * detectorThreshold(sub);
        if (!s.windowPerBand && !cf.forced) a *= std::pow(10.0f, -cf.wl);
        float sc = 1.0f;
        if (s.symmetricAgc) {
            sc = 0.3838f * inputs.inSymmetricScale;
            a *= sc;
        }
        if (s.variantModifier) cf.thrC = atLeast(cf.thr * detectorScale(sub), kThresholdFloor);
        lim = atLeast(sc * sub.limitLevel / cf.thrC, 0.1f) * inputs.inReleaseScale;
        lvl = atLeast(a / cf.thrC, 0.1f) * inputs.inAttackScale;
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
    if (s.thresholdStop <= 1.25f || cf.forced) stop = 1.25f;
    coef.stopLevel = stop;
    coef.limitLevelRel = lim;
    detect.thresholdLevel = lvl;
    coef.limiterReference = lvl;
    coef.chainGain = coef.thresholdGain;
    coef.limitLevelAbs = inputs.inReleaseScale * sub.limitLevel;
    if (s.limitType == 2 && sub.limitBeforeCompress) {
        coef.limitLevelAbs = inputs.inReleaseScale * sub.limitLevel /
                             (cf.progressive ? tables.curveExponents[std::min(32, cf.n)] : cf.p3);
        if (!s.feedbackSquared) coef.limitLevelAbs /= 1.0f - 0.5f * sub.feedback;
    }
}

// The attack and release speed limits.
void AgcEngine::computeSpeedLimits(const SetupModes& m, const CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const float sp = 0.05f * s.maxAttackSpeed;
    const float c10 = std::pow(10.0f, sp) - 1.0f;
    const float c100 = std::pow(100.0f, sp) - 1.0f;
    const float base = m.rmsFamily ? 100.0f : 10.0f;
    const bool legacySymmetric = (s.lowLevelBoostMode || s.symmetricAgc) && s.legacyMode;
    const bool plainRule = !cf.classInRange || legacySymmetric;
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
}

// The gate's freeze level and range.
void AgcEngine::computeGate(CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    cf.gl = s.symmetricAgc ? symmetricGateLevel(sub) : sub.gateLevel;
    cf.gf = s.symmetricAgc ? symmetricGateFreeze(s) : s.gateFreeze;
    cf.gateOn = cf.gl > 0.3f;
    kernel.gateAnyOn = (cf.gf > 0.3f || cf.gateOn) ? 1 : 0;
    if (inputs.inGateOff1 || inputs.inGateOff2) {
        coef.gateFreezeLevel = 0.0f;
        coef.gateRangeInv = 1.0f;
    } else if (!s.symmetricAgc || s.variantModifier) {
        coef.gateFreezeLevel = cf.gf;
        coef.gateRangeInv = 1.0f / atLeast(cf.gl - cf.gf, 1.0f);
    } else {
        const float scale = detectorScale(sub);
        coef.gateFreezeLevel = cf.gf * scale;
        coef.gateRangeInv = 1.0f / atLeast(cf.gl * scale - cf.gf * scale, 1.0f);
    }
}

// The share of exponential release, held in its rows' range (any value but 0, and NaN, turns it on),
// and the initial gain.
void AgcEngine::releaseShareAndInitialGain(const SetupModes& m, CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    cf.expOn = s.exponentialRelease != 0.0f && !std::isnan(s.exponentialRelease);
    cf.expShare = cf.expOn ? heldInRowOf<kMultibandBandEngineRows, &AgcEngineSettings::exponentialRelease>(s)
                           : 0.0f;
    // A symmetrical cell runs for type 9 with the symmetrical release and for type 10.
    cf.symmetricCell = (m.mode == 9 && coef.symmetricRelease) || m.mode == 10;
    coef.releaseLinearShare = 1.0f - cf.expShare;
    coef.releaseCompFactor = s.releaseCompensation <= kReleaseCompTop
                                 ? std::max(0.0f, kReleaseCompScale * s.releaseCompensation)
                                 : kReleaseCompFactorMax;
    if (s.symmetricAgc && gainInitPending) {
        gainInitPending = 0;
        const float start = std::sqrt(atLeast(s.initialGainLevel, kInitialGainFloor)) * detect.thresholdLevel;
        for (auto& band : bandState.gainState) band[0] = band[1] = start;
    }
}

// The dynamic speed and the band counts.
void AgcEngine::countBands(CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    coef.dynamicSpeedOn =
        (!cf.forced && s.maxDynamicAdjust > 1.001f && (s.maxSpeedup > 0.0f || s.maxSlowdown > 0.0f)) ? 1 : 0;
    cf.count = 1;
    cf.step = 0.25f;
    cf.centre = 0;
    if (coef.dynamicSpeedOn) {
        const bool coarse = decimator.decimated ? inputs.decimationLevel > 2 : inputs.decimationLevel > 0;
        cf.step = coarse ? 0.5f : 0.25f;
        cf.count = coarse ? 3 : 5;
        cf.centre = coarse ? 1 : 2;
    }
    coef.bandCount = cf.count;
    coef.extraBands = 2 * coef.extraBandsFlag;
    cf.total = coef.bandCount + coef.extraBands;
    if (cf.total != bandTotalCache) {
        bandTotalCache = cf.total;
        for (auto& band : bandState.gainState) {
            band[0] = bandState.gainState[0][0];
            band[1] = bandState.gainState[0][1];
        }
    }
}

// The gate drift.
void AgcEngine::computeGateDrift(CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const float wd = cf.invMax <= 0.999f ? 1.0f / cf.eMax : 999.99994f;
    coef.gateDriftMaxStep = (std::pow(10.0f, 0.05f * s.gateDriftMaxRate / cf.fsd) - 1.0f) * wd;
    coef.gateDriftSpeed = s.gateDriftRate / cf.fsd * wd;
    coef.gateRatesActive = (coef.gateDriftMaxStep > 0.0f && coef.gateDriftSpeed > 0.0f) ? 1 : 0;
    coef.gateDriftRampRise = 1.0f / (atLeast(s.gateDriftRampTime, kGateDriftRampFloor) * cf.fsd);
    cf.dl = wd / atLeast(s.gateDriftLevel, kGateDriftLevelFloor);
    if (s.feedbackSquared) cf.dl = std::sqrt(cf.dl);
}

// Every band's coefficients.
void AgcEngine::computeBandCoefficients(const SetupModes& m, CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    cf.preAttack = atLeast(s.preAgcAttackSpeedup, kSpeedupFloor);
    cf.preRelease = atLeast(s.preAgcReleaseSpeedup, kSpeedupFloor);
    cf.plainAttack = attackTrimOf(sub) * sub.attackMs / cf.preAttack * 0.25f * cf.p4;
    cf.plainRelease = releaseTrimOf(sub) * sub.releaseMs /
                      (cf.preRelease * atLeast(releaseDivisorOf(sub), 0.01f));
    cf.extraAttack = 0.25f * s.extraAttackMs * cf.p4;
    for (int32_t t = 0; t < std::min(cf.total, kBands); ++t) {
        BandTerms bt;
        bandTimes(t, cf, bt);
        bandWindowAndRelease(t, m, cf, bt);
        bandShapeFactors(t, m, bt);
        bandHold(t, m, cf, bt);
        bandRates(t, m, cf, bt);
    }
}

// A band's attack and release times, level and window: the speed variants, then the extra bands.
void AgcEngine::bandTimes(int32_t t, const CoefficientTerms& cf, BandTerms& bt)
{
    const AgcEngineSettings& s = *settings;
    bt.lvlT = detect.thresholdLevel;
    bt.ct = cf.wl;
    if (t < cf.count && coef.dynamicSpeedOn) {
        const float g = static_cast<float>(t - cf.centre) * 2.0f * cf.step;
        const float mAdjust = s.maxDynamicAdjust - 1.0f;
        float f;
        if (g < 0.0f) {
            f = std::pow(mAdjust * s.maxSlowdown + 1.0f, -g);
            bt.lvlT = detect.thresholdLevel * std::pow(10.0f, -g * 0.05f * s.reduceSlowMoves);
        } else {
            f = std::pow(mAdjust * s.maxSpeedup + 1.0f, -g);
            bt.lvlT = detect.thresholdLevel *
                      (g > 0.0f ? std::pow(10.0f, 0.05f * s.reduceFastMoves * g) : 1.0f);
        }
        bt.ad = cf.plainAttack * f;
        bt.rd = cf.plainRelease * f;
        bt.ct = s.windowPerBand ? f * cf.wl : cf.wl;
    } else {
        const int32_t x = t + 1 - cf.count;
        bt.ad = cf.plainAttack;
        bt.rd = cf.plainRelease;
        if ((x == 0 && inputs.inExtraOn) || x == 2) {
            bt.ad = cf.extraAttack;
            bt.rd = s.extraReleaseMs;
        } else if (x == 1) {
            bt.ad = cf.extraAttack;
            if (inputs.inExtraOn) bt.rd = s.extraReleaseMs;
        }
    }
}

// A band's window, levels, relative release and release rate.
void AgcEngine::bandWindowAndRelease(int32_t t, const SetupModes& m, const CoefficientTerms& cf,
                                     BandTerms& bt)
{
    const AgcEngineSettings& s = *settings;
    const float q = std::pow(10.0f, bt.ct);
    bandCoef.windowRatio[t] = q < 1.001f ? 1.0f : q;
    bandCoef.windowRatioInv[t] = q < 1.001f ? 1.0f : 1.0f / q;

    // Levels.
    bandCoef.gateDriftScale[t] = cf.progressive ? 4.0f * bt.lvlT * std::pow(0.5f * cf.dl, 1.225f)
                                                : cf.dl * bt.lvlT;
    coef.lastBandLevel = bt.lvlT;
    bandCoef.bandThreshold[t] = cf.dc * bt.lvlT;
    bandCoef.thresholdTimesN[t] = cf.nf * bt.lvlT;
    bandCoef.thresholdScaled[t] = bt.lvlT * s.attackRateScale;
    bandCoef.kneeStartSq[t] = (cf.dc * bt.lvlT) * (cf.dc * bt.lvlT);
    coef.kneeSpan = cf.k * cf.nf;

    // Relative release.
    bt.a4 = 0.4f * bt.rd * cf.p4;
    const float gE = 36.0f / cf.fsd;
    float gF = 0.25f * gE;
    float cO;
    if (s.feedbackSquared && s.fixSymmetry) {
        cO = 4.0f * lg(atLeast(s.relativeReleaseDistance, kReleaseDistanceFloor)) / bt.a4;
    } else {
        cO = lg(atLeast(s.relativeReleaseDistance, kReleaseDistanceFloor)) / bt.a4;
        if (!s.feedbackSquared) gF = gE;
    }
    bandCoef.relativeReleaseCoef[t] = std::pow(10.0f, cO * gF) - 1.0f;

    // Release rate.
    const float b3 = std::pow(10.0f, 300.0f / (bt.a4 * atLeast(cf.fsd, 1.0f)));
    bt.slowR = !(b3 <= 1.999f);
    bandCoef.releaseRate[t] = bt.slowR ? 0.999f : b3 - 1.0f;
    bt.gK = bt.rd * cf.p4 <= 250.00002f ? 0.1f * std::sqrt(bt.a4) : 1.0f;
    bt.b3p = bt.slowR ? 0.0009999871f : 2.0f - b3;
    bandCoef.gateCoef[t] = (m.rmsSizeZero || !s.gateSpeedFollowsRms) ? std::pow(bt.b3p, s.gateSpeed) : 0.0f;
}

// A band's attack and release shape factors.
void AgcEngine::bandShapeFactors(int32_t t, const SetupModes& m, BandTerms& bt)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    const float dU = bt.a4 * bt.ad <= 90000.01f ? 0.0033333334f * std::sqrt(bt.a4 * bt.ad) : 1.0f;
    float da = 1.0f;
    bt.eI = 1.0f;
    if (s.autoFixAttackShape) {
        da = 10.0f * std::sqrt(atLeast(bt.ad, 0.001f) / atLeast(bt.a4, 0.001f));
        bt.eI = (std::max(1.0f, da) - 1.0f) * dU + 1.0f;
    }
    if (m.symDetect && s.feedbackSquared)
        bt.eI = std::max(bt.eI, std::pow(10.0f, 4.7202992f / std::log(12.5f * sub.attackMs)));
    bt.total2 = 0.0f;
    float cm = 1.0f;
    if (s.autoFixReleaseShape) {
        bt.total2 = (std::max(1.0f, 100.0f / da) - 1.0f) * dU;
        if (decimator.decimated) bt.total2 *= std::sqrt(static_cast<float>(decimator.decimation));
        if (m.symDetect || m.rmsFamily) {
            float cQ = 0.0f;
            const float gN = (40.0f - bt.rd) * 0.1f - 3.0f;
            if (bt.rd > 40.0f)
                cQ = 0.0f;
            else if (bt.rd > 10.0f)
                cQ = (40.0f / bt.rd - 1.0f) * 2.0f;
            else if (bt.rd >= 1.0f)
                cQ = (40.0f / bt.rd - 1.0f) * 2.0f / (2.0f * gN + 1.0f);
            else if (bt.rd < 1.0f)
                cQ = 78.0f / (2.0f * gN + 1.0f);
            cm = 2.0f + bt.total2 + cQ;
            bt.total2 = cm - 1.0f;
        } else {
            cm = bt.total2 + 1.0f;
        }
    }
    if (t == 0 && s.shapeDisplay != nullptr) {
        publishField(s.shapeDisplay->attack, bt.eI);
        publishField(s.shapeDisplay->release, cm);
    }
}

// A band's release hold.
void AgcEngine::bandHold(int32_t t, const SetupModes& m, const CoefficientTerms& cf, BandTerms& bt)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    bandCoef.holdCoef[t] = 1.0f;
    bandCoef.releaseWeightRise[t] = 1.0f;
    const float tR = s.gateFloorRiseTime;
    const float tM = std::max(0.1f * tR, s.gateFloorRiseMin);
    coef.gateFloorReset = -tR / atLeast(tM, 0.001f * tR);
    coef.gateFloorRise = tR < 10.0f ? 1.0f / (cf.fsd * tM) : 0.0f;
    bt.dT = 1.0f;
    // The symmetric variant (the AGC's bands) holds its release only with
    // "Release hold enabled"; the others whenever a hold speed is set.
    const bool ownHold = !(s.symmetricAgc && !s.slotSpeedTrim);
    if (ownHold || s.releaseHoldOn) {
        if (s.releaseHoldMs > 0.0f) {
            float hq = 0.26666668f * sub.releaseMs + 0.083333336f * sub.attackMs;
            const float hr = 1.3f * hq;
            hq = std::min(
                1.0f,
                0.35f * hq / (s.releaseHoldMs > hr ? hr * std::sqrt(s.releaseHoldMs / hr) : s.releaseHoldMs));
            bandCoef.holdCoef[t] = hq * hq;
            const float hs = 999.99994f / (cf.fsd * s.releaseHoldMs);
            bandCoef.releaseWeightRise[t] = m.rmsFamily ? hs / 3.0f : 0.5f * hs;
        }
        if (ownHold) bt.dT = s.slotSpeedTrim ? 0.75f : 1.0f;
    }
}

// A band's shaped rates, decays, release tables, release compensation and level factor.
void AgcEngine::bandRates(int32_t t, const SetupModes& m, const CoefficientTerms& cf, BandTerms& bt)
{
    const AgcEngineSettings& s = *settings;
    float gV = ((bt.eI * s.attackShape * bt.dT - 1.0f) *
                    (bt.ad <= 100.00001f ? 0.1f * std::sqrt(bt.ad) : 1.0f) +
                1.0f) *
               2.5f;
    float gW = (((bt.total2 * decimator.decimationScale + 1.0f) * s.releaseShape * bt.dT - 1.0f) * bt.gK +
                1.0f) *
               2.5f;
    if (m.rmsFamily) gW *= gW;
    const float bigX = std::pow(10.0f, 300.0f / (bt.ad * atLeast(cf.fsd, 1.0f)));
    bandCoef.attackRate[t] = bigX <= 1.999f ? bigX - 1.0f : 0.999f;
    const float aq = (bt.slowR ? 0.99800104f : bandCoef.releaseRate[t] * bandCoef.releaseRate[t]) * gW;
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

    // Shaped rates and decays.
    bandCoef.attackRateShaped[t] = bandCoef.attackRate[t] * gV;
    bandCoef.attackRateShapedInv[t] = 1.0f / bandCoef.attackRateShaped[t];
    bandCoef.attackDecay[t] = s.slotDecayOn ? std::pow(1.0f - bandCoef.attackRate[t], gV) : 0.0f;
    bandCoef.expReleaseLevel[t] = bt.lvlT * cf.expShare;
    bandCoef.releaseRateShaped[t] = bandCoef.releaseRate[t] * gW;
    bandCoef.releaseDecay[t] = std::pow(bt.b3p, gW);

    // Exponential release: the release momentum by level ratio.
    if (cf.expOn && !sameBits(decayTableKey[t], bandCoef.releaseDecay[t])) {
        decayTableKey[t] = bandCoef.releaseDecay[t];
        for (int32_t i = 0; i < kDecayTableSize; ++i)
            tables.expReleaseTable[t][i] = std::pow(bt.b3p, static_cast<float>(i) * gW);
    }

    // Step row of the symmetrical cells.
    if (cf.symmetricCell) {
        const float key[6] = {s.exponentialRelease,     bandCoef.attackDecay[t],
                              bandCoef.releaseDecay[t], bandCoef.relativeReleaseCoef[t],
                              bandCoef.releaseRate[t],  bandCoef.releaseRateShaped[t]};
        if (refreshCache(releaseTableKey[t], key)) {
            buildStepRow(tables.bandReleaseTable[t], cf.expOn, bandCoef.attackDecay[t],
                         bandCoef.releaseDecay[t]);
            bandReleaseRows[t] = tables.bandReleaseTable[t];
        }
    }

    // Release compensation.
    const float g6 = engine::clampTo((13.0f * s.releaseCompensation / atLeast(bt.rd, 1.0f) - 0.6f) * 2.5f,
                                     0.0f, 50.0f);
    bandCoef.releaseCompCoef[t] =
        std::sqrt(bandCoef.releaseRate[t]) /
        (10.0f * g6 * std::sqrt(std::max(0.0f, s.releaseCompensation - 1.0f) * 0.05f * g6 + 1.0f) + 1.0f);
    bandCoef.bandReleaseRatio[t] = bandCoef.relativeReleaseCoef[t] /
                                   (bandCoef.releaseRate[t] * bandCoef.releaseRateShaped[t]);

    // Level factor.
    bandCoef.bandLevelFactors[t] = 1.0f;
}

// The limiter table, rebuilt when its inputs change.
void AgcEngine::buildLimiterTable(const SetupModes& m, const CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    if (s.limitType == 2 && m.rmsWindowOn && m.rmsSize > 0) {
        const float fbL = s.feedbackSquared ? 0.0f : sub.feedback;
        const float qE = cf.progressive ? tables.curveExponents[std::min(32, cf.n)] : cf.p3;
        const float limitKey[3] = {cf.r, cf.top, fbL};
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
}

// The adaptive loop's quiet release: while the band's sudden drop
// protection is on, its release speeds up as the gained level falls from
// "Start speedup below" to "Maximum speedup below", where it reaches the
// band's "Adaptive - Sudden drop speedup" (held by its row of the AGC's
// band table); off, the release keeps its speed. Read at every block, so that a change acts at the next
// block.
void AgcEngine::quietReleaseValues()
{
    const AgcEngineSettings& s = *settings;
    KernelBlock& kb = kernel;
    const float low = readField(s.suddenDropThresholdEnd);
    kb.lowLevelLow = low;
    kb.lowLevelHigh = std::max(readField(s.suddenDropThreshold), low + 1e-5f);
    kb.lowLevelBoost = readField(s.suddenDropOn)
                           ? readInRowOf<kAgcAdaptiveDropSpeedupRow, &AgcEngineSettings::adaptiveDropSpeedup>(
                                 s)
                           : 1.0f;
}

// The values of the adaptive loops.
void AgcEngine::adaptiveLoopValues(const CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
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
        kb.dynGateFreezeLevel = kGateOffLevel;
        kb.dynGateSlowLevel = std::max(s.dynGateSlowdown, kGateOffLevel);
    }
    kb.gateOn = cf.gateOn ? 1 : 0;
    const float kq = cf.k / 32768.0f;
    kb.gateLow = cf.gateOn ? cf.gf * kq : kGateOffLevel;
    kb.gateHigh = std::max(kq * cf.gl, cf.gateOn ? cf.gf * kq + 1e-5f : kGateOffLevel);
    quietReleaseValues();
    kb.gateDriftTarget = s.gateDriftLevel / cf.k;
    kb.vavazadoruvoOn = s.vavazadoruvoOffset < 1024.0f ? 1 : 0;
    kb.vavazadoruvoOffset = kb.vavazadoruvoOn ? s.vavazadoruvoOffset : 1.024e9f;
    kb.vavazadoruvoOffsetSq = kb.vavazadoruvoOffset * kb.vavazadoruvoOffset;
    kb.vavazadoruvoAttackBase = sub.attackMs * attackTrimOf(sub) * 0.25f / cf.preAttack;
    kb.vavazadoruvoAttack = std::max(1.0f, kb.vavazadoruvoAttackBase /
                                               (kb.vavazadoruvoOffsetSq * s.vavazadoruvoSpeed));
    const float tc = 256000.0f / (2.0f * atLeast(s.transitionTime, kTransitionTimeFloor) * cf.fs);
    kb.transitionRate = tc;
    kb.fastNewSongMix = s.respondFaster;
    kb.exponentialRelease = s.exponentialRelease;
    kb.progressiveRelease = s.progressiveRelease;
    kb.denseBoostSq = s.denseBoost * s.denseBoost;
    kb.levelAdjustCoef = 1.0f - std::pow(1.0f - 0.0001f * s.levelAdjustSpeed, cf.speedScale);
    const float rates[4] = {0.0008f, 0.0004f, 0.0002f, 0.0001f};
    for (int32_t i = 0; i < 4; ++i)
        kb.transitionAvgCoef[i] = 1.0f - std::pow(1.0f - rates[i] * tc, cf.speedScale);
    kb.steadinessRise = cf.tinyStep;
    kb.slowDecay = 0.9841197f;
    kb.dipRise = 1.001f;
    kb.dipAvgCoef = 0.01f;
    kb.ratioDecay = 0.9999f;
    kb.ratioAvgCoef = 0.00003f;
    const float centreSpeed = heldInRowOf<kMultibandBandEngineRows, &AgcEngineSettings::windowCenterSpeed>(s);
    kb.windowCenterBase = centreSpeed;
    kb.windowCenterCut = static_cast<float>(std::sqrt(0.5 - static_cast<double>(centreSpeed)) *
                                            0.8485281856632771);
}

// The stop position of the threshold on the gain curve.
void AgcEngine::thresholdStopPosition(const CoefficientTerms& cf)
{
    const AgcEngineSettings& s = *settings;
    KernelBlock& kb = kernel;
    kb.thresholdStopPos = 0.0f;
    if (s.thresholdStop > 1.25f) {
        float v = s.thresholdStop * 7.68805e-6f;
        if (cf.forced) v = std::min(v, 1.0f);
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
                    (static_cast<float>(found - 1) * (1.0f - phi) + static_cast<float>(found) * phi) / cf.nf;
            } else {
                kb.thresholdStopPos = static_cast<float>(found) / cf.nf;
            }
        } else {
            kb.thresholdStopPos = v;
        }
    }
}

}  // namespace velorin
