#include "modules/phase/LowLatencyPhaseRotator.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/BlockFraming.h"
#include "dsp/ChannelOrder.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kCentre = 2048;
constexpr int32_t kMeasureOrder = 12;

// Sum of a[j] x b[j] for j < count, in four running sums.
float dot(const float* a, const float* b, int32_t count)
{
    __m128 s = _mm_setzero_ps();
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(a + j), _mm_loadu_ps(b + j)));
    float lanes[4];
    _mm_storeu_ps(lanes, s);
    float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; j < count; ++j) sum += a[j] * b[j];
    return sum;
}

}  // namespace

void LowLatencyPhaseRotator::FilterStage::reset()
{
    std::memset(input, 0, sizeof input);
    lookAhead = 20;
    lookBack = 112;
}

float LowLatencyPhaseRotator::FilterStage::step(int32_t c, float u)
{
    int32_t& pos = position[c];
    float* r = ring[c];
    r[pos] = u;
    r[pos + kRing] = u;
    // ring[(pos - n + j) mod kRing] for j = 0 .. n is contiguous in the
    // doubled ring from pos - n + kRing.
    const float y = dot(r + pos - lastTap + kRing, taps, lastTap + 1);
    pos = (pos + 1) & (kRing - 1);
    return y;
}

LowLatencyPhaseRotator::LowLatencyPhaseRotator(const LowLatencyPhaseRotatorSettings* rotatorSettings)
    : settings(rotatorSettings)
{
    stage.reset();
    LowLatencyPhaseRotator::reset();
}

void LowLatencyPhaseRotator::reset()
{
    DspModule::reset();
    cachedStartFrequency = cachedStartSpeed = cachedSmoothness = cachedRotations = 0.0f;
    cachedBinLimit = cachedLookAhead = cachedLookBack = -1;
}

bool LowLatencyPhaseRotator::rebuild(const FftWorkMemory& work, ScratchPool* pool, PhaseRotator& rotator,
                                     int32_t blockOrder, int32_t lookAhead, int32_t lookBack)
{
    ScratchClaim<3> buffers(pool);
    if (!buffers.ok()) return false;
    // The rotator's response to an impulse at the centre of 4,096 samples.
    float* response = buffers[0];
    std::memset(response, 0, sizeof(float) * (kTaps + 2));
    response[kCentre] = 1.0f;
    rotator.setOrder(kMeasureOrder);
    rotator.updatePhaseTable();
    uint8_t toggle = 0;
    BlockContext measure;
    measure.block = response;
    measure.channels = 1;
    measure.traversal = &toggle;
    measure.work = &work;
    rotator.process(measure);
    rotator.setOrder(blockOrder);
    rotator.updatePhaseTable();

    FilterStage& f = stage;
    f.lookAhead = lookAhead;
    f.lookBack = lookBack;
    f.lastTap = lookAhead + lookBack;
    for (int32_t j = 0; j < kTaps; ++j) {
        const int32_t at = kCentre + lookBack - j;
        f.taps[j] = at >= 0 ? response[at] : 0.0f;
    }

    // The magnitude correction: the spectrum of a unit impulse over that of
    // the faded taps, summed over the neighbourhood of each block bin.
    float* faded = buffers[1];
    float* impulse = buffers[2];
    std::memset(faded, 0, sizeof(float) * (kTaps + 2));
    std::memset(impulse, 0, sizeof(float) * (kTaps + 2));
    std::memcpy(faded, f.taps, sizeof(float) * static_cast<size_t>(f.lastTap + 1));
    impulse[0] = 1.0f;
    const int32_t fade = std::min(lookAhead, lookBack) / 2;
    for (int32_t j = 0; j < fade; ++j) {
        const float w = static_cast<float>((1.0 - std::cos((j + 1) * std::numbers::pi / fade)) / 2.0);
        faded[j] *= w;
        faded[f.lastTap - j] *= w;
    }
    const FkFftSpec32* spec = fftSpec(kMeasureOrder);
    fkFftFwdRToCCS32(faded, faded, spec, fftWorkBuffer());
    fkFftFwdRToCCS32(impulse, impulse, spec, fftWorkBuffer());
    const int32_t half = (1 << blockOrder) / 2;
    const int32_t r = kTaps / (1 << blockOrder);
    for (int32_t k = 0; k <= half; ++k) {
        double num = 0.0, den = 0.0;
        for (int32_t b = std::max(k * r - r, 0); b <= std::min(k * r + r, kTaps / 2); ++b) {
            num += std::hypot(impulse[2 * b], impulse[2 * b + 1]);
            den += std::hypot(faded[2 * b], faded[2 * b + 1]);
        }
        const double c = den > 0.0 ? num / den : 2.0;
        correction[k] = static_cast<float>(std::clamp(c, 0.5, 2.0));
    }
    correction[0] = 1.0f;
    correction[1] = (correction[1] + 1.0f) / 2.0f;
    return true;
}

void LowLatencyPhaseRotator::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const FftWorkMemory& work = *context.work;
    const AnalysisTableSpec& layout = *context.info;
    ScratchPool* pool = context.pool;
    float* block = context.block;
    const int32_t channels = context.channels;
    PhaseRotator* rotator = followed;
    uint8_t* toggle = context.traversal;
    attachWorkMemory(work);
    const BlockFraming f = blockFramingOf(layout, kMaxOrder, true);
    if (f.length <= 0 || !block || !rotator || !fftWorkBuffer() || !settings) return;
    setSampleRate(f.sampleRate);
    LowLatencyPhaseRotatorSettings s;
    readSettingsBlock(*settings, s, kLowLatencyPhaseRotatorFields);
    PhaseRotatorSettings r;
    if (rotator->settings()) readSettingsBlock(*rotator->settings(), r, kPhaseRotatorFields);
    rotator->setSampleRate(sampleRate());
    rotator->setOrder(f.fftOrder);
    rotator->updatePhaseTable();

    const int32_t n = f.length;
    if (r.startFrequency != cachedStartFrequency || r.startSpeed != cachedStartSpeed ||
        r.smoothness != cachedSmoothness || rotator->binLimit() != cachedBinLimit ||
        r.rotations != cachedRotations || n != cachedSize || s.lookAhead != cachedLookAhead ||
        s.lookBack != cachedLookBack || sampleRate() != cachedRate) {
        if (pool && rebuild(work, pool, *rotator, f.fftOrder, s.lookAhead, s.lookBack)) {
            cachedStartFrequency = r.startFrequency;
            cachedStartSpeed = r.startSpeed;
            cachedSmoothness = r.smoothness;
            cachedBinLimit = rotator->binLimit();
            cachedRotations = r.rotations;
            cachedSize = n;
            cachedLookAhead = s.lookAhead;
            cachedLookBack = s.lookBack;
            cachedRate = sampleRate();
        }
        if (cachedSize != n) return;  // no filter for this size yet
    }

    const BlockWeights& w = f.weights;
    const int32_t head = f.overlap;
    const int32_t tail = layout.tailOverlap;
    const int32_t d = n - tail;
    forEachChannel(channels, toggle, [&](int32_t c) {
        float* x = block + c * kStride;
        float* in = stage.input[c];
        auto save = [&] {
            std::memcpy(stage.savedRing[c], stage.ring[c], sizeof stage.ring[c]);
            stage.savedPosition[c] = stage.position[c];
        };
        if (!f.heavy) {
            for (int32_t i = 0; i < head; ++i) {
                const float u = in[i + d] * w.input[i + d] + x[i] * w.input[i];
                in[i] = x[i];
                x[i] = w.output[i] * stage.step(c, u);
            }
            for (int32_t i = head; i < d; ++i) {
                in[i] = x[i];
                x[i] = stage.step(c, x[i]);
            }
            save();
            for (int32_t i = std::max(d, head); i < n; ++i) {
                const float u = x[i] * w.tailFilter[i];
                in[i] = x[i];
                x[i] = w.output[i] * stage.step(c, u);
            }
        } else {
            const int32_t o = f.hop;
            const int32_t e = std::max(head, d);
            for (int32_t i = 0; i < e; ++i) {
                if (i == o) save();
                const float v = x[i] * w.input[i] + in[o + i];
                in[i] = v;
                x[i] = w.output[i] * stage.step(c, v * w.accumulated[i]);
            }
            if (e <= o) save();
            for (int32_t i = e; i < n; ++i) {
                const float v = x[i] * w.input[i];
                in[i] = v;
                x[i] = w.output[i] * stage.step(c, v * w.accumulated[i]);
            }
        }
        std::memcpy(stage.ring[c], stage.savedRing[c], sizeof stage.ring[c]);
        stage.position[c] = stage.savedPosition[c];
    });

    // The magnitude correction in the block's transform.
    const FkFftSpec32* spec = fftSpec(f.fftOrder);
    forEachChannel(channels, toggle, [&](int32_t c) {
        float* x = block + c * kStride;
        fkFftFwdRToCCS32(x, x, spec, fftWorkBuffer());
        for (int32_t b = 0; b < n / 2; ++b) {
            x[2 * b] *= correction[b];
            x[2 * b + 1] *= correction[b];
        }
        fkFftInvCCSToR32(x, x, spec, fftWorkBuffer());
    });
}

}  // namespace velorin
