// PBool: a boolean setting shown as a check box, a switch or a status lamp.
#pragma once

#include "params/ValueParameter.h"

namespace velorin {

class PBool : public PBoolBase {
public:
    enum Style : uint8_t { STYLE_CHECK = 0, STYLE_SWITCH = 1, STYLE_STATUS = 2 };

    // A status lamp is neither editable nor saved. inverted is sent to clients
    // with the static information: the caption states the opposite of the value.
    PBool(ParameterOwner* owner, uint64_t viewMask, int32_t id, bool initialValue, uint8_t style,
          const char* key, const LabelRecord* section, const LabelRecord* label, const char* caption,
          bool inverted);

    int guiClass() const override;

    uint8_t style;
    uint8_t inverted;
};

}  // namespace velorin
