#include "modules/restoration/Delossifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "core/FftSpecs.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/FrameWeights.h"
#include "dsp/SseMath.h"
#include "modules/restoration/RepairFrames.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kOrder = 8;
constexpr int32_t kUsedBands = Delossifier::kBands;
constexpr int32_t kFirstOnsetBand = 3;
static_assert(Delossifier::kRing % Delossifier::kHop == 0);
// The output the block reads starts this far into the analysed frames;
// frames that end before it or start past its end are not resynthesised.
constexpr int32_t kOutputOffset = Delossifier::kAnalysisStart - Delossifier::kDelay;
static_assert(kOutputOffset >= Delossifier::kFrame);

// Ring positions within one ring length of the ring.
inline int32_t wrap(int32_t position)
{
    if (position < 0) return position + Delossifier::kRing;
    return position >= Delossifier::kRing ? position - Delossifier::kRing : position;
}

}  // namespace

Delossifier::Delossifier(DelossifierSettings* settingsIn) : settings(settingsIn)
{
    setOrder(12);
    Delossifier::reset();
    std::memset(inputRing, 0, sizeof inputRing);
    std::memset(outputRing, 0, sizeof outputRing);
    std::memset(accumulator, 0, sizeof accumulator);
    std::memset(bandEnergy, 0, sizeof bandEnergy);
    std::memset(bandGain, 0, sizeof bandGain);
    latency_ = kDelay;
    forgetRows();
    for (int32_t i = 0; i < kFrame; ++i)
        sineWindow[i] = static_cast<float>(std::sin(i * 3.14159265358979323846 / kFrame));
}

void Delossifier::forgetRows()
{
    for (auto& positions : rowPosition)
        for (int32_t& position : positions) position = -1;
}

void Delossifier::reset()
{
    DspModule::reset();
}

void Delossifier::setOrder(int32_t n)
{
    setFftOrder(n);
}

void Delossifier::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const FftWorkMemory& workMemory = *context.work;
    const AnalysisTableSpec& layout = *context.info;
    float* block = context.block;
    int32_t channelCount = context.channels;
    uint8_t* toggle = context.traversal;
    const bool difference = difference_;
    const int32_t n = layout.frameLength;
    if (!layout.tables || n <= 0 || n > kMaxLength || channelCount < 1 || layout.overlap < 0 ||
        layout.overlap > n)
        return;
    channelCount = channelCount < 2 ? channelCount : 2;
    attachWorkMemory(workMemory);
    setSampleRate(layout.sampleRate);
    if (layout.fftOrder != fftOrder()) setOrder(layout.fftOrder);
    if (!primed) {
        primed = 1;
        std::memset(inputRing, 0, sizeof inputRing);
        writeIndex[0] = writeIndex[1] = 0;
        forgetRows();
    }
    const DelossifierSettings s = settings->read();
    const float* outputWeight = frameWeightsOf(*layout.tables).outputWeight;
    const bool descending = toggle && *toggle != 0;
    if (toggle) *toggle = descending ? 0 : 1;

    const int32_t frames = (n + 3201) / kHop;
    for (int32_t k = 0; k < channelCount; ++k) {
        const int32_t c = descending ? channelCount - 1 - k : k;
        float* x = block + c * kRepairStride;
        const int32_t p = writeIndex[c];
        appendBlock(c, x, layout);
        const int32_t start = p - kAnalysisStart;
        const bool passThrough = s.testLeftOnly && c != 0;
        if (!passThrough) {
            analyse(c, start, frames);
            computeGains(frames, s.effectStrength > 1.0f ? s.effectStrength : 1.0f);
        }
        synthesise(c, start, frames, n, passThrough, difference);
        const int32_t from = wrap(p - kDelay);
        const int32_t split = std::min(n, kRing - from);
        for (int32_t i = 0; i < split; ++i) x[i] = outputRing[from + i] * outputWeight[i];
        for (int32_t i = split; i < n; ++i) x[i] = outputRing[i - split] * outputWeight[i];
    }
}

// The block into the channel's input ring, overlap-added with the previous
// block's tail; the new tail is kept provisionally until the next block.
void Delossifier::appendBlock(int32_t c, const float* x, const AnalysisTableSpec& layout)
{
    const FrameWeights w = frameWeightsOf(*layout.tables);
    const int32_t n = layout.frameLength;
    const int32_t d = layout.overlap;
    float* r = inputRing[c];
    const int32_t p = writeIndex[c];
    // visit(i, ring sample p + i) for i in [from, to): the run up to the
    // ring's end, then the one from its start.
    auto ringRun = [&](int32_t from, int32_t to, auto visit) {
        const int32_t split = std::clamp(kRing - p, from, to);
        float* head = r + p;
        for (int32_t i = from; i < split; ++i) visit(i, head[i]);
        const int32_t back = kRing - p;
        for (int32_t i = split; i < to; ++i) visit(i, r[i - back]);
    };
    if (!layout.overlapsHalf) {
        ringRun(0, d, [&](int32_t i, float& v) {
            v = w.outputWeight[n - d + i] * v * w.inputWeight[n - d + i] + w.inputWeight[i] * x[i];
        });
        ringRun(d, n - d, [&](int32_t i, float& v) { v = x[i]; });
        ringRun(n - d, n, [&](int32_t i, float& v) { v = w.detectionWeight[i] * x[i]; });
    } else {
        float* t = accumulator[c];
        const int32_t m = d > n - d ? d : n - d;
        for (int32_t i = 0; i < m; ++i) t[i] = x[i] * w.inputWeight[i] + t[i + n - d];
        for (int32_t i = m; i < n; ++i) t[i] = x[i] * w.inputWeight[i];
        ringRun(0, n, [&](int32_t i, float& v) { v = w.accumulatedWeight[i] * t[i]; });
    }
    writeIndex[c] = wrap(p + n - d);
    ++blocksAppended[c];
}

// 256 ring samples from `start` into a frame, times the sine window.
void Delossifier::loadFrame(const float* ring, int32_t start, float* frame)
{
    const int32_t at = wrap(start);
    if (at + kFrame <= kRing) {
        const float* r = ring + at;
        for (int32_t i = 0; i < kFrame; ++i) frame[i] = r[i] * sineWindow[i];
        return;
    }
    for (int32_t i = 0; i < kFrame; ++i) frame[i] = ring[wrap(at + i)] * sineWindow[i];
}

void Delossifier::analyse(int32_t c, int32_t start, int32_t frames)
{
    const FkFftSpec32* spec = fftSpec(kOrder);
    constexpr int32_t kBins = kUsedBands * kBandBins;
    static_assert(kBins % 4 == 0);
    alignas(16) float magnitude[kBins];
    const uint32_t block = blocksAppended[c];
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t at = wrap(start + kHop * f);
        const int32_t row = at / kHop;
        float* x = spectrumRows[c][row];
        float* energy = rowEnergy[c][row];
        // The block was appended from start + kAnalysisStart on.
        const bool kept = kHop * f + kFrame <= kAnalysisStart && rowPosition[c][row] == at &&
                          rowBlock[c][row] + 1 == block;
        rowPosition[c][row] = at;
        rowBlock[c][row] = block;
        if (kept) {
            for (int32_t b = 0; b < kUsedBands; ++b) bandEnergy[f][b] = energy[b];
            continue;
        }
        // The windowed frame in fftFrame (free until the synthesis) and its
        // spectrum into the row: out of place, the plan runs without the
        // kit's staging copy.
        loadFrame(inputRing[c], at, fftFrame);
        fkFftFwdRToCCS32(fftFrame, x, spec, fftWorkBuffer());
        // The magnitudes four bins at a time (SQRTPS rounds as std::sqrt),
        // then each band's sum in bin order.
        for (int32_t k = 0; k < kBins; k += 4) {
            const __m128 lo = _mm_load_ps(x + 2 * k);
            const __m128 hi = _mm_load_ps(x + 2 * k + 4);
            const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
            _mm_store_ps(magnitude + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
        }
        for (int32_t b = 0; b < kUsedBands; ++b) {
            float e = 1.0f;
            for (int32_t k = kBandBins * b; k < kBandBins * (b + 1); ++k) e += magnitude[k];
            bandEnergy[f][b] = energy[b] = e;
        }
    }
}

void Delossifier::computeGains(int32_t m, float strength)
{
    // The rows are reached through pointers whose alignment the compiler
    // does not know: GCC 12 with AVX2/AVX-512 vectorised these loops with
    // aligned loads and stores of rows that are not aligned to the vector
    // width (a crash in that build only).
    float(*e)[16] = bandEnergy;
    float(*g)[16] = bandGain;
    asm("" : "+r"(e), "+r"(g));

    for (int32_t f = 0; f < m; ++f) {
        for (int32_t b = 0; b < kUsedBands; ++b) g[f][b] = (f >= 9 && f < m - 8) ? 1.0f : 0.0f;
    }

    // The steps below run four bands side by side, each lane the one-band
    // operations in their order (MAXPS and MINPS are sseMax and sseMin);
    // a group's lanes past band 9, or below band 3 where only the onset
    // bands take part, keep their gains.
    auto E = [&](int32_t f, int32_t b) { return _mm_loadu_ps(&e[f][b]); };
    auto G = [&](int32_t f, int32_t b) { return _mm_loadu_ps(&g[f][b]); };
    auto storeG = [&](int32_t f, int32_t b, __m128 v, __m128 lanes) {
        _mm_storeu_ps(&g[f][b], _mm_or_ps(_mm_and_ps(lanes, v), _mm_andnot_ps(lanes, G(f, b))));
    };
    auto lanesBelow = [](int32_t count) {  // the first `count` lanes
        return _mm_castsi128_ps(
            _mm_setr_epi32(count > 0 ? -1 : 0, count > 1 ? -1 : 0, count > 2 ? -1 : 0, count > 3 ? -1 : 0));
    };
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();

    // Onset suppression: the nine frames before a band-wise onset.
    if (m > 27) {
        for (int32_t b = kFirstOnsetBand; b < kUsedBands; b += 4) {
            const __m128 lanes = lanesBelow(kUsedBands - b);
            for (int32_t f = 0; f <= m - 28; ++f) {
                const int32_t t = f + 18;
                __m128 ahead = E(t + 4, b);
                for (int32_t k = t + 5; k <= t + 8; ++k) ahead = _mm_max_ps(ahead, E(k, b));
                const __m128 now = E(t, b);
                const __m128 future = _mm_max_ps(_mm_div_ps(ahead, _mm_max_ps(now, E(t + 1, b))),
                                                 _mm_div_ps(E(t + 3, b), now));
                __m128 past = one;
                for (int32_t k = f; k <= f + 8; ++k) past = _mm_max_ps(past, E(k, b));
                __m128 sv = _mm_mul_ps(_mm_min_ps(_mm_div_ps(_mm_set1_ps(3.0f), future), one),
                                       _mm_sub_ps(_mm_div_ps(now, past), one));
                sv = _mm_mul_ps(_mm_mul_ps(sv, _mm_set1_ps(0.25f)),
                                _mm_sub_ps(_mm_div_ps(now, E(t - 3, b)), one));
                sv = _mm_max_ps(sv, zero);
                const __m128 gain = _mm_div_ps(one, _mm_add_ps(one, sv));
                for (int32_t k = t - 9; k <= t - 1; ++k) storeG(k, b, _mm_min_ps(G(k, b), gain), lanes);
            }
        }
    }

    // Protection after rises at least half as strong as the strongest one.
    for (int32_t b = 0; b < kUsedBands; b += 4) {
        const __m128 lanes = lanesBelow(kUsedBands - b);
        __m128 strongest = zero;
        for (int32_t i = 4; i <= m - 5; ++i) {
            const __m128 before = _mm_max_ps(_mm_max_ps(E(i - 4, b), E(i - 3, b)), E(i - 2, b));
            strongest = _mm_max_ps(strongest, _mm_div_ps(_mm_max_ps(E(i, b), E(i + 1, b)), before));
        }
        const __m128 twice = _mm_div_ps(_mm_set1_ps(2.0f), strongest);
        for (int32_t j = 0; j <= m - 19; ++j) {
            const __m128 rise = _mm_div_ps(_mm_max_ps(E(j + 9, b), E(j + 10, b)), E(j + 7, b));
            const __m128 v = _mm_mul_ps(twice, rise);
            const __m128 lifted = _mm_and_ps(lanes, _mm_cmpge_ps(v, one));
            if (!_mm_movemask_ps(lifted)) continue;
            const __m128 lift = _mm_mul_ps(_mm_sub_ps(v, one), rise);
            for (int32_t k = 0; k < 10; ++k) {
                const __m128 share = _mm_set1_ps(1.0f - static_cast<float>(k) / 10.0f);
                storeG(j + 9 + k, b, _mm_min_ps(one, _mm_add_ps(G(j + 9 + k, b), _mm_mul_ps(share, lift))),
                       lifted);
            }
        }
    }

    // Rise confirmation: a reduction stays in full only where the next nine
    // frames hold more than three times the energy of the previous nine.
    for (int32_t b = 0; b < kUsedBands; b += 4) {
        const __m128 lanes = lanesBelow(kUsedBands - b);
        for (int32_t k = 9; k <= m - 10; ++k) {
            __m128 next = one, previous = one;
            for (int32_t i = k; i <= k + 8; ++i) next = _mm_add_ps(next, E(i, b));
            for (int32_t i = k - 9; i <= k - 1; ++i) previous = _mm_add_ps(previous, E(i, b));
            const __m128 ratio = _mm_div_ps(next, previous);
            const __m128 above = _mm_cmpgt_ps(ratio, _mm_set1_ps(3.0f));
            const __m128 weight = _mm_or_ps(
                _mm_and_ps(above, one),
                _mm_andnot_ps(above, _mm_max_ps(zero, _mm_sub_ps(ratio, _mm_set1_ps(2.0f)))));
            storeG(k, b, _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, G(k, b)), weight)), lanes);
        }
    }

    // Smoothing across bands 3 to 9 (bands 2 to 9 contribute).
    constexpr float kWeights[4] = {1.0f, 0.25f, 0.125f, 0.0675f};
    for (int32_t f = 0; f < m; ++f) {
        float row[kUsedBands];
        for (int32_t b = 0; b < kUsedBands; ++b) row[b] = g[f][b];
        for (int32_t b = kFirstOnsetBand; b < kUsedBands; ++b) {
            float sum = 0.0f, weights = 0.0f;
            for (int32_t other = 2; other < kUsedBands; ++other) {
                const int32_t distance = other > b ? other - b : b - other;
                if (distance <= 3) {
                    sum += kWeights[distance] * row[other];
                    weights += kWeights[distance];
                }
            }
            g[f][b] = sum / weights;
        }
    }

    // Strength floor: never below 1/strength of the mean of a nine-frame
    // stretch that ends one to nine frames earlier.
    if (m > 27) {
        const __m128 strengths = _mm_set1_ps(strength);
        const __m128 nine = _mm_set1_ps(9.0f);
        for (int32_t b = 0; b < kUsedBands; b += 4) {
            const __m128 lanes = lanesBelow(kUsedBands - b);
            for (int32_t j = 0; j <= m - 19; ++j) {
                __m128 mean = zero;
                for (int32_t i = j; i <= j + 8; ++i) mean = _mm_add_ps(mean, E(i, b));
                mean = _mm_div_ps(mean, nine);
                for (int32_t k = j + 9; k <= j + 17; ++k)
                    storeG(k, b,
                           _mm_max_ps(G(k, b),
                                      _mm_min_ps(one, _mm_div_ps(mean, _mm_mul_ps(strengths, E(k, b))))),
                           lanes);
            }
        }
    }
}

void Delossifier::synthesise(int32_t c, int32_t start, int32_t frames, int32_t n, bool passThrough,
                             bool difference)
{
    if (passThrough) {
        std::memcpy(outputRing, inputRing[c], sizeof outputRing);
        return;
    }
    const FkFftSpec32* spec = fftSpec(kOrder);
    const float scale = fkFftInvScale32(spec);
    float gains[kFrame / 2 + 1];
    // The frames that reach the output [kOutputOffset, kOutputOffset + n):
    // the first one ends past its start, the last one starts before its end.
    const int32_t first = (kOutputOffset - kFrame) / kHop + 1;
    const int32_t end = std::min(frames, (kOutputOffset + n + kHop - 1) / kHop);
    for (int32_t f = first; f < end; ++f) {
        const int32_t at = wrap(start + kHop * f);
        const float* x = spectrumRows[c][at / kHop];  // the analysis's transform of this frame
        // A linear slide from each band's gain to the next band's; the bins
        // above the bands take the last band's gain.
        for (int32_t b = 0; b < kUsedBands; ++b) {
            const float g0 = bandGain[f][b];
            const float g1 = bandGain[f][b + 1 < kUsedBands ? b + 1 : kUsedBands - 1];
            for (int32_t j = 0; j < kBandBins; ++j)
                gains[kBandBins * b + j] = (static_cast<float>(kBandBins - j) * g0 +
                                            static_cast<float>(j) * g1) /
                                           static_cast<float>(kBandBins);
        }
        for (int32_t k = kUsedBands * kBandBins; k <= kFrame / 2; ++k) gains[k] = bandGain[f][kUsedBands - 1];
        // The inverse's 1/n taken here, after the gain, as the kit's scaled
        // copy would take it.
        float* z = gainedSpectrum;
        for (int32_t k = 0; k <= kFrame / 2; ++k) {
            const float gamma = difference ? 1.0f - gains[k] : gains[k];
            z[2 * k] = x[2 * k] * gamma * scale;
            z[2 * k + 1] = x[2 * k + 1] * gamma * scale;
        }
        fkFftInvScaledCCSToR32(z, fftFrame, kFrame, spec, fftWorkBuffer());
        // The first frame is stored; later frames add their first half and
        // store their second.
        // The frame's samples up to the ring's end, then those past it.
        const int32_t split = std::min(kFrame, kRing - at);
        const int32_t added = f > first ? kHop : 0;
        float* y = fftFrame;
        for (int32_t i = 0; i < kFrame; ++i) y[i] = y[i] * sineWindow[i];
        auto place = [&](float* o, int32_t from, int32_t to) {  // frame sample i at o[i - from]
            const int32_t mid = std::clamp(added, from, to);
            for (int32_t i = from; i < mid; ++i) o[i - from] = o[i - from] + y[i];
            for (int32_t i = mid; i < to; ++i) o[i - from] = y[i];
        };
        place(outputRing + at, 0, split);
        place(outputRing, split, kFrame);
    }
}

}  // namespace velorin
