#include "params/PGraphDisplays.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/ParameterKinds.h"
#include "model/SettingsTextReport.h"
#include "params/GuiStream.h"

namespace velorin {

PPeq::PPeq(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t unipolarCurve, ParametricEq* boundRecord,
           const void* sourceA, const void* sourceB, const char* key, const LabelRecord* section,
           const LabelRecord* label, const char* caption)
    : PCurveBase(owner, viewMask, id, TYPE_PEQ, caption, key, section, label)
    , unipolar(unipolarCurve)
    , bound(boundRecord)
    , sources{sourceA, sourceB}
{
}

void PPeq::writeGuiStatic(GuiStream& stream)
{
    const ParametricEq* curve = currentValue();
    stream.writeWord(static_cast<uint16_t>(curve != nullptr ? curvePointCount(*curve) : kPeqPoints));
    stream.writeWord(static_cast<uint16_t>(unipolar * 2 + (curve != nullptr && curve->carriedFlag != 0 ? 1 : 0)));
}

void PPeq::copyCurveTo(ParametricEq* target) const
{
    if (target == nullptr) return;
    if (const ParametricEq* curve = currentValue()) target->copyFrom(*curve);
}

bool PPeq::setFromSettingsText(int entry, const char* text)
{
    if (text == nullptr || text[0] == '\0') return false;
    const double value = std::strtod(text, nullptr);
    SettingsTextReport* report = SettingsTextReport::active();
    const char* name = settingsKey(entry);
    if (!std::isfinite(value)) {
        std::fprintf(stderr, "Settings: [%s] %s=%s is not a number, value kept\n", settingsSectionName(),
                     name != nullptr ? name : "", text);
        if (report != nullptr) {
            ++report->refused;
            ++report->reported;
        }
        return false;
    }
    const ParametricEq* curve = currentValue();
    const double range = curve != nullptr ? curve->carriedValue : 9.0;
    const double clamped = value < -range ? -range : (value > range ? range : value);
    char point[48];
    curvePointText(point, sizeof point, static_cast<float>(clamped));
    if (clamped != value) {
        std::fprintf(stderr, "Settings: [%s] %s=%s out of range, stored %s\n", settingsSectionName(),
                     name != nullptr ? name : "", text, point);
        if (report != nullptr) ++report->reported;
    }
    return PCurveBase::setFromSettingsText(entry, point);
}

void PPeq::updateResponse(bool, bool force)
{
    if (force || responseUpdates == 0) {
        ++responseUpdates;
        markChanged(-1, 0);
    }
}

PPhaseRotator::PPhaseRotator(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* object)
    : Parameter(owner, viewMask, id, TYPE_PHASEROTATOR, "")
    , shown(object)
{
}

PGonio::PGonio(ParameterOwner* owner, uint64_t viewMask, int32_t id, DisplayRing* left, DisplayRing* right,
               int32_t displayMode)
    : Parameter(owner, viewMask, id, TYPE_GONIO, "")
    , rings{left, right}
    , mode(displayMode)
{
}

}  // namespace velorin
