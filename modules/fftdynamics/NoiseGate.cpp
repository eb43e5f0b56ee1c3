#include "modules/fftdynamics/NoiseGate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/FrameWeights.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/SseMath.h"
#include "framework/base/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

// Band b has its flat part from 0.9 to 1.1 times its centre 344.53125 x
// 2^(b-1) Hz; the transition to band b + 1 runs from 1.1 x its centre to
// 0.9 x the next.
constexpr double kEdgeHz[13] = {0.0,
                                378.98437500000006,
                                620.15625,
                                757.9687500000001,
                                1240.3125,
                                1515.9375000000002,
                                2480.625,
                                3031.8750000000005,
                                4961.25,
                                6063.750000000001,
                                9922.5,
                                12127.500000000002,
                                19845.0};

constexpr float kLimitOff = 20.0f;  // a clip position of 20 or more switches the limit off

}  // namespace

NoiseGate::NoiseGate(const NoiseGateSettings* gateSettings) : settings(gateSettings)
{
    setFftOrder(11);
    blockLength = 2048;
    sampleRate = 0.0f;
    latency = 0;
    lastRate = -1.0f;
    lastFlat = 0;
    for (float& v : lastScale)
        v = -1.0f;
    for (auto& band : gain)
        band[0] = band[1] = 10000.0f;
    NoiseGate::reset();
    done = 0;
}

void NoiseGate::reset()
{
    DspModule::reset();
    std::memset(current, 0, sizeof current);
    std::memset(overlapped, 0, sizeof overlapped);
    for (int32_t b = 0; b <= kBands; ++b) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            gain[b][ch] = std::min(gain[b][ch], 1.0f);
            committedGain[b][ch] = gain[b][ch];
            ramp[b][ch] = committedRamp[b][ch] = 1.0f;
            clipMax[b][ch] = clipMaxShown[b][ch] = 0.0f;
            clipShownReset[b][ch] = 1;
        }
        lastFrequency[b] = -1.0f;
    }
    std::memset(histogram, 0, sizeof histogram);
    framesRecorded = 0;
}

void NoiseGate::rebuildTables(const NoiseGateSettings& s, const float* scales)
{
    const int32_t h = halfSize;
    if (!(sampleRate > 0.0f)) {
        for (int32_t b = 1; b <= kBands; ++b)
            shapes[b].edges = shapes[b].rounded = BandEdges{};
        return;
    }
    auto bin = [&](int32_t k) {
        const double v = kEdgeHz[k] * (1.0 / static_cast<double>(sampleRate)) * fftSize;
        return static_cast<int32_t>(std::min(v, static_cast<double>(h)));
    };
    for (int32_t b = 1; b <= kBands; ++b) {
        BandEdges e;
        e.riseStart = b == 1 ? 0 : bin(2 * b - 3);
        e.riseEnd = b == 1 ? 0 : bin(2 * b - 2);
        e.fallStart = b == kBands ? h : bin(2 * b - 1);
        e.fallEnd = b == kBands ? h : bin(2 * b);
        BandShape& shape = shapes[b];
        setBandEdges(shape, e);
        if (b == kBands) {
            const int32_t width = e.riseEnd - e.riseStart;
            shape.stepRise = width == 0 ? 1.0f : 1.0f / static_cast<float>(width);
            shape.stepFall = -1.0f;
        }
        buildBandCurves(shape, scales[b], s.flatResponse != 0, h + 7);
    }
}

void NoiseGate::process(const FftWorkMemory& work, const AnalysisTableSpec& layout, float* frame, bool subtract)
{
    attachWorkMemory(work);
    const BlockFraming f = blockFramingOf(layout, kSplitMaxOrder, true);
    if (f.length <= 0 || !fftWorkBuffer || !frame || !settings)
        return;
    sampleRate = f.sampleRate;
    if (f.fftOrder != fftOrder) {
        setFftOrder(f.fftOrder);
        lastRate = -1.0f;
    }
    NoiseGateSettings s;
    readSettingsBlock(*settings, s, kNoiseGateFields);

    // Table keys: band scales and band frequencies, rate, flat response.
    float scales[kBands + 1] = {};
    bool rebuild = sampleRate != lastRate || s.flatResponse != lastFlat;
    for (int32_t b = 1; b <= kBands; ++b) {
        scales[b] = s.customBandScales ? s.bandScale[b] : 1.0f;
        if (scales[b] != lastScale[b] || s.bandFrequency[b - 1] != lastFrequency[b])
            rebuild = true;
        lastScale[b] = scales[b];
        lastFrequency[b] = s.bandFrequency[b - 1];
    }
    if (rebuild) {
        lastRate = sampleRate;
        lastFlat = s.flatResponse;
        rebuildTables(s, scales);
    }
    for (int32_t b = 1; b <= kBands; ++b)
        thresholds[b] = s.bandThreshold[b] * (s.customBandScales && s.scaleThresholds ? s.bandScale[b] : 1.0f);

    const FkFftSpec32* spec = fftSpec(fftOrder);
    fkFftFwdRToCCS32(frame, frameA, spec, fftWorkBuffer);
    fkFftFwdRToCCS32(frame + kStride, frameB, spec, fftWorkBuffer);
    int32_t lowpassEnd = halfSize;
    if (s.lowpassEnabled)
        lowpassEnd = spectralLowPass(frameA, frameB, fftSize, sampleRate, s.lowpassFrequency, halfSize - 1,
                                     halfSize - 2);

    for (int32_t b = 1; b <= kBands; ++b) {
        clipCount[b] = 0;
        splitBand(shapes[b], halfSize, frameA, frameB, workA, workB, fftOrder, fftWorkBuffer, current[b]);
        overlapAddBand(overlapped[b], current[b], f.weights.input, fftSize, f.overlap, f.heavy);
    }

    gateLoop(s, f);
    reassemble(s, lowpassEnd);
    const int32_t n = fftSize;
    for (int32_t ch = 0; ch < 2; ++ch) {
        float* x = frame + ch * kStride;
        const float* r = removed[ch];
        if (subtract) {
            for (int32_t i = 0; i < n; ++i)
                x[i] -= r[i];
        } else {
            std::memcpy(x, r, sizeof(float) * static_cast<size_t>(n));
        }
    }
    done = 1;
}

void NoiseGate::gateLoop(const NoiseGateSettings& s, const BlockFraming& f)
{
    for (int32_t b = 1; b <= kBands; ++b) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            gain[b][ch] = restoredValue(committedGain[b][ch], 1.0f);
            ramp[b][ch] = restoredValue(committedRamp[b][ch], 1.0f);
        }
    }
    const int32_t n = fftSize;
    const int32_t c = f.overlap;
    const int32_t commitAt = std::min(n - c, n - 1);
    const float* out = f.weights.output;
    const float* in = f.weights.input;
    const float offset = s.thresholdOffset;
    const bool limiter = s.bandLimiterEnabled != 0;
    for (int32_t i = 0; i < n; ++i) {
        const bool head = i < c;
        for (int32_t b = 1; b <= kBands; ++b) {
            const float t = thresholds[b];
            const float w = head ? t : out[i] * t;
            const float* detected = head ? overlapped[b] : current[b];
            const float a = s.attackStrength[b];
            const float speed = s.releaseSpeed[b];
            float* g = gain[b];
            float* r = ramp[b];
            for (int32_t ch = 0; ch < 2; ++ch) {
                const float v = (std::fabs(detected[2 * i + ch]) + offset * w) * g[ch];
                if (v > w) {
                    r[ch] = 0.0f;
                    g[ch] = g[ch] * ((1.0f - a) + a * w * approxRcp(v));
                }
            }
            for (int32_t ch = 0; ch < 2; ++ch) {
                r[ch] = std::min(r[ch] + 4.0f * speed, 1.0f);
                const float rho = r[ch] * speed;
                g[ch] = (1.0f - rho) * g[ch] + rho;
                displayGain[b][ch] = g[ch];
            }
            const bool limit = limiter && s.clipPosition[b] < kLimitOff;
            const float lambda = (0.8f * out[i] + 0.2f) * s.clipPosition[b] * t;
            for (int32_t ch = 0; ch < 2; ++ch) {
                float e = current[b][2 * i + ch] * g[ch];
                if (clipShownReset[b][ch]) {
                    clipMaxShown[b][ch] = 0.0f;
                    clipShownReset[b][ch] = 0;
                }
                if (limit && std::fabs(e) > lambda) {
                    const float limited = e > 0.0f ? lambda : -lambda;
                    const float phi = in[i] * out[i] * (1.0f - limited * approxRcp(e));
                    clipMax[b][ch] = std::max(clipMax[b][ch], phi);
                    clipMaxShown[b][ch] = std::max(clipMaxShown[b][ch], phi);
                    ++clipCount[b];
                    e = limited;
                }
                estimate[b][2 * i + ch] = e;
            }
        }
        if (i == commitAt) {
            std::memcpy(committedGain, gain, sizeof gain);
            std::memcpy(committedRamp, ramp, sizeof ramp);
            for (int32_t b = 1; b <= kBands; ++b) {
                for (int32_t ch = 0; ch < 2; ++ch) {
                    const float scaled = std::clamp(gain[b][ch] * kHistogramBuckets, 0.0f, 127.0f);
                    ++histogram[2 * (b - 1) + ch][static_cast<int32_t>(scaled)];
                }
            }
            ++framesRecorded;
        }
    }
}

void NoiseGate::reassemble(const NoiseGateSettings& s, int32_t lowpassEnd)
{
    const int32_t n = fftSize;
    const int32_t h = halfSize;
    std::memset(removed, 0, sizeof removed);
    const bool quick = !s.bandLimiterEnabled && !s.flatResponse && !s.forceCleanup;
    bool spectral = false;
    const FkFftSpec32* spec = fftSpec(fftOrder);
    for (int32_t b = 1; b <= kBands; ++b) {
        const float* e = estimate[b];
        if (quick || !(s.forceCleanup || clipCount[b] != 0 || s.flatResponse)) {
            for (int32_t i = 0; i < n; ++i) {
                removed[0][i] += e[2 * i];
                removed[1][i] += e[2 * i + 1];
            }
            continue;
        }
        if (!spectral) {
            std::memset(accumulatedA, 0, sizeof accumulatedA);
            std::memset(accumulatedB, 0, sizeof accumulatedB);
            spectral = true;
        }
        deinterleaveChannels(separatedA, separatedB, e, n);
        fkFftFwdRToCCS32(separatedA, bandA, spec, fftWorkBuffer);
        fkFftFwdRToCCS32(separatedB, bandB, spec, fftWorkBuffer);
        const BandShape& shape = shapes[b];
        if (s.flatResponse) {
            accumulateFlatBand(accumulatedA, accumulatedB, bandA, bandB, shape);
            continue;
        }
        int32_t width = 3;
        if (b > 2) {
            const int32_t base = n < 384 ? 3 : n >= 2176 ? 16 : n / 128;
            width = base - static_cast<int32_t>(s.attackStrength[b] * s.releaseSpeed[b] * 20000000.0f
                                                + static_cast<float>(clipCount[b]));
            width = std::max(width, n / 2048);
        }
        int32_t end = std::min(shape.edges.fallEnd, h - 1);
        if (s.lowpassEnabled)
            end = std::min(end, lowpassEnd);
        accumulateTapered(accumulatedA, accumulatedB, bandA, bandB, std::max(shape.edges.riseStart, 0), end, width,
                          1, h);
    }
    if (!spectral)
        return;
    fkFftInvCCSToR32(accumulatedA, separatedA, spec, fftWorkBuffer);
    fkFftInvCCSToR32(accumulatedB, separatedB, spec, fftWorkBuffer);
    for (int32_t i = 0; i < n; ++i) {
        removed[0][i] += separatedA[i];
        removed[1][i] += separatedB[i];
    }
}

}  // namespace velorin
