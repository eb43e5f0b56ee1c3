// The legacy stream format's predictor, quantiser and block pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "codec/LegacyEncoder.h"

namespace velorin {
namespace {

TEST(LegacyPredictor, WindowHistoryOfZerosAndSnapshots)
{
    HammingWindowFilter<16> w16;
    HammingWindowFilter<6> w6;
    EXPECT_NEAR(w16.weights[0], 4.0 / 46, 1e-15);
    EXPECT_NEAR(w16.weights[15], 4.0 / 46, 1e-7);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(w6.weights[n], w16.weights[3 * n]) << n;

    LegacyPredictor<16> predictor;
    predictor.reset();
    LegacyHistory<16> history;
    const Prediction<double> p = predictor.predict(history);
    EXPECT_EQ(p.clamped, 0.0);
    EXPECT_EQ(p.raw, 0.0);

    struct Case {
        double value;
        uint8_t byte;
        double reloaded;
    };
    for (const Case& c : {Case{1.0, 255, 0.9921875}, Case{-1.0, 0, -1.0}, Case{1.7, 255, 0.9921875},
                          Case{-2.0, 0, -1.0}, Case{0.0, 128, 0.0}, Case{0.3, 166, 0.296875}}) {
        LegacyHistory<16> h;
        for (int i = 0; i < 20; ++i) h.push(c.value);
        uint8_t bytes[16];
        predictor.snapshotHistory(h, bytes);
        EXPECT_EQ(bytes[0], c.byte) << c.value;
        EXPECT_EQ(bytes[15], c.byte) << c.value;
        EXPECT_EQ(h.samples[7], c.reloaded) << c.value;
        EXPECT_EQ(h.writeIndex, 0u);
    }
}

TEST(LegacyPredictor, PredictsASteadyTone)
{
    LegacyPredictor<16> predictor;
    predictor.reset();
    LegacyHistory<16> history;
    double error = 0, hold = 0;
    double last = 0;
    for (int i = 0; i < 2000; ++i) {
        const double sample = 0.5 * std::sin(2 * M_PI * 1000 * i / 38400.0);
        const double p = predictor.predict(history).clamped;
        if (i > 100) {
            error += (p - sample) * (p - sample);
            hold += (last - sample) * (last - sample);
        }
        history.push(sample);
        last = sample;
    }
    EXPECT_LT(std::sqrt(error / hold), 0.5);
}

TEST(LegacyQuantizer, LevelTablesForTheFormatsRates)
{
    struct Case {
        uint32_t rate;
        int levels, bits;
    };
    for (const Case& c :
         {Case{320, 154, 8}, Case{340, 154, 8}, Case{360, 280, 9}, Case{384, 280, 9}, Case{400, 280, 9}}) {
        auto q = std::make_unique<LegacyQuantizer>();
        QuantizerState<double> state;
        EXPECT_EQ(q->buildLevels(c.rate, state), c.bits) << c.rate;
        EXPECT_EQ(state.legacyLevelCount, c.levels) << c.rate;
        EXPECT_LE(q->levels[c.levels - 1], 65536.0);
    }
    auto q = std::make_unique<LegacyQuantizer>();
    QuantizerState<double> state;
    q->buildLevels(320, state);
    EXPECT_EQ(q->levels[16], 16.0);
    EXPECT_EQ(q->levels[17], 17.0);
    EXPECT_EQ(q->levels[18], 18.0625);
    // A rate far beyond the format is held to 400 kbit/s by the encoder.
    auto encoder = std::make_unique<LegacyEncoder>();
    uint8_t bytes[2][16], scale[2][2];
    EXPECT_EQ(encoder->reset(704, bytes, scale), 9);
    EXPECT_EQ(encoder->bitRate, 400u);
    EXPECT_EQ(encoder->states[0].legacyLevelCount, 280);
    EXPECT_EQ(encoder->reset(64, bytes, scale), 8);
    EXPECT_EQ(encoder->bitRate, 320u);
}

TEST(LegacyQuantizer, QuantisationRateControlAndSnapshot)
{
    auto q = std::make_unique<LegacyQuantizer>();
    QuantizerState<double> state;
    q->buildLevels(320, state);
    state.energy = 0.5;
    state.scale = 0.0;
    double residual = 0.00001, step = 0;
    EXPECT_EQ(q->quantize(residual, step, 320, state), 0);
    EXPECT_EQ(residual, 0.0);
    EXPECT_EQ(step, q->minStep);
    EXPECT_EQ(state.energy, 0.9 * 0.5);

    residual = -18.0 * q->minStep;
    EXPECT_EQ(q->quantizeWithStep(residual, q->minStep, state), -18);  // 18 lies nearer 18.0625 than 17
    EXPECT_EQ(residual, -18.0625 * q->minStep);
    q->levels[18] = 19.0;  // an exact tie between 17 and 19 goes up
    residual = 18.0;
    EXPECT_EQ(q->quantizeWithStep(residual, 1.0, state), 18);
    residual = 1e9;
    EXPECT_EQ(q->quantizeWithStep(residual, 1.0, state), 153);

    QuantizerState<double> rate{0, 2.0, 0, 0};
    q->adaptScale(1000, 1000, rate, 0.1f);
    EXPECT_EQ(rate.scale, 2.0);
    q->adaptScale(2000, 1000, rate, 0.1f);
    EXPECT_EQ(rate.scale, 3.0);
    q->adaptScale(500, 1000, rate, 0.0f);  // quiet and under budget
    EXPECT_EQ(rate.scale, 3.0);
    q->adaptScale(500, 1000, rate, 0.1f);
    EXPECT_EQ(rate.scale, 2.75);
    rate.scale = 0.1;
    q->adaptScale(0, 1000, rate, 0.1f);
    EXPECT_EQ(rate.scale, 0.0);

    QuantizerState<double> snap{0.05, 64.0, 0, 0};
    uint8_t bytes[2];
    q->snapshotState(snap, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_DOUBLE_EQ(snap.energy, 0.05);
    EXPECT_DOUBLE_EQ(snap.scale, 64.0);
    snap = {0.1, 0.0, 0, 0};
    q->snapshotState(snap, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_DOUBLE_EQ(snap.energy, 0.05);
}

TEST(LegacyEncoder, BlockPassCodesSilenceAsZerosAndFlagsTheThirdPlane)
{
    auto encoder = std::make_unique<LegacyEncoder>();
    uint8_t bytes[2][16], scale[2][2];
    encoder->reset(320, bytes, scale);
    std::vector<float> planes(3 * 8192);
    std::vector<int32_t> symbols(3 * 8192, 5);
    float energy = -1;
    uint64_t values = 0;
    EXPECT_TRUE(encoder->encodeBlock(planes.data(), symbols.data(), 408, &energy, &values));
    EXPECT_EQ(energy, 0.0f);
    EXPECT_EQ(values, 816u);
    for (uint64_t n = 0; n < 408; ++n) ASSERT_EQ(symbols[n] | symbols[8192 + n] | symbols[16384 + n], 0);
    planes[16384 + 30] = 0.5f;
    EXPECT_FALSE(encoder->encodeBlock(planes.data(), symbols.data(), 408, &energy, &values));
}

}  // namespace
}  // namespace velorin
