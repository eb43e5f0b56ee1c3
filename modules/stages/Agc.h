// The main AGC of stage AG: it levels the programme towards the AGC target in
// one, two or three bands. It computes no gains itself: seven StftLimiters
// do, which it configures, feeds with a weighted side-chain signal and its
// band splits, and chains through their row records. Its second entry, the
// separate bass and high stage, lifts the deep bass and the highs when a
// bass- or high-weighted version of the signal would need more gain than the
// whole signal (limiters 5 to 7); the step selects it (selectEntry) before
// its process call.
//
// Blocks are interleaved pairs at the internal scale of +-32768.
#pragma once

#include <cstdint>
#include <span>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/stages/AgcSettings.h"

namespace velorin {

struct ParametricEq;

class Agc : public DspModule {
public:
    static constexpr int32_t kLimiters = 7;
    static constexpr int32_t kCrossovers = 4;
    static constexpr int32_t kCurveBins = 4096;

    // Binds the settings and resets; prepare builds the parts.
    explicit Agc(AgcSettings* settings);
    ~Agc() override;
    // The side-chain weighting on, the block gate factor 1, the meters 0 and
    // the lift gains 1; the limiters keep their state.
    void reset() override;

    // Builds the crossovers, the side-chain filter (weighted as reset leaves
    // it) and the seven limiters, what is missing: false when a part could
    // not be had.
    bool prepare(const BlockSpec& spec);
    bool ready() const;

    // The FFT order of the crossovers and the side-chain filter.
    void setOrder(int32_t order);
    // The start-up gain of every limiter's gain states (lift gains back to 1).
    void setStartupGain(float value);

    // The two entries a block can take: the levelling, or the separate bass
    // and high stage.
    enum class Entry : uint8_t { Level, SeparateBands };
    // The entry of the next blocks (Level until set).
    void selectEntry(Entry entry) { entry_ = entry; }

    // One block of the selected entry. Levelling: the context's block
    // (interleaved pairs) is measured (through the side-chain filter), the
    // gains are applied to it and the result goes to the context's output.
    // The separate stage: the context's output = its block with the lifts.
    // The context's scratch rows hold a two-channel spectrum of the block
    // (2^order + 2 bins of four floats); the work record must have a work
    // block. Without scratch buffers the block passes.
    void process(const BlockContext& context) noexcept;

    // The lane's values for the next blocks: its BS.412 flag (gates
    // bs412Prepare) and the block gate factor.
    void setBlockValues(uint8_t bs412, float gateFactor)
    {
        blockBs412 = bs412;
        blockGateFactor = gateFactor;
    }
    // The side-chain equaliser of the next blocks (null: none; the
    // side-chain filter's response takes it in while it is set).
    void useSideChainEq(ParametricEq* eq) { sideChainEq = eq; }
    // The side chain's low cut of the next blocks (Hz, 0 = none): the
    // levelling measures nothing below it.
    void setSideChainLowCut(float hz) { sideChainLowCutHz = hz; }

    // The meters the gain budget reads: the largest applied gain of the
    // metered limiters (left, right), and the separate stage's lifts (bass
    // left, right, left, right, then the high lifts alike).
    std::span<const float, 2> gainMeters() const { return meter; }
    std::span<const float, 8> liftMeters() const { return separateMeters; }

private:
    friend struct ModuleStateAccess<Agc>;

    Entry entry_ = Entry::Level;
    void processSeparateBands(const BlockContext& context) noexcept;

    float meter[2] = {0.0f, 0.0f};
    float separateMeters[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

    void levelBlock(const FftWorkMemory& work, const AnalysisTableSpec& block, float* spectrum,
                    const float* input, const float* apply, float* output, ParametricEq* eq);
    // The levelling's band split of the side chain a: band 2 and up into b,
    // band 3 into c (with three bands); and its recombination: band 1 (in
    // output) below 250 to 400 Hz, band 2 (b) above, up to 1,000 to 5,300 Hz
    // with three bands, band 3 (c) above that, into output.
    void splitSideChain(const FftWorkMemory& work, float* spectrum, const float* a, float* b, float* c,
                        int32_t bands, int32_t count);
    void recombineBands(const FftWorkMemory& work, float* spectrum, float* output, float* b, float* c,
                        int32_t bands, int32_t count);
    void liftBands(const FftWorkMemory& work, const AnalysisTableSpec& block, float* spectrum,
                   const float* input, float* output);

    uint8_t blockBs412 = 0;
    float blockGateFactor = 1.0f;
    ParametricEq* sideChainEq = nullptr;
    float sideChainLowCutHz = 0.0f;

    AlignedPtr<FftProcessor> crossover[kCrossovers];
    float liftGain[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // bass left, bass right, high left, high right
    alignas(64) float halfHighCurve[kCurveBins] = {};
    alignas(64) float fullHighCurve[kCurveBins] = {};
    int32_t curveBin = -1;
    float curveFactors[2] = {-1.0f, -1.0f};
    // The bass slopes' weights of bins [0, bassBins): 1 below the slope's
    // first bin, then the running products first x step^j (half and full
    // slope), kept while their key (first bin, bins, the four factors) holds.
    alignas(64) float halfBassCurve[kCurveBins + 1] = {};
    alignas(64) float fullBassCurve[kCurveBins + 1] = {};
    int32_t bassCurveFrom = -1;
    int32_t bassCurveBins = -1;
    float bassCurveFactors[4] = {};
    // The side-chain filter's own record, brought up to date before each
    // block: the emphasis type of the AGC's emphasis block, and the
    // equaliser on while the block has a side-chain equaliser
    // (useSideChainEq). The lanes share the settings block; each AGC keeps
    // this copy of its own.
    EmphasisSettings sideChainRecord;
    AlignedPtr<EmphasisFilter> sideChainFilter;
    AlignedPtr<StftLimiter> limiter[kLimiters];
    AgcSettings* settings = nullptr;

    // The block's values of the shared engine record and the options every
    // limiter takes alike.
    struct BlockValues {
        float target = 8192.0f;
        float ratio = 1000.0f;
        float drive = 1.0f;
        float toleranceDb = 0.0f;
        float gate = 512.0f;
        float channelLink = 0.3f;
        uint8_t stereoLink = 1;
        uint8_t midSide = 0;
    };
    // The shared record's fields of kAgcSharedRows as this block read them.
    AgcEngineSubSettings sharedBlock;
    BlockValues blockValues(const AgcSettings& s);
    void prepareBlock(const FftWorkMemory& work, const AnalysisTableSpec& block);
    // The options a limiter of either entry takes from the settings.
    void configureLimiter(StftLimiter& l, const AgcSettings& s, const BlockValues& v, float ceiling,
                          float ceilingScale, float releaseRate, float attackRate) const;
    void rebuildHighCurves(int32_t highBin, float base);
    // False when the bins do not fit the rows.
    bool rebuildBassCurves(int32_t from, int32_t bins, const float (&factors)[4]);
};

}  // namespace velorin
