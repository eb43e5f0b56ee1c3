#include "modules/input/NoiseGateStage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/ScratchPool.h"

namespace velorin {

namespace {

constexpr int32_t kStride = 4224;

// fn(channel) over every channel, downwards when the toggle byte was set;
// the byte is flipped first.
template <class Fn>
void forChannels(const NoiseGateStageCall& c, Fn&& fn)
{
    bool down = false;
    if (c.orderToggle) {
        down = *c.orderToggle != 0;
        *c.orderToggle = down ? 0 : 1;
    }
    for (int32_t i = 0; i < c.channels; ++i) fn(down ? c.channels - 1 - i : i);
}

}  // namespace

bool noiseGateStageNeedsCopy(const NoiseGateStageCall& c)
{
    return c.gateLevel > 1.0f || c.mirrorChange || c.swapChanges;
}

bool runNoiseGateStage(const NoiseGateStageCall& c, NoiseGateStageHost& host)
{
    if (!c.block || c.length <= 0 || c.length > kStride || c.channels < 1 || c.channels > 2) return false;
    if (!noiseGateStageNeedsCopy(c)) {
        host.runWorker(c.block, c.difference && c.laneDifference);
        return true;
    }

    float* input = c.pool ? claim_ss(c.pool) : nullptr;
    if (!input) return false;
    const size_t bytes = static_cast<size_t>(c.length) * sizeof(float);
    const bool gate = c.gateLevel > 1.0f;
    forChannels(c, [&](int32_t ch) { std::memcpy(input + ch * kStride, c.block + ch * kStride, bytes); });

    host.runWorker(c.block, c.difference && c.laneDifference && !gate);

    if (c.swapChanges && c.channels == 2) {
        float* left = c.block;
        float* right = c.block + kStride;
        if (c.difference) {
            std::swap_ranges(left, left + c.length, right);
        } else {
            const float* inLeft = input;
            const float* inRight = input + kStride;
            for (int32_t i = 0; i < c.length; ++i) {
                const float newLeft = inLeft[i] + (right[i] - inRight[i]);
                right[i] = inRight[i] + (left[i] - inLeft[i]);
                left[i] = newLeft;
            }
        }
    }
    if (c.mirrorChange && c.mirrorBuffer) {
        forChannels(c, [&](int32_t ch) {
            float* m = c.mirrorBuffer + ch * kStride;
            const float* y = c.block + ch * kStride;
            const float* x = input + ch * kStride;
            for (int32_t i = 0; i < c.length; ++i) m[i] += y[i] - x[i];
        });
    }
    if (gate) {
        forChannels(c, [&](int32_t ch) {
            float* y = c.block + ch * kStride;
            const float* x = input + ch * kStride;
            for (int32_t i = 0; i < c.length; ++i) y[i] -= x[i];
        });
        host.runGate(c.block);
        if (!(c.difference && c.laneDifference)) {
            forChannels(c, [&](int32_t ch) {
                float* y = c.block + ch * kStride;
                const float* x = input + ch * kStride;
                for (int32_t i = 0; i < c.length; ++i) y[i] += x[i];
            });
        }
    }
    release_ss(c.pool, input);
    return true;
}

}  // namespace velorin
