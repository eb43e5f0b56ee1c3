#include "dsp/WindowBuilders.h"

#include <cmath>

namespace velorin {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kEdgeFloor = 1e-13f;

float floored(float v)
{
    return v > kEdgeFloor ? v : kEdgeFloor;
}

// Raised-cosine value of sample i on an edge of `span` samples:
// (1 - cos((2i+1) pi / (2 span))) / 2, floored.
float raisedCosine(int32_t i, int32_t span)
{
    const float x = static_cast<float>(2 * i + 1) * kPi / static_cast<float>(2 * span);
    return floored((1.0f - std::cos(x)) * 0.5f);
}

// Edge function of the power-1.71 fade: half-width h, raised cosine over 2h.
float fadeEdge(int32_t i, int32_t h)
{
    const float x = static_cast<float>(2 * i + 1) * kPi / static_cast<float>(4 * h);
    return floored(std::pow((1.0f - std::cos(x)) * 0.5f, 1.71f));
}

}  // namespace

void buildFadeWindow(float* window, int32_t length, int32_t fadeLength)
{
    const int32_t n = length;
    const int32_t h = fadeLength / 2;
    if (fadeLength <= 1 || h <= 0) {
        for (int32_t i = 0; i < n; ++i) window[i] = 1.0f;
        return;
    }
    const float scale = 1.0f / (fadeEdge(h, h) + fadeEdge(h - 1, h));
    for (int32_t i = 0; i < h; ++i) window[i] = scale * fadeEdge(i, h);
    for (int32_t j = 0; j < h; ++j) window[n - h + j] = scale * fadeEdge(3 * h + j, h);
    for (int32_t m = 0; m < h; ++m) {
        window[2 * h - 1 - m] = 1.0f - window[n - 1 - m];
        window[n - 2 * h + m] = 1.0f - window[m];
    }
    for (int32_t i = 2 * h; i < n - 2 * h; ++i) window[i] = 1.0f;
}

void buildFadeWindow1024(float* window, int32_t fadeLength)
{
    buildFadeWindow(window, 1024, fadeLength);
}

void buildFadeWindowOrHann(float* window, int32_t length, int32_t fadeLength, bool squaredHann)
{
    if (!squaredHann) {
        buildFadeWindow(window, length, fadeLength);
        return;
    }
    const int32_t n = length;
    for (int32_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(2 * i + 1) * kPi / static_cast<float>(n);
        const float v = floored((1.0f - std::cos(x)) * 0.5f);
        window[i] = v * v;
    }
}

void buildRaisedCosineWindow(float* window, int32_t length, int32_t fadeLength)
{
    const int32_t n = length;
    const int32_t a = fadeLength;
    for (int32_t i = 0; i < a; ++i) window[i] = raisedCosine(i, a);
    if (a < n - a)
        for (int32_t i = a; i < n - a; ++i) window[i] = 1.0f;
    if (2 * a <= n) {
        // The edges do not overlap: the closing edge is the opening one
        // mirrored, value for value.
        for (int32_t i = n - a; i < n; ++i) window[i] = window[n - 1 - i];
        return;
    }
    for (int32_t i = n - a; i < n; ++i) window[i] = raisedCosine(n - 1 - i, a);
}

}  // namespace velorin
