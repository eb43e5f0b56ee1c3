#include "modules/stereo/ReverbProtection.h"

#include <algorithm>

#include "core/ScratchPool.h"

namespace velorin {

ReverbProtection::ReverbProtection(const ReverbProtectionSettings* protectionSettings)
    : settings(protectionSettings)
{
    params.setDefaults();
    ReverbProtection::reset();
}

bool ReverbProtection::prepare(const BlockSpec& spec)
{
    if (!stft) stft = StereoStft::create();
    if (!core) core = StereoBoostCore::create(&params);
    return stft && stft->prepare(spec) && core && core->prepare(spec);
}

void ReverbProtection::reset()
{
    DspModule::reset();
    params.setDefaults();
    params.bandGainMode = 0;
    params.limitsFollowGains = 0;
    params.bandProcessing = 1;
}

void ReverbProtection::refreshFrom(const OldMultibandSettings& multiband)
{
    OldMultibandSettings s;
    readSettingsBlock(multiband, s, kOldMultibandFields);
    for (int32_t k = 1; k <= StereoBoostCore::kBands; ++k) {
        params.bandLimit[k] = s.maxVolume[2 * k - 1] + s.maxVolume[2 * k];
        params.recoverySpeed[k] = (s.attackSpeed[2 * k - 1] + s.attackSpeed[2 * k]) / 2.0f;
        params.reductionSpeed[k] = (s.decaySpeed[2 * k - 1] + s.decaySpeed[2 * k]) / 2.0f;
    }
    params.stereoStrength = s.stereoStrength;
    params.stereoMaxIncrease = s.stereoMaxIncrease;
    params.stereoMultiply = s.stereoMultiply;
    params.stereoNotBelowOriginal = s.stereoNotBelowOriginal;
}

void ReverbProtection::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.work) return;
    const AnalysisTableSpec& layout = *context.info;
    ScratchPool* pool = context.pool;
    float* block = context.block;
    const int32_t channels = context.channels;
    if (channels < 2 || !core || !block || !pool) return;
    const bool protect = settings && settings->enabled && stft;
    if (stft) stft->setSampleRate(layout.sampleRate);
    if (!protect) {
        core->process(context);
        return;
    }
    ScratchClaim<1> reference(pool);
    if (!reference.ok()) return;
    const int32_t length = std::min(layout.frameLength, kStride);
    for (int32_t ch = 0; ch < 2; ++ch) {
        const float* x = block + ch * kStride;
        float* r = reference[0] + ch * kStride;
        for (int32_t i = 0; i < length; ++i) r[i] = x[i] * kReferenceGain;
    }
    core->process(context);
    BlockContext limit = context;
    limit.reference = reference[0];
    stft->setMaxMode(false);
    stft->process(limit);
}

}  // namespace velorin
