// What the advanced clipper's block process asks of its composite (MPX)
// part: the per-block binding and the three entries of the composite
// clipper, with the buffers its route reads and writes. The first lane
// clipper owns one; CompositeClipperStage (the composite clipper) implements
// it. The encoder is the lane's StereoEncoder.
#pragma once

#include <cstdint>

namespace velorin {

struct ClipperSettings;
struct ChainJobSlot;
struct FftWorkMemory;
class ClipStage;
class StereoEncoder;

// The per-block binding of the composite part.
struct CompositeBinding {
    const ClipperSettings* settings = nullptr;
    ChainJobSlot* jobSlot = nullptr;            // the lane's channel-1 worker
    int32_t jobCode = 0;                        // the clipper's stage job + 1
    const FftWorkMemory* workMemory = nullptr;  // two records: the lane thread's, the worker's
    ClipStage* stages[2] = {nullptr, nullptr};
    StereoEncoder* encoder = nullptr;     // the lane's FM stereo encoder
    const float* mainEnvelope = nullptr;  // the block's ceiling envelope
    const float* compositeEnvelope = nullptr;
    const float* emphasisResponse = nullptr;
    float sampleRate = 0.0f;
    float gain = 1.0f;        // stage 0's third reducible factor times the setting
    int32_t windowOrder = 0;  // the alternate stage's window order
    int32_t lateCount = 0;    // -1 with the stereo side limiter
    int32_t qualityLevel = 0;
    uint8_t direct = 0;  // the composite-direct byte
    uint8_t companion = 0;
    uint8_t useWorker = 0;
    // The band process clips each channel's bands on its own stage (1) or
    // the pair's MPX signal (0).
    uint8_t clipChannelsSeparately = 0;
};

class CompositeStage {
public:
    virtual ~CompositeStage() = default;

    virtual void setOrder(int32_t order) = 0;
    virtual void bind(const CompositeBinding& binding) = 0;

    // Entry A: the full pass loop; returns the row pair of the result.
    virtual int32_t processA(float* work, uint8_t oversampled, int32_t shortFadeLength,
                             int32_t mediumFadeLength, int32_t passCount, float strengthL, float strengthR,
                             int32_t twoXPassCount, int32_t segmentPassLimit, uint8_t limitToMask,
                             uint8_t limitToMaskStrict2, uint8_t noCurveGain, uint8_t encoderFlag) = 0;
    // Entry B: the short pass loop; returns the row pair of the result.
    virtual int32_t processB(float* work, uint8_t oversampled, int32_t shortFadeLength,
                             int32_t mediumFadeLength, int32_t passCount, int32_t twoXPassCount) = 0;
    // The band process on a row pair of the two stages.
    virtual void processC(int32_t rowPair, uint8_t oversampled) = 0;
    // Both channels of a row pair clipped to the envelope at the level.
    virtual void clipChannelsToEnvelope(int32_t rowPair, float level, const float* envelope,
                                        const float* second, uint8_t reduced) = 0;
    // The two stages' fresh analysis of their inputs (channel c at c x
    // stride in each buffer): channel 1 on the worker when it may run there.
    virtual void analyzeChannels(float* out, const float* signal, const float* reference, int32_t stride) = 0;
    // The worker's half of the current step (job stageJobCode + 1).
    virtual void dispatch() = 0;

    // The route's working signals (per channel, n floats with room for the
    // spectrum), the keep pair of the alternate route and its frame factor.
    virtual float* workingSignal(int32_t channel) = 0;
    virtual float* keepSignal(int32_t channel) = 0;
    virtual float frameFactor() const = 0;
    // Work may go to the worker job.
    virtual bool parallel() const = 0;
};

}  // namespace velorin
