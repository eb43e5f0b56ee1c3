#include "params/PButton.h"

#include <cstring>

#include "params/ViewFlags.h"

namespace velorin {

PButton::PButton(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t kindNumber, ButtonCallback cb,
                 const char* captionArg)
    : Parameter(owner, mask, ident, kindNumber, captionArg)
    , callback(cb)
{}

void PButton::recomputeViewFlags()
{
    Parameter::recomputeViewFlags();
    uint32_t high = static_cast<uint32_t>(viewMask >> 32);
    for (int v = 0; v < kViewCount; ++v) {
        uint32_t editMask = ownerParSet ? ownerParSet->viewEditMask(v) : 0xFFFFFFFFu;
        editableInView[v] = (editMask & high) != 0 ? 1 : 0;
    }
}

bool PButton::isEditableInView(int view) const
{
    return editable && viewFlagSet(editableInView, view);
}

Parameter* PButton::setEditable(bool flag)
{
    editable = flag ? 1 : 0;
    return this;
}

void PButton::setFromClientText(int view, const char* text)
{
    if (text != nullptr && text[0] != '\0' && std::strcmp(text, "0") != 0) press(view);
}

int PButton::handleClientCommand(const uint16_t* words, int wordCount, int view, ClientInputResult*)
{
    if (wordCount >= 2 && words[1] == 1) press(view);
    return 1;
}

bool PButton::press(int view)
{
    if (!enabled || !isEditableInView(view) || !callback.function) return false;
    if (!ownerParSet) {
        callback.function(callback.context, view);
        return true;
    }
    // A press whose action lock timed out does nothing.
    if (!ownerParSet->lockHigherLevelAction()) return false;
    callback.function(callback.context, view);
    ownerParSet->updateModel();
    ownerParSet->unlockHigherLevelAction();
    return true;
}

}  // namespace velorin
