#include "modules/fftdynamics/OldMultiband.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "dsp/FrameWeights.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/SseMath.h"
#include "framework/base/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

using LoopState = OldMultiband::LoopState;
constexpr int32_t kBands = OldMultiband::kBands;
constexpr float kClipOff = 20.0f;  // a clip position of 20 or more switches the band's clipping off

// Detection coefficients of bands 2..10: the band and its neighbours.
constexpr float kDetection[kBands + 1] = {0.0f,        0.21857925f, 0.21857925f, 0.21857925f,
                                          0.21857925f, 0.2384501f,  0.25832093f, 0.27819178f,
                                          0.31793347f, 0.35767514f, 0.39741683f};

// The factory centres of bands 1..6, which the order-9 layout recognises.
constexpr float kFactoryCentre[7] = {0.0f, 43.06640625f, 86.1328125f, 172.265625f, 344.53125f, 689.0625f,
                                     1378.125f};

// A restored state: every value through restoredValue, neutral 1 (0 for
// the steepness increments).
void restoreState(LoopState& to, const LoopState& from)
{
    auto copy = [](float* d, const float* s, size_t n, float neutral) {
        for (size_t i = 0; i < n; ++i)
            d[i] = restoredValue(s[i], neutral);
    };
    constexpr size_t kPair = sizeof(to.gain) / sizeof(float);
    constexpr size_t kOne = sizeof(to.peak) / sizeof(float);
    copy(&to.gain[0][0], &from.gain[0][0], kPair, 1.0f);
    copy(&to.ramp[0][0], &from.ramp[0][0], kPair, 1.0f);
    copy(&to.smoothed[0][0], &from.smoothed[0][0], kPair, 1.0f);
    copy(&to.stepFactor[0][0], &from.stepFactor[0][0], kPair, 1.0f);
    copy(&to.stepIncrement[0][0], &from.stepIncrement[0][0], kPair, 0.0f);
    copy(&to.upperForward[0][0], &from.upperForward[0][0], kPair, 1.0f);
    copy(&to.lowerForward[0][0], &from.lowerForward[0][0], kPair, 1.0f);
    copy(&to.upperBackward[0][0], &from.upperBackward[0][0], kPair, 1.0f);
    copy(&to.lowerBackward[0][0], &from.lowerBackward[0][0], kPair, 1.0f);
    copy(to.peak, from.peak, kOne, 1.0f);
    copy(to.gainMid, from.gainMid, kOne, 1.0f);
    copy(to.gainSide, from.gainSide, kOne, 1.0f);
    copy(to.rampMid, from.rampMid, kOne, 1.0f);
    copy(to.rampSide, from.rampSide, kOne, 1.0f);
    to.steepnessCounter = from.steepnessCounter;
}

void fillState(LoopState& s, float v)
{
    float* p = &s.gain[0][0];
    const size_t floats = offsetof(LoopState, steepnessCounter) / sizeof(float);
    std::fill(p, p + floats, v);
}

// The steepness target 2 / ((1 / upper + 1 / lower) x s): 1 where it would
// not be a number.
float steepnessTarget(float upper, float lower, float s)
{
    const float d = (1.0f / upper + 1.0f / lower) * s;
    const float t = 2.0f / d;
    return std::isfinite(t) ? t : 1.0f;
}

// One limiter step of gain g and ramp r against the limit with attack a and
// decay d on the level e (already multiplied by g).
inline void limitStep(float& g, float& r, float e, float limit, float a, float d)
{
    if (e > limit) {
        g = g * ((1.0f - d) + d * limit * approxRcp(e));
        r = 0.0f;
    }
    r = std::min(r + 4.0f * a, 1.0f);
    g = (1.0f - r * a) * g + r * a;
}

}  // namespace

OldMultiband::OldMultiband(const OldMultibandSettings* multibandSettings) : settings(multibandSettings)
{
    setFftOrder(11);
    blockLength = 2048;
    latency = 0;
    sampleRate = 0.0f;
    lastRate = -1.0f;
    lastFlat = 0;
    for (float& g : lastGain)
        g = -1.0f;
    fillState(running, 10000.0f);
    fillState(committed, 10000.0f);
    OldMultiband::reset();
    hasRun = 0;
}

void OldMultiband::reset()
{
    DspModule::reset();
    std::memset(current, 0, sizeof current);
    std::memset(overlapped, 0, sizeof overlapped);
    for (LoopState* s : {&running, &committed}) {
        for (int32_t b = 0; b < kSlots; ++b) {
            for (int32_t ch = 0; ch < 2; ++ch) {
                s->gain[b][ch] = std::min(s->gain[b][ch], 1.0f);
                s->ramp[b][ch] = s->stepFactor[b][ch] = 1.0f;
                s->smoothed[b][ch] = 1.0f;
                s->stepIncrement[b][ch] = 0.0f;
                s->upperForward[b][ch] = s->lowerForward[b][ch] = 1.0f;
                s->upperBackward[b][ch] = s->lowerBackward[b][ch] = 1.0f;
            }
            s->peak[b] = s->gainMid[b] = s->gainSide[b] = s->rampMid[b] = s->rampSide[b] = 1.0f;
        }
        s->steepnessCounter = -1;
    }
    std::memcpy(committed.gain, running.gain, sizeof running.gain);
    for (float& f : lastCentre)
        f = -1.0f;
    for (int32_t b = 0; b < kSlots; ++b) {
        clipCount[b] = 0;
        for (int32_t ch = 0; ch < 2; ++ch) {
            clipMax[b][ch] = clipMaxShown[b][ch] = 0.0f;
            clipShownReset[b][ch] = 1;
        }
    }
    std::memset(histogram, 0, sizeof histogram);
    blocksRecorded = 0;
    stereoMeter.reset();
}

void OldMultiband::rebuildTables(const OldMultibandSettings& s, const float* gains)
{
    const int32_t h = halfSize;
    if (!(sampleRate > 0.0f)) {
        for (int32_t k = 1; k <= kBands; ++k)
            shapes[k].edges = shapes[k].rounded = BandEdges{};
        std::fill(std::begin(normalisation), std::end(normalisation), 0.0f);
        return;
    }
    const double fs = sampleRate;
    auto bin = [&](double hz) {
        const double v = std::clamp(hz * fftSize / fs, -1.0, static_cast<double>(h + 1));
        return static_cast<int32_t>(v);
    };
    double f[kBands + 2];
    f[0] = 0.0;
    for (int32_t k = 1; k <= kBands; ++k)
        f[k] = s.centreFrequency[k];
    f[kBands + 1] = fs / 2.0;
    int32_t lo[kBands + 2] = {};
    int32_t hi[kBands + 2] = {};
    for (int32_t k = 1; k <= kBands; ++k) {
        lo[k] = bin(f[k] + 0.2 * (f[k - 1] - f[k]));
        hi[k] = bin(f[k] + 0.1 * (f[k + 1] - f[k]));
    }
    bool factory = fftOrder == 9;
    for (int32_t k = 3; k <= 6 && factory; ++k)
        factory = s.centreFrequency[k] == kFactoryCentre[k];
    if (factory) {
        hi[3] = bin(f[3] + 0.1 * (250.0 - f[3]));
        lo[4] = bin(250.0 + 0.2 * (f[3] - 250.0));
        hi[4] = bin(285.0);
        lo[5] = bin(530.0);
        hi[5] = bin(600.0 + 0.1 * (f[6] - 600.0));
        lo[6] = bin(f[6] + 0.2 * (600.0 - f[6]));
    }
    for (int32_t k = 1; k <= kBands; ++k) {
        BandEdges e;
        e.riseStart = k == 1 ? 0 : hi[k - 1];
        e.riseEnd = k == 1 ? 0 : lo[k];
        e.fallStart = k == kBands ? h + 1 : hi[k];
        e.fallEnd = k == kBands ? h + 1 : lo[k + 1];
        setBandEdges(shapes[k], e);
        buildBandCurves(shapes[k], gains[k], s.flatResponse != 0, h + 7);
    }
    const float blockFactor = std::pow(static_cast<float>(fftSize) / 512.0f, 0.25f);
    for (int32_t j = 0; j < kBands - 1; ++j) {
        const float width = static_cast<float>(lo[j + 2] - hi[j + 1]);
        normalisation[j] = std::pow(width + 1.0f, 0.70710677f) * (j == 0 ? 1.0f : blockFactor);
    }
    normalisation[kBands - 1] = 2.0f * normalisation[kBands - 2];
}

void OldMultiband::updateLimits(const OldMultibandSettings& s)
{
    if (!s.steepnessProtection) {
        for (int32_t b = 0; b < kSlots; ++b)
            running.stepFactor[b][0] = running.stepFactor[b][1] = committed.stepFactor[b][0] =
                committed.stepFactor[b][1] = 1.0f;
    }
    limitSum = 0.0f;
    for (int32_t k = 1; k <= kBands; ++k) {
        limits[k] = s.maxVolume[k];
        if (s.equalizerEnabled && s.equalizeAfter)
            limits[k] = s.maxVolume[k] * s.equalizerPosition[k];
        limitSum += limits[k];
    }
    for (int32_t j = 0; j < kBands; ++j)
        slopeFactor[j] = 1.0f / (normalisation[j] * s.maxSteepness + 1.0f);
    if (fftOrder == 9 && s.centreFrequency[1] < 60.0f) {
        bool factory = true;
        for (int32_t k = 2; k <= 5; ++k)
            factory = factory && s.centreFrequency[k] == kFactoryCentre[k];
        if (factory) {
            limits[1] = limits[2] * 0.5f * 0.21857925f;
            limits[2] *= 0.5f;
            limits[3] *= 1.15f;
            limits[4] *= 1.175f;
        }
    }
}

void OldMultiband::process(const FftWorkMemory& work, const AnalysisTableSpec& layout, float* block,
                           bool difference)
{
    attachWorkMemory(work);
    const BlockFraming f = blockFramingOf(layout, kSplitMaxOrder, true);
    if (f.length <= 0 || !fftWorkBuffer || !block || !settings)
        return;
    sampleRate = f.sampleRate;
    if (f.fftOrder != fftOrder) {
        setFftOrder(f.fftOrder);
        lastRate = -1.0f;
    }
    OldMultibandSettings s;
    readSettingsBlock(*settings, s, kOldMultibandFields);

    float gains[kBands + 1] = {};
    bool rebuild = sampleRate != lastRate || s.flatResponse != lastFlat;
    for (int32_t k = 1; k <= kBands; ++k) {
        gains[k] = s.equalizerEnabled ? s.equalizerPosition[k] : 1.0f;
        if (gains[k] != lastGain[k] || s.centreFrequency[k] != lastCentre[k])
            rebuild = true;
        lastGain[k] = gains[k];
        lastCentre[k] = s.centreFrequency[k];
    }
    lastRate = sampleRate;
    lastFlat = s.flatResponse;
    if (rebuild)
        rebuildTables(s, gains);
    updateLimits(s);

    const FkFftSpec32* spec = fftSpec(fftOrder);
    fkFftFwdRToCCS32(block, frameA, spec, fftWorkBuffer);
    fkFftFwdRToCCS32(block + kStride, frameB, spec, fftWorkBuffer);
    int32_t lowpassEnd = halfSize;
    if (s.lowpassEnabled)
        lowpassEnd = spectralLowPass(frameA, frameB, fftSize, sampleRate, s.lowpassFrequency, halfSize,
                                     halfSize - 1);
    for (int32_t k = 1; k <= kBands; ++k) {
        clipCount[k] = 0;
        splitBand(shapes[k], halfSize + 1, frameA, frameB, workA, workB, fftOrder, fftWorkBuffer, current[k]);
        overlapAddBand(overlapped[k], current[k], f.weights.input, fftSize, f.overlap, f.heavy);
    }
    gainLoop(s, f);
    synthesise(s, block, difference, lowpassEnd);
    hasRun = 1;
}

void OldMultiband::gainLoop(const OldMultibandSettings& s, const BlockFraming& f)
{
    LoopState& st = running;
    restoreState(st, committed);
    const int32_t n = fftSize;
    const int32_t c = f.overlap;
    const int32_t commitAt = std::min(n - c, n - 1);
    const float* out = f.weights.output;
    const float* in = f.weights.input;
    const float* det = f.weights.detection;
    const bool lock = s.lockBands12 > 0.0f;
    const float lambda = s.lockBands12 * 0.5f;
    const bool softLimit = s.totalSoftLimit < 0.991f;
    const float totalLimit = limitSum * s.totalSoftLimit;
    const float strength = std::max(s.stereoStrength, 0.001f);
    const bool boost = s.midSide != 0;
    const bool voice = s.voiceProtection > 1.05f;
    const bool steepness = s.steepnessProtection != 0;
    float levelSum = 0.0f, sideSum = 0.0f, boostedSum = 0.0f;
    int32_t counted = 0;

    for (int32_t i = 0; i < n; ++i) {
        const bool head = i < c;
        const float w = head ? 1.0f : out[i];
        const float wd = head ? 1.0f : det[i];

        if (steepness) {
            if (++st.steepnessCounter >= 16) {
                st.steepnessCounter = 0;
                for (int32_t ch = 0; ch < 2; ++ch) {
                    float sb[kSlots];
                    for (int32_t b = 1; b <= kBands; ++b)
                        sb[b] = st.smoothed[b][ch] * (s.equalizerEnabled ? s.equalizerPosition[b] : 1.0f);
                    auto r = [&](int32_t b) { return slopeFactor[b - 1]; };
                    auto rr = [&](int32_t b) { return 1.0f / slopeFactor[b - 1]; };
                    float* A = &st.upperForward[0][0];
                    float* B = &st.lowerForward[0][0];
                    float* C = &st.upperBackward[0][0];
                    float* D = &st.lowerBackward[0][0];
                    auto at = [ch](float* arr, int32_t b) -> float& { return arr[2 * b + ch]; };
                    float target[kSlots] = {};
                    at(A, 1) = at(B, 1) = sb[1];
                    at(C, kBands) = at(D, kBands) = sb[kBands];
                    at(C, 1) = std::min(sb[1], at(C, 2) * rr(1));
                    at(D, 1) = std::max(sb[1], at(D, 2) * r(1));
                    target[1] = steepnessTarget(at(C, 1), at(D, 1), sb[1]);
                    for (int32_t b = 2; b < kBands; ++b) {
                        at(A, b) = std::min(sb[b], at(A, b - 1) * rr(b));
                        at(B, b) = std::max(sb[b], at(B, b - 1) * r(b));
                        at(C, b) = std::min(sb[b], at(C, b + 1) * rr(b));
                        at(D, b) = std::max(sb[b], at(D, b + 1) * r(b));
                        target[b] = steepnessTarget(std::min(at(A, b), at(C, b)), std::max(at(B, b), at(D, b)), sb[b]);
                    }
                    at(A, kBands) = std::min(sb[kBands], at(A, kBands - 1) * rr(kBands));
                    at(B, kBands) = std::max(sb[kBands], at(B, kBands - 1) * r(kBands));
                    target[kBands] = steepnessTarget(at(A, kBands), at(B, kBands), sb[kBands]);
                    for (int32_t b = 1; b <= kBands; ++b)
                        st.stepIncrement[b][ch] = (target[b] - st.stepFactor[b][ch]) * 0.0625f;
                }
            }
            for (int32_t b = 1; b <= kBands; ++b) {
                st.stepFactor[b][0] += st.stepIncrement[b][0];
                st.stepFactor[b][1] += st.stepIncrement[b][1];
            }
        }

        // Voice protection ceilings from the gains of the last sample; a
        // neighbour outside bands 1..10 counts with the band's own gain.
        float ceiling[kSlots][2] = {};
        if (voice) {
            for (int32_t b = s.voiceFirstBand; b <= s.voiceLastBand; ++b) {
                for (int32_t ch = 0; ch < 2; ++ch) {
                    auto g = [&](int32_t k) { return k >= 1 && k <= kBands ? st.gain[k][ch] : st.gain[b][ch]; };
                    ceiling[b][ch] =
                        std::max(std::min(std::min(g(b - 2), g(b + 2)), std::max(g(b - 1), g(b + 1))), g(b));
                }
            }
        }
        float locked[2][2] = {};
        if (lock) {
            for (int32_t ch = 0; ch < 2; ++ch) {
                const float r1 = approxRcp(st.gain[1][ch]);
                const float r2 = approxRcp(st.gain[2][ch]);
                locked[0][ch] = approxRcp((1.0f - lambda) * r1 + lambda * r2);
                locked[1][ch] = approxRcp(lambda * r1 + (1.0f - lambda) * r2);
            }
        }

        // Detection and raw samples; the Stereo Boost of bands 3..10 first.
        float x[kSlots][2] = {};
        float u[kSlots][2] = {};
        for (int32_t b = 1; b <= kBands; ++b) {
            const float* src = head ? overlapped[b] : current[b];
            x[b][0] = src[2 * i];
            x[b][1] = src[2 * i + 1];
            u[b][0] = current[b][2 * i];
            u[b][1] = current[b][2 * i + 1];
        }
        if (boost) {
            for (int32_t b = 3; b <= kBands; ++b) {
                const float a = s.attackSpeed[b];
                const float d = s.decaySpeed[b];
                const float limit = limits[b];
                const float xl = x[b][0] * wd, xr = x[b][1] * wd;
                const float mid = (xl + xr) * 0.5f;
                float side = (xl - xr) * 0.5f;
                const float level = (std::fabs(xl) + std::fabs(xr)) * 0.5f;
                const float rawMid = (u[b][0] + u[b][1]) * 0.5f;
                float rawSide = (u[b][0] - u[b][1]) * 0.5f;
                levelSum += level;
                sideSum += std::fabs(rawSide);
                ++counted;
                st.peak[b] = std::max(std::max((1.0f - a) * st.peak[b], 1e-7f), level);
                const float scale = strength * 32768.0f * approxRcp(st.peak[b]);
                limitStep(st.gainMid[b], st.rampMid[b], (std::fabs(level * scale) + limit) * st.gainMid[b], limit, a,
                          d);
                limitStep(st.gainSide[b], st.rampSide[b], (std::fabs(side * scale) + limit) * st.gainSide[b], limit,
                          a, d);
                float k = st.gainSide[b] * approxRcp(st.gainMid[b]);
                if (s.stereoMaxIncrease >= 0.0f)
                    k = std::min(k, s.stereoMaxIncrease);
                k *= s.stereoMultiply;
                if (!s.stereoNotBelowOriginal || std::fabs(k * rawSide) >= std::fabs(rawSide)) {
                    rawSide *= k;
                    side *= k;
                }
                boostedSum += std::fabs(rawSide);
                x[b][0] = (mid + side) * w;
                x[b][1] = (mid - side) * w;
                u[b][0] = rawMid + rawSide;
                u[b][1] = rawMid - rawSide;
            }
        }

        // The limiters.
        for (int32_t b = 1; b <= kBands; ++b) {
            const float lw = limits[b] * w;
            for (int32_t ch = 0; ch < 2; ++ch) {
                float level;
                if (b == 1)
                    level = std::max(std::fabs(x[1][ch]), std::fabs((1.7625f * x[1][ch] + x[2][ch]) * kDetection[1]));
                else if (b < kBands)
                    level = std::max(std::fabs(x[b][ch]),
                                     std::fabs((x[b - 1][ch] + x[b][ch] + x[b + 1][ch]) * kDetection[b]));
                else
                    level = std::max(std::fabs(x[b][ch]),
                                     std::fabs((x[b - 1][ch] + x[b][ch] + 0.7625f * x[b][ch]) * kDetection[b]));
                limitStep(st.gain[b][ch], st.ramp[b][ch], (level + s.compressAmount * lw) * st.gain[b][ch], lw,
                          s.attackSpeed[b], s.decaySpeed[b]);
            }
        }

        // Smoothing, output, clipping.
        float total[2] = {0.0f, 0.0f};
        const float clipWeight = 0.8f * out[i] + 0.2f;
        for (int32_t b = 1; b <= kBands; ++b) {
            const bool clips = s.clippingEnabled && s.clipPosition[b] < kClipOff;
            for (int32_t ch = 0; ch < 2; ++ch) {
                auto g = [&](int32_t k) {
                    if (lock && k <= 2)
                        return locked[k - 1][ch];
                    return st.gain[k][ch];
                };
                float sm;
                if (b == 1)
                    sm = std::min(g(1), (2.0f * g(1) + g(2)) / 3.0f);
                else if (b == kBands)
                    sm = std::min(g(b), (g(b - 1) + 2.0f * g(b)) / 3.0f);
                else
                    sm = std::min(g(b), (g(b - 1) + g(b) + g(b + 1)) / 3.0f);
                if (voice)
                    sm = std::max(sm, std::min(s.voiceProtection * sm, ceiling[b][ch]));
                st.smoothed[b][ch] = sm;
                float y = u[b][ch] * st.stepFactor[b][ch] * sm;
                if (clipShownReset[b][ch]) {
                    clipMaxShown[b][ch] = 0.0f;
                    clipShownReset[b][ch] = 0;
                }
                if (clips) {
                    const float limit = clipWeight * s.clipPosition[b] * limits[b];
                    if (std::fabs(y) > limit) {
                        const float phi = in[i] * out[i] * (1.0f - limit / std::fabs(y));
                        y = y > 0.0f ? limit : -limit;
                        ++clipCount[b];
                        clipMax[b][ch] = std::max(clipMax[b][ch], phi);
                        clipMaxShown[b][ch] = std::max(clipMaxShown[b][ch], phi);
                    }
                    total[ch] += y;
                }
                output[b][2 * i + ch] = y;
            }
        }
        if (softLimit) {
            for (int32_t ch = 0; ch < 2; ++ch) {
                if (!(std::fabs(total[ch]) > totalLimit))
                    continue;
                const bool negative = std::signbit(total[ch]);
                float same = 0.0f;
                for (int32_t b = 1; b <= kBands; ++b) {
                    const float y = output[b][2 * i + ch];
                    if (s.clippingEnabled && s.clipPosition[b] < kClipOff && std::signbit(y) == negative)
                        same += y;
                }
                if (same == 0.0f)
                    continue;
                const float cut = 1.0f - (std::fabs(total[ch]) - totalLimit) / std::fabs(same);
                for (int32_t b = 1; b <= kBands; ++b) {
                    float& y = output[b][2 * i + ch];
                    if (s.clippingEnabled && s.clipPosition[b] < kClipOff && std::signbit(y) == negative)
                        y *= cut;
                }
            }
        }

        if (i == commitAt) {
            committed = st;
            for (int32_t b = 1; b <= kBands; ++b) {
                for (int32_t ch = 0; ch < 2; ++ch) {
                    const float scaled = std::clamp(st.gain[b][ch] * kHistogramBuckets, 0.0f, 127.0f);
                    ++histogram[2 * (b - 1) + ch][static_cast<int32_t>(scaled)];
                }
            }
            ++blocksRecorded;
        }
    }
    if (boost)
        stereoMeter.add(levelSum, sideSum, counted, boostedSum);
}

void OldMultiband::synthesise(const OldMultibandSettings& s, float* block, bool difference, int32_t lowpassEnd)
{
    const int32_t n = fftSize;
    const int32_t h = halfSize;
    std::memset(sum, 0, sizeof sum);
    const bool direct = !s.clippingEnabled && !s.flatResponse && !s.postFilter;
    bool spectral = false;
    const FkFftSpec32* spec = fftSpec(fftOrder);
    for (int32_t b = 1; b <= kBands; ++b) {
        const float* y = output[b];
        if (direct || (!s.postFilter && clipCount[b] == 0 && !s.flatResponse)) {
            for (int32_t i = 0; i < n; ++i) {
                sum[0][i] += y[2 * i];
                sum[1][i] += y[2 * i + 1];
            }
            continue;
        }
        if (!spectral) {
            std::memset(accumulatedA, 0, sizeof accumulatedA);
            std::memset(accumulatedB, 0, sizeof accumulatedB);
            spectral = true;
        }
        deinterleaveChannels(separatedA, separatedB, y, n);
        fkFftFwdRToCCS32(separatedA, workA, spec, fftWorkBuffer);
        fkFftFwdRToCCS32(separatedB, workB, spec, fftWorkBuffer);
        const BandShape& shape = shapes[b];
        if (s.flatResponse) {
            accumulateFlatBand(accumulatedA, accumulatedB, workA, workB, shape);
            continue;
        }
        int32_t taper = 3;
        if (b > 2) {
            const int32_t base = n < 384 ? 3 : n <= 2175 ? n / 128 : 16;
            taper = base - static_cast<int32_t>(s.decaySpeed[b] * s.attackSpeed[b] * 20000000.0f
                                                + static_cast<float>(clipCount[b]));
            taper = std::max(taper, std::max((b * n) / 2048, 0));
        }
        int32_t end = std::min(shape.edges.fallEnd, h);
        if (s.lowpassEnabled)
            end = std::min(end, lowpassEnd);
        accumulateTapered(accumulatedA, accumulatedB, workA, workB, std::max(shape.edges.riseStart, 0), end, taper, 0,
                          h);
    }
    if (spectral) {
        fkFftInvCCSToR32(accumulatedA, separatedA, spec, fftWorkBuffer);
        fkFftInvCCSToR32(accumulatedB, separatedB, spec, fftWorkBuffer);
        for (int32_t i = 0; i < n; ++i) {
            sum[0][i] += separatedA[i];
            sum[1][i] += separatedB[i];
        }
    }
    for (int32_t ch = 0; ch < 2; ++ch) {
        float* x = block + ch * kStride;
        if (difference) {
            for (int32_t i = 0; i < n; ++i)
                x[i] -= sum[ch][i];
        } else {
            std::memcpy(x, sum[ch], sizeof(float) * static_cast<size_t>(n));
        }
    }
}

}  // namespace velorin
