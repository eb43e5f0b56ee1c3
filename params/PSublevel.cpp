#include "params/PHeading.h"

#include "model/Model.h"
#include "params/GuiStream.h"
#include "params/ViewFlags.h"

namespace velorin {

PSublevel::PSublevel(ParameterOwner* owner, uint64_t viewMask, int32_t id, int levelValue, const char* group,
                     const LabelRecord& sectionRecord, const char* caption)
    : Parameter(owner, viewMask, id, TYPE_SUBLEVEL, caption)
    , hasGroupName(group != nullptr ? 1 : 0)
    , groupName(group)
    , section(sectionRecord)
    , depth(levelValue)
{
    for (uint8_t& flag : editableInView) flag = 1;
}

void PSublevel::recomputeViewFlags()
{
    Parameter::recomputeViewFlags();
    const uint32_t high = static_cast<uint32_t>(viewMask >> 32);
    for (int v = 0; v < kViewCount; ++v) {
        const uint32_t editMask = ownerParSet != nullptr ? ownerParSet->viewEditMask(v) : 0xFFFFFFFFu;
        const uint8_t editable = (editMask & high) != 0 ? 1 : 0;
        if (editable != editableInView[v]) {
            editableInView[v] = editable;
            markEditabilityChanged(v);
        }
    }
}

void PSublevel::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    const bool shown = view >= 0 && view < kViewCount && shownInView[view] != 0;
    stream.writeWord(shown ? 1 : 0);
}

void PSublevel::writeGuiStatic(GuiStream& stream)
{
    stream.writeWord(hasGroupName);
}

bool PSublevel::isEditableInView(int view) const
{
    return view >= 0 && view < kViewCount && editableInView[view] != 0;
}

Parameter* PSublevel::markEditabilityChanged(int view)
{
    const uint8_t before = editabilityChanged[0];
    markViewFlags(editabilityChanged, view);
    editabilityChanged[kSummaryIndex] = 1;
    if (before == 0 && editabilityChanged[0] != 0 && model != nullptr) model->queueDirtyParameter(this);
    return this;
}

bool PSublevel::takeEditabilityChange(int view)
{
    return takeViewFlag(editabilityChanged, view) != 0;
}

int sublevelLevelOf(const Parameter& page)
{
    const auto* sublevel = dynamic_cast<const PSublevel*>(&page);
    return sublevel != nullptr ? sublevel->level() : 0;
}

}  // namespace velorin
