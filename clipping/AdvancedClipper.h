// The advanced clipper: the final peak clipper of the chain. One object per
// use (the chain's final clipper, each lane's two clippers, the spectral-only
// clippers of the chain and of the modules that own one), all on a
// ClipperSettings record.
//
// A stage-running clipper owns two ClipStage objects (channel 0 and 1) and
// runs a block through them, channel 1 as a worker job of the lane when it
// may, then optionally its composite part and the stereo side limiter. A
// spectral-only clipper owns the spectral core that serves the STFT
// reference limiters (its process call, limitFramesToReference).
//
// Built and prepared off the audio path: the construction records what the
// clipper is, prepare makes its parts (a part that can't be had has printed
// "Memory allocation of size %d failed.\n" and makes prepare false).
#pragma once

#include <cstdint>
#include <memory>

#include "clipping/ClipBlock.h"
#include "clipping/ClipStage.h"
#include "clipping/ClipperSettings.h"
#include "clipping/CompositeStage.h"
#include "core/AlignedAlloc.h"
#include "core/ZeroedAlloc.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"

namespace velorin {

struct ChainJobSlot;
struct ScratchPool;

// The core of a spectral-only clipper: the frame window, the per-frame
// ceilings and the output of the STFT reference limiters.
class StftCore : public ClipperCore {
public:
    static constexpr int32_t kFrame = 256;
    static constexpr int32_t kHop = 128;
    static constexpr int32_t kFrameBins = kFrame / 2 + 1;
    static constexpr int32_t kRowFloats = 544;
    static constexpr int32_t kRows = 135;
    // The frames of the largest block (kMaxBlock / kHop - 1 of them): the
    // rows the reference limiters read.
    static constexpr int32_t kUsedRows = kMaxBlock / kHop - 1;

    // The window and the used rows' ceilings at -1. The core lies on zeroed
    // storage (the clipper's construction): its output starts at zero and
    // the rows no block reaches are never touched.
    void initState();

private:
    friend class AdvancedClipper;

    alignas(64) float stftWindow[kFrame];
    alignas(64) float frameCeilings[kRows * kRowFloats];
    alignas(64) float stftOutput[4 * kMaxBlock + 32];
    // The reference whose exact rows frameCeilings holds (limitFramesToReference
    // keeps them while the next call's reference is the same, bit for bit),
    // and its block order; -1: the rows are of no such reference.
    alignas(64) float rowsReference[kMaxBlock];
    int32_t rowsReferenceOrder = -1;
};

class StereoEncoder;

// The chain's values for the clipper's blocks: the options it keeps from
// call to call (reset returns them to these values, the emphasis pair
// aside) and the place the next call runs at.
struct ClipperOptions {
    // ---- Kept from call to call ----
    uint8_t parallelStages = 1;  // channel 1 as the lane worker's job
    uint8_t stageOption = 0;
    float gainReduction = 0.0f;
    uint8_t publishLevel = 1;
    uint8_t stereoSideLimit = 0;
    float sideLimitLevel = 1.0f;
    uint8_t fallbackOption = 0;
    uint8_t fullRepetitions = 0;
    uint8_t unityChannel1 = 0;
    float channelGains[2] = {1.0f, 1.0f};
    uint8_t lowpassOverride = 0;
    float lowpassHz = 0.0f;
    uint8_t emphasisFlag = 0;  // kept by reset
    int32_t emphasisMode = 0;  // kept by reset
    int32_t qualityLevel = 0;

    // ---- The place of the next call ----
    uint8_t stageFlag = 0;  // the stages' oversampling byte
    bool compositeRequest = false;
    StereoEncoder* encoder = nullptr;  // the lane's FM stereo encoder (composite requests)
    bool measuring = false;            // the light form
    bool altFlag = false;
    int32_t emphasisIndex = 0;
    uint8_t linkFlag = 0;
    ProgressTable* progress = nullptr;
    int32_t progressLane = 0;
    int32_t waitAfter = 0;
    int32_t postValue = 0;
    int32_t bufferIndex = 0;
};

// The reference and factors of the STFT reference limits: b and d of the
// two frame passes, c of the block pass between them.
struct ReferenceLimit {
    float* reference = nullptr;  // channel-planar (stride 4,224), N + 2 floats each
    float b = 1.0f;
    float c = 1.0f;
    float d = 1.0f;
    bool exactCeilings = false;
    bool harmonicSpread = false;
    bool smallBlockRoundTrip = false;
};

class AdvancedClipper : public DspModule {
public:
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kWorkArrayFloats = 4 * kStride;
    static constexpr int32_t kEqCurveFloats = 2080;
    static constexpr int32_t kMinOrder = 8;
    static constexpr int32_t kMaxOrder = ClipperCore::kMaxOrder;
    static constexpr int32_t kStageClaims = 4;
    static constexpr int32_t kWorkClaims = ClipStage::kScratchSlices;

    AdvancedClipper(ClipperSettings* settings, int32_t stageJobCode, bool withComposite, bool spectralOnly,
                    StageSharedBuffers* sharedBuffers, int32_t laneRole);
    ~AdvancedClipper() override;

    AdvancedClipper(const AdvancedClipper&) = delete;
    AdvancedClipper& operator=(const AdvancedClipper&) = delete;

    void reset() override;
    // Makes the parts (the stages or the spectral core, the emphasis pair
    // and the side limiter's rows), once: true when every one could be had.
    // Of the BlockSpec only the emphasis filters' prepare reads anything.
    bool prepare(const BlockSpec& spec);
    void setBlockOrder(int32_t order);

    // One block through the stages (and the composite part and the stereo
    // side limiter when the options ask): the context's block (planar,
    // 4,224 floats per channel, one or two channels) into its output (null:
    // in place); its block info the order, rate and tables, its
    // work records stage 0's and stage 1's, its worker the lane's channel-1
    // worker (null: inline). Without an output or a usable order and rate
    // the block passes. A spectral-only clipper's process runs its STFT
    // reference limit instead (setReferenceLimit) on the context's block, in
    // place: its work record, its block info's order, its channels and its
    // scratch the frame row (without a frame row, work record or block info
    // the block passes).
    void process(const BlockContext& context) noexcept;
    // The worker's half: channel's stage run on the current block's buffers.
    int32_t stageJob(int32_t channel);

    // The chain's values for the next calls.
    const ClipperOptions& options() const { return options_; }
    void setOptions(const ClipperOptions& options) { options_ = options; }

    // The STFT reference limit a spectral-only clipper's next process calls
    // run (its reference and factors).
    void setReferenceLimit(const ReferenceLimit& limit) { referenceLimit_ = limit; }

    // The frame limits of a spectral-only clipper. Signals and references
    // are channel-planar (stride 4,224), N + 2 floats each.
    void limitFramesToReference(const FftWorkMemory& work, int32_t order, float* frameScratch, float* signal,
                                const float* reference, bool octaveMode);
    // The same limit of signal written to limited instead (signal is not
    // changed; the two may be the same row). Where the limit does not run
    // (no spectral core, or an order of 9 or less), limited takes the signal.
    void limitFramesToReference(const FftWorkMemory& work, int32_t order, float* frameScratch,
                                const float* signal, float* limited, const float* reference, bool octaveMode);

    // The composite part the composite clipper provides (the first lane
    // clipper's, built with withComposite).
    void setComposite(std::unique_ptr<CompositeStage> part) { composite = std::move(part); }
    CompositeStage* compositePart() const { return composite.get(); }
    bool wantsComposite() const { return withComposite_; }

    ClipStage* stage(int32_t i) const { return stages[i].get(); }
    StftCore* spectralCore() const { return core.get(); }

    // ---- Statistics for the displays ----
    // The channel's output level ratio of the last block.
    float lastLevel(int32_t channel) const { return lastLevel_[channel]; }
    // The channel's largest stage final level since the statistics restarted.
    float largestLevel(int32_t channel) const { return statMax[channel]; }
    // The next block starts the statistics anew.
    void restartStatistics() { statRestart[0] = statRestart[1] = 1; }

    // Observer of the stages' intermediate signals (null in production).
    void setTapObserver(ClipTapObserver* observer) { tapObserver = observer; }

private:
    friend struct ModuleStateAccess<AdvancedClipper>;

    // The STFT reference limiters of a spectral-only clipper (see
    // setReferenceLimit), on the context and on their own arguments.
    void processStft(const BlockContext& context, const ReferenceLimit& limit) noexcept;
    void processStft(const FftWorkMemory& work, int32_t order, float* frameScratch, float* signal, float b,
                     float c, float d, float* reference, bool exactCeilings, bool harmonicSpread,
                     int32_t channelCount, bool smallBlockRoundTrip);
    ReferenceLimit referenceLimit_;

    // One block's arguments, from the context and the options.
    struct ClipCall {
        const FftWorkMemory* workMemory = nullptr;  // two records: stage 0 (and the clipper), stage 1
        ChainJobSlot* jobSlot = nullptr;
        const ClipBlockContext* context = nullptr;
        const ClipBlockRecord* block = nullptr;
        const float* inputA = nullptr;
        const float* inputB = nullptr;
        float* output = nullptr;
        uint8_t stageFlag = 0;
        int32_t channels = 2;
        bool compositeRequest = false;
        StereoEncoder* encoder = nullptr;
        bool measuring = false;
        bool altFlag = false;
        int32_t emphasisIndex = 0;
        uint8_t linkFlag = 0;
        ProgressTable* progress = nullptr;
        int32_t progressLane = 0;
        int32_t waitAfter = 0;
        int32_t postValue = 0;
        int32_t bufferIndex = 0;
    };

    void processCall(const ClipCall& call);
    void refreshEqualiser();
    void runStages(const ClipCall& call, int32_t channels, int32_t* ownResult);
    // The composite route and its steps, on the values they share.
    struct CompositeRun;
    void compositeRoute(const ClipCall& call);
    void bindComposite(CompositeRun& run);
    void compositeInputs(CompositeRun& run);
    // The alternate route; true when it has written the stage output.
    bool alternateRoute(CompositeRun& run);
    void alternateBands(CompositeRun& run);
    void alternateCeilings(CompositeRun& run);
    // The fallback mode's passes; the level value the candidate takes.
    float fallbackPasses(CompositeRun& run);
    // Channel c's blend of the pass's result with the clipped low band; its
    // weight.
    float fallbackBlend(CompositeRun& run, int32_t c, int32_t pair);
    void compositeCandidate(CompositeRun& run, float value);
    void stereoSideLimiter(const ClipCall& call);
    void passThrough(const ClipCall& call, int32_t stagesToRelease);
    void prepareStft(const FftWorkMemory& work, int32_t order);
    void frameCeiling(const float* frame, float* ceiling, bool exact, bool harmonicSpread);

    ClipperOptions options_;

    // ---- Statistics for the displays ----
    int32_t blockCounter = 0;
    float statMin[2] = {1.0f, 1.0f};
    float statMax[2] = {0.0f, 0.0f};
    int32_t secondBlockCounter = 0;
    float statMinB[2] = {2.0f, 2.0f};
    float publishedLevel[2] = {1.0f, 1.0f};
    float lastLevel_[2] = {1.0f, 1.0f};
    uint8_t statRestart[2] = {1, 1};

    ClipperSettings* const settings;
    ClipperSettings blockSettings;  // the block's copy (readClipperBlock)
    const int32_t stageJobCode;
    const int32_t laneRole;
    ClipTapObserver* tapObserver = nullptr;

    bool withComposite_ = false;
    bool spectralOnly_ = false;
    StageSharedBuffers* sharedBuffers_ = nullptr;  // the chain's pair per stage; null: own buffers
    AlignedPtr<ClipStage> stages[2];
    AlignedPtr<StageSharedBuffer> ownShared[2];
    std::unique_ptr<CompositeStage> composite;
    AlignedPtr<StftCore> core;
    AlignedPtr<EmphasisSettings> emphasisSettings[2];
    AlignedPtr<EmphasisFilter> emphasisFilters[2];

    // Per block.
    float* stageInputA = nullptr;
    float* stageInputB = nullptr;
    float* stageOutput = nullptr;
    float* linkBuffer = nullptr;
    const ClipBlockRecord* currentBlock = nullptr;
    uint8_t currentStageFlag = 0;
    ChainJobSlot* currentJobSlot = nullptr;

    int32_t stftWindowLength = -1;
    int32_t stftWindowFade = -1;
    // processStft's first frame pass takes the spectrum of a frame whose
    // samples are the reference frame's bit for bit from that frame's
    // transform (the tests clear it to compare with every frame transformed).
    bool stftSharesEqualFrames = true;
    float eqKeyRate = -1.0f;
    int32_t eqKeyMarkers[2] = {-1, -1};
    int32_t eqKeySize = -1;
    ParametricEq::SlotKey eqCurveKey;  // the equaliser's record of eqCurve

    alignas(64) float eqCurve[kEqCurveFloats] = {};
    // The stereo side limiter's two rows of kWorkArrayFloats and the row its
    // transforms write their spectra into (prepare makes them): zeroed
    // pages, touched only when it runs.
    AlignedPtr<float> workRows_;
    float* workArray(int32_t row) const { return workRows_.get() + row * kWorkArrayFloats; }
};

}  // namespace velorin
