// The three forms of the limiter's per-sample gain knee: the kernel template
// takes one of them, chosen once per block.
#pragma once

namespace velorin {

// g: the limiting gain after its cap; x: the share of unity gain.
struct HardKnee {
    static float apply(float g, float) { return g; }
};
struct ReciprocalKnee {
    static float apply(float g, float x) { return 1.0f / ((1.0f - x) / g + x); }
};
struct LinearKnee {
    static float apply(float g, float x) { return g * (1.0f - x) + x; }
};

}  // namespace velorin
