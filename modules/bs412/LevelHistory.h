// The BS.412 level history: the MPX power of the processed output over the
// last 60 seconds and the gain that holds it at the target.
//
// Power is the programme's share of the multiplex: (L + R)/2 squared plus
// half of ((L - R)/2) squared for a metered pair, the square of a sample of
// the multiplex built without pilot and RDS (meterProgrammeShare), or where
// only the whole multiplex is at hand a metered multiplex sample squared
// less the pilot and RDS carriers' power. The target is the
// settings' programme power limit, which the processor derives from BS.412's
// 0 dBr (the power of a sine of 19 kHz deviation, RMS 5869.854 at the
// internal scale, where 32768 is 75 kHz) moved by the target level, less the
// carriers; the levels the limit reads and shows (window levels, the
// 60-second level, the predicted level) are relative to it, 1 at the target.
//
// Two threads share one object without a lock:
//  - the collect step meters every output sample (meterPairs, or
//    meterProgrammeShare / meterComposite for the collected composite
//    signal) and, every 256 samples, ends a slot: the raw and the
//    gain-normalised slot energies go into two 60-second rings and into the
//    running sums of the 60 s ring and of eight windows (60, 30, 15, 7.5,
//    3.75, 1.875, 0.9375, 0.46875 s); each metered block's energy is
//    normalised by the power gain that block was given, and after each
//    block the meter publishes a snapshot of its sums;
//  - the processing lane runs applyPowerLimit once per block: it reads the
//    snapshot the meter published kSnapshotDelay blocks earlier (the rings
//    keep a margin beyond 60 s, so the window of that snapshot is still
//    there), predicts the coming power from its per-block history, scales
//    the block and records the gain it gave.
// Reading the meter a fixed number of blocks back, never "as far as it has
// got", makes the output independent of how far the collect step runs
// behind the lanes: any lane count gives the same samples, run after run.
// The collect step is the only writer of the rings, sums and snapshots; the
// lane asks for a restart of the meter (after a rate change) through a
// flag. Shared values are atomics; a snapshot's block number is written
// last (release) and read first (acquire). All storage is allocated by
// prepare, before either thread runs, for the largest rates the processor
// runs, so neither thread ever frees memory the other may read; a history
// without its rings meters and limits nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "core/ZeroedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BandLimits.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/LevelHistoryFeed.h"
#include "modules/bs412/LevelHistoryRunValues.h"

namespace velorin {

struct LevelHistorySettings;
struct LevelHistoryValues;
struct EmphasisSettings;
class AgcEngine;
class EmphasisFilter;
class FftProcessor;
class StftLimiter;

// The de-basser's blend over the n interleaved pairs of a block: the ratio
// of the limited block to the limited low band (held where the limited low
// band is within +-1) gives the gain g = min(ratio, 1); the block becomes
// ((x - low) g + low)(1 - coupling) + x coupling g, so that coupling 0 turns
// down only what lies above the low band and coupling 1 the whole block.
// Returns the ratio at the block's middle sample (index n).
float blendDeBassed(float* block, const float* low, const float* limitedBlock, const float* limitedLow,
                    int32_t n, float coupling);

class LevelHistory : public DspModule, public LevelHistoryFeed {
public:
    static constexpr int32_t kSlotSamples = 256;
    static constexpr int32_t kWindows = 8;
    // Display history: one slot per 0.25 s of block time over 24 hours.
    static constexpr int32_t kHistorySlots = 345600;
    // Storage bounds: output rates up to 768 kHz in the 60-second rings, and
    // 60 s of blocks at up to 768 kHz with hops of 128 samples or more in the
    // block history. Beyond them the meter or the limit pauses (the gain
    // stays where it is).
    static constexpr int32_t kMaxMeterSlots = 180000;
    static constexpr int32_t kMaxBlockSlots = 360000;
    // Blocks between the meter snapshot a block's power limit reads and the
    // block: more than the lanes that can be in flight (at most seven) plus
    // the block the collect step is metering.
    static constexpr int32_t kSnapshotDelay = 8;
    static constexpr int32_t kSnapshotSlots = 16;
    // Slots the rings keep beyond 60 s: what the meter may end between a
    // snapshot and the block that reads it (seven blocks of up to 2^16
    // frames at four times the block rate need 7,168).
    static constexpr int32_t kRingMargin = 16384;

    explicit LevelHistory(LevelHistorySettings* settings);
    ~LevelHistory() override;
    // Allocates the meter rings, the block history, the display history
    // and builds the limiters, filters and safety compressor (what is
    // missing): false when a part every block needs could not be had (the
    // display history and the safety compressor may be missing: the block
    // goes without them).
    bool prepare(const BlockSpec& spec);

    // Base reset and clearStatistics; full scale 32768, rise state 0, the
    // slot counter and accumulator 0. The display history stays.
    void reset() override;
    // Zeroes the lane's statistics and gains and asks the collect step to
    // restart the 60-second rings and sums at its next slot.
    void clearStatistics();
    void setBlockOrder(int32_t order);

    // ---- Collect step ----
    void meterSample(float left, float right) override;
    void meterPairs(const float* left, const float* right, int32_t count) override;
    void meterComposite(const float* x, int32_t count) override;
    void meterProgrammeShare(const float* x, const float* programme, int32_t count) override;

    // ---- Processing lane ----
    // The block stage (412-1, FC): drive, safety compressor, display
    // history, de-basser, on the emphasis path the de-esser between the
    // chain's emphasis and de-emphasis filters, and the final limiter.
    // The context's block: the block's frames as interleaved pairs, changed
    // in place; its scratch rows: room for a two-channel spectrum; its work
    // record the transforms' work memory.
    void process(const BlockContext& context) noexcept;
    // The power limit (412-2): scales the interleaved pairs of the context's
    // block (2^order frames of the block's FFT order) by the power-limit
    // gain.
    void applyPowerLimit(const BlockContext& context) noexcept;
    // The emphasis path of the next process calls: the chain's mode byte
    // and its emphasis and de-emphasis filters (the path runs only with both).
    void setEmphasisPath(uint8_t stage, EmphasisFilter* emphasis, EmphasisFilter* deEmphasis)
    {
        emphasisStage = stage;
        emphasisFilter_ = emphasis;
        deEmphasisFilter_ = deEmphasis;
    }

    // The values the processor derives at each settings update (the power
    // budget and the output rate), into the history's own copy: each value
    // that changed is published whole, as the lane and the collect step
    // read them while blocks are in flight.
    void setRunValues(const LevelHistoryRunValues& values);
    // The copy as it stands (each value a relaxed read).
    LevelHistoryRunValues runValues() const;

    // ---- Read-outs (meters, displays, tests) ----
    float powerGain() const { return powerGain_.load(std::memory_order_relaxed); }
    float outputLevel60() const { return outputLevel60_; }
    // Relaxed values: the processor's meters read them while the lane runs.
    float windowLevel(int32_t k) const { return windowLevel_[k]; }
    float weightedWindowLevel(int32_t k) const { return weightedWindowLevel_[k]; }
    float weightedPeak() const { return weightedPeak_; }
    float weightedPeakOut() const { return weightedPeakOut_; }
    float predictedLevel() const { return predictedLevel_; }
    float volumeState() const { return volumeState_; }
    float limitGain() const { return limitGain_; }
    int32_t meterSlots() const { return meterSlots_.load(std::memory_order_relaxed); }
    // Slots ended since the meter's last restart.
    int64_t meterSlotCount() const { return slotCount_.load(std::memory_order_relaxed); }
    int64_t meterSumRaw() const { return meterSumRaw_.load(std::memory_order_relaxed); }
    int64_t windowSum(int32_t k) const { return windowSum_[k].load(std::memory_order_relaxed); }
    int32_t blockSlots() const { return blockSlots_; }

    const LevelHistorySettings* settings() const { return settings_; }

    // ---- Display history (one slot per 0.25 s of block time) ----
    enum DisplayArray {
        HistVolume,
        HistLevel60,
        HistPowerGain,
        HistLimiterLow,
        HistLimiterHigh,
        HistHfRatioLow,
        HistHfRatioHigh,
        HistLfRatioLow,
        HistLfRatioHigh,
        kDisplayArrays
    };
    bool historyReady() const { return historyReady_.load(std::memory_order_acquire); }
    // For a run without viewers, before its first block: the display
    // history is never started (historyReady stays false), so its traces
    // keep their untouched pages. The meters and the audio are the same.
    void leaveDisplayHistoryOut() { displayWanted_.store(false, std::memory_order_relaxed); }
    // Acquire: the slots before the position were written before it.
    int32_t historyPos() const { return historyPos_.load(std::memory_order_acquire); }
    int32_t historyWraps() const { return historyWraps_; }
    const float* displayArray(DisplayArray a) const { return display_[a].data(); }
    float histPeak(int32_t slot) const { return histPeak_[slot].load(std::memory_order_relaxed); }

    // The six limiters A to F: the final limiter, the emphasis path's
    // pre-limiter, the high-frequency detectors on the plain and the
    // emphasised signal, the low-frequency detectors on the full and the
    // weighted signal.
    StftLimiter& limiter(int32_t i) { return *limiters_[i]; }
    AgcEngine* safetyCompressor() { return safetyCompressor_.get(); }

private:
    // The meter's sums after one metered block (collect step), and the gain
    // the lane gave one block.
    struct MeterSnapshot {
        std::atomic<int64_t> block{-1};
        std::atomic<int64_t> epoch{0};
        std::atomic<int32_t> slots{-1};
        std::atomic<int64_t> slotCount{0};
        std::atomic<int64_t> sumRaw{0};
        std::atomic<int64_t> windowSum[kWindows] = {};
        std::atomic<float> energy{0.0f};
    };
    struct GainRecord {
        std::atomic<int64_t> block{-1};
        std::atomic<float> gain{1.0f};
    };
    // The meter state one block's power limit works from.
    struct MeterView {
        int32_t slots = -1;
        int64_t slotCount = 0;
        int64_t sumRaw = 0;
        int64_t windowSum[kWindows] = {};
        float energy = 0.0f;
    };

    // The output rate the processor handed last (0 without settings).
    float outputRate() const;
    // The power limit's reference the processor handed last: the programme
    // RMS at the target, at least 1 (1 without settings).
    float powerReference() const;
    // The collect step's loop: the power of each sample from samplePowers
    // (from, n, powers, peak: the powers of samples from .. from + n - 1,
    // at most a slot's length, raising the peak), slots ended every 256
    // samples.
    template <class SamplePowers>
    void meter(int32_t count, SamplePowers samplePowers);
    // Ends one 256-sample slot of energy e (collect step).
    void endSlot(double e);
    // Adds the energy metered by one call to the lane's hand-over and
    // publishes the meter's sums as the snapshot of this block.
    void handOver(double energy);
    // The lane's view of the meter for its block number `block`.
    MeterView viewFor(int64_t block);
    void limitBlock(const BlockInfo& info, float* block, const MeterView& view);
    // The steps of limitBlock, in their order, on what one block shares.
    struct LimitPass;
    // The block rate and order, a restart of the statistics on a rate
    // change, and the blocks in 60 s (false: the block is not limited).
    bool startLimit(LimitPass& p, const BlockInfo& info);
    // The window levels, the 60-second level and the weighted peak.
    void windowLevels(LimitPass& p, const MeterView& view);
    // The prediction's energies, targets and speeds from the block's energy.
    void predictionInputs(LimitPass& p) const;
    // The walk over the block history (stepWalked_, stepScale_): its steps.
    int32_t walkHistory(const LimitPass& p);
    // The ten passes with rising targets: the limit gain P and the last
    // pass's bound Q.
    void passGains(LimitPass& p, int32_t steps);
    // The root of what the current window still allows the block.
    static float windowHeadroom(const LimitPass& p);
    // The rise factor from the distance d below the target, the predicted
    // level and the headroom stage (which moves the drop state); the excess
    // over the target where the prediction is above it.
    float riseFactor(const LimitPass& p, float d, const MeterView& view, float& excess);
    // The block's gain under the ceiling; the shaped gain, rise state and
    // drop mix for the next block.
    float shapeGain(const LimitPass& p, float ceiling, float Y, float excess);
    void predictLevel(float r, const float* windowWeight, const MeterView& view);
    // The ring entry of an absolute slot number in a ring for m slots.
    static int32_t ringIndex(int64_t slot, int32_t m);
    // The call's peak into the display history's current slot.
    void notePeak();
    void allocateDisplayHistory();
    // The meter rings, the block history and the walk's steps are there.
    bool storageReady() const;
    bool displayHistoryAllocated() const;
    void startDisplayHistory();

    // The steps of process, in their order, on what one block shares.
    struct BlockPass;
    // The block rate, the block order and the filters' rates.
    void setGeometry(const BlockPass& p);
    // The rise and drop speeds and peak removal every limiter takes first.
    void setLimiterSpeeds(BlockPass& p);
    // The volume as the drop shape bends it, less a little while the
    // 60-second level is above 0.95.
    float shapedVolume(const LevelHistoryValues& s) const;
    // The safety compressor on the block scaled down by c (and back).
    void compressSafely(const BlockPass& p, float c);
    // The display history's slot for this block: volume v, power gain and
    // the final limiter's gain; a new slot every 0.25 s of block time.
    void recordDisplayHistory(const BlockPass& p, float v, float gain);
    // Widens a display slot's low and high traces to take in the value.
    void noteRange(DisplayArray low, DisplayArray high, int32_t pos, float value);
    // The final limiter's threshold from v and the low-frequency detectors'.
    void setThresholds(BlockPass& p, float v);
    // The de-basser: the block blended against its limited low band; the
    // ratio at the middle, squared, scales the final limiter's level.
    void deBass(BlockPass& p);
    // The block weighted as loudness is heard, into W (false: not done).
    bool weightedLowBand(const BlockPass& p, float* W);
    void finalLimit(const BlockPass& p);
    // Pre-limiter, de-esser, final limiter and de-emphasis.
    void emphasisPath(const BlockPass& p);
    void preLimit(const BlockPass& p, float* R);
    void deEss(const BlockPass& p, const float* R);
    // One emphasis filter over a block of pairs (source may be destination).
    static void filterPair(EmphasisFilter& filter, const BlockPass& p, const float* source,
                           float* destination);

    LevelHistorySettings* settings_;
    LevelHistoryRunValues run_;  // setRunValues
    // The emphasis path (setEmphasisPath).
    uint8_t emphasisStage = 0;
    EmphasisFilter* emphasisFilter_ = nullptr;
    EmphasisFilter* deEmphasisFilter_ = nullptr;

    // Collect step's own state.
    int32_t slotSampleCount_ = 0;
    double slotEnergy_ = 0.0;
    float peakPending_ = 0.0f;
    int64_t meteredBlocks_ = 0;
    float meterGain_ = 1.0f;  // the power gain of the block being metered
    bool restartPending_ = false;

    // Shared between the collect step and the lane.
    ZeroedArray<std::atomic<int64_t>> meterRingRaw_;  // kMaxMeterSlots + kRingMargin
    ZeroedArray<std::atomic<int64_t>> meterRingNorm_;
    std::atomic<int32_t> meterSlots_{-1};
    std::atomic<int64_t> slotCount_{0};
    std::atomic<int64_t> meterEpoch_{0};
    std::atomic<int64_t> meterSumRaw_{0};
    std::atomic<int64_t> windowSum_[kWindows] = {};
    std::atomic<float> blockEnergy_{0.0f};
    std::atomic<float> powerGain_{1.0f};
    // The block from whose metering on the collect step restarts the rings
    // (-1: none asked).
    std::atomic<int64_t> restartFromBlock_{-1};
    MeterSnapshot snapshots_[kSnapshotSlots];
    GainRecord givenGains_[kSnapshotSlots];

    // Lane state.
    int64_t limitedBlocks_ = 0;
    int64_t blockInHand_ = -1;    // the block applyPowerLimit works on
    int64_t statsFromBlock_ = 0;  // the first block of the current statistics
    float outputLevel60_ = 0.0f;
    RelaxedValue<float> windowLevel_[kWindows] = {};
    RelaxedValue<float> weightedWindowLevel_[kWindows] = {};  // times the window's weight
    RelaxedValue<float> weightedPeak_ = 0.0f;
    RelaxedValue<float> weightedPeakOut_ = 0.0f;
    RelaxedValue<float> predictedLevel_ = 0.0f;
    ZeroedArray<float> blockHistory_;  // kMaxBlockSlots
    // The walk over the block history: energy walked before each step and
    // the step's scale (per block; as large as the history).
    std::unique_ptr<double[]> stepWalked_;
    std::unique_ptr<double[]> stepScale_;
    int32_t blockSlots_ = -1;
    int32_t blockWrite_ = 0;
    float volumeState_ = 1.0f;
    float statsRate_ = -1.0f;
    float statsBlockRate_ = -1.0f;
    float blockRate_ = -1.0f;
    float limitGain_ = 1.0f;
    float dropState_ = 1.0f;
    float shapedGain_ = 1.0f;
    float riseState_ = 0.0f;
    int32_t moduleOrder_ = -1;

    // Display history, allocated by prepare, filled by the first block.
    // On zeroed storage: the traces that start at 0 need no fill, and the
    // slots a run does not reach cost no page.
    ZeroedArray<float> display_[kDisplayArrays];  // kHistorySlots each
    ZeroedArray<std::atomic<float>> histPeak_;  // kHistorySlots
    std::atomic<int32_t> historyPos_{0};
    std::atomic<bool> historyReady_{false};
    std::atomic<bool> displayWanted_{true};
    float historyClock_ = 0.0f;
    int32_t historyWraps_ = 0;

    // Owned processing objects.
    AlignedPtr<StftLimiter> limiters_[6];
    BandLimits bandLimits_;
    AlignedPtr<FftProcessor> bandFilter_;
    AlignedPtr<EmphasisSettings> weightingSettings_;
    AlignedPtr<EmphasisFilter> weightingFilter_;
    AlignedPtr<AgcEngine> safetyCompressor_;
};

}  // namespace velorin
