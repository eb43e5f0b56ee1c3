// One restoration pass's run fill of the declipper on a frame of 4,096
// samples with runs of 8 to 63 unreliable samples (most of the runs in
// clipped music are 16 to 64 samples long), the runs' fades kept from a
// first pass, eight samples a step (wide:1) and one at a time (wide:0), one
// binary.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "modules/restoration/Declipper.h"
#include "tests/modules/RepairTestSupport.h"
#include "tests/modules/restoration/RestorationKernelState.h"

namespace velorin {

namespace {

constexpr int kOrder = 12;
constexpr int kLength = 4096;
constexpr int kRow = 4224;

void BM_DeclipperRunFill(benchmark::State& state)
{
    detectCpu();
    const bool wide = state.range(0) != 0;
    LaneFraming lane(kOrder);
    AlignedPtr<DeclipperChannel> channel = DeclipperChannel::create();
    channel->resetHistory(kOrder);
    channel->attachWorkMemory(lane.work[0]);
    channel->setSampleRate(44100.0f);
    std::vector<float> ones(kRow, 1.0f), raw(kRow, 0.0f), x(kRow, 0.0f), restored(kRow, 0.0f);
    DeclipperFrameParameters& p = ChannelState::parameters(*channel);
    p.settings = DeclipperSettings{};
    p.weight = p.reciprocal = p.edgeFree = ones.data();
    for (int i = 0; i < kLength; ++i) {
        raw[i] = 12000.0f * std::sin(0.01f * static_cast<float>(i)) +
                 3000.0f * std::sin(0.37f * static_cast<float>(i));
        x[i] = 1.1f * raw[i] + 500.0f * std::sin(1.3f * static_cast<float>(i));
    }
    uint8_t* mask = ChannelState::mask(*channel);
    uint16_t* gaps = ChannelState::gapLength(*channel);
    std::memset(mask, 1, kLength);
    for (int start = 20, length = 8; start + length + 40 < kLength;
         start += length + 11, length = 8 + (length * 7 + 5) % 56) {
        std::memset(mask + start, 0, static_cast<size_t>(length));
        gaps[start] = static_cast<uint16_t>(length);
    }
    const bool before = useWideDeclipperRunFill(true);
    useWideDeclipperRunFill(wide);
    restored = raw;
    channel->fillRuns(raw.data(), x.data(), restored.data(), 20000.0f, true);
    // Later passes: the runs' fades kept from the first, as in most passes.
    for (auto _ : state)
        benchmark::DoNotOptimize(channel->fillRuns(raw.data(), x.data(), restored.data(), 20000.0f, false));
    useWideDeclipperRunFill(before);
}

}  // namespace

BENCHMARK(BM_DeclipperRunFill)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace velorin
