#include "clipping/ClipperSettings.h"

#include <cstring>

namespace velorin {

namespace {

// Filter bank defaults beside its reset.
constexpr int32_t kFilterBankCarried = 12;
constexpr int32_t kFilterBankPoints = 64;
constexpr int32_t kFilterBankOutputMinimum = -1;

}  // namespace

void ClipperSettings::setDefaults()
{
#define VELORIN_CLIPPER_DEFAULT(type, field, value, key) field = value;
#define VELORIN_CLIPPER_FIXED_DEFAULT(type, field, value) field = value;
#define VELORIN_CLIPPER_EQ_DEFAULT(field)      \
    (field).reset();                           \
    (field).carriedValue = kFilterBankCarried; \
    (field).pointCount = kFilterBankPoints;    \
    (field).outputMode = kFilterBankOutputMinimum;
    VELORIN_CLIPPER_SETTINGS_ROWS(VELORIN_CLIPPER_DEFAULT, VELORIN_CLIPPER_FIXED_DEFAULT,
                                  VELORIN_CLIPPER_EQ_DEFAULT)
#undef VELORIN_CLIPPER_DEFAULT
#undef VELORIN_CLIPPER_FIXED_DEFAULT
#undef VELORIN_CLIPPER_EQ_DEFAULT
    streamingUsesFinalClipper = 0;
    outputFactor = 1.0f;
}

const ClipperSettingsKey kClipperSettingsKeys[] = {
#define VELORIN_CLIPPER_KEY(type, field, value, key) {key, &ClipperSettings::field},
#define VELORIN_CLIPPER_NO_KEY(type, field, value)
#define VELORIN_CLIPPER_EQ_NO_KEY(field)
    VELORIN_CLIPPER_SETTINGS_ROWS(VELORIN_CLIPPER_KEY, VELORIN_CLIPPER_NO_KEY, VELORIN_CLIPPER_EQ_NO_KEY)
#undef VELORIN_CLIPPER_KEY
#undef VELORIN_CLIPPER_NO_KEY
#undef VELORIN_CLIPPER_EQ_NO_KEY
};
const int32_t kClipperSettingsKeyCount = static_cast<int32_t>(sizeof(kClipperSettingsKeys) /
                                                              sizeof(kClipperSettingsKeys[0]));

const ClipperSettingsKey* findClipperSettingsKey(const char* key)
{
    if (!key) return nullptr;
    for (const ClipperSettingsKey& row : kClipperSettingsKeys) {
        if (std::strcmp(row.key, key) == 0) return &row;
    }
    return nullptr;
}

}  // namespace velorin
