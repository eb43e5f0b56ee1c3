// FftProcessor's band limits and block filters. All of them are zero-phase:
// bins are multiplied by real gains.
#include <cstring>

#include "core/FftSpecs.h"
#include "dsp/FftProcessor.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/LayoutHelpers.h"
#include "platform/FftKit.h"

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
    if (to >= from) memset(x + 2 * from, 0, sizeof(float) * 2 * static_cast<size_t>(to - from + 1));
}

// Gains from the high-pass taper's top bin down to bin 0: scale(bin, gain).
template <typename Scale>
void applyHighPassTaper(const HighPassTaper& hp, Scale scale)
{
    float g = hp.gain;
    for (int32_t bin = hp.bin; bin >= 0; --bin) {
        scale(bin, g);
        g *= hp.ratio;
    }
}

// Gains of the low-pass ramp on bins start .. end-1: scale(bin, gain).
template <typename Scale>
void applyLowPassRamp(const LowPassRamp& lp, Scale scale)
{
    float g = lp.gain;
    for (int32_t bin = lp.start; bin < lp.end; ++bin) {
        scale(bin, g);
        g -= lp.step;
    }
}

}  // namespace

LowPassRamp FftProcessor::lowPassRampScalingMeans()
{
    const float beta = static_cast<float>(fftSize()) / sampleRate();
    const LowPassRamp lp = lowPassRamp(*bandLimits_, beta, sampleRate(), fftSize());
    if (lp.reachesDc) {
        stream_.setMeans(stream_.meanLeft() * lp.meanScale, stream_.meanRight() * lp.meanScale);
    }
    return lp;
}

template <typename Scale>
LowPassRamp FftProcessor::applyBandLimitGains(int32_t highPassMaxBin, bool centredHighPass, Scale scale)
{
    const BandLimits& limits = *bandLimits_;
    if (limits.highPassOn) {
        const float beta = static_cast<float>(fftSize()) / sampleRate();
        applyHighPassTaper(centredHighPass
                               ? highPassTaperCentred(limits, beta, overlapLength(), highPassMaxBin)
                               : highPassTaper(limits, beta, overlapLength(), highPassMaxBin),
                           scale);
    }
    const LowPassRamp lp = lowPassRampScalingMeans();
    applyLowPassRamp(lp, scale);
    return lp;
}

void FftProcessor::applyBandLimits(float* spectrumIo)
{
    const int32_t half = halfSize();
    const LowPassRamp lp = applyBandLimitGains(half, false, [spectrumIo](int32_t bin, float g) {
        for (int f = 0; f < 4; ++f) spectrumIo[4 * bin + f] *= g;
    });
    if (lp.end < half)
        memset(spectrumIo + 4 * lp.end, 0, sizeof(float) * 4 * static_cast<size_t>(half - lp.end));
}

void FftProcessor::forwardInterleaved(const float* source, float* buffer)
{
    fkFftFwdRToCCS32(source, buffer, fftSpec(fftOrder() + 1), fftWorkBuffer());
}

void FftProcessor::inverseInterleaved(float* buffer)
{
    fkFftInvCCSToR32(buffer, buffer, fftSpec(fftOrder() + 1), fftWorkBuffer());
}

// x: the N + 1 complex values of the order-(n + 1) transform of N pairs;
// channel bin k is carried by X[k] and X[N - k].
void FftProcessor::bandLimitInterleavedSpectrum(float* x)
{
    const int32_t n = fftSize();
    const LowPassRamp lp = applyBandLimitGains(n, false, [x, n](int32_t j, float g) {
        scaleComplex(x, j, g);
        scaleComplex(x, n - j, g);
    });
    clearComplex(x, lp.end, n - lp.end);
    clearComplex(x, n / 2, n / 2);
}

void FftProcessor::lowPassInterleavedSpectrum(float* x)
{
    const int32_t n = fftSize();
    const LowPassRamp lp = lowPassRampScalingMeans();
    clearComplex(x, 0, lp.start - 1);
    clearComplex(x, n - lp.start + 1, n);
    applyLowPassRamp(lp, [x, n](int32_t j, float g) {
        scaleComplex(x, j, 1.0f - g);
        scaleComplex(x, n - j, 1.0f - g);
    });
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

namespace {

// The interleaved transforms (order + 1) that the in-place forms run out of
// place through the kit's staging area: below 2^15 points.
bool stagedInPlace(int32_t pairs)
{
    return 2 * pairs < (1 << 15);
}

}  // namespace

// The in-place forms leave the filtered top bin (floats 2N and 2N + 1, past
// the 2N samples the inverse writes) in the buffer: so do these.
void FftProcessor::keepTopBin(float* buffer, const float* room) const
{
    const int32_t top = 2 * fftSize();
    buffer[top] = room[top];
    buffer[top + 1] = room[top + 1];
}

void FftProcessor::bandLimitThrough(float* buffer, float* room)
{
    if (!stagedInPlace(fftSize()) || room == buffer) {
        bandLimitInPlace(buffer);
        return;
    }
    forwardInterleaved(buffer, room);
    bandLimitInterleavedSpectrum(room);
    fkFftInvCCSToR32(room, buffer, fftSpec(fftOrder() + 1), fftWorkBuffer());
    keepTopBin(buffer, room);
}

void FftProcessor::lowPassThrough(float* buffer, float* room)
{
    if (!stagedInPlace(fftSize()) || room == buffer) {
        lowPassInPlace(buffer);
        return;
    }
    forwardInterleaved(buffer, room);
    lowPassInterleavedSpectrum(room);
    fkFftInvCCSToR32(room, buffer, fftSpec(fftOrder() + 1), fftWorkBuffer());
    keepTopBin(buffer, room);
}

void FftProcessor::bandLimitPair(const FftWorkMemory& memory, float* output, float* spectrumIo,
                                 const float* samples, float* removed, int32_t pairs, int32_t mode)
{
    filteredOutput = output;
    attachWorkMemory(memory);
    if (mode == 3) {
        if (bandLimits_->highPassOn) {
            forwardPair(this, spectrumIo, fftOrder(), samples);
            applyBandLimits(spectrumIo);
            inversePair(this, spectrumIo, fftOrder(), output);
            for (int32_t i = 0; i < 2 * pairs; ++i) removed[i] = samples[i] - output[i];
        } else {
            forwardInterleaved(samples, removed);
            lowPassInterleavedSpectrum(removed);
            inverseInterleaved(removed);
        }
    } else if (mode == 2) {
        bandLimitCopy(samples, removed);
    } else {
        forwardPair(this, spectrumIo, fftOrder(), samples);
        applyBandLimits(spectrumIo);
        inversePair(this, spectrumIo, fftOrder(), output);
    }
}

void FftProcessor::forwardForRemoved(const FftWorkMemory& memory, const float* samples, float* spectrumOut)
{
    attachWorkMemory(memory);
    forwardInterleaved(samples, spectrumOut);
}

void FftProcessor::removedFromSpectrum(const FftWorkMemory& memory, float* spectrumIo)
{
    filteredOutput = nullptr;
    attachWorkMemory(memory);
    lowPassInterleavedSpectrum(spectrumIo);
    inverseInterleaved(spectrumIo);
}

void FftProcessor::bandLimitPairKeepSpectrum(const FftWorkMemory& memory, float* output, float* spectrumIo,
                                             float* samples, float* destination, float* removed,
                                             int32_t pairs)
{
    filteredOutput = output;
    attachWorkMemory(memory);
    forwardPair(this, spectrumIo, fftOrder(), samples);
    copyComplexValues(halfSize(), spectrumIo, keptSpectrum_);
    applyBandLimits(spectrumIo);
    inversePair(this, spectrumIo, fftOrder(), output);
    if (pairs > 0) {
        memcpy(destination, output, sizeof(float) * 2 * static_cast<size_t>(pairs));
        for (int32_t i = 0; i < 2 * pairs; ++i) removed[i] = samples[i] - output[i];
        memcpy(samples, keptSpectrum_, sizeof(float) * 2 * static_cast<size_t>(pairs));
    }
}

void FftProcessor::filterSubBlocks(const FftWorkMemory& memory, float* blocks, int32_t count, uint8_t* toggle)
{
    attachWorkMemory(memory);
    const bool descending = *toggle != 0;
    *toggle = descending ? 0 : 1;

    const int32_t half = halfSize();
    const bool centredHighPass = bandLimits_->highPassCentred;
    const FkFftSpec32* spec = fftSpec(fftOrder());
    // The spectrum goes to the lane's channel buffer when the module has one
    // (out of place, no staging copy in the kit), else over the block.
    float* const room = channelA() && fftSize() + 2 <= kChannelBufferFloats ? channelA() : nullptr;

    for (int32_t step = 0; step < count; ++step) {
        const int32_t index = descending ? count - 1 - step : step;
        float* block = blocks + static_cast<size_t>(kChannelBlockStride) * index;
        float* x = room ? room : block;
        fkFftFwdRToCCS32(block, x, spec, fftWorkBuffer());
        const LowPassRamp lp = applyBandLimitGains(half, centredHighPass,
                                                   [x](int32_t j, float g) { scaleComplex(x, j, g); });
        clearComplex(x, lp.end, half);
        fkFftInvCCSToR32(x, block, spec, fftWorkBuffer());
    }
}

void FftProcessor::analyzeBlock(const FftWorkMemory& memory, const float* source, int32_t inOrder,
                                float* destination, int32_t outOrder)
{
    attachWorkMemory(memory);
    float* buffer = channelBuffers[0];
    if (channelBufferCount_ <= 0 || !buffer) return;
    fkFftFwdRToCCS32(source, buffer, fftSpec(inOrder), fftWorkBuffer());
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
    fkFftInvCCSToR32(buffer, destination, fftSpec(outOrder), fftWorkBuffer());
}

void FftProcessor::analyzeBlockLimited(const FftWorkMemory& memory, const float* source, int32_t inOrder,
                                       float* destination, int32_t outOrder, float fa, float fb)
{
    attachWorkMemory(memory);
    float* buffer = channelBuffers[3];
    if (limitedCount <= 0 || !buffer) return;
    fkFftFwdRToCCS32(source, buffer, fftSpec(inOrder), fftWorkBuffer());
    const int32_t inHalf = (1 << inOrder) / 2;
    const int32_t outHalf = (1 << outOrder) / 2;
    const float cut = static_cast<float>(1 << inOrder) * fa / fb;
    int32_t k = outHalf;
    if (cut < 1.0e9f)
        k = (cut > -1.0e9f ? static_cast<int32_t>(cut) : -1000000000) + 12;  // NaN stays at the top
    if (k < 0) k = 0;
    if (k > outHalf - 1) k = outHalf - 1;
    if (limitedCache[0] == k && limitedCache[1] == outHalf) {
        // Everything the forward transform wrote into the cleared range, not
        // just its top two values: the cut-off may lie below the input's top.
        clearComplex(buffer, k, outHalf < inHalf ? outHalf : inHalf);
    } else {
        limitedCache[0] = k;
        limitedCache[1] = outHalf;
        clearComplex(buffer, k, outHalf);
    }
    fkFftInvCCSToR32(buffer, destination, fftSpec(outOrder), fftWorkBuffer());
}

}  // namespace velorin
