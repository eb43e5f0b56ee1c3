// Emphasis and equaliser settings of one emphasis filter or a group of them.
#pragma once

#include <cstdint>
#include <span>

#include "dsp/ParametricEq.h"
#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct EmphasisSettings {
    int32_t mode = 0;  // 0 = 50 us, 1 = 75 us, any other value = no emphasis
    uint8_t eqOn = 0;  // the equaliser's curve enters the response
    ParametricEq eq;
    float markers[2] = {-1.0f, -1.0f};
    float defaults[2] = {10.0f, 1.0f};

    void reset() { *this = EmphasisSettings(); }
};

// The output pre-emphasis type, the one field of the emphasis blocks a page
// sets by key (the filters read the mode by their own rules: any value but
// 0 and 1 is no emphasis). The keys are the output emphasis's.
inline constexpr FieldRow<EmphasisSettings> kEmphasisFields[] = {
    plainRow<&EmphasisSettings::mode>("FmPreTm"),
};
template <>
inline constexpr std::span<const FieldRow<EmphasisSettings>> kFieldRows<EmphasisSettings> = kEmphasisFields;

}  // namespace velorin
