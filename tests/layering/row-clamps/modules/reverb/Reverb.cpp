// A planted module for scripts/check-row-clamps.sh: two clamps of tabled
// fields by numbers (lines 9 and 10) are reported; the rest is not.
#include "modules/reverb/ReverbSettings.h"

constexpr float kWetFloor = 0.01f;

void Reverb::process(const ReverbSettings& s, const ReverbSettings* live, const ReverbStatus& shown, float x)
{
    const float a = std::clamp(s.wet, 0.0f, 1.0f);
    const float b = std::max(static_cast<float>(readField(live->size)), 0.5f);
    const float c = atLeast(s.wet, kWetFloor);  // a named floor
    const float d = std::max(s.tail, 1.0f);     // a row without a range
    const float e = std::min(x, 2.0f);          // no field
    const float f = std::max(shown.wet, 1.0f);  // a block without a table
    const float g = heldInRowOf<kReverbFields, &ReverbSettings::wet>(s);
    // std::max(s.wet, 1.0f) in a comment
    use(a, b, c, d, e, f, g);
}
