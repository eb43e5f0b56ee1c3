#include "params/PWave.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dsp/DisplayRing.h"
#include "model/Model.h"
#include "params/GuiStream.h"
#include "params/JsonText.h"
#include "params/ValueScale.h"

namespace velorin {

namespace {

constexpr int32_t kPeakSpan = 1024;

float ringRate(const DisplayRing* ring)
{
    return ring != nullptr ? ring->rate().load(std::memory_order_relaxed) : 0.0f;
}

int32_t ringStride(const DisplayRing* ring)
{
    return ring != nullptr && ring->oversampling() > 0 ? ring->oversampling() : 1;
}

}  // namespace

// ---- WaveView ----

void WaveView::prepareWindow()
{
    const float interval = owner->sourceValue();
    const float seconds = interval < 0.0f ? 0.0f : interval;
    float delay = 0.0f;
    if (owner->model != nullptr && view >= 0 && view < kViewCount) delay = owner->model->viewTimes[view];
    if (delay + seconds > 10.0f) delay = std::max(10.0f - seconds, 0.0f);
    offset = delay;
    count = std::min(owner->samplesForInterval(interval), PWave::kMaxWindow);
    float ratio = 1.0f;
    rateFlag = owner->rateRelation(&ratio) ? 1 : 0;
    secondShift = 0;
    if (owner->kind == TYPE_MPX || count < 1) return;
    if (!owner->ensureHistory(count, offset)) {
        newSamples = -1;
        return;
    }
    owner->alignWindow(view, count);
    const int32_t fresh = owner->takeNewSamples(view);
    if (fresh < 0 || newSamples < 0)
        newSamples = -1;
    else
        newSamples += fresh;
}

// ---- PWave ----

PWave::PWave(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind, DisplayRing* first,
             float interval, DisplayRing* second, PWave* master, uint8_t a, uint8_t b, int32_t c,
             const char* key, const LabelRecord* section, const LabelRecord* label)
    : PFloatBase(owner, viewMask, id, kind, "", key, section, label)
    , modeA(a)
    , firstRing(first)
    , secondRing(second)
    , modeB(b)
    , link(master)
    , modeC(c)
{
    for (int v = 0; v < kViewCount; ++v) {
        traces.views[v].view = v;
        traces.views[v].owner = this;
        lastInterval[v] = -1.0f;
    }
    setAllValues(interval);
    const bool named = label != nullptr && label->count > 0 && label->name[0] != '\0';
    saved = named ? 1 : 0;
    optionalInSave = named ? 1 : 0;
}

GraphBuffer& PWave::sharedGraphBuffer()
{
    static GraphBuffer buffer;
    return buffer;
}

PWave* PWave::chainEnd()
{
    PWave* wave = this;
    for (int guard = 0; wave->link != nullptr && guard < 16; ++guard) wave = wave->link;
    return wave;
}

const PWave* PWave::chainEnd() const
{
    return const_cast<PWave*>(this)->chainEnd();
}

float PWave::sourceValue() const
{
    return chainEnd()->currentValue();
}

int32_t PWave::samplesForInterval(float interval) const
{
    if (firstRing == nullptr) return 0;
    if (interval < 0.0f) return static_cast<int32_t>(-interval);
    return static_cast<int32_t>(interval * ringRate(firstRing));
}

bool PWave::rateRelation(float* ratio) const
{
    const float first = firstRing != nullptr ? ringRate(firstRing) : 1.0f;
    const float a = first / std::max(1.0f, ringRate(secondRing));
    if (ratio != nullptr) *ratio = a;
    if (secondRing == nullptr) return false;
    for (float wanted : {1.0f, 2.0f, 4.0f}) {
        if (std::fabs(a - wanted) < 0.001f) return true;
    }
    return false;
}

bool PWave::ensureHistory(int32_t samples, float offsetSeconds)
{
    if (firstRing == nullptr) return false;
    const float rate = std::max(1.0f, ringRate(firstRing));
    const bool shortWindow = samples / rate <= kShortInterval;
    if (!firstRing->requestCapacity(samples, shortWindow ? offsetSeconds : 0.0f)) return false;
    if (modeA == 0 || secondRing == nullptr) return true;
    const float secondRate = std::max(1.0f, ringRate(secondRing));
    const int32_t secondSamples = static_cast<int32_t>(samples * secondRate / rate);
    return secondRing->requestCapacity(secondSamples,
                                       secondSamples / secondRate <= kShortInterval ? offsetSeconds : 0.0f);
}

void PWave::alignWindow(int view, int32_t samples)
{
    if (firstRing == nullptr || view < 0 || view >= kViewCount) return;
    traces.views[view].secondShift = 0;
    alignmentShift[view] = 0.0f;
    if (link != nullptr) {
        alignmentShift[view] = chainEnd()->alignmentShift[view];
        return;
    }
    const float rate = std::max(1.0f, ringRate(firstRing));
    if (samples / rate > kShortInterval || samples < 2) return;
    // Centre the window on the peak of the smoothed signal of the last two
    // windows.
    const int32_t span = 2 * samples;
    std::vector<float> recent(static_cast<size_t>(span), 0.0f);
    const int32_t copied = firstRing->read(view, traceIndex, recent.data(), span, 0);
    if (copied <= 0) return;
    const float coefficient = std::min(56.25f / samples, 0.25f);
    float smooth = 0.0f;
    float peak = -1.0f;
    int32_t peakAt = span - samples / 2;
    for (int32_t i = 0; i < span; ++i) {
        smooth += (std::fabs(recent[static_cast<size_t>(i)]) - smooth) * coefficient;
        if (i >= samples / 2 && i < span - samples / 2 && smooth > peak) {
            peak = smooth;
            peakAt = i;
        }
    }
    const int32_t shift = span - (peakAt + samples / 2);
    alignmentShift[view] = static_cast<float>(std::max(shift, 0)) / rate;
}

int32_t PWave::takeNewSamples(int view)
{
    if (firstRing == nullptr || view < 0 || view >= kViewCount) return -1;
    const PWave* end = chainEnd();
    return firstRing->newCount(view, end->traceIndex).exchange(0);
}

bool PWave::shortIntervalMode() const
{
    if (link != nullptr) return link->shortIntervalMode();
    if (modeB == 0) return false;
    return sourceValue() <= kShortInterval;
}

bool PWave::pollView(int view)
{
    if (firstRing == nullptr || view < 0 || view >= kViewCount) return false;
    const float interval = sourceValue();
    bool intervalChanged = false;
    if (interval != lastInterval[view]) {
        lastInterval[view] = interval;
        firstRing->newCount(view, chainEnd()->traceIndex).store(-1);
        intervalChanged = true;
    }
    bool changed = false;
    if (link != nullptr) {
        link->pollView(view);
        changed = link->seenPosition[view] != seenPosition[view] || intervalChanged;
        seenPosition[view] = link->seenPosition[view];
    } else {
        const int32_t needed = interval < kShortInterval ? samplesForInterval(interval) : 1;
        const int32_t size = std::max(firstRing->capacity().load(), 1);
        int32_t position = firstRing->readEnd(view, traceIndex).load();
        int32_t advance = position - seenPosition[view];
        while (advance < 0) advance += size;
        if (advance > needed) {
            seenPosition[view] = position;
            changed = true;
        } else {
            changed = intervalChanged;
        }
    }
    if (!changed) return false;
    traces.views[view].prepareWindow();
    markChanged(view, 1);
    return true;
}

bool PWave::zoom(int view, int step)
{
    for (PWave* wave = this; wave != nullptr; wave = wave->link) {
        if (!wave->isEditableInView(1)) return false;
        if (wave->link == nullptr) break;
    }
    PWave* end = chainEnd();
    float next = end->currentValue() * std::exp((step - 32768) / 2.0f);
    next = std::min(std::max(next, kMinimumInterval), kMaximumInterval);
    return end->setFromClient(view, next);
}

int PWave::handleClientCommand(const uint16_t* words, int wordCount, int view, ClientInputResult* result)
{
    int position = 1;
    if (wordCount > 2 && result != nullptr && result->canvases != nullptr)
        position = result->canvases->readClientSizes(words, kMaxCanvasWidth, kMaxCanvasHeight);
    if (position >= wordCount) return 0;
    return zoom(view, words[position]) ? 1 : 0;
}

bool PWave::visibleInView(int view) const
{
    if (enabled == 0 || active == 0 || available == 0) return false;
    if (followsBypass != 0 && bypassState != 0) return false;
    return view >= 0 && view < kViewCount && shownInView[view] != 0;
}

void PWave::writeCanvas(GuiStream& stream, const CanvasSet& canvases, int index, bool changed)
{
    const CanvasSet::Canvas& canvas = canvases.canvases[index];
    stream.writeWord(static_cast<uint16_t>(canvas.index));
    if (canvas.width < 1 || (!changed && canvas.flag == 0)) {
        stream.writeWord(0);
        return;
    }
    const int view = stream.view;
    WaveView& window = traces.views[view];
    const int32_t n = window.count;
    stream.writeWord(static_cast<uint16_t>(canvas.width));
    stream.writeWord(static_cast<uint16_t>(canvas.height));

    GraphBuffer& graph = sharedGraphBuffer();
    const bool withSecond = window.rateFlag != 0;
    RenderWindow render;
    int32_t kept = 0;
    if (graph.reserve(n, withSecond)) {
        const bool shortMode = shortIntervalMode();
        if (canvas.flag == 0 && !shortMode && window.newSamples >= 0)
            kept = std::max(n - window.newSamples, 0);
        const int32_t dropped = static_cast<int32_t>(
            std::lround(3.0 / std::max(canvas.width - 1, 1) * std::max(n, 1)));
        kept = std::max(kept - dropped, 0);
        if (static_cast<int32_t>(static_cast<double>(kept) / std::max(n, 1) * canvas.width) < 1) kept = 0;
        if (firstRing != nullptr && n > kept) {
            const float rate = ringRate(firstRing);
            const float shift = alignmentShift[view];
            const int32_t delay = static_cast<int32_t>(std::lround(rate * shift)) + (shift == 0.0f ? 256 : 0);
            // Samples kept .. n - 1 of the window, copied to their places.
            firstRing->read(view, traceIndex, graph.samples + kept, n - kept, delay);
            const int32_t stride = ringStride(firstRing);
            if (stride != 1) {
                for (int32_t i = kept; i < n; ++i) graph.samples[i] *= static_cast<float>(stride);
            }
        }
        if (withSecond && graph.columns != nullptr && secondRing != nullptr) {
            const float secondRate = ringRate(secondRing);
            if (secondRate > 0.0f) {
                const long ratio = std::lround(ringRate(firstRing) / secondRate);
                if (ratio == 2) window.secondShift = 1;
                if (ratio == 4) window.secondShift = 2;
                if (ratio == 8) window.secondShift = 3;
            }
            const int32_t shift = window.secondShift;
            secondRing->read(view, traceIndex, graph.columns + (kept >> shift),
                             (n >> shift) - (kept >> shift), 0);
            render.second = graph.columns;
            render.secondShift = shift;
        }
        render.samples = graph.samples;
        render.count = n;
        graph.renderColumns(render, canvas.width, canvas.height, shortMode ? 0 : kept);
    }
    stream.writeWord(static_cast<uint16_t>(graph.columnSpan));
    stream.writeWord(static_cast<uint16_t>(graph.firstColumn));
    for (int32_t c = graph.firstColumn; c < canvas.width; ++c) {
        if (graph.records.size() <= static_cast<size_t>(c)) break;
        uint16_t words[6];
        columnTraceWords(graph.records[static_cast<size_t>(c)], words);
        for (uint16_t w : words) stream.writeWord(w);
        const ColumnRecord& here = graph.records[static_cast<size_t>(c)];
        const ColumnRecord& before = graph.records[static_cast<size_t>(c > 0 ? c - 1 : 0)];
        stream.writeWord(static_cast<uint16_t>(std::max(here.s9, before.s9)));
        stream.writeWord(static_cast<uint16_t>(std::min(here.s8, before.s8)));
    }
}

void PWave::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    if (!visibleInView(view)) return;
    stream.writeWord(shortIntervalMode() ? 1 : 0);
    stream.writeInt32(static_cast<int32_t>(sourceValue() * 2048.0f + 0.5f));
    const bool changed = takeViewFlag(valueChanged, view) != 0;
    if (stream.canvases != nullptr) {
        const int count = std::min(stream.canvases->count, CanvasSet::kStored);
        for (int i = 0; i < count; ++i) writeCanvas(stream, *stream.canvases, i, changed);
    }
    if (changed) traces.views[view].newSamples = 0;
}

const char* PWave::settingsValueText(int)
{
    if (saved == 0) return nullptr;
    size_t capacity = 0;
    char* buffer = scratchText(&capacity);
    std::snprintf(buffer, capacity, "%f", static_cast<double>(sourceValue()));
    return buffer;
}

const char* PWave::valueText()
{
    static thread_local char shown[8];
    std::snprintf(shown, sizeof shown, "%.5f", static_cast<double>(sourceValue()));
    return shown;
}

const char* PWave::formatValue(char* buffer, size_t capacity, float v)
{
    if (followsBypass != 0 && ownerParSet != nullptr && ownerParSet->processorBypassed())
        return "Bypass is on";
    if (sourceValue() <= kDisabledInterval) return "Disabled by zoom factor";
    std::snprintf(buffer, capacity, "%.2g sec", static_cast<double>(v));
    return buffer;
}

void PWave::writeJson(JsonReply& reply)
{
    float peak = 0.0f;
    if (firstRing != nullptr) {
        float* storage = firstRing->enterStorage();
        const int32_t capacity = firstRing->capacity().load();
        if (storage != nullptr && capacity > 0) {
            const int32_t stride = ringStride(firstRing);
            int32_t position = firstRing->writePos().load();
            for (int32_t i = 0; i < kPeakSpan; ++i) {
                position -= stride;
                while (position < 0) position += capacity;
                peak = std::max(peak, std::fabs(storage[position % capacity]) * stride);
            }
        }
        firstRing->leaveStorage();
    }
    const double value = peak / 32768.0;
    char text[160];
    std::snprintf(text, sizeof text, ", \"value\": \"%f\", \"value_db\": \"%f\", \"type\": \"wave\"", value,
                  8.685889 * std::log(std::max(value, 0.000001)));
    jsonAppend(reply, text);
}

}  // namespace velorin
