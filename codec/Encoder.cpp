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
    AlignedPtr<Encoder<T>> encoder = makeAligned<Encoder<T>>(context);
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
void Encoder<T>::codeChannelPair(const float* first, const float* second, uint64_t count, float* energies)
{
    if constexpr (std::is_same_v<T, float>) {
        PredictorHistory<T, true>* histories = state.channelHistories<T>();
        QuantizerState<T>* quantizerStates = state.quantizerStates<T>();
        const Quantizer<T, true>& firstQuantizer = *quantizer[0];
        const Quantizer<T, true>& secondQuantizer = *quantizer[1];
        float firstEnergy = 0;
        float secondEnergy = 0;
        for (uint64_t n = 0; n < count; ++n) {
            T predictions[2];
            AdaptivePredictor<T, true>::predictPair(predictor[0], histories[0], predictor[1], histories[1],
                                                    predictions);
            T firstResidual = static_cast<T>(first[n]) - predictions[0];
            channelSymbols_[0][n] = firstQuantizer.quantize(firstResidual, steps_[0][n], quantizerStates[0]);
            const T x0 = predictions[0] + firstResidual;
            histories[0].push(x0);
            firstEnergy += x0 * x0;
            T secondResidual = static_cast<T>(second[n]) - predictions[1];
            channelSymbols_[1][n] = secondQuantizer.quantize(secondResidual, steps_[1][n],
                                                             quantizerStates[1]);
            const T x1 = predictions[1] + secondResidual;
            histories[1].push(x1);
            secondEnergy += x1 * x1;
        }
        energies[0] = firstEnergy;
        energies[1] = secondEnergy;
    } else {
        energies[0] = codeChannel(0, first, count);
        energies[1] = codeChannel(1, second, count);
    }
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
    float energy = 0;
    float secondEnergy = 0;
    if (pairedChannels) {
        smoother[0].process(plane0, count);
        smoother[1].process(workerInput_, count);
        float energies[2] = {0, 0};
        if (count > 0) codeChannelPair(plane0, workerInput_, count, energies);
        energy = energies[0];
        secondEnergy = energies[1];
    } else {
        workerCount_ = count;
        startSemaphore_.post();
        smoother[0].process(plane0, count);
        energy = count > 0 ? codeChannel(0, plane0, count) : 0.0f;
        doneSemaphore_.wait();
        secondEnergy = workerEnergy_;
    }
    if (!running_) return true;
    if (count == 0) {
        *energyOut = secondEnergy;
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
    *energyOut = energy + secondEnergy;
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
