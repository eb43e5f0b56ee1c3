// The stage object and its driver: entry, pre-steps (bass protection and
// pre-limiter), the light form's pre-clip, the closing passes and the output.
#include "clipping/ClipStage.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "clipping/ClipKernels.h"
#include "clipping/StageMath.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/SseMath.h"

namespace velorin {

namespace {

using namespace stagemath;

template <class T>
void fill(T* p, int32_t n, T v)
{
    std::fill(p, p + n, v);
}

}  // namespace

ClipStage::ClipStage(StageSharedBuffers sharedIn) : sharedPair(sharedIn)
{}

void ClipStage::initState()
{
    ClipperCore::initState();
    CoreArrays arrays;
    arrays.blockSignal = blockRow;
    arrays.altSignal = altRow;
    arrays.clipWork = clipWorkRow;
    arrays.limiterOvershoot = sumScratch;
    arrays.limiterDensity = contribUpper;
    arrays.limiterGain = fourthBand;
    arrays.bandScratch = bandScratchArray;
    arrays.ceilingBlock = ceilingBlockArray;
    arrays.upperBandCeiling = upperBandCeilingArray;
    arrays.bandMask = bandMaskArray;
    arrays.ceilingShort = ceilingShortArray;
    arrays.ceilingMedium = ceilingMediumArray;
    arrays.shortWindow = shortWindowArray;
    arrays.mediumWindow = mediumWindowArray;
    bindArrays(arrays);

    // The stage lies on zeroed storage (the clipper builds it so): the rows,
    // spectra, windows and histograms that start at zero are zero already.
    // The ceilings and curve gains that start elsewhere are only read and
    // written by the stage's runs, and are preset before the first one
    // (prepareCeilings): a stage that never runs, and the frame rows no
    // block reaches, keep their untouched pages.
    ceilingsPreset = 0;
    setShortRowsReady(0);
    setMediumRowsReady(0);
    params().stageIndex = -1;
    binStatsUpdated = 0;
    reset();
}

void ClipStage::prepareCeilings(int32_t frameSize)
{
    static_assert(kUsedMediumRows <= kMediumRows);
    if (!ceilingsPreset) {
        fill(ceilingBlockArray, 2 * kBins, -1.0f);
        fill(upperBandCeilingArray, kBins, 1.0f);
        for (float* b : {curveGainBlock, curveGainShort, curveGainMedium}) fill(b, kBins, 1.0f);
        fill(ceilingMediumArray, kUsedMediumRows * kMediumRowFloats, -1.0f);
        setMediumRowsReady(kUsedMediumRows);
        ceilingsPreset = 1;
    }
    const int32_t rows = shortRowsFor(frameSize);
    if (rows <= shortRowsReady()) return;
    fill(ceilingShortArray + shortRowsReady() * kShortRowFloats, (rows - shortRowsReady()) * kShortRowFloats,
         -1.0f);
    setShortRowsReady(rows);
}

void ClipStage::reset()
{
    // The stage sets the core's fields to its own defaults below, so it skips the core's reset.
    DspModule::reset();  // NOLINT(bugprone-parent-virtual-call)
    resetStageParameters(params());
    resetKernelPhase();
    cache_ = AnalysisCache();
    curve_ = CurveState();
    bassPeaks[0] = bassPeaks[1] = 1.0f;
    blockCount = 0;
    finalLevel = 1.0f;
    finalLevelWithRelief = 0.0f;
    driveMemory = 1.0f;
    workGain[0] = workGain[1] = workGain[2] = 1.0f;
    outputLevelRatio = 1.0f;
    minimumReading = 2.0f;
    shared = sharedPair.a;
}

void ClipStage::bindScratch(float* const* slices)
{
    float* hfMagnitudes = nullptr;  // the core keeps this slice
    float** targets[kScratchSlices] = {
        &inputCopy,       &bandCopyA,       &bandCopyB,    &subBandSource,   &subBandWork,
        &subBandSum,      &passInput,       &passLowCheck, &lowClipResult,   &bandSpectrumFull,
        &bandSpectrumLow, &bandSpectrumMid, &hfMagnitudes, &prePassSpectrum, &savedSignal,
        &blendWeights,    &contribHigh,     &contribMid,   &lowScratch,      &clipScratch,
        &lowSegment,      &midSegment,      &frameBuffer,     &lowBandBeforeClip,
    };
    for (int32_t i = 0; i < kScratchSlices; ++i) *targets[i] = slices ? slices[i] : nullptr;
    bindHfMagnitudes(hfMagnitudes);
}

void ClipStage::tap(int32_t step, const float* samples)
{
    if (!tapObserver || step < 0) return;
    ClipTap t;
    t.context = tapContext();
    t.stage = this;
    t.step = step;
    t.lane = tapLane;
    t.samples = samples;
    t.length = fftSize();
    tapObserver->onTap(t);
}

// ---- Driver ----

int32_t ClipStage::run(float* spectrumBuffer, const float* signal, const float* reference, float* output,
                       uint8_t oversampled)
{
    StageParameters& q = params();
    if (!q.bassProtectionEnabled) progress.post(progress.postValue);
    startKernelRun();

    int32_t mediumFade = 0;
    int32_t shortFade = 0;
    int32_t passes = 0;
    int32_t secondaryPasses = 0;
    float energy = 1.0f;
    loadAndAnalyze(spectrumBuffer, signal, reference, &mediumFade, &shortFade, &passes, &secondaryPasses,
                   &energy);
    // The analysis leaves the block's transform in spectrumBuffer unless
    // the frame rows were built there: the first step after it takes it.
    const bool spectrumReady = frameBuffer != spectrumBuffer;

    // Pre-steps: the bass protection process and the pre-limiter, in the
    // order the settings give. A pre-limiter that makes the final output ends
    // the run.
    const bool preLimiterWanted = q.preLimiterEnabled && !q.lightMode;
    auto runPreLimiter = [&](bool ready) {
        preLimiter(spectrumBuffer, ready);
        return q.preLimiterMonitor || q.preLimiterDifference;
    };
    auto finishPreLimiter = [&]() {
        writeOutput(blockSignal(), output);
        setFinalPhase(false);
        if (q.preLimiterDifference) {
            for (int32_t i = 0; i < fftSize(); ++i) output[i] -= inputCopy[i];
        }
        // The release value (the sync value's successor) so that a stage of
        // the next block that waits for either finds it.
        progress.post(progress.postValue);
        return 1;
    };
    bool ready = spectrumReady;  // until blockSignal or spectrumBuffer changes
    if (q.bassProtectionEnabled) {
        if (q.preLimiterAfterBassProtection) {
            process(spectrumBuffer, blockSignal(), oversampled, ready);
            if (preLimiterWanted && !q.skipClosingPasses && runPreLimiter(false)) return finishPreLimiter();
        } else {
            if (preLimiterWanted) {
                if (runPreLimiter(ready)) return finishPreLimiter();
                ready = false;
            }
            process(spectrumBuffer, blockSignal(), oversampled, ready);
        }
        ready = false;
    } else if (preLimiterWanted) {
        if (runPreLimiter(ready)) return finishPreLimiter();
        ready = false;
    }

    // Closing steps.
    setFinalPhase(true);
    if (q.extraPassCount) {
        writeOutput(blockSignal(), output);
        return 0;
    }
    if (q.lightMode) {
        lightPreClip(spectrumBuffer, ready);
        if (q.skipClosingPasses) return 0;
    } else if (q.skipClosingPasses) {
        return 0;
    }
    applyWorkGain(shortFade, mediumFade);
    float lambda = 1.0f;
    closingPasses(spectrumBuffer, oversampled, &lambda);
    const int32_t closing = q.closingPassCount == 2 ? 2 + q.closingExtraPass : q.closingPassCount;
    const float blend = closing <= 0 ? 0.0f : 1.0f - lambda;
    const int32_t r = clipPasses(spectrumBuffer, oversampled, shortFade, mediumFade, passes, blend,
                                 secondaryPasses, passes, 0);
    writeOutput(workRow(r), output);
    return 0;
}

void ClipStage::writeOutput(const float* row, float* output)
{
    // The copy and its energy (in sample order) in one pass.
    float energy = 0.0f;
    for (int32_t i = 0; i < fftSize(); ++i) {
        const float y = row[i];
        output[i] = y;
        energy += y * y;
    }
    outputLevelRatio = std::sqrt((1.0f + energy) / referenceEnergy);
    setFinalPhase(false);
}

ClipStage::DriverBins ClipStage::driverBins() const
{
    const int32_t n = fftSize();
    const int32_t h = n / 2;
    auto bin = [&](float f) { return static_cast<int32_t>(f * static_cast<float>(n) / sampleRate()); };
    auto clampedBin = [&](float f) { return std::clamp(bin(f), 0, h); };
    DriverBins d;
    d.w = n >= 64 ? roundUp8(n / 64) : 0;
    d.a = roundUp8(std::min(bin(2400.0f), n - 1));
    d.b = roundUp8(std::clamp(bin(4800.0f), 0, n - d.w));
    d.k1 = clampedBin(4500.0f);
    d.k2 = clampedBin(5500.0f);
    d.k3 = std::min(clampedBin(800.0f), h);
    return d;
}

void ClipStage::preLimiter(float* spectrumBuffer, bool spectrumReady)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t h = n / 2;
    const DriverBins bins = driverBins();
    if (q.preLimiterDifference) copyFloats(inputCopy, blockSignal(), n);

    const int32_t order = std::clamp(q.windowOrder, 1, 12);
    const bool segmented = fftOrder() > order;
    if (spectrumReady)
        copyFloats(bandSpectrumFull, spectrumBuffer, n + 2);
    else
        forward(blockSignal(), bandSpectrumFull);
    // blockSignal's transform, kept for the recombination of the whole block.
    if (!segmented) copyFloats(bandInputSpectrum, bandSpectrumFull, n + 2);
    const int32_t k1 = bins.k1;
    const int32_t k2 = bins.k2;
    if (k2 < h) {
        const int32_t e = k2 + 1;
        const float s = 1.0f / static_cast<float>(e - k1 + 1);
        for (int32_t j = 0; j < e - k1; ++j) {
            const float w = 1.0f - static_cast<float>(j + 1) * s;
            bandSpectrumFull[2 * (k1 + j)] *= w;
            bandSpectrumFull[2 * (k1 + j) + 1] *= w;
        }
        std::fill(bandSpectrumFull + 2 * e, bandSpectrumFull + 2 * h + 2, 0.0f);
    } else {
        bandSpectrumFull[2 * h] = bandSpectrumFull[2 * h + 1] = 0.0f;
    }
    inverse(bandSpectrumFull, secondBand);
    const int32_t k3 = bins.k3;
    for (int32_t i = 0; i < k3; ++i) {
        const float w = static_cast<float>(i + 1) / static_cast<float>(k3 + 1);
        bandSpectrumFull[2 * i] *= w;
        bandSpectrumFull[2 * i + 1] *= w;
    }
    inverse(bandSpectrumFull, thirdBand);

    // The full band is the block clamped, written by the clamp from the
    // block (which nothing above changes) with no copy first.
    const float level = kFullScale * q.preLimiterLevel;
    clampCopyToEnvelopeBySwitch(n, blockSignal(), stageEnvelope(), workBand, level, q.posFactor, q.negFactor);
    for (float* band : {secondBand, thirdBand})
        clampToEnvelopeBySwitch(n, band, stageEnvelope(), level, q.posFactor, q.negFactor);

    if (segmented) {
        const int32_t m = std::min(1 << order, 4096);
        recombineBandsSegmented(spectrumBuffer, order, m, n, m / 2, q.preLimiterLevel, workBand, secondBand,
                                thirdBand, blockSignal(), altSignal(), stageWindow);
        copyFloats(blockSignal(), altSignal(), n);
    } else {
        float envelopeSum = 0.0f;
        for (int32_t i = 0; i < n; ++i) envelopeSum += stageEnvelope()[i];
        const float level2 = envelopeSum * kFullScale * q.preLimiterLevel / static_cast<float>(n) *
                             q.preLimiterFloor;
        forward(workBand, bandSpectrumFull);
        forward(secondBand, bandSpectrumLow);
        forward(thirdBand, bandSpectrumMid);
        recombineBands(bandSpectrumFull, bandSpectrumLow, bandSpectrumMid, bandInputSpectrum, n, level2);
        inverse(bandInputSpectrum, blockSignal());
    }
}

void ClipStage::lightPreClip(float* spectrumBuffer, bool spectrumReady)
{
    const int32_t n = fftSize();
    if (!spectrumReady) forward(blockSignal(), spectrumBuffer);
    fftBandFilter(spectrumBuffer, workBand, 0.0f, 0.0f, 125.0f, 300.0f);
    for (int32_t i = 0; i < n; ++i) {
        const float l = workBand[i];
        const float e = stageEnvelope()[i];
        const float x = blockSignal()[i];
        blockSignal()[i] = std::clamp(l, -24000.0f * e, 24000.0f * e) +
                           std::clamp(x - l, -30000.0f * e, 30000.0f * e);
    }
}

void ClipStage::closingLowPass(float* x, int32_t b, int32_t w, float s)
{
    const int32_t n = fftSize();
    if (w > 0) {
        for (int32_t j = 0; j < w; ++j) {
            const float g = 1.0f - 0.5f * s - static_cast<float>(j) * s;
            x[2 * (b + j)] *= g;
            x[2 * (b + j) + 1] *= g;
        }
    }
    if (2 * (b + w) < n) std::fill(x + 2 * (b + w), x + n, 0.0f);
}

void ClipStage::closingPasses(float* spectrumBuffer, uint8_t oversampled, float* lambda)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const DriverBins bins = driverBins();
    const int32_t w = bins.w;
    const float s = 1.0f / static_cast<float>(std::max(w, 1));
    const int32_t a = bins.a;
    const int32_t b = bins.b;
    const int32_t passes = q.closingPassCount == 2 ? 2 + q.closingExtraPass : q.closingPassCount;
    *lambda = 1.0f;
    if (passes <= 0 || n <= 0) return;

    // Spectra of a whole block in the band scratch: no staged copy of the transform.
    float* const spectrum = bandScratchArray;
    auto lowPass = [&](float* x) {
        forward(x, spectrum);
        closingLowPass(spectrum, b, w, s);
        inverse(spectrum, x);
    };
    // Row r takes the low-clipped spectrum below a, a crossfade up to b
    // (rowReady: the row holds its spectrum already).
    auto combine = [&](float* row, bool rowReady) {
        if (!rowReady) forward(row, row);
        const float* low = spectrum;  // lowClipResult's spectrum
        forward(lowClipResult, spectrum);
        const int32_t half = n / 2;
        for (int32_t k = 0; k < std::min(a, half + 1); ++k) {
            row[2 * k] = low[2 * k];
            row[2 * k + 1] = low[2 * k + 1];
        }
        for (int32_t k = a; k < std::min(b, half + 1); ++k) {
            const float t = (static_cast<float>(k - a) + 0.5f) / static_cast<float>(b - a + 1);
            row[2 * k] = (1.0f - t) * low[2 * k] + t * row[2 * k];
            row[2 * k + 1] = (1.0f - t) * low[2 * k + 1] + t * row[2 * k + 1];
        }
    };
    const int32_t sf = shortFadeLength;
    const int32_t mf = mediumFadeLength;
    for (int32_t pass = 1; pass <= passes; ++pass) {
        copyFloats(passInput, blockSignal(), n);
        lowPass(blockSignal());
        int32_t r = clipPasses(spectrumBuffer, 0, sf, mf, 3, 0.0f, 0, 0, 1);
        copyFloats(lowClipResult, workRow(r), n);
        copyFloats(blockSignal(), passInput, n);
        r = clipPasses(spectrumBuffer, oversampled, sf, mf, 3, 0.0f, 1, 0, 1);
        float* row = workRow(r);
        if (pass == 1) {
            // One transform of the row serves the low-pass check and the
            // combination below.
            forward(row, passLowCheck);
            copyFloats(row, passLowCheck, n + 2);
            closingLowPass(passLowCheck, b, w, s);
            inverse(passLowCheck, passLowCheck);
            const float e1 = 1.0f + energyOf(passLowCheck, n);
            const float e2 = 1.0f + energyOf(lowClipResult, n);
            const float p = std::pow(std::sqrt(e1 / e2), 1.25f);
            *lambda = p < 0.9166667f ? 0.0f : 1.0f - std::max(0.0f, 15.0f * (1.0f - p) - 0.25f);
            combine(row, true);
            inverse(row, blockSignal());
        } else {
            combine(row, false);
            inverse(row, row);
            const float l = *lambda;
            for (int32_t i = 0; i < n; ++i) blockSignal()[i] = l * passInput[i] + (1.0f - l) * row[i];
        }
    }
}

void ClipStage::applyWorkGain(int32_t shortFade, int32_t mediumFade)
{
    const float gl = workGain[0];
    const float gm = workGain[1];
    const float gh = workGain[2];
    if (gl == 1.0f && gm == 1.0f && gh == 1.0f) return;
    const float fs = sampleRate();
    const int32_t n = fftSize();
    auto regionGain = [&](float f) {
        if (f < 250.0f) return gl;
        if (f < 500.0f) {
            const float m = (500.0f - f) * 0.004f;
            return gl * m + gm * (1.0f - m);
        }
        if (f < 4000.0f) return gm;
        if (f < 6000.0f) {
            const float u = (6000.0f - f) * 0.0005f;
            return gm * u + gh * (1.0f - u);
        }
        return gh;
    };
    auto scaleRow = [](float* row, int32_t k, float g) {
        row[2 * k] *= g;
        row[2 * k + 1] *= g;
    };
    // Frame rows of length c starting every c - fade samples.
    auto scaleFrames = [&](float* rows, int32_t rowFloats, int32_t rowCount, int32_t c, int32_t fade,
                           int32_t g) {
        const int32_t hop = c - fade;
        if (hop <= 0 || n < c) return;
        for (int32_t s = 0, f = 0; s <= n - c && f < rowCount; s += hop, ++f) {
            float* row = rows + f * rowFloats;
            for (int32_t k = 0; k <= c / 2; ++k)
                scaleRow(row, k, k < g ? regionGain(static_cast<float>(k) * fs / static_cast<float>(c)) : gh);
        }
    };
    const int32_t c = params().shortSize;
    scaleFrames(ceilingShort(), kShortRowFloats, shortRowsReady(), c, shortFade,
                roundUp8(std::min(c / 2, rounded(6000.0f * c / fs))));
    scaleFrames(ceilingMedium(), kMediumRowFloats, mediumRowsReady(), 1024, mediumFade,
                std::min(roundUp8(rounded(6000.0f * 1024.0f / fs)), 512));

    const int32_t half = n / 2;
    const float nf = static_cast<float>(n);
    const int32_t o = std::min(rounded(250.0f * nf / fs), half);
    const int32_t t = std::min(rounded(500.0f * nf / fs), half);
    const int32_t e = roundUp8(std::min(rounded(4000.0f * nf / fs), half));
    const int32_t u = roundUp8(std::min(rounded(6000.0f * nf / fs), half));
    for (int32_t k = 0; k <= half; ++k) {
        float g;
        if (k < o) {
            g = gl;
        } else if (k < t) {
            const float weight = 1.0f - (static_cast<float>(k - o) + 0.5f) / static_cast<float>(t - o + 1);
            g = weight * gl + (1.0f - weight) * gm;
        } else if (k < e) {
            g = gm;
        } else if (k < u) {
            const float weight = 1.0f - (static_cast<float>(k - e) + 0.5f) / static_cast<float>(u - e + 1);
            g = weight * gm + (1.0f - weight) * gh;
        } else {
            g = gh;
        }
        scaleRow(ceilingBlock(), k, g);
    }
}

// ---- Band recombination of the pre-limiter ----

namespace {

std::atomic<bool> recombineGroupsOn{true};

// The recombination's last step for bins 0 .. h: bin k of the input
// becomes the low band's (k < d), the one of low and mid with the smaller
// power (d <= k < u; mid unless low's is below, as when a power is not a
// number) or the full band's (k >= u), and the peak rows take
// std::max(peak, before) and std::max(reduction, before - |new bin|),
// before the input's old magnitude. Four bins a step (std::max(a, b) as
// MAXPS(b, a), the powers and roots by the plain form's operations), then
// bin by bin. The rows lie apart.
void chooseBandBinsFour(const float* full, const float* low, const float* mid, float* input, int32_t d,
                        int32_t u, int32_t h, const float* inputMagnitude, float* peakInput,
                        float* peakReduction)
{
    auto power = [](__m128 a, __m128 b) {
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    };
    // Bins k .. k + 3 take a and b (floats 2k .. 2k + 7) of chosen power p.
    auto take = [&](int32_t k, __m128 a, __m128 b, __m128 p) {
        _mm_storeu_ps(input + 2 * k, a);
        _mm_storeu_ps(input + 2 * k + 4, b);
        const __m128 before = _mm_loadu_ps(inputMagnitude + k);
        _mm_storeu_ps(peakInput + k, _mm_max_ps(before, _mm_loadu_ps(peakInput + k)));
        _mm_storeu_ps(peakReduction + k,
                      _mm_max_ps(_mm_sub_ps(before, _mm_sqrt_ps(p)), _mm_loadu_ps(peakReduction + k)));
    };
    auto one = [&](int32_t k) {
        auto bin = [k](const float* x) { return x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]; };
        const float* chosen = k < d ? low : k < u ? (bin(low) < bin(mid) ? low : mid) : full;
        const float before = inputMagnitude[k];
        input[2 * k] = chosen[2 * k];
        input[2 * k + 1] = chosen[2 * k + 1];
        peakInput[k] = std::max(peakInput[k], before);
        peakReduction[k] = std::max(peakReduction[k], before - std::sqrt(bin(input)));
    };
    // Runs [from, to) of one source, four bins a step, the rest one by one.
    auto plainRun = [&](const float* source, int32_t from, int32_t to) {
        int32_t k = from;
        for (; k + 4 <= to; k += 4) {
            const __m128 a = _mm_loadu_ps(source + 2 * k);
            const __m128 b = _mm_loadu_ps(source + 2 * k + 4);
            take(k, a, b, power(a, b));
        }
        for (; k < to; ++k) one(k);
    };
    const int32_t end = h + 1;
    const int32_t lowEnd = std::min(d, end);
    const int32_t midEnd = std::min(u, end);
    plainRun(low, 0, lowEnd);
    int32_t k = lowEnd;
    for (; k + 4 <= midEnd; k += 4) {
        const __m128 la = _mm_loadu_ps(low + 2 * k);
        const __m128 lb = _mm_loadu_ps(low + 2 * k + 4);
        const __m128 ma = _mm_loadu_ps(mid + 2 * k);
        const __m128 mb = _mm_loadu_ps(mid + 2 * k + 4);
        const __m128 pl = power(la, lb);
        const __m128 pm = power(ma, mb);
        const __m128 lower = _mm_cmplt_ps(pl, pm);
        const __m128 lowerA = _mm_unpacklo_ps(lower, lower);
        const __m128 lowerB = _mm_unpackhi_ps(lower, lower);
        take(k, lanesSelect(lowerA, la, ma), lanesSelect(lowerB, lb, mb), lanesSelect(lower, pl, pm));
    }
    for (; k < midEnd; ++k) one(k);
    plainRun(full, std::max(midEnd, lowEnd), end);
}

}  // namespace

void ClipStage::useRecombineGroups(bool on)
{
    recombineGroupsOn = on;
}

void ClipStage::recombineBands(float* full, float* low, float* mid, float* input, int32_t m, float level)
{
    const StageParameters& q = params();
    const float fs = sampleRate();
    const int32_t h = m / 2;
    const float mf = static_cast<float>(m);
    const int32_t u = std::min(h, static_cast<int32_t>(4500.0f * mf / fs));
    const int32_t d = m < 128 ? u : std::min(u, std::min(h, static_cast<int32_t>(800.0f * mf / fs + 2.0f)));
    const float tones = q.preLimiterTonesOnly;
    const float threshold = q.preLimiterTonesThreshold;
    const float y0 = threshold > 0.99f ? tones * 0.01f : tones * (1.0f - threshold);
    const float y = y0 < 2e-9f ? 1.0f / 1e-9f : 1.0f / (0.5f * y0);
    const float p0 = 0.5f * tones * threshold;
    const float smother = q.preLimiterSmothering;
    auto magnitude = [](const float* x, int32_t k) {
        return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
    };

    // The input's magnitudes, which no band pass changes, once for all
    // (four bins a register, the rest one by one, the same operations); a
    // band's once for its measure and its mix (the mix writes bin k only
    // after reading it). The bands' passes add 1e-8 as they read them.
    const __m128 tiny = _mm_set1_ps(1e-8f);
    float* const inputMagnitude = recombineInputMagnitude;
    float* const bandMagnitude = recombineBandMagnitude;
    {
        int32_t k = 0;
        for (; k + 4 <= h + 1; k += 4) _mm_store_ps(inputMagnitude + k, binMagnitudes4(input, k));
        for (; k <= h; ++k) inputMagnitude[k] = magnitude(input, k);
    }

    // Bin 0 (halved magnitudes) and the rest that do not fill a group of
    // four go one by one; in the groups, max(v, w) is MAXPS in the operand
    // order that keeps v when w is not a number, and the sum adds the
    // group's four terms in bin order.
    auto range = [&](float* band, int32_t from, int32_t to) {
        if (from >= to) return;
        float dMax = 1.0f;
        float iMax = 1.0f;
        float sum = 1.0f;
        auto measure = [&](int32_t k) {
            bandMagnitude[k] = magnitude(band, k);
            float g = inputMagnitude[k] + 1e-8f;
            float i = bandMagnitude[k] + 1e-8f;
            if (k == 0) {
                g *= 0.5f;
                i *= 0.5f;
            }
            const float diff = g - i;
            dMax = std::max(dMax, diff);
            iMax = std::max(iMax, i);
            sum += std::max(diff, 0.0f);
        };
        const int32_t start = from == 0 ? 1 : from;
        const int32_t groupsEnd = start + std::max(to - start, 0) / 4 * 4;
        if (from == 0) measure(0);
        {
            const __m128 zero = _mm_setzero_ps();
            __m128 dLanes = _mm_set1_ps(dMax);
            __m128 iLanes = _mm_set1_ps(iMax);
            alignas(16) float terms[4];
            for (int32_t k = start; k < groupsEnd; k += 4) {
                const __m128 bandLevels = binMagnitudes4(band, k);
                _mm_storeu_ps(bandMagnitude + k, bandLevels);
                const __m128 g = _mm_add_ps(_mm_loadu_ps(inputMagnitude + k), tiny);
                const __m128 i = _mm_add_ps(bandLevels, tiny);
                const __m128 diff = _mm_sub_ps(g, i);
                dLanes = _mm_max_ps(diff, dLanes);
                iLanes = _mm_max_ps(i, iLanes);
                _mm_store_ps(terms, _mm_max_ps(zero, diff));
                for (const float t : terms) sum += t;
            }
            alignas(16) float lanes[8];
            _mm_store_ps(lanes, dLanes);
            _mm_store_ps(lanes + 4, iLanes);
            for (int32_t j = 0; j < 4; ++j) {
                dMax = std::max(dMax, lanes[j]);
                iMax = std::max(iMax, lanes[4 + j]);
            }
        }
        for (int32_t k = groupsEnd; k < to; ++k) measure(k);
        const float omega = std::clamp((dMax / sum - p0) * y, 0.0f, 1.0f);
        const float floorLevel = std::max(iMax, static_cast<float>(h) * level);
        const float scale = (1.0f + smother) / dMax;
        auto mix = [&](int32_t k) {
            float g = inputMagnitude[k] + 1e-8f;
            float i = bandMagnitude[k] + 1e-8f;
            if (k == 0) {
                g *= 0.5f;
                i *= 0.5f;
            }
            const float c = omega *
                            std::max(0.0f, scale * std::max(0.0f, g - std::max(i, floorLevel)) - smother);
            band[2 * k] = (1.0f - c) * input[2 * k] + c * band[2 * k];
            band[2 * k + 1] = (1.0f - c) * input[2 * k + 1] + c * band[2 * k + 1];
        };
        if (from == 0) mix(0);
        {
            const __m128 zero = _mm_setzero_ps();
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 omegas = _mm_set1_ps(omega);
            const __m128 floors = _mm_set1_ps(floorLevel);
            const __m128 scales = _mm_set1_ps(scale);
            const __m128 smothers = _mm_set1_ps(smother);
            for (int32_t k = start; k < groupsEnd; k += 4) {
                const __m128 g = _mm_add_ps(_mm_loadu_ps(inputMagnitude + k), tiny);
                const __m128 i = _mm_add_ps(_mm_loadu_ps(bandMagnitude + k), tiny);
                // max(0, v) is MAXPS(v, 0); max(i, floor) is MAXPS(floor, i).
                const __m128 above = _mm_max_ps(_mm_sub_ps(g, _mm_max_ps(floors, i)), zero);
                const __m128 c = _mm_mul_ps(
                    omegas, _mm_max_ps(_mm_sub_ps(_mm_mul_ps(scales, above), smothers), zero));
                const __m128 keep = _mm_sub_ps(one, c);
                for (int32_t half = 0; half < 2; ++half) {
                    const __m128 cs = half == 0 ? _mm_unpacklo_ps(c, c) : _mm_unpackhi_ps(c, c);
                    const __m128 ks = half == 0 ? _mm_unpacklo_ps(keep, keep) : _mm_unpackhi_ps(keep, keep);
                    float* const bp = band + 2 * k + 4 * half;
                    const __m128 in = _mm_loadu_ps(input + 2 * k + 4 * half);
                    _mm_storeu_ps(bp, _mm_add_ps(_mm_mul_ps(ks, in), _mm_mul_ps(cs, _mm_loadu_ps(bp))));
                }
            }
        }
        for (int32_t k = groupsEnd; k < to; ++k) mix(k);
    };
    range(low, 0, u);
    range(mid, d, u);
    range(full, 0, h + 1);

    if (recombineGroupsOn && h < kBins) {
        chooseBandBinsFour(full, low, mid, input, d, u, h, inputMagnitude, binPeakInput, binPeakReduction);
        binStatsUpdated = 1;
        return;
    }
    auto power = [](const float* x, int32_t k) { return x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]; };
    for (int32_t k = 0; k <= h; ++k) {
        const float* chosen;
        if (k < d)
            chosen = low;
        else if (k < u)
            chosen = power(low, k) < power(mid, k) ? low : mid;
        else
            chosen = full;
        const float before = inputMagnitude[k];
        input[2 * k] = chosen[2 * k];
        input[2 * k + 1] = chosen[2 * k + 1];
        if (k < kBins) {
            binPeakInput[k] = std::max(binPeakInput[k], before);
            binPeakReduction[k] = std::max(binPeakReduction[k], before - magnitude(input, k));
        }
    }
    binStatsUpdated = 1;
}

namespace {

std::atomic<bool> keptShortFramesOn{true};

}  // namespace

void ClipStage::useKeptShortFrames(bool on)
{
    keptShortFramesOn = on;
}

void ClipStage::keepShortFrame(int32_t f, int32_t order, const float* samples, const float* spectrum)
{
    const int32_t size = 1 << std::clamp(order, 0, 30);
    if (f < 0 || f >= kShortRows || size > kKeptFrameSize || f != keptShortFrames ||
        order != keptShortOrder) {
        // Forget them all: a new analysis, or frames that do not fit.
        keptShortFrames = 0;
        keptShortOrder = order;
        if (f != 0 || size > kKeptFrameSize) return;
    }
    float* kept = keptShortArray + f * kKeptFrameFloats;
    copyFloats(kept, samples, size);
    copyFloats(kept + kKeptFrameSize, spectrum, size + 2);
    keptShortFrames = f + 1;
}

void ClipStage::recombineBandsSegmented(float* work, int32_t order, int32_t m, int32_t n, int32_t fade,
                                        float level, const float* full, const float* low, const float* mid,
                                        const float* input, float* result, const float* window)
{
    constexpr int32_t kSecondSegment = 2112;
    if (m < 2 || n < m) return;
    alignas(64) float segment[kSecondSegment];
    const bool segmentFits = m <= kSecondSegment;
    float* first = work;
    float* second = work + kSecondSegment;
    const int32_t hop = m - fade;
    for (int32_t s = 0; s <= n - m; s += hop) {
        const bool fadeIn = s > 0;
        const bool fadeOut = s < n - m;
        copyWithEdgeFades(first, stageEnvelope() + s, m, fade, fadeIn, fadeOut, window);
        float envelopeSum = 0.0f;
        for (int32_t i = 0; i < m; ++i) envelopeSum += first[i];
        const float g = level * kFullScale / static_cast<float>(m) * envelopeSum * params().preLimiterFloor;
        // Each segment's samples in one row and its spectrum in its own: the
        // forwards run out of place with no staging copy (the same plan and
        // bits). Where the input's segment is the full band's bit for bit (the
        // band's clamp left it as it was: most segments), its spectrum is the
        // full band's, copied (m + 2 values, all the forward writes; the rows
        // lie apart when the segment fits).
        // A segment whose windowed samples are those of the analysis's
        // short frame at its place (the same order) takes that frame's
        // spectrum.
        const int32_t frame = s / hop;
        const bool keptHere = segmentFits && keptShortFramesOn.load(std::memory_order_relaxed) &&
                              order == keptShortOrder && frame < keptShortFrames;
        const float* kept = keptHere ? keptShortArray + frame * kKeptFrameFloats : nullptr;
        const float* sources[4] = {full, low, mid, input};
        float* spectra[4] = {first, lowSegment, midSegment, second};
        for (int32_t j = 0; j < 4; ++j) {
            if (j == 3 && segmentFits &&
                std::memcmp(input + s, full + s, sizeof(float) * static_cast<size_t>(m)) == 0) {
                copyFloats(second, first, m + 2);
                break;
            }
            float* samples = segmentFits ? segment : spectra[j];
            copyWithEdgeFades(samples, sources[j] + s, m, fade, fadeIn, fadeOut, window);
            if (keptHere && std::memcmp(samples, kept, sizeof(float) * static_cast<size_t>(m)) == 0)
                copyFloats(spectra[j], kept + kKeptFrameSize, m + 2);
            else
                forwardOrder(order, samples, spectra[j]);
        }
        recombineBands(first, lowSegment, midSegment, second, m, g);
        inverseOrder(order, second, second);
        overlapAddWithEdgeFades(second, result + s, m, fade, fadeIn, fadeOut, window);
        if (hop <= 0) break;
    }
}

}  // namespace velorin
