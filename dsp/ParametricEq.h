// Parametric equaliser: thirteen bands summed on a 256-point logarithmic grid
// (10 Hz to 24 kHz), then resampled onto the bins of any FFT with a slope
// limit. One equaliser serves many users; each user owns a slot, and the
// equaliser remembers per slot for which FFT size, sample rate and settings
// state that user's bin curve was made, so repeated calls do no work. A user
// may keep that record in its own storage instead of a slot.
//
// Hand-over between threads: an equaliser in a settings record is written by
// the walkers (a stored curve, a lower limit) and by a lane (its band curve)
// while lanes resample it. Its curve state (points, change counter, carried
// value and flag, point count, lower limit, output mode) is kept twice: the
// live fields and a spare. A writer first moves the readers to the spare
// (odd sequence), writes the live fields, moves them back (even sequence),
// then brings the spare up to date; a reader copies the side the sequence
// names and keeps the copy only when the sequence did not move meanwhile. So
// a reader never waits for a writer that stalls, and never takes a torn
// curve. Writers take turns through a flag: the walkers wait for it, a lane
// only tries it.
#pragma once

#include <cstdint>

#include "core/RelaxedValue.h"

namespace velorin {

template <class Module>
struct ModuleStateAccess;

constexpr int kPeqBands = 13;
constexpr int kPeqPoints = 256;
constexpr int kPeqSlots = 205;
constexpr int kPeqBandValues = 3 * kPeqBands + 1;  // gains, frequencies, qs, extra shelf factor

// Band settings. Bands 0..9 peak, band 10 is a low shelf, band 11 a high
// shelf, band 12 a second low shelf that only the resonant shape applies.
struct PeqBandSettings {
    int32_t enabled = 0;         // 0: the curve is not recomputed
    uint8_t shape = 0;           // 0: resonant shapes by Q; else raised-cosine shapes
    float gain[kPeqBands] = {};  // dB
    // Hz and Q: 10 Hz and 1 for the peaks; the shelves (bands 10 and 11)
    // start at 16 Hz and 16 kHz with Q 0.5; band 12, the slope, at 10 Hz and
    // its smallest steepness, 3 dB/oct.
    float frequency[kPeqBands] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 16, 16000, 10};
    float q[kPeqBands] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5f, 0.5f, 3};
    float extraShelfFactor = 6.0f;  // band 12's Q times 6

    // Back to the values above.
    void reset() { *this = PeqBandSettings(); }
};

class ParametricEq {
public:
    // The curve state a resampling reads, as one consistent copy.
    struct CurveState {
        float curve[kPeqPoints] = {};
        int32_t changeCounter = 0;
        int32_t carriedValue = 9;
        uint8_t carriedFlag = 0;
        int32_t pointCount = kPeqPoints;
        float lowerLimitDb = 0.0f;
        int32_t outputMode = -2;
    };

    struct SlotKey {
        int32_t fftSize = -1;
        float sampleRate = -1.0f;
        int32_t changeCounter = -1;
        const ParametricEq* owner = nullptr;
        int32_t generation = 0;
    };

    ParametricEq() = default;
    // A copy that used its own band settings uses its own copy of them.
    ParametricEq(const ParametricEq& other) { *this = other; }
    ParametricEq& operator=(const ParametricEq& other);

    // Back to the constructed state.
    void reset() { *this = ParametricEq(); }
    // Copies curve, change counter, carried value and flag, point count,
    // lower limit, output mode and settings pointer; caches and slots stay.
    // The curve state is published (see above), so lanes may be reading
    // this equaliser meanwhile; `other` is read as one consistent copy.
    void copyFrom(const ParametricEq& other);
    // copyFrom without the settings pointer: a curve stored into a settings
    // record whose band settings stay its own.
    void storeCurveFrom(const ParametricEq& other);
    // False when the value equals the stored limit or is not a number.
    // Published with the change counter.
    bool setLowerLimitDb(float db);

    // A consistent copy of the curve state (the points up to 256 whatever
    // the point count); false when writers kept moving it over a few tries.
    bool readCurveState(CurveState& out) const;

    // Bin curve of N/2+1 dB values for the slot; false when nothing was done.
    bool computeCurve(int32_t fftSize, float* output, int32_t slot, bool force, float sampleRate);
    // As computeCurve, for a user that keeps the record of its bin curve
    // itself (a module's own storage): the equaliser's slots stay as they are.
    bool computeCurve(int32_t fftSize, float* output, SlotKey& key, bool force, float sampleRate);
    // As computeCurve; with floor set the slope limit is replaced by raising
    // every bin to at least the lower limit.
    bool computeCurveFloored(int32_t fftSize, float* output, bool floor, int32_t slot, bool force,
                             float sampleRate);
    // computeCurve with N = 16,384, slot 113 and no force.
    bool computeCurve16k(float* output, float sampleRate);

    // True when the next compute call would find the settings changed.
    bool settingsChanged() const;

    // Grid position of a frequency: 32.89125 * ln(f / 10), at most 254.99.
    static float gridPosition(float frequency, int32_t pointCount);

    // ---- The curve state as it stands (each field a single relaxed read;
    // readCurveState gives a consistent copy of them) ----
    using Curve = float[kPeqPoints];
    // The summed band response in dB, point by point; a reader on another
    // thread takes each point with readField.
    const Curve& curve() const { return curve_; }
    int32_t changeCounter() const { return readField(changeCounter_); }
    int32_t generation() const { return generation_; }
    int32_t carriedValue() const { return readField(carriedValue_); }
    uint8_t carriedFlag() const { return readField(carriedFlag_); }
    int32_t pointCount() const { return readField(pointCount_); }
    float lowerLimitDb() const { return readField(lowerLimitDb_); }
    // -1 minimum, 1 maximum, other: average.
    int32_t outputMode() const { return readField(outputMode_); }
    // The inputs the slot's bin curve was last made for.
    const SlotKey& slotKey(int32_t slot) const { return slots_[slot]; }

    // ---- The band settings the curve follows: the equaliser's own, or
    // those of the record copyFrom took them from ----
    PeqBandSettings* bandSettings() { return settings_; }
    const PeqBandSettings* bandSettings() const { return settings_; }
    // copyFrom for a copy that may outlive `other`: when other follows its
    // own band settings, this equaliser takes a copy of them as its own.
    void copyWithBandSettings(const ParametricEq& other);

    // ---- Direct edits, outside the hand-over above: for a value copy or
    // a settings record being set to its defaults ----
    // Point i of the curve; the change counter stays.
    void setCurvePoint(int32_t index, float db) { curve_[index] = db; }
    // Point i of the curve, and the change counter moved so that every user
    // recomputes its bin curve.
    void editCurvePoint(int32_t index, float db)
    {
        curve_[index] = db;
        ++changeCounter_;
    }
    // The curve cleared over its point count, and the change counter moved.
    void restartCurve();
    void setCarriedValue(int32_t value) { carriedValue_ = value; }
    void setPointCount(int32_t count) { pointCount_ = count; }
    void setOutputMode(int32_t mode) { outputMode_ = mode; }

private:
    friend struct ModuleStateAccess<ParametricEq>;

    bool compute(int32_t fftSize, float* output, SlotKey& key, bool force, float sampleRate, bool floored,
                 bool floor);
    // The slot's record, or null (and a log line) for a slot out of range.
    SlotKey* slotOf(int32_t slot);
    // The values the assignment takes over.
    void copyCurveState(const ParametricEq& other);
    void computeBandCurve(float* sum) const;
    // The band settings as the caches' state, with the counter they match.
    void commitBandSettings(int32_t counter);
    static void resample(const CurveState& state, int32_t fftSize, float* output, float sampleRate,
                         bool floored, bool floor);

    // Writer turns: a lane tries once, the walkers wait.
    bool tryTakeWriterTurn();
    void takeWriterTurn();
    void endWriterTurn();
    // Writes the state to both sides, the readers kept off the side being
    // written; the caller holds the writer turn. points: how many curve
    // points are written.
    void publishCurveState(const CurveState& state, int32_t points);
    // The live side as a state (the writer's own view).
    void takeOwnState(CurveState& out) const;

    float curve_[kPeqPoints] = {};  // summed band response in dB
    int32_t changeCounter_ = 0;
    int32_t generation_ = 0;
    int32_t carriedValue_ = 9;
    uint8_t carriedFlag_ = 0;
    int32_t pointCount_ = kPeqPoints;
    float lowerLimitDb_ = 0.0f;
    int32_t outputMode_ = -2;  // -1 minimum, 1 maximum, other: average
    int32_t cachedEnabled_ = 1;
    int32_t cachedCounter_ = 0;
    float cachedBandValues_[kPeqBandValues] = {};
    uint8_t cachedShape_ = 0;
    SlotKey slots_[kPeqSlots];
    PeqBandSettings ownSettings_;
    PeqBandSettings* settings_ = &ownSettings_;

    CurveState spare_;
    uint32_t curveSequence_ = 0;  // odd: readers take the spare
    uint32_t writerTurn_ = 0;     // 1 while a writer holds it
};

// Slope limit of the bin curve in dB per bin: 2 at N = 4,096.
float peqSlopeLimitDb(int32_t fftSize);

// Whether a curve of +0 over its points takes its bin curve without the
// sampling (each bin's average is +0 there, the bits the sampling gives).
// For testing: false samples every curve, true returns to the shortcut; the
// result is the setting now in force.
bool useSilentCurveShortcut(bool on);

}  // namespace velorin
