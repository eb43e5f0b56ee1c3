// The band gain computation entry: per channel and segment, the band loop
// over the design-B dispatchers (or the hand-over to design A in whole-band
// mode), then the minimum over the speed variants, the composite of the
// three extra bands and the limit-curve pass of "Limit type" 2.
#include <algorithm>
#include <bit>
#include <cmath>

#include "dsp/SseMath.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/EngineMath.h"

namespace velorin {

using namespace engine;

namespace {

constexpr float kStateLimit = 4e27f;
constexpr float kStateFloor = -3.9e27f;

// A saved value that is NaN or not strictly inside (-4e27, 4e27) takes its
// default; every other one is raised to at least -3.9e27.
float sanitised(float v, float fallback)
{
    if (!(v > -kStateLimit && v < kStateLimit)) return fallback;
    return std::max(v, kStateFloor);
}

}  // namespace

void AgcEngine::computeBandGains(const float* levels, float* aux, int32_t channel, const float* sideInput,
                                 int32_t start, float speed, int32_t end)
{
    if (channel < 0 || channel >= kChannels) return;
    const int32_t channels[1] = {channel};
    bandGains(levels, aux, channels, 1, sideInput, start, speed, end);
}

void AgcEngine::computeBandGainsPair(const float* levels, float* aux, const float* sideInput, int32_t start,
                                     float speed, int32_t end)
{
    const int32_t channels[2] = {0, 1};
    bandGains(levels, aux, channels, 2, sideInput, start, speed, end);
}

void AgcEngine::bandGains(const float* levels, float* aux, const int32_t* channels, int32_t count,
                          const float* sideInput, int32_t start, float speed, int32_t end)
{
    if (!levels) return;
    // Written only on a change: the two channels' band loops of a block may
    // run at the same time, and both pass the same side input.
    if (const uint8_t present = sideInput ? 1 : 0; detect.sideChainPresent != present)
        detect.sideChainPresent = present;
    const float* side = sideInput ? sideInput : kUnitSideInput.data();
    if (detect.forceSymRms) {
        for (int32_t c = 0; c < count; ++c) runKernelsA(levels, channels[c], side, start, end);
        return;
    }
    const AgcEngineSettings& s = *settings;
    const int32_t shift = decimator.decimationShift;
    start = std::clamp(start, 0, kRow);
    end = std::clamp(end, start, kRow);
    const int32_t a = start >> shift;
    const int32_t b = end >> shift;
    const int32_t n = coef.bandCount;
    const bool extra = coef.extraBandsFlag != 0;
    const bool variants = coef.dynamicSpeedOn != 0;
    const int32_t bands = std::min(n + coef.extraBands + (extra ? 1 : 0), kBands);
    static constexpr float kSlotDefaults[kDesignBSlots] = {0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1};

    const bool expOn = s.exponentialRelease != 0.0f && !std::isnan(s.exponentialRelease);
    const bool attackFree = s.maxAttackSpeed >= kUnlimitedSpeed;
    for (int32_t k = 0; k < bands; ++k) {
        if (!scratch.bandGainBuffers[k]) continue;
        const float* bandSide = (variants && k < n && k != (n - 1) / 2) ? kUnitSideInput.data() : side;
        const bool third = extra && k == n + 2;
        for (int32_t c = 0; c < count; ++c) {
            const int32_t ch = channels[c];
            if (variants && k < n - 1 && s.fastSpeedForAttack)
                bandState.gainState[k + 1][ch] = std::max(bandState.gainState[k + 1][ch],
                                                          bandState.gainState[k][ch]);
            if (third && aux) extraBandLevel(levels, aux, ch, start, end);
            float* record = a == 0 ? bandState.committedState[k][ch] : bandState.endState[k][ch];
            for (int32_t i = 0; i < kDesignBSlots; ++i) record[i] = sanitised(record[i], kSlotDefaults[i]);
        }
        const float* bandLevels = third && aux ? aux : levels;
        const int32_t index = third ? n : k;
        if (count == 2) {
            if (!expOn && attackFree)
                runKernelsBPair<ExpMode::ExpOff, AttackMode::AtkFree>(bandLevels, bandSide, a, b, speed, k,
                                                                      index);
            else if (!expOn)
                runKernelsBPair<ExpMode::ExpOff, AttackMode::AtkLimited>(bandLevels, bandSide, a, b, speed, k,
                                                                         index);
            else if (attackFree)
                runKernelsBPair<ExpMode::ExpOn, AttackMode::AtkFree>(bandLevels, bandSide, a, b, speed, k,
                                                                     index);
            else
                runKernelsBPair<ExpMode::ExpOn, AttackMode::AtkLimited>(bandLevels, bandSide, a, b, speed, k,
                                                                        index);
            continue;
        }
        const int32_t ch = channels[0];
        if (!expOn && attackFree)
            runKernelsB<ExpMode::ExpOff, AttackMode::AtkFree>(bandLevels, ch, bandSide, a, b, speed, k,
                                                              index);
        else if (!expOn)
            runKernelsB<ExpMode::ExpOff, AttackMode::AtkLimited>(bandLevels, ch, bandSide, a, b, speed, k,
                                                                 index);
        else if (attackFree)
            runKernelsB<ExpMode::ExpOn, AttackMode::AtkFree>(bandLevels, ch, bandSide, a, b, speed, k, index);
        else
            runKernelsB<ExpMode::ExpOn, AttackMode::AtkLimited>(bandLevels, ch, bandSide, a, b, speed, k,
                                                                index);
    }

    for (int32_t c = 0; c < count; ++c) combineBands(levels, channels[c], start, end);
}

bool AgcEngine::bandGainsTogether(AgcEngine* const* engines, int32_t count)
{
    // One band each (no speed variants that matter, no extra bands), the
    // same positions, the same member group: the prelude of each engine's
    // band loop, the loops as one stream, then each engine's passes.
    if (count < 2 || count > 4) return false;
    for (int32_t n = 0; n < count; ++n) {
        const AgcEngine* e = engines[n];
        if (e->detect.forceSymRms || e->coef.bandCount != 1 || e->coef.extraBands != 0 ||
            e->coef.extraBandsFlag != 0 || !e->scratch.bandGainBuffers[0] || !e->scratch.detectorBuffer ||
            e->running.blockChannels != 2)
            return false;
    }
    const AgcEngine& first = *engines[0];
    const AgcEngineSettings& s = *first.settings;
    const bool expOn = s.exponentialRelease != 0.0f && !std::isnan(s.exponentialRelease);
    const bool attackFree = s.maxAttackSpeed >= kUnlimitedSpeed;
    for (int32_t n = 1; n < count; ++n) {
        const AgcEngine& e = *engines[n];
        const AgcEngineSettings& t = *e.settings;
        if (first.decimator.decimationShift != e.decimator.decimationShift ||
            first.geometry.blockLength != e.geometry.blockLength ||
            expOn != (t.exponentialRelease != 0.0f && !std::isnan(t.exponentialRelease)) ||
            attackFree != (t.maxAttackSpeed >= kUnlimitedSpeed))
            return false;
    }
    const int32_t end = std::clamp(first.geometry.blockLength, 0, kRow);
    const int32_t b = end >> first.decimator.decimationShift;
    static constexpr float kSlotDefaults[kDesignBSlots] = {0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1};
    const float* levels[4];
    const float* sides[4];
    for (int32_t n = 0; n < count; ++n) {
        AgcEngine* e = engines[n];
        // An owner's release multiplier is the engine's side input, as in
        // its own band loop.
        const uint8_t present = e->running.releaseSide ? 1 : 0;
        if (e->detect.sideChainPresent != present) e->detect.sideChainPresent = present;
        for (int32_t ch = 0; ch < kChannels; ++ch) {
            float* record = e->bandState.committedState[0][ch];
            for (int32_t i = 0; i < kDesignBSlots; ++i) record[i] = sanitised(record[i], kSlotDefaults[i]);
        }
        levels[n] = e->scratch.detectorBuffer;
        sides[n] = present ? e->running.releaseSide : kUnitSideInput.data();
    }
    bool together;
    if (!expOn && attackFree)
        together = runKernelsBEngines<ExpMode::ExpOff, AttackMode::AtkFree>(engines, levels, sides, count, 0,
                                                                            b, 1.0f, 0, 0);
    else if (!expOn)
        together = runKernelsBEngines<ExpMode::ExpOff, AttackMode::AtkLimited>(engines, levels, sides, count,
                                                                               0, b, 1.0f, 0, 0);
    else if (attackFree)
        together = runKernelsBEngines<ExpMode::ExpOn, AttackMode::AtkFree>(engines, levels, sides, count, 0,
                                                                           b, 1.0f, 0, 0);
    else
        together = runKernelsBEngines<ExpMode::ExpOn, AttackMode::AtkLimited>(engines, levels, sides, count,
                                                                              0, b, 1.0f, 0, 0);
    if (!together) {
        for (int32_t n = 0; n < count; ++n) {
            AgcEngine* e = engines[n];
            const float* l = e->scratch.detectorBuffer;
            const float* side = sides[n];
            if (!expOn && attackFree)
                e->runKernelsBPair<ExpMode::ExpOff, AttackMode::AtkFree>(l, side, 0, b, 1.0f, 0, 0);
            else if (!expOn)
                e->runKernelsBPair<ExpMode::ExpOff, AttackMode::AtkLimited>(l, side, 0, b, 1.0f, 0, 0);
            else if (attackFree)
                e->runKernelsBPair<ExpMode::ExpOn, AttackMode::AtkFree>(l, side, 0, b, 1.0f, 0, 0);
            else
                e->runKernelsBPair<ExpMode::ExpOn, AttackMode::AtkLimited>(l, side, 0, b, 1.0f, 0, 0);
        }
    }
    for (int32_t n = 0; n < count; ++n) {
        AgcEngine* e = engines[n];
        for (int32_t ch = 0; ch < kChannels; ++ch) e->combineBands(e->scratch.detectorBuffer, ch, 0, end);
    }
    return true;
}

void AgcEngine::combineBands(const float* levels, int32_t channel, int32_t start, int32_t end)
{
    float* g0 = scratch.bandGainBuffers[0] ? scratch.bandGainBuffers[0] + channel * kRow : nullptr;
    if (!g0) return;
    const int32_t a = start >> decimator.decimationShift;
    const int32_t b = end >> decimator.decimationShift;
    const int32_t n = coef.bandCount;

    // The minimum over the speed variants.
    if (coef.dynamicSpeedOn && n > 1 && a < b) {
        for (int32_t k = 1; k < std::min(n, kBands); ++k) {
            const float* gk = scratch.bandGainBuffers[k] ? scratch.bandGainBuffers[k] + channel * kRow
                                                         : nullptr;
            if (!gk) continue;
            const float scale = bandCoef.windowRatio[0] / bandCoef.windowRatio[k];
            for (int32_t i = a; i < b; ++i) g0[i] = sseMin(g0[i], gk[i] * scale);
        }
    }

    if (!coef.extraBandsFlag) {
        channelState.extraBlend[channel][0] = channelState.extraBlend[channel][1] = 1.0f;
        channelState.extraMidRatio[channel] = 1.0f;
    } else if (scratch.bandGainBuffers[n] && scratch.bandGainBuffers[n + 1] &&
               scratch.bandGainBuffers[n + 2]) {
        extraComposite(channel, a, b);
    }
    channelState.limitMidRatio[channel] = 1.0f;
    const int32_t mode = detect.detectionMode;
    if (coef.limitTypeCopy == 2 && (mode == 5 || mode == 6 || mode == 9) && detect.rmsSize > 0)
        limitPass(levels, channel, start, end);
}

void AgcEngine::extraBandLevel(const float* levels, float* aux, int32_t channel, int32_t start, int32_t end)
{
    const int32_t shift = decimator.decimationShift;
    const int32_t a = start >> shift;
    const int32_t b = end >> shift;
    const float* l = levels + channel * kRow;
    const float* w = decimator.levelInput ? decimator.levelInput : kUnitSideInput.data();
    const bool split = start == 0 && end > 2048;
    const int32_t v = split ? b >> 1 : b;
    float s1 = 0.0f;
    float s2 = 0.0f;
    for (int32_t i = a; i < v; ++i) s1 += (l[i] * w[i]) * (l[i] * w[i]);
    for (int32_t i = v; i < b; ++i) s2 += (l[i] * w[i]) * (l[i] * w[i]);
    float r = std::sqrt((s1 + s2) / static_cast<float>(b - a + 1));
    float r2 = split ? std::sqrt(s2 / static_cast<float>(b - v + 1)) : 0.0f;
    if (start == 0) {
        r /= geometry.blockLevelRef[0];
        r2 /= geometry.blockLevelRef[1];
    }
    if (end <= 2048) {
        int32_t steps = 1;
        for (int32_t limit = 1024; limit >= 128 && end <= limit; limit /= 2) ++steps;
        for (int32_t i = 0; i < steps; ++i) r *= 0.88f;
    }
    if (b == 0) return;
    float* out = aux + channel * kRow;
    const int32_t first = std::min(v, b - 1);
    for (int32_t i = a; i <= first; ++i) out[i] = r;
    const float high = std::max(r2, r);
    for (int32_t i = first + 1; i < b; ++i) out[i] = high;
}

void AgcEngine::extraComposite(int32_t channel, int32_t a, int32_t b)
{
    const int32_t n = coef.bandCount;
    float* g0 = scratch.bandGainBuffers[0] + channel * kRow;
    float* x = scratch.bandGainBuffers[n] + channel * kRow;
    float* y = scratch.bandGainBuffers[n + 1] + channel * kRow;
    const float* z = scratch.bandGainBuffers[n + 2] + channel * kRow;
    const int32_t m = (a + b) / 2;
    const float mid = g0[m];
    float t1 = coef.extraLevels[0];
    float t2 = coef.extraLevels[2];
    if (!settings->extraAbsolute) {
        t1 *= bandCoef.windowRatio[0];
        t2 *= bandCoef.windowRatio[0];
    }
    if (a < b) {
        const float zl = z[b - 1];
        for (int32_t i = a; i < b; ++i) {
            y[i] = sseMax(sseMax(0.5f * y[i], x[i]), zl);
            x[i] = sseMax(x[i], zl);
        }
    }
    float s1 = sanitised(channelState.extraBlend[channel][0], 1.0f);
    float s2 = sanitised(channelState.extraBlend[channel][1], 1.0f);
    const float span = coef.extraLevels[1];
    const float rise = coef.extraLevels[3];
    const float option = coef.extraOptionCopy;
    const bool direct = settings->symmetricAgc != 0;
    for (int32_t i = a; i < b; ++i) {
        const float g = g0[i];
        const float xi = x[i];
        const float yi = y[i];
        if (xi * t2 >= g) s1 = sseMin(s1 + rise, 1.0f);
        if (yi * t2 >= g) s2 = sseMin(s2 + rise, 1.0f);
        const float r = sseMin(yi * t1 / g, 1.0f) * span;
        const float q = r >= 1.0f ? (r - 1.0f) / (span - 1.0f) : 0.0f;
        s1 = sseMin(s1, q);
        s2 = sseMin(s2, q);
        const float w = option * s1 + (1.0f - option) * s2;
        const float target = t2 * (option * xi + (1.0f - option) * yi);
        const float u = sseMin(target * (1.0f - w) + w * g, g);
        if (direct)
            g0[i] = u;
        else
            x[i] = u / g;
        if (i == geometry.commitPos) {
            channelState.extraBlend[channel][0] = s1;
            channelState.extraBlend[channel][1] = s2;
        }
    }
    channelState.extraMidRatio[channel] = g0[m] / mid;
}

void AgcEngine::limitPass(const float* levels, int32_t channel, int32_t start, int32_t end)
{
    const int32_t shift = decimator.decimationShift;
    const int32_t a = start >> shift;
    const int32_t b = end >> shift;
    float* g0 = scratch.bandGainBuffers[0] + channel * kRow;
    const float* l = levels + channel * kRow;
    const float d = channelState.limiterMix[channel];
    if (d > 0.0f && scratch.limiterGains) {
        channelState.limiterGainsSet[channel] = 1;
        float* out = scratch.limiterGains + channel * kRow;
        for (int32_t i = a; i < b; ++i) out[i] = d > 0.99f ? g0[i] : 1.0f / ((1.0f - d) + d / g0[i]);
    }
    float* track = channelState.limitTrack[channel];
    if (start == 0) track[0] = track[1] = 1.0f;
    const int32_t h = geometry.overlap / 2;
    const int32_t r1 = std::clamp(h >> shift, a, b);
    const int32_t r2 = std::clamp((geometry.blockLength - h) >> shift, a, b);
    const int32_t r3 = std::clamp(fftSize() >> shift, a, b);
    const float levelRef = coef.limitLevelRel;
    auto curve = [&](int32_t i) {
        const uint32_t bits = std::bit_cast<uint32_t>(l[i] / levelRef + 1.0f);
        const int32_t j = (static_cast<int32_t>(bits - 0x3f800000u) >> 19) & 0x1ff;
        const float f = static_cast<float>(bits & 0x7ffffu) * (1.0f / 524288.0f);
        return (1.0f - f) * tables.limitCurve[j] + f * tables.limitCurve[j + 1];
    };
    for (int32_t i = std::min(a, b); i < r1; ++i) g0[i] = sseMin(curve(i), g0[i]);
    for (int32_t i = r2; i < r3; ++i) g0[i] = sseMin(curve(i), g0[i]);
    for (int32_t i = r1; i < r2; ++i) {
        const float before = g0[i];
        const float u = sseMin(curve(i), before);
        track[0] = sseMin(track[0], u);
        track[1] = sseMin(track[1], before);
        g0[i] = u;
    }
    if (end == fftSize()) {
        channelState.limitMidRatio[channel] = sseMin(track[0] / track[1],
                                                     channelState.limitMidRatio[channel]);
        track[0] = track[1] = -1.0f;
    }
}

}  // namespace velorin
