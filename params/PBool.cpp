#include "params/PBool.h"

namespace velorin {

PBool::PBool(ParameterOwner* owner, uint64_t mask, int32_t ident, bool initialValue, uint8_t styleArg,
             const char* key, const LabelRecord* section, const LabelRecord* label, const char* captionArg,
             bool invertedArg)
    : PBoolBase(owner, mask, ident, TYPE_BOOL, captionArg, key, section, label)
    , style(styleArg)
    , inverted(invertedArg ? 1 : 0)
{
    setAllValues(initialValue);
    if (style == STYLE_STATUS) {
        editable = 0;
        saved = 0;
    }
}

int PBool::guiClass() const
{
    switch (style) {
    case STYLE_SWITCH: return GUI_BOOL_SWITCH;
    case STYLE_STATUS: return GUI_BOOL_STATUS;
    default: return GUI_BOOL_CHECK;
    }
}

}  // namespace velorin
