// The reliable-sample mask: 1 for a sample the restoration may trust, 0 for
// a clipped sample and, with lossy input, for the same-sign samples around
// each clipped run that the codec has smeared.
#include "modules/restoration/Declipper.h"

namespace velorin {

namespace {

// in[k] on the side of v by at least f.
inline bool sameSide(float v, float x, float f)
{
    return v > 0.0f ? x >= f : x <= f;
}

}  // namespace

void DeclipperChannel::markReliableSamples(const float* in)
{
    const int32_t n = fftSize();
    if (n < 1) return;
    for (int32_t i = 0; i < n; ++i) mask[i] = 1;
    const bool lossy = parameters.settings.lossyInput != 0;
    const float share = lossy ? (parameters.lossyMargin > 1e-7f ? parameters.lossyMargin : 1e-7f) : 1e-7f;
    const int32_t window = parameters.lossySmearing;
    if (n <= 2) return;
    for (int32_t i = 1; i <= n - 2; ++i) {
        mask[i] = mask[i] && labels[i] == 0;
        if (labels[i] == 0) continue;
        const float v = in[i];
        const float f = v * share;
        if (labels[i - 1] == 0) {
            for (int32_t k = (i - window > 4 ? i - window : 4); k <= i - 1; ++k) {
                if (sameSide(v, in[k], f)) mask[k] = 0;
            }
        }
        if (labels[i + 1] == 0) {
            const int32_t last = i + window < n - 4 ? i + window : n - 4;
            for (int32_t k = i + 1; k <= last; ++k) {
                if (sameSide(v, in[k], f)) mask[k] = 0;
            }
        }
    }
}

}  // namespace velorin
