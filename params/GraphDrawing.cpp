#include "params/GraphDrawing.h"

#include "dsp/GraphWorkspace.h"
#include "params/GuiStream.h"

namespace velorin {

bool graphShownInView(const Parameter& p, int view)
{
    if (p.enabled == 0 || p.active == 0 || p.available == 0) return false;
    if (p.followsBypass != 0 && p.bypassState != 0) return false;
    if (view < 0 || view >= kViewCount || p.shownInView[view] == 0) return false;
    return p.deprecated == 0 || p.showDeprecated != 0 || !p.isAtDefault();
}

GraphWorkspace& workspaceOf(const GuiStream& stream)
{
    return stream.graphs != nullptr ? *stream.graphs : sharedGraphWorkspace();
}

float logFrequencyColumn(float frequency, int32_t width)
{
    constexpr float kLn10 = 2.3025851f;
    float x = static_cast<float>(width);
    if (frequency < 24000.0f) x = (std::log(frequency > 10.0f ? frequency : 10.0f) - kLn10) * 0.12848146f * x;
    return clampRow(x, width);
}

}  // namespace velorin
