// The codec's entropy coder alone: blocks of 2,040 quantized values (the
// two channels of one encoder block) drawn from a Laplacian distribution
// with a few zero runs, coded at the stream's current version.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codec/HuffmanCoder.h"

namespace velorin {
namespace {

void BM_CodecHuffmanEncode(benchmark::State& state)
{
    constexpr int kBlocks = 16;
    constexpr int kValues = 2040;
    const double scale = static_cast<double>(state.range(0));
    std::mt19937 random(29);
    std::exponential_distribution<double> magnitude(1.0 / scale);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<int32_t>> blocks(kBlocks);
    for (std::vector<int32_t>& b : blocks) {
        while (b.size() < kValues) {
            if (unit(random) < 0.02) {
                b.insert(b.end(), 6 + random() % 20, 0);
                continue;
            }
            const int32_t v = static_cast<int32_t>(std::lround(magnitude(random)));
            b.push_back(unit(random) < 0.5 ? -v : v);
        }
        b.resize(kValues);
    }
    HuffmanCoder coder;
    coder.escapeWidth = 12;
    std::vector<uint8_t> out(16384);
    int at = 0;
    for (auto _ : state) {
        const std::vector<int32_t>& b = blocks[static_cast<size_t>(at)];
        benchmark::DoNotOptimize(coder.encode(b.data(), b.size(), out.data(), out.size(), 320, 3));
        at = (at + 1) % kBlocks;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kValues);
}
BENCHMARK(BM_CodecHuffmanEncode)->Arg(2)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velorin
