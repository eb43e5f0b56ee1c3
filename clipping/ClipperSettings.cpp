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
    *this = ClipperSettings();
    filterBank.reset();
    filterBank.setCarriedValue(kFilterBankCarried);
    filterBank.setPointCount(kFilterBankPoints);
    filterBank.setOutputMode(kFilterBankOutputMinimum);
}

const FieldRow<ClipperSettings>* findClipperSettingsKey(const char* key)
{
    if (!key) return nullptr;
    for (const FieldRow<ClipperSettings>& row : kClipperSettingsFields) {
        if (row.key && std::strcmp(row.key, key) == 0) return &row;
    }
    return nullptr;
}

}  // namespace velorin
