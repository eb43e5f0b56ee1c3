#include "dsp/RfSpectrumMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "core/AssertLog.h"
#include "core/FftSpecs.h"
#include "dsp/LayoutHelpers.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kNarrowWindow = 3.1f;  // smoothing on
constexpr float kWideWindow = 4.6f;
constexpr float kMaskOff = -100.0f;
constexpr float kActiveFactor = 1e-7f;
constexpr float kSmoothNeighbour = 0.707f;
constexpr float kSmoothScale = 0.65997887f;
// Composite value of full deviation at the quarter amplitude of the 4x
// interpolation, and the deviation in Hz that it stands for, over 4.
constexpr double kDeviationQuarterHz = 18750.0;
constexpr double kFullDeviationValue = 8192.0;
constexpr float kMaxDisplayPosition = 254.999f;

// Mask level in dB below the unmodulated carrier at an offset of d Hz.
float maskLevel(float d, float upper)
{
    const float dk = d * 0.001f;
    if (d <= 74000.0f) return kMaskOff;
    if (d <= 107499.99f) {
        const float m = (dk - 74.0f) * 0.44776118f;
        return m < 15.0f ? kMaskOff : m;
    }
    if (d <= 123999.99f) return 15.0f + (dk - 107.5f) * 0.90909094f;
    if (d <= 152500.0f) {
        float m = 30.0f + (dk - 124.0f) * 0.3508772f;
        if (d >= 141500.0f) m += (dk - 141.5f) * 0.040909093f;
        return m;
    }
    if (d <= 169999.98f) {
        const float m = upper + 0.45f;
        return m < 15.0f ? kMaskOff : m;
    }
    return kMaskOff;
}

constexpr float kMeasureNarrow = 3.1f;  // improvedGaussian_ set
constexpr float kMeasureWide = 4.6f;
constexpr float kActiveGain = 1e-7f;

// The two ranges of bins whose mask gain is active, widened to multiples
// of 8 (a range still open at the end closes at the last bin).
void findActiveRanges(const float* maskGain, int32_t bins, int32_t* ranges)
{
    int32_t bounds[4] = {0, 0, 0, 0};
    int32_t found = 0;
    bool active = false;
    for (int32_t k = 0; k < bins && found < 4; ++k) {
        const bool on = maskGain[k] > kActiveGain;
        if (on == active) continue;
        bounds[found++] = on ? (k & ~7) : ((k + 7) & ~7);
        active = on;
    }
    if (found % 2 == 1) bounds[found++] = bins;
    std::memcpy(ranges, bounds, sizeof bounds);
}
constexpr float kImprovedNeighbour = 0.707f;
constexpr float kImprovedScale = 0.659978867f;
constexpr float kRfDeviationHz = 18750.0f;
constexpr int32_t kPhaseShift = 20;
constexpr double kPhaseFraction = 1048576.0;  // 2^20  // composite unit x this / F = phase units per sample

// The largest of four lanes' values; a lane's NaN never wins (as
// std::max(ratio, x) keeps ratio when x is NaN).
inline float largestLane(__m128 v, float ratio)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    for (const float x : lanes) ratio = std::max(ratio, x);
    return ratio;
}

// A window of one measurement: the largest weighted power of the active
// bins. The ranges are whole multiples of 8 bins, four bins a step; the
// products are the one-bin code's, and the largest of them does not depend
// on the order they are compared in.
float windowRatio(const float* spectrum, const float* gain, const int32_t* ranges, bool improved)
{
    float ratio = 0.0f;
    alignas(16) float power[RfSpectrumMask::kBins + 8];
    for (int32_t r = 0; r < 2; ++r) {
        const int32_t low = ranges[2 * r];
        const int32_t high = ranges[2 * r + 1];
        if (high <= low) continue;
        __m128 largest = _mm_setzero_ps();
        int32_t k = low;
        for (; k + 4 <= high; k += 4) {
            const __m128 a = _mm_loadu_ps(spectrum + 2 * k);
            const __m128 b = _mm_loadu_ps(spectrum + 2 * k + 4);
            const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 p = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
            _mm_storeu_ps(power + k + 1, p);
            if (!improved) largest = _mm_max_ps(_mm_mul_ps(p, _mm_loadu_ps(gain + k)), largest);
        }
        for (; k < high; ++k) {
            const float p = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
            power[k + 1] = p;
            if (!improved) ratio = std::max(ratio, p * gain[k]);
        }
        if (!improved) {
            ratio = largestLane(largest, ratio);
            continue;
        }
        power[low] = power[low + 1];
        power[high + 1] = power[high];
        const __m128 neighbour = _mm_set1_ps(kImprovedNeighbour);
        const __m128 scale = _mm_set1_ps(kImprovedScale);
        k = low;
        for (; k + 4 <= high; k += 4) {
            const __m128 sides = _mm_add_ps(_mm_loadu_ps(power + k), _mm_loadu_ps(power + k + 2));
            const __m128 p = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(power + k + 1), _mm_mul_ps(neighbour, sides)),
                                        scale);
            largest = _mm_max_ps(_mm_mul_ps(p, _mm_loadu_ps(gain + k)), largest);
        }
        ratio = largestLane(largest, ratio);
        for (; k < high; ++k) {
            const float p = (power[k + 1] + kImprovedNeighbour * (power[k] + power[k + 2])) * kImprovedScale;
            ratio = std::max(ratio, p * gain[k]);
        }
    }
    return ratio;
}

}  // namespace

float RfSpectrumMask::measureMaskLevel(float d, float sidesLevel)
{
    const float dk = d * 0.001f;
    if (d <= 107499.992f) return kMaskOff;
    if (d <= 123999.992f) return 15.0f + (dk - 107.5f) * 0.909090936f;
    if (d <= 152500.0f) {
        float m = 30.0f + (dk - 124.0f) * 0.350877196f;
        if (d >= 141500.0f) m += (dk - 141.5f) * 0.0409090929f;
        return m;
    }
    if (d <= 169999.984f) {
        const float m = sidesLevel + 0.45f;
        return m < 15.0f ? kMaskOff : m;
    }
    return kMaskOff;
}

RfSpectrumMask::RfSpectrumMask(const FftWorkMemory* workMemory, const FftWorkMemory* second)
{
    if (workMemory) attachWorkMemory(*workMemory);
    secondFftBuffer = second ? second->fftBuffer : nullptr;
    for (int32_t k = 0; k < kSineTableSize; ++k)
        sineTable[k] = static_cast<float>(std::sin(kTwoPi * k / kSineTableSize));
    std::fill(maskGain, maskGain + kBins, 1.0f);
    framePairs[0] = fftPairSpec(7);
    framePairs[1] = fftPairSpec(kAnalysisOrder);
    setOrder(kMaxOrder);
    RfSpectrumMask::reset();
}

void RfSpectrumMask::reset()
{
    DspModule::reset();
    restart = 1;
}

void RfSpectrumMask::setOrder(int32_t order)
{
    // The RF signals hold 16 x 2^12 samples.
    AssertLog(order <= kMaxOrder, "RfSpectrumMask::setOrder: order above 12");
    order = std::clamp(order, kAnalysisOrder, kMaxOrder);
    if (order != fftOrder()) {
        writeIndex = 0;
        sampleCounter = 0;
        std::memset(sampleRing, 0, sizeof sampleRing);
    }
    setFftOrder(order);
    hop = (3 << order) / 4;
    synthesisLength = 4 << order;
}

void RfSpectrumMask::rebuildTables(float rate, float k, int32_t size, float upper, float reference)
{
    if (tableSize == size && tableRate == rate && tableWidth == k && tableUpper == upper &&
        tableReference == reference)
        return;
    tableRate = rate;
    tableWidth = k;
    tableSize = size;
    tableUpper = upper;
    tableReference = reference;

    const float half = 0.5f * static_cast<float>(kAnalysisSize - 1);  // 127.5
    double sum = 0.0;
    for (int32_t i = 0; i < kAnalysisSize; ++i) {
        const float u = (static_cast<float>(i) - half) / (half * k);
        gaussianWindow[i] = std::pow(static_cast<float>(M_E), -0.5f * u * u);
        sum += gaussianWindow[i];
    }
    windowSum = static_cast<float>(sum);

    // Bins rate / 64 apart with the carrier in bin 64; display point j is
    // (j - 127) x 1.25 kHz from the carrier.
    for (int32_t j = 0; j < kDisplayPoints; ++j) {
        // Whole points from the middle one.
        // NOLINTNEXTLINE(bugprone-integer-division)
        const float i = static_cast<float>(j - (kDisplayPoints - 1) / 2);
        const float position = std::min((1.0f + i * kDisplaySpacingHz / rate) * 256.0f *
                                            ((1.0f / rate) * (0.25f * rate)),
                                        kMaxDisplayPosition);
        const float whole = std::trunc(position);
        displayBin[j] = std::isfinite(whole) ? static_cast<int32_t>(whole) : -2;
        displayFraction[j] = std::isfinite(whole) ? position - whole : 0.0f;
    }

    for (int32_t b = 0; b < kBins; ++b) {
        const float d = std::fabs(static_cast<float>(b) * rate / 64.0f - rate);
        const float m = maskLevel(d, upper);
        const float allowed = std::pow(10.0f, (reference - m) * 0.05f) * windowSum * 0.5f;
        maskFactors[b] = 1.0f / (allowed * allowed);
    }

    // The two ranges of active bins, widened to multiples of 8.
    int32_t found = 0;
    int32_t bounds[4] = {0, 0, 0, 0};
    bool active = false;
    for (int32_t b = 0; b < kBins && found < 4; ++b) {
        const bool on = maskFactors[b] > kActiveFactor;
        if (on == active) continue;
        bounds[found++] = on ? (b & ~7) : ((b + 7) & ~7);
        active = on;
    }
    if (found % 2 == 1) bounds[found++] = kBins;
    std::memcpy(maskRanges, bounds, sizeof maskRanges);
}

void RfSpectrumMask::clearDisplay()
{
    std::fill(std::begin(displayValues_), std::end(displayValues_), 0.0f);
    std::fill(std::begin(displayMaxima_), std::end(displayMaxima_), 0.0f);
}

bool RfSpectrumMask::prepare(const BlockSpec&)
{
    return transform.data() != nullptr && modulated.data() != nullptr && rfSignal[0].data() != nullptr &&
           rfSignal[1].data() != nullptr;
}

void RfSpectrumMask::process(const BlockContext& context) noexcept
{
    if (!context.block) return;
    const int32_t n = context.length > 0 ? context.length : context.info ? context.info->frameLength : 0;
    if (n > 0) feed(context.block, n);
}

void RfSpectrumMask::feed(const float* x, int32_t count)
{
    const int32_t mask = fftSize() - 1;
    for (int32_t j = 0; j < count; ++j) {
        sampleRing[writeIndex] = x[j];
        writeIndex = (writeIndex + 1) & mask;
        if (++sampleCounter >= hop) {
            sampleCounter = 0;
            analyzeFrame();
        }
    }
}

void RfSpectrumMask::analyzeFrame()
{
    const int32_t n = fftSize();
    const float rate = publishedSampleRate();
    if (!(rate > 0.0f) || !std::isfinite(rate) || !fftWorkBuffer()) return;
    const float k = rate * (1.0f / 192000.0f) / (smoothing ? kNarrowWindow : kWideWindow);

    // The newest N samples, oldest first, with linear ramps over the first
    // and last N/8.
    const int32_t quarter = n / 4;
    for (int32_t i = 0; i < n; ++i) {
        float g = 1.0f;
        if (i < quarter)
            g = std::min(2.0f * static_cast<float>(i) / static_cast<float>(quarter), 1.0f);
        else if (i >= n - quarter)
            g = std::min(2.0f * static_cast<float>(n - i) / static_cast<float>(quarter), 1.0f);
        transform[i] = sampleRing[(writeIndex + i) & (n - 1)] * g;
    }

    // Interpolated by 4 through the spectrum.
    fkFftFwdRToCCS32(transform.data(), transform.data(), fftSpec(fftOrder()), fftWorkBuffer());
    clearTail(n, 4, transform.data());
    fkFftInvCCSToR32(transform.data(), transform.data(), fftSpec(fftOrder() + 2), fftWorkBuffer());

    // FM: the carrier at a quarter of the interpolated rate.
    const double deviation = kDeviationQuarterHz / static_cast<double>(rate) / kFullDeviationValue;
    double phase = 0.0;
    for (int32_t i = 0; i < 4 * n; ++i) {
        modulated[i] = sineTable[static_cast<int64_t>(phase * kSineTableSize) & (kSineTableSize - 1)];
        phase = phase + 0.25 - static_cast<double>(transform[i]) * deviation;
    }

    rebuildTables(rate, k, kAnalysisSize, upperBandLevel, referenceLevel);

    // The largest power per bin over the frame's analysis positions.
    std::fill(spectrum, spectrum + kBins + 1, 0.0f);
    const FkFftSpec32* spec = fftSpec(kAnalysisOrder);
    float* p = power + 1;  // p[-1] and p[128] are the guards
    for (int32_t offset = n - 64; offset < 4 * n - n + 64; offset += kAnalysisStep) {
        for (int32_t i = 0; i < kAnalysisSize; ++i) analysis[i] = modulated[offset + i] * gaussianWindow[i];
        fkFftFwdRToCCS32(analysis, analysis, spec, fftWorkBuffer());
        for (int32_t b = 0; b < kBins; ++b)
            p[b] = analysis[2 * b] * analysis[2 * b] + analysis[2 * b + 1] * analysis[2 * b + 1];
        if (smoothing) {
            p[-1] = p[0];
            p[kBins] = p[kBins - 1];
            for (int32_t b = 0; b < kBins; ++b)
                spectrum[b] = std::max(spectrum[b],
                                       ((p[b - 1] + p[b + 1]) * kSmoothNeighbour + p[b]) * kSmoothScale);
        } else {
            for (int32_t b = 0; b < kBins; ++b) spectrum[b] = std::max(spectrum[b], p[b]);
        }
    }

    // The display points; a point outside the spectrum's bins reads 0.
    auto magnitude = [this](int32_t q) { return q >= 0 && q <= kBins ? std::sqrt(spectrum[q]) : 0.0f; };
    for (int32_t j = 0; j < kDisplayPoints; ++j) {
        const int32_t q = displayBin[j];
        const float f = displayFraction[j];
        const float value = ((1.0f - f) * magnitude(q) + f * magnitude(q + 1)) * 2.0f / windowSum;
        displayValues_[j] = value;
        displayMaxima_[j] = std::max(displayMaxima_[j], value);
    }
    ++frameCounter;
}

void RfSpectrumMask::rebuildMeasureTables(float rate, float width)
{
    const int32_t size = fftSize();
    if (tablesValid == kTablesCurrent && measureRate == rate && measureWidth == width &&
        measureSize == size && measureSides == sidesLevelDb_ && measureOffset == maskOffsetDb_)
        return;
    measureRate = rate;
    measureWidth = width;
    measureSize = size;
    measureSides = sidesLevelDb_;
    measureOffset = maskOffsetDb_;

    float sum = 0.0f;
    for (int32_t i = 0; i < kAnalysisSize; ++i) {
        const float u = (static_cast<float>(i) - 127.5f) / (127.5f * width);
        analysisWindow[i] = std::exp(-0.5f * u * u);
        sum += analysisWindow[i];
    }
    measureWindowSum = sum;

    for (int32_t c = -127; c <= 127; ++c) {
        const float t = std::min(64.0f * (1.0f + 1250.0001f * static_cast<float>(c) / rate), 254.998993f);
        const float whole = std::isfinite(t) ? std::trunc(t) : 0.0f;
        binPosition[c + 128] = static_cast<int32_t>(whole);
        binFraction[c + 128] = std::isfinite(t) ? t - whole : 0.0f;
    }

    for (int32_t k = 0; k < kBins; ++k) {
        const float f = std::fabs(static_cast<float>(k) * rate / 64.0f - rate);
        const float level = measureMaskLevel(f, sidesLevelDb_);
        const float allowed = 0.5f * sum * std::pow(10.0f, (maskOffsetDb_ - level) * 0.05f);
        maskGain[k] = 1.0f / (allowed * allowed);
    }

    // Two ranges of active bins, widened to multiples of 8.
    findActiveRanges(maskGain, kBins, measureRanges);
    tablesValid = kTablesCurrent;
}

// The simulated carrier of a measurement call over its range into rf. A
// half also synthesises `guard` samples of its partner half's wrap (after
// the first half's end, before the second half's start) from the part's
// own edge, so that its frames may run across its inner end; s and e are
// the synthesised range.
void RfSpectrumMask::synthesizeCarrier(MaskPart part, const float* p, const float* values, float* rf,
                                       int32_t start0, int32_t guard, float phaseScale, int32_t* s,
                                       int32_t* e) const
{
    const int32_t rfLength = 16 * fftSize();
    const int32_t halfLength = 8 * fftSize();
    // The phase in 1/4096 of a cycle with 20 fractional bits (a 32-bit
    // accumulator wraps at one cycle): the table index is its top 12 bits.
    // Carrying the fraction from sample to sample keeps the simulated
    // frequency exact; a step truncated to whole table units would drift
    // by up to one unit per sample and misstate the sidebands near the mask.
    auto step = [phaseScale](float m) {
        if (!std::isfinite(m)) m = 0.0f;
        const double x = std::clamp(1024.0 - static_cast<double>(m) * phaseScale, -1.0e6, 1.0e6);
        const double fixed = x * kPhaseFraction;
        return static_cast<uint32_t>(static_cast<int64_t>(fixed >= 0.0 ? fixed + 0.5 : fixed - 0.5));
    };
    uint32_t phase = 0;
    auto sample = [this, &phase]() { return sineTable[phase >> kPhaseShift]; };
    if (part == MaskPart::FirstHalf) {
        *s = std::max(start0, guard);
        *e = halfLength + guard;
        for (int32_t i = *s; i < halfLength; ++i) {
            rf[i] = sample();
            phase += step(values[i] * p[i]);
        }
        for (int32_t j = 0; j < guard; ++j) {
            rf[halfLength + j] = sample();
            phase += step(values[halfLength + j] * p[j]);
        }
    } else if (part == MaskPart::SecondHalf) {
        *s = halfLength - guard;
        *e = rfLength - std::max(start0, guard);
        for (int32_t j = 0; j < guard; ++j) {
            rf[*s + j] = sample();
            phase += step(values[*s + j] * p[rfLength - guard + j]);
        }
        for (int32_t i = halfLength; i < *e; ++i) {
            rf[i] = sample();
            phase += step(values[i] * p[i]);
        }
    } else {
        *s = start0;
        *e = rfLength - start0;
        for (int32_t i = *s; i < *e; ++i) {
            rf[i] = sample();
            phase += step(values[i] * p[i]);
        }
    }
}

void RfSpectrumMask::writeBaseline(float* maskExcess, int32_t s, int32_t e)
{
    for (int32_t j = std::max(s / 16, 16) - 16; j < std::min(e / 16, kMaxFrame) + 16; ++j)
        maskExcess[j] = kExcessBaseline;
}

void RfSpectrumMask::measureFrames(const float* rf, float* buffer, uint8_t* work, int32_t order,
                                   int32_t first, int32_t last, int32_t hop, const float* weight,
                                   int32_t weights, float* maskExcess) const
{
    const int32_t size = 1 << order;
    const int32_t lastIndex = kMaxFrame + 16;
    const FkFftSpec32* spec = fftSpec(order);
    const FkFftPairSpec32* pair = order == 7                ? framePairs[0]
                                  : order == kAnalysisOrder ? framePairs[1]
                                                            : nullptr;
    const bool improved = improvedGaussian_ != 0;
    // The windowed frames and their spectra, each in its own area of the
    // buffer (no copy of the transforms' output).
    float* frame = buffer;
    float* spectrumOut = buffer + kFrameSpectrumOffset;
    float* nextFrame = buffer + 2 * kFrameSpectrumOffset;
    float* nextSpectrum = buffer + 3 * kFrameSpectrumOffset;
    auto excessOf = [&](const float* spectrum, int32_t r) {
        const float ratio = windowRatio(spectrum, maskGain, measureRanges, improved);
        if (!(ratio > 1.0f)) return;
        const float a = std::sqrt(ratio);
        const int32_t c0 = r / 16;
        for (int32_t d = 0; d < weights; ++d) {
            if (!(weight[d] > 0.3f)) continue;
            const int32_t j = std::min(c0 + d, lastIndex);
            maskExcess[j] = std::max(maskExcess[j], weight[d] * a);
        }
    };
    // Two windows at a time in one transform where the pair transform is
    // there (an excess is the largest of its windows' values, in any order).
    int32_t r = first;
    if (pair) {
        for (; r + hop <= last; r += 2 * hop) {
            for (int32_t i = 0; i < size; ++i) {
                frame[i] = rf[r + i] * analysisWindow[i];
                nextFrame[i] = rf[r + hop + i] * analysisWindow[i];
            }
            fkFftPairFwdRToCCS32(frame, nextFrame, spectrumOut, nextSpectrum, pair, work);
            excessOf(spectrumOut, r);
            excessOf(nextSpectrum, r + hop);
        }
    }
    for (; r <= last; r += hop) {
        for (int32_t i = 0; i < size; ++i) frame[i] = rf[r + i] * analysisWindow[i];
        fkFftFwdRToCCS32(frame, spectrumOut, spec, work);
        excessOf(spectrumOut, r);
    }
}

void RfSpectrumMask::spreadWeights(float spread, float* weight)
{
    const float x = (1.0f + spread) * 0.5f;
    float w[8];
    for (int32_t j = 0; j < 8; ++j) w[j] = std::min(x - 2.0f * static_cast<float>(j) / 15.0f, 1.0f);
    for (int32_t d = 0; d < 16; ++d) weight[d] = (d >= 7 && d <= 9) ? w[0] : w[std::abs(d - 8) - 1];
}

void RfSpectrumMask::compute(MaskPart part, const float* p, const float* values, float* maskExcess,
                             int32_t pass, float fraction, float spread, bool dense, int32_t level)
{
    const int32_t rfLength = 16 * fftSize();
    const float rate = sampleRate();
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    const bool first = part == MaskPart::FirstHalf;
    const bool second = part == MaskPart::SecondHalf;
    // Written only when it changes: the halves of one block run side by side.
    if (rfRate != 4.0f * rate) rfRate = 4.0f * rate;
    const float width = rate / (192000.0f * (improvedGaussian_ ? kMeasureNarrow : kMeasureWide));
    if (!second) rebuildMeasureTables(rate, width);
    // No composite: the tables only (made before a second half is handed out).
    if (!p) return;

    uint8_t* work = first ? fftWorkBuffer() : (secondFftBuffer ? secondFftBuffer : fftWorkBuffer());
    if (!work) return;
    float* rf = rfSignal[second ? 1 : 0].data();
    float* buffer = spectrumBuffer[second ? 1 : 0];

    // The range of the call, the carrier and the baseline.
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 1.0f;
    const int32_t start0 = static_cast<int32_t>((1.0f - fraction) * 0.5f * static_cast<float>(rfLength)) &
                           ~511;
    int32_t s = 0;
    int32_t e = 0;
    synthesizeCarrier(part, p, values, rf, start0, 256, kRfDeviationHz / rate, &s, &e);
    writeBaseline(maskExcess, s, e);

    float weight[16];
    spreadWeights(spread, weight);

    const int32_t hop = dense ? (level <= 2 ? 8 : 16) : (level <= 2 ? 24 : 32);
    const int32_t r = s + (dense ? 0 : 8 * (((pass % 3) + 3) % 3));
    measureFrames(rf, buffer, work, kAnalysisOrder, r, e - kAnalysisSize, hop, weight, 16, maskExcess);
}

void RfSpectrumMask::computeLegacy(MaskPart part, const float* p, const float* values, float* maskExcess,
                                   int32_t pass, float fraction, bool dense, int32_t level, float blockRate)
{
    const int32_t n = fftSize();
    const int32_t big = 16 * n;
    const int32_t halfLength = 8 * n;
    const float fs = blockRate;
    if (!(fs > 0.0f) || !std::isfinite(fs)) return;
    const bool first = part == MaskPart::FirstHalf;
    const bool second = part == MaskPart::SecondHalf;
    if (rfRate != 16.0f * fs) rfRate = 16.0f * fs;  // the halves run side by side
    constexpr int32_t kLegacySize = 128;
    constexpr int32_t kLegacyBins = 64;

    // 1. Tables.
    const float rate4 = 4.0f * fs;
    const float width = rate4 * 2.03125e-06f;
    if (!second && !(tablesValid == kTablesLegacy && measureRate == rate4 && measureWidth == width &&
                     measureSize == n && measureSides == sidesLevelDb_ && measureOffset == maskOffsetDb_)) {
        measureRate = rate4;
        measureWidth = width;
        measureSize = n;
        measureSides = sidesLevelDb_;
        measureOffset = maskOffsetDb_;
        const float c = (123076.92f / fs) * 0.015748031f;
        float sum = 0.0f;
        for (int32_t k = 0; k < kLegacySize; ++k) {
            const float u = (static_cast<float>(k) - 63.5f) * c;
            analysisWindow[k] = std::exp(-0.5f * u * u);
            sum += analysisWindow[k];
        }
        measureWindowSum = sum;
        for (int32_t j = -127; j <= 127; ++j) {
            const float t = std::min(32.0f * (1.0f + 312.50003f * static_cast<float>(j) / fs), 254.998993f);
            const float whole = std::isfinite(t) ? std::trunc(t) : 0.0f;
            binPosition[j + 128] = static_cast<int32_t>(whole);
            binFraction[j + 128] = std::isfinite(t) ? t - whole : 0.0f;
        }
        for (int32_t k = 0; k < kLegacyBins; ++k) {
            const float f = std::fabs(static_cast<float>(k) * (rate4 / 32.0f) - rate4);
            const float l = maskLevel(f, sidesLevelDb_);
            const float allowed = std::pow(10.0f, (maskOffsetDb_ - l) * 0.05f) * sum * 0.5f;
            maskGain[k] = 1.0f / (allowed * allowed);
        }
        findActiveRanges(maskGain, kLegacyBins, measureRanges);
        tablesValid = kTablesLegacy;
    }
    // No composite: the tables only (made before a second half is handed out).
    if (!p) return;
    uint8_t* work = first ? fftWorkBuffer() : (secondFftBuffer ? secondFftBuffer : fftWorkBuffer());
    if (!work) return;
    float* rf = rfSignal[second ? 1 : 0].data();
    float* buffer = spectrumBuffer[second ? 1 : 0];

    // 2 to 4. Range, synthesis (the phase carries its fraction, as in
    // compute) and baseline; the first half's frames end at its inner end.
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 1.0f;
    const int32_t b0 = static_cast<int32_t>((1.0f - fraction) * 0.5f * static_cast<float>(big)) & ~511;
    int32_t s = 0;
    int32_t e = 0;
    synthesizeCarrier(part, p, values, rf, b0, 128, 4687.5f / fs, &s, &e);
    if (first) e = halfLength;
    const int32_t lastStart = first ? halfLength : e - kLegacySize;
    writeBaseline(maskExcess, s, e);

    // 5. Frames: each excess over the eight block samples from the start.
    const float weight[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const int32_t hop = (dense ? 32 : 64) + (level > 2 ? 8 : 0);
    measureFrames(rf, buffer, work, 7, s + (dense ? 0 : 32 * pass), lastStart, hop, weight, 8, maskExcess);
}

}  // namespace velorin
