// The composite clipper as the first lane clipper's composite part: binds
// the clipper to the lane's stages, encoder, envelopes and worker each block
// and runs its entries on the stages' row pairs.
#pragma once

#include <memory>

#include "clipping/CompositeClipper.h"
#include "clipping/CompositeStage.h"

namespace velorin {

class CompositeClipperStage : public CompositeStage {
public:
    // Null when the composite clipper can't be built (the owner then runs
    // without a composite part).
    static std::unique_ptr<CompositeClipperStage> create(const ClipperSettings* settings);

    void setOrder(int32_t order) override;
    void bind(const CompositeBinding& binding) override;
    int32_t processA(float* work, uint8_t oversampled, int32_t shortFadeLength, int32_t mediumFadeLength,
                     int32_t passCount, float strengthL, float strengthR, int32_t twoXPassCount,
                     int32_t segmentPassLimit, uint8_t limitToMask, uint8_t limitToMaskStrict2,
                     uint8_t noCurveGain, uint8_t encoderFlag) override;
    int32_t processB(float* work, uint8_t oversampled, int32_t shortFadeLength, int32_t mediumFadeLength,
                     int32_t passCount, int32_t twoXPassCount) override;
    // The two-channel band process on the row pair of the two stages.
    void processC(int32_t rowPair, uint8_t oversampled) override;
    void analyzeChannels(float* out, const float* signal, const float* reference, int32_t stride) override;
    void clipChannelsToEnvelope(int32_t rowPair, float level, const float* envelope, const float* second,
                                uint8_t reduced) override;
    void dispatch() override;
    float* workingSignal(int32_t channel) override;
    float* keepSignal(int32_t channel) override;
    float frameFactor() const override { return 1.0f; }
    // The heavy steps split with the lane's worker (by halves of the block
    // or by channel) whenever the worker runs; switched off, they run whole
    // on the lane thread. A split step joins the whole block's result within
    // 0.015 of full scale at the middle seam (each half filters its own
    // period, whose outer edge fades from its partner's samples and carriers
    // back to its own); the final composite of loud music stays inside the
    // RF mask either way (0.38 dB over it split, 0.46 dB whole, within the
    // measurement's 0.5 dB).
    bool parallel() const override { return splitWithWorker_; }
    void setSplitWithWorker(bool on) { splitWithWorker_ = on; }

    CompositeClipper& clipper() { return *clipper_; }

private:
    explicit CompositeClipperStage(AlignedPtr<CompositeClipper> clipper) : clipper_(std::move(clipper)) {}
    AlignedPtr<CompositeClipper> clipper_;
    bool splitWithWorker_ = true;
};

}  // namespace velorin
