#include "modules/fftdynamics/StereoBoostCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/FrameWeights.h"
#include "dsp/SseMath.h"
#include "framework/base/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

// The band edges E1..E8 (bins 3, 10, 12, 40, 48, 160, 192, 640 of a
// 2,048-point transform at 44,100 Hz).
constexpr double kEdgeHz[9] = {0.0,         64.599609375, 215.33203125, 258.3984375, 861.328125,
                               1033.59375, 3445.3125,    4134.375,     13781.25};

}  // namespace

void StereoBoostParams::setDefaults()
{
    for (int32_t k = 0; k < 6; ++k) {
        bandLimit[k] = static_cast<float>(49152 / (0 + 0 + 6));
        recoverySpeed[k] = 5e-5f;
        reductionSpeed[k] = 0.03f;
        layoutTrigger[k] = 0.0f;
        bandGain[k] = 1.0f;
    }
    bandGainMode = limitsFollowGains = lowpassEnabled = 0;
    lowpassFrequency = 24000.0f;
    bandProcessing = 1;
    stereoStrength = 1.0f;
    stereoMaxIncrease = 3.0f;
    stereoMultiply = 1.0f;
    stereoNotBelowOriginal = 1;
    flatResponse = 0;
}

StereoBoostCore::StereoBoostCore(const StereoBoostParams* boostParams) : params(boostParams)
{
    sampleRate = 0.0f;
    setFftOrder(11);
    for (int32_t k = 0; k <= kBands; ++k)
        running.gainMid[k] = running.gainSide[k] = 1.0f;
    StereoBoostCore::reset();
}

void StereoBoostCore::reset()
{
    DspModule::reset();
    stereoMeter.reset();
    std::memset(current, 0, sizeof current);
    std::memset(overlapped, 0, sizeof overlapped);
    for (int32_t k = 0; k <= kBands; ++k) {
        running.gainMid[k] = std::min(running.gainMid[k], 1.0f);
        running.gainSide[k] = std::min(running.gainSide[k], 1.0f);
        committed.gainMid[k] = running.gainMid[k];
        committed.gainSide[k] = running.gainSide[k];
        committed.peak[k] = 0.0f;
        running.rampMid[k] = running.rampSide[k] = committed.rampMid[k] = committed.rampSide[k] = 1.0f;
        lastTrigger[k] = -1.0f;
    }
}

void StereoBoostCore::rebuildLayout(const StereoBoostParams& p)
{
    const int32_t h = halfSize;
    if (!(sampleRate > 0.0f)) {
        for (int32_t k = 1; k <= kBands; ++k)
            shapes[k].edges = shapes[k].rounded = BandEdges{};
        return;
    }
    int32_t e[9] = {};
    for (int32_t j = 1; j <= 8; ++j)
        e[j] = static_cast<int32_t>(std::min(kEdgeHz[j] * fftSize / sampleRate, static_cast<double>(h + 1)));
    const BandEdges edges[kBands + 1] = {
        {}, {0, 0, e[1], e[2]}, {e[1], e[2], e[3], e[4]}, {e[3], e[4], e[5], e[6]}, {e[5], e[6], e[7], e[8]},
        {e[7], e[8], h + 1, h + 1}};
    for (int32_t k = 1; k <= kBands; ++k) {
        setBandEdges(shapes[k], edges[k]);
        buildBandCurves(shapes[k], bandGains[k], p.flatResponse != 0, h + 7);
    }
}

void StereoBoostCore::process(const FftWorkMemory& work, const AnalysisTableSpec& layout, float* audio)
{
    attachWorkMemory(work);
    const BlockFraming f = blockFramingOf(layout, kSplitMaxOrder, true);
    if (f.length <= 0 || !fftWorkBuffer || !audio || !params)
        return;
    sampleRate = f.sampleRate;
    if (f.fftOrder != fftOrder) {
        setFftOrder(f.fftOrder);
        lastRate = -1.0f;
    }
    const StereoBoostParams& p = *params;

    // Layout keys.
    bool rebuild = sampleRate != lastRate || p.flatResponse != lastFlat;
    for (int32_t k = 1; k <= kBands; ++k) {
        const float g = p.bandGainMode ? p.bandGain[k] : 1.0f;
        if (bandGains[k] != g) {
            bandGains[k] = g;
            rebuild = true;
        }
        if (p.layoutTrigger[k] != lastTrigger[k])
            rebuild = true;
        lastTrigger[k] = p.layoutTrigger[k];
    }
    if (rebuild) {
        lastRate = sampleRate;
        lastFlat = p.flatResponse;
        rebuildLayout(p);
    }
    for (int32_t k = 1; k <= kBands; ++k)
        limits[k] = p.bandGainMode && p.limitsFollowGains ? p.bandLimit[k] * p.bandGain[k] : p.bandLimit[k];

    const int32_t n = fftSize;
    const FkFftSpec32* spec = fftSpec(fftOrder);
    fkFftFwdRToCCS32(audio, frameA, spec, fftWorkBuffer);
    fkFftFwdRToCCS32(audio + kStride, frameB, spec, fftWorkBuffer);
    if (p.lowpassEnabled)
        spectralLowPass(frameA, frameB, n, sampleRate, p.lowpassFrequency, halfSize, halfSize - 1);
    for (int32_t k = 1; k <= kBands; ++k) {
        splitBand(shapes[k], halfSize + 1, frameA, frameB, workA, workB, fftOrder, fftWorkBuffer, current[k]);
        overlapAddBand(overlapped[k], current[k], f.weights.input, n, f.overlap, f.heavy);
    }

    LoopState& st = running;
    for (int32_t k = 1; k <= kBands; ++k) {
        st.gainMid[k] = restoredValue(committed.gainMid[k], 1.0f);
        st.gainSide[k] = restoredValue(committed.gainSide[k], 1.0f);
        st.rampMid[k] = restoredValue(committed.rampMid[k], 1.0f);
        st.rampSide[k] = restoredValue(committed.rampSide[k], 1.0f);
        st.peak[k] = committed.peak[k];
    }
    const int32_t c = f.overlap;
    const int32_t commitAt = std::min(n - c, n - 1);
    const float* detection = f.weights.detection;
    const float strength = std::max(p.stereoStrength, 0.001f);
    float levelSum = 0.0f, sideSum = 0.0f, boostedSum = 0.0f;
    int32_t counted = 0;
    float* left = audio;
    float* right = audio + kStride;
    for (int32_t i = 0; i < n; ++i) {
        float outL = current[1][2 * i];
        float outR = current[1][2 * i + 1];
        for (int32_t k = 2; k <= kBands; ++k) {
            const float uL = current[k][2 * i];
            const float uR = current[k][2 * i + 1];
            if (!p.bandProcessing) {
                outL += uL;
                outR += uR;
                continue;
            }
            const float m = (uL + uR) * 0.5f;
            const float sd = (uL - uR) * 0.5f;
            const bool head = i < c;
            const float xL = head ? overlapped[k][2 * i] : uL * detection[i];
            const float xR = head ? overlapped[k][2 * i + 1] : uR * detection[i];
            const float level = (std::fabs(xL) + std::fabs(xR)) * 0.5f;
            const float detectedSide = (xL - xR) * 0.5f;
            levelSum += level;
            sideSum += std::fabs(sd);
            ++counted;
            const float a = p.recoverySpeed[k];
            const float d = p.reductionSpeed[k];
            const float limit = limits[k];
            st.peak[k] = std::max(std::max((1.0f - a) * st.peak[k], 1e-7f), level);
            const float r = 32768.0f * approxRcp(st.peak[k]);
            trackGain(st.gainMid[k], st.rampMid[k], (std::fabs(level * strength * r) + limit) * st.gainMid[k], limit, a,
                  d);
            trackGain(st.gainSide[k], st.rampSide[k], (std::fabs(detectedSide * strength * r) + limit) * st.gainSide[k],
                  limit, a, d);
            float q = st.gainSide[k] * approxRcp(st.gainMid[k]);
            if (p.stereoMaxIncrease >= 0.0f)
                q = std::min(q, p.stereoMaxIncrease);
            float boosted = p.stereoMultiply * sd * q;
            if (p.stereoNotBelowOriginal && std::fabs(boosted) < std::fabs(sd))
                boosted = sd;
            boostedSum += p.stereoNotBelowOriginal ? std::max(std::fabs(boosted), std::fabs(sd)) : std::fabs(boosted);
            outL += m + boosted;
            outR += m - boosted;
        }
        left[i] = outL;
        right[i] = outR;
        if (i == commitAt)
            committed = st;
    }
    stereoMeter.add(levelSum, sideSum, counted, boostedSum);
    hasRun = 1;
}

}  // namespace velorin
