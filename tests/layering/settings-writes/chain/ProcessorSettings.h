// A small settings record for the settings-write check's planted tree.
#pragma once

struct ReverbSettings {
    float wet = 1.0f;
    float size[3] = {1.0f, 1.0f, 1.0f};
};

struct alignas(64) ProcessorSettings {
    ReverbSettings reverb;
    int32_t lanes = 1;
};
