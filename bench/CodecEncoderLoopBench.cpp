// The codec encoder loop at 192 kHz: one block of MPX frames into the ring,
// encoded, coded and handed to the sender, for each stream format version.
// "realtime" is seconds of audio per second of work (the encoder's worker
// codes channel 1 on a second core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "codec/AudioSource.h"
#include "codec/CorvexContext.h"
#include "codec/TrpSender.h"

namespace velorin {
namespace {

void BM_CodecEncoderLoop(benchmark::State& state)
{
    auto context = std::make_unique<CorvexContext>();
    context->config.streamFormatVersion = static_cast<int32_t>(state.range(0));
    auto sender = std::make_unique<TRPSender>(*context);
    auto source = std::make_unique<AudioSource>(*sender, *context, false);
    // One second of frames, made before the timing starts.
    constexpr int kBlocks = 94;
    std::vector<float> frames(static_cast<size_t>(kBlocks) * 2040 * 9);
    for (uint64_t t = 0; t < static_cast<uint64_t>(kBlocks) * 2040; ++t) {
        const double s = static_cast<double>(t) / 192000.0;
        float* f = &frames[t * 9];
        f[0] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * s));
        f[1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 3100 * s));
        f[2] = static_cast<float>(0.05 * std::sin(2 * M_PI * 9000 * s));
        f[3] = static_cast<float>(std::fmod(19000.0 * s, 4.0));
        f[4] = 1.0f;
    }
    int block = 0;
    for (auto _ : state) {
        source->write(frames.data() + static_cast<size_t>(block) * 2040 * 9, 2040);
        source->run(2040, 192000);
        block = (block + 1) % kBlocks;
    }
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2040.0 / 192000.0, benchmark::Counter::kIsRate);
    source.reset();
    sender.reset();
}
BENCHMARK(BM_CodecEncoderLoop)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace velorin
