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
    // A client's press: a value text other than empty and "0" through the
    // JSON protocol, or the command word 1 through the widget stream.
    void setFromClientText(int view, const char* text) override;
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;

    ButtonCallback callback;
    uint8_t editable = 1;
    uint8_t editableInView[kViewCount] = {};
};

}  // namespace velorin
