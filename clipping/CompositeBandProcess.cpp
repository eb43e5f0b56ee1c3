// The band process of the composite clipper: the two-channel counterpart of
// the clip stage's own band process, with one envelope, one drive decision
// and one mid and high gain for both channels, every clip of the pair going
// through the composite wrappers (the MPX signal of the pair, or each
// channel on its own stage).
#include <algorithm>
#include <cmath>
#include <emmintrin.h>

#include "clipping/ClipKernels.h"
#include "clipping/ClipStage.h"
#include "clipping/CompositeClipper.h"
#include "clipping/StageMath.h"
#include "core/CpuFeatures.h"
#include "dsp/SseMath.h"

namespace velorin {

namespace {

using namespace stagemath;

constexpr float kPi = 3.14159265358979f;

// Values within +-t become 0, up to 2t rise twice as fast, beyond pass.
void deadZone(float* x, int32_t n, float t)
{
    for (int32_t i = 0; i < n; ++i) {
        const float a = std::fabs(x[i]);
        if (a < t)
            x[i] = 0.0f;
        else if (a < 2.0f * t)
            x[i] = std::copysign(2.0f * (a - t), x[i]);
    }
}

float magnitude(const float* s, int32_t k)
{
    return std::sqrt(s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1]);
}

}  // namespace

void CompositeClipper::limitChannelSpectraFft(float* const* signals, const float* const* ceilings,
                                              int32_t binCount, uint8_t keepDc)
{
    if (useWorker) {
        handOff.channels[0] = signals[0];
        handOff.channels[1] = signals[1];
        handOff.ceiling = ceilings[1];
        handOff.binCount = binCount;
        handOff.keepDc = keepDc;
        post(kLimitChannel1);
        ClipStage& st = *stages[0];
        st.forward(signals[0], signals[0]);
        st.limitBins(signals[0], ceilings[0], binCount, keepDc, 0, 1.0f);
        st.inverse(signals[0], signals[0]);
        waitWorker();
        return;
    }
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *stages[c];
        st.forward(signals[c], signals[c]);
        st.limitBins(signals[c], ceilings[c], binCount, keepDc, 0, 1.0f);
        st.inverse(signals[c], signals[c]);
    }
}

void CompositeClipper::limitChannelSpectra(float* const* spectra, const float* const* ceilings,
                                           int32_t binCount)
{
    for (int32_t c = 0; c < 2; ++c) stages[c]->limitBins(spectra[c], ceilings[c], binCount, 1, 0, 1.0f);
}

void CompositeClipper::clipBandSeparately(float* const* block, float* const* band, int32_t passes,
                                          bool sloped, float lowHz, float highHz, float levelFactor)
{
    const int32_t n = fftSize();
    const ClipParameters& q = parameters;
    for (int32_t c = 0; c < 2; ++c) {
        ClipStage& st = *stages[c];
        if (sloped) {
            st.fftRampBand(block[c], band[c], lowHz, highHz);
        } else {
            st.forward(block[c], band[c]);
            st.fftBandMask(band[c], 0.0f, 0.0f, lowHz, highHz);
            st.inverse(band[c], band[c]);
        }
    }
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < n; ++i) block[c][i] -= band[c][i];
    }
    const float d = levelFactor * kFullScale;
    const float* ceilings[2] = {stages[0]->ceilingBlock(), stages[1]->ceilingBlock()};
    const uint8_t keepDc = parameters.spectralLimitFlag == 0;
    for (int32_t i = 0; i < passes; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(std::max(passes - 1, 1));
        const float f =
            0.1f * std::max(static_cast<float>(i - 2) / static_cast<float>(std::max(passes - 3, 1)), 0.0f);
        if (q.clipChannelsSeparately) {
            for (int32_t c = 0; c < 2; ++c)
                stages[c]->softClipToEnvelope(band[c], mainEnvelope, i + 1, 0, d, t);
        } else {
            softClipChannelsToEnvelope(band, mainEnvelope, compositeEnvelope, false, i + 1, d, t, f, 0);
        }
        limitChannelSpectraFft(band, ceilings, n, keepDc);
    }
    clipChannelsToEnvelope(band, mainEnvelope, compositeEnvelope, q.clipChannelsSeparately != 0, d);
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < n; ++i) block[c][i] += band[c][i];
    }
}

void CompositeClipper::highBandCyclesChannel(float* high, float* kept, ClipStage& st, uint8_t oversampled)
{
    const ClipParameters& q = parameters;
    const int32_t n = fftSize();
    st.forward(high, kept);
    const bool few = q.compositeMode >= 4;
    const int32_t cycles = few ? 3 : 5;
    const float step = few ? 1.0f / 3.0f : 0.25f;
    const StageParameters& p = st.params();
    for (int32_t r = 0; r < cycles; ++r) {
        const float a = q.highsCyclesOn != 0 ? 1.0f - static_cast<float>(r) * step : 0.0f;
        const float level = (1.0f + a * q.highsLevelSlope) * q.highsLevel * kFullScale *
                            (oversampled ? 0.95f : 1.0f);
        if (st.limiterMode())
            st.computeOvershoot(high, mainEnvelope, 1, level);
        else
            clampToEnvelopeBySwitch(n, high, mainEnvelope, level, p.posFactor, p.negFactor);
        const float edgeA = q.highsEdgeA1 * a + q.highsEdgeA0 + q.highsEdgeOffset;
        const float edgeB = q.highsEdgeB1 * a + q.highsEdgeOffset + q.highsEdgeB0;
        st.forward(high, high);
        st.spectrumCrossfade(kept, high, edgeA, edgeB);
        st.inverse(high, high);
    }
}

void CompositeClipper::finishChannel(float* spectrum, int32_t channel, float* block, float* sumScratch,
                                     float* contribMid, int32_t count, float* contribUpper,
                                     float* contribHigh)
{
    ClipStage& st = *stages[channel & 1];
    const ClipParameters& p = parameters;
    const int32_t n = fftSize();
    auto lowPass = [&](float* x, float f3, float f4) {
        st.forward(x, x);
        st.fftBandMask(x, 0.0f, 0.0f, f3, f4);
        st.inverse(x, x);
    };
    if (p.imdLegacy) {
        lowPass(block, 200.0f, 250.0f);
        const float es = 1.0f + energyOf(sumScratch, n);
        const float eb = 1.0f + energyOf(block, n);
        st.forward(sumScratch, block);
        st.fftBandMask(block, 0.0f, 0.0f, 0.0f, 200.0f);
        st.inverse(block, block);
        const float et = 1.0f + energyOf(block, n);
        float r0 = approxRsqrt(eb);
        r0 = r0 * (3.0f - eb * r0 * r0) * 0.5f;
        const float ratio = std::sqrt(es) * r0;
        const float u = 1.0f + std::min(1.0f, std::sqrt(et) / std::max(std::sqrt(es) - std::sqrt(et), 1.0f));
        const float g1 = ratio >= 0.05f * u ? 0.05f * u / ratio : 1.0f;
        const float g2 = ratio >= 0.1f * u ? 0.1f * u / ratio : 1.0f;
        for (int32_t i = 0; i < n; ++i) sumScratch[i] = (sumScratch[i] - block[i]) * g1 + block[i] * g2;
    } else {
        lowPass(sumScratch, p.highImdStartHz, 200.0f);
        lowPass(contribMid, p.midImdStartHz, 200.0f);
        bool combine = true;
        if (p.highImdStrength != 1.0f || p.midImdStrength != 1.0f) {
            for (int32_t i = 0; i < n; ++i) {
                sumScratch[i] *= p.highImdStrength;
                contribMid[i] *= p.midImdStrength;
            }
            combine = p.highImdStrength > 0.0f || p.midImdStrength > 0.0f;
        }
        if (combine) {
            if (p.highImdThreshold != 0.0f) deadZone(sumScratch, n, p.highImdThreshold * kFullScale);
            if (p.midImdThreshold != 0.0f) deadZone(contribMid, n, p.midImdThreshold * kFullScale);
            // The larger where both are >= 0, the smaller where both are
            // <= 0, else 0.
            for (int32_t i = 0; i < n; ++i) {
                const float a = sumScratch[i];
                const float b = contribMid[i];
                sumScratch[i] = a >= 0.0f && b >= 0.0f ? std::max(a, b)
                                                       : (a <= 0.0f && b <= 0.0f ? std::min(a, b) : 0.0f);
            }
            lowPass(sumScratch, 200.0f, 300.0f);
            st.gateBelowPeakFraction(spectrum, sumScratch, p.imdGateFraction);
        }
    }
    float* highBlock = parameters.highsCyclesOn != 0 ? st.fourthBand : contribHigh;
    if (count >= 1) st.clampBassToEnvelope(spectrum, contribUpper, contribHigh, highBlock, st.workBand);
    st.bandSplitPass(spectrum, block, highBlock);
}

// The channel pair's rows of the band process: both stages' bands,
// scratch and contribution blocks, side by side.
struct CompositeClipper::BandRows {
    ClipStage* st[2];
    const float* ceilings[2];
    float* W[2];
    float* B[2];
    float* M[2];
    float* H[2];
    float* sumScratch[2];
    float* contribUpper[2];
    float* contribHigh[2];
    float* contribMid[2];
    float* clipScratch[2];
    float* lowScratch[2];
    float* bandCopyA[2];
    float* bandCopyB[2];
    float* inputCopy[2];
    float* lowBandBeforeClip[2];
    float* X[2];
    float* spectrum[2];
    float x;  // the low band's offset, by the transform's order
    float f;  // x + 500 Hz

    BandRows(ClipStage& s0, ClipStage& s1, float* spectrum0, float* spectrum1, float offset)
        : st{&s0, &s1}
        , ceilings{s0.ceilingBlock(), s1.ceilingBlock()}
        , W{s0.workBand, s1.workBand}
        , B{s0.secondBand, s1.secondBand}
        , M{s0.thirdBand, s1.thirdBand}
        , H{s0.fourthBand, s1.fourthBand}
        , sumScratch{s0.sumScratch, s1.sumScratch}
        , contribUpper{s0.contribUpper, s1.contribUpper}
        , X{s0.passScratch, s1.passScratch}
        , spectrum{spectrum0, spectrum1}
        , x(offset)
        , f(offset + 500.0f)
    {
        pair(&ClipStage::contribHigh, contribHigh);
        pair(&ClipStage::contribMid, contribMid);
        pair(&ClipStage::clipScratch, clipScratch);
        pair(&ClipStage::lowScratch, lowScratch);
        pair(&ClipStage::bandCopyA, bandCopyA);
        pair(&ClipStage::bandCopyB, bandCopyB);
        pair(&ClipStage::inputCopy, inputCopy);
        pair(&ClipStage::lowBandBeforeClip, lowBandBeforeClip);
    }
    void pair(float* ClipStage::*member, float* (&out)[2]) const
    {
        out[0] = st[0]->*member;
        out[1] = st[1]->*member;
    }
    template <typename Fn>
    void forEach(Fn&& fn) const
    {
        for (int32_t c = 0; c < 2; ++c) fn(c, *st[c]);
    }
};

namespace {

// src's band f1 -> f2 .. f3 -> f4 into dst, through the stage's transform.
void maskBand(ClipStage& s, const float* src, float* dst, float f1, float f2, float f3, float f4)
{
    s.forward(src, dst);
    s.fftBandMask(dst, f1, f2, f3, f4);
    s.inverse(dst, dst);
}

}  // namespace

// Steps 5 to 16: the clip iterations of both stages, the joint envelope,
// the soft passes and hard clip of the low band, its split, the second
// and third bands and the drive.
void CompositeClipper::bandIterations(BandRows& r)
{
    const ClipParameters& p = parameters;
    ClipStage& s0 = *stages[0];
    ClipStage& s1 = *stages[1];
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const uint8_t keepDc = p.spectralLimitFlag == 0;
    const bool separately = p.clipChannelsSeparately != 0;
    const float x = r.x;
    const float f = r.f;
    float* const* W = r.W;
    float* const* B = r.B;
    float* const* M = r.M;
    float* const* H = r.H;
    float* const* bandCopyA = r.bandCopyA;
    float* const* bandCopyB = r.bandCopyB;
    float* const* lowBandBeforeClip = r.lowBandBeforeClip;
    float* const* spectrum = r.spectrum;

    // 5: the clip iterations of both stages.
    if (useWorker) {
        handOff.t = x;
        post(kClipIterationsChannel1);
        s0.clipIterations(spectrum[0], x);
        waitWorker();
    } else {
        r.forEach([&](int32_t c, ClipStage& s) { s.clipIterations(spectrum[c], x); });
    }

    // 6: the joint envelope E and its seam-prepared copy E'.
    float* E = s0.adaptedEnvelope;
    for (int32_t i = 0; i < n; ++i) E[i] = (E[i] + s1.adaptedEnvelope[i]) * 0.5f;
    const float* alternate = E;
    if (!separately) {
        float* e = s1.adaptedEnvelope;
        copyFloats(e, E, n);
        const int32_t d = envelopeSeam();
        for (int32_t i = 0; i < d; ++i)
            e[i] = (1.0f - envelopeSeamTable[i]) * e[i] + envelopeSeamTable[i] * e[half + i];
        for (int32_t k = 0; k < d; ++k)
            e[n - 1 - k] = (1.0f - envelopeSeamTable[k]) * e[n - 1 - k] +
                           envelopeSeamTable[k] * e[half - 1 - k];
        alternate = e;
    }

    // 7 to 9: the soft passes and the hard clip of W.
    if (p.restoreLowBand) r.forEach([&](int32_t c, ClipStage&) { copyFloats(bandCopyA[c], W[c], n); });
    if (p.stageMode != 1)
        r.forEach([&](int32_t c, ClipStage&) { copyFloats(lowBandBeforeClip[c], W[c], n); });
    const int32_t passes = p.softPassCount;
    for (int32_t i = 0; i < passes; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(std::max(passes - 1, 1));
        if (p.keepLouderBins) r.forEach([&](int32_t c, ClipStage&) { copyFloats(bandCopyB[c], W[c], n); });
        softClipChannelsToEnvelope(W, E, alternate, separately, i + 1, kFullScale, t, 1.0f, 0);
        if (p.keepLouderBins)
            r.forEach(
                [&](int32_t c, ClipStage& s) { s.combineByMaxMagnitude(W[c], bandCopyB[c], H[c], M[c]); });
        limitChannelSpectraFft(W, r.ceilings, n, keepDc);
    }
    if (p.keepLouderBins) r.forEach([&](int32_t c, ClipStage&) { copyFloats(bandCopyB[c], W[c], n); });
    clipChannelsToEnvelope(W, E, alternate, separately, kFullScale);
    if (p.keepLouderBins)
        r.forEach([&](int32_t c, ClipStage& s) { s.combineByMaxMagnitude(W[c], bandCopyB[c], H[c], M[c]); });

    // 10, 11: the upper limit of W and the louder low band.
    if (p.stageMode != 1) {
        const float fc = p.upperLimitFloorEnabled ? std::max(p.upperLimitHz, p.upperLimitFloorHz)
                                                  : std::max(p.upperLimitHz, 0.0f);
        // Only what the passes added is low-passed (as in the single stage).
        r.forEach([&](int32_t c, ClipStage& s) {
            float* w = W[c];
            const float* before = lowBandBeforeClip[c];
            for (int32_t i = 0; i < n; ++i) w[i] -= before[i];
            maskBand(s, w, w, 0.0f, 0.0f, fc, fc + 100.0f);
            for (int32_t i = 0; i < n; ++i) w[i] += before[i];
        });
    }
    if (p.restoreLowBand) {
        r.forEach([&](int32_t c, ClipStage& s) {
            maskBand(s, W[c], bandCopyB[c], 0.0f, 0.0f, p.lowSplitHz, p.upperLimitHz);
        });
        r.forEach([&](int32_t c, ClipStage& s) {
            s.fftMoveBand(bandCopyA[c], bandCopyB[c], p.lowSplitHz, p.upperLimitHz);
        });
        r.forEach([&](int32_t c, ClipStage& s) {
            s.forward(W[c], W[c]);
            s.forward(bandCopyB[c], bandCopyB[c]);
        });
        r.forEach([&](int32_t c, ClipStage&) {
            float* w = W[c];
            const float* b = bandCopyB[c];
            for (int32_t k = 0; k <= half; ++k) {
                if (b[2 * k] * b[2 * k] + b[2 * k + 1] * b[2 * k + 1] >
                    w[2 * k] * w[2 * k] + w[2 * k + 1] * w[2 * k + 1]) {
                    w[2 * k] = b[2 * k];
                    w[2 * k + 1] = b[2 * k + 1];
                }
            }
        });
        r.forEach([&](int32_t c, ClipStage& s) { s.inverse(W[c], W[c]); });
    }

    // 12 to 15: the split and the second band.
    const float lo = p.lowSplitHz >= 50.0f ? p.lowSplitHz - 50.0f : 0.0f;
    r.forEach([&](int32_t c, ClipStage& s) { s.fftMoveBand(W[c], B[c], lo, p.lowSplitHz); });
    const float secondLevel = kFullScale * p.secondBandLevel;
    for (int32_t pass = 0; passes >= 1 && pass < std::min(passes, 2); ++pass) {
        softClipChannelsToEnvelope(B, mainEnvelope, compositeEnvelope, separately, pass + 1, secondLevel,
                                   static_cast<float>(pass), 1.0f, 0);
        limitChannelSpectraFft(B, r.ceilings, n, keepDc);
    }
    clipChannelsToEnvelope(B, mainEnvelope, compositeEnvelope, separately, secondLevel);
    r.forEach([&](int32_t c, ClipStage& s) {
        for (int32_t i = 0; i < n; ++i) W[c][i] += B[c][i];
        maskBand(s, B[c], B[c], p.lowSplitHz, p.upperLimitHz, -1.0f, -1.0f);
        for (int32_t i = 0; i < n; ++i) W[c][i] -= B[c][i];
    });

    // 16: the third band and the drive.
    const float bandLo = p.stageMode != 0 ? 5000.0f : p.bandStepHighHz;
    const float bandHi = p.stageMode != 0 ? 6000.0f : p.bandStepHighHz + 1000.0f;
    fftBandFilterPair(spectrum[0], spectrum[1], M, f, 800.0f, bandLo, bandHi);
    const float g = midBandDrive(r);
    r.forEach([&](int32_t c, ClipStage& s) { s.fftMoveBand(B[c], M[c], 400.0f - x, f); });
    if (p.midPassCount >= 1) {
        clipChannelsToEnvelope(M, mainEnvelope, compositeEnvelope, separately, kFullScale * g);
        clipChannelsToEnvelope(M, mainEnvelope, compositeEnvelope, separately, kFullScale * g);
        for (int32_t i = 1; i < p.midPassCount; ++i) {
            limitChannelSpectraFft(M, r.ceilings, n, keepDc);
            clipChannelsToEnvelope(M, mainEnvelope, compositeEnvelope, separately, kFullScale * g);
        }
    }
}

// Step 16's drive: the middle band against the clipped sum, which also
// sets the pair's mid gain; the drive the middle band is clipped with.
float CompositeClipper::midBandDrive(BandRows& r)
{
    const ClipParameters& p = parameters;
    ClipStage& s0 = *stages[0];
    ClipStage& s1 = *stages[1];
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float fs = sampleRate();
    float* const* W = r.W;
    float* const* M = r.M;
    float* const* H = r.H;
    float* const* sumScratch = r.sumScratch;
    float* const* contribUpper = r.contribUpper;
    float* const* contribHigh = r.contribHigh;
    float* const* clipScratch = r.clipScratch;
    float g = p.driveMax;
    if (!(p.driveOn || s0.workGain[1] > 1.0f)) return g;
    auto roundedBin = [&](float hz) {
        return roundUp8(std::min(static_cast<int32_t>(static_cast<float>(n) * hz / fs + 0.5f), half));
    };
    const int32_t b1 = roundedBin(1000.0f);
    const int32_t b3 = roundedBin(3000.0f);
    float a[2] = {0.0f, 0.0f};
    float peak[2] = {0.0f, 0.0f};
    float envelopeSum = 0.0f;
    for (int32_t i = 0; i < n; ++i) envelopeSum += mainEnvelope[i];
    r.forEach([&](int32_t c, ClipStage&) {
        for (int32_t i = 0; i < n; ++i) {
            a[c] += std::fabs(W[c][i]);
            peak[c] = std::max(peak[c], std::fabs(W[c][i]));
        }
    });
    const float h = std::max(0.0f, 1.0f - std::max(peak[0], peak[1]) / kFullScale);
    const float level = kFullScale - (envelopeSum > 0.0f ? std::max(a[0], a[1]) / envelopeSum : 0.0f);
    r.forEach([&](int32_t c, ClipStage& s) {
        s.clipToEnvelope(M[c], clipScratch[c], mainEnvelope, level);
        for (int32_t i = 0; i < n; ++i) sumScratch[c][i] = M[c][i] + W[c][i];
    });
    clipChannelsToEnvelope(sumScratch, mainEnvelope, compositeEnvelope, true, level);
    r.forEach([&](int32_t c, ClipStage& s) {
        s.forward(M[c], H[c]);
        s.forward(clipScratch[c], contribHigh[c]);
        s.forward(sumScratch[c], contribUpper[c]);
    });
    float sum1 = 1.0f;
    float sum2 = 1.0f;
    float sum3 = 1.0f;
    float sum4 = 1.0f;
    float sum5 = 1.0f;
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t k = b1; k < b3; ++k) {
            const float mx = magnitude(H[c], k);
            const float mc = magnitude(contribHigh[c], k);
            const float ms = magnitude(contribUpper[c], k);
            sum1 += mx;
            sum2 += mc;
            sum3 += ms;
            sum4 += std::max(mc - mx, 0.0f);
            sum5 += std::max(ms - mx, 0.0f);
        }
    }
    const float rc = sum2 / sum1;
    const float rs = sum3 / sum1;
    float d1 = 1.0f;
    float d2 = 1.0f;
    if (rs < 1.0f) {
        const float u = rc <= 1.0f ? 1.0f - rc : 0.0f;
        const float ratio = (sum5 / sum4) * u / (1.0f - rs);
        if (ratio >= 1.5f) {
            const float mid = 1.0f + std::max(0.0f, 1.0f + 0.4f * (1.5f - ratio)) * (s0.workGain[1] - 1.0f);
            s0.workGain[1] = mid;
            s1.workGain[1] = mid;
            if (ratio >= 2.5f) {
                d1 = std::max(1.0f + 0.4f * (2.5f - ratio), 0.5f);
                if (ratio >= 6.0f) d2 = std::max(1.0f + (6.0f - ratio) / 6.0f, 0.5f);
            }
        }
    } else {
        s1.workGain[1] = s0.workGain[1];
    }
    const float m = driveMemory;
    driveMemory = d1;
    if (p.driveOn) g = std::min(p.driveMax, std::max(h, std::max(m, d2) * p.driveMax));
    return g;
}

// Steps 18 to 21: the high band, its cycles and its limit.
void CompositeClipper::highBandPass(BandRows& r, uint8_t oversampled)
{
    const ClipParameters& p = parameters;
    const ClipParameters& q = parameters;
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float fs = sampleRate();
    const bool perChannelHigh = p.compositeMode > 2;
    const float x = r.x;
    float* const* M = r.M;
    float* const* H = r.H;
    float* const* contribUpper = r.contribUpper;
    float* const* spectrum = r.spectrum;

    // 18 to 21: the high band.
    const float bandLo = p.stageMode != 0 ? 5000.0f : p.bandStepHighHz;
    const float bandHi = p.stageMode != 0 ? 6000.0f : p.bandStepHighHz + 1000.0f;
    fftBandFilterPair(spectrum[0], spectrum[1], H, bandLo, bandHi, -1.0f, -1.0f);
    r.forEach([&](int32_t c, ClipStage& s) {
        if (p.stageMode != 0)
            s.fftMoveBand(M[c], H[c], 3600.0f, 5000.0f);
        else
            s.fftMoveBandSloped(M[c], H[c], p.bandStepLowHz, p.bandStepHighHz);
    });
    if (q.highsCyclesOn != 0) highBandCycles(H, oversampled);
    const float highLevel = kFullScale * p.highsLevel * (oversampled ? 0.95f : 1.0f);
    clipChannelsToEnvelope(H, mainEnvelope, compositeEnvelope, perChannelHigh, highLevel);
    r.forEach([&](int32_t c, ClipStage& s) { s.forward(H[c], H[c]); });
    if (p.stageMode == 1) {
        limitChannelSpectra(H, r.ceilings, n);
        const int32_t b = std::min(static_cast<int32_t>((x + 500.0f) * static_cast<float>(n) / fs), half);
        const int32_t e = std::min(static_cast<int32_t>(1000.0f * static_cast<float>(n) / fs), half);
        r.forEach([&](int32_t c, ClipStage&) {
            float* h = H[c];
            std::fill(h, h + 2 * b, 0.0f);
            for (int32_t k = b; k < e; ++k) {
                const float w = static_cast<float>(k - b) / static_cast<float>(e - b + 1);
                h[2 * k] *= w;
                h[2 * k + 1] *= w;
            }
            h[2 * half] = 0.0f;
            h[2 * half + 1] = 0.0f;
        });
    } else {
        r.forEach([&](int32_t c, ClipStage& s) {
            copyFloats(contribUpper[c], r.ceilings[c], n + 1);
            s.bandMaskSloped(contribUpper[c], p.bandStepLowHz, p.bandStepHighHz);
        });
        const float* upper[2] = {contribUpper[0], contribUpper[1]};
        limitChannelSpectra(H, upper, n);
    }
    r.forEach([&](int32_t c, ClipStage& s) { s.inverse(H[c], H[c]); });
    clipChannelsToEnvelope(H, mainEnvelope, compositeEnvelope, perChannelHigh, highLevel);
}

// Steps 22 to 26: the re-split, the high gain, the sums and the
// contribution blocks.
void CompositeClipper::contributionBlocks(BandRows& r)
{
    const ClipParameters& p = parameters;
    ClipStage& s0 = *stages[0];
    ClipStage& s1 = *stages[1];
    const int32_t n = fftSize();
    const bool perChannelHigh = p.compositeMode > 2;
    float* const* W = r.W;
    float* const* B = r.B;
    float* const* M = r.M;
    float* const* H = r.H;
    float* const* sumScratch = r.sumScratch;
    float* const* contribUpper = r.contribUpper;
    float* const* contribHigh = r.contribHigh;
    float* const* contribMid = r.contribMid;
    float* const* lowScratch = r.lowScratch;
    float* const* X = r.X;

    // 22, 23: the re-split and the high gain.
    r.forEach([&](int32_t c, ClipStage& s) {
        for (int32_t i = 0; i < n; ++i) B[c][i] += W[c][i];
        maskBand(s, B[c], W[c], 0.0f, 0.0f, 100.0f, 200.0f);
        for (int32_t i = 0; i < n; ++i) B[c][i] -= W[c][i];
    });
    float e3 = 1e-5f;
    float e4 = 1e-5f;
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < n; ++i) {
            const float v = W[c][i] + B[c][i] + M[c][i];
            e3 += v * v;
            e4 += H[c][i] * H[c][i];
        }
    }
    const float high = 1.0f +
                       std::min(1.0f, std::max(0.0f, (e4 / e3 - 0.1f) * 4.0f)) * (s0.workGain[2] - 1.0f);
    s0.workGain[2] = high;
    s1.workGain[2] = high;

    // 24 to 26: the sums and the contribution blocks.
    r.forEach([&](int32_t c, ClipStage&) {
        for (int32_t i = 0; i < n; ++i) {
            contribUpper[c][i] = B[c][i] + M[c][i] + H[c][i];
            sumScratch[c][i] = W[c][i] + contribUpper[c][i];
        }
    });
    if (p.oversampleSums) {
        clipCompositeToCeiling(sumScratch, mainEnvelope);
        clipCompositeToCeiling(contribUpper, mainEnvelope);
    } else {
        clipChannelsToEnvelope(sumScratch, mainEnvelope, compositeEnvelope, perChannelHigh, kFullScale);
        clipChannelsToEnvelope(contribUpper, mainEnvelope, compositeEnvelope, perChannelHigh, kFullScale);
    }
    r.forEach([&](int32_t c, ClipStage&) {
        for (int32_t i = 0; i < n; ++i) {
            X[c][i] = W[c][i] + B[c][i] + M[c][i];
            contribMid[c][i] = W[c][i] + B[c][i] + H[c][i];
        }
    });
    clipChannelsToEnvelope(X, mainEnvelope, compositeEnvelope, perChannelHigh, kFullScale);
    clipChannelsToEnvelope(contribMid, mainEnvelope, compositeEnvelope, perChannelHigh, kFullScale);
    r.forEach([&](int32_t c, ClipStage& s) {
        for (int32_t i = 0; i < n; ++i) {
            contribHigh[c][i] = sumScratch[c][i] - X[c][i];
            contribMid[c][i] = sumScratch[c][i] - contribMid[c][i];
        }
        maskBand(s, contribHigh[c], lowScratch[c], 0.0f, 0.0f, 125.0f, 275.0f);
        maskBand(s, contribHigh[c], sumScratch[c], 0.0f, 0.0f, 200.0f, 250.0f);
        maskBand(s, contribHigh[c], contribHigh[c], 1200.0f, 3600.0f, -1.0f, -1.0f);
        maskBand(s, contribUpper[c], contribUpper[c], 1200.0f, 3600.0f, -1.0f, -1.0f);
    });
}

void CompositeClipper::processC(float* const* block, uint8_t oversampled)
{
    if (!stages[0] || !stages[1] || !mainEnvelope || !stages[0]->scratchBound() || !stages[1]->scratchBound())
        return;
    const ClipParameters& p = parameters;
    const ClipParameters& q = parameters;
    const int32_t n = fftSize();
    const bool separately = q.clipChannelsSeparately != 0;
    const bool perChannelHigh = q.compositeMode > 2;
    BandRows r(*stages[0], *stages[1], channelSpectrum[0], channelSpectrum[1],
               static_cast<float>(std::min(150, std::max(0, 30 * (13 - fftOrder())))));
    float* const* W = r.W;
    float* const* B = r.B;
    float* const* M = r.M;
    float* const* sumScratch = r.sumScratch;
    float* const* contribUpper = r.contribUpper;
    float* const* contribHigh = r.contribHigh;
    float* const* contribMid = r.contribMid;
    float* const* inputCopy = r.inputCopy;
    float* const* spectrum = r.spectrum;

    // 1 to 3: set-up.
    if (p.subtractInput) r.forEach([&](int32_t c, ClipStage&) { copyFloats(inputCopy[c], block[c], n); });
    if (p.preClipBand)
        clipBandSeparately(block, sumScratch, p.preClipPasses, p.preClipSloped != 0, p.preClipLowHz,
                           p.preClipHighHz, p.preClipLevel);
    r.forEach([&](int32_t c, ClipStage& s) { s.forward(block[c], spectrum[c]); });

    if (q.runClipIterations) bandIterations(r);

    // 17: the block as the pre-clip left it.
    if (!q.continueAfterBands) return;

    highBandPass(r, oversampled);

    contributionBlocks(r);

    // 27 to 30: the output.
    r.forEach([&](int32_t c, ClipStage&) {
        for (int32_t i = 0; i < n; ++i) block[c][i] = W[c][i] + B[c][i] + M[c][i];
    });
    clipChannelsToEnvelope(block, mainEnvelope, compositeEnvelope, perChannelHigh || separately,
                           kFullScale * p.secondBandLevel);
    if (useWorker) {
        handOff.channels[1] = block[1];
        handOff.count = q.bandStepPasses;
        post(kFinishChannel1);
        finishChannel(spectrum[0], 0, block[0], sumScratch[0], contribMid[0], q.bandStepPasses,
                      contribUpper[0], contribHigh[0]);
        waitWorker();
    } else {
        r.forEach([&](int32_t c, ClipStage&) {
            finishChannel(spectrum[c], c, block[c], sumScratch[c], contribMid[c], q.bandStepPasses,
                          contribUpper[c], contribHigh[c]);
        });
    }
    if (p.postClipBand)
        clipBandSeparately(block, B, p.postClipPasses, false, p.postClipLowHz, p.postClipHighHz,
                           p.postClipLevel);
    if (p.subtractInput) {
        r.forEach([&](int32_t c, ClipStage&) {
            for (int32_t i = 0; i < n; ++i) block[c][i] -= inputCopy[c][i];
        });
    }
}

void CompositeClipper::highBandCycles(float* const* H, uint8_t oversampled)
{
    const ClipParameters& q = parameters;
    ClipStage& s0 = *stages[0];
    ClipStage& s1 = *stages[1];
    ClipStage* st[2] = {&s0, &s1};
    const ClipParameters& p = parameters;
    const int32_t n = fftSize();
    if (q.highsCyclesOn != 2 && useWorker) {
        handOff.channels[1] = H[1];
        handOff.oversampled = oversampled;
        post(kHighCyclesChannel1);
        highBandCyclesChannel(H[0], s0.sumScratch, s0, oversampled);
        waitWorker();
        return;
    }
    // The joint form.
    const bool few = q.compositeMode > 3;
    const int32_t cycles = few ? 3 : 5;
    const float step = few ? 1.0f / 3.0f : 0.25f;
    const float base = kFullScale * (oversampled ? 0.95f : 1.0f);
    const bool perChannel = q.highsCyclesOn != 2;
    for (int32_t c = 0; c < 2; ++c) st[c]->forward(H[c], st[c]->sumScratch);
    float* T[2] = {channelSpectrum[0], channelSpectrum[1]};
    float* S[2] = {s0.contribUpper, s1.contribUpper};
    const int32_t r0 = p.stageMode == 0 ? -1 : 0;
    // Edges by cycle (index r + 1); cycles before r0 have -1.
    float edgeA[8];
    float edgeB[8];
    std::fill(edgeA, edgeA + 8, -1.0f);
    std::fill(edgeB, edgeB + 8, -1.0f);
    auto extract = [&](ClipStage& s, const float* src, float* dst, float f1, float f2, float f3, float f4) {
        s.forward(src, dst);
        s.fftBandMask(dst, f1, f2, f3, f4);
        s.inverse(dst, dst);
    };
    const float levelBase = p.highsLevel * base;
    for (int32_t r = r0; r < cycles; ++r) {
        const float a = 1.0f - static_cast<float>(r) * step;
        float A = q.highsEdgeA1 * a + q.highsEdgeA0 + p.highsEdgeOffset;
        float Bv = q.highsEdgeB1 * a + p.highsEdgeOffset + q.highsEdgeB0;
        float level = 1.0f + a * q.highsLevelSlope;
        if (p.stageMode == 0) {
            if (r == -1) {
                A = 14000.0f;
                Bv = 15000.0f;
                level = 1.0f + 0.5f * q.highsLevelSlope;
            } else if (r == 0) {
                Bv = std::min(Bv, 14000.0f);
            }
        }
        edgeA[r + 1] = A;
        edgeB[r + 1] = Bv;
        clipChannelsToEnvelope(H, mainEnvelope, compositeEnvelope, perChannel, level * levelBase);
        if (p.stageMode == 0 && r >= 2) {
            // From cycle 2 on the upper edge is the edge A of two cycles back.
            Bv = edgeA[r - 1];
            edgeB[r + 1] = Bv;
        }
        if (p.highsSplitOn) {
            auto at = [&](int32_t cycle, const float* edges) {
                return cycle >= r0 ? edges[cycle + 1] : -1.0f;
            };
            if (r == r0) {
                for (int32_t c = 0; c < 2; ++c) extract(*st[c], H[c], T[c], A, Bv, -1.0f, -1.0f);
                clipChannelsToEnvelope(T, mainEnvelope, compositeEnvelope, perChannel, levelBase);
            } else {
                for (int32_t c = 0; c < 2; ++c) {
                    if (r == cycles - 1)
                        extract(*st[c], H[c], S[c], 0.0f, 0.0f, at(r - 2, edgeA), at(r - 2, edgeB));
                    else
                        extract(*st[c], H[c], S[c], A, Bv, at(r - 2, edgeA), at(r - 2, edgeB));
                }
                clipChannelsToEnvelope(S, mainEnvelope, compositeEnvelope, perChannel, levelBase);
                for (int32_t c = 0; c < 2; ++c) {
                    extract(*st[c], S[c], S[c], 0.0f, 0.0f, at(r - 1, edgeA), at(r - 1, edgeB));
                    for (int32_t i = 0; i < n; ++i) T[c][i] += S[c][i];
                }
            }
        }
        for (int32_t c = 0; c < 2; ++c) {
            st[c]->forward(H[c], H[c]);
            st[c]->spectrumCrossfade(st[c]->sumScratch, H[c], A, Bv);
            st[c]->inverse(H[c], H[c]);
        }
    }
    if (p.highsSplitOn) {
        clipChannelsToEnvelope(T, mainEnvelope, compositeEnvelope, perChannel, levelBase);
        for (int32_t c = 0; c < 2; ++c) copyFloats(H[c], T[c], n);
    }
}

}  // namespace velorin
