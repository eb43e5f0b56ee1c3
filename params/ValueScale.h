// ValueScale: the value part of slider and text parameters in the binary
// widget protocol: steps and drags of the normalised value, typed text and
// revert commands, and the value records of the GUI update stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/Parameter.h"

namespace velorin {

struct GuiStream;

class ValueScale {
public:
    static constexpr size_t kMaxTypedText = 2048;
    static constexpr size_t kStoredTextLength = 12;

    explicit ValueScale(Parameter* owner) : owner(owner) {}
    virtual ~ValueScale() = default;

    // ---- what the value part provides ----
    virtual float currentStepCount() const = 0;
    virtual float normalisedValue() const = 0;
    // Receives a new normalised value (0..1) from a client view.
    virtual void setNormalisedValue(int view, float x) = 0;
    // Sets the value from typed text of a client view.
    virtual void setValueFromText(int view, const char* text) = 0;
    virtual size_t maxTextLength() const = 0;
    // First word of the static record: the maximum length or the step count.
    virtual uint16_t staticLength() const { return static_cast<uint16_t>(maxTextLength()); }
    // The value text for a view, and the second text (null: none).
    virtual const char* valueTextForView(int view) = 0;
    virtual const char* secondText(int view)
    {
        (void)view;
        return nullptr;
    }
    // Recomputes the three range ints after a step count change.
    virtual void recomputeRanges() {}

    // ---- shared operations ----
    // Moves the value by a number of steps in step mode w (see the .cpp).
    void stepBy(int view, int steps, int stepMode);
    // Turns a pointer movement into steps; mode 1 scales the movement by the
    // first extra range / step count; the step mode is the first extra range
    // for mode 0, the second for mode 2 and 1 otherwise.
    void dragBy(int view, int mode, float pointerPosition);
    // Command 3: typed text (length in words[2], characters from words[3]).
    // Command 99: revert to the stored copy. Returns the words used.
    int handleClientInput(int view, const uint16_t* words, int wordCount, ClientInputResult* result);

    // Value text, second text, flags word and (with flag bit 0) the stored
    // value's text of at most 12 characters.
    void streamWriteString(GuiStream& stream);
    // The three range ints, recomputed when the step count changed.
    void writeRangeRecord(GuiStream& stream);
    // Length or step count, hidden flag, 1 - read-only flag, class flag, the
    // owner's mayRevertToStored, class id (two words).
    void writeStaticRecord(GuiStream& stream);
    // When the view's changed byte (consumed) or a full refresh asks for it.
    void writeUpdateRecord(GuiStream& stream);
    // Marks the value part changed in every view.
    void markChanged();

    Parameter* owner;
    float stepCount = 0.0f;
    uint8_t state = 0;
    uint8_t hidden = 0;
    uint8_t readOnly = 0;
    uint8_t classFlag = 0;
    int32_t classId = -1;
    int32_t extraRanges[2] = {1, 1};
    int32_t ranges[3] = {0, 0, 0};
    uint8_t changedInView[kViewCount] = {};
};

// Rounds half away from zero.
int64_t roundHalfAway(double x);

// Canvas sizes that a graph display's client sends.
class CanvasSet {
public:
    static constexpr int kStored = 4;
    struct Canvas {
        int index = 0;
        int flag = 0;
        int width = 0;
        int height = 0;
    };

    explicit CanvasSet(int count) : count(count) {}

    // Skips the first word, then reads three words per canvas (index x 2 +
    // flag, width, height); heights are clamped to 0..maxHeight, widths to
    // 0..maxWidth and to 0 when the height is not positive. Canvases past the
    // fourth are reported on standard error. Returns 3 x count + 1.
    int readClientSizes(const uint16_t* words, int maxWidth, int maxHeight);

    int count;
    Canvas canvases[kStored];
};

}  // namespace velorin
