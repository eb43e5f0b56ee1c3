#include "modules/spectral/DehummerSettings.h"

namespace velorin {

namespace {

using H = DehummerSettings;

// The rank and trim shares index the sorted history and the learning time
// sizes it: clamped.
constexpr SettingRow<H> kDehummerRows[] = {
    flagRow(&H::enable, "PnEnable", 0),
    flagRow(&H::difference, "PnDiff", 0),
    flagRow(&H::collect, "PnCollec", 0),
    realRow(&H::minMedianPosition, "PnAnMMP", 0.1f, 0.0f, 1.0f, RangeUse::Clamped),
    realRow(&H::ignoreLowest, "PnAnILV", 0.1f, 0.0f, 0.5f, RangeUse::Clamped),
    realRow(&H::ignoreHighest, "PnAnIHV", 0.1f, 0.0f, 0.5f, RangeUse::Clamped),
    realRow(&H::minMultiplier, "PnMiMul", 1.0f, 0.25f, 2.0f),
    realRow(&H::avgMultiplier, "PnAvMul", 1.0f, 0.25f, 2.0f),
    realRow(&H::sigmaMultiplier, "PnSiMul", 3.0f, 0.0f, 5.0f),
    realRow(&H::sigmaSteepness, "PnSiStp", 0.5f, 0.0f, 1.0f),
    flagRow(&H::continuousLearning, "PnCont", 0),
    realRow(&H::continuousTime, "PnCLTime", 0.3f, 0.1f, 0.5f, RangeUse::Clamped),
};

}  // namespace

void DehummerSettings::setDefaults()
{
    writeDefaults<H>(*this, kDehummerRows);
    clearRequest[0] = clearRequest[1] = 0;
    dataReady = 0;
    externalData[0] = externalData[1] = 0;
    for (DehummerInstanceRecord& r : instance) {
        r.length = r.overlap = r.channels = r.rate = 0;
        r.valid = 0;
        std::memset(r.minimum, 0, sizeof r.minimum);
        std::memset(r.mean, 0, sizeof r.mean);
        std::memset(r.sigma, 0, sizeof r.sigma);
    }
}

std::span<const SettingRow<DehummerSettings>> DehummerSettings::rows()
{
    return kDehummerRows;
}

}  // namespace velorin
