#include "modules/stages/LimiterStage.h"

#include <algorithm>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

namespace {

constexpr float kLowsRampStartHz = 4000.0f;
constexpr float kLowsLowPassHz = 8000.0f;

}  // namespace

LimiterStage::LimiterStage(const LimiterStageSettings* settingsIn) : settings(settingsIn)
{
    LimiterStage::prepare(BlockSpec{});
    DspModule::reset();
    reduction = 0.0f;
}

bool LimiterStage::prepare(const BlockSpec& spec)
{
    if (!bandFilter)
        bandFilter = makePrepared<FftProcessor>("LimiterStage::bandFilter", spec, 0, 0, 0, nullptr, false);
    if (!limiter) {
        limiter = makeAligned<StftLimiter>("LimiterStage::limiter");
        if (!limiter) return false;
        StftLimiter& l = *limiter;
        l.releaseRate = 0.99f;
        l.attackRate = 0.0f;
        l.ceilingScale[0] = l.ceilingScale[1] = 1.0f;
        l.levelNormaliser = 0.0f;
        l.channelLink = 1.0f;
        l.softKnee = 0;
        l.firstSegmentLimit = 1;
    }
    return ready();
}

LimiterStage::~LimiterStage() = default;

void LimiterStage::process(const BlockContext& context) noexcept
{
    if (!context.work || !context.info || !context.block) return;
    if (context.output)
        splitLows(*context.work, *context.info, context.block, context.output);
    else
        limitRest(*context.work, *context.info, context.block);
}

void LimiterStage::splitLows(const FftWorkMemory& work, const AnalysisTableSpec& block, const float* pairs,
                             float* lows)
{
    if (!ready()) return;
    FftProcessor& filter = *bandFilter;
    filter.sampleRate = block.sampleRate;
    if (filter.fftOrder != block.fftOrder) filter.configure(block.fftOrder, 0, 8);
    filter.bandLimits()->lowPassHz = kLowsLowPassHz;
    filter.bandLimits()->lowPassRampStartHz = kLowsRampStartHz;
    filter.attachWorkMemory(work);
    filter.bandLimitCopy(pairs, lows);
}

void LimiterStage::limitRest(const FftWorkMemory& work, const AnalysisTableSpec& block, float* rest)
{
    if (!ready()) return;
    const float level = readSettings(*settings, kLimiterStageFields).level;
    StftLimiter& l = *limiter;
    l.ceiling[0] = l.ceiling[1] = level / (1.0f + finiteOr(reduction, 0.0f));
    l.setMix(0.0f, 0);
    l.process(
        limiterBlock(work, block, rest, rest, rest, std::min(block.frameLength, StftLimiter::kMaxBlock)));
}

}  // namespace velorin
