// The clipper object: construction of its parts, reset, order changes and
// the worker's entry.
#include "clipping/AdvancedClipper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/ZeroedAlloc.h"
#include "dsp/WindowBuilders.h"

namespace velorin {

namespace {

// The part, or std::bad_alloc when its storage can't be had (the allocator
// has printed its message).
template <class T, class... Args>
AlignedPtr<T> makePart(Args&&... args)
{
    AlignedPtr<T> part = makeAligned<T>("AdvancedClipper", std::forward<Args>(args)...);
    if (!part) throw std::bad_alloc();
    return part;
}

// A part whose values start at zero, on zeroed storage.
template <class T, class... Args>
AlignedPtr<T> makeZeroedPart(Args&&... args)
{
    AlignedPtr<T> part = makeAlignedZeroed<T>(std::forward<Args>(args)...);
    if (!part) throw std::bad_alloc();
    return part;
}

}  // namespace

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
{
    reset();
    for (int32_t i = 0; i < 2; ++i) {
        emphasisSettings[i] = makePart<EmphasisSettings>();
        emphasisSettings[i]->reset();
        emphasisFilters[i] = makePart<EmphasisFilter>(true, emphasisSettings[i].get());
    }
    if (!sharedBuffers) {
        for (AlignedPtr<StageSharedBuffer>& own : ownShared) own = makeZeroedPart<StageSharedBuffer>();
    }
    if (!spectralOnly) {
        for (int32_t i = 0; i < 2; ++i) {
            const StageSharedBuffers pair = sharedBuffers ? sharedBuffers[i]
                                                          : StageSharedBuffers{ownShared[i].get(), nullptr};
            stages[i] = makeZeroedPart<ClipStage>(pair);
            stages[i]->initState();
        }
    } else {
        core = makeZeroedPart<StftCore>();
        core->initState();
    }
}

bool AdvancedClipper::prepare(const BlockSpec&)
{
    return true;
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
