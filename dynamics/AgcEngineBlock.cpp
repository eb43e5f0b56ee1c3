// The engine as a chain stage: one block in place, from the set-up to the
// applied gains, with the optional mid/side conversion around it and the
// channel order that alternates from block to block.
#include <algorithm>

#include "dynamics/AgcEngine.h"
#include "dynamics/EngineMath.h"
#include "framework/base/ScratchPool.h"

namespace velorin {

using namespace engine;

namespace {

constexpr int32_t kBandBuffers = AgcEngine::kBands - 2;  // bands 2..8, claimed per block

// Channel c of the order a flag byte gives: ascending for 0, else descending.
int32_t nth(int32_t k, int32_t channels, uint8_t flag)
{
    return flag ? channels - 1 - k : k;
}

bool usableGeometry(const BlockInfo& info)
{
    return info.frameLength >= 1 && info.frameLength <= AgcEngine::kRow && info.fftOrder >= 1 && info.fftOrder <= 12
        && info.overlap >= 0 && info.overlap <= info.frameLength;
}

}  // namespace

bool AgcEngine::processBlock(const FftWorkMemory* work, const BlockInfo& info, float* audio, int32_t channels,
                             uint8_t* orderFlag)
{
    if (!audio || channels < 1 || !usableGeometry(info))
        return false;
    channels = std::min(channels, kChannels);
    uint8_t ownFlag = 0;
    uint8_t& order = orderFlag ? *orderFlag : ownFlag;
    const AgcEngineSettings& s = *settings;

    prepareBlock(work, info);
    {
        // Without every buffer the stage is skipped and the audio stays as it is.
        if (!scratchPool || !scratchReady()) {
            releaseScratch();
            return false;
        }
        ScratchClaim<kBandBuffers> bands(scratchPool);
        if (!bands.ok()) {
            releaseScratch();
            return false;
        }
        for (int32_t b = 0; b < kBandBuffers; ++b)
            bandGainBuffers[b + 2] = bands[b];

        const int32_t length = blockLength;
        const int32_t n = length >> decimationShift;
        float* left = audio;
        float* right = audio + kRow;

        // 1. Mid/side in.
        const bool midSide = channels == 2 && s.midSide;
        const float k = s.sideGain / atLeast(s.sideDetectGain * s.sideDetectGain2, 0.01f);
        if (midSide) {
            for (int32_t i = 0; i < length; ++i) {
                const float m = (left[i] + right[i]) * 0.5f;
                const float d = (left[i] - right[i]) * k * 0.5f;
                left[i] = m;
                right[i] = d;
            }
        }

        // 4. Band filtering.
        for (int32_t c = 0; c < channels; ++c)
            filterBands(audio, detectorBuffer, nth(c, channels, order));
        order ^= 1;

        // 5. The side detector takes part of the mid detector.
        if (midSide && s.sideDetectBlend > 0.125f && n > 0) {
            const float a = s.sideDetectBlend;
            const float* d0 = detectorBuffer;
            float* d1 = detectorBuffer + kRow;
            for (int32_t i = 0; i < n; ++i)
                d1[i] = d0[i] * k * a + d1[i] * (1.0f - a);
        }

        // 6. Gains per channel (the band loops of a stereo block run side by
        // side: the channels share nothing there, so the order is kept).
        if (channels == 2)
            computeBandGainsPair(detectorBuffer, auxLevels, nullptr, 0, 1.0f, length);
        for (int32_t c = 0; c < channels; ++c) {
            const int32_t ch = nth(c, channels, order);
            if (channels == 1)
                computeBandGains(detectorBuffer, auxLevels, ch, nullptr, 0, 1.0f, length);
            lookaheadSmooth(ch);
            if (s.secondGainPath)
                lookaheadSmoothBuffer(ch, 1);
        }
        order ^= 1;

        // 7. and 8. Linking and expansion.
        linkChannelGains(gainArrays, channels, 1, false);
        for (int32_t c = 0; c < channels && decimated; ++c)
            expandGains(gainArrays + c * kRow, fftSize);
        if (s.secondGainPath) {
            linkChannelGains(secondGains, channels, 0, false);
            for (int32_t c = 0; c < channels && decimated; ++c)
                expandGains(secondGains + c * kRow, fftSize);
        }

        // 9. Application; the Low Level Boost's owner applies the gains itself.
        if (!s.lowLevelBoostMode) {
            for (int32_t c = 0; c < channels; ++c)
                applyGains(audio, nth(c, channels, order), channels == 1, false);
            order ^= 1;
        }

        // 10. Mid/side out.
        if (midSide && length > 0) {
            const float b = s.sideDetectGain * s.sideDetectGain2;
            for (int32_t i = 0; i < length; ++i) {
                const float m = left[i];
                const float d = right[i] * b;
                left[i] = m + d;
                right[i] = m - d;
            }
        }

        // 11. Bands 2..8 go back first, then the set-up's buffers.
        for (int32_t b = 2; b < kBands; ++b)
            bandGainBuffers[b] = nullptr;
    }
    releaseScratch();
    return true;
}

}  // namespace velorin
