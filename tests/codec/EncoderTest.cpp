// The current encoders and their channel smoother. A test decoder that
// shares only the predictor and quantiser classes rebuilds every plane from
// the symbols and must land on the encoder's history bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "codec/Encoder.h"
#include "codec/HfSmoother.h"
#include "support/MusicFiles.h"

namespace velorin {

template <>
struct ModuleStateAccess<HfSmoother> {
    static auto& bandOutput(HfSmoother& s) { return s.bandOutput; }
    static auto& highEnvelope(HfSmoother& s) { return s.highEnvelope; }
    static auto& highPassOutput(HfSmoother& s) { return s.highPassOutput; }
    static auto& bandInput(HfSmoother& s) { return s.bandInput; }
    static auto& bandEnvelope(HfSmoother& s) { return s.bandEnvelope; }
    static auto& highPassInput(HfSmoother& s) { return s.highPassInput; }
    static auto& lastOutput(HfSmoother& s) { return s.lastOutput; }
    static auto& ringIndex(HfSmoother& s) { return s.ringIndex; }
};

namespace {

using Smoother = ModuleStateAccess<HfSmoother>;

constexpr uint64_t kCap = kEncoderBlockCapacity;
constexpr uint64_t kBlock = 408;  // 2,040 samples at 192 kHz are 408 at 38.4 kHz

// Rebuilds the three planes from their symbols as a decoder does.
template <typename T>
struct PlaneDecoder {
    explicit PlaneDecoder(const EncoderState& start)
        : quantizer(Encoder<T>::create(nullptr)->quantizer[0])  // any quantizer: the tables are the same
    {
        EncoderState copy = start;
        for (int p = 0; p < 3; ++p) states[p] = copy.quantizerStates<T>()[p];
        for (int c = 0; c < 2; ++c) {
            predictors[c].reset();
            histories[c] = copy.channelHistories<T>()[c];
        }
        third.reset();
        thirdHistory = copy.thirdHistory<T>();
    }

    void decode(const int32_t* symbols, uint64_t count, std::vector<T>* out)
    {
        std::vector<T> steps[2];
        for (int c = 0; c < 2; ++c)
            for (uint64_t n = 0; n < count; ++n) {
                const T p = predictors[c].predict(histories[c]).clamped;
                T step = std::max(states[c].scale * std::sqrt(states[c].energy), quantizer->stepFloor);
                const T r = quantizer->dequantize(symbols[c * kCap + n], step, states[c]);
                steps[c].push_back(step);
                histories[c].push(p + r);
                out[c].push_back(p + r);
            }
        for (uint64_t n = 0; n < count; ++n) {
            const T p = third.predict(thirdHistory).clamped;
            T step = jointStep(steps[0][n], steps[1][n]);
            const T r = quantizer->dequantize(symbols[2 * kCap + n], step, states[2]);
            thirdHistory.push(p + r);
            out[2].push_back(p + r);
        }
    }

    std::shared_ptr<Quantizer<T, true>> quantizer;
    QuantizerState<T> states[3];
    AdaptivePredictor<T, true> predictors[2];
    PredictorHistory<T, true> histories[2];
    AdaptivePredictor<T, false> third;
    PredictorHistory<T, false> thirdHistory;
};

template <typename T>
void prepareForRate(Encoder<T>& encoder, uint32_t rate)
{
    for (int c = 0; c < 2; ++c) {
        QuantizerState<T>& s = encoder.state.template quantizerStates<T>()[c];
        s.scale = T(0.1);
        if constexpr (std::is_same_v<T, float>)
            encoder.quantizer[c]->configure(rate, false, 32, s);
        else
            encoder.quantizer[c]->selectTable(rate, s);
    }
}

void fillBlock(std::vector<float>& planes, uint64_t block, double amplitude)
{
    for (uint64_t n = 0; n < kBlock; ++n) {
        const double t = static_cast<double>(block * kBlock + n) / 38400.0;
        planes[n] = static_cast<float>(amplitude * std::sin(2 * M_PI * 1000 * t));
        planes[kCap + n] = static_cast<float>(amplitude * std::sin(2 * M_PI * 1000 * t + 0.7) +
                                              0.01 * std::sin(2 * M_PI * 5300 * t));
        planes[2 * kCap + n] = static_cast<float>(0.05 * std::sin(2 * M_PI * 2100 * t));
    }
}

template <typename T>
void expectDecodedBitForBit(double minimumSnrDb)
{
    auto encoder = Encoder<T>::create(nullptr);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->state.formatVersion, -1);
    EXPECT_EQ(encoder->state.bitRate, 0u);
    prepareForRate(*encoder, 320);
    PlaneDecoder<T> decoder(encoder->state);
    std::vector<float> planes(3 * kCap), input[2];
    std::vector<int32_t> symbols(3 * kCap);
    std::vector<T> decoded[3];
    for (uint64_t block = 0; block < 60; ++block) {
        fillBlock(planes, block, 0.5);
        input[1].insert(input[1].end(), planes.begin() + kCap, planes.begin() + kCap + kBlock);
        float energy = -1;
        uint64_t values = 0;
        const bool thirdSilent = encoder->encodeBlock(planes.data(), symbols.data(), kBlock, &energy,
                                                      &values);
        EXPECT_FALSE(thirdSilent);
        EXPECT_EQ(values, 2 * kBlock);
        EXPECT_GT(energy, 0.0f);
        input[0].insert(input[0].end(), planes.begin(), planes.begin() + kBlock);  // plane 0 as smoothed
        decoder.decode(symbols.data(), kBlock, decoded);
    }
    // The decoder's histories are the encoder's, bit for bit.
    for (int c = 0; c < 2; ++c)
        for (int i = 1; i <= 64; ++i)
            ASSERT_EQ(decoder.histories[c].recent(i),
                      encoder->state.template channelHistories<T>()[c].recent(i));
    for (int i = 1; i <= 16; ++i)
        ASSERT_EQ(decoder.thirdHistory.recent(i), encoder->state.template thirdHistory<T>().recent(i));
    // A 1 kHz tone at -6 dB comes back clean on channel 0 (1 kHz passes the
    // smoother unchanged, so plane 0 is the tone).
    double signal = 0, noise = 0;
    for (size_t n = 0; n < input[0].size(); ++n) {
        signal += static_cast<double>(input[0][n]) * input[0][n];
        const double e = static_cast<double>(decoded[0][n]) - input[0][n];
        noise += e * e;
    }
    EXPECT_GT(10 * std::log10(signal / noise), minimumSnrDb);
}

TEST(Encoder, DecoderRebuildsThePlanesBitForBitDouble)
{
    expectDecodedBitForBit<double>(40.0);
}
TEST(Encoder, DecoderRebuildsThePlanesBitForBitFloat)
{
    expectDecodedBitForBit<float>(40.0);
}

template <typename T>
void expectTwoEncodersAgree()
{
    auto a = Encoder<T>::create(nullptr);
    auto b = Encoder<T>::create(nullptr);
    prepareForRate(*a, 256);
    prepareForRate(*b, 256);
    std::vector<float> planesA(3 * kCap), planesB(3 * kCap);
    std::vector<int32_t> symbolsA(3 * kCap), symbolsB(3 * kCap);
    for (uint64_t block = 0; block < 30; ++block) {
        fillBlock(planesA, block, 0.3 + 0.01 * static_cast<double>(block));
        planesB = planesA;
        float ea, eb;
        uint64_t va, vb;
        a->encodeBlock(planesA.data(), symbolsA.data(), kBlock, &ea, &va);
        b->encodeBlock(planesB.data(), symbolsB.data(), kBlock, &eb, &vb);
        for (int p = 0; p < 3; ++p)
            for (uint64_t n = 0; n < kBlock; ++n)
                ASSERT_EQ(symbolsA[p * kCap + n], symbolsB[p * kCap + n]) << block << ' ' << p << ' ' << n;
        ASSERT_EQ(ea, eb);
    }
}

TEST(Encoder, TwoEncodersFedTheSameBlocksGiveTheSameSymbols)
{
    expectTwoEncodersAgree<double>();
    expectTwoEncodersAgree<float>();
}

TEST(Encoder, EmptyBlockMonoFoldAndSilentThirdPlane)
{
    auto encoder = Encoder<double>::create(nullptr);
    prepareForRate(*encoder, 320);
    std::vector<float> planes(3 * kCap);
    std::vector<int32_t> symbols(3 * kCap, 77);
    float energy = -1;
    uint64_t values = 99;
    EXPECT_TRUE(encoder->encodeBlock(planes.data(), symbols.data(), 0, &energy, &values));
    EXPECT_EQ(energy, 0.0f);
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(encoder->state.doubleChannelHistories[0].count, 0u);
    EXPECT_EQ(symbols[0], 77);

    // Mono with plane 1 the negated plane 0: both channels code silence.
    encoder->state.mono = true;
    fillBlock(planes, 0, 0.5);
    for (uint64_t n = 0; n < kBlock; ++n) {
        planes[kCap + n] = -planes[n];
        planes[2 * kCap + n] = 0;
    }
    EXPECT_TRUE(encoder->encodeBlock(planes.data(), symbols.data(), kBlock, &energy, &values));
    for (uint64_t n = 0; n < kBlock; ++n) {
        ASSERT_EQ(symbols[n], 0);
        ASSERT_EQ(symbols[kCap + n], 0);
        ASSERT_EQ(symbols[2 * kCap + n], 0);
    }
    EXPECT_EQ(energy, 0.0f);
    // One audible third-plane sample makes the plane count.
    encoder->state.mono = false;
    planes[2 * kCap + 100] = 0.3f;
    EXPECT_FALSE(encoder->encodeBlock(planes.data(), symbols.data(), kBlock, &energy, &values));
}

TEST(Encoder, OnlyTheCallersPlaneZeroIsSmoothed)
{
    auto encoder = Encoder<float>::create(nullptr);
    prepareForRate(*encoder, 320);
    std::vector<float> planes(3 * kCap);
    std::vector<int32_t> symbols(3 * kCap);
    for (int block = 0; block < 4; ++block) {
        for (uint64_t n = 0; n < kBlock; ++n) {
            const float v = static_cast<float>(0.8 *
                                               std::sin(2 * M_PI * 15000 * (block * kBlock + n) / 38400.0));
            planes[n] = v;
            planes[kCap + n] = v;
        }
        const std::vector<float> before(planes.begin() + kCap, planes.begin() + kCap + kBlock);
        float energy;
        uint64_t values;
        encoder->encodeBlock(planes.data(), symbols.data(), kBlock, &energy, &values);
        EXPECT_EQ(std::vector<float>(planes.begin() + kCap, planes.begin() + kCap + kBlock), before);
    }
    double changed = 0;
    for (uint64_t n = 0; n < kBlock; ++n) changed += std::fabs(planes[n] - planes[kCap + n]);
    EXPECT_GT(changed / kBlock, 0.1);
}

TEST(Encoder, DestroyingAnIdleEncoderReturnsPromptly)
{
    for (int i = 0; i < 20; ++i) {
        auto encoder = Encoder<double>::create(nullptr);
        ASSERT_TRUE(encoder);
    }
}

// --- the channel smoother ---

std::vector<float> tone(double frequency, double amplitude, size_t count, size_t offset = 0)
{
    std::vector<float> v(count);
    for (size_t n = 0; n < count; ++n)
        v[n] = static_cast<float>(amplitude *
                                  std::sin(2 * M_PI * frequency * static_cast<double>(n + offset) / 38400.0));
    return v;
}

TEST(HfSmoother, PassesSilenceDcAndMidTonesUnchanged)
{
    HfSmoother zeros;
    std::vector<float> silent(4000, 0.0f);
    zeros.process(silent.data(), silent.size());
    for (float v : silent) ASSERT_EQ(v, 0.0f);

    HfSmoother dc;
    std::vector<float> level(38400, 0.25f);
    dc.process(level.data(), level.size());
    for (size_t n = 0; n < level.size(); ++n) ASSERT_NEAR(level[n], 0.25f, 1e-7) << n;

    HfSmoother mid;
    std::vector<float> block = tone(1000, 0.5, 38400);
    const std::vector<float> input = block;
    mid.process(block.data(), block.size());
    for (size_t n = 4000; n < block.size(); ++n)  // after the onset
        ASSERT_NEAR(block[n], input[n], 1e-6) << n;
}

TEST(HfSmoother, LoudHighToneIsFollowedAtAboutAThirdPerStep)
{
    HfSmoother smoother;
    std::vector<float> block = tone(15000, 0.5, 38400);
    const std::vector<float> input = block;
    smoother.process(block.data(), block.size());
    double inputPower = 0, outputPower = 0;
    for (size_t n = 19200; n < block.size(); ++n) {
        inputPower += input[n] * input[n];
        outputPower += block[n] * block[n];
        const double step = input[n] - block[n - 1];
        if (std::fabs(step) > 0.1) {
            ASSERT_NEAR((block[n] - block[n - 1]) / step, 0.3306, 0.01) << n;
        }
    }
    EXPECT_LT(outputPower / inputPower, 0.1);
}

TEST(HfSmoother, RecoversFromANonFiniteSample)
{
    HfSmoother smoother;
    std::vector<float> first = tone(1000, 0.5, 400);
    first[10] = std::numeric_limits<float>::quiet_NaN();
    smoother.process(first.data(), first.size());
    EXPECT_TRUE(std::isnan(first[399]));
    std::vector<float> next = tone(1000, 0.5, 4000, 400);
    const std::vector<float> input = next;
    smoother.process(next.data(), next.size());
    for (size_t n = 0; n < next.size(); ++n) ASSERT_TRUE(std::isfinite(next[n])) << n;
    for (size_t n = 2000; n < next.size(); ++n) ASSERT_NEAR(next[n], input[n], 1e-6) << n;
    // The filters work again too: a loud high tone is still smoothed.
    std::vector<float> high = tone(15000, 0.5, 19200);
    smoother.process(high.data(), high.size());
    double power = 0;
    for (size_t n = 9600; n < high.size(); ++n) power += high[n] * high[n];
    EXPECT_LT(power / (9600 * 0.125), 0.1);
    for (double v : Smoother::bandOutput(smoother)) EXPECT_TRUE(std::isfinite(v));
    // A count of 0 only repairs the state.
    Smoother::highEnvelope(smoother) = std::numeric_limits<float>::infinity();
    Smoother::highPassOutput(smoother) = -3.95e27;
    smoother.process(nullptr, 0);
    EXPECT_EQ(Smoother::highEnvelope(smoother), 0.0f);
    EXPECT_EQ(Smoother::highPassOutput(smoother), -3.9e27);
}

// The smoother's loop as it was with its state in the object and the band
// filter's rings indexed each sample: the form the one with locals must
// match bit for bit (state repair done by the smoother's own call first).
struct RingSmoother {
    void process(HfSmoother& h, float* samples, uint64_t count)
    {
        h.process(nullptr, 0);  // the state repair
        float lastOutput = Smoother::lastOutput(h), highEnvelope = Smoother::highEnvelope(h),
              bandEnvelope = Smoother::bandEnvelope(h);
        double highPassInput = Smoother::highPassInput(h), highPassOutput = Smoother::highPassOutput(h);
        double* bandInput = Smoother::bandInput(h);
        double* bandOutput = Smoother::bandOutput(h);
        int32_t& ringIndex = Smoother::ringIndex(h);
        const float a = 0.99f;
        const float b = 1.0f - 0.99f;
        for (uint64_t n = 0; n < count; ++n) {
            const float x = samples[n];
            const float ratio = (1.0f / std::max(bandEnvelope, 0.001f)) * highEnvelope;
            float g = 1.0f;
            if (!(ratio < 0.55f)) {
                const float y = ratio * 1.8181817531585693f;
                const float yp = (2.0f * y + 18.0f) / (11.0f * y + 9.0f);
                g = (2.0f - yp) * yp;
            }
            const float out = lastOutput + (x - lastOutput) * g;
            auto ago = [&](const double* ring, int k) { return ring[(ringIndex + 4 - k) & 3]; };
            const double q = 0.034835352545500305 * static_cast<double>(x);
            const double r = q - 2.0 * ago(bandInput, 2) + ago(bandInput, 4) +
                             3.3547207868 * ago(bandOutput, 1) - 4.2731170649 * ago(bandOutput, 2) +
                             2.465807258 * ago(bandOutput, 3) - 0.548193795 * ago(bandOutput, 4);
            bandInput[ringIndex] = q;
            bandOutput[ringIndex] = r;
            ringIndex = (ringIndex + 1) & 3;
            const double p = 0.6079896496231161 * static_cast<double>(x);
            const double o = 0.2159792992 * highPassOutput + p - highPassInput;
            highPassInput = p;
            highPassOutput = o;
            highEnvelope = std::min(1.0f, std::fabs(static_cast<float>(o)) * b + highEnvelope * a);
            bandEnvelope = std::min(1.0f, std::fabs(static_cast<float>(r)) * b + bandEnvelope * a);
            lastOutput = out;
            samples[n] = out;
        }
        Smoother::lastOutput(h) = lastOutput;
        Smoother::highEnvelope(h) = highEnvelope;
        Smoother::bandEnvelope(h) = bandEnvelope;
        Smoother::highPassInput(h) = highPassInput;
        Smoother::highPassOutput(h) = highPassOutput;
    }
};

// A state field of both forms bit for bit. In the sanitizer build (-O1) the
// compiler may order a sum's operands otherwise than the release build, and
// which of two NaNs a sum keeps is that order, so there two NaNs count as
// equal; the release build compares every bit.
template <class T>
bool sameState(const T& x, const T& y)
{
    if constexpr (std::is_array_v<T>) {
        for (size_t i = 0; i < std::extent_v<T>; ++i)
            if (!sameState(x[i], y[i])) return false;
        return true;
    } else {
        if (std::memcmp(&x, &y, sizeof x) == 0) return true;
#if defined(__SANITIZE_ADDRESS__)
        if constexpr (std::is_floating_point_v<T>) return std::isnan(x) && std::isnan(y);
#endif
        return false;
    }
}

TEST(HfSmoother, StateInLocalsGivesTheRingFormsBits)
{
    // Music (one channel of music-a.wav, loud and quiet, with a stretch
    // pushed into the smoothing), then awkward values, in calls of odd
    // lengths (0, 1, 2, 3 and 5 move the ring by less than a turn): every
    // output and every state field bit for bit, the state repair included.
    const std::vector<float> music = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 2u * 40000u);
    std::vector<float> input;
    for (size_t i = 0; i < 40000; ++i)
        input.push_back(music[2 * i] * (i >= 20000 && i < 30000 ? 40.0f : 1.0f));
    for (size_t i = 0; i < 2000; ++i)
        input.push_back(i % 2 ? 0.9f : -0.9f);  // the top of the band: the smoothing's branch
    const float inf = std::numeric_limits<float>::infinity();
    const float awkward[] = {0.0f,  -0.0f,  1e-40f, -1e-40f, std::numeric_limits<float>::denorm_min(),
                             3e38f, -3e38f, inf,    -inf,    std::numeric_limits<float>::quiet_NaN(),
                             0.25f, -0.0f,  1e-30f};
    for (int r = 0; r < 3; ++r)
        for (float v : awkward) input.push_back(v);
    for (size_t i = 0; i < 3000; ++i) input.push_back(music[2 * (40000 + i) + 1]);

    HfSmoother locals;
    HfSmoother ring;
    RingSmoother reference;
    std::vector<float> a = input;
    std::vector<float> b = input;
    const uint64_t lengths[] = {0, 1, 2, 3, 5, 7, 129, 408, 333, 4096};
    size_t at = 0;
    for (size_t call = 0; at < input.size(); ++call) {
        SCOPED_TRACE(call);
        const uint64_t n = std::min<uint64_t>(lengths[call % std::size(lengths)], input.size() - at);
        locals.process(a.data() + at, n);
        reference.process(ring, b.data() + at, n);
        ASSERT_EQ(0, std::memcmp(a.data() + at, b.data() + at, n * sizeof(float))) << at;
        at += n;
        ASSERT_TRUE(sameState(Smoother::lastOutput(locals), Smoother::lastOutput(ring)));
        ASSERT_TRUE(sameState(Smoother::highEnvelope(locals), Smoother::highEnvelope(ring)));
        ASSERT_TRUE(sameState(Smoother::bandEnvelope(locals), Smoother::bandEnvelope(ring)));
        ASSERT_TRUE(sameState(Smoother::highPassInput(locals), Smoother::highPassInput(ring)));
        ASSERT_TRUE(sameState(Smoother::highPassOutput(locals), Smoother::highPassOutput(ring)));
        ASSERT_TRUE(sameState(Smoother::bandInput(locals), Smoother::bandInput(ring)));
        ASSERT_TRUE(sameState(Smoother::bandOutput(locals), Smoother::bandOutput(ring)));
        ASSERT_EQ(Smoother::ringIndex(locals), Smoother::ringIndex(ring));
    }
}

}  // namespace
}  // namespace velorin
