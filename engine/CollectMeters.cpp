// The collect step's long-term meters: live loudness of the composite view,
// the level history and the RMS history, fed from the views that the display
// feeds copy into the collect scratch.
#include "engine/CollectMeters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <new>

#include "core/AlignedAlloc.h"
#include "dsp/LevelHistoryFeed.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/RmsHistory.h"
#include "engine/FrameWork.h"

namespace velorin {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order 0 (power series).
double besselI0(double x)
{
    const double q = 0.25 * x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// The larger of the two; the current value stays when x is not a number.
inline float maxKeepingCurrent(float current, float x)
{
    return x > current ? x : current;
}

// Integer part of a rate, 0 for rates that are not numbers, not positive or
// beyond the int32 range.
int32_t wholeRate(float rate)
{
    return rate > 0.0f && rate < 2.0e9f ? static_cast<int32_t>(rate) : 0;
}

}  // namespace

// ---- Live loudness ----

namespace liveLowPass {

namespace {

// sumPair's end for one channel's partial sums s, after the taps beyond the
// last group (from k on) are added to s0 in turn.
__attribute__((target("avx"))) inline float finishSum(__m128 s, const float* taps, const float* h, int32_t k,
                                                      int32_t n)
{
    for (; k < n; ++k) s = _mm_add_ss(s, _mm_mul_ss(_mm_load_ss(taps + k), _mm_load_ss(h + k)));
    const __m128 s01 = _mm_add_ss(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m128 s23 = _mm_add_ss(_mm_movehl_ps(s, s), _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3)));
    return _mm_cvtss_f32(_mm_add_ss(s01, s23));
}

}  // namespace

__attribute__((target("avx"))) void sumPairTwiceWide(const float* taps, const float* a, const float* b,
                                                     int32_t n, float y[4])
{
    // Low half: the partial sums at a (b), high half: at a + 4 (b + 4).
    __m256 sa = _mm256_setzero_ps();
    __m256 sb = _mm256_setzero_ps();
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256 t = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(taps + k));
        sa = _mm256_add_ps(sa, _mm256_mul_ps(t, _mm256_loadu_ps(a + k)));
        sb = _mm256_add_ps(sb, _mm256_mul_ps(t, _mm256_loadu_ps(b + k)));
    }
    y[0] = finishSum(_mm256_castps256_ps128(sa), taps, a, k, n);
    y[1] = finishSum(_mm256_castps256_ps128(sb), taps, b, k, n);
    y[2] = finishSum(_mm256_extractf128_ps(sa, 1), taps, a + 4, k, n);
    y[3] = finishSum(_mm256_extractf128_ps(sb, 1), taps, b + 4, k, n);
}

__attribute__((target("avx"))) void sumPairFourTimesWide(const float* taps, const float* a, const float* b,
                                                         int32_t n, float y[8])
{
    // sa0: the partial sums at a (low half) and a + 4 (high half), sa1 at
    // a + 8 and a + 12; sb0 and sb1 the same for b.
    __m256 sa0 = _mm256_setzero_ps();
    __m256 sa1 = _mm256_setzero_ps();
    __m256 sb0 = _mm256_setzero_ps();
    __m256 sb1 = _mm256_setzero_ps();
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256 t = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(taps + k));
        sa0 = _mm256_add_ps(sa0, _mm256_mul_ps(t, _mm256_loadu_ps(a + k)));
        sb0 = _mm256_add_ps(sb0, _mm256_mul_ps(t, _mm256_loadu_ps(b + k)));
        sa1 = _mm256_add_ps(sa1, _mm256_mul_ps(t, _mm256_loadu_ps(a + 8 + k)));
        sb1 = _mm256_add_ps(sb1, _mm256_mul_ps(t, _mm256_loadu_ps(b + 8 + k)));
    }
    y[0] = finishSum(_mm256_castps256_ps128(sa0), taps, a, k, n);
    y[1] = finishSum(_mm256_castps256_ps128(sb0), taps, b, k, n);
    y[2] = finishSum(_mm256_extractf128_ps(sa0, 1), taps, a + 4, k, n);
    y[3] = finishSum(_mm256_extractf128_ps(sb0, 1), taps, b + 4, k, n);
    y[4] = finishSum(_mm256_castps256_ps128(sa1), taps, a + 8, k, n);
    y[5] = finishSum(_mm256_castps256_ps128(sb1), taps, b + 8, k, n);
    y[6] = finishSum(_mm256_extractf128_ps(sa1, 1), taps, a + 12, k, n);
    y[7] = finishSum(_mm256_extractf128_ps(sb1, 1), taps, b + 12, k, n);
}

}  // namespace liveLowPass

LiveLoudnessMeter* LiveLoudnessMeter::create()
{
    void* memory = allocAligned64Zeroed(static_cast<int32_t>(sizeof(LiveLoudnessMeter)));
    if (!memory) return nullptr;
    auto* live = ::new (memory) LiveLoudnessMeter();
    // The meter's kernel table starts with resetHistogram's contents; the
    // first rate other than 48 kHz fills it.
    live->meter = LoudnessMeter::createLive(kHalfWidthBase);
    if (!live->meter) {
        destroy(live);
        return nullptr;
    }
    return live;
}

void LiveLoudnessMeter::destroy(LiveLoudnessMeter* live)
{
    if (!live) return;
    LoudnessMeter::destroy(live->meter);
    live->~LiveLoudnessMeter();
    free(live);
}

void LiveLoudnessMeter::designLowPass(int32_t decimation)
{
    step = decimation > 1 ? decimation : 1;
    std::memset(filter, 0, sizeof filter);
    if (step == 1) {
        tapCount = 0;
        return;
    }
    // Kaiser's estimate for the length and the window's shape.
    const double transition = (kStopEdge - kPassEdge) / step;
    const double cutoff = 0.5 * (kPassEdge + kStopEdge) / step;
    int32_t n = static_cast<int32_t>(std::ceil((kStopbandDb - 7.95) / (2.285 * 2.0 * kPi * transition))) + 1;
    n |= 1;
    if (n > kMaxTaps) n = kMaxTaps;
    const double beta = 0.1102 * (kStopbandDb - 8.7);
    const double centre = 0.5 * (n - 1);
    const double norm = besselI0(beta);
    double sum = 0.0;
    double values[kMaxTaps];
    for (int32_t k = 0; k < n; ++k) {
        const double t = k - centre;
        const double ideal = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * kPi * cutoff * t) / (kPi * t);
        const double u = t / centre;
        const double window = besselI0(beta * std::sqrt(std::fmax(0.0, 1.0 - u * u))) / norm;
        values[k] = ideal * window;
        sum += values[k];
    }
    for (int32_t k = 0; k < n; ++k) taps[k] = static_cast<float>(values[k] / sum);
    tapCount = n;
}

bool LiveLoudnessMeter::decimate(int32_t c, float x, float* y)
{
    FilterChannel& f = filter[c];
    f.history[f.position] = x;
    f.history[f.position + kHistory] = x;
    f.position = (f.position + 1) & (kHistory - 1);
    const bool keep = f.phase == 0;
    f.phase = f.phase + 1 >= step ? 0 : f.phase + 1;
    if (!keep) return false;
    // The newest tapCount samples in a row, oldest first.
    *y = liveLowPass::sum(taps, f.history + f.position + kHistory - tapCount, tapCount);
    return true;
}

void LiveLoudnessMeter::feed(float rate, const float* const channels[2], int32_t count, int32_t channelCount)
{
    if (!meter || count <= 0 || channelCount <= 0) return;
    const int32_t c = channelCount < 2 ? channelCount : 2;

    const int32_t whole = wholeRate(rate);
    int32_t r = whole;
    int32_t decimation = 1;
    while (r > kMaxRate) {
        r >>= 1;
        decimation *= 2;
    }
    if (r != inputRate) {
        inputRate = r;
        if (r != 48000) {
            LoudnessMeter::setSampleRate(meter->resampler(0), halfWidthBase, true,
                                         static_cast<float>(r));
            LoudnessMeter::setSampleRate(meter->resampler(1), halfWidthBase, false,
                                         static_cast<float>(r));
        }
    }
    if (whole != filterRate) {
        filterRate = whole;
        designLowPass(decimation);
    }

    LoudnessMeter* m = meter;
    if (r == 48000)
        feedSamples(channels, count, c, [m, c](int32_t i, float x) { m->filterSample48kLive(i, c, x); });
    else if (c == 2) {
        // Channel 0's sample waits for channel 1's (nothing reaches the
        // meter between the two), so that both converters form their
        // outputs in pairs while they are in step.
        float waiting = 0.0f;
        bool held = false;
        feedSamples(channels, count, c, [m, &waiting, &held](int32_t i, float x) {
            if (i == 0) {
                if (held) m->convertLive(0, waiting);
                waiting = x;
                held = true;
            } else if (held) {
                held = false;
                m->convertLivePair(waiting, x);
            } else {
                m->convertLive(1, x);
            }
        });
        if (held) m->convertLive(0, waiting);
    } else
        feedSamples(channels, count, c, [m, c](int32_t i, float x) {
            m->resampler(i)->process(x, [m, i, c](float y) { m->filterSample48kLive(i, c, y); });
        });
    // A whole scan of the histogram takes about a second of audio.
    const int32_t bins = static_cast<int32_t>(
        std::lround(static_cast<double>(count) * 8192.0 / std::max(rate, 1.0f)));
    integratedLufs = m->advanceIntegration(std::max(bins, 1));
    static_assert(LoudnessMeter::kWindowCount == 4);
    for (int32_t w = 0; w < LoudnessMeter::kWindowCount; ++w) windowLevels[w] = m->windowLevel(w);
}

// ---- Level and RMS histories ----

HistoryMarks feedCompositeHistories(MeterSwitches& sw, LevelHistoryFeed* levelHistory, RmsHistory* rmsHistory,
                                    const float* x, const float* r, int32_t count, const float* programme)
{
    HistoryMarks marks;
    const bool rmsOn = sw.rmsHistory;
    const bool levelOn = sw.levelHistory;
    if (!rmsOn) sw.levelHistoryStereo = levelOn;
    const bool stereo = sw.levelHistoryStereo;
    const bool fromOutput = sw.meteringSource != 0 && sw.meteringSourceValue >= 0 && !sw.compositeMetering;

    if (levelOn && levelHistory) {
        if (!stereo) {
            if (programme)
                levelHistory->meterProgrammeShare(x, programme, count);
            else
                levelHistory->meterComposite(x, count);
            marks.levelHistoryDone = true;
        } else if (!fromOutput) {
            levelHistory->meterPairs(x, r, count);
            marks.levelHistoryDone = true;
        }
    }

    if (!rmsOn) {
        if (rmsHistory) rmsHistory->clear();
    } else if (fromOutput) {
        marks.rmsFromOutput = true;
    } else if (rmsHistory) {
        rmsHistory->addSamples(x, count);
    }
    return marks;
}

void feedOutputHistories(const MeterSwitches& sw, const HistoryMarks& marks, LevelHistoryFeed* levelHistory,
                         RmsHistory* rmsHistory, const float* left, const float* right, int32_t count)
{
    if (sw.levelHistory && !marks.levelHistoryDone && levelHistory)
        levelHistory->meterPairs(left, right, count);
    if (marks.rmsFromOutput && rmsHistory) rmsHistory->addSamples(left, count);
}

}  // namespace velorin
