#include "codec/Encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/CorvexContext.h"
#include "core/ThreadControl.h"

namespace velorin {

namespace {

template <typename T>
std::shared_ptr<Quantizer<T, true>> makeQuantizer(CorvexContext* context)
{
    void* storage = allocAligned64(static_cast<int32_t>(sizeof(Quantizer<T, true>)));
    if (!storage) return nullptr;
    auto* quantizer = ::new (storage) Quantizer<T, true>(context);
    return std::shared_ptr<Quantizer<T, true>>(quantizer, [](Quantizer<T, true>* q) {
        q->~Quantizer<T, true>();
        freeAligned(q);
    });
}

}  // namespace

template <typename T>
AlignedPtr<Encoder<T>> Encoder<T>::create(CorvexContext* context)
{
    AlignedPtr<Encoder<T>> encoder = makeAligned<Encoder<T>>("codec encoder", context);
    if (encoder && !encoder->valid()) encoder.reset();
    return encoder;
}

template <typename T>
Encoder<T>::Encoder(CorvexContext* codecContext) : context(codecContext)
                                                 , thirdPlaneQuantizer(codecContext)
{
    predictor[0].reset();
    predictor[1].reset();
    thirdPlanePredictor.reset();
    quantizer[0] = makeQuantizer<T>(codecContext);
    quantizer[1] = makeQuantizer<T>(codecContext);
    if (!valid()) {
        running_ = false;
        return;
    }
    worker_ = std::thread([this] { workerThread(); });
    workerRegistered_.waitRegistered();
    if (context)
        applyCodecThreadPlacement(worker_.native_handle(), context->config.cpuMask,
                                  context->config.encoderPriority);
}

template <typename T>
Encoder<T>::~Encoder()
{
    running_ = false;
    startSemaphore_.abort();
    doneSemaphore_.abort();
    if (worker_.joinable()) worker_.join();
    quantizer[1].reset();
    quantizer[0].reset();
}

template <typename T>
float Encoder<T>::codeChannel(int channel, const float* samples, uint64_t count)
{
    AdaptivePredictor<T, true>& channelPredictor = predictor[channel];
    PredictorHistory<T, true>& history = state.channelHistories<T>()[channel];
    QuantizerState<T>& quantizerState = state.quantizerStates<T>()[channel];
    const Quantizer<T, true>& channelQuantizer = *quantizer[channel];
    int32_t* symbols = channelSymbols_[channel];
    T* steps = steps_[channel];
    float energy = 0;
    for (uint64_t n = 0; n < count; ++n) {
        const T prediction = channelPredictor.predict(history).clamped;
        T residual = static_cast<T>(samples[n]) - prediction;
        symbols[n] = channelQuantizer.quantize(residual, steps[n], quantizerState);
        const T x = prediction + residual;
        history.push(x);
        energy += x * x;  // the square in T, the sum in single precision
    }
    return energy;
}

template <typename T>
bool Encoder<T>::encodeBlock(float* planes, int32_t* symbols, uint64_t count, float* energyOut,
                             uint64_t* valueCountOut)
{
    count = std::min(count, kEncoderBlockCapacity);
    float* plane0 = planes;
    float* plane1 = planes + kEncoderBlockCapacity;
    float* plane2 = planes + 2 * kEncoderBlockCapacity;
    if (count > 0 && state.mono)
        for (uint64_t n = 0; n < count; ++n) {
            const float v = (plane0[n] + plane1[n]) * 0.5f;
            plane0[n] = v;
            plane1[n] = v;
        }
    std::memcpy(workerInput_, plane1, count * sizeof(float));
    workerCount_ = count;
    startSemaphore_.post();
    smoother[0].process(plane0, count);
    const float energy = count > 0 ? codeChannel(0, plane0, count) : 0.0f;
    doneSemaphore_.wait();
    if (!running_) return true;
    if (count == 0) {
        *energyOut = workerEnergy_;
        *valueCountOut = 0;
        return true;
    }
    std::memcpy(symbols, channelSymbols_[0], count * sizeof(int32_t));
    std::memcpy(symbols + kEncoderBlockCapacity, channelSymbols_[1], count * sizeof(int32_t));

    PredictorHistory<T, false>& history = state.thirdHistory<T>();
    QuantizerState<T>& quantizerState = state.quantizerStates<T>()[2];
    int32_t* thirdSymbols = symbols + 2 * kEncoderBlockCapacity;
    bool allZero = true;
    for (uint64_t n = 0; n < count; ++n) {
        const T prediction = thirdPlanePredictor.predict(history).clamped;
        T residual = static_cast<T>(plane2[n]) - prediction;
        T step = jointStep(steps_[0][n], steps_[1][n]);
        const int32_t s = thirdPlaneQuantizer.quantizeWithStep(residual, step, quantizerState);
        allZero = allZero && s == 0;
        history.push(prediction + residual);
        thirdSymbols[n] = s;
    }
    *energyOut = energy + workerEnergy_;
    *valueCountOut = 2 * count;
    return allZero;
}

template <typename T>
void Encoder<T>::workerThread()
{
    LinuxThreadAllowNice();
    workerRegistered_.registered();
    if (context) context->log(CodecLogLevel::Trace, "Starting encoder worker thread");
    while (running_) {
        startSemaphore_.wait();
        if (!running_) break;
        const uint64_t count = workerCount_;
        smoother[1].process(workerInput_, count);
        workerEnergy_ = 0;
        if (count > 0) workerEnergy_ = codeChannel(1, workerInput_, count);
        doneSemaphore_.post();
    }
    if (context) context->log(CodecLogLevel::Trace, "Encoder worker thread stopped");
}

template class Encoder<double>;
template class Encoder<float>;

}  // namespace velorin
