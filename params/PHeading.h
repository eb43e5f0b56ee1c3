// The page tree's own entries: PSublevel (a page of the GUI tree), PHr (a
// heading inside a page) and PBegin (a marker between page groups whose
// caption is never translated).
#pragma once

#include "model/Parameter.h"

namespace velorin {

struct GuiStream;

class PHr : public Parameter {
public:
    PHr(ParameterOwner* owner, uint64_t viewMask, int32_t id, const char* caption)
        : Parameter(owner, viewMask, id, TYPE_HR, caption)
    {}
    // A deprecated heading counts as unused: hidden unless shown anyway.
    bool isAtDefault() const override { return true; }
};

class PBegin : public Parameter {
public:
    PBegin(ParameterOwner* owner, uint64_t viewMask, int32_t id, const char* caption)
        : Parameter(owner, viewMask, id, TYPE_BEGIN, caption)
    {
        translatable = 0;
    }
};

// A page. It owns the parameters created after it up to the next page of
// the same or a shallower depth level; presets record per group page whether
// they hold its settings, under its group name.
class PSublevel : public Parameter {
public:
    // groupName: a static text kept by pointer, or null. section: the
    // builder's current section, copied.
    PSublevel(ParameterOwner* owner, uint64_t viewMask, int32_t id, int level, const char* groupName,
              const LabelRecord& section, const char* caption);

    // The base's shown flags, then the editable flags from the tree's edit
    // masks and the high half of the view mask.
    void recomputeViewFlags() override;
    // One word: the shown flag of the stream's view.
    void writeGuiUpdate(GuiStream& stream) override;
    // One word: 1 with a group name, else 0.
    void writeGuiStatic(GuiStream& stream) override;
    bool isEditableInView(int view) const override;
    Parameter* markEditabilityChanged(int view) override;
    bool takeEditabilityChange(int view) override;
    const LabelRecord* settingsSectionLabel() const override { return &section; }
    bool isAtDefault() const override { return true; }

    int level() const { return depth; }

    uint8_t hasGroupName;
    const char* groupName;
    LabelRecord section;
    int32_t depth;
    uint8_t editableInView[kViewCount];
    uint8_t editabilityChanged[kViewCount] = {};
};

// The depth level of a page (0 for anything that is not a PSublevel).
int sublevelLevelOf(const Parameter& page);

}  // namespace velorin
