// Not a timing: the current encoders' output for several signals and
// settings, hashed. Each mix runs a fresh encoder through a reset (its
// bytes hashed), then 40 blocks of 408 samples per plane, with a reset
// packet every 16 blocks and a simple rate control between blocks; the
// symbols of the three planes, the energy, the silent-third-plane flag and
// the final histories go into the hash. A change that claims to keep the
// coded stream bit for bit must keep "hash" (no FFT plans are involved).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "OutputHash.h"
#include "codec/EncoderReset.h"

namespace velorin {

namespace {

constexpr uint64_t kCap = kEncoderBlockCapacity;
constexpr uint64_t kBlock = 408;
constexpr int kBlocks = 40;

enum class Signal { Tones, Noise, Loud, QuietThenBurst };

struct EncoderMix {
    bool single;  // Encoder<float> (version 3) or Encoder<double> (version 2)
    Signal signal;
    uint32_t bitRate;
    bool compact;
    bool variableBitRate;
    bool mono;
};

constexpr EncoderMix kEncoderMixes[] = {
    {true, Signal::Tones, 320, false, false, false},
    {true, Signal::Noise, 576, false, false, false},
    {true, Signal::Loud, 320, false, false, false},
    {true, Signal::QuietThenBurst, 192, true, true, false},
    {true, Signal::Tones, 160, true, false, true},
    {true, Signal::Noise, 1000, false, false, true},
    {false, Signal::Tones, 320, false, false, false},
    {false, Signal::Noise, 448, false, false, false},
    {false, Signal::Loud, 576, false, false, false},
    {false, Signal::QuietThenBurst, 320, false, false, false},
};

uint32_t hashWords(uint32_t h, const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

void fillPlanes(std::vector<float>& planes, Signal signal, int block, std::mt19937& random)
{
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (uint64_t n = 0; n < kBlock; ++n) {
        const uint64_t i = static_cast<uint64_t>(block) * kBlock + n;
        const double t = static_cast<double>(i) / 38400.0;
        float a = 0, b = 0, c = 0;
        switch (signal) {
        case Signal::Tones:
            a = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * t) + 0.1 * std::sin(2 * M_PI * 7300 * t));
            b = static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * t + 0.3));
            c = static_cast<float>(0.05 * std::sin(2 * M_PI * 2100 * t));
            break;
        case Signal::Noise:
            a = 0.2f * noise(random);
            b = 0.5f * a + 0.1f * noise(random);
            c = 0.02f * noise(random);
            break;
        case Signal::Loud:  // far past full scale: the clamp and the float fallback
            a = static_cast<float>(4.0 * std::sin(2 * M_PI * 300 * t) + 0.5 * noise(random));
            b = static_cast<float>(std::copysign(2.5, std::sin(2 * M_PI * 90 * t)));
            c = static_cast<float>(0.8 * std::sin(2 * M_PI * 5000 * t));
            break;
        case Signal::QuietThenBurst:
            if (block < 12) {
                a = b = c = 0;
            } else {
                const float e = static_cast<float>(std::exp(-static_cast<double>(i % 4000) / 600.0));
                a = e * 0.7f * noise(random);
                b = static_cast<float>(e * 0.6 * std::sin(2 * M_PI * 12000 * t));
                c = (block & 1) ? 0.0f : 0.01f * noise(random);
            }
            break;
        }
        planes[n] = a;
        planes[kCap + n] = b;
        planes[2 * kCap + n] = c;
    }
}

template <typename T>
uint32_t hashMix(const EncoderMix& mix, uint32_t h)
{
    auto encoder = Encoder<T>::create(nullptr);
    if (!encoder) return 0;
    EncoderResetSettings settings;
    settings.version = mix.single ? 3 : 2;
    settings.bitRate = mix.bitRate;
    settings.compact = mix.compact;
    settings.variableBitRate = mix.variableBitRate;
    settings.mono = mix.mono;
    std::mt19937 random(17);
    std::vector<float> planes(3 * kCap);
    std::vector<int32_t> symbols(3 * kCap);
    for (int block = 0; block < kBlocks; ++block) {
        if (block % 16 == 0) {
            ResetPacketFields fields;
            const int width = resetEncoder(*encoder, settings, fields, nullptr);
            h = hashWords(h, &width, sizeof width);
            h = hashWords(h, fields.state, sizeof fields.state);
            h = hashWords(h, fields.scale, sizeof fields.scale);
        }
        fillPlanes(planes, mix.signal, block, random);
        float energy = 0;
        uint64_t values = 0;
        const bool silent = encoder->encodeBlock(planes.data(), symbols.data(), kBlock, &energy, &values);
        for (int p = 0; p < 3; ++p)
            h = hashWords(h, symbols.data() + static_cast<uint64_t>(p) * kCap, kBlock * sizeof(int32_t));
        h = hashFloats(h, &energy, 1);
        h = hashWords(h, &silent, 1);
        // A rate control of the loop's shape: spend against a budget.
        int32_t spent = 0;
        for (uint64_t n = 0; n < 2 * kBlock; ++n)
            spent += 2 + std::abs(symbols[n < kBlock ? n : kCap + n - kBlock]);
        for (int c = 0; c < 2; ++c)
            encoder->quantizer[c]->adaptScale(spent, static_cast<int32_t>(mix.bitRate * 2), 2 * kBlock,
                                              encoder->state.template quantizerStates<T>()[c], 1.0f);
    }
    for (int c = 0; c < 2; ++c) {
        const auto& history = encoder->state.template channelHistories<T>()[c];
        h = hashWords(h, history.samples, sizeof history.samples);
    }
    return h;
}

void BM_CodecEncoderOutputHash(benchmark::State& state)
{
    uint32_t hash = kHashStart;
    for (auto _ : state) {
        hash = kHashStart;
        for (const EncoderMix& mix : kEncoderMixes)
            hash = mix.single ? hashMix<float>(mix, hash) : hashMix<double>(mix, hash);
    }
    state.counters["hash"] = static_cast<double>(hash);
}

}  // namespace

BENCHMARK(BM_CodecEncoderOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace velorin
