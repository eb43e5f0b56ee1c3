// The long-term meters that the collect step feeds from a collected block:
// the framework's live loudness meter, the chain's level history and the
// processor's RMS history.
#pragma once

#include <atomic>
#include <cstdint>

#include <xmmintrin.h>

#include "core/RelaxedValue.h"
#include "platform/VectorForms.h"

namespace velorin {

class LevelHistoryFeed;
class LoudnessMeter;
class RmsHistory;
struct MeterSwitches;

// The framework's live loudness meter: a loudness meter fed at 48 kHz,
// whose two rate converters bring the composite view there. Composite rates
// above 64 kHz are halved until they are not (the kept rate r, the step the
// factor); before every step-th sample is kept, a low-pass (Kaiser-windowed
// sinc) removes what would fold into 0 .. r / 2: it passes 0 .. 0.4 r and
// stops from 0.5 r on by at least 90 dB, so the 38 kHz and 57 kHz
// subcarriers of a multiplex signal do not enter the measurement. The kept
// samples go to the meter directly when r is 48,000, else through the
// converters.
struct LiveLoudnessMeter {
    static constexpr int32_t kMaxRate = 64000;
    static constexpr int32_t kHalfWidthBase = 4;
    static constexpr int32_t kMaxTaps = 1023;
    static constexpr int32_t kHistory = 1024;  // power of two, >= kMaxTaps
    static constexpr double kPassEdge = 0.4;   // of the kept rate
    static constexpr double kStopEdge = 0.5;
    static constexpr double kStopbandDb = 90.0;

    struct FilterChannel {
        float history[2 * kHistory];  // each sample twice, kHistory apart
        int32_t position;             // where the next sample goes
        int32_t phase;                // samples since the last kept one
    };

    // Null (after the allocation message) when memory runs out.
    static LiveLoudnessMeter* create();
    static void destroy(LiveLoudnessMeter* meter);

    // One block of the view: count frames of channelCount (1 or 2) channels
    // at the given rate.
    void feed(float rate, const float* const channels[2], int32_t count, int32_t channelCount);
    // The low-pass ahead of a decimation by step (none for step 1); clears
    // the filter histories.
    void designLowPass(int32_t step);

    // What the meters show, published after every block: the integrated
    // loudness in LUFS (-inf before a block passed the gate) and the four
    // window levels of the meter (linear; 20 log10 gives LUFS, 0 while
    // empty). Written by the collect thread, read by the meter hops.
    RelaxedValue<float> integratedLufs{-1e30f};
    RelaxedValue<float> windowLevels[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    LoudnessMeter* meter = nullptr;  // owned
    int32_t inputRate = -1;          // the kept rate r of the last block
    int32_t halfWidthBase = kHalfWidthBase;
    int32_t filterRate = -1;  // the composite rate the low-pass was made for
    int32_t step = 1;
    int32_t tapCount = 0;
    float taps[kMaxTaps];
    FilterChannel filter[2];

    // What feed passes on: the block's count frames of c channels through
    // the low-pass (when step > 1), the kept samples into sink(channel,
    // sample) in the order of the frames, channel 0 first.
    template <class Sink>
    void feedSamples(const float* const channels[2], int32_t count, int32_t c, Sink&& sink);

    // Whether two channels in step at a step of 4 take two or four kept
    // samples of each a pass in 256-bit registers where the processor has
    // them (the same sums; off holds them to the 128-bit pass, for the tests).
    static inline std::atomic<bool> pairedWideSums{true};

private:
    // Pushes x into channel c's low-pass; true with the filtered sample in
    // *y when x is a kept one.
    bool decimate(int32_t c, float x, float* y);
};

namespace liveLowPass {

// The low-pass's sum over n taps and the n samples h (oldest first): four
// partial sums s0 .. s3 over the groups of four (sj takes tap 4 g + j, one
// lane each), the taps beyond the last group added to s0 in turn, then
// (s0 + s1) + (s2 + s3).
inline __m128 partials(const float* taps, const float* h, int32_t n)
{
    __m128 s = _mm_setzero_ps();
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(taps + k), _mm_loadu_ps(h + k)));
    for (; k < n; ++k) s = _mm_add_ss(s, _mm_mul_ss(_mm_load_ss(taps + k), _mm_load_ss(h + k)));
    return s;
}

inline float sum(const float* taps, const float* h, int32_t n)
{
    const __m128 s = partials(taps, h, n);
    const __m128 s01 = _mm_add_ss(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m128 s23 = _mm_add_ss(_mm_movehl_ps(s, s), _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3)));
    return _mm_cvtss_f32(_mm_add_ss(s01, s23));
}

// The same sums of two channels' samples a and b side by side: each
// channel's partial sums in a register of their own, each tap loaded once.
inline void sumPair(const float* taps, const float* a, const float* b, int32_t n, float* ya, float* yb)
{
    __m128 sa = _mm_setzero_ps();
    __m128 sb = _mm_setzero_ps();
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m128 t0 = _mm_loadu_ps(taps + k);
        const __m128 t1 = _mm_loadu_ps(taps + k + 4);
        sa = _mm_add_ps(sa, _mm_mul_ps(t0, _mm_loadu_ps(a + k)));
        sb = _mm_add_ps(sb, _mm_mul_ps(t0, _mm_loadu_ps(b + k)));
        sa = _mm_add_ps(sa, _mm_mul_ps(t1, _mm_loadu_ps(a + k + 4)));
        sb = _mm_add_ps(sb, _mm_mul_ps(t1, _mm_loadu_ps(b + k + 4)));
    }
    if (k + 4 <= n) {
        const __m128 t = _mm_loadu_ps(taps + k);
        sa = _mm_add_ps(sa, _mm_mul_ps(t, _mm_loadu_ps(a + k)));
        sb = _mm_add_ps(sb, _mm_mul_ps(t, _mm_loadu_ps(b + k)));
        k += 4;
    }
    for (; k < n; ++k) {
        const __m128 t = _mm_load_ss(taps + k);
        sa = _mm_add_ss(sa, _mm_mul_ss(t, _mm_load_ss(a + k)));
        sb = _mm_add_ss(sb, _mm_mul_ss(t, _mm_load_ss(b + k)));
    }
    // lo: s0 and s1 of a and b, hi: s2 and s3; lanes 0 and 1 of the sum.
    const __m128 lo = _mm_unpacklo_ps(sa, sb);
    const __m128 hi = _mm_unpackhi_ps(sa, sb);
    const __m128 s01 = _mm_add_ps(lo, _mm_movehl_ps(lo, lo));
    const __m128 s23 = _mm_add_ps(hi, _mm_movehl_ps(hi, hi));
    const __m128 y = _mm_add_ps(s01, s23);
    *ya = _mm_cvtss_f32(y);
    *yb = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
}

// At a step of 4, two kept samples of each channel are four history
// positions apart: y[0] and y[1] are sumPair's of a and b, y[2] and y[3]
// sumPair's of a + 4 and b + 4, each lane of a sum the same products added
// in the same order (256-bit registers: the processor must have AVX).
void sumPairTwiceWide(const float* taps, const float* a, const float* b, int32_t n, float y[4]);
// Four kept samples of each channel (at a, a + 4, a + 8 and a + 12; b the
// same): y[2q] and y[2q + 1] are sumPair's of a + 4q and b + 4q. Four add
// chains in place of two; each lane's products added in the same order.
void sumPairFourTimesWide(const float* taps, const float* a, const float* b, int32_t n, float y[8]);

}  // namespace liveLowPass

template <class Sink>
inline void LiveLoudnessMeter::feedSamples(const float* const channels[2], int32_t count, int32_t c,
                                           Sink&& sink)
{
    if (step == 1) {
        for (int32_t j = 0; j < count; ++j)
            for (int32_t i = 0; i < c; ++i) sink(i, channels[i][j]);
        return;
    }
    if (c < 2 || filter[0].position != filter[1].position || filter[0].phase != filter[1].phase) {
        for (int32_t j = 0; j < count; ++j) {
            for (int32_t i = 0; i < c; ++i) {
                float y;
                if (decimate(i, channels[i][j], &y)) sink(i, y);
            }
        }
        return;
    }
    // Both channels in step: their sums side by side.
    float* const h0 = filter[0].history;
    float* const h1 = filter[1].history;
    const float* const x0 = channels[0];
    const float* const x1 = channels[1];
    const int32_t n = tapCount;
    int32_t position = filter[0].position;
    int32_t phase = filter[0].phase;
    const bool twice = step == 4 && pairedWideSums.load(std::memory_order_relaxed) &&
                       wideRegistersAvailable();
    for (int32_t j = 0; j < count; ++j) {
        h0[position] = x0[j];
        h0[position + kHistory] = x0[j];
        h1[position] = x1[j];
        h1[position + kHistory] = x1[j];
        position = (position + 1) & (kHistory - 1);
        const bool keep = phase == 0;
        phase = phase + 1 >= step ? 0 : phase + 1;
        if (!keep) continue;
        const int32_t first = position + kHistory - n;
        // The next kept samples are the fourth, eighth and twelfth after
        // this one: when the block holds them and their windows follow this
        // one's without the wrap, those samples go in first and the sums of
        // the four kept samples (of two, where the block holds only the
        // fourth) are taken in one pass (the phase is 1 again after them).
        const int32_t ahead = !twice                                       ? 0
                              : j + 12 < count && position + 12 < kHistory ? 12
                              : j + 4 < count && position + 4 < kHistory   ? 4
                                                                           : 0;
        if (ahead > 0) {
            for (int32_t q = 1; q <= ahead; ++q) {
                h0[position] = x0[j + q];
                h0[position + kHistory] = x0[j + q];
                h1[position] = x1[j + q];
                h1[position + kHistory] = x1[j + q];
                ++position;
            }
            position &= kHistory - 1;
            float y[8];
            if (ahead == 12)
                liveLowPass::sumPairFourTimesWide(taps, h0 + first, h1 + first, n, y);
            else
                liveLowPass::sumPairTwiceWide(taps, h0 + first, h1 + first, n, y);
            for (int32_t q = 0; q < 2 * (ahead / 4 + 1); q += 2) {
                sink(0, y[q]);
                sink(1, y[q + 1]);
            }
            j += ahead;
            continue;
        }
        float y0;
        float y1;
        liveLowPass::sumPair(taps, h0 + first, h1 + first, n, &y0, &y1);
        sink(0, y0);
        sink(1, y1);
    }
    filter[0].position = filter[1].position = position;
    filter[0].phase = filter[1].phase = phase;
}

// What the composite part's history decisions leave for the input part.
struct HistoryMarks {
    bool levelHistoryDone = false;  // the composite part fed the level history
    bool rmsFromOutput = false;     // the RMS history takes the output view
};

// The level and RMS history decisions of the composite part over count
// samples of the composite view (x channel 0, r the last metered channel).
// programme, when not null, is the multiplex of x without pilot and RDS:
// the single-channel level history meters it in place of x.
// Writes switches.levelHistoryStereo while the RMS history is off.
HistoryMarks feedCompositeHistories(MeterSwitches& switches, LevelHistoryFeed* levelHistory,
                                    RmsHistory* rmsHistory, const float* x, const float* r, int32_t count,
                                    const float* programme = nullptr);
// The output-view feeds of the input part (left channel 0, right the last
// metered channel).
void feedOutputHistories(const MeterSwitches& switches, const HistoryMarks& marks,
                         LevelHistoryFeed* levelHistory, RmsHistory* rmsHistory, const float* left,
                         const float* right, int32_t count);

}  // namespace velorin
