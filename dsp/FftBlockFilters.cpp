// FftProcessor's band limits and block filters. All of them are zero-phase:
// bins are multiplied by real gains.
#include <cstring>

#include "dsp/FftProcessor.h"
#include "dsp/LayoutHelpers.h"
#include "framework/base/FftSpecs.h"

namespace velorin {

namespace {

constexpr int32_t kChannelBlockStride = 4224;

inline void scaleComplex(float* x, int32_t index, float gain)
{
    x[2 * index] *= gain;
    x[2 * index + 1] *= gain;
}

inline void clearComplex(float* x, int32_t from, int32_t to)  // values from .. to
{
    if (to >= from)
        memset(x + 2 * from, 0, sizeof(float) * 2 * static_cast<size_t>(to - from + 1));
}

}  // namespace

void FftProcessor::applyBandLimits(float* spectrumIo)
{
    const BandLimits& limits = *bandLimits;
    const int32_t half = halfSize;
    const float beta = static_cast<float>(fftSize) / sampleRate;

    if (limits.highPassOn) {
        const HighPassTaper hp = highPassTaper(limits, beta, overlapLength, half);
        float g = hp.gain;
        for (int32_t bin = hp.bin; bin >= 0; --bin) {
            for (int f = 0; f < 4; ++f)
                spectrumIo[4 * bin + f] *= g;
            g *= hp.ratio;
        }
    }

    const LowPassRamp lp = lowPassRamp(limits, beta, sampleRate, fftSize);
    if (lp.reachesDc) {
        meanLeft *= lp.meanScale;
        meanRight *= lp.meanScale;
    }
    float g = lp.gain;
    for (int32_t bin = lp.start; bin < lp.end; ++bin) {
        for (int f = 0; f < 4; ++f)
            spectrumIo[4 * bin + f] *= g;
        g -= lp.step;
    }
    if (lp.end < half)
        memset(spectrumIo + 4 * lp.end, 0, sizeof(float) * 4 * static_cast<size_t>(half - lp.end));
}

void FftProcessor::forwardInterleaved(const float* source, float* buffer)
{
    fkFftFwdRToCCS32(source, buffer, fftSpec(fftOrder + 1), fftWorkBuffer);
}

void FftProcessor::inverseInterleaved(float* buffer)
{
    fkFftInvCCSToR32(buffer, buffer, fftSpec(fftOrder + 1), fftWorkBuffer);
}

// x: the N + 1 complex values of the order-(n + 1) transform of N pairs;
// channel bin k is carried by X[k] and X[N - k].
void FftProcessor::bandLimitInterleavedSpectrum(float* x)
{
    const BandLimits& limits = *bandLimits;
    const int32_t n = fftSize;
    const float beta = static_cast<float>(n) / sampleRate;

    if (limits.highPassOn) {
        const HighPassTaper hp = highPassTaper(limits, beta, overlapLength, n);
        float g = hp.gain;
        for (int32_t j = hp.bin; j >= 0; --j) {
            scaleComplex(x, j, g);
            scaleComplex(x, n - j, g);
            g *= hp.ratio;
        }
    }

    const LowPassRamp lp = lowPassRamp(limits, beta, sampleRate, n);
    if (lp.reachesDc) {
        meanLeft *= lp.meanScale;
        meanRight *= lp.meanScale;
    }
    float g = lp.gain;
    for (int32_t j = lp.start; j < lp.end; ++j) {
        scaleComplex(x, j, g);
        scaleComplex(x, n - j, g);
        g -= lp.step;
    }
    clearComplex(x, lp.end, n - lp.end);
    clearComplex(x, n / 2, n / 2);
}

void FftProcessor::lowPassInterleavedSpectrum(float* x)
{
    const BandLimits& limits = *bandLimits;
    const int32_t n = fftSize;
    const float beta = static_cast<float>(n) / sampleRate;

    const LowPassRamp lp = lowPassRamp(limits, beta, sampleRate, n);
    if (lp.reachesDc) {
        meanLeft *= lp.meanScale;
        meanRight *= lp.meanScale;
    }
    clearComplex(x, 0, lp.start - 1);
    clearComplex(x, n - lp.start + 1, n);
    float g = lp.gain;
    for (int32_t j = lp.start; j < lp.end; ++j) {
        scaleComplex(x, j, 1.0f - g);
        scaleComplex(x, n - j, 1.0f - g);
        g -= lp.step;
    }
    clearComplex(x, n / 2, n / 2);
}

void FftProcessor::bandLimitInPlace(float* buffer)
{
    forwardInterleaved(buffer, buffer);
    bandLimitInterleavedSpectrum(buffer);
    inverseInterleaved(buffer);
}

void FftProcessor::bandLimitCopy(const float* source, float* destination)
{
    forwardInterleaved(source, destination);
    bandLimitInterleavedSpectrum(destination);
    inverseInterleaved(destination);
}

void FftProcessor::lowPassInPlace(float* buffer)
{
    forwardInterleaved(buffer, buffer);
    lowPassInterleavedSpectrum(buffer);
    inverseInterleaved(buffer);
}

void FftProcessor::bandLimitPair(const FftWorkMemory& memory, float* output, float* spectrumIo,
                                 const float* samples, float* removed, int32_t pairs, int32_t mode)
{
    filteredOutput = output;
    attachWorkMemory(memory);
    if (mode == 3) {
        if (bandLimits->highPassOn) {
            forwardPair(this, spectrumIo, fftOrder, samples);
            applyBandLimits(spectrumIo);
            inversePair(this, spectrumIo, fftOrder, output);
            for (int32_t i = 0; i < 2 * pairs; ++i)
                removed[i] = samples[i] - output[i];
        } else {
            forwardInterleaved(samples, removed);
            lowPassInterleavedSpectrum(removed);
            inverseInterleaved(removed);
        }
    } else if (mode == 2) {
        bandLimitCopy(samples, removed);
    } else {
        forwardPair(this, spectrumIo, fftOrder, samples);
        applyBandLimits(spectrumIo);
        inversePair(this, spectrumIo, fftOrder, output);
    }
}

void FftProcessor::bandLimitPairKeepSpectrum(const FftWorkMemory& memory, float* output, float* spectrumIo,
                                             float* samples, float* destination, float* removed, int32_t pairs)
{
    filteredOutput = output;
    attachWorkMemory(memory);
    forwardPair(this, spectrumIo, fftOrder, samples);
    copyComplexValues(halfSize, spectrumIo, keptSpectrum);
    applyBandLimits(spectrumIo);
    inversePair(this, spectrumIo, fftOrder, output);
    if (pairs > 0) {
        memcpy(destination, output, sizeof(float) * 2 * static_cast<size_t>(pairs));
        for (int32_t i = 0; i < 2 * pairs; ++i)
            removed[i] = samples[i] - output[i];
        memcpy(samples, keptSpectrum, sizeof(float) * 2 * static_cast<size_t>(pairs));
    }
}

void FftProcessor::filterSubBlocks(const FftWorkMemory& memory, float* blocks, int32_t count, uint8_t* toggle)
{
    attachWorkMemory(memory);
    const bool descending = *toggle != 0;
    *toggle = descending ? 0 : 1;

    const BandLimits& limits = *bandLimits;
    const int32_t n = fftSize;
    const int32_t half = halfSize;
    const float beta = static_cast<float>(n) / sampleRate;
    const FkFftSpec32* spec = fftSpec(fftOrder);

    for (int32_t step = 0; step < count; ++step) {
        const int32_t index = descending ? count - 1 - step : step;
        float* x = blocks + static_cast<size_t>(kChannelBlockStride) * index;
        fkFftFwdRToCCS32(x, x, spec, fftWorkBuffer);

        if (limits.highPassOn) {
            const HighPassTaper hp = limits.highPassCentred
                                         ? highPassTaperCentred(limits, beta, overlapLength, half)
                                         : highPassTaper(limits, beta, overlapLength, half);
            float g = hp.gain;
            for (int32_t j = hp.bin; j >= 0; --j) {
                scaleComplex(x, j, g);
                g *= hp.ratio;
            }
        }

        const LowPassRamp lp = lowPassRamp(limits, beta, sampleRate, n);
        if (lp.reachesDc) {
            meanLeft *= lp.meanScale;
            meanRight *= lp.meanScale;
        }
        float g = lp.gain;
        for (int32_t j = lp.start; j < lp.end; ++j) {
            scaleComplex(x, j, g);
            g -= lp.step;
        }
        clearComplex(x, lp.end, half);

        fkFftInvCCSToR32(x, x, spec, fftWorkBuffer);
    }
}

void FftProcessor::analyzeBlock(const FftWorkMemory& memory, const float* source, int32_t inOrder,
                                float* destination, int32_t outOrder)
{
    attachWorkMemory(memory);
    float* buffer = channelBuffers[0];
    if (channelBufferCount <= 0 || !buffer)
        return;
    fkFftFwdRToCCS32(source, buffer, fftSpec(inOrder), fftWorkBuffer);
    const int32_t inHalf = (1 << inOrder) / 2;
    const int32_t a = inHalf - 1;
    const int32_t b = (1 << outOrder) / 2;
    if (resampleCache[0] == a && resampleCache[1] == b) {
        // The padding is still clear: only the values the forward transform
        // wrote into the range need clearing again.
        clearComplex(buffer, a, b < inHalf ? b : inHalf);
    } else {
        resampleCache[0] = a;
        resampleCache[1] = b;
        clearComplex(buffer, a, b);
    }
    fkFftInvCCSToR32(buffer, destination, fftSpec(outOrder), fftWorkBuffer);
}

void FftProcessor::analyzeBlockLimited(const FftWorkMemory& memory, const float* source, int32_t inOrder,
                                       float* destination, int32_t outOrder, float fa, float fb)
{
    attachWorkMemory(memory);
    float* buffer = channelBuffers[3];
    if (limitedCount <= 0 || !buffer)
        return;
    fkFftFwdRToCCS32(source, buffer, fftSpec(inOrder), fftWorkBuffer);
    const int32_t inHalf = (1 << inOrder) / 2;
    const int32_t outHalf = (1 << outOrder) / 2;
    const float cut = static_cast<float>(1 << inOrder) * fa / fb;
    int32_t k = outHalf;
    if (cut < 1.0e9f)
        k = (cut > -1.0e9f ? static_cast<int32_t>(cut) : -1000000000) + 12;  // NaN stays at the top
    if (k < 0)
        k = 0;
    if (k > outHalf - 1)
        k = outHalf - 1;
    if (limitedCache[0] == k && limitedCache[1] == outHalf) {
        // Everything the forward transform wrote into the cleared range, not
        // just its top two values: the cut-off may lie below the input's top.
        clearComplex(buffer, k, outHalf < inHalf ? outHalf : inHalf);
    } else {
        limitedCache[0] = k;
        limitedCache[1] = outHalf;
        clearComplex(buffer, k, outHalf);
    }
    fkFftInvCCSToR32(buffer, destination, fftSpec(outOrder), fftWorkBuffer);
}

}  // namespace velorin
