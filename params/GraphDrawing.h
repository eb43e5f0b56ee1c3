// What the graph displays share when they draw: whether a display is shown in
// a view, the trace drawer that joins points into one row word per pixel
// column, and the logarithmic frequency axis from 10 Hz to 24 kHz.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/Parameter.h"
#include "params/GuiStream.h"
#include "params/ValueScale.h"

namespace velorin {

struct GraphWorkspace;

struct GraphPoint {
    float x;
    float y;
};

// Enabled, not greyed by a bypass it follows, active, available, shown in
// the view, and not a deprecated setting hidden at its default.
bool graphShownInView(const Parameter& parameter, int view);

// The stream's workspace, or the process-wide one.
GraphWorkspace& workspaceOf(const GuiStream& stream);

// Column of frequency f (Hz) on a width-W axis: (ln max(f, 10) - ln 10) x
// 0.12848146 x W below 24 kHz, else W; limited to 0 .. W - 1.
float logFrequencyColumn(float frequency, int32_t width);

// Row words of a trace through points 0 .. n (point(i) gives x and y, both
// already limited to the canvas): every column 0 first; with n below 2 every
// column takes floor(y_n); else lines from point 0 to each point 1 .. n - 1
// in turn (max(|dy|, dx) steps, rounded up, each writing floor(y) into column
// floor(x)), and columns floor(x_{n-1}) .. W - 1 take floor(y_n).
template <class PointAt>
void drawTrace(int32_t n, int32_t width, uint16_t* out, PointAt point)
{
    if (width < 1) return;
    for (int32_t c = 0; c < width; ++c) out[c] = 0;
    auto put = [&](float x, float y) {
        int32_t c = static_cast<int32_t>(std::floor(x));
        c = c < 0 ? 0 : (c > width - 1 ? width - 1 : c);
        out[c] = static_cast<uint16_t>(std::floor(y));
    };
    const GraphPoint last = point(n < 0 ? 0 : n);
    if (n < 2) {
        for (int32_t c = 0; c < width; ++c) out[c] = static_cast<uint16_t>(std::floor(last.y));
        return;
    }
    GraphPoint at = point(0);
    for (int32_t i = 1; i < n; ++i) {
        const GraphPoint to = point(i);
        const float dx = to.x - at.x;
        const float dy = to.y - at.y;
        const float steps = std::fabs(dy) > dx ? std::fabs(dy) : dx;
        if (steps > 0.0f) {
            const int32_t count = static_cast<int32_t>(std::ceil(steps));
            const float sx = dx / steps;
            const float sy = dy / steps;
            float x = at.x;
            float y = at.y;
            for (int32_t s = 0; s < count; ++s) {
                put(x, y);
                x += sx;
                y += sy;
            }
        }
        at = to;
    }
    int32_t from = static_cast<int32_t>(std::floor(at.x));
    from = from < 0 ? 0 : from;
    for (int32_t c = from; c < width; ++c) out[c] = static_cast<uint16_t>(std::floor(last.y));
}

// The canvases of a request, in order: each gets its index word, then a
// word 0 when its width is below 1 or when it is neither changed, forced nor
// flagged for a redraw by the client; else its width and height (the width
// at most maxWidth) and what draw(canvas, width) writes.
template <class Draw>
void writeCanvases(GuiStream& stream, bool changed, int32_t maxWidth, Draw draw)
{
    if (stream.canvases == nullptr) return;
    const int count = stream.canvases->count < CanvasSet::kStored ? stream.canvases->count
                                                                  : CanvasSet::kStored;
    for (int i = 0; i < count; ++i) {
        const CanvasSet::Canvas& canvas = stream.canvases->canvases[i];
        stream.writeWord(static_cast<uint16_t>(canvas.index));
        if (canvas.width < 1 || (!changed && canvas.flag == 0)) {
            stream.writeWord(0);
            continue;
        }
        const int32_t width = canvas.width < maxWidth ? canvas.width : maxWidth;
        stream.writeWord(static_cast<uint16_t>(width));
        stream.writeWord(static_cast<uint16_t>(canvas.height));
        draw(canvas, width);
    }
}

// y limited to 0 .. height - 1.
inline float clampRow(float y, int32_t height)
{
    const float bottom = static_cast<float>(height - 1);
    return y < 0.0f ? 0.0f : (y > bottom ? bottom : y);
}

}  // namespace velorin
