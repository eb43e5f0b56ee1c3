#include "dsp/GraphWorkspace.h"

#include <cmath>
#include <cstring>

#include "core/FftSpecs.h"
#include "dsp/DisplayRing.h"

namespace velorin {

namespace {

uint8_t dotLevel(float w, float s)
{
    int32_t v = static_cast<int32_t>(w * s);
    if (v > 207) v = 207;
    return static_cast<uint8_t>(v / 64);
}

}  // namespace

GraphWorkspace::GraphWorkspace()
{
    analyzer = makeAligned<WebSpectrumAnalyzer>();
    if (analyzer && !analyzer->prepare(BlockSpec{})) analyzer.reset();
    workOwner.reset(static_cast<float*>(allocAligned64Zeroed((kSpectrumSize + 2) * 4)));
    work = workOwner.get();
    for (int32_t i = 0; i < 8; ++i) {
        for (int32_t j = 0; j < 8; ++j) {
            const float y = static_cast<float>(i) / 8.0f;
            const float x = static_cast<float>(j) / 8.0f;
            const float w[4] = {(1 - y) * (1 - x), (1 - y) * x, y * (1 - x), y * x};
            float m = w[0];
            for (float v : w) m = v > m ? v : m;
            const float s = 224.0f / (std::sqrt(m) * std::sqrt(std::sqrt(m)));
            for (int k = 0; k < 4; ++k) dots[i * 8 + j][k] = dotLevel(w[k], s);
        }
    }
}

void GraphWorkspace::transform(float* buffer, int32_t order)
{
    if (analyzer == nullptr || order < 1 || order > kFkMaxOrder) return;
    analyzer->setFftOrder(order);
    const int32_t n = 1 << order;
    const int32_t half = analyzer->overlapLength() < n / 2 ? analyzer->overlapLength() : n / 2;
    const float* window = analyzer->window();
    for (int32_t k = 0; k < half; ++k) {
        buffer[k] *= window[k];
        buffer[n - 1 - k] *= window[k];
    }
    fkFftFwdRToPerm32(buffer, buffer, fftSpec(order), analyzer->fftWorkBuffer());
}

void GraphWorkspace::thirdOctaveWords(DisplayRing& ring, int32_t view, float delaySeconds, float offsetDb,
                                      uint16_t* words)
{
    if (!ok()) {
        for (int32_t b = 0; b < kThirdOctaveBands; ++b) words[b] = 0;
        return;
    }
    copyRingSamples(ring, view, 0, work, kSpectrumSize, delaySeconds);
    transform(work, kSpectrumOrder);
    const float rate = ring.rate().load(std::memory_order_relaxed);
    const double base = 96000.0 / (rate > 1.0f ? rate : 1.0f);
    const int32_t top = kSpectrumSize / 2 - 1;
    for (int32_t b = 0; b < kThirdOctaveBands; ++b) {
        int32_t lo = static_cast<int32_t>(b == 0 ? base : base * std::exp2((b - 1) / 3.0));
        int32_t hi = static_cast<int32_t>(base * std::exp2((b + 1) / 3.0));
        if (lo > top) lo = top;
        if (hi > top) hi = top;
        double p = 0.0;
        for (int32_t k = lo; k <= hi; ++k) {
            const double re = work[2 * k];
            const double im = work[2 * k + 1];
            p += re * re + im * im;
        }
        const double level = 6.0 * std::log(1.0 + std::sqrt(p)) + offsetDb;
        const double clipped = level > 0.0 ? level : 0.0;
        words[b] = clipped > 1023.953125 ? 32767 : static_cast<uint16_t>(clipped * 32.0 + 0.5);
    }
}

bool copyRingSamples(DisplayRing& ring, int32_t view, int32_t sub, float* dest, int32_t count,
                     float delaySeconds)
{
    DisplayRingReadLease lease;
    bool copied = false;
    if (ring.beginRead(view, sub, &lease)) {
        ring.busy().fetch_add(1);
        const int32_t size = lease.capacity;
        if (!ring.committing() && lease.record->storage != nullptr && size > 0 && count > 0) {
            const int32_t stride = ring.oversampling() > 0 ? ring.oversampling() : 1;
            const float rate = ring.rate().load(std::memory_order_relaxed);
            const int64_t delay = delaySeconds == 0.0f ? 256LL * stride : std::llround(rate * delaySeconds);
            int64_t start = static_cast<int64_t>(lease.readEnd) - static_cast<int64_t>(count) * stride -
                            delay;
            start %= size;
            if (start < 0) start += size;
            const float* storage = lease.record->storage;
            const float scale = static_cast<float>(stride);
            int64_t at = start;
            for (int32_t j = 0; j < count; ++j) {
                dest[j] = storage[at] * scale;
                at += stride;
                if (at >= size) at -= size;
            }
            copied = true;
        }
        ring.busy().fetch_sub(1, std::memory_order_release);
    }
    ring.endRead(&lease);
    return copied;
}

GraphWorkspace& sharedGraphWorkspace()
{
    static GraphWorkspace workspace;
    return workspace;
}

}  // namespace velorin
