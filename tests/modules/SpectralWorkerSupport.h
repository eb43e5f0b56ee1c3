// A spectral worker on a test lane: its settings block (of the feature the
// variant bytes give), a ring when the feature uses one, the lane's two FFT
// work records and channel work area, and the block call.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "clipping/ClipBlock.h"
#include "modules/ModuleTestSupport.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerState.h"
#include "modules/spectral/SpectrumHistoryRing.h"

namespace velorin {

struct RingDeleter {
    void operator()(SpectrumHistoryRing* r) const
    {
        r->~SpectrumHistoryRing();
        std::free(r);
    }
};

inline std::unique_ptr<SpectrumHistoryRing, RingDeleter> makeRing()
{
    void* p = std::aligned_alloc(64, (sizeof(SpectrumHistoryRing) + 63) / 64 * 64);
    auto* ring = new (p) SpectrumHistoryRing();
    ring->reset();
    return std::unique_ptr<SpectrumHistoryRing, RingDeleter>(ring);
}

inline SpectralWorkerSettings featureSettings(SpectralFeature f)
{
    SpectralWorkerSettings s;
    s.variantA = f == SpectralFeature::HoleFiller;
    s.variantB = f == SpectralFeature::BassExciter;
    s.setDefaults();
    s.on = 1;
    return s;
}

struct WorkerRig {
    WorkerRig(SpectralFeature f, int32_t length = 4096, int32_t overlap = 2048, float rate = 44100.0f,
              bool withRing = true)
        : lane(length, overlap, rate)
        , settings(featureSettings(f))
    {
        work[0].allocate(false);
        work[1].allocate(false);
        if (withRing && f != SpectralFeature::BassExciter) ring = makeRing();
        worker.reset(new SpectralWorker(
            &settings, f == SpectralFeature::Highs ? 70 : (f == SpectralFeature::HoleFiller ? 75 : 120),
            ring.get()));
        SpectralWorkerState::useChannelThread(*worker) = false;
    }
    ~WorkerRig()
    {
        worker.reset();
        work[0].release();
        work[1].release();
    }

    // One block in place (planar, stride 4,224), as the chain calls it.
    void process(float* block, int32_t channels = 2, bool difference = false, ChainJobSlot* slot = nullptr,
                 float* output = nullptr)
    {
        BlockContext c = blockOf(block, channels, lane.layout, &work[0], &toggle, output ? output : block);
        c.secondWork = &work[1];
        c.scratch = channelWork.data();
        c.worker = slot;
        c.progress = order;
        c.lane = 0;
        c.progressValue = kOrderValue;
        worker->setCallOutput(difference, true);
        worker->process(c);
    }

    // The framed signal through the worker (per channel).
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in, bool difference = false)
    {
        const int32_t channels = static_cast<int32_t>(in.size());
        return lane.run(in, [&](float* block) {
            process(block, channels, difference);
            ++blocks;
        });
    }

    TestLane lane;
    SpectralWorkerSettings settings;
    FftWorkMemory work[2];
    std::unique_ptr<SpectrumHistoryRing, RingDeleter> ring;
    std::unique_ptr<SpectralWorker> worker;
    std::vector<float> channelWork = std::vector<float>(2 * SpectralWorker::kStride + 64, 0.0f);
    uint8_t toggle = 0;
    int32_t blocks = 0;
    // The block order across lanes the hole filler keeps, when a test gives one.
    static constexpr int32_t kOrderValue = 9;
    ProgressTable* order = nullptr;
};

}  // namespace velorin
