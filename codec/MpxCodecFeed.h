// The codec feed of the MPX output stage: once per processing block, in
// stream order, the stage hands over the block's frame of the two programme
// channels (overlapping windowed frames as the composite output has them),
// the RDS stream signals and the pilot phase. The feed hands the rate the
// codec receives to the codec output, applies the codec settings (a
// per-block try: it never waits), overlap-adds the channels to finished
// samples, builds one nine-float input frame per sample (channels 0 to 2 in
// full-deviation units, channel 2 the single sideband's quadrature signal, pilot phase in cycles modulo 4,
// level factor 1.0, RDS streams 0 to 3) and appends them to the codec's ring, at 192 kHz directly and from a
// 176.4 kHz stage through the resamplers to 38.4 kHz. It also passes the pilot, the RDS2 search and the
// output-pin command on, publishes the pilot level status in the codec context and measures the delivered
// rate. Nothing here allocates, locks or calls the system per block.
#pragma once

#include <cstdint>
#include <memory>

namespace velorin {

class CorvexContext;
class CorvexOutput;
class ExternalDemodulatedAudioSource;

struct MpxFeedBlock {
    // The frame's programme channels; the third (the single sideband's
    // quadrature signal before its carrier) may be null: silent.
    const float* channels[3] = {nullptr, nullptr, nullptr};
    int32_t length = 0;                                          // frame length
    int32_t overlap = 0;                                         // with the previous frame
    const float* weights = nullptr;                              // per-sample weight of the frame
    float scale = 0.0f;                                          // weight x scale: full-deviation units
    float rate = 0.0f;                                           // Hz
    const float* rds[4] = {nullptr, nullptr, nullptr, nullptr};  // over the frame
    float pilotPhaseAtEnd = 0.0f;                                // pilot cycles modulo 4 at position `length`
    float pilotLevel = 0.0f;  // fraction of full deviation; 0 without a pilot
    bool rds2Search = false;
    const uint8_t* outputPins = nullptr;  // 9 bytes: output on, pins 0 to 7
};

class MpxCodecFeed {
public:
    static constexpr int32_t kMaxFrame = 16384;
    static constexpr uint32_t kDirectRate = 192000;
    static constexpr uint32_t kResampledRate = 176400;
    static constexpr uint32_t kChannelRate = 38400;

    MpxCodecFeed(CorvexOutput& output, ExternalDemodulatedAudioSource& source, CorvexContext& context);
    ~MpxCodecFeed();
    MpxCodecFeed(const MpxCodecFeed&) = delete;
    MpxCodecFeed& operator=(const MpxCodecFeed&) = delete;

    void feedBlock(const MpxFeedBlock& block);
    // A frame-sized area (kMaxFrame) the stage may build the third channel in.
    float* thirdChannelArea() { return third_.get(); }

    uint64_t framesDelivered = 0;  // frames the ring took

private:
    static constexpr int32_t kChunk = 256;
    static constexpr int32_t kResampleChunk = 1764;

    void postPinCommand(const uint8_t* pins);
    void writeFrames(const float* frames, int32_t count);
    void deliverDirect(const MpxFeedBlock& b, int32_t hop, const float* sums);
    void deliverResampled(const MpxFeedBlock& b, int32_t hop, const float* sums);

    CorvexOutput& output_;
    ExternalDemodulatedAudioSource& source_;
    CorvexContext& context_;
    // Two sets of three overlap-add rows of kMaxFrame, taken in turn: a
    // block's sums are the overlap of the set before plus the new frame.
    std::unique_ptr<float[]> sums_;
    int32_t sumsSet_ = 0;  // the set holding the last block's sums
    // Per set: the third row is +0 from this position to the frame's end
    // (the frame length when nothing is known).
    int32_t thirdZeroFrom_[2] = {0, 0};
    std::unique_ptr<float[]> silence_;    // kResampleChunk zeros (absent RDS streams)
    std::unique_ptr<float[]> third_;      // kMaxFrame: the stage's third channel
    std::unique_ptr<float[]> resampled_;  // seven rows of Resampler::kMaxRead
    float frames_[kChunk * 9] = {};
    bool active_ = false;
    uint32_t ringRate_ = 0;
    int32_t length_ = 0;
    int32_t overlap_ = 0;
    double resampledPhase_ = 0.0;  // pilot cycles at the resamplers' first input sample
    bool unusableLogged_ = false;
    bool pinPending_ = false;
    int32_t lastPins_ = -1;
};

}  // namespace velorin
