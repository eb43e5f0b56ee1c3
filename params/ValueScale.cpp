#include "params/ValueScale.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "params/GuiStream.h"

namespace velorin {

int64_t roundHalfAway(double x)
{
    return x < 0.0 ? -static_cast<int64_t>(std::floor(-x + 0.5)) : static_cast<int64_t>(std::floor(x + 0.5));
}

void ValueScale::stepBy(int view, int steps, int stepMode)
{
    // A step mode below 1 would divide by zero; it moves in single steps.
    int64_t w = stepMode < 1 ? 1 : stepMode;
    double h = stepCount;
    double c = normalisedValue() * h;
    int64_t o = roundHalfAway(c);
    int64_t r = o + steps;
    int64_t target;
    if (r < 1) {
        if (o == 0) return;
        target = 0;
    } else {
        int64_t n = roundHalfAway(h);
        if (r >= n) {
            target = n;
        } else if (steps == 0) {
            return;
        } else if (r % w == 0) {
            target = r;
        } else if (steps < 0) {
            target = r > o - w ? r : (r / w + 1) * w;
        } else {
            target = static_cast<double>(r) >= c + static_cast<double>(w) ? (r / w) * w : r;
        }
    }
    if (target == o || h <= 0.0) return;
    double x = static_cast<double>(target) / h;
    if (x < 0.0) x = 0.0;
    if (x > 1.0) x = 1.0;
    setNormalisedValue(view, static_cast<float>(x));
}

void ValueScale::dragBy(int view, int mode, float pointerPosition)
{
    float s = currentStepCount();
    if (s != stepCount) {
        stepCount = s;
        recomputeRanges();
    }
    double movement = static_cast<double>(pointerPosition) - normalisedValue();
    if (mode == 1 && stepCount != 0.0f) movement *= static_cast<double>(extraRanges[0]) / stepCount;
    int steps = static_cast<int>(roundHalfAway(movement * stepCount));
    int stepMode = mode == 0 ? extraRanges[0] : mode == 2 ? extraRanges[1] : 1;
    stepBy(view, steps, stepMode);
}

int ValueScale::handleClientInput(int view, const uint16_t* words, int wordCount, ClientInputResult* result)
{
    if (wordCount < 1) return 0;
    int used = 1;
    int command = words[0];
    if (command == 3) {
        if (wordCount < 3) return wordCount;
        size_t sent = words[2];
        size_t available = static_cast<size_t>(wordCount - 3);
        size_t length = sent < available ? sent : available;
        size_t limit = maxTextLength() < kMaxTypedText ? maxTextLength() : kMaxTypedText;
        if (length > limit) length = limit;
        char text[kMaxTypedText + 1];
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(words[3 + i] & 0xFF);
        text[length] = 0;
        used = static_cast<int>(3 + (sent < available ? sent : available));
        if (owner->isEditableInView(view) && owner->kind != TYPE_TILT) setValueFromText(view, text);
    } else if (command == 99) {
        if (owner->isEditableInView(view) && owner->mayRevertToStored() &&
            !owner->isUnchangedFrom(ValueCopy::Stored)) {
            bool changed = owner->resetTo(view, ValueCopy::Stored, true);
            if (result) result->changeReason |= changed ? 1 : 0;
        }
    }
    if (result) result->consumedWords += used;
    return used;
}

void ValueScale::streamWriteString(GuiStream& stream)
{
    int view = stream.view;
    stream.writeText(valueTextForView(view));
    const char* second = secondText(view);
    stream.writeText(second ? second : "");
    bool revertible = owner->isEditableInView(view) && owner->mayRevertToStored();
    uint16_t flags = 0;
    if (revertible) flags |= 1;
    if (revertible && !owner->isUnchangedFrom(ValueCopy::Stored)) flags |= 2;
    if (state) flags |= 4;
    stream.writeWord(flags);
    if (revertible) stream.writeText(owner->displayText(view, ValueCopy::Stored), kStoredTextLength);
}

void ValueScale::writeRangeRecord(GuiStream& stream)
{
    float s = currentStepCount();
    if (s != stepCount) {
        stepCount = s;
        recomputeRanges();
    }
    for (int i = 0; i < 3; ++i) stream.writeWord(static_cast<uint16_t>(ranges[i]));
}

void ValueScale::writeStaticRecord(GuiStream& stream)
{
    stream.writeWord(staticLength());
    stream.writeWord(hidden);
    stream.writeWord(static_cast<uint16_t>(1 - readOnly));
    stream.writeWord(classFlag);
    stream.writeWord(owner->mayRevertToStored() ? 1 : 0);
    stream.writeInt32(classId);
}

void ValueScale::writeUpdateRecord(GuiStream& stream)
{
    int view = stream.view;
    bool changed = view >= 0 && view < kViewCount && changedInView[view];
    if (changed) changedInView[view] = 0;
    if (changed || stream.fullRefresh) streamWriteString(stream);
}

void ValueScale::markChanged()
{
    for (int v = 0; v < kViewCount; ++v) changedInView[v] = 1;
}

int CanvasSet::readClientSizes(const uint16_t* words, int maxWidth, int maxHeight)
{
    if (count <= 0) return 1;
    const uint16_t* w = words + 1;
    for (int i = 0; i < count; ++i, w += 3) {
        int code = w[0];
        int width = static_cast<int16_t>(w[1]);
        int height = static_cast<int16_t>(w[2]);
        if (height < 0) height = 0;
        if (height > maxHeight) height = maxHeight;
        if (width < 0) width = 0;
        if (width > maxWidth) width = maxWidth;
        if (height <= 0) width = 0;
        if (i < kStored) {
            canvases[i] = {code >> 1, code & 1, width, height};
        } else {
            std::fprintf(stderr, "Ignored canvas IDX=%d\n", code >> 1);
        }
    }
    return 3 * count + 1;
}

}  // namespace velorin
