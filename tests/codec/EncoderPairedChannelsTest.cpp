// The float encoder's paired channels (both coded on the calling thread, the
// two recursions in the lanes of one vector) against its worker form, bit
// for bit: symbols, energies and every field of the coding state, over real
// music and the blocks where the two channels take different paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "codec/EncoderReset.h"
#include "support/MusicFiles.h"

namespace velorin {
namespace {

constexpr uint64_t kCap = kEncoderBlockCapacity;

uint32_t bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
uint64_t bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

void expectSameState(const EncoderState& a, const EncoderState& b, const std::string& where)
{
    for (int c = 0; c < 2; ++c) {
        const PredictorHistory<float, true>& x = a.floatChannelHistories[c];
        const PredictorHistory<float, true>& y = b.floatChannelHistories[c];
        ASSERT_EQ(std::memcmp(x.samples, y.samples, sizeof x.samples), 0) << where << " channel " << c;
        ASSERT_EQ(x.writeIndex, y.writeIndex) << where;
        ASSERT_EQ(x.count, y.count) << where;
        ASSERT_EQ(x.zeroRun, y.zeroRun) << where;
        ASSERT_EQ(bits(x.lastPrediction), bits(y.lastPrediction)) << where << " channel " << c;
        ASSERT_EQ(bits(x.previousPrediction), bits(y.previousPrediction)) << where << " channel " << c;
        ASSERT_EQ(x.middleSumsStale, y.middleSumsStale) << where;
        for (int lag = 0; lag < 12; ++lag)
            ASSERT_EQ(bits(x.middleSums[lag]), bits(y.middleSums[lag]))
                << where << " channel " << c << " lag " << lag;
    }
    for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(bits(a.floatQuantizerStates[p].energy), bits(b.floatQuantizerStates[p].energy))
            << where << p;
        ASSERT_EQ(bits(a.floatQuantizerStates[p].scale), bits(b.floatQuantizerStates[p].scale)) << where << p;
        ASSERT_EQ(a.floatQuantizerStates[p].table, b.floatQuantizerStates[p].table) << where << p;
    }
    ASSERT_EQ(std::memcmp(a.floatThirdHistory.samples, b.floatThirdHistory.samples,
                          sizeof a.floatThirdHistory.samples),
              0)
        << where;
}

// One block of the schedule: where its samples come from and what is done
// to them.
enum class Shape {
    Music,
    FirstSilent,         // channel 0 +0 throughout, channel 1 music
    SecondNegativeZero,  // channel 1 -0 throughout, channel 0 music
    BothSilent,
    Awkward,  // music with NaN, infinities, signed zeros and subnormals
    Loud,     // music far past full scale: the clamp and the fallback
};

struct Step {
    Shape shape;
    uint64_t count;
    bool resetBefore = false;
    bool mono = false;
};

TEST(Encoder, PairedChannelsGiveTheWorkerFormsBits)
{
    if (!pairedChannelPredictionsRun()) GTEST_SKIP() << "the paired form does not run here";
    const std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 2u * 60000u);

    auto worker = Encoder<float>::create(nullptr);
    auto paired = Encoder<float>::create(nullptr);
    ASSERT_TRUE(worker && paired);
    worker->pairedChannels = false;
    ASSERT_TRUE(paired->pairedChannels);

    // The silences reach the silent windows (every pushed value +0) in
    // their channel only: from the fresh histories, and after a reset taken
    // in silence (the history restarts from bytes of exact zeros).
    const Step schedule[] = {
        {Shape::FirstSilent, 500},
        {Shape::Music, 408, true},
        {Shape::Music, 1},
        {Shape::Music, 7},
        {Shape::Music, 333},
        {Shape::FirstSilent, 700},
        {Shape::FirstSilent, 700, true},
        {Shape::FirstSilent, 50},
        {Shape::Music, 408},
        {Shape::SecondNegativeZero, 650},
        {Shape::SecondNegativeZero, 650, true},
        {Shape::Awkward, 408},
        {Shape::BothSilent, 400},
        {Shape::BothSilent, 400, true},
        {Shape::BothSilent, 30},
        {Shape::Music, 408},
        {Shape::Loud, 408},
        {Shape::Music, 408, false, true},
        {Shape::Music, 2000, true},
        {Shape::Awkward, 129},
        {Shape::Music, 8192},
    };
    std::vector<float> planesA(3 * kCap), planesB(3 * kCap);
    std::vector<int32_t> symbolsA(3 * kCap), symbolsB(3 * kCap);
    uint64_t position = 0;
    int block = 0;
    for (const Step& step : schedule) {
        const std::string where = "block " + std::to_string(block++);
        if (step.resetBefore) {
            EncoderResetSettings settings;
            settings.version = 3;
            settings.bitRate = 320 + 64 * static_cast<uint32_t>(block % 3);
            settings.variableBitRate = block % 2 == 1;
            ResetPacketFields fieldsA, fieldsB;
            EXPECT_EQ(resetEncoder(*worker, settings, fieldsA, nullptr),
                      resetEncoder(*paired, settings, fieldsB, nullptr));
            ASSERT_EQ(std::memcmp(fieldsA.state, fieldsB.state, sizeof fieldsA.state), 0) << where;
        }
        worker->state.mono = step.mono;
        paired->state.mono = step.mono;
        const float gain = step.shape == Shape::Loud ? 8.0f / 32768.0f : 0.9f / 32768.0f;
        for (uint64_t n = 0; n < step.count; ++n) {
            const size_t frame = (position + n) % (music.size() / 2);
            float left = music[2 * frame] * gain;
            float right = music[2 * frame + 1] * gain;
            if (step.shape == Shape::FirstSilent || step.shape == Shape::BothSilent) left = 0.0f;
            if (step.shape == Shape::SecondNegativeZero || step.shape == Shape::BothSilent) right = -0.0f;
            if (step.shape == Shape::Awkward) {
                const float awkward[] = {
                    std::numeric_limits<float>::quiet_NaN(),  std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(),  -0.0f,
                    std::numeric_limits<float>::denorm_min(), -1e-40f};
                if (n % 37 == 5) left = awkward[(n / 37) % 6];
                if (n % 23 == 11) right = awkward[(n / 23 + 3) % 6];
            }
            planesA[n] = left;
            planesA[kCap + n] = right;
            planesA[2 * kCap + n] = 0.5f * (left - right);
        }
        position += step.count;
        planesB = planesA;
        float energyA = -1, energyB = -2;
        uint64_t valuesA = 1, valuesB = 2;
        const bool silentA = worker->encodeBlock(planesA.data(), symbolsA.data(), step.count, &energyA,
                                                 &valuesA);
        const bool silentB = paired->encodeBlock(planesB.data(), symbolsB.data(), step.count, &energyB,
                                                 &valuesB);
        EXPECT_EQ(silentA, silentB) << where;
        EXPECT_EQ(valuesA, valuesB) << where;
        EXPECT_EQ(bits(energyA), bits(energyB)) << where;
        for (int p = 0; p < 3; ++p)
            for (uint64_t n = 0; n < step.count; ++n)
                ASSERT_EQ(symbolsA[p * kCap + n], symbolsB[p * kCap + n])
                    << where << " plane " << p << ' ' << n;
        ASSERT_EQ(std::memcmp(planesA.data(), planesB.data(), planesA.size() * sizeof(float)), 0) << where;
        expectSameState(worker->state, paired->state, where);
    }
}

// The float channel recursion as the single-channel predictor takes it.
void plainRecursion(const float* r, float* out)
{
    float a[12][12] = {};
    float error = r[0];
    for (int m = 1; m <= 11; ++m) {
        float acc = 0;
        for (int i = 1; i <= m - 1; ++i) acc += a[m - 1][i] * r[m - i];
        const float reflection = (r[m] - acc) * (1.0f / std::max(error, 4.81482486096808963e-35f));
        a[m][m] = reflection;
        for (int i = 1; i <= m - 1; ++i) a[m][i] = a[m - 1][i] - reflection * a[m - 1][m - i];
        error = error * (1.0f - reflection * reflection);
    }
    for (int i = 1; i <= 11; ++i) out[i] = a[11][i];
}

// The paired recursion on autocorrelations the encoder's sums never give
// as well: -0 lags (where the plain sums' leading +0 matters), an error
// below the floor, NaN, infinities and subnormals, each in one lane while
// the other holds ordinary values, and the two lanes swapped.
TEST(Encoder, PairedRecursionGivesEachChannelsBits)
{
    if (!pairedChannelPredictionsRun()) GTEST_SKIP() << "the paired form does not run here";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<std::vector<float>> cases = {
        {1.0f, 0.9f, 0.7f, 0.4f, 0.1f, -0.2f, -0.4f, -0.5f, -0.4f, -0.2f, 0.0f, 0.1f},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f},
        {1.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, -0.0f, 0.0f, 0.0f, -0.0f, 0.0f, -0.0f},
        {2.0f, 0.0f, -0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.0f},
        // Order 4's products are all -0 (the plain sum +0, one without the
        // leading +0 -0) and r[4] = -0 turns the reflection's sign.
        {-1.0f, 1.0f, -1.0f, 1.0f, -0.0f, 0.0f, -0.0f, -0.0f, -1.0f, 2.0f, -1.0f, 2.0f},
        {1e-36f, 1e-37f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e-38f},
        {1.0f, 0.5f, nan, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0},
        {inf, 0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1.0f, inf, -inf, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {tiny, tiny, -tiny, tiny, 0, 0, 0, 0, 0, 0, 0, 0},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {-1.0f, 0.3f, 0.2f, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    for (int k = 0; k < 200; ++k) {
        std::vector<float> r(12);
        r[0] = 1.0f + std::fabs(spread(random));
        for (int lag = 1; lag < 12; ++lag) r[lag] = r[lag - 1] * (0.9f + 0.1f * spread(random));
        cases.push_back(r);
    }
    const auto same = [](float a, float b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); };
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t j = 0; j < cases.size(); j += (j < 12 ? 1 : 37)) {
            float expected0[12], expected1[12], got0[12] = {}, got1[12] = {};
            plainRecursion(cases[i].data(), expected0);
            plainRecursion(cases[j].data(), expected1);
            solveFloatChannelPair(cases[i].data(), cases[j].data(), got0, got1);
            for (int c = 1; c <= 11; ++c) {
                ASSERT_TRUE(same(got0[c], expected0[c])) << i << ' ' << j << " coefficient " << c;
                ASSERT_TRUE(same(got1[c], expected1[c])) << i << ' ' << j << " coefficient " << c;
            }
        }
}

}  // namespace
}  // namespace velorin
