// Reference real DFT for the kit's tests: the defining sums, evaluated in long
// double with exactly reduced twiddle indices, bin by bin or sample by sample.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace velorin {

class NaiveDft {
public:
    explicit NaiveDft(int n) : n_(n), cos_(n), sin_(n)
    {
        const long double pi = 3.141592653589793238462643383279502884L;
        for (int j = 0; j < n; ++j) {
            cos_[j] = cosl(2 * pi * j / n);
            sin_[j] = sinl(2 * pi * j / n);
        }
    }

    int size() const { return n_; }
    int bins() const { return n_ / 2 + 1; }

    // Bin k of the unscaled forward transform: sum of x[j] e^(-2 pi i j k / n).
    std::complex<long double> bin(const std::vector<double>& x, int k) const
    {
        long double re = 0, im = 0;
        for (int j = 0; j < n_; ++j) {
            const int t = static_cast<int>(static_cast<int64_t>(j) * k % n_);
            re += x[j] * cos_[t];
            im -= x[j] * sin_[t];
        }
        return {re, im};
    }

    // Sample m of the inverse transform divided by n, from bins 0..n/2 of a
    // conjugate-symmetric spectrum; the imaginary parts of DC and Nyquist do
    // not take part.
    long double sample(const std::vector<std::complex<double>>& spectrum, int m) const
    {
        long double sum = spectrum[0].real();
        if (n_ % 2 == 0) sum += (m % 2 ? -1.0L : 1.0L) * spectrum[n_ / 2].real();
        for (int k = 1; k <= (n_ - 1) / 2; ++k) {
            const int t = static_cast<int>(static_cast<int64_t>(k) * m % n_);
            sum += 2 * (spectrum[k].real() * cos_[t] - spectrum[k].imag() * sin_[t]);
        }
        return sum / n_;
    }

    // Sum of the squares of the n samples of the inverse of spectrum (Parseval).
    long double inverseEnergy(const std::vector<std::complex<double>>& spectrum) const
    {
        long double e = static_cast<long double>(spectrum[0].real()) * spectrum[0].real();
        if (n_ % 2 == 0) e += static_cast<long double>(spectrum[n_ / 2].real()) * spectrum[n_ / 2].real();
        for (int k = 1; k <= (n_ - 1) / 2; ++k) e += 2 * static_cast<long double>(std::norm(spectrum[k]));
        return e / n_;
    }

private:
    int n_;
    std::vector<long double> cos_, sin_;
};

// The indices below count that a test checks: all of them when count is
// small, otherwise the first three, the last two, the middle and 64 random
// ones (so that the reference stays quick for long transforms).
inline std::vector<int> indicesToCheck(int count, uint32_t seed)
{
    std::vector<int> out;
    if (count <= 2049) {
        for (int i = 0; i < count; ++i) out.push_back(i);
        return out;
    }
    for (int i : {0, 1, 2, count / 2, count - 2, count - 1}) out.push_back(i);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, count - 1);
    for (int i = 0; i < 64; ++i) out.push_back(pick(rng));
    return out;
}

}  // namespace velorin
