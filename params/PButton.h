// PButton: a button whose callback runs under the processor's higher-level
// action lock, followed by a model update.
#pragma once

#include "model/Parameter.h"

namespace velorin {

struct ButtonCallback {
    void (*function)(void* context, int view) = nullptr;
    void* context = nullptr;
};

class PButton : public Parameter {
public:
    PButton(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind, ButtonCallback callback,
            const char* caption);

    void recomputeViewFlags() override;
    bool isEditableInView(int view) const override;
    Parameter* setEditable(bool flag) override;

    // When the button is enabled and editable in the view: lock, run the
    // callback, update the model, unlock. True when the callback ran.
    bool press(int view);

    ButtonCallback callback;
    uint8_t editable = 1;
    uint8_t editableInView[kViewCount] = {};
};

}  // namespace velorin
