#include "dsp/PhaseRotator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "core/FftSpecs.h"
#include "dsp/ChannelOrder.h"
#include "dsp/FftWorkMemory.h"
#include "platform/FftKit.h"

namespace velorin {

PhaseRotator::PhaseRotator(const PhaseRotatorSettings* rotatorSettings) : settings_(rotatorSettings)
{
    cachedRate = -1.0f;
    setSampleRate(0);
    setOverlapShift(0);
    setOrder(12);
    DspModule::reset();
    tableValid = 0;
    updatePhaseTable();
}

bool PhaseRotator::prepare(const BlockSpec&)
{
    return true;
}

void PhaseRotator::setOrder(int32_t order)
{
    setFftOrder(order);
}

void PhaseRotator::updatePhaseTable()
{
    if (!settings_ || fftOrder() < 1 || fftOrder() > kMaxOrder) return;
    PhaseRotatorSettings s;
    readSettingsBlock(*settings_, s, kPhaseRotatorFields);
    const float fs = sampleRate() > 0.0f ? sampleRate() : 44100.0f;
    const float startFrequency = s.startFrequency;  // 1 and above, through kPhaseRotatorFields
    const float startSpeed = s.startSpeed;          // likewise
    if (fs == cachedRate && fftSize() == cachedSize && startFrequency == cachedStartFrequency &&
        startSpeed == cachedStartSpeed && s.smoothness == cachedSmoothness && s.rotations == cachedRotations)
        return;
    cachedRate = fs;
    cachedSize = fftSize();
    cachedStartFrequency = startFrequency;
    cachedStartSpeed = startSpeed;
    cachedSmoothness = s.smoothness;
    cachedRotations = s.rotations;

    const double n = fftSize();
    const double f0 = startFrequency;
    const double v = startSpeed;
    const double smooth = s.smoothness;
    const double turns = s.rotations;
    double p = f0;
    double accumulator = 0.0;
    for (int32_t i = 0; i < halfSize(); ++i) {
        const double f = i * static_cast<double>(fs) / n;
        const double m = 2.0 * f;
        p = std::max(f0, f) * (1.0 - smooth) + p * smooth;
        const double base = turns * (2.0 * v / ((f0 - v) - p) + 2.0);
        double wobble = 0.0;
        if (fftOrder() >= 11) {
            const double g = m >= 400.0 ? f - 200.0 : 0.0;
            if (i > 0) accumulator += 40.96 / ((g * 0.0005 + 0.2) * n);
            const double t = m < 400.0 ? 0.0 : m <= 23257.145 ? (f - 200.0) * 8.75e-5 : 1.0;
            wobble = t * std::sin(2.0 * std::numbers::pi * accumulator);
        }
        const double phi = base + wobble;  // half turns
        cosine[i] = static_cast<float>(std::cos(std::numbers::pi * phi));
        sine[i] = static_cast<float>(std::sin(std::numbers::pi * phi));
        const double x = n * phi;
        double w = x / 4096.0;
        if (x < -4096.0)
            w -= 2.0 * std::floor((w + 1.0) / 2.0);  // into [-1, 1)
        else if (x > 4096.0)
            w -= 2.0 * std::ceil((w - 1.0) / 2.0);  // into (-1, 1]
        wrappedPhase[i] = static_cast<float>(w);
    }
    tableValid = 1;
    binLimit_ = std::min(static_cast<int32_t>(10000.0 / fs * n), halfSize());
}

void PhaseRotator::process(const BlockContext& context) noexcept
{
    if (!context.work) return;
    if (const BlockInfo* info = context.info) {
        setSampleRate(info->sampleRate);
        setOrder(info->fftOrder);
        updatePhaseTable();
    }
    float* block = context.block;
    const int32_t channels = context.channels;
    uint8_t* toggle = context.traversal;
    attachWorkMemory(*context.work);
    if (!block || !fftWorkBuffer() || fftOrder() < 1 || fftOrder() > kMaxOrder) return;
    const FkFftSpec32* spec = fftSpec(fftOrder());
    const int32_t n = fftSize();
    // The spectrum in the work block's row where there is one: the forward
    // runs out of place (no staging copy in the kit), the rotation takes the
    // inverse's 1/n (the kit's product, value by value) and the scaled
    // inverse writes the channel. Without one, in place.
    float* const row = spectrumRowBeside(*context.work, n + 2, block,
                                         block + std::max(channels - 1, 0) * kStride + n);
    const float scale = row ? fkFftInvScale32(spec) : 1.0f;
    forEachChannel(channels, toggle, [&](int32_t c) {
        float* x = block + c * kStride;
        float* spectrum = row ? row : x;
        fkFftFwdRToCCS32(x, spectrum, spec, fftWorkBuffer());
        const auto rotate = [&](auto scaled) {
            for (int32_t b = 0; b < halfSize(); ++b) {
                const float re = spectrum[2 * b];
                const float im = spectrum[2 * b + 1];
                float rotatedRe = cosine[b] * re + sine[b] * im;
                float rotatedIm = cosine[b] * im - sine[b] * re;
                if constexpr (decltype(scaled)::value) {
                    rotatedRe *= scale;
                    rotatedIm *= scale;
                }
                spectrum[2 * b] = rotatedRe;
                spectrum[2 * b + 1] = rotatedIm;
            }
        };
        if (row) {
            rotate(std::true_type{});
            spectrum[n] *= scale;  // Nyquist, not rotated
            spectrum[n + 1] *= scale;
            fkFftInvScaledCCSToR32(spectrum, x, n, spec, fftWorkBuffer());
        } else {
            rotate(std::false_type{});
            fkFftInvCCSToR32(x, x, spec, fftWorkBuffer());
        }
    });
}

}  // namespace velorin
