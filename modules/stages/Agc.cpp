// The AGC's object and its main entry: one band on the weighted side chain,
// or two or three bands cut out of it by the crossovers, each limited by its
// own limiter, chained to the others through their row records, and put
// together again by the recombination crossovers.
#include "modules/stages/Agc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "core/RelaxedValue.h"
#include "core/ScratchPool.h"
#include "dynamics/AgcEngineSettings.h"

namespace velorin {

namespace {

// Transition start and low-pass frequency of the four crossovers: the
// band-2 cut, the band 1/2 recombination, the band-3 cut and the band 2/3
// recombination.
struct CrossoverRow {
    float rampStartHz;
    float lowPassHz;
};
constexpr CrossoverRow kCrossoverRows[Agc::kCrossovers] = {
    {150.0f, 250.0f},
    {250.0f, 400.0f},
    {1000.0f, 5300.0f},
    {1000.0f, 5300.0f},
};

constexpr float kCeilingOverTarget = 1.2f;

enum LimiterIndex { kBand1, kFullBand, kBand2, kBand3 };

// Row records one limiter hands to the next.
void handOver(StftLimiter& to, const StftLimiter& from, float capScale)
{
    StftLimiterImports& in = to.imports();
    const StftLimiterReadouts& out = from.readouts();
    for (int32_t r = 0; r < StftLimiter::kRows; ++r) {
        for (int c = 0; c < 2; ++c) {
            in.rowFloorState[r][c] = out.rowGainState[r][c];
            in.rowFloorSlowState[r][c] = out.rowSlowGainState[r][c];
            in.rowReferenceGain[r][c] = out.rowOutputGain[r][c];
            in.rowCapState[r][c] = out.rowPeakState[r][c] * capScale;
            in.rowCapSlowState[r][c] = out.rowPeakSlowState[r][c] * capScale;
        }
    }
}

void raiseMeter(float* meter, const StftLimiter& l)
{
    meter[0] = std::max(meter[0], l.readouts().peakAppliedGain[0]);
    meter[1] = std::max(meter[1], l.readouts().peakAppliedGain[1]);
}

// The block passes unchanged: gain 1 is what the meter shows.
void passBlock(float* meter, float* destination, const float* source, int32_t count)
{
    meter[0] = meter[1] = 1.0f;
    if (count > 0 && destination != source)
        std::memmove(destination, source, sizeof(float) * 2 * static_cast<size_t>(count));
}

void addPairs(float* destination, const float* source, int32_t count)
{
    for (int32_t i = 0; i < 2 * count; ++i) destination[i] += source[i];
}

// destination += first, then += second, value by value in one pass.
void addPairs(float* destination, const float* first, const float* second, int32_t count)
{
    for (int32_t i = 0; i < 2 * count; ++i) destination[i] = destination[i] + first[i] + second[i];
}

}  // namespace

Agc::Agc(AgcSettings* settingsIn) : settings(settingsIn)
{
    Agc::reset();
}

namespace {

// The side-chain weighting as reset sets it.
void weightSideChain(EmphasisFilter& filter)
{
    filter.setHearingWeighting(true);
    filter.setWeightDeemphasis(false);
}

}  // namespace

bool Agc::prepare(const BlockSpec& spec)
{
    for (int32_t i = 0; i < kCrossovers; ++i) {
        if (crossover[i]) continue;
        crossover[i] = makePrepared<FftProcessor>(spec, 0, 0, 0, nullptr, false);
        if (crossover[i]) {
            crossover[i]->bandLimits()->lowPassRampStartHz = kCrossoverRows[i].rampStartHz;
            crossover[i]->bandLimits()->lowPassHz = kCrossoverRows[i].lowPassHz;
        }
    }
    if (!sideChainFilter) {
        sideChainFilter = makePrepared<EmphasisFilter>(spec, true, &sideChainRecord);
        if (sideChainFilter) weightSideChain(*sideChainFilter);
    }
    for (AlignedPtr<StftLimiter>& l : limiter)
        if (!l) l = makeAligned<StftLimiter>();
    return ready();
}

Agc::~Agc() = default;

bool Agc::ready() const
{
    for (const AlignedPtr<FftProcessor>& c : crossover)
        if (!c) return false;
    for (const AlignedPtr<StftLimiter>& l : limiter)
        if (!l) return false;
    return sideChainFilter && settings && settings->emphasis && settings->engine;
}

void Agc::reset()
{
    DspModule::reset();
    if (sideChainFilter) weightSideChain(*sideChainFilter);
    blockGateFactor = 1.0f;
    meter[0] = meter[1] = 0.0f;
    std::fill(std::begin(liftGain), std::end(liftGain), 1.0f);
}

void Agc::setOrder(int32_t order)
{
    setFftOrder(order);
    for (AlignedPtr<FftProcessor>& c : crossover)
        if (c) c->configure(order, 0, 8);
    if (sideChainFilter) sideChainFilter->setFftOrder(order);
}

void Agc::setStartupGain(float value)
{
    for (AlignedPtr<StftLimiter>& l : limiter)
        if (l) l->setStartupGain(value);
    std::fill(std::begin(liftGain), std::end(liftGain), 1.0f);
}

Agc::BlockValues Agc::blockValues(const AgcSettings& s)
{
    BlockValues v;
    readSettingsFields(*s.engine, sharedBlock, kAgcSharedRows);
    const AgcEngineSubSettings& sub = sharedBlock;
    v.target = sub.threshold;
    v.ratio = sub.ratio;
    v.drive = sub.levelScale;
    v.toleranceDb = sub.window;
    v.gate = s.gateLevel * (s.gateFollowsBlockFactor ? finiteOr(blockGateFactor, 1.0f) : 1.0f) * v.drive;
    v.channelLink = s.matrix ? 1.0f : s.channelLink;
    v.stereoLink = s.matrix ? 0 : s.stereoLink;
    v.midSide = blockBs412 ? s.bs412Prepare : 0;
    return v;
}

void Agc::prepareBlock(const FftWorkMemory& work, const AnalysisTableSpec& block)
{
    attachWorkMemory(work);
    setSampleRate(block.sampleRate);
    if (block.fftOrder != fftOrder()) setOrder(block.fftOrder);
    for (AlignedPtr<FftProcessor>& c : crossover) c->setSampleRate(block.sampleRate);
    sideChainFilter->setSampleRate(block.sampleRate);
}

void Agc::configureLimiter(StftLimiter& l, const AgcSettings& s, const BlockValues& v, float ceiling,
                           float ceilingScale, float releaseRate, float attackRate) const
{
    l.setSampleRate(sampleRate());
    StftLimiterOptions& o = l.options();
    o.releaseToTarget = s.releaseToTarget;
    o.frameLength = s.frameLength;
    o.crossChannel = s.matrix;
    o.crossChannelAmount = s.channelMix;  // 0..1, through kAgcFloatRows
    o.crossChannelMax = s.channelMixMax;
    o.ceiling[0] = o.ceiling[1] = ceiling;
    o.ceilingScale[0] = o.ceilingScale[1] = ceilingScale;
    o.releaseRate = releaseRate;
    o.attackRate = attackRate;
    o.scaledMode = 1;
    o.releaseGrowth = s.releaseGrowth;
    o.channelLink = v.channelLink;
    o.stereoLink = v.stereoLink;
    o.slowRelease = 1;
    o.slowThreshold = s.slowThreshold;
    o.slowRange = s.slowRange;
    o.midSideAnalysis = v.midSide;
}

void Agc::process(const BlockContext& context) noexcept
{
    if (entry_ == Entry::SeparateBands) {
        processSeparateBands(context);
        return;
    }
    if (!context.work || !context.info) return;
    levelBlock(*context.work, *context.info, context.scratch, context.block, context.block, context.output,
               sideChainEq);
}

void Agc::levelBlock(const FftWorkMemory& work, const AnalysisTableSpec& block, float* spectrum,
                     const float* input, const float* apply, float* output, ParametricEq* eq)
{
    const int32_t count = std::min(block.frameLength, StftLimiter::kMaxBlock);
    meter[0] = meter[1] = 0.0f;
    if (!ready() || count < 1 || !block.scratchPool || !spectrum) {
        passBlock(meter, output, apply, count);
        return;
    }
    prepareBlock(work, block);
    const AgcSettings s = readSettings(*settings, kAgcFloatRows);
    const BlockValues v = blockValues(s);
    const int32_t bands = agcBandCount(s);
    const float base = kCeilingOverTarget * v.target;
    const float x = 1.0f / v.ratio;  // 1..1000, through kAgcSharedRows
    const int32_t variant = s.reciprocalKnee;
    const AgcEngineSubSettings& sub = *s.engine;

    // The side chain: the input through the weighting filter (BS.1770 head
    // and bass curves, the equaliser, the tone reduction); measured only.
    auto sideChain = [&](float* a) {
        sideChainRecord.mode = readField(settings->emphasis->mode);
        sideChainRecord.eqOn = eq != nullptr ? 1 : 0;
        EmphasisFilter& filter = *sideChainFilter;
        filter.setToneReduction(s.sideChainPeakStrength);
        filter.setTrebleCurve(sub.bs1770Head != 0);
        filter.setBassCurve(sub.bs1770Bass != 0);
        filter.useEqualiser(eq);
        filter.setLowCut(sideChainLowCutHz);
        // The input is only read: the filter writes a.
        filter.process(withScratch(
            interleavedOf(blockOf(const_cast<float*>(input), 2, block, &work, nullptr, a)), spectrum));
    };
    StftLimiter& band1 = *limiter[kBand1];
    StftLimiter& fullBand = *limiter[kFullBand];
    for (StftLimiter* l : {&band1, &fullBand}) {
        configureLimiter(*l, s, v, base, s.ceilingScale, s.releaseRate, s.attackRate);
        l->options().releaseScale = 1.0f;
        l->options().levelNormaliser = v.gate;
        l->options().toleranceDb = v.toleranceDb;
    }

    if (bands == 1) {
        ScratchClaim<1> buffers(block.scratchPool);
        if (!buffers.ok()) {
            passBlock(meter, output, apply, count);
            return;
        }
        sideChain(buffers[0]);
        for (StftLimiter* l : {&band1, &fullBand}) l->options().importCap = l->options().ratioEnable = 0;
        band1.setMix(x, variant);
        band1.process(limiterBlock(work, block, buffers[0], apply, output, count));
        raiseMeter(meter, band1);
        return;
    }

    // A: the side chain; B: band 2 and up; C: band 3.
    ScratchClaim<3> buffers(block.scratchPool);
    if (!buffers.ok()) {
        passBlock(meter, output, apply, count);
        return;
    }
    float* a = buffers[0];
    float* b = buffers[1];
    float* c = buffers[2];
    sideChain(a);
    splitSideChain(work, spectrum, a, b, c, bands, count);

    StftLimiter& band2 = *limiter[kBand2];
    StftLimiter& band3 = *limiter[kBand3];
    configureLimiter(band2, s, v, base * s.band2Ratio, s.ceilingScaleUpper / s.band2Ratio, s.releaseRate,
                     s.attackRate);
    band2.options().releaseScale =
        (s.ratioBoost > 0.0f ? fullBand : band1).readouts().levelFactor;  // of the previous block
    band2.options().toleranceDb = v.toleranceDb;
    // Band 3 takes band 2's rows and links to its segment ratios.
    auto prepareBand3 = [&] {
        configureLimiter(band3, s, v, base * s.band3Ratio, s.ceilingScaleUpper / s.band3Ratio,
                         s.releaseRateBand3, s.attackRateBand3);
        band3.options().toleranceDb = v.toleranceDb;
        band3.options().linkEnable = 1;
        band3.options().linkFactor = 1.0f;
        for (int32_t r = 0; r < StftLimiter::kRows; ++r) {
            band3.imports().rowLink[r] = &band2.readouts().rowSegmentRatio[r];
            for (int ch = 0; ch < 2; ++ch) {
                band3.imports().rowLinkGain[r][ch] = band2.readouts().rowLevelGain[r][ch];
                band3.imports().rowCapState[r][ch] = band2.readouts().rowPeakState[r][ch];
                band3.imports().rowCapSlowState[r][ch] = band2.readouts().rowPeakSlowState[r][ch];
            }
        }
        band3.options().importFloor = 0;
        band3.options().importCap = 1;
        band3.setMix(x, variant);
    };
    if (s.ratioBoost > 0.0f) {
        fullBand.setMix(x, variant);
        fullBand.process(limiterBlock(work, block, a, nullptr, nullptr, count));
        handOver(band2, fullBand, s.handoverScale);
        band2.options().importFloor = band2.options().importCap = 1;
        band2.setMix(x, variant);
        band2.process(limiterBlock(work, block, b, apply, b, count));
        handOver(band1, band2, 1.0f);
        band1.options().ratioKnee = s.handoverScale;
        band1.options().importCap = band1.options().ratioEnable = 1;
        band1.options().ratioGain = 1.0f + s.ratioBoost;
        band1.setMix(x, variant);
        // Bands 1 and 3 both start from band 2's rows and share nothing else:
        // with band 1's output apart from the block band 3 applies its gain
        // to, their frames run side by side.
        const uintptr_t to = reinterpret_cast<uintptr_t>(output);
        const uintptr_t from = reinterpret_cast<uintptr_t>(apply);
        const uintptr_t bytes = sizeof(float) * 2 * static_cast<uintptr_t>(count);
        const bool apart = to + bytes <= from || from + bytes <= to;
        if (bands == 3 && apart) {
            prepareBand3();
            StftLimiter* pair[2] = {&band1, &band3};
            const float* detection[2] = {a, c};
            const float* source[2] = {apply, apply};
            float* destination[2] = {output, c};
            StftLimiter::processSideBySide(pair, 2, work, block, detection, source, destination, count);
            raiseMeter(meter, band1);
            raiseMeter(meter, band2);
            raiseMeter(meter, band3);
        } else {
            band1.process(limiterBlock(work, block, a, apply, output, count));
            raiseMeter(meter, band1);
            raiseMeter(meter, band2);
            if (bands == 3) {
                prepareBand3();
                band3.process(limiterBlock(work, block, c, apply, c, count));
                raiseMeter(meter, band3);
            }
        }
    } else {
        // Limiter 1 leads; caps handed to it by an earlier block with a ratio
        // boost would be stale.
        band1.options().ratioEnable = band1.options().importCap = 0;
        band1.setMix(x, variant);
        band1.process(limiterBlock(work, block, a, apply, output, count));
        raiseMeter(meter, band1);
        handOver(band2, band1, s.handoverScale);
        band2.options().importFloor = band2.options().importCap = 1;
        band2.setMix(x, variant);
        band2.process(limiterBlock(work, block, b, apply, b, count));
        raiseMeter(meter, band2);
        if (bands == 3) {
            prepareBand3();
            band3.process(limiterBlock(work, block, c, apply, c, count));
            raiseMeter(meter, band3);
        }
    }

    recombineBands(work, spectrum, output, b, c, bands, count);
}

void Agc::splitSideChain(const FftWorkMemory& work, float* spectrum, const float* a, float* b, float* c,
                         int32_t bands, int32_t count)
{
    if (bands == 3 && !crossover[0]->bandLimits()->highPassOn && !crossover[2]->bandLimits()->highPassOn) {
        // Both cuts filter the same transform of the side chain: it is taken
        // once (out of place, as each cut takes it) and copied.
        crossover[2]->forwardForRemoved(work, a, c);
        std::memcpy(b, c, sizeof(float) * (2 * static_cast<size_t>(crossover[2]->fftSize()) + 2));
        crossover[0]->removedFromSpectrum(work, b);
        crossover[2]->removedFromSpectrum(work, c);
    } else {
        crossover[0]->bandLimitPair(work, nullptr, spectrum, a, b, count, 3);
        if (bands == 3) crossover[2]->bandLimitPair(work, nullptr, spectrum, a, c, count, 3);
    }
}

void Agc::recombineBands(const FftWorkMemory& work, float* spectrum, float* output, float* b, float* c,
                         int32_t bands, int32_t count)
{
    // The spectrum scratch holds each filter's spectrum.
    FftProcessor& low = *crossover[1];
    low.attachWorkMemory(work);
    low.lowPassThrough(b, spectrum);
    low.bandLimitThrough(output, spectrum);
    if (bands == 3) {
        FftProcessor& high = *crossover[3];
        high.attachWorkMemory(work);
        high.lowPassThrough(c, spectrum);
        high.bandLimitThrough(b, spectrum);
        addPairs(output, c, b, count);
        return;
    }
    addPairs(output, b, count);
}

}  // namespace velorin
