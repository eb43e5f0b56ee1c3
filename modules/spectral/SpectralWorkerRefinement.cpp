// The refinement of the generated signal of the highs generator and the
// hole filler against the input, frame by frame: one frame over the whole
// block for short blocks, else the hole filler's two passes with the gains
// spread over the hops between them (in block order across lanes), or the
// highs generator's own short-time loop. Both record the input and the sum
// of input and generated content in the spectrum history ring.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "clipping/ClipBlock.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerMath.h"
#include "modules/spectral/SpectrumHistoryRing.h"

namespace velorin {

using namespace spectral_worker;

namespace {

constexpr int32_t kFrameOrder = 10;
constexpr int32_t kFrameHop = 512;
constexpr int32_t kSecondBuffer = 2112;

// The ring's frame of `spectrum` (n + 1 bins, n at most 512) and its
// largest value: the 513-bin writer four bins a step where n is 512, the
// general one below; sorted by the magnitude sort (the sorted bit patterns,
// as the general writer's sort gives them) when histograms are shown.
float writeInputFrame(const SpectrumHistoryRing& ring, const float* spectrum, float* frame, int32_t n,
                      bool sorted, float scale)
{
    const float largest = n == SpectralWorker::kSegmentBins
                              ? ring.writeSegmentFrame(spectrum, frame, scale)
                              : ring.writeMagnitudeFrame(spectrum, frame, n, false, scale);
    if (sorted) sortMagnitudesDescending(frame, n + 1);
    return largest;
}

float writeSumFrame(const float* a, const float* b, float* frame, int32_t n, bool sorted, float scale)
{
    const float largest = n == SpectralWorker::kSegmentBins
                              ? writeSumSegmentFrame(a, b, frame, scale)
                              : writeSumMagnitudeFrame(a, b, frame, n, false, scale);
    if (sorted) sortMagnitudesDescending(frame, n + 1);
    return largest;
}

}  // namespace

void spectral_worker::spreadHopGains(float (*rows)[544], int32_t count)
{
    for (int32_t r = 0; r < count; ++r) rows[r][512] = 0.0f;
    if (count <= 1) return;
    // Bins 0 .. 511 four at a time (each lane the chain of its bin, the
    // same maxima in the same order: std::max(a, b) is _mm_max_ps(b, a)),
    // bin 512 alone.
    const __m128 half = _mm_set1_ps(0.5f);
    for (int32_t b = 0; b < 512; b += 4) {
        __m128 y = _mm_setzero_ps();
        __m128 next = _mm_loadu_ps(rows[0] + b);
        for (int32_t r = 0; r + 1 < count; ++r) {
            const __m128 here = next;
            next = _mm_loadu_ps(rows[r + 1] + b);
            y = _mm_max_ps(next, _mm_max_ps(here, _mm_mul_ps(half, y)));
            _mm_storeu_ps(rows[r] + b, y);
        }
        for (int32_t r = count - 1; r >= 1; --r) {
            y = _mm_max_ps(_mm_loadu_ps(rows[r - 1] + b),
                           _mm_max_ps(_mm_loadu_ps(rows[r] + b), _mm_mul_ps(half, y)));
            _mm_storeu_ps(rows[r] + b, y);
        }
    }
    for (int32_t b = 512; b <= 512; ++b) {
        float y = 0.0f;
        float next = rows[0][b];
        for (int32_t r = 0; r + 1 < count; ++r) {
            const float here = next;
            next = rows[r + 1][b];
            y = std::max(std::max(0.5f * y, here), next);
            rows[r][b] = y;
        }
        for (int32_t r = count - 1; r >= 1; --r) {
            y = std::max(std::max(0.5f * y, rows[r][b]), rows[r - 1][b]);
            rows[r][b] = y;
        }
    }
}

void SpectralWorker::refineGenerated(int32_t ch)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    uint8_t* work = channelFftWork[ch];
    float* g1 = scratch[0] + ch * kStride;
    float* x = scratch[2] + ch * kStride;
    float* cw = channelWork[ch];
    const float* in = call.input + ch * kStride;
    const bool hole = variant().refinement == SpectralRefinement::HoleFill;
    const bool hist = cfg.show_histograms != 0;
    const bool toRing = call.liveCall && ring;
    detectionScore[ch] = safeScore(detectionScore[ch]);

    if (fftOrder() <= kFrameOrder) {
        forwardFft(g1, g1, fftOrder(), work);
        // The bands left the input's transform in x (nothing writes x after
        // them); a wide band or no band at all did not.
        if (!inputSpectrumReady[ch]) forwardFft(in, x, fftOrder(), work);
        const int32_t slot = ringPreviousIndex & SpectrumHistoryRing::kIndexMask;
        if (toRing) ring->maxima[ch][slot] = writeInputFrame(*ring, x, ring->frame(ch, slot), h, hist, 1.0f);
        if (hole) {
            int32_t unused = 0;
            fillSpectralHoles(x, g1, h, limitCurve[ch], boostFactors[ch], -1.0f, detectionScore[ch],
                              hopGainRows[ch][0], ch, &unused);
        } else {
            limitToEnvelope(x, g1, h, limitCurve[ch], boostFactors[ch], ch);
        }
        if (toRing) {
            const float m = writeSumFrame(x, g1, ring->frame(2 + ch, slot), h, hist, 1.0f);
            ring->maxima[ch][slot] = std::max(ring->maxima[ch][slot], m);
            if (ch == 0) ringAdvance = 1;
        }
        inverseFft(g1, g1, fftOrder(), work);
        return;
    }

    if (hole) {
        stftPass(cw, in, g1, x, ch, 0);
        if (call.chain) {
            const bool last = channelsMeasured.fetch_add(1, std::memory_order_acq_rel) + 1 ==
                              measuredBeforePost;
            call.chain->waitProgress(call.lane, call.progressValue,
                                     last ? call.progressValue : ProgressTable::kWaitOnly, 0);
        }
        spreadHopGains(hopGainRows[ch], hopGainRowCount[ch]);
        stftPass(cw, in, x, g1, ch, 1);
        return;
    }

    // Highs: frames of 1,024 every 512 samples; the frame's outer halves at
    // the block's edges stay unwindowed.
    const float* w = segmentWindow;
    float* a = cw;
    float* b = cw + kSecondBuffer;
    const int32_t t1 = std::min(h, blockOverlap / 2);
    const int32_t t2 = std::max(h, std::min(n - 1280, n - 512 - blockOverlap / 2));
    int32_t written = 0;
    for (int32_t p = 0; p <= n - kSegment; p += kFrameHop) {
        const bool lastFrame = p == n - kSegment;
        // The window over each half of the frame, except where it is plain.
        const bool plainLow = p == 0;
        const bool plainHigh = lastFrame;
        auto frameHalf = [&](int32_t from, bool plain) {
            if (plain) {
                std::memcpy(a + from, in + p + from, sizeof(float) * kFrameHop);
                std::memcpy(b + from, g1 + p + from, sizeof(float) * kFrameHop);
            } else {
                for (int32_t i = from; i < from + kFrameHop; ++i) {
                    a[i] = w[i] * in[p + i];
                    b[i] = w[i] * g1[p + i];
                }
            }
        };
        frameHalf(0, plainLow);
        frameHalf(kFrameHop, plainHigh);
        forwardFft(a, a, kFrameOrder, work);
        forwardFft(b, b, kFrameOrder, work);
        detectionScore[ch] = safeScore(detectionScore[ch]);
        const bool record = toRing && p >= t1 && p <= t2;
        const int32_t slot = (ringPreviousIndex + written) & SpectrumHistoryRing::kIndexMask;
        const float scale = segmentNorm[std::min(p / kFrameHop, kMaxHops - 1)];
        if (record)
            ring->maxima[ch][slot] = writeInputFrame(*ring, a, ring->frame(ch, slot), kSegmentBins, hist,
                                                     scale);
        limitToEnvelope(a, b, kSegmentBins, limitCurve[ch], boostFactors[ch], ch);
        if (record) {
            const float m = writeSumFrame(a, b, ring->frame(2 + ch, slot), kSegmentBins, hist, scale);
            ring->maxima[ch][slot] = std::max(ring->maxima[ch][slot], m);
            ++written;
        }
        inverseFft(b, b, kFrameOrder, work);
        if (plainLow) {
            for (int32_t i = 0; i < kFrameHop; ++i) x[p + i] = b[i];
        } else {
            for (int32_t i = 0; i < kFrameHop; ++i) x[p + i] += w[i] * b[i];
        }
        if (plainHigh) {
            for (int32_t i = kFrameHop; i < kSegment; ++i) x[p + i] = b[i];
        } else {
            for (int32_t i = kFrameHop; i < kSegment; ++i) x[p + i] = w[i] * b[i];
        }
    }
    if (ch == 0) ringAdvance = written;
    std::memcpy(g1, x, sizeof(float) * n);
}

}  // namespace velorin
