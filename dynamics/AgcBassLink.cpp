// The AGC container's bass band against its main band, after the engines'
// block: on speech the bass band's gain moves (in log units) the share
// "Link bass band on speech" x the lane's voice value towards the main
// band's, then "Bass band linking" keeps it within its factor of the main
// band's gain either way. The band's processed rows take the gain's move;
// a sample whose gain needs no move keeps its bytes.
#include <algorithm>
#include <cmath>

#include "dynamics/MultibandDynamics.h"

namespace velorin {

void MultibandDynamics::linkAgcBassBand()
{
    const MultibandSettings& s = *settings;
    if (correction || !s.singleBand || s.eqLayout || bandCount < 2) return;
    const AgcEngine* bass = agcEngines[0].get();
    const AgcEngine* main = agcEngines[kAgcMainBand].get();
    if (!bass || !main) return;
    // Both fields come in the rows' ranges (1..16 and 0..1) from the walkers;
    // the lane's voice value is the detector's own.
    const float limit = readField(s.bassLink);
    const float voice = std::isfinite(voiceLevel) ? std::clamp(voiceLevel, 0.0f, 1.0f) : 0.0f;
    const float share = readField(s.speechBassLink) * voice;
    for (int32_t c = 0; c < channels; ++c) {
        const float* gb = bass->gainRow(c);
        const float* gm = main->gainRow(c);
        float* row = agcAudio + c * kRow;  // band 0
        for (int32_t i = 0; i < length; ++i) {
            const float own = gb[i];
            const float lead = gm[i];
            if (!(own > 0.0f) || !(lead > 0.0f) || !std::isfinite(own) || !std::isfinite(lead)) continue;
            float g = own;
            if (share > 0.0f) g = own * std::exp(share * std::log(lead / own));
            if (g > lead * limit)
                g = lead * limit;
            else if (g * limit < lead)
                g = lead / limit;
            if (g != own) row[i] *= g / own;
        }
    }
}

// Wideband linking, after the engines' block: the wideband gain of a sample
// is the gain the sum of the bands takes, the root of the bands' gains
// squared weighted by the bands' input power over the block. A band with
// linking on keeps its gain at least "link above" and at most "link below"
// times it (0.25 and 4 are off). The band's processed rows take the gain's
// move; a sample whose gain needs no move keeps its bytes.
void MultibandDynamics::linkAgcWideband()
{
    const MultibandSettings& s = *settings;
    if (correction || !s.singleBand || s.eqLayout || bandCount < 2 || bandCount > kMultibandMaxBands) return;
    float above[kMultibandMaxBands];
    float below[kMultibandMaxBands];
    bool any = false;
    for (int32_t b = 0; b < bandCount; ++b) {
        if (!agcEngines[b]) return;
        const float a = readField(s.linkAbove[b]);
        const float w = readField(s.linkBelow[b]);
        above[b] = std::isfinite(a) && a > MultibandSettings::kLinkAboveOff ? std::min(a, 1.0f) : 0.0f;
        below[b] = std::isfinite(w) && w < MultibandSettings::kLinkBelowOff ? std::max(w, 1.0f) : 0.0f;
        any = any || above[b] > 0.0f || below[b] > 0.0f;
    }
    if (!any) return;
    for (int32_t c = 0; c < channels; ++c) {
        double power[kMultibandMaxBands];
        double total = 0.0;
        for (int32_t b = 0; b < bandCount; ++b) {
            const float* x = bandAudio + (2 * b + c) * kRow;
            double sum = 0.0;
            for (int32_t i = 0; i < length; ++i) sum += static_cast<double>(x[i]) * x[i];
            power[b] = sum;
            total += sum;
        }
        if (!(total > 0.0) || !std::isfinite(total)) continue;
        float weight[kMultibandMaxBands];
        for (int32_t b = 0; b < bandCount; ++b) weight[b] = static_cast<float>(power[b] / total);
        const float* gain[kMultibandMaxBands];
        for (int32_t b = 0; b < bandCount; ++b) gain[b] = agcEngines[b]->gainRow(c);
        for (int32_t i = 0; i < length; ++i) {
            float sumSquares = 0.0f;
            bool valid = true;
            for (int32_t b = 0; b < bandCount; ++b) {
                const float g = gain[b][i];
                if (!(g > 0.0f) || !std::isfinite(g)) valid = false;
                sumSquares += weight[b] * g * g;
            }
            if (!valid || !(sumSquares > 0.0f)) continue;
            const float wide = std::sqrt(sumSquares);
            for (int32_t b = 0; b < bandCount; ++b) {
                const float own = gain[b][i];
                float g = own;
                if (above[b] > 0.0f && g < above[b] * wide) g = above[b] * wide;
                if (below[b] > 0.0f && g > below[b] * wide) g = below[b] * wide;
                if (g != own) agcAudio[(2 * b + c) * kRow + i] *= g / own;
            }
        }
    }
}

}  // namespace velorin
