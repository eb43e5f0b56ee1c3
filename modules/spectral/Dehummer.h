// The dehummer: learns constant disturbances (mains hum, a steady tone or
// hiss) as order statistics over a history of magnitude spectra and
// subtracts them bin by bin from every block.
//
// Training ("collect") stores one magnitude spectrum per block in a history
// slot and stops by itself after 2,047 slots; the analysis then keeps, per
// channel and bin, the minimum at a chosen rank, a trimmed mean and a
// trimmed standard deviation in the dehummer's own record (training data a
// settings load stores in the block is taken from there), and filtering
// subtracts them while the processing format matches the one they were
// learned with. The dehummer only reads its settings block: what it
// answers (data ready, format valid, training ended, the requests taken)
// it publishes in its status, which the repair section's walk carries in. Continuous learning keeps a
// sliding history of a fraction of a second and re-learns on every block.
// The spectra before and after filtering go to the dehummer's own spectrum
// history ring for the display.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/spectral/DehummerSettings.h"

namespace velorin {

struct AnalysisTableSpec;
struct FftWorkMemory;
class SpectrumHistoryRing;

class Dehummer : public DspModule {
public:
    static constexpr int32_t kSlots = 2048;
    static constexpr int32_t kSlotFloats = 2144;  // bins 0 .. 2,048 of a 4,096-point block and room
    static constexpr int32_t kMaxLength = 4096;
    static constexpr int32_t kTrainingSlots = 2047;

    // sharedFlag: the dehummer of the second instance record, without a ring
    // of its own. collectDisabled: it never trains.
    Dehummer(DehummerSettings* settings, bool sharedFlag, uint8_t collectDisabled);
    // Allocates the history (kSlots slots of both channels, about 35 MB on
    // lazily zeroed storage: only the slots training or learning writes
    // cost memory) and the own ring of a dehummer that is not the shared
    // one ("Memory allocation of size %d failed." and no ring when it
    // cannot be; the dehummer runs without its display history). False:
    // the history could not be had.
    bool prepare(const BlockSpec& spec);
    // Frees the history and the own ring.
    ~Dehummer() override;
    Dehummer(const Dehummer&) = delete;
    Dehummer& operator=(const Dehummer&) = delete;

    // Counters cleared, nothing analysed, no data ready; a clear request
    // pending in the block counts as taken.
    void reset() override;

    // One block, filtered in place (an unprepared dehummer passes it).
    // info: length L = 2^order (at most 4,096), overlap, order, rate and
    // hop; work: the FFT work record.
    // scratch: L + 2 floats. block: planar, 4,224 floats apart; channels 1
    // or 2. traversal: 0 ascending, 1 descending channel order for the
    // first per-channel loop (each later loop but the filter's takes the
    // other); not changed.
    void process(const BlockContext& context) noexcept;

    // The dehummer's own spectrum history ring (null in the shared one).
    const SpectrumHistoryRing* historyRing() const { return ring; }
    // What it answers the page (read with readField from another thread).
    const DehummerStatus& status() const { return shown; }
    // Its learned data: the format header, valid, and the arrays (the
    // lane's own; a settings load is taken from the block's instance
    // record).
    const DehummerInstanceRecord& learnedRecord() const { return learned; }

private:
    friend struct ModuleStateAccess<Dehummer>;

    int32_t filledCount = 0;
    int32_t writePos = 0;
    int32_t lastAnalysedPos = -1;
    int32_t instanceIndex = 0;
    uint8_t collectDisabled = 0;
    // Slot s of channel c: kSlotFloats floats at (2 s + c) kSlotFloats.
    float* history = nullptr;
    uint8_t slotFilled[kSlots] = {};
    float sortValues[kSlots] = {};
    float sortScratch[kSlots] = {};
    int32_t currentFormat[4] = {};  // length, overlap, channels, rounded rate
    // A channel's spectrum as the history took it this block; the filter
    // works on it instead of transforming the same block again.
    uint8_t spectrumKept[2] = {};
    alignas(64) float keptSpectrum[2][kMaxLength + 64] = {};
    // A channel's magnitudes before and after the filter (bins 0 .. L/2 - 1)
    // for the display frames.
    alignas(64) float magnitudeBefore[kMaxLength / 2 + 4] = {};
    alignas(64) float magnitudeAfter[kMaxLength / 2 + 4] = {};
    int32_t capacity = 0;
    DehummerSettings* settings = nullptr;
    // The parameters as this block takes them (copied once per block).
    DehummerParameters taken;
    // What it learned and its answers, its own.
    DehummerInstanceRecord learned = {};
    uint8_t dataReady = 0;
    uint8_t trainingEnded = 0;
    uint8_t clearTaken = 0;
    uint8_t loadTaken = 0;
    DehummerStatus shown;
    SpectrumHistoryRing* ring = nullptr;
    // Where the history comes from (64-byte aligned and zeroed, freed with
    // freeAligned; null when memory runs out).
    void* (*allocateHistory)(int32_t bytes) = allocAligned64Zeroed;

    float* historySlot(int32_t slot, int32_t channel) const
    {
        return history + (2 * static_cast<size_t>(slot) + static_cast<size_t>(channel)) * kSlotFloats;
    }
    void collect(const float* channels, int32_t channelCount, uint8_t& order, int32_t fftOrder);
    // format: length, overlap, channel count and rounded rate of the block.
    void analyse(const int32_t format[4], uint8_t& order);
    void filter(float* channels, float* spectrum, int32_t channelCount, uint8_t order, int32_t fftOrder);
    void publishStatus();
};

// The dehummer's status line of the repair page.
const char* dehummerStatus(const DehummerSettings& settings);

}  // namespace velorin
