// The clipper object: construction of its parts, reset, order changes and
// the worker's entry.
#include "clipping/AdvancedClipper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ZeroedAlloc.h"
#include "dsp/WindowBuilders.h"

namespace velorin {

void StftCore::initState()
{
    ClipperCore::initState();
    static_assert(kUsedRows <= kRows);
    std::fill(frameCeilings, frameCeilings + kUsedRows * kRowFloats, -1.0f);
    rowsReferenceOrder = -1;
    // The frames' window: square root of the fade window, so that analysis
    // and synthesis together give the fade.
    buildFadeWindow(stftWindow, kFrame, kHop);
    for (float& w : stftWindow) w = std::sqrt(w);
}

AdvancedClipper::AdvancedClipper(ClipperSettings* settingsIn, int32_t stageJobCodeIn, bool withComposite,
                                 bool spectralOnly, StageSharedBuffers* sharedBuffers, int32_t laneRoleIn)
    : settings(settingsIn)
    , stageJobCode(stageJobCodeIn)
    , laneRole(laneRoleIn)
    , withComposite_(withComposite)
    , spectralOnly_(spectralOnly)
    , sharedBuffers_(sharedBuffers)
{
    reset();
}

bool AdvancedClipper::prepare(const BlockSpec& spec)
{
    if (!workRows_) {
        constexpr int32_t kBytes = 3 * kWorkArrayFloats * static_cast<int32_t>(sizeof(float));
        workRows_.reset(static_cast<float*>(allocAligned64Zeroed(kBytes)));
    }
    bool complete = workRows_ != nullptr;
    for (int32_t i = 0; i < 2; ++i) {
        if (!emphasisSettings[i]) {
            emphasisSettings[i] = makeAligned<EmphasisSettings>();
            if (emphasisSettings[i]) emphasisSettings[i]->reset();
        }
        if (emphasisSettings[i] && !emphasisFilters[i]) {
            // On zeroed storage: the response rows' pages are touched only
            // when the clipper runs.
            emphasisFilters[i] = EmphasisFilter::create(true, emphasisSettings[i].get());
            if (emphasisFilters[i] && !emphasisFilters[i]->prepare(spec)) emphasisFilters[i].reset();
        }
        complete = complete && emphasisFilters[i];
    }
    if (!sharedBuffers_) {
        for (AlignedPtr<StageSharedBuffer>& own : ownShared) {
            if (!own) own = makeAlignedZeroed<StageSharedBuffer>();
            complete = complete && own;
        }
        if (!complete) return false;
    }
    if (!spectralOnly_) {
        for (int32_t i = 0; i < 2; ++i) {
            if (stages[i]) continue;
            const StageSharedBuffers pair = sharedBuffers_ ? sharedBuffers_[i]
                                                           : StageSharedBuffers{ownShared[i].get(), nullptr};
            stages[i] = makeAlignedZeroed<ClipStage>(pair);
            if (stages[i]) stages[i]->initState();
            complete = complete && stages[i];
        }
    } else if (!core) {
        core = makeAlignedZeroed<StftCore>();
        if (core) core->initState();
    }
    return complete && (!spectralOnly_ || core);
}

AdvancedClipper::~AdvancedClipper()
{
    composite.reset();
    for (int32_t i = 0; i < 2; ++i) {
        stages[i].reset();
        ownShared[i].reset();
    }
    core.reset();
    for (int32_t i = 0; i < 2; ++i) {
        emphasisFilters[i].reset();
        emphasisSettings[i].reset();
    }
}

void AdvancedClipper::reset()
{
    DspModule::reset();
    ClipperOptions fresh;
    fresh.emphasisFlag = options_.emphasisFlag;
    fresh.emphasisMode = options_.emphasisMode;
    options_ = fresh;
    blockCounter = 0;
    secondBlockCounter = 0;
    for (int32_t c = 0; c < 2; ++c) {
        statMin[c] = 1.0f;
        statMax[c] = 0.0f;
        statMinB[c] = 2.0f;
        publishedLevel[c] = 1.0f;
        lastLevel_[c] = 1.0f;
        statRestart[c] = 1;
    }
}

void AdvancedClipper::setBlockOrder(int32_t order)
{
    if (stages[0]) {
        for (AlignedPtr<ClipStage>& s : stages) s->setOrder(order);
    } else if (core) {
        core->setOrder(order);
    }
    if (composite) composite->setOrder(order);
    setFftOrder(order);
}

int32_t AdvancedClipper::stageJob(int32_t channel)
{
    if (channel < 0 || channel > 1 || !stages[channel] || !stageInputA) return 0;
    const int32_t offset = channel * kStride;
    return stages[channel]->run(linkBuffer + offset, stageInputA + offset, stageInputB + offset,
                                stageOutput + offset, currentStageFlag);
}

}  // namespace velorin
