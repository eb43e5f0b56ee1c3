// Graph displays bound to processing data: the multiband band display (kind
// 26), the MPX spectrum display (kind 27), the pre-clipper display (kind 30)
// and the equaliser curve (kind 28), a curve value with its response and,
// for some curves, a live spectrum drawn behind it.
#pragma once

#include <atomic>
#include <cstdint>

#include "model/Parameter.h"
#include "params/PWave.h"
#include "params/ValueParameter.h"

namespace velorin {

class DisplayRing;
class MultibandDynamics;
struct GraphWorkspace;
struct MultibandSettings;

// Per-view bookkeeping of one or two spectrum source rings: how far each
// view has seen them, and whether new data waits for the view.
struct SpectrumSources {
    static constexpr int32_t kAdvance = 256;

    DisplayRing* rings[2] = {};
    int32_t seen[2][kViewCount] = {};
    uint8_t changed[kViewCount] = {};

    // A ring that moved more than 256 samples past the view's seen position
    // is taken and marks the view (every view for -1, none for 11). With
    // bothNeeded nothing happens unless both rings exist. True when the
    // view-0 mark went from clear to set.
    bool poll(int view, bool bothNeeded);
    // Reads and clears the view's mark; a set mark takes the rings'
    // positions for the view (with bothNeeded only when both exist).
    bool take(int view, bool bothNeeded);
    // For each ring: 0 without one, else 33 and its 33 third-octave words,
    // delaySeconds behind the view's position.
    void writeBlocks(GuiStream& stream, float offsetDb, float delaySeconds);
};

class PMbBands : public Parameter {
public:
    static constexpr int32_t kMaxWidth = 8192;
    static constexpr int32_t kMaxHeight = 4096;

    // settings: the container's settings record (band count, drive, monitor
    // switches); container: the running container (null: nothing is drawn);
    // the two spectrum rings may be null. titleColour: the skin's title bar
    // colour (0xRRGGBB), null for the default.
    PMbBands(ParameterOwner* owner, uint64_t viewMask, int32_t id, const MultibandSettings* settings,
             MultibandDynamics* container, DisplayRing* sourceA, DisplayRing* sourceB,
             const int64_t* titleColour = nullptr);

    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    void writeGuiUpdate(GuiStream& stream) override;
    bool takeListChange(int view) override { return spectrum.take(view, true); }
    bool hasListChange(int view) const override;
    void pollSource() override { pollView(0); }
    void pollSourceForView(int view) override { pollView(view); }
    // Band count and monitor switches against the copies, the container's
    // curve-changed byte, then the spectrum rings (when both exist).
    void pollView(int view);

    // Colour of band b: black or white when monitored, else by b mod 3, light
    // or dark by the title bar colour.
    uint32_t bandColour(int32_t band) const;
    // The title bar colour is light when its luminance exceeds 0.179.
    static bool lightBackground(int64_t rgb);

    const MultibandSettings* settings;
    MultibandDynamics* container;
    const int64_t* titleColour;
    // Above 0 a second pass (first set x second set) is drawn; null: none.
    const float* flatAmount = nullptr;
    uint8_t monitorCopy[9] = {};
    int32_t bandCountCopy = -1;
    SpectrumSources spectrum;

private:
    void writeBand(GuiStream& stream, const float* gains, const float* second, int32_t width, int32_t height);
};

// The spectrum of the newest 8,192 MPX samples, one min/max column row per
// pixel column on a 90 dB scale over 0 Hz .. the maximum frequency.
class PMpx : public PWave {
public:
    static constexpr float kWindowValue = -8192.0f;

    PMpx(ParameterOwner* owner, uint64_t viewMask, int32_t id, DisplayRing* ring, int32_t maxFrequency,
         uint8_t modeB);

    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    void writeGuiUpdate(GuiStream& stream) override;
    const char* displayText(int, ValueCopy) override { return ""; }
    void setMaxFrequency(int32_t hz) { maxFrequency = hz; }

    int32_t maxFrequency;

private:
    void drawSpectrum(GuiStream& stream, int32_t width, int32_t height);
};

// Tells the client when the first clip stage has new pre-clip data; no
// words of its own.
class PPreclip : public Parameter {
public:
    // newData: the clip stage's new-data byte (null: never).
    PPreclip(ParameterOwner* owner, uint64_t viewMask, int32_t id, uint8_t* newData)
        : Parameter(owner, viewMask, id, TYPE_PRECLIP, "")
        , newData(newData)
    {}
    // A set byte is cleared and marks every view changed.
    void pollSource() override;
    uint8_t* newData;
};

class PPeq : public PCurveBase {
public:
    static constexpr int32_t kResponseFftSize = 4096;
    static constexpr int32_t kResponseCapacity = 2112;
    static constexpr int32_t kResponseSlot = 179;

    // unipolar: 1 for a curve of levels from 0 dB down (the distortion
    // curve), 0 for a gain curve around 0 dB. bound: the settings record the
    // walkers copy to and from (null: none).
    PPeq(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t unipolar, ParametricEq* bound,
         DisplayRing* sourceA, DisplayRing* sourceB, const char* key, const LabelRecord* section,
         const LabelRecord* label, const char* caption);

    // Two words: the point count, and unipolar x 2 + the curve's mode flag.
    void writeGuiStatic(GuiStream& stream) override;
    // The display range, the spectrum flag with the spectrum blocks, then per
    // canvas its index and 0, or its size with the curve and response rows.
    void writeGuiUpdate(GuiStream& stream) override;
    // Canvas sizes, then command 1 (point index, raw value pairs; value =
    // (raw - 32768) / 512), 2 (back to the loaded curve) or 3 (default).
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    bool takeListChange(int view) override { return spectrum.take(view, false); }
    bool hasListChange(int view) const override;
    void pollSource() override { pollView(0); }
    void pollSourceForView(int view) override { pollView(view); }
    void pollView(int view);

    // Copies the current curve into a settings record.

    // One point from a settings text: a value outside -range .. +range of
    // the curve's display range is clamped to it; inf and NaN leave the
    // point as it is, with a message.
    bool setFromSettingsText(int entry, const char* text) override;

    // Recomputes the response when forced, when the curve changed since the
    // last call or when the sample rate changed; mode 2 (the store walk)
    // consumes a pending force.
    void updateResponse(int mode, bool force);
    // Stores a lower limit (dB) in the curve shown; a changed limit marks the
    // curve changed in every view and queues it, so the next response
    // update redraws it floored at the limit.
    void setLowerLimit(float db);
    // The sample rate the response is drawn for (Hz).
    void setSampleRate(float hz) { sampleRate = hz; }

    int32_t unipolar;
    ParametricEq* bound;
    SpectrumSources spectrum;
    float response[kResponseCapacity] = {};
    int32_t responseCount = kResponseFftSize / 2;
    float sampleRate = 48000.0f;
    float lastSampleRate = 0.0f;
    uint8_t responsePending = 0;

private:
    void drawCanvas(GuiStream& stream, int32_t width, int32_t height);
};

// The phase-rotation display of the processing pages.
class PPhaseRotator : public Parameter {
public:
    PPhaseRotator(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* shown);
    const void* shown;
};

// The goniometer over a ring pair (left and right channel). Its changes:
// the point count n (0 while a ring has no samples), then n points of the
// newest samples, each the side (L - R) / 2 and the mid (L + R) / 2 as
// columns and rows of a 256 x 256 square (128 is 0, full scale at the
// edges; rows from the top). A view gets a change when the rings moved on.
class PGonio : public Parameter {
public:
    static constexpr int32_t kPoints = 256;
    static constexpr int32_t kSpacing = 4;  // samples between points
    static constexpr int32_t kSize = 256;

    PGonio(ParameterOwner* owner, uint64_t viewMask, int32_t id, DisplayRing* left, DisplayRing* right,
           int32_t mode);
    void writeGuiUpdate(GuiStream& stream) override;
    bool hasListChange(int view) const override;

    DisplayRing* rings[2];
    int32_t mode;

private:
    int32_t sentPosition_[kViewCount];
};

}  // namespace velorin
