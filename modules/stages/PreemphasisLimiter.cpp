#include "modules/stages/PreemphasisLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ScratchPool.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/SettingsFieldRows.h"

namespace velorin {

PreemphasisLimiter::PreemphasisLimiter(const PreemphasisLimiterSettings* settingsIn) : settings(settingsIn)
{}

bool PreemphasisLimiter::prepare(const BlockSpec&)
{
    AlignedPtr<StftLimiter>* parts[2] = {&normalLimiter, &preempLimiter};
    for (int32_t i = 0; i < 2; ++i) {
        AlignedPtr<StftLimiter>* p = parts[i];
        if (*p) continue;
        *p = makeAligned<StftLimiter>();
        if (!*p) continue;
        StftLimiterOptions& o = (*p)->options();
        o.levelNormaliser = 0.0f;
        o.channelLink = 1.0f;
        o.softKnee = 0;
        o.scaledMode = 1;
        o.releaseRate = 0.0024291440f;
        o.attackRate = 0.0085880766f;
        o.ceilingScale[0] = 1.5f;
    }
    return ready();
}

PreemphasisLimiter::~PreemphasisLimiter() = default;

void PreemphasisLimiter::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    const FftWorkMemory& work = *context.work;
    const AnalysisTableSpec& block = *context.info;
    float* spectrum = context.scratch;
    float* pairs = context.block;
    const int32_t count = std::min(block.frameLength, StftLimiter::kMaxBlock);
    if (!ready() || count < 1 || !block.scratchPool) return;
    const PreemphasisLimiterSettings s = readSettings(*settings, kPreemphasisLimiterFields);
    attachWorkMemory(work);
    const float ceiling = std::max(finiteOr(level, 0.0f) / (1.0f + finiteOr(reduction, 0.0f)), kCeilingFloor);
    for (StftLimiter* l : {normalLimiter.get(), preempLimiter.get()})
        l->options().ceiling[0] = l->options().ceiling[1] = ceiling;

    ScratchClaim<3> buffers(block.scratchPool);
    if (!buffers.ok()) return;
    float* incomingNormal = buffers[0];
    float* limitedNormal = buffers[1];
    float* limitedPreemp = buffers[2];
    if (deemphasis && spectrum)
        deemphasis->process(
            withScratch(interleavedOf(blockOf(pairs, 2, block, &work, nullptr, incomingNormal)), spectrum));
    else
        std::memcpy(incomingNormal, pairs, sizeof(float) * 2 * static_cast<size_t>(count));

    normalLimiter->setMix(0.0f, 0);
    normalLimiter->process(limiterBlock(work, block, incomingNormal, pairs, limitedNormal, count));
    preempLimiter->setMix(0.0f, 0);
    preempLimiter->process(limiterBlock(work, block, pairs, pairs, limitedPreemp, count));

    // e: the gain ratio of the two limiters, carried over near silence.
    const float d = s.blendKnee;
    float e = 1.0f;
    float least = minBlend_;
    for (int32_t i = 0; i < 2 * count; ++i) {
        const float normal = std::fabs(limitedNormal[i]);
        if (normal > 1.0f) e = std::fabs(limitedPreemp[i]) / normal;
        const float h = blend(e, d);
        pairs[i] = incomingNormal[i] + h * (pairs[i] - incomingNormal[i]);
        least = std::min(least, h);
    }
    minBlend_ = least;
}

}  // namespace velorin
