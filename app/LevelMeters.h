// The processor's meters: peak levels of input, output and composite taken
// from the display rings, decaying peak holds, the MPX power of the last
// minute, loudness values, the lane load ratios, and the warning flags the
// model checks. Updated from the per-sample entry once per metered hop; one
// step of every meter history is written per update (at most one update per
// 512 internal-rate samples).
#pragma once

#include <cstdint>

#include "chain/StageMeters.h"
#include "core/RelaxedValue.h"

namespace velorin {

class DisplayRing;
struct DisplayRecord;
struct MeterHistoryRecord;

constexpr int kMeterRings = 14;
constexpr int kMeterLanes = 7;
constexpr int kLaneActivityEntries = 256;
constexpr int kNoiseGateBands = 7;

// Meter histories written here, as indexes into the display record's
// meter history records. Each holds main, second, limit and gate series.
enum MeterHistorySlot : int {
    kMeterInputPeak0,  // input ring of channel 0 (peaks / 32768)
    kMeterInputPeak1,
    kMeterOutputPeak0,
    kMeterOutputPeak1,
    kMeterCompositePeak0,
    kMeterCompositePeak1,
    kMeterInputHold,                                          // decaying peak holds of the input pair
    kMeterOutputHold,                                         // and of the output pair
    kMeterMpxPower,                                           // main: power / 0 dBr, second: fill
    kMeterLoudness,                                           // main: loudness, second and limit: A and B
    kMeterLoudnessExtra,                                      // main and second: C and D
    kMeterLaneRatioFirst,                                     // one per lane: first and second ratio
    kMeterLaneRatioMax = kMeterLaneRatioFirst + kMeterLanes,  // the two maxima
    kMeterFrameworkValue,
    kMeterSlotCount
};

// The speech detection meters sit at fixed display-history entries, in this
// order: vowels, syllables, maximum level, decision, stereo is music, voice.
constexpr int kMeterSpeechFirst = 372;
constexpr int kSpeechMeters = 6;
// Meter histories the pages read by number: the repair noise gate's band
// gains, two per band (channels 0 and 1) from this entry on.
constexpr int kMeterNoiseGateBands = 20;
// The BS.412 level history's interval levels (0 to 7), the same levels
// times their weights, then the weighted peak and the weighted peak at the
// output (times the current power gain).
constexpr int kBs412Intervals = 8;
constexpr int kMeterBs412Levels = 338;
constexpr int kMeterBs412WeightedLevels = 348;
constexpr int kMeterBs412WeightedPeak = 358;
constexpr int kMeterBs412WeightedPeakOut = 359;
// The AGC's wideband level, channels 0 and 1.
constexpr int kMeterAgcWideband = 44;
// The loudness meters of the input levels page, copies of the live
// loudness meter's values as linear levels (20 log10 gives LUFS): the
// integrated loudness, the 400 ms, 3 s, 10 s and 30 s windows, and the
// 400 ms window with the 3 s window as its second value.
constexpr int kMeterLoudnessDisplay = 360;
constexpr int kLoudnessDisplays = 6;
// The FM hiss remover's meter: the share of the peak-held input level that
// is left after the removal (1: nothing removed).
constexpr int kMeterFmHiss = 366;
// The web server's serving time as a share of one core; written by the web
// requests themselves (under the model mutex), not by the meter hops.
constexpr int kMeterGuiCpu = 367;

// One lane's activity record: a step and two rings of per-block values.
struct LaneActivity {
    float step = 0.0f;
    const float* ringA = nullptr;  // kLaneActivityEntries each
    const float* ringB = nullptr;
    int32_t writeIndex = 0;  // where the next entry goes
    float scale = 1.0f;      // applied to every entry
};

struct LaneRatios {
    float first;   // the shortest window's ratio unless the windows agree
    float second;  // the ratio of the widest window
};

LaneRatios laneRatioAnalysis(const LaneActivity& lane);

// A meter value in the display mapping of a module's meter mode (1 or 2)
// with the module's floor value; other modes leave v as it is.
float meterDisplayValue(float v, int32_t mode, float floor);
// A band meter value: level x gain x 100 limited to 0..1.
float bandMeterValue(float level, float gain);

// What the per-sample entry hands to an update besides the input record.
struct MeterHop {
    int32_t hopFrames = 0;  // output frames of the hop at the I/O rate
    int32_t channels = 2;
    float laneRatioFirst[kMeterLanes] = {};
    float laneRatioSecond[kMeterLanes] = {};
    int32_t laneCount = 0;
    float maxRatioFirst = 0.0f;
    float maxRatioSecond = 0.0f;
    float frameworkValue = 0.0f;
    uint8_t loudnessPresent = 0;  // the live loudness meter measures
    float loudness = -99.0f;      // -99 and -1: no loudness meter (or no value yet)
    float loudnessA = -1.0f;
    float loudnessB = -1.0f;
    float loudnessC = -1.0f;
    float loudnessD = -1.0f;
    // Warning sources.
    uint8_t noiseGateRunning = 0;
    float noiseGateValues[kNoiseGateBands][2] = {};
    // The repair noise gate's band gains per channel (band 1 .. 7); not
    // written while the gate is absent.
    uint8_t noiseGatePresent = 0;
    float noiseGateGains[kNoiseGateBands][2] = {};
    float agcReduction = 0.0f;  // the AGC stage's gain-reduction measure
    uint8_t bs412Option = 0;
    float bs412Gain = 1.0f;  // current gain of the BS.412 level history
    // The BS.412 level history's levels; not written while it is absent.
    uint8_t bs412Present = 0;
    float bs412Levels[kBs412Intervals] = {};
    float bs412WeightedLevels[kBs412Intervals] = {};
    float bs412WeightedPeak = 0.0f;
    float bs412WeightedPeakOut = 0.0f;
    // The AGC container's wideband level per channel; written only when the
    // container measured a new one.
    uint8_t agcWidebandPresent = 0;
    float agcWidebandLevel[2] = {};
    float laneLoads[kMeterLanes] = {};
    // The FM hiss remover's removed and input magnitude sums of its last
    // block; not written while the remover does not run.
    uint8_t fmHissPresent = 0;
    float fmHissRemoved = 0.0f;
    float fmHissInput = 0.0f;
    // The speech detection's published values (-1: no detection in the chain).
    float speech[kSpeechMeters] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    // The stages' meters, in StageMeter order: the two values each stage
    // published last and its count of published blocks.
    float stageMeterValues[kStageMeterCount][2] = {};
    uint32_t stageMeterBlocks[kStageMeterCount] = {};
};

class LevelMeters {
public:
    static constexpr int32_t kMinimumSamples = 512;

    // histories: the display record whose meter histories receive the
    // steps (null: no histories are written).
    LevelMeters(DisplayRecord* histories, uint8_t fmAvailable);

    // One metered hop. Returns false while the hop only accumulates
    // (fewer than 512 internal-rate samples so far).
    bool update(const MeterHop& hop);

    // Meter input record (written by the per-sample entry and the per-frame
    // update).
    struct Input {
        int32_t decimation = 1;
        float internalRate = 0.0f;
        uint8_t mpxOn = 0;
        uint8_t fmPreemphasis = 0;
        uint8_t externalSync = 0;
        uint8_t mpxOption = 0;
        uint8_t widebandAgcStyle = 0;
        float mpxPower = 0.0f;
        float mpxFill = 0.0f;
        // The display record's ring order: inputRaw[2], inputA[2],
        // inputB[2], inputScopeRing, compositeRing[2], inputViewRing[2],
        // outputViewRing[2], compositeScopeRing.
        DisplayRing* rings[kMeterRings] = {};
    } input;

    // Peak of a ring over the last n internal-rate samples (times the
    // ring's step), -1 for a ring without storage.
    float ringPeak(DisplayRing* ring, int32_t n) const;

    uint8_t fmAvailable = 0;
    int32_t accumulator = 0;
    // Input pair and output pair at the internal scale; -1 = not updated.
    // The console driver reads and resets them.
    float consoleLevels[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float peakHolds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float lastElapsed = 0.0f;

    // Warning flags and their averages. The flags are written by the thread
    // that runs the meter hops and read by the warning checks of web requests.
    RelaxedValue<uint8_t> noiseGateFlag{0};
    float noiseGateAverage[kNoiseGateBands] = {};
    RelaxedValue<uint8_t> agcFlag{0};
    float agcAverage = 0.0f;
    RelaxedValue<uint8_t> bs412ActiveFlag{0};
    float bs412Average[2] = {0.0f, 1.0f};
    // The FM hiss meter's peak-held input level.
    float fmHissHeld = 0.0f;
    RelaxedValue<uint8_t> highCpuFlag{0};
    uint8_t highCpuLatch = 0;
    float highCpuTimer = 0.0f;
    RelaxedValue<uint8_t> lowInputFlag{0};
    RelaxedValue<uint8_t> bufferFlags[2] = {0, 0};
    int32_t controlCounter = 0;

    DisplayRecord* record = nullptr;

    // A stage meter whose stage published no block for this long shows no
    // level (-1).
    static constexpr float kStageMeterHoldSeconds = 1.0f;

private:
    // Per stage meter: the block count seen last and the time since it moved.
    uint32_t stageMeterSeen_[kStageMeterCount] = {};
    float stageMeterQuiet_[kStageMeterCount];

    void writeHistory(int slot, float main, float second, float limit, float gate, float seconds);
    void updateWarnings(const MeterHop& hop, float t, float r, float w);
};

// The ring index of the input pair, the output pair and the composite pair
// within Input::rings.
constexpr int kMeterRingInput[2] = {0, 1};
constexpr int kMeterRingOutput[2] = {11, 12};
constexpr int kMeterRingComposite[2] = {7, 8};

}  // namespace velorin
