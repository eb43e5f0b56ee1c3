#include "dsp/FftProcessor.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/LayoutHelpers.h"

namespace velorin {

namespace {

constexpr int32_t kKeptSpectrumBytes = 65568;  // 4,098 two-channel bins
constexpr int32_t kConstructedOrder = 11;

float* zeroedFloats(int64_t count)
{
    return static_cast<float*>(allocAligned64Zeroed(static_cast<int32_t>(count * 4)));
}

// Adds the interleaved pairs of `pairs` pairs to two running sums, in four
// independent double lanes.
void pairSums(const float* x, int32_t pairs, double& sumL, double& sumR)
{
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
    int32_t i = 0;
    for (; i + 2 <= pairs; i += 2) {
        const __m128 four = _mm_loadu_ps(x + 2 * i);
        acc0 = _mm_add_pd(acc0, _mm_cvtps_pd(four));
        acc1 = _mm_add_pd(acc1, _mm_cvtps_pd(_mm_movehl_ps(four, four)));
    }
    double lanes[2];
    _mm_storeu_pd(lanes, _mm_add_pd(acc0, acc1));
    sumL += lanes[0];
    sumR += lanes[1];
    for (; i < pairs; ++i) {
        sumL += x[2 * i];
        sumR += x[2 * i + 1];
    }
}

}  // namespace

FftProcessor::FftProcessor(int32_t order, int32_t limitedCountArg, int32_t channelBufferTypes,
                           BandLimits* limits, bool keepSpectrum)
    : requestedOrder_(order)
    , keepSpectrum_(keepSpectrum)
{
    DspModule::reset();
    setSampleRate(0.0f);
    limitedCount = limitedCountArg;
    channelBufferCount_ = channelBufferTypes < 0 ? 0 : (channelBufferTypes > 4 ? 4 : channelBufferTypes);
    bandLimits_ = limits ? limits : &ownBandLimits_;
    lowLatency = false;
    setOverlapShift(0);

    // Sized for order 11 until a caller configures another (no buffers yet:
    // prepare makes them and builds the fade window).
    configure(kConstructedOrder, 0, 8);
    FftProcessor::reset();
    resampleCache[0] = resampleCache[1] = 0;
    limitedCache[0] = limitedCache[1] = 0;
}

bool FftProcessor::prepare(const BlockSpec&)
{
    if (prepared_) return buffersComplete_;
    prepared_ = true;
    const int32_t order = requestedOrder_;
    if (order != 0) {
        int32_t k = order < 0 ? -order : order;
        // The construction configures order 11, whose fade window prepare
        // builds: streaming buffers are never sized for less.
        if (order > 0 && k < kConstructedOrder) k = kConstructedOrder;
        const int64_t d = int64_t{1} << k;
        if (order > 0) spectrum = zeroedFloats(4 * (d + 2));
        for (int32_t i = 0; i < channelBufferCount_; ++i) channelBuffers[i] = zeroedFloats(4 * (d + 2));
        if (limitedCount > 0 && !channelBuffers[3]) channelBuffers[3] = zeroedFloats(4 * (d + 2));
        if (order > 0) {
            previousTail = zeroedFloats(d + 8);
            outputTail = zeroedFloats(2 * d + 8);
            float* const input = zeroedFloats(2 * d + 8);
            float* const ring = zeroedFloats(2 * d + 8);
            float* const aux = zeroedFloats(4 * (d + 2));
            float* const fade = zeroedFloats(d / 2 + 8);
            stream_.attachBuffers(input, ring, aux, fade);
            blockRing = zeroedFloats(2 * d + 8);
            blockTail = zeroedFloats(d + 8);
        }
    }
    if (keepSpectrum_) keptSpectrum_ = static_cast<float*>(allocAligned64(kKeptSpectrumBytes));

    // Whether every buffer asked for could be had.
    bool complete = !keepSpectrum_ || keptSpectrum_;
    if (order != 0) {
        for (int32_t i = 0; i < channelBufferCount_; ++i) complete = complete && channelBuffers[i];
        if (limitedCount > 0) complete = complete && channelBuffers[3];
        if (order > 0) {
            const void* const streaming[] = {spectrum,
                                             previousTail,
                                             outputTail,
                                             stream_.inputBlock(),
                                             stream_.outputRing(),
                                             stream_.auxBuffer(),
                                             stream_.fadeWindow(),
                                             blockRing,
                                             blockTail};
            for (const void* buffer : streaming) complete = complete && buffer;
        }
    }
    buffersComplete_ = complete;
    if (previousTail && stream_.fadeWindow()) buildFadeWindow();
    return buffersComplete_;
}

void FftProcessor::process(const BlockContext& context) noexcept
{
    const int32_t order = context.info ? context.info->fftOrder : fftOrder();
    if (!context.block || !context.work || order < 1 || order > 12) return;
    uint8_t ascending = 0;
    filterSubBlocks(*context.work, context.block, context.channels,
                    context.traversal ? context.traversal : &ascending);
}

FftProcessor::~FftProcessor()
{
    free(spectrum);
    spectrum = nullptr;
    for (int32_t i = 0; i < channelBufferCount_; ++i) {
        free(channelBuffers[i]);
        channelBuffers[i] = nullptr;
    }
    if (limitedCount > 0 && channelBuffers[3]) {
        free(channelBuffers[3]);
        channelBuffers[3] = nullptr;
    }
    // Each streaming buffer on its own, so a failed allocation leaks nothing.
    for (float** p : {&previousTail, &outputTail, &blockRing, &blockTail, &keptSpectrum_}) {
        free(*p);
        *p = nullptr;
    }
    stream_.releaseBuffers();
    bandLimits_ = nullptr;
}

void FftProcessor::reset()
{
    DspModule::reset();
    stream_.reset();
    inputShift = 0;
    outputShift = 0;
    blockCount = 0;
    blockExtra = 0;
    blockRingPosition = 0;
}

void FftProcessor::configure(int32_t order, int32_t blockCountArg, int32_t blockExtraArg)
{
    setFftOrder(order);
    const int32_t n = fftSize();
    blockCount = blockCountArg;
    blockExtra = blockExtraArg;
    setOverlapLength(halfSize() >> overlapShift());
    int32_t hop = 0;
    int32_t latency = 0;
    int32_t length = 0;
    int32_t ringSize = 0;
    int32_t readPosition = 0;
    if (blockCountArg <= 0) {
        hop = 2 * (n - overlapLength());
        latency = hop - 2 * overlapLength();
        length = 2 * n;
        ringSize = hop + 2;
        readPosition = hop + 1;
        if (lowLatency) {
            length = 2 * n - 64;
            ringSize = hop;
            readPosition = 0;
        }
    } else {
        const int32_t q = (n / blockCountArg) / 2;
        blockAdvance = q;
        hop = latency = 2 * q;
        length = 2 * (blockExtraArg + 2 * q);
        ringSize = 2 * q + 2;
        readPosition = 2 * q + 1;
        if (lowLatency) {
            ringSize = 2 * q;
            readPosition = 0;
        }
    }
    stream_.setLayout(hop, latency, length, ringSize, readPosition);
    if (previousTail) buildFadeWindow();
}

void FftProcessor::buildFadeWindow()
{
    const int32_t v = overlapLength();
    const double s = stream_.fadeMode() ? 0.25 * v : 0.1 * v;
    const double l = stream_.fadeMode() ? 0.5 * v : 0.8 * v;
    for (int32_t i = 0; i < v; ++i) {
        double x = (i - s) / l;
        if (x < 0.0) x = 0.0;
        if (x > 1.0) x = 1.0;
        stream_.fadeWindow()[i] = static_cast<float>(0.5 * (1.0 - cos(M_PI * x)));
    }
}

void FftProcessor::forwardPair(DspModule* module, float* spectrumOut, int32_t order, const float* source)
{
    const int32_t n = 1 << order;
    float* a = module->channelA();
    float* b = module->channelB();
    const FkFftSpec32* spec = fftSpec(order);
    // The samples after the spectrum's room in each channel buffer (64-byte
    // aligned like the buffer), so that the transforms run out of place
    // instead of through the kit's staging copy; in place when they don't fit.
    const int32_t room = (n + 2 + 15) & ~15;
    if (room + n <= kChannelBufferFloats) {
        deinterleaveChannels(a + room, b + room, source, n);
        fkFftFwdRToCCS32(a + room, a, spec, module->fftWorkBuffer());
        fkFftFwdRToCCS32(b + room, b, spec, module->fftWorkBuffer());
    } else {
        deinterleaveChannels(a, b, source, n);
        fkFftFwdRToCCS32(a, a, spec, module->fftWorkBuffer());
        fkFftFwdRToCCS32(b, b, spec, module->fftWorkBuffer());
    }
    interleaveSpectra(a, b, spectrumOut, n);
}

void FftProcessor::inversePair(DspModule* module, const float* spectrumIn, int32_t order, float* destination)
{
    const int32_t n = 1 << order;
    float* a = module->channelA();
    float* b = module->channelB();
    deinterleaveSpectra(a, b, spectrumIn, n);
    const FkFftSpec32* spec = fftSpec(order);
    fkFftInvCCSToR32(a, a, spec, module->fftWorkBuffer());
    fkFftInvCCSToR32(b, b, spec, module->fftWorkBuffer());
    interleaveChannels(a, b, destination, n);
}

void FftProcessor::overlapAddOutput(DspModule* module, BlockStream& stream, const float* spectrumIn,
                                    float* tail, int32_t shift)
{
    const int32_t n = module->fftSize();
    const int32_t v = module->overlapLength();
    const int32_t step = 1 << shift;
    const float scale = 1.0f / static_cast<float>(step);
    float* frame = module->workBlock();

    inversePair(module, spectrumIn, module->fftOrder() - shift, frame);

    // Edge taper.
    const int32_t m = static_cast<int32_t>(stream.fadeMode() ? v * 0.25 : v * 0.085);
    for (int32_t i = 0; i < m; i += step) {
        const float f = static_cast<float>(i + 1) / static_cast<float>(m);
        float* head = frame + 2 * (i >> shift);
        float* end = frame + 2 * ((n - 1 - i) >> shift);
        head[0] *= f;
        head[1] *= f;
        end[0] *= f;
        end[1] *= f;
    }

    // Restore the channel means with the window's complementary weights.
    const float ml = stream.meanLeft();
    const float mr = stream.meanRight();
    if (ml != 0.0f || mr != 0.0f) {
        const float* w = stream.fadeWindow();
        for (int32_t i = 0; i < v; ++i) {
            frame[2 * i] += ml * w[i];
            frame[2 * i + 1] += mr * w[i];
            const float c = 1.0f - w[i];
            frame[2 * (n - v + i)] += ml * c;
            frame[2 * (n - v + i) + 1] += mr * c;
        }
        for (int32_t i = v; i < n - v; ++i) {
            frame[2 * i] += ml;
            frame[2 * i + 1] += mr;
        }
        stream.setMeans(0.0f, 0.0f);
    }

    // Overlap-add with the previous frame's end, then keep this frame's end.
    if (shift == 0) {
        stream.appendOverlapAdded(frame, tail, 2 * v, 2 * (n - v), scale);
        memcpy(tail, frame + 2 * (n - v), sizeof(float) * 2 * static_cast<size_t>(v));
        return;
    }
    for (int32_t i = 0; i < n - v; ++i) {
        const int32_t p = 2 * (i >> shift);
        if (i < v)
            stream.appendOutputPair((frame[p] + tail[p]) * scale, (frame[p + 1] + tail[p + 1]) * scale);
        else
            stream.appendOutputPair(frame[p] * scale, frame[p + 1] * scale);
    }
    for (int32_t i = 0; i < v; ++i) {
        const int32_t p = 2 * (i >> shift);
        const int32_t q = 2 * ((n - v + i) >> shift);
        tail[p] = frame[q];
        tail[p + 1] = frame[q + 1];
    }
}

float FftProcessor::streamSample(float input)
{
    return stream_.streamSample(input, fftSize(), [this] { processHop(); });
}

void FftProcessor::processHop()
{
    if (blockCount > 0)
        processBlockMode();
    else
        processStreaming();
}

void FftProcessor::processStreaming()
{
    const int32_t n = fftSize();
    const int32_t v = overlapLength();
    const int32_t k = n - 2 * v;
    const int32_t a = inputShift;
    const int32_t step = 1 << a;
    const float* w = stream_.fadeWindow();
    float* frame = workBlock();

    // Channel means over the frame.
    const double total = static_cast<double>(n);
    double sumL = 0.0, sumR = 0.0;
    pairSums(previousTail, v, sumL, sumR);
    pairSums(stream_.inputBlock(), k + v, sumL, sumR);
    const float ml = static_cast<float>(sumL / total);
    const float mr = static_cast<float>(sumR / total);
    stream_.setMeans(ml, mr);

    // Frame: faded-in overlap, middle, faded-out overlap.
    if (a == 0) {
        for (int32_t j = 0; j < v; ++j) {
            frame[2 * j] = (previousTail[2 * j] - ml) * w[j];
            frame[2 * j + 1] = (previousTail[2 * j + 1] - mr) * w[j];
        }
        for (int32_t j = 0; j < k; ++j) {
            frame[2 * (v + j)] = stream_.inputBlock()[2 * j] - ml;
            frame[2 * (v + j) + 1] = stream_.inputBlock()[2 * j + 1] - mr;
        }
        for (int32_t j = 0; j < v; ++j) {
            const float c = 1.0f - w[j];
            frame[2 * (v + k + j)] = (stream_.inputBlock()[2 * (k + j)] - ml) * c;
            frame[2 * (v + k + j) + 1] = (stream_.inputBlock()[2 * (k + j) + 1] - mr) * c;
        }
    } else {
        for (int32_t j = 0; j < v; j += step) {
            float* f = frame + 2 * (j >> a);
            f[0] = (previousTail[2 * j] - ml) * w[j];
            f[1] = (previousTail[2 * j + 1] - mr) * w[j];
        }
        for (int32_t j = 0; j < k; j += step) {
            float* f = frame + 2 * ((v + j) >> a);
            f[0] = stream_.inputBlock()[2 * j] - ml;
            f[1] = stream_.inputBlock()[2 * j + 1] - mr;
        }
        for (int32_t j = 0; j < v; j += step) {
            float* f = frame + 2 * ((v + k + j) >> a);
            const float c = 1.0f - w[j];
            f[0] = (stream_.inputBlock()[2 * (k + j)] - ml) * c;
            f[1] = (stream_.inputBlock()[2 * (k + j) + 1] - mr) * c;
        }
    }
    memcpy(previousTail, stream_.inputBlock() + 2 * k, sizeof(float) * 2 * static_cast<size_t>(v));

    forwardPair(this, spectrum, fftOrder() - a, frame);

    if (a > 0) {
        const int32_t kept = halfSize() >> a;
        const float gain = static_cast<float>(step);
        for (int32_t bin = 0; bin < kept; ++bin)
            for (int f = 0; f < 4; ++f) spectrum[4 * bin + f] *= gain;
        for (int32_t bin = kept; bin < halfSize(); ++bin)
            for (int f = 0; f < 4; ++f) spectrum[4 * bin + f] = 0.0f;
    }

    applyBandLimits(spectrum);
    overlapAddOutput(this, stream_, spectrum, outputTail, outputShift);
}

// Block mode: no owner selects it. Each step takes blockAdvance new pairs
// into blockRing, transforms the ring's most recent 3N/4 pairs (the frame's
// first quarter cleared) at the configured order and crossfades q pairs with
// the previous step's kept pairs. The decimation shifts other than the output
// scale do not apply here.
void FftProcessor::processBlockMode()
{
    const int32_t n = fftSize();
    const int32_t mask = n - 1;
    const int32_t q = blockAdvance;
    if (q <= 0) return;
    float* frame = workBlock();

    for (int32_t i = 0; i < q; ++i) {
        const int32_t pos = blockRingPosition;
        blockRing[2 * pos] = stream_.inputBlock()[2 * i];
        blockRing[2 * pos + 1] = stream_.inputBlock()[2 * i + 1];
        blockRingPosition = (pos + 1) & mask;
    }
    const int32_t quarter = n / 4;
    memset(frame, 0, sizeof(float) * 2 * static_cast<size_t>(quarter));
    const int32_t oldest = (blockRingPosition - (n - quarter)) & mask;
    for (int32_t j = 0; j < n - quarter; ++j) {
        const int32_t r = (oldest + j) & mask;
        frame[2 * (quarter + j)] = blockRing[2 * r];
        frame[2 * (quarter + j) + 1] = blockRing[2 * r + 1];
    }

    forwardPair(this, spectrum, fftOrder(), frame);
    applyBandLimits(spectrum);
    inversePair(this, spectrum, fftOrder(), frame);

    const float scale = 1.0f / static_cast<float>(1 << outputShift);
    int32_t start = n - 2 * q - blockExtra;
    if (start < 0) start = 0;
    for (int32_t i = 0; i < q; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(q);
        const float* f = frame + 2 * (start + i);
        stream_.appendOutputPair(((1.0f - t) * blockTail[2 * i] + t * f[0]) * scale,
                                 ((1.0f - t) * blockTail[2 * i + 1] + t * f[1]) * scale);
    }
    for (int32_t i = 0; i < q; ++i) {
        blockTail[2 * i] = frame[2 * (start + q + i)];
        blockTail[2 * i + 1] = frame[2 * (start + q + i) + 1];
    }
}

}  // namespace velorin
