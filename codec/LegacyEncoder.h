// The legacy stream format's encoder (setting value 0): per sample a short
// backward-adaptive predictor (Hamming-windowed history, Durbin recursion
// through every order, the order of least error), an adaptive step and a
// level table of the integers up to c followed by a geometric series of
// ratio 1 + 1/c. One thread; blocks of at most 4,128 samples per plane.
// The bit rate is held to the format's 320 to 400 kbit/s, where the level
// table needs at most 280 of its 4,096 entries.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/AdaptivePredictor.h"
#include "codec/Quantizer.h"

namespace velorin {

class CodecReports;

template <int N>
struct HammingWindowFilter {
    HammingWindowFilter();
    void apply(double* samples) const;
    double weights[N];
};

template <int N>
struct LegacyHistory {
    void push(double value)
    {
        samples[writeIndex] = value;
        writeIndex = (writeIndex + 1) % N;
    }
    double recent(uint64_t i) const { return samples[(writeIndex + N * 4 - i) % N]; }
    double samples[512] = {};
    uint64_t writeIndex = 0;
};

template <int N>
class LegacyPredictor {
public:
    void reset();
    Prediction<double> predict(LegacyHistory<N>& history);
    void analyse(const LegacyHistory<N>& history);
    void snapshotHistory(LegacyHistory<N>& history, uint8_t* bytes) const;  // N = 16
    void clearHistory(LegacyHistory<N>& history) const;                     // N = 6

    double frame[N] = {};
    double autocorrelation[N] = {};
    double error[N] = {};
    double coefficients[N][N] = {};
    HammingWindowFilter<N> window;
    double normalisation = 1.0 / N;
};

class LegacyQuantizer {
public:
    explicit LegacyQuantizer(CodecReports* reports = nullptr) : reports_(reports) {}

    // The format's bit rates.
    static uint32_t clampRate(uint32_t bitRate)
    {
        return bitRate < 320 ? 320 : (bitRate > 400 ? 400 : bitRate);
    }

    // Fills the level table for the rate; the state takes the level count;
    // the bits a level index needs.
    int buildLevels(uint32_t bitRate, QuantizerState<double>& state);
    int quantize(double& residual, double& stepOut, uint32_t bitRate, QuantizerState<double>& state) const;
    int quantizeWithStep(double& residual, double step, QuantizerState<double>& state) const;
    void adaptScale(uint64_t used, uint64_t budget, QuantizerState<double>& state, float level) const;
    void snapshotState(QuantizerState<double>& state, uint8_t* bytes) const;

    double newWeight = 0.1;
    double oldWeight = 0.9;
    double minStep = 3.0517578125e-05;
    double levels[4096] = {};

private:
    int quantizeMagnitude(double& residual, double step, QuantizerState<double>& state) const;
    CodecReports* reports_;
};

class LegacyEncoder {
public:
    static constexpr uint64_t kMaxBlock = 4128;

    explicit LegacyEncoder(CodecReports* reports = nullptr);

    // The reset: histories and quantiser states of planes 0 and 1 as bytes
    // (16 + 2 each, continued from the bytes), plane 2 from zeros, the level
    // tables for the (clamped) rate. The widest index width of the three.
    int reset(uint32_t bitRate, uint8_t state[2][16], uint8_t scale[2][2]);

    bool encodeBlock(const float* planes, int32_t* symbols, uint64_t count, float* energyOut,
                     uint64_t* valueCountOut);

    QuantizerState<double> states[3];
    LegacyHistory<16> histories[2];
    LegacyHistory<6> thirdHistory;
    uint32_t bitRate = 0;
    LegacyPredictor<16> predictors[2];
    LegacyPredictor<6> thirdPredictor;
    std::shared_ptr<LegacyQuantizer> quantizers[2];
    LegacyQuantizer thirdQuantizer;

private:
    double steps_[2][kMaxBlock] = {};
};

}  // namespace velorin
