// Helpers shared by the dsp tests (with the shared ones): aligned buffers and
// a naive DFT as an independent reference.
#pragma once

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/AlignedAlloc.h"
#include "support/TestSupport.h"

namespace velorin {

// A zeroed 64-byte aligned float buffer.
class AlignedFloats {
public:
    explicit AlignedFloats(size_t count)
        : size_(count)
        , data_(static_cast<float*>(allocAligned64Zeroed(static_cast<int32_t>(count * 4))))
    {}
    ~AlignedFloats() { free(data_); }
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;
    float* get() { return data_; }
    float& operator[](size_t i) { return data_[i]; }
    size_t size() const { return size_; }
    void fill(float v)
    {
        for (size_t i = 0; i < size_; ++i) data_[i] = v;
    }

private:
    size_t size_;
    float* data_;
};

// Bins 0 .. n/2 of the DFT of n real samples taken at x[offset + stride * i].
inline std::vector<std::complex<double>> naiveDft(const float* x, int n, int stride = 1, int offset = 0)
{
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i) {
            const double phase = -2.0 * M_PI * static_cast<double>((static_cast<long>(k) * i) % n) / n;
            sum += static_cast<double>(x[offset + stride * i]) * std::complex<double>(cos(phase), sin(phase));
        }
        out[k] = sum;
    }
    return out;
}

// Real signal of n samples from bins 0 .. n/2 (inverse of naiveDft, divided by n).
inline std::vector<double> naiveInverse(const std::vector<std::complex<double>>& bins, int n)
{
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) {
        double sum = bins[0].real();
        for (int k = 1; k < n / 2; ++k) {
            const double phase = 2.0 * M_PI * static_cast<double>((static_cast<long>(k) * i) % n) / n;
            sum += 2.0 * (bins[k].real() * cos(phase) - bins[k].imag() * sin(phase));
        }
        sum += bins[n / 2].real() * ((i % 2) ? -1.0 : 1.0);
        out[i] = sum / n;
    }
    return out;
}

// Deterministic pseudo-random samples in -amplitude .. amplitude.
inline void fillNoise(float* x, size_t count, float amplitude, unsigned seed)
{
    unsigned s = seed * 2654435761u + 1u;
    for (size_t i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
}

}  // namespace velorin
