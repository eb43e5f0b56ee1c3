// The long-term meters that the collect step feeds from a collected block:
// the framework's live loudness meter, the chain's level history and the
// processor's RMS history.
#pragma once

#include <cstdint>

#include "core/RelaxedValue.h"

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

private:
    // Pushes x into channel c's low-pass; true with the filtered sample in
    // *y when x is a kept one.
    bool decimate(int32_t c, float x, float* y);
};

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
