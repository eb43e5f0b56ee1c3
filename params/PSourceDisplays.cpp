#include "params/PSourceDisplays.h"

#include <algorithm>
#include <cmath>

#include "core/RelaxedValue.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "params/GuiStream.h"

namespace velorin {

namespace {

constexpr int16_t kNothingSent = INT16_MIN;

}  // namespace

PAzimuth::PAzimuth(ParameterOwner* owner, uint64_t mask, int32_t ident, const void* src)
    : Parameter(owner, mask, ident, TYPE_AZIMUTH, "")
    , source(src)
{
    std::fill(sent_, sent_ + kViewCount, kNothingSent);
}

int16_t PAzimuth::share() const
{
    const auto* processor = static_cast<const FftStereoProcessor*>(source);
    if (processor == nullptr) return 0;
    const float limit = processor->azimuthSlopeLimit();
    const float slope = processor->azimuthShownSlope();
    if (!(limit > 0.0f) || !std::isfinite(slope)) return 0;
    return static_cast<int16_t>(std::lround(std::clamp(slope / limit, -1.0f, 1.0f) * 10000.0f));
}

bool PAzimuth::hasListChange(int view) const
{
    return source != nullptr && view >= 0 && view < kViewCount && share() != sent_[view];
}

void PAzimuth::writeGuiUpdate(GuiStream& stream)
{
    const int16_t now = share();
    const auto* processor = static_cast<const FftStereoProcessor*>(source);
    stream.writeWord(1);
    stream.writeWord(static_cast<uint16_t>(now));
    stream.writeWord(processor != nullptr && processor->azimuthSlopeLimit() > 0.0f ? 1 : 0);
    if (stream.view >= 0 && stream.view < kViewCount) sent_[stream.view] = now;
}

void PFmHiss::pollSource()
{
    // Taking the byte clears it in one step: a set that arrives meanwhile is
    // seen by the next poll.
    if (displayReady == nullptr || displayReady->exchange(0) == 0) return;
    markRedraw(-1, 0);
}

PDcWave::PDcWave(ParameterOwner* owner, uint64_t mask, int32_t ident, const void* const src[6], uint8_t a,
                 uint8_t b, uint8_t c)
    : Parameter(owner, mask, ident, TYPE_DCWAVE, "")
    , bytes{a, b, c}
{
    for (int i = 0; i < 6; ++i) sources[i] = src ? src[i] : nullptr;
}

}  // namespace velorin
