#include "pages/rows/processing/CompressorRowKit.h"

#include "params/PEnum.h"
#include "params/PFloat.h"

namespace velorin::compressor_rows {

namespace {

// Taken at the slowdown threshold and read by the two override sliders that
// follow it (the build and each walk run one page at a time per thread).
thread_local bool dynamicChanged = false;

}  // namespace

void shapeDisplay(const RowContext& c, int32_t autoFixId, const AgcEngineSettings* engine, bool attack)
{
    double factor = 1.0;
    if (engine != nullptr && valueOf(c, autoFixId) != 0.0)
        factor = shownShapeFactor(engine->shapeDisplay, attack);
    setDisplayFactor(c, factor);
}

void takeDynamicChanges(const RowContext& c, int32_t changeId, int32_t attackId, int32_t releaseId)
{
    dynamicChanged = false;
    for (int32_t id : {changeId, attackId, releaseId}) {
        if (Parameter* p = c.parSet.parameterById(id))
            if (p->takeChangeFlag(kSummaryIndex) != 0) dynamicChanged = true;
    }
}

void linkDynamicSlider(const RowContext& c, int32_t attackId, int32_t releaseId, int32_t changeId, bool speedup)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider == nullptr) return;
    auto byId = [&](int32_t id) { return dynamic_cast<PFloat*>(c.parSet.parameterById(id)); };
    slider->setLinkedSliders(byId(attackId), byId(releaseId), byId(changeId), speedup, 0.25f, 0.4f);
    markIfDynamicChanged(c);
}

void markIfDynamicChanged(const RowContext& c)
{
    if (dynamicChanged) c.parameter->markChanged(-1, 1);
}

void detectionList(const RowContext& c, int32_t typeId, int digitalType, bool digitalIsEqual)
{
    auto* list = dynamic_cast<PEnum*>(c.parameter);
    if (list == nullptr) return;
    const bool typeMatches = valueOf(c, typeId) == digitalType;
    // Equal: the digital texts for that type; not equal: the analog texts
    // for that type.
    const bool digital = digitalIsEqual ? typeMatches : !typeMatches;
    const OptionList* wanted = digital ? &digitalDetectionTypeOptions : &detectionTypeOptions;
    // The walkers run this in every walk: an unchanged list is not sent again.
    if (list->optionList() != wanted) list->setOptionList(wanted);
}

bool peakModeDetection(double detection)
{
    return detection != 0.0 && detection != 7.0 && detection != 10.0;
}

bool symmetricalDetection(double detection)
{
    return detection >= 8.0 && detection <= 10.0;
}

bool realRmsDetection(double detection)
{
    return detection == 5.0 || detection == 6.0;
}

}  // namespace velorin::compressor_rows
