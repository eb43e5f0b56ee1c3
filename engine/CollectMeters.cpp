// The collect step's long-term meters: live loudness of the composite view,
// the level history and the RMS history, fed from the views that the display
// feeds copy into the collect scratch.
#include "engine/CollectMeters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
    else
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
