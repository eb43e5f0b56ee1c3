// The codec's float channel predictors alone: a pair of channels, one
// prediction each per sample (the steady sums, the paired recursion and the
// prediction), over a second of two correlated noise planes at 38,400 Hz in
// calls of 408 samples, as the encoder makes them. BM_CodecEncodeBlock: the
// float encoder's blocks of the same planes (smoothers, predictions,
// quantizers and the third plane) after a reset at 320 kbit/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/AdaptivePredictor.h"
#include "codec/Encoder.h"
#include "codec/EncoderReset.h"

namespace velorin {
namespace {

constexpr int kRate = 38400;
constexpr int kCall = 408;

void makePlanes(std::vector<float> (&planes)[2])
{
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    float x = 0.0f, y = 0.0f;
    for (int t = 0; t < kRate; ++t) {
        x = 0.97f * x + noise(random);
        y = 0.9f * y + 0.3f * x + noise(random);
        planes[0].push_back(x);
        planes[1].push_back(y);
    }
}

void BM_CodecPredictorPair(benchmark::State& state)
{
    std::vector<float> planes[2];
    makePlanes(planes);
    AdaptivePredictor<float, true> predictors[2];
    PredictorHistory<float, true> histories[2];
    uint8_t bytes[16];
    for (int c = 0; c < 2; ++c) {
        predictors[c].reset();
        predictors[c].snapshotHistory(histories[c], bytes);
    }
    int at = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        if (at + kCall > kRate) at = 0;
        for (int n = at; n < at + kCall; ++n) {
            float predictions[2];
            AdaptivePredictor<float, true>::predictPair(predictors[0], histories[0], predictors[1],
                                                        histories[1], predictions);
            sum += predictions[0] + predictions[1];
            histories[0].push(planes[0][static_cast<size_t>(n)]);
            histories[1].push(planes[1][static_cast<size_t>(n)]);
        }
        at += kCall;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCall);
}
BENCHMARK(BM_CodecPredictorPair)->Unit(benchmark::kMicrosecond);

void BM_CodecEncodeBlock(benchmark::State& state)
{
    std::vector<float> planes[2];
    makePlanes(planes);
    auto encoder = Encoder<float>::create(nullptr);
    if (!encoder) {
        state.SkipWithError("no encoder");
        return;
    }
    EncoderResetSettings settings;
    settings.version = 3;
    settings.bitRate = 320;
    ResetPacketFields fields;
    resetEncoder(*encoder, settings, fields, nullptr);
    std::vector<float> work(3 * kEncoderBlockCapacity);
    std::vector<int32_t> symbols(3 * kEncoderBlockCapacity);
    int at = 0;
    float energy = 0.0f;
    uint64_t values = 0;
    for (auto _ : state) {
        if (at + kCall > kRate) at = 0;
        for (int n = 0; n < kCall; ++n) {
            const float left = planes[0][static_cast<size_t>(at + n)];
            const float right = planes[1][static_cast<size_t>(at + n)];
            work[static_cast<size_t>(n)] = left;
            work[kEncoderBlockCapacity + static_cast<size_t>(n)] = right;
            work[2 * kEncoderBlockCapacity + static_cast<size_t>(n)] = 0.5f * (left - right);
        }
        encoder->encodeBlock(work.data(), symbols.data(), kCall, &energy, &values);
        at += kCall;
    }
    benchmark::DoNotOptimize(energy);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCall);
}
BENCHMARK(BM_CodecEncodeBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velorin
