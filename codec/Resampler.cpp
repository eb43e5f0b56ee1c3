#include "codec/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

#include "codec/CodecReports.h"
#include "core/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

void logError(CodecReports* reports, const char* text)
{
    if (reports) reports->log(CodecLogLevel::Error, text);
}

// op(at, done, n) over the contiguous pieces of count ring places from
// position: ring places at .. at + n - 1 are items done .. done + n - 1.
template <class Op>
void ringSpans(uint64_t position, uint64_t ringSize, uint64_t count, Op op)
{
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(count - done, ringSize - position);
        op(position, done, n);
        done += n;
        position = 0;
    }
}

// out[i] = a[i] * b[i], four at a time; the OR of every product's bits
// (0: all of them +0).
uint32_t multiplyIntoSse(float* out, const float* a, const float* b, uint64_t n)
{
    uint64_t i = 0;
    __m128 any = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4) {
        const __m128 p = _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
        _mm_storeu_ps(out + i, p);
        any = _mm_or_ps(any, p);
    }
    uint32_t bits = static_cast<uint32_t>(
                        _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(any), _mm_setzero_si128()))) ^
                    0xffffu;
    for (; i < n; ++i) {
        out[i] = a[i] * b[i];
        uint32_t b32;
        std::memcpy(&b32, out + i, sizeof b32);
        bits |= b32;
    }
    return bits;
}

// The same products eight at a time (and the last four and the rest as
// above); 0 exactly when every product is +0.
__attribute__((target("avx2"))) uint32_t multiplyIntoAvx2(float* out, const float* a, const float* b,
                                                          uint64_t n)
{
    uint64_t i = 0;
    __m256 any = _mm256_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i));
        _mm256_storeu_ps(out + i, p);
        any = _mm256_or_ps(any, p);
    }
    const __m256i anyBits = _mm256_castps_si256(any);
    uint32_t bits = _mm256_testz_si256(anyBits, anyBits) ? 0u : 1u;
    return bits | multiplyIntoSse(out + i, a + i, b + i, n - i);
}

// VELORIN_NO_AVX2 in the environment keeps the SSE form on a processor
// with AVX2, so that the tests run both forms.
bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2") && std::getenv("VELORIN_NO_AVX2") == nullptr;
    return avx2;
}

uint32_t multiplyInto(float* out, const float* a, const float* b, uint64_t n)
{
    return hasAvx2() ? multiplyIntoAvx2(out, a, b, n) : multiplyIntoSse(out, a, b, n);
}

}  // namespace

Resampler::Resampler(CodecReports* reports) : reports_(reports)
{
    for (float& f : fade) f = 1.0f;
    for (uint64_t i = 0; i < kFrame; ++i) window_[i] = 1.0f;
    for (uint64_t i = 0; i < 588; ++i) {
        const float w = static_cast<float>((1.0 - std::cos((static_cast<double>(i) + 0.5) * M_PI / 588.0)) /
                                           2.0);
        window_[i] = w;
        window_[kFrame - 1 - i] = w;
    }
    int specBytes = 0, initBytes = 0, workBytes = 0;
    if (fkDftGetSize32(static_cast<int>(kFrame), &specBytes, &initBytes, &workBytes) == fkOk &&
        fkDftInit32(&dft_, static_cast<int>(kFrame)) == fkOk)
        dftWork_ = static_cast<uint8_t*>(fkMalloc(static_cast<size_t>(std::max(workBytes, 1))));
    inverse_ = fftSpecs[8];  // the process-wide order-9 set-up when there is one
    if (!inverse_ && fkFftInit32(&ownInverse_, 9) == fkOk) inverse_ = ownInverse_;
    if (fkFftGetSize32(9, &specBytes, &initBytes, &workBytes) == fkOk)
        fftWork_ = static_cast<uint8_t*>(fkMalloc(static_cast<size_t>(std::max(workBytes, 1))));
    if (!dftWork_ || !fftWork_) {
        if (dft_) fkDftFree32(dft_);
        dft_ = nullptr;
        inverse_ = nullptr;
    }
}

Resampler::~Resampler()
{
    if (dft_) fkDftFree32(dft_);
    if (ownInverse_) fkFftFree32(ownInverse_);
    fkFree(dftWork_);
    fkFree(fftWork_);
}

void Resampler::resetTotals()
{
    inputRead.exchange(0);
    inputWritten.exchange(0);
    outputRead.exchange(0);
    outputWritten.exchange(0);
    std::memset(output_, 0, sizeof output_);
}

void Resampler::write(const float* samples, uint64_t count)
{
    const uint64_t room = inputRead.load() + kInputRing - inputWritten.load();
    if (count > room) {
        char text[160];
        std::snprintf(text, sizeof text, "Buffer too full: cannot write %u samples @ %s (writing %u)",
                      static_cast<unsigned>(count), "Resampler.InBuffer", static_cast<unsigned>(room));
        logError(reports_, text);
        count = room;
    }
    ringSpans(inputWritten.load() % kInputRing, kInputRing, count,
              [&](uint64_t at, uint64_t done, uint64_t n) {
                  std::memcpy(input_ + at, samples + done, n * sizeof(float));
              });
    inputWritten.fetch_add(count);
    if (inputWritten.load() - inputRead.load() < kFrame || !ready()) return;

    uint32_t frameBits = 0;
    ringSpans(inputRead.load() % kInputRing, kInputRing, kFrame, [&](uint64_t at, uint64_t done, uint64_t n) {
        frameBits |= multiplyInto(frame_ + done, input_ + at, window_ + done, n);
    });
    inputRead.fetch_add(kHop);
    if (frameBits == 0) {
        // A frame of +0 (a silent input): both transforms give +0 in every
        // place (their tests hold them to it).
        std::memset(packed_, 0, sizeof packed_);
    } else {
        fkDftFwdRToCCS32(frame_, spectrum_, dft_, dftWork_);
        // The lowest 256 bins as a 512-point spectrum (DC and bin 256 real).
        packed_[0] = spectrum_[0];
        packed_[1] = spectrum_[512];
        std::memcpy(packed_ + 2, spectrum_ + 2, (kOutputFrame - 2) * sizeof(float));
        fkFftInvPermToR32(packed_, packed_, inverse_, fftWork_);
    }
    // Each sample times its fade (the first and last 128), then times the
    // scale: two products, as two passes over the frame take them.
    const __m128 scale = _mm_set1_ps(512.0f / 2352.0f);
    for (uint64_t i = 0; i < kOutputFrame; i += 4) {
        __m128 v = _mm_load_ps(packed_ + i);
        if (i < 128 || i >= 384) v = _mm_mul_ps(v, _mm_loadu_ps(fade + i));
        _mm_store_ps(packed_ + i, _mm_mul_ps(v, scale));
    }

    if (outputWritten.load() + kOutputFrame - outputRead.load() > kOutputRing) {
        char text[128];
        std::snprintf(text, sizeof text, "Buffer too full: cannot write %u samples @ %s", 512u,
                      "Resampler.OutBuffer");
        logError(reports_, text);
        return;
    }
    // The first 128 samples overlap the frame before; the rest are new.
    const uint64_t outputAt = outputWritten.load() % kOutputRing;
    ringSpans(outputAt, kOutputRing, 128, [&](uint64_t at, uint64_t done, uint64_t n) {
        for (uint64_t i = 0; i < n; i += 4) {
            if (n - i < 4) {
                for (; i < n; ++i) output_[at + i] += packed_[done + i];
                break;
            }
            _mm_storeu_ps(output_ + at + i,
                          _mm_add_ps(_mm_loadu_ps(output_ + at + i), _mm_loadu_ps(packed_ + done + i)));
        }
    });
    ringSpans((outputAt + 128) % kOutputRing, kOutputRing, kOutputFrame - 128,
              [&](uint64_t at, uint64_t done, uint64_t n) {
                  std::memcpy(output_ + at, packed_ + 128 + done, n * sizeof(float));
              });
    outputWritten.fetch_add(384);
}

uint64_t Resampler::read(float* destination)
{
    const uint64_t available = outputWritten.load() - outputRead.load();
    const uint64_t n = std::min(available, kMaxRead);
    // At most two copies: to the ring's end, then from its start (n is
    // at most kMaxRead, several rings' worth, when the counts are off).
    ringSpans(outputRead.load() % kOutputRing, kOutputRing, n,
              [&](uint64_t at, uint64_t done, uint64_t count) {
                  std::memcpy(destination + done, output_ + at, count * sizeof(float));
              });
    outputRead.fetch_add(n);
    return n;
}

InputRateMeasurement::InputRateMeasurement(uint32_t nominalRate, int64_t nowNs, CodecReports* reports)
    : nominal(nominalRate)
    , lastTime(nowNs)
    , q1(nominalRate > 0 ? 1.0 / nominalRate : 0.0)
    , reports_(reports)
{}

void InputRateMeasurement::setNominalRate(uint32_t rate)
{
    nominal = rate;
    p1 = 1;
    q1 = rate > 0 ? 1.0 / rate : 0.0;
    skip2 = 0;
    p2 = q2 = 0;
}

void InputRateMeasurement::restart()
{
    setNominalRate(nominal);
    skip1 = 10;
}

void InputRateMeasurement::update(int64_t nowNs, double count)
{
    samples += count;
    if (static_cast<int64_t>(samples) < static_cast<int64_t>(nominal)) return;
    const int64_t delta = nowNs - lastTime;
    if (delta < 500000000 || delta > 1500000000) {
        if (reports_) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "System time offset detected, time difference is %f in sample rate measurement",
                          static_cast<double>(delta) / 1e9);
            reports_->log(CodecLogLevel::Warning, text);
        }
        lastTime = nowNs;
        samples = 0;
        return;
    }
    if (skip1 > 0) {
        --skip1;
    } else {
        const double measured = samples / (static_cast<double>(delta) / 1e9);
        if (measured != 0) {
            p1 = 0.999 * p1 + 0.001;
            q1 = 0.999 * q1 + 0.001 / measured;
        }
    }
    const double estimate = stageOneEstimate();
    if (skip2 > 0) {
        --skip2;
    } else if (estimate != 0) {
        p2 = 0.9999 * p2 + 0.0001;
        q2 = 0.9999 * q2 + 0.0001 / estimate;
    }
    lastTime = nowNs;
    samples = 0;
}

}  // namespace velorin
