// PWave (kind 44, and the base of the goniometer and MPX displays): the
// scrolling waveform display. Its value is the display interval in seconds
// (negative: a fixed number of samples). Samples come from one or two
// display rings; per client view a window record decides what is worth
// sending, the shared graph buffer reduces the window to pixel columns and
// only changed columns go out. A linked wave follows its master's interval;
// zooming acts on the end of the link chain.
#pragma once

#include "params/GraphBuffer.h"
#include "params/ValueParameter.h"

namespace velorin {

class CanvasSet;
class DisplayRing;
class PWave;

// The window of one view.
struct WaveView {
    float offset = 0.0f;      // seconds the window ends before the newest sample
    int32_t count = 0;        // samples in the window
    int32_t newSamples = -1;  // new samples since the last send; -1 unknown
    uint8_t rateFlag = 0;     // the second ring runs at 1, 2 or 4 times the rate
    int32_t secondShift = 0;
    int32_t view = 0;
    PWave* owner = nullptr;

    // Offset from the model's display delay of the view (kept within 10 s
    // together with the interval), sample count (at most 7,680,000), rate
    // flag; then history, alignment and new samples.
    void prepareWindow();
};

// The trace set of a wave: one window record per view.
struct WaveTraceSet {
    WaveView views[kViewCount];
};

class PWave : public PFloatBase {
public:
    static constexpr float kShortInterval = 0.06f;
    static constexpr float kMinimumInterval = 0.0025f;
    static constexpr float kMaximumInterval = 10.0f;
    static constexpr float kDisabledInterval = 0.0025025f;
    static constexpr int32_t kMaxWindow = 7680000;
    static constexpr int kMaxCanvasWidth = 8192;
    static constexpr int kMaxCanvasHeight = 4096;

    PWave(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind, DisplayRing* firstRing,
          float interval, DisplayRing* secondRing, PWave* link, uint8_t modeA, uint8_t modeB, int32_t modeC,
          const char* key, const LabelRecord* section, const LabelRecord* label);

    // ---- slots ----
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    void writeGuiUpdate(GuiStream& stream) override;
    const char* settingsValueText(int entry) override;
    const char* valueText() override;
    void writeJson(JsonReply& reply) override;
    void pollSource() override { pollView(0); }
    void pollSourceForView(int view) override { pollView(view); }
    const char* formatValue(char* buffer, size_t capacity, float v) override;

    // ---- trace operations ----
    // The interval at the end of the link chain.
    float sourceValue() const;
    PWave* chainEnd();
    const PWave* chainEnd() const;
    int32_t samplesForInterval(float interval) const;
    // True when the second ring runs at 1, 2 or 4 times the first one's rate.
    bool rateRelation(float* ratio) const;
    bool ensureHistory(int32_t samples, float offsetSeconds);
    // Window alignment: the view's alignment shift and new samples.
    void alignWindow(int view, int32_t samples);
    int32_t takeNewSamples(int view);
    bool shortIntervalMode() const;

    // Polls the ring for a view: a changed window is prepared and the view
    // marked changed.
    bool pollView(int view);
    // Applies a zoom step (32,768 = unchanged, each step e^(1/2)) to the end
    // of the link chain; false when it is not editable or nothing changed.
    bool zoom(int view, int step);

    // The graph buffer that every wave renders into (the web server's).
    static GraphBuffer& sharedGraphBuffer();

    WaveTraceSet traces;
    uint8_t modeA;
    DisplayRing* firstRing;
    DisplayRing* secondRing;
    uint8_t modeB;
    int32_t seenPosition[kViewCount] = {};
    PWave* link;
    int32_t traceIndex = 0;
    float alignmentShift[kViewCount] = {};
    int32_t modeC;
    float lastInterval[kViewCount];
    uint8_t spare = 0;

private:
    void writeCanvas(GuiStream& stream, const CanvasSet& canvases, int index, bool changed);
    bool visibleInView(int view) const;
};

}  // namespace velorin
