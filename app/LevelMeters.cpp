#include "app/LevelMeters.h"

#include <cmath>

#include "dsp/DisplayRecord.h"
#include "dsp/DisplayRing.h"

namespace velorin {

namespace {

constexpr float kInverseFullScale = 3.0517578e-05f;  // 1 / 32768
constexpr int kRecordedRatios = 5;

// The meter history entries each stage meter writes, in StageMeter order:
// one per value (-1: the meter has one value), and an entry that holds
// both values as its main and second series (-1: none).
struct StageMeterEntries {
    int16_t first;
    int16_t second;
    int16_t both = -1;
};
// clang-format off
constexpr StageMeterEntries kStageMeterEntries[] = {
    {52, 53},    // advanced clipper output
    {57, 58},    // advanced clipper bass clip
    {59, -1},    // de-esser
    {60, 61},    // Immersive Bass
    {62, 63},    // Bass Boost
    {64, 65},    // bass clipper
    {66, 67},    // True Bass band 1
    {68, 69},    // True Bass band 2
    {70, 71},    // Sub Bass Boost compressor
    {72, 73},    // Sub Bass Boost effect
    {74, 75},    // declipper
    {107, 108},  // BS.412 hot compressor
    {337, -1},   // MPEG-ness
    {271, 280}, {272, 281}, {273, 282}, {274, 283}, {275, 284},
    {276, 285}, {277, 286}, {278, 287}, {279, 288},  // Bass EQ bands 0 to 8
    {109, 118}, {110, 119}, {111, 120}, {112, 121}, {113, 122},
    {114, 123}, {115, 124}, {116, 125}, {117, 126},  // Multiband 1 bands 0 to 8
    {181, 190}, {182, 191}, {183, 192}, {184, 193}, {185, 194},
    {186, 195}, {187, 196}, {188, 197}, {189, 198},  // Multiband 2 bands 0 to 8
    {289, 298}, {290, 299}, {291, 300}, {292, 301}, {293, 302},
    {294, 303}, {295, 304}, {296, 305}, {297, 306},  // Natural Dynamics bands 0 to 8
    {253, 262}, {254, 263}, {255, 264}, {256, 265}, {257, 266},
    {258, 267}, {259, 268}, {260, 269}, {261, 270},  // Auto EQ bands 0 to 8
    {34, 35},                                        // pre-AGC
    {36, 37},   {38, 39},   {40, 41},   {42, 43},    // AGC bars 1 to 4
    {308, 309}, {310, 311},                          // AGC bass and top band
    {318, 319}, {320, 321}, {322, 323},              // least gains: AGC, Multiband 1 and 2
    {48, 49},                                        // the compressor after the AGC
    {76, 77},                                        // old wideband compressor
    {101, 102},                                      // new wideband compressor
    {78, 79},   {80, 81},   {82, 83},   {84, 85},   {86, 87},
    {88, 89},   {90, 91},   {92, 93},   {94, 95},   {96, 97},    // old multiband bands 1 to 10
    {98, 99},                                        // old multiband least gain
    {312, 313, 54},                                  // Stereo Boost side share in and out
    {314, 315, 55},                                  // Stereo Image phase in and out
    {316, 317, 56},                                  // Stereo Image width in and out
    {332, 333},                                      // stereo delay input width and extra stereo
};
// clang-format on
static_assert(sizeof kStageMeterEntries / sizeof kStageMeterEntries[0] == kStageMeterCount);
static_assert(static_cast<int>(StageMeter::OldMultibandLeast) + 1 ==
              static_cast<int>(StageMeter::StereoBoost));

}  // namespace

LaneRatios laneRatioAnalysis(const LaneActivity& lane)
{
    float sa = 1.0f;
    float sb = 1.0f;
    float threshold = lane.step;
    float ratio[kRecordedRatios] = {};
    int recorded = 0;
    if (lane.ringA && lane.ringB) {
        int index = lane.writeIndex;
        for (int k = 0; k < kLaneActivityEntries && recorded < kRecordedRatios; ++k) {
            index = (index + kLaneActivityEntries - 1) % kLaneActivityEntries;
            const float a = lane.ringA[index] * lane.scale;
            const float b = lane.ringB[index] * lane.scale;
            if (a > 0.0f || b > 0.0f) {
                sa += a;
                sb += b;
            }
            if (sa + sb > threshold) {
                ratio[recorded++] = sa / (sa + sb);
                threshold += lane.step;
            }
        }
    }
    const float top = recorded == kRecordedRatios ? ratio[kRecordedRatios - 1] : sa / (sa + sb);
    LaneRatios result{top, top};
    for (int i = 0; i < recorded; ++i) {
        const float low = (0.85f + 0.02f * static_cast<float>(i)) * top;
        const float high = (1.15f - 0.02f * static_cast<float>(i)) * top;
        if (!(ratio[i] >= low && ratio[i] <= high)) {
            result.first = ratio[0];
            break;
        }
    }
    return result;
}

float meterDisplayValue(float v, int32_t mode, float floor)
{
    const float f = floor < 1.0f ? 1.0f : 1.0f / floor;
    if (mode == 1) {
        if (f < 0.0010015023f) return v;
        return v * (1.0f - f) + f;
    }
    if (mode == 2) return 1.0f / ((1.0f / v) * (1.0f - f) + f);
    return v;
}

float bandMeterValue(float level, float gain)
{
    const float v = level * gain * 100.0f;
    // A NaN meter reads 0.
    if (!(v > 0.0f)) return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

LevelMeters::LevelMeters(DisplayRecord* histories, uint8_t fmFlag) : fmAvailable(fmFlag), record(histories)
{
    for (float& quiet : stageMeterQuiet_) quiet = kStageMeterHoldSeconds;
}

float LevelMeters::ringPeak(DisplayRing* ring, int32_t n) const
{
    if (!ring) return -1.0f;
    float* storage = ring->enterStorage();
    const int32_t capacity = ring->capacity().load();
    if (!storage || capacity <= 0) {
        ring->leaveStorage();
        return -1.0f;
    }
    const int32_t step = ring->oversampling() > 0 ? ring->oversampling() : 1;
    const float internalRate = input.internalRate > 1.0f ? input.internalRate : 1.0f;
    const int64_t perSample = static_cast<int64_t>(ring->rate().load() / internalRate + 0.5f);
    int64_t count = static_cast<int64_t>(n) * perSample;
    if (count > capacity) count = capacity;
    // Acquire: the values behind writePos were stored before it.
    const int32_t writePos = ring->writePos().load(std::memory_order_acquire);
    int64_t start = static_cast<int64_t>(writePos) - count - 256 * static_cast<int64_t>(step);
    const bool filled = start >= 0 || ring->wrapCount().load(std::memory_order_relaxed) > 0;
    start -= ((start % step) + step) % step;  // down to a multiple of the step
    start %= capacity;
    if (start < 0) start += capacity;

    float peak = 0.0f;
    int64_t pos = start;
    for (int64_t k = 0; k < count; ++k) {
        const float m = std::fabs(storage[pos]);
        if (m > peak) peak = m;
        if (++pos >= capacity) pos = 0;
    }
    ring->leaveStorage();
    peak *= static_cast<float>(step);
    if (step != 1 && filled) {
        if (peak > 32767.0f) peak = 32767.0f;
    }
    return peak;
}

void LevelMeters::writeHistory(int slot, float main, float second, float limit, float gate, float seconds)
{
    if (!record || slot < 0 || slot >= kMeterHistoryCount) return;
    const float values[kMeterHistoryTracks] = {main, second, limit, gate};
    record->meters[slot].appendStep(values, seconds);
}

bool LevelMeters::update(const MeterHop& hop)
{
    const int32_t decimation = input.decimation > 0 ? input.decimation : 1;
    const int32_t n = hop.hopFrames / decimation + accumulator;
    if (n <= kMinimumSamples - 1) {
        accumulator = n;
        return false;
    }
    accumulator = 0;

    float t, p, r, w;
    if (input.internalRate > 0.0f) {
        t = static_cast<float>(n) / (input.internalRate > 1.0f ? input.internalRate : 1.0f);
        p = std::pow(1.0f / 32.0f, t);
        r = std::pow(0.9995f, t);
        w = 1.0f - r;
    } else {
        t = -1.0f;
        p = 32.0f;
        r = 1.0005003f;
        w = -0.00050027354f;
    }
    lastElapsed = t;

    // Peaks of input, output and composite.
    const int* const pairs[3] = {kMeterRingInput, kMeterRingOutput, kMeterRingComposite};
    float stored[6];
    for (int g = 0; g < 3; ++g) {
        for (int c = 0; c < 2; ++c) {
            const float peak = ringPeak(input.rings[pairs[g][c]], n);
            const float value = peak < 0.0f ? -1.0f : peak * kInverseFullScale;
            stored[2 * g + c] = value;
            writeHistory(kMeterInputPeak0 + 2 * g + c, value, -1.0f, -1.0f, -0.0f, t);
            if (g < 2 && peak >= 0.0f) {
                float& console = consoleLevels[2 * g + c];
                console = console > peak ? console : peak;
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        const float decayed = peakHolds[k] * p;
        peakHolds[k] = decayed > stored[k] ? decayed : stored[k];
    }
    writeHistory(kMeterInputHold, peakHolds[0], peakHolds[1], -1.0f, -0.0f, t);
    writeHistory(kMeterOutputHold, peakHolds[2], peakHolds[3], -1.0f, -0.0f, t);

    // MPX power, loudness, lane ratios.
    writeHistory(kMeterMpxPower, input.mpxPower, input.mpxFill, -1.0f, -0.0f, t);
    writeHistory(kMeterLoudness, hop.loudness, hop.loudnessA, hop.loudnessB, -0.0f, t);
    writeHistory(kMeterLoudnessExtra, hop.loudnessC, hop.loudnessD, -1.0f, -0.0f, t);
    if (hop.loudnessPresent) {
        // LUFS to the meters' linear level; no value yet is -1.
        auto level = [](float lufs) { return lufs > -99.0f ? std::pow(10.0f, lufs / 20.0f) : -1.0f; };
        const float shown[kLoudnessDisplays] = {level(hop.loudness),  level(hop.loudnessA),
                                                level(hop.loudnessB), level(hop.loudnessC),
                                                level(hop.loudnessD), level(hop.loudnessA)};
        for (int k = 0; k < kLoudnessDisplays; ++k)
            writeHistory(kMeterLoudnessDisplay + k, shown[k],
                         k == kLoudnessDisplays - 1 ? level(hop.loudnessB) : -1.0f, -1.0f, -0.0f, t);
    }
    for (int lane = 0; lane < kMeterLanes; ++lane) {
        const bool used = lane < hop.laneCount;
        writeHistory(kMeterLaneRatioFirst + lane, used ? hop.laneRatioFirst[lane] : -1.0f,
                     used ? hop.laneRatioSecond[lane] : -1.0f, -1.0f, -0.0f, t);
    }
    writeHistory(kMeterLaneRatioMax, hop.maxRatioFirst, hop.maxRatioSecond, -1.0f, -0.0f, t);
    writeHistory(kMeterFrameworkValue, hop.frameworkValue, -1.0f, -1.0f, -0.0f, t);
    for (int k = 0; k < kSpeechMeters; ++k)
        writeHistory(kMeterSpeechFirst + k, hop.speech[k], -1.0f, -1.0f, -0.0f, t);
    if (hop.noiseGatePresent) {
        for (int b = 0; b < kNoiseGateBands; ++b) {
            for (int c = 0; c < 2; ++c)
                writeHistory(kMeterNoiseGateBands + 2 * b + c, hop.noiseGateGains[b][c], -1.0f, -1.0f, -0.0f,
                             t);
        }
    }
    if (hop.bs412Present) {
        for (int k = 0; k < kBs412Intervals; ++k) {
            writeHistory(kMeterBs412Levels + k, hop.bs412Levels[k], -1.0f, -1.0f, -0.0f, t);
            writeHistory(kMeterBs412WeightedLevels + k, hop.bs412WeightedLevels[k], -1.0f, -1.0f, -0.0f, t);
        }
        writeHistory(kMeterBs412WeightedPeak, hop.bs412WeightedPeak, -1.0f, -1.0f, -0.0f, t);
        writeHistory(kMeterBs412WeightedPeakOut, hop.bs412WeightedPeakOut, -1.0f, -1.0f, -0.0f, t);
    }
    if (hop.fmHissPresent) {
        const float input = hop.fmHissInput > 0.0f ? hop.fmHissInput : 0.0f;
        const float held = t > 0.0f ? fmHissHeld * p : 0.0f;
        fmHissHeld = held > input ? held : input;
        const float removed = hop.fmHissRemoved > 0.0f ? hop.fmHissRemoved : 0.0f;
        const float left = fmHissHeld > 0.0f ? 1.0f - removed / fmHissHeld : 1.0f;
        writeHistory(kMeterFmHiss, left < 0.0f ? 0.0f : left > 1.0f ? 1.0f : left, -1.0f, -1.0f, -0.0f, t);
    } else {
        fmHissHeld = 0.0f;
    }
    if (hop.agcWidebandPresent) {
        for (int c = 0; c < 2; ++c)
            writeHistory(kMeterAgcWideband + c, hop.agcWidebandLevel[c], -1.0f, -1.0f, -0.0f, t);
    }
    for (int k = 0; k < kStageMeterCount; ++k) {
        const bool fresh = hop.stageMeterBlocks[k] != stageMeterSeen_[k];
        stageMeterSeen_[k] = hop.stageMeterBlocks[k];
        stageMeterQuiet_[k] = fresh ? 0.0f : stageMeterQuiet_[k] + (t > 0.0f ? t : 0.0f);
        const bool live = stageMeterQuiet_[k] < kStageMeterHoldSeconds;
        float shown[2];
        for (int c = 0; c < 2; ++c) {
            const float v = hop.stageMeterValues[k][c];
            shown[c] = live && std::isfinite(v) ? v : -1.0f;
        }
        const StageMeterEntries& entries = kStageMeterEntries[k];
        if (entries.first >= 0) writeHistory(entries.first, shown[0], -1.0f, -1.0f, -0.0f, t);
        if (entries.second >= 0) writeHistory(entries.second, shown[1], -1.0f, -1.0f, -0.0f, t);
        if (entries.both >= 0) writeHistory(entries.both, shown[0], shown[1], -1.0f, -0.0f, t);
    }

    updateWarnings(hop, t, r, w);
    return true;
}

void LevelMeters::updateWarnings(const MeterHop& hop, float t, float r, float w)
{
    // Noise gate: a band gating more than half of the time.
    uint8_t gate = 0;
    for (int b = 0; b < kNoiseGateBands; ++b) {
        const float sum = hop.noiseGateValues[b][0] + hop.noiseGateValues[b][1];
        const float base = hop.noiseGateRunning ? noiseGateAverage[b] * r : 0.0f;
        noiseGateAverage[b] = base + w * sum;
        if (noiseGateAverage[b] > 0.5f) gate = 1;
    }
    noiseGateFlag = gate;

    // AGC, with hysteresis.
    agcAverage = agcAverage * r + w * hop.agcReduction;
    if (agcAverage > 0.7f)
        agcFlag = 1;
    else if (agcAverage < 0.65f)
        agcFlag = 0;

    // BS.412 limiting active.
    if (hop.bs412Option) {
        bs412Average[0] = bs412Average[0] * r + w * hop.bs412Gain;
        bs412Average[1] = bs412Average[1] * r + w * hop.bs412Gain;
    } else {
        bs412Average[0] = 0.0f;
        bs412Average[1] = 1.0f;
    }
    if (bs412Average[0] < 0.85f && bs412Average[1] < 0.85f)
        bs412ActiveFlag = 1;
    else if (bs412Average[0] > 0.9f || bs412Average[1] > 0.9f)
        bs412ActiveFlag = 0;

    // High CPU: on above 0.9, held while above 0.8; the flag follows after
    // 5 seconds on and falls four times as fast.
    float highest = 0.0f;
    for (int lane = 0; lane < kMeterLanes; ++lane)
        highest = hop.laneLoads[lane] > highest ? hop.laneLoads[lane] : highest;
    highCpuLatch = highCpuLatch ? (highest > 0.8f) : (highest > 0.9f);
    const float dt = t > 0.0f ? t : 0.0f;
    if (highCpuLatch) {
        highCpuTimer = highCpuTimer + dt < 5.0f ? highCpuTimer + dt : 5.0f;
        if (highCpuTimer >= 5.0f) highCpuFlag = 1;
    } else {
        highCpuTimer = highCpuTimer - 4.0f * dt > 0.0f ? highCpuTimer - 4.0f * dt : 0.0f;
        if (highCpuTimer <= 0.0f) highCpuFlag = 0;
    }
}

}  // namespace velorin
