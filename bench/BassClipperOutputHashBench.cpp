// Not a timing: the bass clipper's output over 40 blocks in each of ten
// settings mixes (the four shapes, the post clipper before and after the
// harmonics filter, valleys off, both harmonics filter types with and
// without the cleanup filter, the lane clipper's short-time limit), block
// by block from a fresh module, hashed. A change that claims to keep the
// module's results bit for bit must keep "hash" (with
// VELORIN_BENCH_ESTIMATED=1, see OutputHash.h).
#include <benchmark/benchmark.h>

#include <cmath>

#include "BenchLane.h"
#include "OutputHash.h"
#include "clipping/AdvancedClipper.h"
#include "core/AlignedAlloc.h"
#include "modules/bass/BassClipper.h"

namespace velorin {

namespace {

using bench::BenchLane;

struct BassClipperMix {
    int32_t shape;
    uint8_t postClip;
    uint8_t postClipAfterFilter;
    uint8_t reduceValleys;
    float removeHarmonics;
    int32_t harmonicsType;
    uint8_t bypassCleanup;
    bool clipper;
};

constexpr BassClipperMix kBassClipperMixes[] = {
    {0, 0, 0, 1, 0.0f, 1, 0, false}, {1, 0, 0, 1, 0.0f, 1, 0, false}, {2, 1, 0, 1, 0.0f, 1, 0, false},
    {3, 1, 0, 0, 0.0f, 1, 0, false}, {1, 0, 0, 1, 0.5f, 1, 0, true},  {1, 1, 1, 1, 0.7f, 1, 0, true},
    {2, 0, 0, 1, 0.5f, 0, 0, true},  {3, 1, 1, 0, 1.0f, 1, 1, false}, {0, 1, 0, 1, 0.3f, 1, 1, true},
    {1, 0, 0, 0, 0.5f, 1, 0, false},
};

// Tones in the bass and the mids and noise, louder from block to block.
void fillBlock(BenchLane& lane, int32_t block)
{
    unsigned s = 11u + 97u * static_cast<unsigned>(block);
    const double loud = 0.5 + 0.2 * (block % 6);
    for (int c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < bench::kLength; ++i) {
            s = s * 1664525u + 1013904223u;
            const double t = (block * bench::kOverlap + i) / 44100.0;
            const double v = 20000.0 * loud * std::sin(2.0 * M_PI * (c ? 61.0 : 47.0) * t) +
                             8000.0 * loud * std::sin(2.0 * M_PI * 118.0 * t) +
                             3000.0 * std::sin(2.0 * M_PI * 1900.0 * t + c) +
                             2000.0 * (static_cast<double>(s >> 8) / 8388608.0 - 1.0);
            lane.block[c * bench::kStride + i] = static_cast<float>(v) * lane.tables->synthesisWindow[i];
        }
    }
}

void BM_BassClipperOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (const BassClipperMix& mix : kBassClipperMixes) {
            BenchLane lane;
            BassClipperSettings settings;
            settings.threshold = 0.3f;
            settings.shape = mix.shape;
            settings.postClip = mix.postClip;
            settings.postClipAfterFilter = mix.postClipAfterFilter;
            settings.reduceValleys = mix.reduceValleys;
            settings.removeHarmonics = mix.removeHarmonics;
            settings.harmonicsType = mix.harmonicsType;
            settings.bypassCleanup = mix.bypassCleanup;
            ClipperSettings clipperSettings;
            clipperSettings.setDefaults();
            auto clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &clipperSettings, -1, false, true,
                                                         nullptr, -1);
            auto m = makeAligned<BassClipper>(&settings);
            if (mix.clipper) m->useClipper(clipper.get());
            uint8_t toggle = 0;
            for (int32_t b = 0; b < 40; ++b) {
                fillBlock(lane, b);
                lane.pool->reset();
                m->process(blockOf(lane.block.data(), 2, lane.layout, &lane.work, &toggle));
                h = hashFloats(h, lane.block.data(), bench::kLength);
                h = hashFloats(h, lane.block.data() + bench::kStride, bench::kLength);
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

}  // namespace

BENCHMARK(BM_BassClipperOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace velorin
