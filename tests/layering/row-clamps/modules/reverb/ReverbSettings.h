// A planted settings block and its table for scripts/check-row-clamps.sh.
#pragma once

struct ReverbSettings {
    float wet = 0.5f;
    float size = 1.0f;
    float tail = 2.0f;
    uint8_t on = 0;
};

struct ReverbStatus {
    float wet = 0.0f;
};

inline constexpr FieldRow<ReverbSettings> kReverbFields[] = {
    plainRow<&ReverbSettings::wet>("RvWet", 0, 1),
    fieldRow<&ReverbSettings::size>("RvSize", 0.5, 4).kept(),
    finiteRow<&ReverbSettings::tail>("RvTail"),
    switchRow<&ReverbSettings::on>("RvOn"),
};
