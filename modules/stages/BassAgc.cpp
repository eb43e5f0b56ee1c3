#include "modules/stages/BassAgc.h"

#include <algorithm>

#include "core/ScratchPool.h"

namespace velorin {

namespace {

constexpr float kBassRampStartHz = 150.0f;
constexpr float kBassLowPassHz = 250.0f;

}  // namespace

BassAgc::BassAgc(const BassAgcSettings* settingsIn) : settings(settingsIn)
{
    BassAgc::reset();
}

bool BassAgc::prepare(const BlockSpec& spec)
{
    if (!bassFilter) bassFilter = makePrepared<FftProcessor>(spec, 0, 0, 0, nullptr, false);
    if (!limiter) limiter = makeAligned<StftLimiter>();
    return limiter && bassFilter && settings;
}

BassAgc::~BassAgc() = default;

void BassAgc::reset()
{
    DspModule::reset();
    values_ = BassAgcValues{};
}

void BassAgc::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info) return;
    const FftWorkMemory& work = *context.work;
    const AnalysisTableSpec& block = *context.info;
    float* pairs = context.block;
    const int32_t count = std::min(block.frameLength, StftLimiter::kMaxBlock);
    if (!limiter || !bassFilter || !settings || count < 1 || !block.scratchPool) return;
    const BassAgcSettings s = readSettings(*settings, kBassAgcFloatRows);
    FftProcessor& filter = *bassFilter;
    filter.setSampleRate(block.sampleRate);
    if (filter.fftOrder() != block.fftOrder) filter.configure(block.fftOrder, 0, 8);

    ScratchClaim<1> buffer(block.scratchPool);
    if (!buffer.ok()) return;
    float* bass = buffer[0];
    filter.bandLimits()->lowPassRampStartHz = kBassRampStartHz;
    filter.bandLimits()->lowPassHz = kBassLowPassHz;
    filter.attachWorkMemory(work);
    filter.bandLimitCopy(pairs, bass);
    const int32_t n = std::min(1 << block.fftOrder, StftLimiter::kMaxBlock);
    for (int32_t i = 0; i < 2 * n; ++i) pairs[i] -= bass[i];

    StftLimiter& l = *limiter;
    l.options().ceiling[0] = l.options().ceiling[1] = values_.target * s.targetOutputLevel;
    l.options().releaseRate = s.upSpeed;
    l.options().attackRate = s.downSpeed;
    l.options().ceilingScale[0] = l.options().ceilingScale[1] = s.ceilingScale;
    l.options().channelLink = values_.channelLink;
    l.setMix(1.0f / values_.ratio, values_.reciprocalKnee);
    l.process(limiterBlock(work, block, bass, bass, bass, count));
    for (int32_t i = 0; i < 2 * count; ++i) pairs[i] += bass[i];
}

}  // namespace velorin
