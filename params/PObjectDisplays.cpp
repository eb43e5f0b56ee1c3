#include "params/PObjectDisplays.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/RfSpectrumMask.h"
#include "fm/RdsGenerator.h"
#include "model/ParameterKinds.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "params/GraphDrawing.h"
#include "params/GuiStream.h"
#include "params/ValueScale.h"

namespace velorin {

namespace {

int readSizes(const uint16_t* words, int wordCount, ClientInputResult* result, int maxWidth, int maxHeight)
{
    if (wordCount > 2 && result != nullptr && result->canvases != nullptr)
        return result->canvases->readClientSizes(words, maxWidth, maxHeight);
    return 1;
}

}  // namespace

// ---- PRds ----

PRds::PRds(ParameterOwner* owner, uint64_t viewMask, int32_t id, RdsGenerator* rds, int32_t displayMode)
    : Parameter(owner, viewMask, id, TYPE_RDS, "")
    , generator(rds)
    , mode(displayMode)
{}

void PRds::pollSource()
{
    if (generator == nullptr) return;
    const char* text = nullptr;
    int32_t length = 0;
    bool ps = false;
    bool radioText = false;
    bool clock = false;
    generator->getCurrentPs(&text, &length, &ps);
    generator->getCurrentRadioText(&text, &length, &radioText);
    generator->getLatestClockTime(&text, &length, &clock);
    const int32_t status = generator->statusWord();
    const bool statusChanged = status != lastStatus;
    lastStatus = status;
    if (ps || radioText || statusChanged || clock) markAllChanged(1);
}

void PRds::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    if (takeViewFlag(valueChanged, view) == 0 && stream.fullRefresh == 0) return;
    using Getter = void (RdsGenerator::*)(const char**, int32_t*, bool*);
    static constexpr Getter kTexts[] = {&RdsGenerator::getCurrentPs, &RdsGenerator::getCurrentRadioText,
                                        &RdsGenerator::getLatestClockTime};
    char* scratch = ownerParSet != nullptr ? ownerParSet->viewText(view) : nullptr;
    for (Getter getter : kTexts) {
        const char* text = nullptr;
        int32_t length = 0;
        if (generator != nullptr) (generator->*getter)(&text, &length, nullptr);
        const size_t cut = text == nullptr || length <= 0
                               ? 0
                               : std::min(static_cast<size_t>(length), GuiStream::kMaxTextLength);
        if (scratch != nullptr && cut > 0) {
            std::memcpy(scratch, text, cut);
            scratch[cut] = '\0';
            text = scratch;
        }
        stream.writeText(cut > 0 ? text : "", cut);
    }
}

// ---- PRf ----

PRf::PRf(ParameterOwner* owner, uint64_t viewMask, int32_t id, RfSpectrumMask* shown)
    : Parameter(owner, viewMask, id, TYPE_RF, "")
    , source(shown)
{
    viewCounters[0] = -1;
}

float PRf::sourceEntry(bool held, int i) const
{
    if (source == nullptr || i < 1 || i > RfSpectrumMask::kDisplayPoints) return 0.0f;
    return held ? source->displayMaxima()[i - 1] : source->displayValues()[i - 1];
}

void PRf::pollView(int view)
{
    if (source == nullptr || view < 0 || view >= kViewCount) return;
    const int32_t counter = source->frameCount();
    if (counter == viewCounters[view]) return;
    viewCounters[view] = counter;
    float* peak = peaks[view];
    for (int i = 1; i < kEntries; ++i) peak[i] = std::max(peak[i], sourceEntry(false, i));
    markChanged(view, 1);
}

int PRf::handleClientCommand(const uint16_t* words, int wordCount, int, ClientInputResult* result)
{
    int position = 1;
    if (wordCount > 2) {
        position = readSizes(words, wordCount, result, kMaxWidth, kMaxHeight);
    } else if (wordCount < 2) {
        return 0;
    }
    if (position >= wordCount || words[position] != 1) return 0;
    if (source != nullptr) {
        source->clearDisplay();
    }
    for (int32_t& counter : viewCounters) counter -= 2;
    return 0;
}

double PRf::maskDb(double khz)
{
    const double f = std::fabs(khz);
    if (f <= 74.0) return 0.0;
    if (f <= 107.5) return (f - 74.0) * 15.0 / 33.5;
    if (f <= 124.0) return (f - 107.5) * 15.0 / 16.5 + 15.0;
    return (std::min(f, 152.5) - 124.0) * 10.0 / 28.5 + 30.0;
}

uint16_t PRf::maskRow(int x, int width, int height)
{
    const double f = static_cast<double>(x) * kMaskSpanKhz / width - kMaskSpanKhz / 2.0;
    return static_cast<uint16_t>(std::floor(maskDb(f) * height / 50.0 + 0.5));
}

uint16_t PRf::amplitudeRow(float amplitude, int height)
{
    const float a = amplitude > 0.0001f ? amplitude : 0.0001f;
    float r = -20.0f * std::log10(a) * static_cast<float>(height) / 50.0f;
    r = clampRow(r, height);
    return static_cast<uint16_t>(std::floor(r + 0.5f));
}

void PRf::writeGuiStatic(GuiStream& stream)
{
    stream.writeWord(kMaskSpanKhz);
    stream.writeWord(2);
    stream.writeWord(127);
    stream.writeWord(128);
}

void PRf::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    if (!graphShownInView(*this, view)) return;
    const bool changed = takeViewFlag(valueChanged, view) != 0;
    writeCanvases(stream, changed, kMaxWidth, [&](const CanvasSet::Canvas& canvas, int32_t width) {
        if (canvas.flag != 0) {
            for (int x = 0; x <= width; ++x) stream.writeWord(maskRow(x, width, canvas.height));
        } else {
            stream.writeWord(0);
        }
        for (int e = 1; e <= kTraceEntries; ++e)
            stream.writeWord(amplitudeRow(sourceEntry(true, e), canvas.height));
        float* peak = peaks[view];
        for (int e = 1; e <= kTraceEntries; ++e) {
            stream.writeWord(amplitudeRow(peak[e], canvas.height));
            peak[e] = 0.0f;
        }
    });
}

// ---- PSpectrum ----

PSpectrum::PSpectrum(ParameterOwner* owner, uint64_t viewMask, int32_t id, SpectrumHistoryRing* history,
                     int32_t shownHalf)
    : Parameter(owner, viewMask, id, TYPE_SPECTRUM, "")
    , ring(history)
    , half(shownHalf)
{}

int PSpectrum::handleClientCommand(const uint16_t* words, int wordCount, int, ClientInputResult* result)
{
    readSizes(words, wordCount, result, kMaxWidth, kMaxHeight);
    return 0;
}

void PSpectrum::pollView(int view)
{
    if (ring == nullptr || view < 0 || view >= kViewCount) return;
    const int32_t previous = ring->previous();
    if (previous == viewFrames[view]) return;
    viewFrames[view] = previous;
    markChanged(view, 1);
}

namespace {

// One frame's bins from the highest down, as running sums, so that a row's
// share of the bins costs a few look-ups.
struct FrameRows {
    int32_t bins = 0;
    float sums[SpectrumHistoryRing::kMaxLastBin + 2];  // sums[n]: bins B .. B - n + 1

    explicit FrameRows(const float* frame)
    {
        bins = std::clamp(static_cast<int32_t>(frame[kMagnitudeFrameCount]), 0,
                          SpectrumHistoryRing::kMaxLastBin);
        sums[0] = 0.0f;
        for (int32_t i = 0; i <= bins; ++i) sums[i + 1] = sums[i] + frame[bins - i];
    }
    float bin(int32_t i) const { return i >= 0 && i <= bins ? sums[i + 1] - sums[i] : 0.0f; }

    // Row k of h: the bins lo = k B / h .. hi = (k + 1) B / h from the top,
    // whole bins in full and the two ends by their fractions.
    float rowSum(int32_t k, int32_t h) const
    {
        const float step = static_cast<float>(bins) / static_cast<float>(h);
        const float lo = static_cast<float>(k) * step;
        const float hi = static_cast<float>(k + 1) * step;
        const int32_t loFloor = static_cast<int32_t>(lo);
        const int32_t loCeil = loFloor + (lo > static_cast<float>(loFloor) ? 1 : 0);
        const int32_t hiFloor = static_cast<int32_t>(hi);
        const int32_t hiCeil = hiFloor + (hi > static_cast<float>(hiFloor) ? 1 : 0);
        float sum = bin(loFloor) * (static_cast<float>(loCeil) - lo) +
                    bin(hiCeil) * (hi - static_cast<float>(hiFloor));
        const int32_t last = std::min(hiFloor, bins);
        if (last >= loCeil) sum += sums[last + 1] - sums[loCeil];
        return sum;
    }

    // The bytes of rows 0 .. h - 1: min(floor(fourth root(S / K) x 1024),
    // 1023) / 4, four at a time (scratch and out hold h + 3 entries).
    void bytes(int32_t h, float inverseLargest, float* scratch, uint8_t* out) const
    {
        int32_t k = 0;
        for (; k < h; ++k) scratch[k] = std::max(rowSum(k, h), 0.0f) * inverseLargest;
        for (int j = 0; j < 3; ++j) scratch[h + j] = 0.0f;
        const __m128 scale = _mm_set1_ps(1024.0f);
        const __m128 top = _mm_set1_ps(1023.0f);
        alignas(16) int32_t levels[4];
        for (k = 0; k < h; k += 4) {
            const __m128 root = _mm_sqrt_ps(_mm_sqrt_ps(_mm_loadu_ps(scratch + k)));
            _mm_store_si128(reinterpret_cast<__m128i*>(levels),
                            _mm_srli_epi32(_mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(root, scale), top)), 2));
            for (int j = 0; j < 4; ++j) out[k + j] = static_cast<uint8_t>(levels[j]);
        }
    }
};

}  // namespace

uint8_t PSpectrum::rowByte(const float* frame, int32_t k, int32_t h, float largest)
{
    float scratch[kMaxHeight + 4];
    uint8_t rows[kMaxHeight + 4];
    const int32_t height = std::clamp(h, 1, static_cast<int32_t>(kMaxHeight));
    FrameRows(frame).bytes(height, 1.0f / largest, scratch, rows);
    return rows[std::clamp(k, 0, height - 1)];
}

void PSpectrum::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    if (!graphShownInView(*this, view)) return;
    const bool changed = takeViewFlag(valueChanged, view) != 0;
    writeCanvases(stream, changed, kMaxWidth, [&](const CanvasSet::Canvas& canvas, int32_t n) {
        const int32_t h = canvas.height;
        if (half < 0 || ring == nullptr || h < 1) return;
        const int32_t shownHalf = half > 0 ? 1 : 0;
        const int32_t plane = 2 * shownHalf;
        const int32_t p = viewFrames[view];
        float largest = 512.0f;
        for (int32_t f = p - n - 1; f <= p - 1; ++f)
            largest = std::max(largest, ring->maxima[shownHalf][f & SpectrumHistoryRing::kIndexMask]);
        const float inverse = 1.0f / largest;
        const int32_t height = std::min(h, static_cast<int32_t>(kMaxHeight));
        float scratch[kMaxHeight + 4];
        uint8_t bytes[kMaxHeight + 4];
        for (int32_t f = p - n - 1; f <= p - 2; ++f) {
            FrameRows(ring->frame(plane, f)).bytes(height, inverse, scratch, bytes);
            bytes[height] = bytes[height - 1];  // an odd height repeats its last row
            stream.writeWord(static_cast<uint16_t>(h - 1));
            for (int32_t k = 0; k < height; k += 2)
                stream.writeWord(static_cast<uint16_t>(bytes[k] | (bytes[k + 1] << 8)));
        }
    });
}

}  // namespace velorin
