// The engine as a chain stage: one block in place, from the set-up to the
// applied gains, with the optional mid/side conversion around it and the
// channel order that alternates from block to block. The block runs in
// steps: those that cross the channels (set-up, mid/side, the band
// bookkeeping, linking, histogram entries) on the owner's thread, and
// between them the per-channel steps, which an owner may run for the two
// channels at the same time.
#include <algorithm>

#include "core/ScratchPool.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/EngineMath.h"
#include "dynamics/MovingAverageRows.h"

namespace velorin {

using namespace engine;

namespace {

// The least product of the two side detection gains the side factor
// divides by (a guard: their rows keep the product at 1/16 and above).
constexpr float kSideDetectFloor = 0.01f;

// Channel c of the order a flag byte gives: ascending for 0, else descending.
int32_t nth(int32_t k, int32_t channels, uint8_t flag)
{
    return flag ? channels - 1 - k : k;
}

bool usableGeometry(const BlockInfo& info)
{
    return info.frameLength >= 1 && info.frameLength <= AgcEngine::kRow && info.fftOrder >= 1 &&
           info.fftOrder <= 12 && info.overlap >= 0 && info.overlap <= info.frameLength;
}

}  // namespace

bool AgcEngine::claimBandBuffers()
{
    for (int32_t b = 2; b < kBands; ++b) {
        scratch.bandGainBuffers[b] = claim_ss(geometry.scratchPool);
        if (!scratch.bandGainBuffers[b]) {
            releaseBandBuffers();
            return false;
        }
    }
    return true;
}

void AgcEngine::releaseBandBuffers()
{
    for (int32_t b = kBands - 1; b >= 2; --b) {
        if (scratch.bandGainBuffers[b]) release_ss(geometry.scratchPool, scratch.bandGainBuffers[b]);
        scratch.bandGainBuffers[b] = nullptr;
    }
}

bool AgcEngine::beginBlock(const FftWorkMemory* work, const BlockInfo& info, float* audio, int32_t channels,
                           uint8_t* orderFlag)
{
    if (!audio || channels < 1 || !usableGeometry(info)) return false;
    prepareBlock(work, info);
    // Without every buffer the stage is skipped and the audio stays as it is.
    if (!geometry.scratchPool || !scratchReady() || !claimBandBuffers()) {
        releaseScratch();
        return false;
    }
    const AgcEngineSettings& s = *settings;
    running.blockAudio = audio;
    running.blockChannels = std::min(channels, kChannels);
    running.blockOrderFlag = orderFlag;
    running.blockOrder = orderFlag ? *orderFlag : 0;

    // 1. Mid/side in.
    running.blockMidSide = running.blockChannels == 2 && s.midSide;
    running.blockSideFactor = s.sideGain / atLeast(s.sideDetectGain * s.sideDetectGain2, kSideDetectFloor);
    if (running.blockMidSide) {
        const float k = running.blockSideFactor;
        float* left = audio;
        float* right = audio + kRow;
        for (int32_t i = 0; i < geometry.blockLength; ++i) {
            const float m = (left[i] + right[i]) * 0.5f;
            const float d = (left[i] - right[i]) * k * 0.5f;
            left[i] = m;
            right[i] = d;
        }
    }
    // 4. Band filtering, the bookkeeping part ahead of the detector.
    for (int32_t c = 0; c < running.blockChannels; ++c)
        trackBandThresholds(nth(c, running.blockChannels, running.blockOrder));
    // The owner's release multiplier at the positions the band loops read:
    // the design-B loops the detector's (on a decimated detector every
    // decimation-th value, into the spare row), design A the block's.
    running.releaseSide = inputs.inReleaseRow;
    if (running.releaseSide && decimator.decimated && !detect.forceSymRms) {
        const int32_t shift = decimator.decimationShift;
        const int32_t n = std::min((geometry.blockLength + (1 << shift) - 1) >> shift, kRow);
        for (int32_t i = 0; i < n; ++i) scratch.spareBuffer[i] = inputs.inReleaseRow[i << shift];
        running.releaseSide = scratch.spareBuffer;
    }
    return true;
}

void AgcEngine::detectChannel(int32_t ch)
{
    if (ch >= 0 && ch < running.blockChannels) detectLevels(running.blockAudio, scratch.detectorBuffer, ch);
}

void AgcEngine::afterDetection()
{
    const AgcEngineSettings& s = *settings;
    for (int32_t c = 0; c < running.blockChannels; ++c)
        lowLevelBoost(scratch.detectorBuffer, nth(c, running.blockChannels, running.blockOrder));

    // 5. The side detector takes part of the mid detector.
    const int32_t n = geometry.blockLength >> decimator.decimationShift;
    if (running.blockMidSide && s.sideDetectBlend > 0.125f && n > 0) {
        const float a = s.sideDetectBlend;
        const float k = running.blockSideFactor;
        const float* d0 = scratch.detectorBuffer;
        float* d1 = scratch.detectorBuffer + kRow;
        for (int32_t i = 0; i < n; ++i) d1[i] = d0[i] * k * a + d1[i] * (1.0f - a);
    }
}

void AgcEngine::smoothChannel(int32_t ch)
{
    lookaheadSmooth(ch);
    if (settings->secondGainPath) lookaheadSmoothBuffer(ch, 1);
}

void AgcEngine::channelGains(int32_t ch)
{
    if (ch < 0 || ch >= running.blockChannels) return;
    computeBandGains(scratch.detectorBuffer, scratch.auxLevels, ch, running.releaseSide, 0, 1.0f,
                     geometry.blockLength);
    smoothChannel(ch);
}

void AgcEngine::linkGains()
{
    // 7. Linking (the expansion of step 8 is per channel).
    linkChannelGains(tables.gainArrays, running.blockChannels, 1, false);
    if (settings->secondGainPath) linkChannelGains(scratch.secondGains, running.blockChannels, 0, false);
    meters.stageGainTotal = detectorScale(*settings->subSettings) * outputGain();
}

void AgcEngine::applyChannel(int32_t ch)
{
    if (ch < 0 || ch >= running.blockChannels) return;
    // 8. Expansion.
    if (decimator.decimated) {
        expandGains(tables.gainArrays + ch * kRow, fftSize());
        if (settings->secondGainPath) expandGains(scratch.secondGains + ch * kRow, fftSize());
    }
    // 9. Application; the Low Level Boost's owner applies the gains itself.
    if (!settings->lowLevelBoostMode)
        running.histogramGain[ch] = applyChannelGains(running.blockAudio, ch, running.blockChannels == 1,
                                                      false);
}

void AgcEngine::endBlock()
{
    const AgcEngineSettings& s = *settings;
    if (!s.lowLevelBoostMode)
        for (int32_t c = 0; c < running.blockChannels; ++c) {
            const int32_t ch = nth(c, running.blockChannels, running.blockOrder);
            histogramEntry(ch, running.blockChannels == 1, running.histogramGain[ch]);
        }

    // 10. Mid/side out.
    if (running.blockMidSide && geometry.blockLength > 0) {
        const float b = s.sideDetectGain * s.sideDetectGain2;
        float* left = running.blockAudio;
        float* right = running.blockAudio + kRow;
        for (int32_t i = 0; i < geometry.blockLength; ++i) {
            const float m = left[i];
            const float d = right[i] * b;
            left[i] = m + d;
            right[i] = m - d;
        }
    }

    // The order flag turns once per step that runs over the channels in it
    // (detector, gains, application).
    if (running.blockOrderFlag)
        *running.blockOrderFlag = static_cast<uint8_t>(running.blockOrder ^ (s.lowLevelBoostMode ? 0 : 1));

    // 11. Bands 2..8 go back first, then the set-up's buffers.
    releaseBandBuffers();
    releaseScratch();
    running.blockAudio = nullptr;
    running.blockChannels = 0;
    running.blockOrderFlag = nullptr;
    running.releaseSide = nullptr;
}

void AgcEngine::smoothChannelPair()
{
    // Both channels' smoothing as smoothChannel(0) then smoothChannel(1),
    // the two channels' moving averages of each source side by side. That
    // reorders the steps across the channels, so it needs every source and
    // destination (two rows each) apart from every other.
    const bool limiter = channelState.limiterGainsSet[0] != 0;
    const bool second = settings->secondGainPath;
    const float* rows[6] = {scratch.bandGainBuffers[0],
                            tables.gainArrays,
                            limiter ? scratch.limiterGains : nullptr,
                            limiter ? scratch.limiterGainsSmoothed : nullptr,
                            second ? scratch.bandGainBuffers[1] : nullptr,
                            second ? scratch.secondGains : nullptr};
    bool apart = channelState.limiterGainsSet[0] == channelState.limiterGainsSet[1];
    for (int32_t i = 0; i < 6 && apart; ++i) {
        for (int32_t j = i + 1; j < 6 && apart; ++j) {
            if (rows[i] && rows[j]) apart = rows[i] + 2 * kRow <= rows[j] || rows[j] + 2 * kRow <= rows[i];
        }
    }
    if (!apart) {
        smoothChannel(0);
        smoothChannel(1);
        return;
    }
    const SmoothingLengths l = smoothingLengths();
    const int32_t n = std::min(l.n, kRow);
    const int32_t rowLength = std::min(fftSize() >> decimator.decimationShift, kRow);
    const int32_t w = std::clamp(l.w, 0, rowLength / 4);
    const AgcEngineSettings& s = *settings;
    const bool ahead = l.a > 0 && n > 0 && (!s.symmetricAgc || s.extraBandsOn);
    auto pair = [&](const float* source, float* destination) {
        if (!source || !destination) return;
        if (l.w > 0) {
            movingAverageRows(source, destination, source + kRow, destination + kRow, rowLength, w);
        } else {
            std::copy(source, source + n, destination);
            std::copy(source + kRow, source + kRow + n, destination + kRow);
        }
        if (ahead) {
            lookAheadMinimum(destination, n, l.a);
            lookAheadMinimum(destination + kRow, n, l.a);
        }
    };
    if (limiter) pair(scratch.limiterGains, scratch.limiterGainsSmoothed);
    pair(scratch.bandGainBuffers[0], tables.gainArrays);
    if (second) pair(scratch.bandGainBuffers[1], scratch.secondGains);
}

bool AgcEngine::smoothChannelPairsTogether(AgcEngine& a, AgcEngine& b)
{
    struct Plan {
        const float* source;
        float* destination;
        int32_t n, rowLength, w, a;
        bool ahead;
    };
    auto planOf = [](AgcEngine& e, Plan& p) {
        if (e.channelState.limiterGainsSet[0] != 0 || e.channelState.limiterGainsSet[1] != 0 ||
            e.settings->secondGainPath)
            return false;
        p.source = e.scratch.bandGainBuffers[0];
        p.destination = e.tables.gainArrays;
        const SmoothingLengths l = e.smoothingLengths();
        if (!p.source || !p.destination || l.w <= 0) return false;
        p.n = std::min(l.n, kRow);
        p.rowLength = std::min(e.fftSize() >> e.decimator.decimationShift, kRow);
        p.w = std::clamp(l.w, 0, p.rowLength / 4);
        p.a = l.a;
        const AgcEngineSettings& s = *e.settings;
        p.ahead = l.a > 0 && p.n > 0 && (!s.symmetricAgc || s.extraBandsOn);
        return true;
    };
    Plan pa;
    Plan pb;
    if (&a == &b || !planOf(a, pa) || !planOf(b, pb) || pa.rowLength != pb.rowLength || pa.w != pb.w)
        return false;
    const float* rows[4] = {pa.source, pa.destination, pb.source, pb.destination};
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = i + 1; j < 4; ++j)
            if (!(rows[i] + 2 * kRow <= rows[j] || rows[j] + 2 * kRow <= rows[i])) return false;
    const float* const sources[4] = {pa.source, pa.source + kRow, pb.source, pb.source + kRow};
    float* const destinations[4] = {pa.destination, pa.destination + kRow, pb.destination,
                                    pb.destination + kRow};
    movingAverageQuad(sources, destinations, pa.rowLength, pa.w);
    for (const Plan* p : {&pa, &pb}) {
        if (!p->ahead) continue;
        lookAheadMinimum(p->destination, p->n, p->a);
        lookAheadMinimum(p->destination + kRow, p->n, p->a);
    }
    return true;
}

bool AgcEngine::blockFront(const FftWorkMemory* work, const BlockInfo& info, float* audio, int32_t channels,
                           uint8_t* orderFlag)
{
    if (!beginBlock(work, info, audio, channels, orderFlag)) return false;
    for (int32_t c = 0; c < running.blockChannels; ++c) detectChannel(c);
    afterDetection();
    return true;
}

void AgcEngine::blockGains()
{
    // 6. Gains per channel (the band loops of a stereo block run side by
    // side: the channels share nothing there).
    if (running.blockChannels == 2) {
        computeBandGainsPair(scratch.detectorBuffer, scratch.auxLevels, running.releaseSide, 0, 1.0f,
                             geometry.blockLength);
        smoothChannelPair();
    } else {
        channelGains(0);
    }
}

void AgcEngine::blockBack()
{
    linkGains();
    for (int32_t c = 0; c < running.blockChannels; ++c) applyChannel(c);
    endBlock();
}

bool AgcEngine::processBlock(const FftWorkMemory* work, const BlockInfo& info, float* audio, int32_t channels,
                             uint8_t* orderFlag)
{
    if (!blockFront(work, info, audio, channels, orderFlag)) return false;
    blockGains();
    blockBack();
    return true;
}

void AgcEngine::processBlockPair(AgcEngine& a, AgcEngine& b, const FftWorkMemory* work, const BlockInfo& info,
                                 float* audioA, float* audioB, int32_t channels, uint8_t* orderA,
                                 uint8_t* orderB)
{
    AgcEngine* engines[2] = {&a, &b};
    float* audio[2] = {audioA, audioB};
    uint8_t* orders[2] = {orderA, orderB};
    processBlockGroup(engines, audio, orders, 2, work, info, channels);
}

void AgcEngine::processBlockGroup(AgcEngine* const* engines, float* const* audio, uint8_t* const* orders,
                                  int32_t count, const FftWorkMemory* work, const BlockInfo& info,
                                  int32_t channels)
{
    if (count <= 0) return;
    if (count == 1) {
        engines[0]->processBlock(work, info, audio[0], channels, orders[0]);
        return;
    }
    // The engines hold their buffers at once only when the pool has them
    // all (else a later engine's set-up would find it short where, after
    // the others, it would not): else the first two as a pair and then the
    // rest, and a pair short of them runs its two blocks one after the
    // other.
    ScratchPool* pool = info.scratchPool;
    int32_t free = 0;
    bool apart = pool && channels >= 2;
    for (int32_t n = 0; n < count; ++n)
        for (int32_t m = n + 1; m < count; ++m) apart = apart && engines[n] != engines[m];
    if (apart)
        for (int32_t i = 0; i < max_ss; ++i) free += pool->ss_inuse[i] ? 0 : 1;
    if (free < count * (kBlockBuffers + kBands - 2)) {
        if (count == 2) {
            engines[0]->processBlock(work, info, audio[0], channels, orders[0]);
            engines[1]->processBlock(work, info, audio[1], channels, orders[1]);
        } else {
            processBlockGroup(engines, audio, orders, 2, work, info, channels);
            processBlockGroup(engines + 2, audio + 2, orders + 2, count - 2, work, info, channels);
        }
        return;
    }
    // The blocks whose front ran (a skipped block has nothing else to run).
    AgcEngine* running[4];
    int32_t ready = 0;
    for (int32_t n = 0; n < count; ++n)
        if (engines[n]->blockFront(work, info, audio[n], channels, orders[n])) running[ready++] = engines[n];
    bool stereo = ready >= 2;
    for (int32_t n = 0; n < ready; ++n) stereo = stereo && running[n]->running.blockChannels == 2;
    if (stereo && bandGainsTogether(running, ready)) {
        for (int32_t n = 0; n < ready; n += 2) {
            if (n + 1 == ready)
                running[n]->smoothChannelPair();
            else if (!smoothChannelPairsTogether(*running[n], *running[n + 1])) {
                running[n]->smoothChannelPair();
                running[n + 1]->smoothChannelPair();
            }
        }
    } else {
        for (int32_t n = 0; n < ready; ++n) running[n]->blockGains();
    }
    for (int32_t n = 0; n < ready; ++n) running[n]->blockBack();
}

}  // namespace velorin
