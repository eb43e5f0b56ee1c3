#include "dsp/Stft4096.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kPi = 3.1415927f;

// Nearest bin of a band edge, kept within -1 .. N/2 + 1 so that no clear
// reaches outside the frame's N + 2 spectrum floats. A band edge that is not
// a number (no usable rate) counts as below every bin.
int32_t bandEdgeBin(float hz, float rate, int32_t n)
{
    const float k = std::floor(hz * static_cast<float>(n) / rate + 0.5f);
    const int32_t top = n / 2 + 1;
    if (!(k >= -1.0f)) return -1;
    if (k >= static_cast<float>(top)) return top;
    return static_cast<int32_t>(k);
}

// sqrt((1 - cos x) / 2) at x = (2i + 1) pi / N, built once for the process.
const float* sharedSineWindow()
{
    static const struct Table {
        float values[Stft4096::kFrameSize];
        Table()
        {
            for (int32_t i = 0; i < Stft4096::kFrameSize; ++i) {
                const float x = static_cast<float>(2 * i + 1) * kPi /
                                static_cast<float>(Stft4096::kFrameSize);
                values[i] = std::sqrt((1.0f - std::cos(x)) * 0.5f);
            }
        }
    } table;
    return table.values;
}

}  // namespace

Stft4096::Stft4096(const FftWorkMemory& memory) : sineWindow(sharedSineWindow())
{
    attachWorkMemory(memory);
}

AlignedPtr<Stft4096> Stft4096::create(const FftWorkMemory& memory)
{
    return makeAlignedZeroed<Stft4096>(memory);
}

Stft4096::~Stft4096() = default;

bool Stft4096::prepare(const BlockSpec&)
{
    return true;
}

void Stft4096::process(const BlockContext& context) noexcept
{
    if (!context.block) return;
    const int32_t n = context.length > 0 ? context.length : context.info ? context.info->frameLength : 0;
    SampleFftFilter::processRun(*this, context.block, n);
}

namespace SampleFftFilter {

void finishHop(Stft4096& f)
{
    f.hopPosition = 0;
    f.halfIndex = 1 - f.halfIndex;
    const int32_t h = f.hopSize;
    const int32_t n = f.frameSize;
    const float* older = f.inputHalves[f.halfIndex];
    const float* newer = f.inputHalves[1 - f.halfIndex];
    float* frame = f.frames[f.halfIndex];
    const float* previous = f.frames[1 - f.halfIndex];
    const float* w = f.sineWindow;

    for (int32_t i = 0; i < h; ++i) {
        frame[i] = older[i] * w[i];
        frame[h + i] = newer[i] * w[h + i];
    }

    // The spectrum out of place (the transform the in-place call ran
    // through its own staging area), the bins outside the band cleared, the
    // inverse's 1 / N on the values kept (a cleared 0 stays 0), and the
    // scaled inverse out of place back into the frame.
    const FkFftSpec32* spec = fftSpec(f.frameOrder);
    float* x = f.spectrum;
    fkFftFwdRToCCS32(frame, x, spec, f.fftWorkBuffer());

    const int32_t kHigh = bandEdgeBin(f.upperHz_, f.filterRate_, n);
    const int32_t highStart = 2 * kHigh + 2;
    if (highStart <= n)
        for (int32_t i = highStart < 0 ? 0 : highStart; i <= n; ++i) x[i] = 0.0f;
    const int32_t kLow = bandEdgeBin(f.lowerHz_, f.filterRate_, n);
    for (int32_t i = 0; i < 2 * kLow; ++i) x[i] = 0.0f;

    const float scale = fkFftInvScale32(spec);
    const int32_t keptEnd = highStart <= n ? std::max(highStart, 0) : n + 2;
    for (int32_t i = std::max(2 * kLow, 0); i < keptEnd; ++i) x[i] *= scale;
    if (highStart <= n) x[n + 1] *= scale;  // the top bin's imaginary part, never cleared
    fkFftInvScaledCCSToR32(x, frame, n, spec, f.fftWorkBuffer());

    for (int32_t i = 0; i < h; ++i) f.outputHop[i] = w[i] * frame[i] + w[h + i] * previous[h + i];
}

void processRun(Stft4096& f, float* x, int32_t count)
{
    int32_t i = 0;
    while (i < count) {
        const int32_t pos = f.hopPosition;
        const int32_t run = std::min(count - i, f.hopSize - pos);
        const size_t bytes = static_cast<size_t>(run) * sizeof(float);
        std::memcpy(f.inputHalves[f.halfIndex] + pos, x + i, bytes);
        std::memcpy(x + i, f.outputHop + pos, bytes);
        i += run;
        f.hopPosition = pos + run;
        if (f.hopPosition >= f.hopSize) finishHop(f);
    }
}

}  // namespace SampleFftFilter

}  // namespace velorin
