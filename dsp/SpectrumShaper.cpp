#include "dsp/SpectrumShaper.h"

#include <algorithm>
#include <cmath>

#include "core/AssertLog.h"
#include "core/FftSpecs.h"

namespace velorin {

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kSegments = 20;

// Segment boundaries in Hz: 0, the calibration frequencies, 192 kHz.
constexpr float kBoundaryHz[kSegments + 1] = {0.0f,     20.0f,    40.0f,    80.0f,    160.0f,   320.0f,
                                              640.0f,   1280.0f,  2560.0f,  5120.0f,  10240.0f, 19000.0f,
                                              23000.0f, 28000.0f, 33000.0f, 38000.0f, 43000.0f, 48000.0f,
                                              53000.0f, 57000.0f, 192000.0f};

// Table indices (calibration point + 1) touched by the mode adjustments.
constexpr int kPilot = 11;                             // 19 kHz
constexpr int kLowerSideband[] = {12, 13, 14};         // 23, 28, 33 kHz
constexpr int kUpperSideband[] = {16, 17, 18};         // 43, 48, 53 kHz
constexpr int kSubcarrierPhases[] = {14, 15, 16, 17};  // 33, 38, 43, 48 kHz

}  // namespace

SpectrumShaper::SpectrumShaper(FmCalibrationSettings* settingsIn, const FftWorkMemory& memory)
    : settings_(settingsIn)
{
    attachWorkMemory(memory);
    setOverlapShift(0);
    setBlockOrder(13);
    SpectrumShaper::reset();
}

SpectrumShaper::~SpectrumShaper() = default;

void SpectrumShaper::reset()
{
    DspModule::reset();
    testSignal_.tonePhase = 0.0;
    testSignal_.toneAttenuation = 0.0f;
    testSignal_.programmeShare = 0.0f;
    testSignal_.sweepFrequency = 400.0f;
    testSignal_.sweepFactor = 1.0f;
}

bool SpectrumShaper::prepare(const BlockSpec&)
{
    return true;
}

void SpectrumShaper::setBlockOrder(int32_t order)
{
    setFftOrder(order);
}

void SpectrumShaper::buildTables(const FmCalibrationSettings& s, float* gains, float* phases)
{
    gains[0] = s.gains[0];
    phases[0] = s.phases[0];
    for (int j = 0; j < kFmCalibrationPoints; ++j) {
        gains[j + 1] = s.gains[j];
        phases[j + 1] = s.phases[j];
    }
    gains[kTablePoints - 1] = s.gains[kFmCalibrationPoints - 1];
    phases[kTablePoints - 1] = s.phases[kFmCalibrationPoints - 1];

    const int32_t mode = s.calibrationMode;
    const int32_t submode = s.calibrationSubmode;
    if (mode == 3) {
        phases[kPilot] += 0.25f;
        for (int i : kSubcarrierPhases) phases[i] = 0.0f;
    } else if (mode == 4 || (mode == -1 && submode == -2)) {
        for (int i : kLowerSideband) gains[i] *= 2.0f;
        for (int i : kUpperSideband) gains[i] = 0.0f;
    } else if (mode == 5 || (mode == -1 && submode == -3)) {
        for (int i : kLowerSideband) gains[i] = 0.0f;
        for (int i : kUpperSideband) gains[i] *= 2.0f;
    }
}

void SpectrumShaper::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.block || !context.output) return;
    const int32_t order = context.info->fftOrder;
    const float* input = context.block;
    float* output = context.output;
    const float blockSampleRate = context.info->sampleRate;
    if (order < kFkMinOrder || order > kFkMaxOrder) {
        AssertLog(false, "SpectrumShaper: FFT order outside 1..16");
        return;
    }
    if (order != fftOrder()) setBlockOrder(order);
    setSampleRate(blockSampleRate);

    const int32_t n = fftSize();
    const int32_t half = halfSize();
    const FkFftSpec32* spec = fftSpec(order);
    fkFftFwdRToCCS32(input, output, spec, fftWorkBuffer());

    // Without a usable rate the bins cannot be placed: no curve.
    const float binsPerHz = static_cast<float>(n) / blockSampleRate;
    if (blockSampleRate > 0.0f && std::isfinite(binsPerHz)) {
        float gains[kTablePoints];
        float phases[kTablePoints];
        buildTables(*settings_, gains, phases);

        const float halfF = static_cast<float>(half);
        const int32_t top = static_cast<int32_t>(std::min(binsPerHz * kBoundaryHz[kSegments], halfF));
        for (int s = 1; s <= kSegments; ++s) {
            const int32_t lo = static_cast<int32_t>(std::min(binsPerHz * kBoundaryHz[s - 1], halfF));
            const int32_t hi = s < kSegments
                                   ? static_cast<int32_t>(std::min(binsPerHz * kBoundaryHz[s], halfF))
                                   : top;
            if (hi <= lo) continue;
            const float span = static_cast<float>(hi - lo);
            for (int32_t k = lo; k < hi; ++k) {
                const float t = static_cast<float>(k - lo) / span;
                const float gain = (1.0f - t) * gains[s - 1] + t * gains[s];
                const float phi = ((1.0f - t) * phases[s - 1] + t * phases[s]) * kPi;
                const float c = std::cos(phi);
                const float sn = std::sin(phi);
                const float re = output[2 * k];
                const float im = output[2 * k + 1];
                output[2 * k] = gain * (re * c + im * sn);
                output[2 * k + 1] = gain * (im * c - re * sn);
            }
        }
    }

    output[2 * half] = 0.0f;
    output[2 * half + 1] = 0.0f;
    fkFftInvCCSToR32(output, output, spec, fftWorkBuffer());
}

}  // namespace velorin
