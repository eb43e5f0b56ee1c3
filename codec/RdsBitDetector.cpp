#include "codec/RdsBitDetector.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "codec/BitWriter.h"
#include "codec/CodecReports.h"
#include "codec/PhaseRemainders.h"

namespace velorin {

namespace {

constexpr float kTwoPi = 6.283185307179586f;

const std::array<float, 4097>& sineTable()
{
    static const std::array<float, 4097> table = [] {
        std::array<float, 4097> t{};
        for (int i = 0; i <= 4096; ++i) t[i] = static_cast<float>(std::sin(2.0 * M_PI * i / 4096.0));
        return t;
    }();
    return table;
}

float tableSine(float phase)
{
    const float u = phase * 4096.0f;
    int i = static_cast<int>(u);
    if (i < 0) i = 0;
    if (i > 4095) i = 4095;
    const float f = u - static_cast<float>(i);
    const auto& t = sineTable();
    return t[i] + f * (t[i + 1] - t[i]);
}

// A correlator's phase correction from its smoothed vector; it changes
// only when the vector does (at a dump).
float phaseCorrection(float sine, float cosine)
{
    const float length = std::sqrt(sine * sine + cosine * cosine);
    return cosine * 3.814697265625e-06f / (length + 1e-6f);
}

// VELORIN_NO_AVX2 in the environment keeps the SSE form on a processor
// with AVX2, so that the tests run both forms.
bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2") && std::getenv("VELORIN_NO_AVX2") == nullptr;
    return avx2;
}

}  // namespace

void RdsBitDetector::init(CodecReports* codecReports)
{
    *this = RdsBitDetector{};
    reports = codecReports;
}

void RdsBitDetector::warn(const char* text)
{
    if (reports) reports->log(CodecLogLevel::Warning, text);
}

// Folds the correlator's sums into its smoothed vector (ring of 64 dumps).
void RdsBitDetector::dumpCorrelator(int which)
{
    float s = sineSums[which], c = cosineSums[which];
    if (s < 0) {
        s = -s;
        c = -c;
    }
    const int position = ringPosition[which];
    smoothed[which] += s - dumpHistory[which][position];
    smoothed[which + 2] += c - dumpHistory[which + 2][position];
    dumpHistory[which][position] = s;
    dumpHistory[which + 2][position] = c;
    ringPosition[which] = (position + 1) & 63;
    sineSums[which] = 0;
    cosineSums[which] = 0;
}

float RdsBitDetector::bitPhase(float phase0, float phase1)
{
    const float h = (phase1 + 0.75f) * 0.5f;
    const float t = std::trunc(((phase0 + 1.125f) - h) * 4.0f) * 0.25f + h;
    return unitPhaseRemainder(t);
}

// The per-sample clocks, correlators and bit decisions of one block.
__attribute__((always_inline)) inline void
RdsBitDetector::detectSamples(const float* frames, uint64_t count, int channel, float threshold, float inc)
{
    float correction1 = phaseCorrection(smoothed[0], smoothed[2]);
    float correction2 = phaseCorrection(smoothed[1], smoothed[3]);
    // The per-sample state in locals (written back after the loop), and
    // both angles taken before the first sine, so that the two sine and
    // cosine calls stand together; every value takes the same operations
    // in the same order as before.
    float levelPower = power;
    float phase0 = phases[0], phase1 = phases[1];
    float lastWeight = previousWeight, bitIntegrator = integrator;
    for (uint64_t n = 0; n < count; ++n) {
        const float x = frames[n * kFrameChannels + channel];
        const float x2 = x * x;
        levelPower = 0.9999f * levelPower + 0.0001f * x2;
        const float a1 = kTwoPi * (phase0 + inc);
        phase1 += 2.0f * inc;
        const float a2 = kTwoPi * phase1;
        const float sine1 = std::sin(a1), cosine1 = std::cos(a1);
        const float sine2 = std::sin(a2), cosine2 = std::cos(a2);

        sineSums[0] += sine1 * x;
        cosineSums[0] += cosine1 * x;
        if (dump[0]) {
            dump[0] = false;
            dumpCorrelator(0);
            correction1 = phaseCorrection(smoothed[0], smoothed[2]);
        }
        phase0 = phase0 + inc + correction1;
        if (phase0 >= 1.0f) {
            phase0 -= 1.0f;
            dump[0] = true;
        }

        sineSums[1] += sine2 * x2;
        cosineSums[1] += cosine2 * x2;
        if (dump[1]) {
            dump[1] = false;
            dumpCorrelator(1);
            correction2 = phaseCorrection(smoothed[1], smoothed[3]);
        }
        phase1 = phase1 + correction2;
        if (phase1 >= 1.0f) {
            phase1 -= 1.0f;
            dump[1] = true;
        }
        if (!std::isfinite(phase0) || !std::isfinite(phase1)) {
            phase0 = phase1 = 0;
        }

        if (levelPower >= threshold) {
            const float w = tableSine(bitPhase(phase0, phase1));
            if ((w < 0) != (lastWeight < 0)) {
                if (decisionCount < 4096) decisions[decisionCount++] = bitIntegrator > 0 ? 1 : 0;
                amplitudes[amplitudePosition] = std::fabs(bitIntegrator);
                amplitudePosition = (amplitudePosition + 1) & 31;
                bitIntegrator = 0;
            }
            lastWeight = w;
            bitIntegrator += x * w;
        }
    }
    power = levelPower;
    phases[0] = phase0;
    phases[1] = phase1;
    previousWeight = lastWeight;
    integrator = bitIntegrator;
}

void RdsBitDetector::detectSamplesSse(const float* frames, uint64_t count, int channel, float threshold,
                                      float inc)
{
    detectSamples(frames, count, channel, threshold, inc);
}
// The same in VEX encoding (three-operand forms, one rounding instruction
// for the truncation): the same operations on every value.
__attribute__((target("avx2"))) void RdsBitDetector::detectSamplesAvx2(const float* frames, uint64_t count,
                                                                       int channel, float threshold,
                                                                       float inc)
{
    detectSamples(frames, count, channel, threshold, inc);
}

size_t RdsBitDetector::detect(const float* frames, uint64_t count, int stream, uint8_t* out,
                              uint8_t* validOut, bool shortPhase)
{
    const float inc = phaseIncrement;
    const float threshold = stream == 0 ? 1.25e-5f : 6.25e-6f;
    const int channel = 5 + (stream < 0 ? 0 : (stream > 3 ? 3 : stream));
    if (hasAvx2())
        detectSamplesAvx2(frames, count, channel, threshold, inc);
    else
        detectSamplesSse(frames, count, channel, threshold, inc);

    // Block check and score.
    const float expected = 2.0f * static_cast<float>(count) * phaseIncrementCopy;
    bool good = false;
    if (decisionCount >= static_cast<int32_t>(std::trunc(expected - 1.5f))) {
        float mean = 0;
        for (float a : amplitudes) mean += a;
        mean /= 32.0f;
        float deviation = 0;
        for (float a : amplitudes) deviation += std::fabs(a - mean);
        deviation /= 32.0f;
        good = decisionCount <= static_cast<int32_t>(std::trunc(expected + 4.5f)) &&
               deviation / std::fmax(mean, 0.01f) < 0.577f;
    }
    score += good ? 1 : -4;
    if (score >= 192) {
        score = 192;
        valid = true;
    } else if (score <= -192) {
        score = -192;
        valid = false;
    }

    // Pairing of the half bits.
    if (decisionCount >= 2) {
        int even = 0, odd = 0;
        for (int32_t i = 0; i + 1 < decisionCount; ++i)
            if (decisions[i] == decisions[i + 1]) ++((i % 2 == 0) ? even : odd);
        if (even > odd)
            alignment = 0;
        else if (even < odd)
            alignment = 1;
    }
    if (alignment == 1) {
        const bool late = shiftCount > 5;
        ++shiftCount;
        if (late) {
            if (valid) {
                warn("RDS encoder: bits shifted");
            } else if (power > 1.25e-5f && !good && !suppressed) {
                warningCredit += 100;
                if (warningCredit > 30000) {
                    suppressed = true;
                    warn("There appears to be non-RDS data in the RDS frequency range. Too many warnings "
                         "shown, "
                         "suppressing this for some time.");
                } else {
                    warn("There appears to be non-RDS data in the RDS frequency range");
                }
            }
            if (warningCredit > 0)
                --warningCredit;
            else
                suppressed = false;
        }
    }

    // Bits, and the half bit carried into the next block.
    int32_t bits[64];
    int32_t bitCount = 0;
    int32_t carried = 0;
    if (valid) {
        for (int32_t i = alignment; i < decisionCount - 1 && bitCount < 63; i += 2)
            bits[bitCount++] = decisions[i];
        carried = decisionCount - alignment - 2 * bitCount;
        carried = carried < 0 ? 0 : (carried > 1 ? 1 : carried);
        if (carried == 1) decisions[0] = decisions[decisionCount - 1];
        decisionCount = carried;
    } else {
        decisionCount = 0;
    }

    // Phase one frame after the block's end, and the boundary flag.
    const float p0 = bitPhase(phases[0], phases[1]);
    const float p1 = unitPhaseRemainder(p0 + 1.0f);
    float p2 = unitPhaseRemainder(inc + 1.0f + p0);
    p2 = std::fmin(std::fmax(p2, 0.0f), 1.0f);
    const float scale = shortPhase ? 1024.0f : 65536.0f;
    const uint32_t q = static_cast<uint32_t>(std::trunc(p2 * scale + 0.5f));
    const float qf = static_cast<float>(q) / scale;
    const bool boundary = (qf <= 0.2f && p1 >= 0.8f) || (p1 < 0.5f && qf >= 0.5f);

    BitWriter writer;
    writer.reset(out);
    writer.write(carried == 1 ? 1 : 0, 1);
    writer.write(boundary ? 1 : 0, 1);
    writer.write(static_cast<uint64_t>(bitCount), 6);
    writer.write(shortPhase ? (q & 0x3FFu) : (q & 0xFFFFu), shortPhase ? 10 : 16);
    for (int32_t i = 0; i < bitCount; ++i) writer.write(static_cast<uint64_t>(bits[i]), 1);
    *validOut = valid ? 1 : 0;
    return writer.size();
}

}  // namespace velorin
