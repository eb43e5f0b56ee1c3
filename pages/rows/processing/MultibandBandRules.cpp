#include <algorithm>

#include "pages/rows/processing/MultibandBandPages.h"
#include "params/PFloat.h"

namespace velorin {

namespace {

MultibandSettings* blockOf(const RowContext& c, MultibandSettings ProcessorSettings::*block)
{
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return nullptr;
    return &(c.sources.settings->*block);
}

PFloat* sliderOf(const RowContext& c, int32_t id)
{
    return dynamic_cast<PFloat*>(c.parSet.parameterById(id));
}

// Whether a band's dynamic adjustment, attack or release time was changed
// by a client, taken after the band's "Reduce slow movements". The tree is
// built on one thread, one band at a time.
bool bandSpeedsChanged = false;

}  // namespace

AgcEngineSettings* bandGainEngine(const RowContext& c, MultibandSettings ProcessorSettings::*block)
{
    MultibandSettings* s = blockOf(c, block);
    return s != nullptr ? s->bandAgc[c.index].get() : nullptr;
}

AgcEngineSubSettings* bandDetector(const RowContext& c, MultibandSettings ProcessorSettings::*block)
{
    MultibandSettings* s = blockOf(c, block);
    return s != nullptr ? s->bandEngine[c.index].get() : nullptr;
}

CompressorTypeSettings* bandCompressor(const RowContext& c, MultibandSettings ProcessorSettings::*block)
{
    MultibandSettings* s = blockOf(c, block);
    return s != nullptr ? s->bandCompressor[c.index].get() : nullptr;
}

bool multibandBandInUse(const RowContext& c, int32_t bandsId, bool typeHasBands, int32_t band)
{
    return typeHasBands && band >= 0 && band < valueOf(c, bandsId);
}

double bandAttackFactor(const RowContext& c, int32_t masterAttackId)
{
    const double master = valueOf(c, masterAttackId);
    const double a = quickAggressiveness(c);
    if (master * (1.0 / a) * 0.25 < 0.001) return 0.001;
    return master * 0.25 / a;
}

double bandReleaseFactor(const RowContext& c, int32_t masterReleaseId, int32_t hotterId)
{
    const double master = valueOf(c, masterReleaseId);
    const double a = quickAggressiveness(c);
    const double inverse = inverseHotter(c, hotterId);
    if (master * (1.0 / a) * (0.4 * inverse) < 0.001) return 0.001;
    return master * (0.4 * inverse) / a;
}

double bandHoldFactor(const RowContext& c, int32_t masterHoldId, int32_t hotterId)
{
    return inverseHotter(c, hotterId) * (1.0 / quickAggressiveness(c)) * valueOf(c, masterHoldId);
}

void bandSpeedDisplay(const RowContext& c, int32_t firstTimeId, double numerator, double minimumTime, double factor)
{
    const double time = std::max(valueOf(c, familyMemberId(firstTimeId, c.index)), minimumTime);
    setDisplayFactor(c, numerator / (time * factor));
}

void bandShapeDisplay(const RowContext& c, MultibandSettings ProcessorSettings::*block, int32_t firstAutoFixId,
                      bool attack)
{
    double factor = 1.0;
    if (valueOf(c, familyMemberId(firstAutoFixId, c.index)) != 0.0) {
        if (const AgcEngineSettings* e = bandGainEngine(c, block))
            factor = shownShapeFactor(e->shapeDisplay, attack);
    }
    setDisplayFactor(c, factor);
}

void takeBandSpeedChanges(const RowContext& c, int32_t firstAdjustId, int32_t firstAttackId, int32_t firstReleaseId)
{
    bandSpeedsChanged = false;
    for (int32_t first : {firstAdjustId, firstAttackId, firstReleaseId}) {
        if (Parameter* p = c.parSet.parameterById(familyMemberId(first, c.index))) {
            if (p->takeChangeFlag(kSummaryIndex) != 0) bandSpeedsChanged = true;
        }
    }
}

void linkBandOverride(const RowContext& c, int32_t firstAdjustId, int32_t firstAttackId, int32_t firstReleaseId,
                      bool speedup)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider == nullptr) return;
    slider->setLinkedSliders(sliderOf(c, familyMemberId(firstAttackId, c.index)),
                             sliderOf(c, familyMemberId(firstReleaseId, c.index)),
                             sliderOf(c, familyMemberId(firstAdjustId, c.index)), speedup, 0.25f, 0.4f);
    markOverrideAfterSpeedChange(c);
}

void markOverrideAfterSpeedChange(const RowContext& c)
{
    if (bandSpeedsChanged && c.parameter != nullptr) c.parameter->markChanged(-1, 1);
}

void regreyRows(const RowContext& c, const RowTable* tables, int count)
{
    const size_t n = std::min(c.parSet.rowPositions.size(), c.parSet.creationOrder.size());
    for (size_t i = 0; i < n; ++i) {
        const RowPosition& position = c.parSet.rowPositions[i];
        const ParameterRow* row = position.row;
        if (row == nullptr || row->active == nullptr) continue;
        bool mine = false;
        for (int t = 0; t < count && !mine; ++t) mine = row >= tables[t].begin() && row < tables[t].end();
        if (!mine) continue;
        Parameter* p = c.parSet.creationOrder[i];
        const RowContext context{c.parSet, c.sources, c.conditions, position.index, position.outerIndex, p};
        p->setActive(row->active(context));
    }
}

}  // namespace velorin
