#include "modules/spectral/StftLimiterModule.h"

namespace velorin {

StftLimiterModule::StftLimiterModule(const StftLimiterModuleSettings* settingsIn) : settings(settingsIn)
{
    StftLimiterModule::reset();
}

bool StftLimiterModule::prepare(const BlockSpec&)
{
    if (!limiter) {
        limiter = makeAligned<StftLimiter>();
        StftLimiterModule::reset();
    }
    return limiter != nullptr;
}

StftLimiterModule::~StftLimiterModule() = default;

void StftLimiterModule::reset()
{
    DspModule::reset();
    if (!limiter) return;
    limiter->reset();
    limiter->options().levelNormaliser = 0.0f;
    limiter->options().channelLink = 1.0f;
    limiter->options().softKnee = 0;
    limiter->options().scaledMode = 1;
}

void StftLimiterModule::process(const BlockContext& context) noexcept
{
    if (!limiter || !settings || !context.info || !context.work || !context.interleaved) return;
    const FftWorkMemory& work = *context.work;
    const AnalysisTableSpec& block = *context.info;
    float* pairs = context.block;
    const int32_t count = context.length > 0 ? context.length : block.frameLength;
    const StftLimiterModuleSettings s = readSettings(*settings, kStftLimiterModuleFloatRows);
    StftLimiter& l = *limiter;
    l.options().ceiling[0] = l.options().ceiling[1] = s.targetLevel;
    l.options().releaseRate = s.upSpeed;
    l.options().attackRate = s.downSpeed;
    l.options().ceilingScale[0] = l.options().ceilingScale[1] = s.removePeaksAbove;
    l.setMix(0.0f, 0);
    l.process(limiterBlock(work, block, pairs, pairs, pairs, count));
}

}  // namespace velorin
