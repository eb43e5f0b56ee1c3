#include "modules/reverb/Reverb.h"

void Reverb::update(float x)
{
    const float wet = settings->wet;  // a read
    distance = readOnly->size[0] * wet;
    publishField(distance, x);  // the module's own value
    settings->wet = x;
    settings->size[1] += x;
    publishField(settings->size[2], x);
    std::atomic_ref<float>(settings->wet).store(x, std::memory_order_relaxed);
}

void lanes(ProcessorSettings& record, StageFrame& f)
{
    auto update = [](float& field, float value) {
        if (field != value) publishField(field, value);
    };
    update(record.reverb.wet, 2.0f);
    cfg(f).lanes = 4;
    if (record.lanes == 4) return;  // a comparison
}

// The module's own record, held by an owning pointer, and a pointer taken
// from it: not a settings block. An owning pointer to the whole record is.
void Reverb::keep(float x)
{
    ownCopy->wet = x;
    ReverbSettings* copy = ownCopy.get();
    copy->size[0] = x;
    whole->lanes = 2;
}
