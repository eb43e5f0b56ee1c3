#include "modules/spectral/Dehummer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <xmmintrin.h>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "modules/spectral/MagnitudeFrames.h"
#include "modules/spectral/MergeSort.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kStride = 4224;
constexpr float kMagnitudeGuard = 1.0e-7f;
// The longest history whose bins are sorted four at a time.
constexpr int32_t kNetworkSlots = 32;
// The shortest spectrum the display takes in groups of bins.
constexpr int32_t kGroupedHalf = 1024;

// The channel of loop step i in the given order.
inline int32_t channelAt(int32_t i, int32_t count, uint8_t descending)
{
    return descending ? count - 1 - i : i;
}

// x / m with the reciprocal estimate refined by one Newton step.
inline float refinedQuotient(float x, float m)
{
    float r = approxRcp(m);
    r = r * (2.0f - m * r);
    return x * r;
}

// refinedQuotient of four lanes.
inline __m128 refinedQuotients(__m128 x, __m128 m)
{
    __m128 r = _mm_rcp_ps(m);
    r = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(m, r)));
    return _mm_mul_ps(x, r);
}

// The insertion network of minima and maxima over v[0 .. n - 1], each lane
// sorted ascending.
template <int32_t N>
inline void sortLanesOf(__m128* v)
{
    __m128 r[N];  // in registers for a history of known length
    for (int32_t i = 0; i < N; ++i) r[i] = v[i];
    for (int32_t a = 1; a < N; ++a) {
        for (int32_t b = a; b > 0; --b) {
            const __m128 low = _mm_min_ps(r[b - 1], r[b]);
            r[b] = _mm_max_ps(r[b - 1], r[b]);
            r[b - 1] = low;
        }
    }
    for (int32_t i = 0; i < N; ++i) v[i] = r[i];
}

template <int32_t... N>
inline bool sortLanesUnrolled(__m128* v, int32_t n, std::integer_sequence<int32_t, N...>)
{
    return ((n == N ? (sortLanesOf<N>(v), true) : false) || ...);
}

inline void sortLanes(__m128* v, int32_t n)
{
    // Histories of 2 to 12 slots (continuous learning at the usual rates
    // and times) unrolled; longer ones in the loop.
    if (sortLanesUnrolled(v, n, std::integer_sequence<int32_t, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12>())) return;
    for (int32_t a = 1; a < n; ++a) {
        for (int32_t b = a; b > 0; --b) {
            const __m128 low = _mm_min_ps(v[b - 1], v[b]);
            v[b] = _mm_max_ps(v[b - 1], v[b]);
            v[b - 1] = low;
        }
    }
}

// The display frame of the magnitudes of bins 0 .. half - 1 (half 1,024
// or 2,048) as SpectrumHistoryRing::writeMagnitudeFrame writes it at scale
// 1 without sorting: 512 sums of half / 512 bins, each in bin order from 0
// (four groups in lanes), a 0 after them and the count last. Returns the
// largest sum, at least 0.
float groupedMagnitudeFrame(const float* magnitude, float* frame, int32_t half)
{
    constexpr int32_t kGroups = 512;
    const int32_t group = half / kGroups;
    const __m128 scales = _mm_set1_ps(1.0f);
    __m128 largest = _mm_setzero_ps();
    for (int32_t i = 0; i < kGroups; i += 4) {
        const float* q = magnitude + i * group;
        __m128 sum = _mm_setzero_ps();
        if (group == 4) {
            __m128 v0 = _mm_load_ps(q), v1 = _mm_load_ps(q + 4), v2 = _mm_load_ps(q + 8),
                   v3 = _mm_load_ps(q + 12);
            _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
            for (const __m128 v : {v0, v1, v2, v3}) sum = _mm_add_ps(sum, _mm_mul_ps(scales, v));
        } else {
            const __m128 a = _mm_load_ps(q), b = _mm_load_ps(q + 4);
            sum = _mm_add_ps(sum, _mm_mul_ps(scales, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
            sum = _mm_add_ps(sum, _mm_mul_ps(scales, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        }
        _mm_storeu_ps(frame + i, sum);
        largest = _mm_max_ps(sum, largest);  // sum > largest ? sum : largest
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, largest);
    float top = 0.0f;
    for (const float v : lanes) top = v > top ? v : top;
    frame[kGroups] = 0.0f;
    frame[kMagnitudeFrameCount] = static_cast<float>(kGroups);
    return top;
}

}  // namespace

Dehummer::Dehummer(DehummerSettings* settingsIn, bool sharedFlag, uint8_t collectDisabledIn)
{
    instanceIndex = sharedFlag ? 1 : 0;
    settings = settingsIn;
    collectDisabled = collectDisabledIn;
    Dehummer::reset();
}

bool Dehummer::prepare(const BlockSpec&)
{
    // Zeroed storage: the pages of slots never written stay the kernel's.
    if (!history)
        history = static_cast<float*>(
            allocateHistory(kSlots * 2 * kSlotFloats * static_cast<int32_t>(sizeof(float))));
    if (instanceIndex == 0 && !ring) {
        // Zeroed storage is the cleared ring: its 8 MB of frames are only
        // touched as they are written.
        if (void* memory = allocAligned64Zeroed(static_cast<int32_t>(sizeof(SpectrumHistoryRing))))
            ring = ::new (memory) SpectrumHistoryRing;
    }
    return history != nullptr;
}

Dehummer::~Dehummer()
{
    freeAligned(history);
    history = nullptr;
    if (ring) {
        ring->~SpectrumHistoryRing();
        freeAligned(ring);
        ring = nullptr;
    }
}

void Dehummer::reset()
{
    DspModule::reset();
    filledCount = 0;
    writePos = 0;
    lastAnalysedPos = -1;
    dataReady = 0;
    if (settings) clearTaken = readField(settings->clearRequest[instanceIndex]);
    publishStatus();
}

void Dehummer::publishStatus()
{
    publishField(shown.dataReady, dataReady);
    publishField(shown.valid, learned.valid);
    publishField(shown.trainingEnded, trainingEnded);
    publishField(shown.clearTaken, clearTaken);
    publishField(shown.loadTaken, loadTaken);
}

void Dehummer::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work || !history) return;
    const AnalysisTableSpec& block = *context.info;
    float* spectrum = context.scratch;
    float* channels = context.block;
    const int32_t channelCount = context.channels;
    const uint8_t traversal = context.traversalOrder();
    attachWorkMemory(*context.work);
    const DehummerSettings& s = *settings;
    taken = s.read();
    const int32_t length = block.frameLength;
    const int32_t order = block.fftOrder;
    if (order < kFkMinOrder || order > 12 || length != (1 << order) || channelCount < 1 || channelCount > 2 ||
        !fftWorkBuffer())
        return;
    const int32_t overlap = block.overlap;
    const float rate = block.sampleRate;
    const int32_t hop = length - overlap;
    const int32_t rateInt = static_cast<int32_t>(rate + 0.5f);
    DehummerInstanceRecord& record = learned;
    uint8_t order0 = traversal;

    // Training data a settings file has just loaded (the load raises the
    // count): the block's instance record and its ready flag become the
    // dehummer's.
    const uint8_t loads = readField(s.externalData[instanceIndex]);
    if (loads != loadTaken) {
        loadTaken = loads;
        std::memcpy(static_cast<void*>(&learned), &s.instance[instanceIndex], sizeof learned);
        dataReady = readField(s.dataReady);
        filledCount = writePos = 0;
        lastAnalysedPos = 0;
        currentFormat[0] = record.length;
        currentFormat[1] = record.overlap;
        currentFormat[2] = record.channels;
        currentFormat[3] = record.rate;
    }

    // Format and restart. A training that ended stays ended while the
    // block's switch is still set (until the walk clears it). A clear
    // request (the button raises the count) forgets the data.
    uint8_t collecting = readField(s.collect);
    if (!collecting) trainingEnded = 0;
    if (trainingEnded) collecting = 0;
    const uint8_t continuous = taken.continuousLearning;
    const bool learning = collecting || continuous;
    const uint8_t clears = readField(s.clearRequest[instanceIndex]);
    bool restart = clears != clearTaken;
    if (restart) dataReady = 0;
    const int32_t format[4] = {length, overlap, channelCount, rateInt};
    if (learning) {
        record.length = length;
        record.overlap = overlap;
        record.channels = channelCount;
        record.rate = rateInt;
        for (int32_t i = 0; i < 4; ++i) {
            restart = restart || format[i] != currentFormat[i];
            currentFormat[i] = format[i];
        }
    }
    if (restart) {
        clearTaken = clears;
        filledCount = writePos = 0;
        lastAnalysedPos = -1;
    }
    const bool valid = record.length == length && record.overlap == overlap &&
                       record.channels == channelCount && (record.rate == rateInt || record.rate == 0);
    record.valid = valid ? 1 : 0;

    // History capacity.
    int32_t slots = kSlots;
    if (continuous) {
        const float wanted = rate * taken.continuousTime / static_cast<float>(hop > 1 ? hop : 1);
        if (wanted < static_cast<float>(kSlots)) slots = wanted >= 1.0f ? static_cast<int32_t>(wanted) : 1;
    }
    for (int32_t i = capacity; i < slots; ++i) slotFilled[i] = 0;
    capacity = slots;

    // End of training.
    if (collecting && instanceIndex == 0 && writePos >= kTrainingSlots) {
        trainingEnded = 1;
        collecting = 0;
    }
    publishStatus();
    if (collecting && collectDisabled) return;

    spectrumKept[0] = spectrumKept[1] = 0;
    if (collecting || continuous) collect(channels, channelCount, order0, order);
    filledCount = filledCount < capacity ? filledCount : capacity;
    writePos = writePos < capacity ? writePos : capacity;

    const bool trainingOnly = collecting && !continuous;
    if (writePos != lastAnalysedPos && !trainingOnly) {
        analyse(format, order0);
        publishStatus();
    }
    if (dataReady && !trainingOnly && valid) filter(channels, spectrum, channelCount, order0, order);
}

void Dehummer::collect(const float* channels, int32_t channelCount, uint8_t& order, int32_t fftOrder)
{
    if (writePos < 0 || writePos >= kSlots) return;
    const int32_t half = (1 << fftOrder) / 2;
    for (int32_t i = 0; i < channelCount; ++i) {
        const int32_t c = channelAt(i, channelCount, order);
        float* buffer = historySlot(writePos, c);
        float* spectrum = keptSpectrum[c];
        fkFftFwdRToCCS32(channels + c * kStride, spectrum, fftSpec(fftOrder), fftWorkBuffer());
        spectrumKept[c] = 1;
        int32_t k = 0;
        for (; k + 4 <= half + 1; k += 4) _mm_storeu_ps(buffer + k, refinedMagnitudesAt(spectrum, k));
        for (; k <= half; ++k) buffer[k] = refinedMagnitude(spectrum[2 * k], spectrum[2 * k + 1]);
    }
    order ^= 1;
    slotFilled[writePos] = 1;
    filledCount = filledCount + 1 < capacity ? filledCount + 1 : capacity;
    writePos = writePos + 1 == capacity ? 0 : writePos + 1;
}

void Dehummer::analyse(const int32_t format[4], uint8_t& order)
{
    const int32_t half = format[0] / 2;
    const int32_t channelCount = format[2];
    DehummerInstanceRecord& record = learned;
    lastAnalysedPos = writePos;

    // The filled slots below filledCount (a slot the history's growth has
    // added is filled once it is written).
    int32_t count = 0;
    for (int32_t slot = 0; slot < filledCount; ++slot) count += slotFilled[slot] ? 1 : 0;
    const float ignoreLowest = taken.ignoreLowest;
    const float ignoreHighest = taken.ignoreHighest;
    const int32_t lo = static_cast<int32_t>(ignoreLowest * static_cast<float>(count) + 0.5f);
    const int32_t hi = static_cast<int32_t>((1.0f - ignoreHighest) * static_cast<float>(count) + 0.5f);
    if (lo >= hi) {
        record.length = 0;
        for (int32_t i = 0; i < channelCount; ++i) {
            const int32_t c = channelAt(i, channelCount, order);
            for (int32_t k = 0; k <= half; ++k)
                record.minimum[c][k] = record.mean[c][k] = record.sigma[c][k] = 0.0f;
        }
        order ^= 1;
        return;
    }
    const float p = taken.minMedianPosition;
    const int32_t rank = static_cast<int32_t>(p * static_cast<float>((count > 1 ? count : 1) - 1) + 0.5f);
    const float inverseWidth = 1.0f / static_cast<float>(hi - lo);
    // One bin through the merge sort.
    auto analyseBin = [&](int32_t c, int32_t k) {
        int32_t n = 0;
        for (int32_t slot = 0; slot < filledCount; ++slot) {
            if (slotFilled[slot]) sortValues[n++] = historySlot(slot, c)[k];
        }
        if (n >= 2) merge_sort_range(sortValues, sortScratch, 0, n - 1);
        record.minimum[c][k] = sortValues[rank];
        float sum = 0.0f;
        for (int32_t j = lo; j < hi; ++j) sum += sortValues[j];
        const float mean = sum * inverseWidth;
        float spread = 0.0f;
        for (int32_t j = lo; j < hi; ++j) spread += (mean - sortValues[j]) * (mean - sortValues[j]);
        record.mean[c][k] = mean;
        record.sigma[c][k] = std::sqrt(spread * inverseWidth);
    };
    // A short history (continuous learning) sorts four bins at a time by a
    // network of minima and maxima. The magnitudes are never -0, so without
    // a NaN the sorted values are those of the merge sort, and the sums run
    // in the same order; a group with a NaN takes the merge sort.
    const __m128 width = _mm_set1_ps(inverseWidth);
    for (int32_t i = 0; i < channelCount; ++i) {
        const int32_t c = channelAt(i, channelCount, order);
        int32_t k = 0;
        for (; count <= kNetworkSlots && k + 4 <= half + 1; k += 4) {
            __m128 v[kNetworkSlots];
            __m128 unordered = _mm_setzero_ps();
            int32_t n = 0;
            for (int32_t slot = 0; slot < filledCount; ++slot) {
                if (!slotFilled[slot]) continue;
                v[n] = _mm_loadu_ps(historySlot(slot, c) + k);
                unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(v[n], v[n]));
                ++n;
            }
            if (_mm_movemask_ps(unordered)) {
                for (int32_t j = 0; j < 4; ++j) analyseBin(c, k + j);
                continue;
            }
            sortLanes(v, n);
            _mm_storeu_ps(&record.minimum[c][k], v[rank]);
            __m128 sum = _mm_setzero_ps();
            for (int32_t j = lo; j < hi; ++j) sum = _mm_add_ps(sum, v[j]);
            const __m128 mean = _mm_mul_ps(sum, width);
            __m128 spread = _mm_setzero_ps();
            for (int32_t j = lo; j < hi; ++j) {
                const __m128 d = _mm_sub_ps(mean, v[j]);
                spread = _mm_add_ps(spread, _mm_mul_ps(d, d));
            }
            _mm_storeu_ps(&record.mean[c][k], mean);
            _mm_storeu_ps(&record.sigma[c][k], _mm_sqrt_ps(_mm_mul_ps(spread, width)));
        }
        for (; k <= half; ++k) analyseBin(c, k);
    }
    order ^= 1;
    record.length = format[0];
    record.overlap = format[1];
    record.channels = format[2];
    record.rate = format[3];
    dataReady = 1;
}

void Dehummer::filter(float* channels, float* scratch, int32_t channelCount, uint8_t order, int32_t fftOrder)
{
    const DehummerInstanceRecord& record = learned;
    const int32_t half = (1 << fftOrder) / 2;
    const FkFftSpec32* spec = fftSpec(fftOrder);
    const float minMultiplier = taken.minMultiplier;
    const float avgMultiplier = taken.avgMultiplier;
    const float sigmaMultiplier = taken.sigmaMultiplier;
    const float steepness = taken.sigmaSteepness;
    const __m128 minMultipliers = _mm_set1_ps(minMultiplier);
    const __m128 avgMultipliers = _mm_set1_ps(avgMultiplier);
    const __m128 sigmaMultipliers = _mm_set1_ps(sigmaMultiplier);
    const __m128 steepnesses = _mm_set1_ps(steepness);
    const __m128 guard = _mm_set1_ps(kMagnitudeGuard);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 zero = _mm_setzero_ps();
    for (int32_t i = 0; i < channelCount; ++i) {
        const int32_t c = channelAt(i, channelCount, order);
        float* x = channels + c * kStride;
        float* spectrum = spectrumKept[c] ? keptSpectrum[c] : scratch;
        if (!spectrumKept[c]) fkFftFwdRToCCS32(x, spectrum, spec, fftWorkBuffer());
        // Spectra of 1,024 bins and more go to the display in groups of bins
        // (writeMagnitudeFrame's sums): their magnitudes before and after
        // are taken here as the filter has them.
        const bool grouped = ring && c <= 1 && half >= kGroupedHalf;
        if (c <= 1 && ring) {
            if (c == 0) ring->advance(1);
            const int32_t j = ring->newest();
            if (!grouped)
                ring->maxima[c][j] = ring->writeMagnitudeFrame(spectrum, ring->frame(c, j), half, false,
                                                               1.0f);
        }
        // Four bins at a time, each step as the one-bin form rounds it (the
        // estimates of RCPPS and RSQRTPS are those of RCPSS and RSQRTSS).
        int32_t k = 0;
        for (; k + 4 <= half + 1; k += 4) {
            float* bins = spectrum + 2 * k;
            const __m128 lo = _mm_loadu_ps(bins);
            const __m128 hi = _mm_loadu_ps(bins + 4);
            const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 magnitude = refinedMagnitudes(re, im);
            const __m128 m = _mm_add_ps(magnitude, guard);
            const __m128 minV = _mm_mul_ps(minMultipliers, _mm_loadu_ps(&record.minimum[c][k]));
            const __m128 avgV = _mm_mul_ps(avgMultipliers, _mm_loadu_ps(&record.mean[c][k]));
            const __m128 sigV = _mm_mul_ps(sigmaMultipliers, _mm_loadu_ps(&record.sigma[c][k]));
            __m128 d = refinedQuotients(_mm_sub_ps(m, avgV), _mm_max_ps(sigV, one));
            d = _mm_min_ps(_mm_max_ps(d, minusOne), one);
            const __m128 steep = _mm_mul_ps(steepnesses, sigV);
            const __m128 a = _mm_max_ps(
                _mm_add_ps(_mm_sub_ps(m, _mm_mul_ps(_mm_mul_ps(d, steepnesses), sigV)),
                           _mm_sub_ps(steep, avgV)),
                zero);
            const __m128 b = _mm_max_ps(_mm_sub_ps(m, minV), zero);
            const __m128 g = refinedQuotients(_mm_min_ps(a, b), m);
            const __m128 outLo = _mm_mul_ps(lo, _mm_unpacklo_ps(g, g));
            const __m128 outHi = _mm_mul_ps(hi, _mm_unpackhi_ps(g, g));
            _mm_storeu_ps(bins, outLo);
            _mm_storeu_ps(bins + 4, outHi);
            if (grouped) {
                _mm_store_ps(magnitudeBefore + k, magnitude);
                _mm_store_ps(magnitudeAfter + k,
                             refinedMagnitudes(_mm_shuffle_ps(outLo, outHi, _MM_SHUFFLE(2, 0, 2, 0)),
                                               _mm_shuffle_ps(outLo, outHi, _MM_SHUFFLE(3, 1, 3, 1))));
            }
        }
        for (; k <= half; ++k) {
            float* bin = spectrum + 2 * k;
            const float m = refinedMagnitude(bin[0], bin[1]) + kMagnitudeGuard;
            const float minV = minMultiplier * record.minimum[c][k];
            const float avgV = avgMultiplier * record.mean[c][k];
            const float sigV = sigmaMultiplier * record.sigma[c][k];
            float d = refinedQuotient(m - avgV, sseMax(sigV, 1.0f));
            d = sseMin(sseMax(d, -1.0f), 1.0f);
            const float a = sseMax((m - d * steepness * sigV) + (steepness * sigV - avgV), 0.0f);
            const float b = sseMax(m - minV, 0.0f);
            const float g = refinedQuotient(sseMin(a, b), m);
            bin[0] *= g;
            bin[1] *= g;
        }
        if (c <= 1 && ring) {
            const int32_t j = ring->newest();
            if (grouped) ring->maxima[c][j] = groupedMagnitudeFrame(magnitudeBefore, ring->frame(c, j), half);
            const float largest = grouped ? groupedMagnitudeFrame(magnitudeAfter, ring->frame(2 + c, j), half)
                                          : ring->writeMagnitudeFrame(spectrum, ring->frame(2 + c, j), half,
                                                                      false, 1.0f);
            ring->maxima[c][j] = sseMax(largest, ring->maxima[c][j]);
        }
        fkFftInvCCSToR32(spectrum, x, spec, fftWorkBuffer());
    }
}

const char* dehummerStatus(const DehummerSettings& s)
{
    if (!readField(s.enable)) return "Off.";
    if (readField(s.collect)) return "Training...";
    if (!(readField(s.dataReady) && readField(s.instance[0].valid)))
        return "No filter data, please train based on silence with ONLY the disturbing tones present.";
    if (readField(s.continuousLearning)) return "Filtering based on continuous learning.";
    return "Filtering based on previous training.";
}

}  // namespace velorin
