// Not a timing: the RDS bit detector's sections for several signals and
// rates, hashed. Each case runs a fresh detector on one stream through 120
// blocks: biphase bits at a clean and a weak level, the bits under noise,
// noise alone, a level that switches on and off, a block with a NaN and
// infinities (the phases restart), and bits whose rate is a little off;
// at 192 kHz and 38.4 kHz, long and short phase fields. The sections, the
// valid flags and the final phases, power and smoothed vectors go into the
// hash. A change that claims to keep the coded stream bit for bit must
// keep "hash".
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "OutputHash.h"
#include "codec/RdsBitDetector.h"

namespace velorin {

namespace {

enum class RdsSignal { Clean, Weak, Noisy, NoiseOnly, Gated, NonFinite, OffRate };

struct RdsCase {
    RdsSignal signal;
    double rate;
    int stream;
    bool shortPhase;
};

constexpr RdsCase kRdsCases[] = {
    {RdsSignal::Clean, 192000.0, 0, false},   {RdsSignal::Weak, 192000.0, 1, true},
    {RdsSignal::Noisy, 38400.0, 0, false},    {RdsSignal::NoiseOnly, 38400.0, 2, false},
    {RdsSignal::Gated, 38400.0, 3, true},     {RdsSignal::NonFinite, 38400.0, 0, false},
    {RdsSignal::OffRate, 192000.0, 1, false}, {RdsSignal::Clean, 38400.0, 2, true},
};

uint32_t hashCase(const RdsCase& c, uint32_t h)
{
    const uint64_t frames = static_cast<uint64_t>(c.rate / 94.1176);  // about one packet's block
    std::vector<float> block(frames * RdsBitDetector::kFrameChannels, 0.0f);
    std::mt19937 random(static_cast<uint32_t>(c.stream * 31 + static_cast<int>(c.signal)));
    std::normal_distribution<float> noise(0.0f, 1.0f);
    RdsBitDetector detector;
    detector.init(nullptr);
    const double bitRate = c.signal == RdsSignal::OffRate ? 1187.5 * 1.0004 : 1187.5;
    uint32_t bits = 0x1FF;
    double bitTime = 0.21;
    for (int b = 0; b < 120; ++b) {
        for (uint64_t n = 0; n < frames; ++n) {
            const double before = bitTime;
            bitTime += bitRate / c.rate;
            if (std::floor(bitTime) != std::floor(before)) {
                const uint32_t bit = ((bits >> 8) ^ (bits >> 4)) & 1;
                bits = ((bits << 1) | bit) & 0x1FF;
            }
            const double d = (bits & 1) ? 1.0 : -1.0;
            const double biphase = d * std::sin(2 * M_PI * (bitTime - std::floor(bitTime)));
            double level = 0.05;
            float extra = 0.0f;
            switch (c.signal) {
            case RdsSignal::Weak: level = 0.004; break;
            case RdsSignal::Noisy: extra = 0.02f * noise(random); break;
            case RdsSignal::NoiseOnly:
                level = 0.0;
                extra = 0.03f * noise(random);
                break;
            case RdsSignal::Gated: level = (b / 10) % 2 == 0 ? 0.05 : 0.0; break;
            default: break;
            }
            float x = static_cast<float>(level * biphase) + extra;
            if (c.signal == RdsSignal::NonFinite && b == 50 && n < 3)
                x = n == 0 ? std::numeric_limits<float>::quiet_NaN()
                           : (n == 1 ? std::numeric_limits<float>::infinity()
                                     : -std::numeric_limits<float>::infinity());
            block[n * RdsBitDetector::kFrameChannels + 5 + static_cast<uint64_t>(c.stream)] = x;
        }
        detector.setPhaseIncrement(static_cast<float>(1187.5 / c.rate));
        uint8_t section[RdsBitDetector::kMaxSection] = {};
        uint8_t valid = 0;
        const size_t size = detector.detect(block.data(), frames, c.stream, section, &valid, c.shortPhase);
        for (size_t i = 0; i < size; ++i) h = (h ^ section[i]) * 16777619u;
        h = (h ^ valid) * 16777619u;
    }
    h = hashFloats(h, detector.phases, 2);
    h = hashFloats(h, &detector.power, 1);
    h = hashFloats(h, detector.smoothed, 4);
    return h;
}

void BM_CodecRdsBitsOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state)
        for (const RdsCase& c : kRdsCases) h = hashCase(c, h);
    state.counters["hash"] = static_cast<double>(h);
}

}  // namespace

BENCHMARK(BM_CodecRdsBitsOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace velorin
