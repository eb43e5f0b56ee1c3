#include "params/PObjectDisplays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/ParameterKinds.h"
#include "params/GuiStream.h"
#include "params/ValueScale.h"

namespace velorin {

PRds::PRds(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* shown, int32_t builderIndex)
    : Parameter(owner, viewMask, id, TYPE_RDS, "")
    , object(shown)
    , index(builderIndex)
{
}

PRf::PRf(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* shown, int32_t)
    : Parameter(owner, viewMask, id, TYPE_RF, "")
    , object(shown)
{
    for (auto& group : buffers) {
        for (uint8_t*& buffer : group)
            buffer = static_cast<uint8_t*>(calloc(kBufferBytes, 1));
    }
}

PRf::~PRf()
{
    for (auto& group : buffers) {
        for (uint8_t*& buffer : group) {
            free(buffer);
            buffer = nullptr;
        }
    }
}

PSpectrum::PSpectrum(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* shown, int32_t builderValue)
    : Parameter(owner, viewMask, id, TYPE_SPECTRUM, "")
    , object(shown)
    , value(builderValue)
{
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
    if (enabled == 0 || active == 0 || available == 0 || (followsBypass != 0 && bypassState != 0)) return;
    if (view < 0 || view >= kViewCount || shownInView[view] == 0) return;
    const bool changed = takeViewFlag(valueChanged, view) != 0;
    if (stream.canvases == nullptr) return;
    const int count = std::min(stream.canvases->count, CanvasSet::kStored);
    for (int i = 0; i < count; ++i) {
        const CanvasSet::Canvas& canvas = stream.canvases->canvases[i];
        stream.writeWord(static_cast<uint16_t>(canvas.index));
        if (canvas.width < 1 || (!changed && canvas.flag == 0)) {
            stream.writeWord(0);
            continue;
        }
        stream.writeWord(static_cast<uint16_t>(canvas.width));
        stream.writeWord(static_cast<uint16_t>(canvas.height));
        if (canvas.flag != 0) {
            for (int x = 0; x <= canvas.width; ++x) stream.writeWord(maskRow(x, canvas.width, canvas.height));
        } else {
            stream.writeWord(0);
        }
        // Without its source the display sends empty traces: every entry on
        // the bottom row.
        const uint16_t bottom = static_cast<uint16_t>(canvas.height > 0 ? canvas.height - 1 : 0);
        for (int n = 0; n < 2 * kTraceEntries; ++n) stream.writeWord(bottom);
    }
}

}  // namespace velorin
