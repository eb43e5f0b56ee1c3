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

}  // namespace velorin
