#include "modules/phase/PhaseDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/FftSpecs.h"
#include "dsp/SettingsFieldRows.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kCentre = PhaseDelay::kDesignSize / 2;  // the impulse's place
constexpr int32_t kLastSample = PhaseDelay::kDesignSize - 1;
constexpr float kPhaseStep = 1.2203853e-07f;  // per Hz of rate and millisecond of delay, in half turns

}  // namespace

PhaseDelay::PhaseDelay(PhaseDelaySettings* block) : settings(block)
{
    setFftOrder(12);
    PhaseDelay::reset();
    latency_ = 0;  // until the first design
}

bool PhaseDelay::prepare(const BlockSpec& spec)
{
    if (!core) {
        core = makeAligned<PhaseDelayCore>();
        if (core) core->prepare(spec);
    }
    return ready();
}

void PhaseDelay::reset()
{
    DspModule::reset();
}

void PhaseDelay::redesign(float rate, float lookahead, float slope)
{
    ParametricEq& eq = settings->curve.eq;
    eq.computeCurve(kDesignSize, curve, curveKey, true, rate);
    curve[kCurveBins - 1] = curve[kCurveBins - 2];
    cachedCounter = eq.changeCounter();
    cachedGeneration = eq.generation();
    cachedRate = rate;
    cachedDesignSize = kDesignSize;
    cachedLookahead = lookahead;
    cachedSlope = slope;
    designFromCurve(curve, rate, lookahead, slope);
}

void PhaseDelay::designFromCurve(const float* curveMs, float rate, float lookahead, float slope)
{
    if (curveMs != curve) std::memcpy(curve, curveMs, sizeof curve);
    for (float& v : curve) v = finiteOr(v, 0.0f);

    // The impulse at the centre, in the spectrum.
    float* D = designBuffer;
    std::memset(D, 0, sizeof designBuffer);
    D[kCentre] = 1.0f;
    fkFftFwdRToCCS32(D, D, fftSpec(kDesignOrder), fftWorkBuffer());

    // The phase is 0 at the first bin where the curve reaches its minimum.
    const float c = kPhaseStep * rate;
    float sum = -c * curve[0];
    float origin = 0.0f;
    float lowestSoFar = curve[0];
    for (int32_t k = 1; k < kCurveBins; ++k) {
        sum -= c * curve[k];
        if (curve[k] < lowestSoFar) {
            lowestSoFar = curve[k];
            origin = sum;
        }
    }
    float phase = origin;
    float lo = 10.0f;
    float hi = -10.0f;
    for (int32_t k = 0; k < kCurveBins; ++k) {
        phase += c * curve[k];
        const float angle = 3.1415927f * phase;
        const float cr = std::cos(angle);
        const float ci = -std::sin(angle);
        const float re = D[2 * k], im = D[2 * k + 1];
        D[2 * k] = re * cr - im * ci;
        D[2 * k + 1] = re * ci + im * cr;
        lo = std::min(lo, curve[k]);
        hi = std::max(hi, curve[k]);
    }
    fkFftInvCCSToR32(D, D, fftSpec(kDesignOrder), fftWorkBuffer());

    // The window, on the reversed response Q[r] = D[16383 - r].
    auto Q = [D](int32_t r) -> float& { return D[kLastSample - r]; };
    const float g = -0.00125f * rate;
    const int32_t A = static_cast<int32_t>(static_cast<float>(kCentre) + lo * g);
    const int32_t B = static_cast<int32_t>(static_cast<float>(kCentre) + hi * g);
    const int32_t M = (A - B) / 4 + 16;
    const int32_t L = static_cast<int32_t>(static_cast<float>(M) * lookahead + 0.5f);
    const int32_t E = A + L;
    const int32_t F = static_cast<int32_t>(static_cast<float>(L) * slope + 0.5f);
    const int32_t s = B - M;
    if (M > 1 && s >= 0) {
        const int32_t h = M / 2;
        for (int32_t i = 0; i < h && s + i <= kLastSample; ++i)
            Q(s + i) *= static_cast<float>(i + 1) / static_cast<float>(h);
    }
    if (E <= kLastSample && F > 0) {
        for (int32_t i = 0; i < F && E - i >= 0; ++i)
            Q(E - i) *= static_cast<float>(i + 1) / static_cast<float>(F);
    }
    const int32_t start = std::clamp(s, 1, kLastSample);
    const int32_t end = E <= kLastSample ? E : kLastSample;
    const int32_t n = std::clamp(end - start, 0, PhaseDelayCore::kMaxTaps);

    float* taps = core->tapStorage();
    for (int32_t j = 0; j < n; ++j) taps[j] = Q(start + j);
    core->setTapCounts(0, n);
    // The frame loop reads the latency while the lane designs.
    publishField(latency_, L);
    design = {A, B, M, L, F, start, end};
}

void PhaseDelay::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const FftWorkMemory& memory = *context.work;
    const AnalysisTableSpec& frame = *context.info;
    float* audio = context.block;
    const int32_t channels = context.channels;
    uint8_t* toggle = context.traversal;
    attachWorkMemory(memory);
    if (!ready() || !settings || !fftWorkBuffer() || !audio) return;
    const float rate = frame.sampleRate;
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    readSettingsFields(*settings, blockSettings, kPhaseDelayFloatRows);
    const float lookahead = blockSettings.lookahead;
    const float slope = blockSettings.lookaheadSlope;
    const ParametricEq& eq = settings->curve.eq;
    if (rate != cachedRate || eq.changeCounter() != cachedCounter || eq.generation() != cachedGeneration ||
        cachedDesignSize != kDesignSize || lookahead != cachedLookahead || slope != cachedSlope ||
        eq.settingsChanged())
        redesign(rate, lookahead, slope);
    core->setDesign(lookahead, blockSettings.slowFir != 0);
    core->process(blockOf(audio, channels, frame, &memory, toggle));
}

}  // namespace velorin
