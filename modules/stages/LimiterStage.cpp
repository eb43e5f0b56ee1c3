#include "modules/stages/LimiterStage.h"

#include <algorithm>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

namespace {

constexpr float kLowsRampStartHz = 4000.0f;
constexpr float kLowsLowPassHz = 8000.0f;

}  // namespace

LimiterStage::LimiterStage(const LimiterStageSettings* settingsIn) : settings(settingsIn)
{}

bool LimiterStage::prepare(const BlockSpec& spec)
{
    if (!bandFilter) bandFilter = makePrepared<FftProcessor>(spec, 0, 0, 0, nullptr, false);
    if (!limiter) {
        limiter = makeAligned<StftLimiter>();
        if (!limiter) return false;
        StftLimiterOptions& o = limiter->options();
        o.releaseRate = 0.99f;
        o.attackRate = 0.0f;
        o.ceilingScale[0] = o.ceilingScale[1] = 1.0f;
        o.levelNormaliser = 0.0f;
        o.channelLink = 1.0f;
        o.softKnee = 0;
        o.firstSegmentLimit = 1;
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
    filter.setSampleRate(block.sampleRate);
    if (filter.fftOrder() != block.fftOrder) filter.configure(block.fftOrder, 0, 8);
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
    l.options().ceiling[0] = l.options().ceiling[1] = level / (1.0f + finiteOr(reduction, 0.0f));
    l.setMix(0.0f, 0);
    l.process(
        limiterBlock(work, block, rest, rest, rest, std::min(block.frameLength, StftLimiter::kMaxBlock)));
}

}  // namespace velorin
