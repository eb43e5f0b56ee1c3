#include "params/PGraphDisplays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dsp/DisplayRing.h"
#include "dsp/GraphWorkspace.h"
#include "dynamics/MultibandDynamics.h"
#include "model/Model.h"
#include "model/ParameterKinds.h"
#include "model/SettingsTextReport.h"
#include "params/GraphDrawing.h"
#include "params/GuiStream.h"
#include "params/ValueScale.h"

namespace velorin {

namespace {

int32_t ringPosition(const DisplayRing& ring, int view)
{
    const int v = view < 0 ? 0 : (view >= kDisplayViews ? kDisplayViews - 1 : view);
    return ring.readEnd(v, 0).load(std::memory_order_relaxed);
}

float viewDelay(const Parameter& p, int view)
{
    if (p.model == nullptr || view < 0 || view >= kViewCount) return 0.0f;
    return p.model->viewTimes[view];
}

// Reads the canvas sizes of a graph command when more than one number came;
// the position of the next number.
int readCanvasSizes(const uint16_t* words, int wordCount, ClientInputResult* result, int maxWidth,
                    int maxHeight)
{
    if (wordCount > 2 && result != nullptr && result->canvases != nullptr)
        return result->canvases->readClientSizes(words, maxWidth, maxHeight);
    return 1;
}

}  // namespace

// ---- SpectrumSources ----

bool SpectrumSources::poll(int view, bool bothNeeded)
{
    if (bothNeeded && (rings[0] == nullptr || rings[1] == nullptr)) return false;
    const uint8_t before = changed[0];
    const int v = view < 0 ? 0 : view;
    if (v >= kViewCount) return false;
    for (int s = 0; s < 2; ++s) {
        const DisplayRing* ring = rings[s];
        if (ring == nullptr) continue;
        const int32_t position = ringPosition(*ring, v);
        const int32_t size = std::max(ring->capacity().load(std::memory_order_relaxed), 1);
        int32_t advance = position - seen[s][v];
        while (advance < 0) advance += size;
        if (advance > kAdvance) {
            seen[s][v] = position;
            markViewFlags(changed, view);
        }
    }
    return before == 0 && changed[0] != 0;
}

bool SpectrumSources::take(int view, bool bothNeeded)
{
    if (view < 0 || view >= kViewCount) return false;
    const bool was = takeViewFlag(changed, view) != 0;
    if (!was || (bothNeeded && (rings[0] == nullptr || rings[1] == nullptr))) return was;
    for (int s = 0; s < 2; ++s) {
        if (rings[s] != nullptr) seen[s][view] = ringPosition(*rings[s], view);
    }
    return was;
}

void SpectrumSources::writeBlocks(GuiStream& stream, float offsetDb, float delaySeconds)
{
    GraphWorkspace& workspace = workspaceOf(stream);
    for (DisplayRing* ring : rings) {
        if (ring == nullptr) {
            stream.writeWord(0);
            continue;
        }
        uint16_t words[GraphWorkspace::kThirdOctaveBands];
        workspace.thirdOctaveWords(*ring, stream.view, delaySeconds, offsetDb, words);
        stream.writeWord(GraphWorkspace::kThirdOctaveBands);
        for (uint16_t w : words) stream.writeWord(w);
    }
}

// ---- PMbBands ----

PMbBands::PMbBands(ParameterOwner* owner, uint64_t viewMask, int32_t id,
                   const MultibandSettings* settingsRecord, MultibandDynamics* running, DisplayRing* sourceA,
                   DisplayRing* sourceB, const int64_t* colour)
    : Parameter(owner, viewMask, id, TYPE_MBBANDS, "")
    , settings(settingsRecord != nullptr ? settingsRecord
                                         : (running != nullptr ? running->settingsBlock() : nullptr))
    , container(running)
    , titleColour(colour)
{
    spectrum.rings[0] = sourceA;
    spectrum.rings[1] = sourceB;
}

int PMbBands::handleClientCommand(const uint16_t* words, int wordCount, int, ClientInputResult* result)
{
    readCanvasSizes(words, wordCount, result, kMaxWidth, kMaxHeight);
    return 0;
}

bool PMbBands::hasListChange(int view) const
{
    return view >= 0 && view < kViewCount && spectrum.changed[view] != 0;
}

void PMbBands::pollView(int view)
{
    bool changed = container != nullptr && container->takeCurveChange();
    if (settings != nullptr) {
        const int32_t count = std::clamp<int32_t>(settings->bandCount, 0, 9);
        if (count != bandCountCopy) {
            bandCountCopy = count;
            changed = true;
        }
        for (int32_t b = 0; b < count; ++b) {
            if (settings->monitor[b] != monitorCopy[b]) {
                monitorCopy[b] = settings->monitor[b];
                changed = true;
            }
        }
    }
    if (changed) markAllChanged(1);
    if (spectrum.poll(view, true) && model != nullptr) model->queueDirtyParameter(this);
}

bool PMbBands::lightBackground(int64_t rgb)
{
    auto linear = [](int64_t byte) {
        const double c = static_cast<double>(byte & 0xFF) / 255.0;
        if ((byte & 0xFF) <= 10) return c / 12.92;
        return std::pow((c + 0.055) * 0.94786733, 2.4);
    };
    const double luminance = 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
    return luminance > 0.179;
}

uint32_t PMbBands::bandColour(int32_t band) const
{
    const bool light = lightBackground(titleColour != nullptr ? *titleColour : 0x1F3A5F);
    const int32_t count = bandCountCopy < 0 ? 0 : bandCountCopy;
    bool anyMonitored = false;
    for (int32_t b = 0; b < count; ++b) anyMonitored = anyMonitored || monitorCopy[b] != 0;
    if (band >= 0 && band < count && monitorCopy[band] != 0) return light ? 0x000000u : 0xFFFFFFu;
    static constexpr uint32_t kPlain[2][3] = {{0x00FFFF, 0xFF00FF, 0xFFFF00}, {0xFF0000, 0x00FF00, 0x0000FF}};
    static constexpr uint32_t kFaded[2][3] = {{0x006060, 0x600060, 0x606000}, {0xFF9F9F, 0x9FFF9F, 0x9F9FFF}};
    const int32_t k = ((band % 3) + 3) % 3;
    return anyMonitored ? kFaded[light ? 1 : 0][k] : kPlain[light ? 1 : 0][k];
}

void PMbBands::writeBand(GuiStream& stream, const float* gains, const float* second, int32_t width,
                         int32_t height)
{
    GraphWorkspace& workspace = workspaceOf(stream);
    const int32_t n = container->curveSize();
    const int32_t half = n / 2;
    const float rate = container->runningRate();
    const float drive = settings != nullptr ? settings->drive : 1.0f;
    const float scale = drive < 0.0001f ? 10000.0f : 1.0f / drive;
    const float rowScale = static_cast<float>(height) * -0.18095602f;
    drawTrace(half, width, workspace.columns, [&](int32_t i) {
        float g = gains[i] * (second != nullptr ? second[i] : 1.0f) * scale;
        g = g > 1e-7f ? g : 1e-7f;
        const float f = static_cast<float>(i) * rate / static_cast<float>(std::max(n, 1));
        return GraphPoint{logFrequencyColumn(f, width), clampRow(std::log(g) * rowScale, height)};
    });
    for (int32_t c = 0; c < width; ++c) stream.writeWord(workspace.columns[c]);
}

void PMbBands::writeGuiUpdate(GuiStream& stream)
{
    if (container == nullptr || !(container->runningRate() > 0.0f)) return;
    const int view = stream.view;
    if (!graphShownInView(*this, view)) return;
    const int32_t passes = flatAmount != nullptr && *flatAmount > 0.0f ? 2 : 1;
    const int32_t bands = bandCountCopy < 0 ? 0 : bandCountCopy;
    stream.writeWord(static_cast<uint16_t>(passes));
    stream.writeWord(static_cast<uint16_t>(bands));
    const uint16_t flag = takeListChange(view) ? 1 : stream.fullRefresh;
    stream.writeWord(flag);
    if (flag != 0) spectrum.writeBlocks(stream, -84.0f, viewDelay(*this, view));
    const bool changed = takeViewFlag(valueChanged, view) != 0;
    const bool drawable = container->firstCurveSet() != nullptr && container->curveSize() >= 2 &&
                          container->curveSize() <= (1 << MultibandDynamics::kMaxFftOrder);
    writeCanvases(
        stream, changed, GraphWorkspace::kMaxColumns, [&](const CanvasSet::Canvas& canvas, int32_t width) {
            if (!drawable) return;
            for (int32_t pass = 0; pass < passes; ++pass) {
                for (int32_t b = 0; b < bands; ++b) {
                    const uint32_t colour = bandColour(b);
                    stream.writeWord(static_cast<uint16_t>(colour >> 16));
                    stream.writeWord(static_cast<uint16_t>(colour & 0xFFFF));
                    const float* first = container->firstCurveSet() + b * MultibandDynamics::kMaxBins;
                    const float* second = pass == 1 && container->secondCurveSet() != nullptr
                                              ? container->secondCurveSet() + b * MultibandDynamics::kMaxBins
                                              : nullptr;
                    writeBand(stream, first, second, width, canvas.height);
                }
            }
        });
}

// ---- PMpx ----

PMpx::PMpx(ParameterOwner* owner, uint64_t viewMask, int32_t id, DisplayRing* ring, int32_t maxHz, uint8_t b)
    : PWave(owner, viewMask, id, TYPE_MPX, ring, kWindowValue, nullptr, nullptr, 1, b, 0, "", nullptr,
            nullptr)
    , maxFrequency(maxHz)
{
    setEditable(false);
    for (float& interval : lastInterval) interval = kWindowValue;
}

int PMpx::handleClientCommand(const uint16_t* words, int wordCount, int, ClientInputResult* result)
{
    readCanvasSizes(words, wordCount, result, kMaxCanvasWidth, kMaxCanvasHeight);
    return 0;
}

void PMpx::drawSpectrum(GuiStream& stream, int32_t width, int32_t height)
{
    GraphBuffer& graph = sharedGraphBuffer();
    GraphWorkspace& workspace = workspaceOf(stream);
    if (graph.records.size() < static_cast<size_t>(width)) graph.records.resize(static_cast<size_t>(width));
    for (int32_t c = 0; c < width; ++c) graph.records[static_cast<size_t>(c)].clear();
    const float value = currentValue();
    const float rate = firstRing != nullptr ? firstRing->rate().load(std::memory_order_relaxed) : 0.0f;
    const int32_t n = value < 0.0f ? static_cast<int32_t>(-value)
                                   : (firstRing != nullptr ? static_cast<int32_t>(value * rate) : 0);
    const int32_t order = n > 0 ? static_cast<int32_t>(std::lround(std::log2(static_cast<double>(n)))) : 0;
    if (firstRing == nullptr || n <= 0 || (1 << order) != n || !workspace.ok() || !graph.reserve(n, false))
        return;
    copyRingSamples(*firstRing, stream.view, traceIndex, graph.samples, n, viewDelay(*this, stream.view));
    workspace.transform(graph.samples, order);
    const int32_t stride = firstRing->oversampling() > 0 ? firstRing->oversampling() : 1;
    double f = 0.0;
    if (rate / static_cast<float>(stride) >= 1.0f)
        f = std::min(0.5, static_cast<double>(maxFrequency) * stride / rate);
    else
        f = std::min(static_cast<double>(maxFrequency), 0.5);
    const int32_t m = static_cast<int32_t>(std::lround(n * f));
    if (m <= 0) return;
    const float* spectrum = graph.samples;
    float magnitudes[3] = {0.0f, 0.0f, 0.0f};
    const float step = static_cast<float>(width - 1) / static_cast<float>(m);
    const float fheight = static_cast<float>(height);
    float x = 0.0f;
    for (int32_t k = 0; k < m; ++k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        const float p = re * re + im * im;
        magnitudes[0] = magnitudes[1];
        magnitudes[1] = magnitudes[2];
        magnitudes[2] = p > 7.3786985e19f ? 0.0f : std::sqrt(p) * 0.5f;
        const float s = (magnitudes[0] + magnitudes[1] + magnitudes[2]) * 9.090909e-9f + 1e-35f;
        const float level = std::log(s) * 0.09650988f;
        float y = level <= 0.0f ? std::min(-level, 2.0f) * fheight : 0.0f;
        y = std::min(y, fheight - 1.1f);
        const int32_t c = std::clamp(static_cast<int32_t>(x), 0, width - 1);
        const int32_t r = static_cast<int32_t>(y);
        const int32_t cell = (static_cast<int32_t>((x - static_cast<float>(c)) * 8.0f) & 7) +
                             8 * (static_cast<int32_t>((y - static_cast<float>(r)) * 8.0f) & 7);
        ColumnRecord& column = graph.records[static_cast<size_t>(c)];
        for (int lane = 0; lane < 4; ++lane) {
            const int32_t row = lane < 2 ? r : r + 1;
            const int32_t l = workspace.dots[cell][lane];
            column.minima[l] = std::min(column.minima[l], row);
            column.maxima[l] = std::max(column.maxima[l], row);
        }
        x += step;
    }
}

void PMpx::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    if (!graphShownInView(*this, view)) return;
    const bool changed = takeViewFlag(valueChanged, view) != 0;
    writeCanvases(stream, changed, kMaxCanvasWidth, [&](const CanvasSet::Canvas& canvas, int32_t width) {
        drawSpectrum(stream, width, canvas.height);
        const GraphBuffer& graph = sharedGraphBuffer();
        for (int32_t c = 0; c < width; ++c) {
            uint16_t words[6];
            columnTraceWords(graph.records[static_cast<size_t>(c)], words);
            for (uint16_t w : words) stream.writeWord(w);
        }
    });
}

// ---- PPreclip ----

void PPreclip::pollSource()
{
    if (newData == nullptr || *newData == 0) return;
    *newData = 0;
    markAllChanged(1);
}

// ---- PPeq ----

PPeq::PPeq(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t unipolarCurve,
           ParametricEq* boundRecord, DisplayRing* sourceA, DisplayRing* sourceB, const char* key,
           const LabelRecord* section, const LabelRecord* label, const char* caption)
    : PCurveBase(owner, viewMask, id, TYPE_PEQ, caption, key, section, label)
    , unipolar(unipolarCurve)
    , bound(boundRecord)
{
    spectrum.rings[0] = sourceA;
    spectrum.rings[1] = sourceB;
}

void PPeq::writeGuiStatic(GuiStream& stream)
{
    const ParametricEq* curve = currentValue();
    stream.writeWord(static_cast<uint16_t>(curve != nullptr ? curvePointCount(*curve) : kPeqPoints));
    stream.writeWord(
        static_cast<uint16_t>(unipolar * 2 + (curve != nullptr && curve->carriedFlag() != 0 ? 1 : 0)));
}

bool PPeq::hasListChange(int view) const
{
    return view >= 0 && view < kViewCount && spectrum.changed[view] != 0;
}

void PPeq::pollView(int view)
{
    if (spectrum.poll(view, false) && model != nullptr) model->queueDirtyParameter(this);
}

void PPeq::drawCanvas(GuiStream& stream, int32_t width, int32_t height)
{
    GraphWorkspace& workspace = workspaceOf(stream);
    const ParametricEq* curve = currentValue();
    const float range = curve != nullptr && curve->carriedValue() != 0
                            ? static_cast<float>(curve->carriedValue())
                            : 9.0f;
    const float half = unipolar != 0 ? 1.0f : 0.5f;
    const float fheight = static_cast<float>(height);
    auto row = [&](float v) { return clampRow((1.0f - v / range) * half * fheight, height); };
    const int32_t points = curve != nullptr ? curvePointCount(*curve) : 0;
    const int32_t n = points - 1;
    drawTrace(n, width, workspace.columns, [&](int32_t i) {
        const float x = n > 0 ? static_cast<float>(i) * static_cast<float>(width) / static_cast<float>(n)
                              : 0.0f;
        return GraphPoint{clampRow(x, width), row(curve != nullptr && i >= 0 ? curve->curve()[i] : 0.0f)};
    });
    for (int32_t c = 0; c < width; ++c) stream.writeWord(workspace.columns[c]);
    const int32_t m = std::min(responseCount, kResponseCapacity) - 1;
    const float nyquist = sampleRate / 2.0f;
    drawTrace(m, width, workspace.columns, [&](int32_t j) {
        const float f = std::max(10.0f, static_cast<float>(j) * nyquist / static_cast<float>(std::max(m, 1)));
        return GraphPoint{logFrequencyColumn(f, width), row(response[j < 0 ? 0 : j])};
    });
    for (int32_t c = 0; c < width; ++c) stream.writeWord(workspace.columns[c]);
}

void PPeq::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    if (!graphShownInView(*this, view)) return;
    const ParametricEq* curve = currentValue();
    const int32_t range = curve != nullptr ? curve->carriedValue() : 9;
    stream.writeWord(static_cast<uint16_t>(range));
    const uint16_t flag = takeListChange(view) ? 1 : stream.fullRefresh;
    stream.writeWord(flag);
    if (flag != 0)
        spectrum.writeBlocks(stream, 4.0f * static_cast<float>(range) - 108.0f, viewDelay(*this, view));
    const bool changed = takeViewFlag(valueChanged, view) != 0 || stream.fullRefresh != 0;
    writeCanvases(
        stream, changed, GraphWorkspace::kMaxColumns,
        [&](const CanvasSet::Canvas& canvas, int32_t width) { drawCanvas(stream, width, canvas.height); });
}

int PPeq::handleClientCommand(const uint16_t* words, int wordCount, int view, ClientInputResult* result)
{
    const int position = readCanvasSizes(words, wordCount, result, PWave::kMaxCanvasWidth,
                                         PWave::kMaxCanvasHeight);
    if (position >= wordCount) return 0;
    ParametricEq* current = currentValue_.get();
    switch (words[position]) {
    case 1: {
        if (current == nullptr) return 0;
        const int32_t count = curvePointCount(*current);
        const bool before = displayState();
        bool changed = false;
        for (int k = position + 1; k + 1 < wordCount; k += 2) {
            const int32_t index = words[k];
            const float value = (static_cast<float>(words[k + 1]) - 32768.0f) / 512.0f;
            if (index < 0 || index >= count || value == current->curve()[index]) continue;
            current->editCurvePoint(index, value);
            changed = true;
        }
        if (!changed) return 0;
        markValueChanged(before);
        if (ownerParSet != nullptr) ownerParSet->markUpdatePending();
        (void)view;
        return 1;
    }
    case 2:
    case 3: {
        if (!changeable || saveMode == 0) return 0;
        const bool back = words[position] == 2;
        const bool changed = setValue(back ? storedValue() : defaultValue());
        lastChangeKind = back ? ValueCopy::Stored : ValueCopy::DefaultOnly;
        return changed ? 1 : 0;
    }
    default: return 0;
    }
}

void PPeq::updateResponse(int mode, bool force)
{
    const bool pending = responsePending != 0 || force;
    responsePending = pending ? 1 : 0;
    const uint8_t reason = valueChanged[kSummaryIndex];
    valueChanged[kSummaryIndex] = 0;
    const bool rateChanged = sampleRate != lastSampleRate;
    lastSampleRate = sampleRate;
    responseCount = kResponseFftSize / 2;
    ParametricEq* current = currentValue_.get();
    if (current != nullptr && (pending || reason != 0 || rateChanged)) {
        const bool changed = current->computeCurveFloored(kResponseFftSize, response, unipolar != 0,
                                                          kResponseSlot, false, sampleRate);
        if (changed || pending || reason != 0) {
            markViewFlags(valueChanged, -1);
            valueChanged[kSummaryIndex] |= static_cast<uint8_t>(pending ? 1 : 0);
            if (model != nullptr) model->queueDirtyParameter(this);
            lastChangeKind = kChangeKindValueSet;
        }
    }
    responsePending = pending && mode != 2 ? 1 : 0;
}

void PPeq::setLowerLimit(float db)
{
    ParametricEq* current = currentValue_.get();
    if (current == nullptr || !current->setLowerLimitDb(db)) return;
    markAllChanged(1);
    if (model != nullptr) model->queueDirtyParameter(this);
}

bool PPeq::setFromSettingsText(int entry, const char* text)
{
    if (text == nullptr || text[0] == '\0') return false;
    const double value = std::strtod(text, nullptr);
    SettingsTextReport* report = SettingsTextReport::active();
    const char* name = settingsKey(entry);
    if (!std::isfinite(value)) {
        std::fprintf(stderr, "Settings: [%s] %s=%s is not a number, value kept\n", settingsSectionName(),
                     name != nullptr ? name : "", text);
        if (report != nullptr) {
            ++report->refused;
            ++report->reported;
        }
        return false;
    }
    const ParametricEq* curve = currentValue();
    const double range = curve != nullptr ? curve->carriedValue() : 9.0;
    const double clamped = value < -range ? -range : (value > range ? range : value);
    char point[48];
    curvePointText(point, sizeof point, static_cast<float>(clamped));
    if (clamped != value) {
        std::fprintf(stderr, "Settings: [%s] %s=%s out of range, stored %s\n", settingsSectionName(),
                     name != nullptr ? name : "", text, point);
        if (report != nullptr) ++report->reported;
    }
    return PCurveBase::setFromSettingsText(entry, point);
}

PPhaseRotator::PPhaseRotator(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* object)
    : Parameter(owner, viewMask, id, TYPE_PHASEROTATOR, "")
    , shown(object)
{}

PGonio::PGonio(ParameterOwner* owner, uint64_t viewMask, int32_t id, DisplayRing* left, DisplayRing* right,
               int32_t displayMode)
    : Parameter(owner, viewMask, id, TYPE_GONIO, "")
    , rings{left, right}
    , mode(displayMode)
{
    std::fill(std::begin(sentPosition_), std::end(sentPosition_), -1);
}

bool PGonio::hasListChange(int view) const
{
    if (view < 0 || view >= kViewCount || rings[0] == nullptr || rings[1] == nullptr) return false;
    return rings[0]->writePos().load(std::memory_order_acquire) != sentPosition_[view];
}

void PGonio::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    float samples[2][kPoints * kSpacing];
    int32_t count = 0;
    int32_t position = -1;
    if (rings[0] != nullptr && rings[1] != nullptr) {
        count = kPoints * kSpacing;
        for (int c = 0; c < 2; ++c) {
            DisplayRing& ring = *rings[c];
            const float* storage = ring.enterStorage();
            const int32_t capacity = ring.capacity().load();
            // Acquire: the samples behind the write position were stored first.
            const int32_t end = ring.writePos().load(std::memory_order_acquire);
            const bool filled = end >= count || ring.wrapCount().load(std::memory_order_relaxed) > 0;
            if (storage == nullptr || capacity < count || !filled) {
                count = 0;
            } else {
                if (c == 0) position = end;
                for (int32_t i = 0; i < count; ++i) {
                    int32_t at = end - count + i;
                    if (at < 0) at += capacity;
                    samples[c][i] = storage[at];
                }
            }
            ring.leaveStorage();
            if (count == 0) break;
        }
    }
    if (view >= 0 && view < kViewCount) sentPosition_[view] = position;
    const int32_t points = count > 0 ? kPoints : 0;
    stream.writeWord(static_cast<uint16_t>(points));
    constexpr float kScale = 1.0f / 32768.0f;
    auto cell = [](float v) {
        const float at = 128.0f + v * 127.0f;
        return static_cast<uint16_t>(std::clamp(at, 0.0f, static_cast<float>(kSize - 1)));
    };
    for (int32_t k = 0; k < points; ++k) {
        const float l = samples[0][k * kSpacing] * kScale;
        const float r = samples[1][k * kSpacing] * kScale;
        stream.writeWord(cell(0.5f * (l - r)));
        stream.writeWord(cell(-0.5f * (l + r)));
    }
}

}  // namespace velorin
