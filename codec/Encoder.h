// The encoders of the current stream formats: Encoder<double> (versions 1
// and 2 of the setting, 0 to 3) and Encoder<float> (version 3). Each codes
// three planes per block by adaptive prediction from the plane's own
// reconstructed history and quantisation of the residual: channel 0 on the
// calling thread while the encoder's worker codes channel 1 (Encoder<float>
// on AVX2 processors: both on the calling thread, see pairedChannels), then
// the third plane with a step joined from both channels' steps. A decoder that
// repeats the same steps on the symbols reconstructs the same samples.
//
// Planes and symbols are laid out plane p from offset 8192 * p; at most
// 8,192 samples per plane. Everything is allocated with the encoder (create);
// a block pass allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <type_traits>

#include "codec/AdaptivePredictor.h"
#include "codec/CodecSemaphore.h"
#include "codec/HfSmoother.h"
#include "codec/Quantizer.h"
#include "core/AlignedAlloc.h"

namespace velorin {

class CorvexContext;

inline constexpr uint64_t kEncoderBlockCapacity = 8192;

// The coding state that a reset packet snapshots and rewrites. Encoder<double>
// (and the legacy encoder) use the double set, Encoder<float> the float set.
struct EncoderState {
    QuantizerState<double> doubleQuantizerStates[3];
    PredictorHistory<double, true> doubleChannelHistories[2];
    PredictorHistory<double, false> doubleThirdHistory;
    QuantizerState<float> floatQuantizerStates[3];
    PredictorHistory<float, true> floatChannelHistories[2];
    PredictorHistory<float, false> floatThirdHistory;
    // Stream parameters, written by every reset packet.
    bool lowRateOptionA = false;
    bool lowRateOptionB = false;
    int32_t stepMultiplier = 1;
    int32_t secondRate = -1;
    bool mono = false;
    int32_t formatVersion = -1;
    uint32_t bitRate = 0;
    int32_t blockCounter = 0;

    // The set of one precision.
    template <typename T>
    QuantizerState<T>* quantizerStates();
    template <typename T>
    PredictorHistory<T, true>* channelHistories();
    template <typename T>
    PredictorHistory<T, false>& thirdHistory();
};

template <>
inline QuantizerState<double>* EncoderState::quantizerStates<double>()
{
    return doubleQuantizerStates;
}
template <>
inline QuantizerState<float>* EncoderState::quantizerStates<float>()
{
    return floatQuantizerStates;
}
template <>
inline PredictorHistory<double, true>* EncoderState::channelHistories<double>()
{
    return doubleChannelHistories;
}
template <>
inline PredictorHistory<float, true>* EncoderState::channelHistories<float>()
{
    return floatChannelHistories;
}
template <>
inline PredictorHistory<double, false>& EncoderState::thirdHistory<double>()
{
    return doubleThirdHistory;
}
template <>
inline PredictorHistory<float, false>& EncoderState::thirdHistory<float>()
{
    return floatThirdHistory;
}

template <typename T>
class Encoder {
public:
    // Null when the encoder or one of its quantizers cannot be allocated
    // (the allocator has said so); such an encoder is never used.
    static AlignedPtr<Encoder> create(CorvexContext* context);

    explicit Encoder(CorvexContext* context);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool valid() const { return quantizer[0] && quantizer[1]; }

    // Codes count samples of each plane; energyOut: the sum of both
    // channels' squared reconstructions; valueCountOut: 2 * count. True when
    // every symbol of plane 2 is 0 (and for an empty block). With mono set
    // planes 0 and 1 are folded to their mean first; plane 0 is smoothed in
    // place, plane 1 only in the worker's copy.
    bool encodeBlock(float* planes, int32_t* symbols, uint64_t count, float* energyOut,
                     uint64_t* valueCountOut);

    CorvexContext* context;
    AdaptivePredictor<T, true> predictor[2];
    AdaptivePredictor<T, false> thirdPlanePredictor;
    std::shared_ptr<Quantizer<T, true>> quantizer[2];
    Quantizer<T, true> thirdPlaneQuantizer;
    HfSmoother smoother[2];
    EncoderState state;
    // Encoder<float> where the paired predictions run: both channels coded
    // on the calling thread, one sample of each in turn, their recursions in
    // the lanes of one vector (the worker stays idle). The symbols, steps,
    // energies and histories are those of the worker form, which is taken
    // when this is false.
    bool pairedChannels = std::is_same_v<T, float> && pairedChannelPredictionsRun();

private:
    float codeChannel(int channel, const float* samples, uint64_t count);
    // Channel 0 from first and channel 1 from second; their energies.
    void codeChannelPair(const float* first, const float* second, uint64_t count, float* energies);
    void workerThread();

    CodecSemaphore startSemaphore_;
    CodecSemaphore doneSemaphore_;
    RegistrationSignal workerRegistered_;
    std::atomic<bool> running_{true};
    float workerInput_[kEncoderBlockCapacity] = {};
    int32_t channelSymbols_[2][kEncoderBlockCapacity] = {};
    uint64_t workerCount_ = 0;
    float workerEnergy_ = 0;
    T steps_[2][kEncoderBlockCapacity] = {};
    std::thread worker_;
};

extern template class Encoder<double>;
extern template class Encoder<float>;

}  // namespace velorin
