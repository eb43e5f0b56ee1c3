// Not a timing: the codec input resampler's output for several signals
// and write sizes, hashed. Each case runs a fresh resampler (and one with a
// fade table of its own) through writes of sizes that start its frames at
// every place in the input ring and its output frames at every place in
// the output ring, reading after each write; every sample read goes into
// the hash. A change that claims to keep the resampler bit for bit must
// keep "hash" (with VELORIN_BENCH_ESTIMATED=1, see OutputHash.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "OutputHash.h"
#include "codec/Resampler.h"

namespace velorin {

namespace {

enum class Input { Tones, Noise, Silence, SilenceThenTone };

uint32_t hashCase(uint32_t hash, Input input, uint64_t writeSize, bool fades)
{
    Resampler r;
    if (fades)
        for (int i = 0; i < 512; ++i) r.fade[i] = 0.5f + 0.5f * std::sin(0.01f * static_cast<float>(i));
    std::mt19937 random(static_cast<uint32_t>(writeSize));
    std::normal_distribution<float> noise(0.0f, 0.3f);
    constexpr uint64_t kTotal = 60000;
    std::vector<float> samples(kTotal);
    for (uint64_t n = 0; n < kTotal; ++n) {
        const float t = static_cast<float>(n);
        switch (input) {
        case Input::Tones: samples[n] = 0.4f * std::sin(0.013f * t) + 0.2f * std::sin(0.41f * t); break;
        case Input::Noise: samples[n] = noise(random); break;
        case Input::Silence: samples[n] = 0.0f; break;
        case Input::SilenceThenTone: samples[n] = n < 20000 ? 0.0f : 0.7f * std::sin(0.002f * t); break;
        }
    }
    std::vector<float> out(Resampler::kMaxRead);
    for (uint64_t done = 0; done < kTotal;) {
        const uint64_t count = std::min(writeSize, kTotal - done);
        r.write(samples.data() + done, count);
        done += count;
        const uint64_t got = r.read(out.data());
        hash = hashFloats(hash, out.data(), got);
    }
    return hash;
}

void BM_ResamplerOutputHash(benchmark::State& state)
{
    uint32_t hash = kHashStart;
    for (auto _ : state) {
        hash = kHashStart;
        for (const Input input : {Input::Tones, Input::Noise, Input::Silence, Input::SilenceThenTone})
            for (const uint64_t size : {1ull, 97ull, 1764ull, 2500ull, 4704ull})
                for (const bool fades : {false, true}) hash = hashCase(hash, input, size, fades);
    }
    state.counters["hash"] = static_cast<double>(hash);
}

}  // namespace

BENCHMARK(BM_ResamplerOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace velorin
