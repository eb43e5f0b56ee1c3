// The decoder's side of the audio planes: the state a reset packet
// describes, then the samples of each block from its symbols, through the
// same predictor and quantiser classes as the encoder.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "codec/AdaptivePredictor.h"
#include "codec/Encoder.h"
#include "codec/Quantizer.h"

namespace velorin::reference {

template <typename T>
struct ReferencePlanes {
    ReferencePlanes() : quantizer(Encoder<T>::create(nullptr)->quantizer[0])
    {
        for (auto& p : predictors) p.reset();
        third.reset();
    }
    // The state a reset packet describes.
    void restart(const uint8_t* packet, uint32_t rate, bool compact, bool vbr, int32_t noise)
    {
        const size_t h = (packet[4] & 0x04) ? 8 : 5;
        const size_t stateBytes = compact ? 12 : 16;
        const int snapshot = std::is_same_v<T, double> ? 16 : 12;
        for (int c = 0; c < 2; ++c) {
            const uint8_t* s = packet + h + c * (stateBytes + 2);
            histories[c] = PredictorHistory<T, true>{};
            for (int i = 0; i < snapshot; ++i)
                histories[c].samples[i] = static_cast<T>(static_cast<int32_t>(s[i]) - 128) /
                                          static_cast<T>(128);
            histories[c].writeIndex = histories[c].count = static_cast<uint64_t>(snapshot);
            if constexpr (std::is_same_v<T, float>) {
                histories[c].lastPrediction = histories[c].samples[snapshot - 1];
                histories[c].previousPrediction = histories[c].samples[snapshot - 2];
                histories[c].middleSumsStale = false;
            }
            const T e = static_cast<T>(s[stateBytes]) / T(255);
            const T k = static_cast<T>(s[stateBytes + 1]) / T(255);
            states[c].energy = e * e;
            states[c].scale = T(2) * (k * k);
            if constexpr (std::is_same_v<T, float>)
                quantizer->configure(std::clamp<uint32_t>(rate, compact ? 160 : 320, 1000), vbr, noise,
                                     states[c]);
            else
                quantizer->selectTable(std::clamp<uint32_t>(rate, 320, 576), states[c]);
        }
        thirdHistory = PredictorHistory<T, false>{};
        thirdHistory.middleSumsStale = false;
        thirdHistory.writeIndex = thirdHistory.count = PredictorShape<T, false>::resetCount;
    }
    // The bit budget's step after a block, as the encoder's rate control
    // takes it: the bits charged and allowed, the value count and the
    // block's level.
    void adapt(int32_t charged, int32_t budget, uint32_t values, float level)
    {
        for (int c = 0; c < 2; ++c) quantizer->adaptScale(charged, budget, values, states[c], level);
    }
    // energy: the sum of the squared samples of both channels, each
    // channel's in single precision and in sample order, as the encoder
    // sums them.
    // thirdOut (optional) receives the third plane.
    void decode(const int32_t* channels, const int32_t* third3, uint64_t n, std::vector<T>* out,
                float* energy = nullptr, std::vector<T>* thirdOut = nullptr)
    {
        std::vector<T> steps[2];
        float sums[2] = {0.0f, 0.0f};
        for (int c = 0; c < 2; ++c)
            for (uint64_t i = 0; i < n; ++i) {
                const T p = predictors[c].predict(histories[c]).clamped;
                T step = std::max(states[c].scale * std::sqrt(states[c].energy), quantizer->stepFloor);
                const T r = quantizer->dequantize(channels[c * n + i], step, states[c]);
                steps[c].push_back(step);
                const T x = p + r;
                histories[c].push(x);
                out[c].push_back(x);
                sums[c] += x * x;  // the square in T, the sum in single precision
            }
        if (energy != nullptr) *energy = sums[0] + sums[1];
        for (uint64_t i = 0; i < n; ++i) {
            const T p = third.predict(thirdHistory).clamped;
            T step = jointStep(steps[0][i], steps[1][i]);
            const T r = quantizer->dequantize(third3 ? third3[i] : 0, step, states[2]);
            thirdHistory.push(p + r);
            if (thirdOut != nullptr) thirdOut->push_back(p + r);
        }
    }
    std::shared_ptr<Quantizer<T, true>> quantizer;
    AdaptivePredictor<T, true> predictors[2];
    PredictorHistory<T, true> histories[2];
    QuantizerState<T> states[3];
    AdaptivePredictor<T, false> third;
    PredictorHistory<T, false> thirdHistory;
};

// The encoder's rate control after a block, followed from what the packet
// shows: U bits used (without the reset packet), B allowed at the bit rate
// over 10,625 us, the reservoir shared out in halving parts, and the
// block's level. One follower per stream; the reservoir restarts at a reset.
struct RateControlFollower {
    int64_t reservoir = 0;

    template <typename Planes>
    void afterBlock(Planes& planes, size_t packetBytes, bool resetHere, size_t resetLength, uint32_t rate,
                    float energy)
    {
        if (resetHere) reservoir = 0;
        const int64_t used = 8 * static_cast<int64_t>(packetBytes - (resetHere ? resetLength : 0));
        const int64_t budget = static_cast<int64_t>(rate) * 10625 / 1000;
        const int64_t r = std::min(budget - used + reservoir, 10 * static_cast<int64_t>(rate));
        int64_t rest = r, share = 0;
        for (int64_t divisor : {32, 16, 8, 4, 2}) {
            const int64_t part = std::max(rest, -budget);
            share += part / divisor;
            rest -= part;
        }
        const int64_t charged = r > 0 && budget < used ? std::max(used - share, budget)
                                                       : (r < 0 ? used - share : used);
        reservoir = r;
        planes.adapt(static_cast<int32_t>(charged), static_cast<int32_t>(budget), 816,
                     std::sqrt(energy / 816.0f));
    }
};

}  // namespace velorin::reference
