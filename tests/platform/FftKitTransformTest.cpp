// The kit's transforms against the naive DFT, for every FFT order, both
// spectrum layouts, other DFT lengths and both precisions, in place and out
// of place, with aligned and unaligned arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <fftw3.h>

#include "platform/FftKit.h"
#include "platform/FftPlanner.h"
#include "platform/FftRealSpec.h"
#include "platform/FftWisdom.h"
#include "tests/platform/NaiveDft.h"

namespace velorin {

namespace {

enum class Layout { Ccs, Perm };

template <class T>
struct Transform {
    int n = 0;
    Layout layout = Layout::Ccs;
    int workBytes = 0;
    std::function<FkStatus(const T*, T*, uint8_t*)> forward, inverse;
};

size_t spectrumValues(int n, Layout layout)
{
    return layout == Layout::Ccs ? 2 * (static_cast<size_t>(n) / 2 + 1) : static_cast<size_t>(n);
}

// Where the arrays lie, as byte offsets from 64-byte aligned blocks.
struct Placement {
    const char* name;
    bool inPlace;
    size_t srcOffset;  // the only buffer when in place
    size_t dstOffset;
    size_t workOffset;
};

template <class T>
std::vector<Placement> placements()
{
    constexpr size_t one = sizeof(T);  // one element: never 16-byte aligned
    return {
        {"aligned", false, 0, 0, 0},
        {"in place", true, 0, 0, 0},
        {"source unaligned", false, one, 0, 0},
        {"destination unaligned", false, 0, one, 3},
        {"both unaligned", false, one, 3 * one, 5},
        {"in place unaligned", true, one, 0, 1},
        {"16-byte offsets", false, 16, 48, 16},
        {"in place 16-byte offset", true, 32, 0, 0},
    };
}

// A buffer of capacity elements at a byte offset inside a block whose other
// bytes hold a sentinel, to catch writes outside the buffer.
template <class T>
class Guarded {
public:
    Guarded(size_t capacity, size_t offset)
        : capacity_(capacity)
        , offset_(offset)
        , total_(offset + capacity * sizeof(T) + 64)
    {
        block_ = static_cast<uint8_t*>(fkMalloc(total_));
        memset(block_, kSentinel, total_);
    }
    ~Guarded() { fkFree(block_); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T* data() const { return reinterpret_cast<T*>(block_ + offset_); }
    uint8_t* bytes() const { return block_ + offset_; }
    bool outsideIntact() const
    {
        for (size_t i = 0; i < offset_; ++i)
            if (block_[i] != kSentinel) return false;
        for (size_t i = offset_ + capacity_ * sizeof(T); i < total_; ++i)
            if (block_[i] != kSentinel) return false;
        return true;
    }

private:
    static constexpr uint8_t kSentinel = 0xA5;
    size_t capacity_, offset_, total_;
    uint8_t* block_;
};

// Inputs and reference values for one transform length.
struct Case {
    int n;
    NaiveDft dft;
    std::vector<double> signal;
    std::vector<int> bins;                             // forward bins checked
    std::vector<std::complex<long double>> binValues;  // their reference values
    double spectrumNorm;                               // L2 norm of all n bins: sqrt(n * sum of squares)
    std::vector<std::complex<double>> spectrum;        // bins 0..n/2, conjugate-symmetric
    std::vector<int> samples;                          // inverse samples checked
    std::vector<long double> sampleValues;
    double outputRms;  // rms of the inverse's n samples

    explicit Case(int length) : n(length), dft(length)
    {
        std::mt19937 rng(1234u + static_cast<uint32_t>(n));
        std::uniform_real_distribution<double> u(-1000.0, 1000.0);
        signal.resize(n);
        long double energy = 0;
        for (double& v : signal) {
            v = static_cast<float>(u(rng) + 300.0);  // exactly representable in float
            energy += static_cast<long double>(v) * v;
        }
        spectrumNorm = std::sqrt(static_cast<double>(energy) * n);
        bins = indicesToCheck(dft.bins(), 7u * n);
        for (int k : bins) binValues.push_back(dft.bin(signal, k));

        spectrum.resize(dft.bins());
        for (auto& c : spectrum) c = {static_cast<float>(u(rng)), static_cast<float>(u(rng))};
        spectrum[0].imag(0);
        if (n % 2 == 0) spectrum[n / 2].imag(0);
        outputRms = std::sqrt(static_cast<double>(dft.inverseEnergy(spectrum) / n));
        samples = indicesToCheck(n, 11u * n);
        for (int m : samples) sampleValues.push_back(dft.sample(spectrum, m));
    }

    // Bin k of a kit spectrum.
    template <class T>
    std::complex<double> binOf(const T* s, Layout layout, int k) const
    {
        if (layout == Layout::Perm) {
            if (k == 0) return {s[0], 0};
            if (2 * k == n) return {s[1], 0};
        }
        return {s[2 * k], s[2 * k + 1]};
    }

    // The spectrum in the kit's layout; in CCS the imaginary parts of DC and
    // Nyquist get values the inverse has to ignore.
    template <class T>
    void writeSpectrum(T* s, Layout layout) const
    {
        if (layout == Layout::Perm) {
            s[0] = static_cast<T>(spectrum[0].real());
            s[1] = static_cast<T>(spectrum[n / 2].real());
            for (int k = 1; k < n / 2; ++k) {
                s[2 * k] = static_cast<T>(spectrum[k].real());
                s[2 * k + 1] = static_cast<T>(spectrum[k].imag());
            }
            return;
        }
        for (int k = 0; k < dft.bins(); ++k) {
            s[2 * k] = static_cast<T>(spectrum[k].real());
            s[2 * k + 1] = static_cast<T>(spectrum[k].imag());
        }
        s[1] = 777;
        if (n % 2 == 0) s[n + 1] = -555;
    }
};

template <class T>
void checkForward(const Transform<T>& t, const Case& c, const Placement& p, double tolerance)
{
    SCOPED_TRACE(std::string("forward, ") + p.name);
    const size_t values = spectrumValues(t.n, t.layout);
    Guarded<T> src(p.inPlace ? values : static_cast<size_t>(t.n), p.srcOffset);
    Guarded<T> dst(values, p.dstOffset);
    Guarded<uint8_t> work(static_cast<size_t>(t.workBytes), p.workOffset);
    for (int i = 0; i < t.n; ++i) src.data()[i] = static_cast<T>(c.signal[i]);
    const std::vector<T> before(src.data(), src.data() + t.n);

    T* out = p.inPlace ? src.data() : dst.data();
    ASSERT_EQ(t.forward(src.data(), out, work.data()), fkOk);

    double worst = 0;
    for (size_t i = 0; i < c.bins.size(); ++i) {
        const std::complex<double> got = c.binOf(out, t.layout, c.bins[i]);
        const std::complex<long double> want = c.binValues[i];
        worst = std::max(worst, static_cast<double>(std::abs(std::complex<long double>(got) - want)));
    }
    // A transform's error is bounded relative to the L2 norm of its result;
    // it may gather in one bin (a large DC bin, say). That norm is sqrt(n)
    // times the rms of the bins, hence the tighter factor.
    EXPECT_LE(worst, tolerance / 4 * c.spectrumNorm) << "relative error " << worst / c.spectrumNorm;
    if (t.layout == Layout::Ccs) {
        EXPECT_EQ(out[1], 0) << "imaginary part of DC";
        if (t.n % 2 == 0) {
            EXPECT_EQ(out[t.n + 1], 0) << "imaginary part of Nyquist";
        }
    }
    if (!p.inPlace) {
        EXPECT_EQ(memcmp(before.data(), src.data(), t.n * sizeof(T)), 0) << "source changed";
    }
    EXPECT_TRUE(src.outsideIntact());
    EXPECT_TRUE(dst.outsideIntact());
    EXPECT_TRUE(work.outsideIntact()) << "work buffer overrun";
}

template <class T>
void checkInverse(const Transform<T>& t, const Case& c, const Placement& p, double tolerance)
{
    SCOPED_TRACE(std::string("inverse, ") + p.name);
    const size_t values = spectrumValues(t.n, t.layout);
    Guarded<T> src(values, p.srcOffset);
    Guarded<T> dst(static_cast<size_t>(t.n), p.dstOffset);
    Guarded<uint8_t> work(static_cast<size_t>(t.workBytes), p.workOffset);
    c.writeSpectrum(src.data(), t.layout);
    const std::vector<T> before(src.data(), src.data() + values);

    T* out = p.inPlace ? src.data() : dst.data();
    ASSERT_EQ(t.inverse(src.data(), out, work.data()), fkOk);

    double worst = 0;
    for (size_t i = 0; i < c.samples.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(out[c.samples[i]] - c.sampleValues[i])));
    EXPECT_LE(worst, tolerance * c.outputRms) << "relative error " << worst / c.outputRms;
    if (!p.inPlace) {
        EXPECT_EQ(memcmp(before.data(), src.data(), values * sizeof(T)), 0) << "source changed";
    }
    EXPECT_TRUE(src.outsideIntact());
    EXPECT_TRUE(dst.outsideIntact());
    EXPECT_TRUE(work.outsideIntact()) << "work buffer overrun";
}

template <class T>
void checkAll(const Transform<T>& t, const Case& c, double tolerance)
{
    SCOPED_TRACE(std::string(sizeof(T) == 4 ? "32-bit " : "64-bit ") +
                 (t.layout == Layout::Ccs ? "CCS" : "Perm"));
    for (const Placement& p : placements<T>()) {
        checkForward(t, c, p, tolerance);
        checkInverse(t, c, p, tolerance);
    }
}

// Error bounds relative to the rms of the result: a few times what a
// transform of log2(n) stages in the given precision produces.
double tolerance32(int n)
{
    return 2e-7 * (std::log2(static_cast<double>(n)) + 2);
}
double tolerance64(int n)
{
    return 4e-16 * (std::log2(static_cast<double>(n)) + 2);
}

template <class Spec, class T>
Transform<T> makeTransform(Spec* spec, int n, Layout layout, int workBytes,
                           FkStatus (*fwd)(const T*, T*, const Spec*, uint8_t*),
                           FkStatus (*inv)(const T*, T*, const Spec*, uint8_t*))
{
    Transform<T> t;
    t.n = n;
    t.layout = layout;
    t.workBytes = workBytes;
    t.forward = [=](const T* s, T* d, uint8_t* w) { return fwd(s, d, spec, w); };
    t.inverse = [=](const T* s, T* d, uint8_t* w) { return inv(s, d, spec, w); };
    return t;
}

class FftOrder : public ::testing::TestWithParam<int> {};

TEST_P(FftOrder, MatchesNaiveDftInBothLayoutsAndPrecisions)
{
    const int order = GetParam();
    const int n = 1 << order;
    const Case c(n);

    int specBytes = 0, initBytes = 0, work32 = 0, work64 = 0;
    ASSERT_EQ(fkFftGetSize32(order, &specBytes, &initBytes, &work32), fkOk);
    ASSERT_EQ(fkFftGetSize64(order, &specBytes, &initBytes, &work64), fkOk);
    FkFftSpec32* s32 = nullptr;
    FkFftSpec64* s64 = nullptr;
    ASSERT_EQ(fkFftInit32(&s32, order), fkOk);
    ASSERT_EQ(fkFftInit64(&s64, order), fkOk);
    EXPECT_EQ(fkFftOrder32(s32), order);
    EXPECT_EQ(fkFftOrder64(s64), order);

    checkAll(makeTransform(s32, n, Layout::Ccs, work32, fkFftFwdRToCCS32, fkFftInvCCSToR32), c,
             tolerance32(n));
    checkAll(makeTransform(s32, n, Layout::Perm, work32, fkFftFwdRToPerm32, fkFftInvPermToR32), c,
             tolerance32(n));
    checkAll(makeTransform(s64, n, Layout::Ccs, work64, fkFftFwdRToCCS64, fkFftInvCCSToR64), c,
             tolerance64(n));
    checkAll(makeTransform(s64, n, Layout::Perm, work64, fkFftFwdRToPerm64, fkFftInvPermToR64), c,
             tolerance64(n));

    fkFftFree32(s32);
    fkFftFree64(s64);
}

INSTANTIATE_TEST_SUITE_P(Orders, FftOrder, ::testing::Range(kFkMinOrder, kFkMaxOrder + 1));

// Two real transforms at once: each result against the naive DFT of its
// own input (the errors of a pair are bounded by the larger of the two), for
// separate arrays, in place, with A's and B's arrays swapped between source
// and destination, and one float off alignment; then the pair's complex
// transform on its own.
TEST_P(FftOrder, PairedTransformsMatchNaiveDft)
{
    const int order = GetParam();
    const int n = 1 << order;
    const size_t values = spectrumValues(n, Layout::Ccs);
    const Case c(n);
    // B: another signal, a fifth of A's level, and its reference bins.
    std::vector<double> other(n);
    for (int j = 0; j < n; ++j) other[j] = static_cast<float>(0.2 * c.signal[(7 * j + 3) % n] - 50.0);
    std::vector<std::complex<long double>> otherBins;
    for (int k : c.bins) otherBins.push_back(c.dft.bin(other, k));
    // B's spectrum for the inverse: A's, turned by a quarter and halved.
    std::vector<std::complex<double>> otherSpectrum(c.spectrum.size());
    for (size_t k = 0; k < c.spectrum.size(); ++k)
        otherSpectrum[k] = {-0.5 * c.spectrum[k].imag(), 0.5 * c.spectrum[k].real()};
    otherSpectrum[0] = {0.5 * c.spectrum[0].real(), 0.0};
    otherSpectrum[n / 2] = {-0.25 * c.spectrum[n / 2].real(), 0.0};
    std::vector<long double> otherSamples;
    for (int m : c.samples) otherSamples.push_back(c.dft.sample(otherSpectrum, m));

    int specBytes = 0, workBytes = 0;
    ASSERT_EQ(fkFftPairGetSize32(order, &specBytes, &workBytes), fkOk);
    FkFftPairSpec32* spec = nullptr;
    ASSERT_EQ(fkFftPairInit32(&spec, order), fkOk);
    EXPECT_EQ(fkFftPairOrder32(spec), order);
    const double tolerance = tolerance32(n);

    enum class Arrays { Separate, InPlace, Swapped };
    struct Placing {
        const char* name;
        Arrays arrays;
        size_t offset;
    };
    const Placing placings[] = {
        {"separate", Arrays::Separate, 0},
        {"in place", Arrays::InPlace, 0},
        {"swapped", Arrays::Swapped, 0},
        {"separate unaligned", Arrays::Separate, sizeof(float)},
        {"in place unaligned", Arrays::InPlace, sizeof(float)},
    };
    for (const Placing& p : placings) {
        SCOPED_TRACE(p.name);
        Guarded<float> a(values, p.offset), b(values, p.offset), outA(values, 0), outB(values, 2 * p.offset);
        Guarded<uint8_t> work(static_cast<size_t>(workBytes), 3 * p.offset);
        float* dstA = p.arrays == Arrays::Separate  ? outA.data()
                      : p.arrays == Arrays::InPlace ? a.data()
                                                    : b.data();
        float* dstB = p.arrays == Arrays::Separate  ? outB.data()
                      : p.arrays == Arrays::InPlace ? b.data()
                                                    : a.data();

        for (int j = 0; j < n; ++j) {
            a.data()[j] = static_cast<float>(c.signal[j]);
            b.data()[j] = static_cast<float>(other[j]);
        }
        ASSERT_EQ(fkFftPairFwdRToCCS32(a.data(), b.data(), dstA, dstB, spec, work.data()), fkOk);
        double worst = 0;
        for (size_t i = 0; i < c.bins.size(); ++i) {
            const int k = c.bins[i];
            const std::complex<long double> gotA(dstA[2 * k], dstA[2 * k + 1]),
                gotB(dstB[2 * k], dstB[2 * k + 1]);
            worst = std::max({worst, static_cast<double>(std::abs(gotA - c.binValues[i])),
                              static_cast<double>(std::abs(gotB - otherBins[i]))});
        }
        EXPECT_LE(worst, tolerance / 4 * c.spectrumNorm)
            << "forward, relative error " << worst / c.spectrumNorm;
        for (float* s : {dstA, dstB}) {
            EXPECT_EQ(s[1], 0.0f);
            EXPECT_EQ(s[n + 1], 0.0f);
        }

        c.writeSpectrum(a.data(), Layout::Ccs);
        for (size_t k = 0; k < otherSpectrum.size(); ++k) {
            b.data()[2 * k] = static_cast<float>(otherSpectrum[k].real());
            b.data()[2 * k + 1] = static_cast<float>(otherSpectrum[k].imag());
        }
        b.data()[1] = 321.0f;  // ignored, as DC's and Nyquist's imaginary parts are
        b.data()[n + 1] = -99.0f;
        ASSERT_EQ(fkFftPairInvCCSToR32(a.data(), b.data(), dstA, dstB, spec, work.data()), fkOk);
        worst = 0;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            const int m = c.samples[i];
            worst = std::max({worst, static_cast<double>(std::fabs(dstA[m] - c.sampleValues[i])),
                              static_cast<double>(std::fabs(dstB[m] - otherSamples[i]))});
        }
        EXPECT_LE(worst, tolerance * c.outputRms) << "inverse, relative error " << worst / c.outputRms;
        for (const Guarded<float>* g : {&a, &b, &outA, &outB}) EXPECT_TRUE(g->outsideIntact());
        EXPECT_TRUE(work.outsideIntact()) << "work buffer overrun";
    }

    // The complex transform itself on z = a + i b: bin k is A[k] + i B[k] and
    // bin n - k is conj A[k] + i conj B[k]; the inverse gives z back.
    for (const Placing& p : placings) {
        if (p.arrays == Arrays::Swapped) continue;
        SCOPED_TRACE(std::string("complex, ") + p.name);
        const size_t floats = 2 * static_cast<size_t>(n);
        Guarded<float> z(floats, p.offset), out(floats, 2 * p.offset);
        Guarded<uint8_t> work(static_cast<size_t>(workBytes), 3 * p.offset);
        float* dst = p.arrays == Arrays::InPlace ? z.data() : out.data();
        for (int j = 0; j < n; ++j) {
            z.data()[2 * j] = static_cast<float>(c.signal[j]);
            z.data()[2 * j + 1] = static_cast<float>(other[j]);
        }
        ASSERT_EQ(fkFftPairFwdCToC32(z.data(), dst, spec, work.data()), fkOk);
        double worst = 0;
        for (size_t i = 0; i < c.bins.size(); ++i) {
            const int k = c.bins[i];
            const std::complex<long double> i1(0, 1);
            const std::complex<long double> up = c.binValues[i] + i1 * otherBins[i];
            const std::complex<long double> down = std::conj(c.binValues[i]) + i1 * std::conj(otherBins[i]);
            const int mirror = (n - k) % n;
            worst = std::max(
                {worst,
                 static_cast<double>(std::abs(std::complex<long double>(dst[2 * k], dst[2 * k + 1]) - up)),
                 static_cast<double>(
                     std::abs(std::complex<long double>(dst[2 * mirror], dst[2 * mirror + 1]) - down))});
        }
        EXPECT_LE(worst, tolerance / 4 * c.spectrumNorm)
            << "forward, relative error " << worst / c.spectrumNorm;
        ASSERT_EQ(fkFftPairInvCToC32(dst, dst, spec, work.data()), fkOk);
        worst = 0;
        for (int j = 0; j < n; ++j)
            worst = std::max(
                {worst, std::fabs(dst[2 * j] - c.signal[j]), std::fabs(dst[2 * j + 1] - other[j])});
        EXPECT_LE(worst, tolerance * 1000.0) << "round trip";
        for (const Guarded<float>* g : {&z, &out}) EXPECT_TRUE(g->outsideIntact());
        EXPECT_TRUE(work.outsideIntact()) << "work buffer overrun";
    }
    fkFftPairFree32(spec);
}

class DftLength : public ::testing::TestWithParam<int> {};

TEST_P(DftLength, MatchesNaiveDftInBothPrecisions)
{
    const int n = GetParam();
    const Case c(n);
    int specBytes = 0, initBytes = 0, work32 = 0, work64 = 0;
    ASSERT_EQ(fkDftGetSize32(n, &specBytes, &initBytes, &work32), fkOk);
    ASSERT_EQ(fkDftGetSize64(n, &specBytes, &initBytes, &work64), fkOk);
    FkDftSpec32* s32 = nullptr;
    FkDftSpec64* s64 = nullptr;
    ASSERT_EQ(fkDftInit32(&s32, n), fkOk);
    ASSERT_EQ(fkDftInit64(&s64, n), fkOk);
    EXPECT_EQ(fkDftLength32(s32), n);
    EXPECT_EQ(fkDftLength64(s64), n);

    checkAll(makeTransform(s32, n, Layout::Ccs, work32, fkDftFwdRToCCS32, fkDftInvCCSToR32), c,
             tolerance32(n));
    checkAll(makeTransform(s64, n, Layout::Ccs, work64, fkDftFwdRToCCS64, fkDftInvCCSToR64), c,
             tolerance64(n));

    fkDftFree32(s32);
    fkDftFree64(s64);
}

// Odd and even lengths, smooth ones (among them those of the rate conversions)
// and ones with larger prime factors (74 = 2 * 37, 501 = 3 * 167, 1292 = 4 * 17 * 19).
INSTANTIATE_TEST_SUITE_P(Lengths, DftLength,
                         ::testing::Values(1, 2, 3, 5, 6, 7, 12, 74, 501, 1292, 2352, 3675, 11025, 14700));

TEST(FftKit, PowerOfTwoDftAgreesWithFftBitForBit)
{
    // A DFT of length 2^n and the order-n FFT are the same transform.
    const int order = 10, n = 1 << order;
    FkFftSpec32* fft = nullptr;
    FkDftSpec32* dft = nullptr;
    ASSERT_EQ(fkFftInit32(&fft, order), fkOk);
    ASSERT_EQ(fkDftInit32(&dft, n), fkOk);
    int workBytes = 0;
    ASSERT_EQ(fkFftGetSize32(order, nullptr, nullptr, &workBytes), fkOk);
    uint8_t* work = static_cast<uint8_t*>(fkMalloc(workBytes));
    float* x = fkMallocFloat(n + 2);
    float* a = fkMallocFloat(n + 2);
    float* b = fkMallocFloat(n + 2);
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(0.37 * i) * 100.0);
    ASSERT_EQ(fkFftFwdRToCCS32(x, a, fft, work), fkOk);
    ASSERT_EQ(fkDftFwdRToCCS32(x, b, dft, work), fkOk);
    EXPECT_EQ(memcmp(a, b, (n + 2) * sizeof(float)), 0);
    fkFree(work);
    fkFree(x);
    fkFree(a);
    fkFree(b);
    fkFftFree32(fft);
    fkDftFree32(dft);
}

TEST(FftKit, InvalidArgumentsAreRefused)
{
    int s = -1, i = -1, w = -1;
    EXPECT_EQ(fkFftGetSize32(0, &s, &i, &w), fkFftOrderErr);
    EXPECT_EQ(fkFftGetSize32(17, &s, &i, &w), fkFftOrderErr);
    EXPECT_EQ(fkFftGetSize64(-1, &s, &i, &w), fkFftOrderErr);
    EXPECT_EQ(fkDftGetSize32(0, &s, &i, &w), fkSizeErr);
    EXPECT_EQ(fkDftGetSize64(-5, &s, &i, &w), fkSizeErr);
    EXPECT_EQ(fkDftGetSize32(0x7fffffff, &s, &i, &w), fkSizeErr);
    EXPECT_EQ(fkFftPairGetSize32(17, &s, &w), fkFftOrderErr);
    FkFftPairSpec32* pair = reinterpret_cast<FkFftPairSpec32*>(&s);
    EXPECT_EQ(fkFftPairInit32(&pair, 0), fkFftOrderErr);
    EXPECT_EQ(pair, nullptr);
    EXPECT_EQ(fkFftPairFwdRToCCS32(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), fkNullPtrErr);

    FkFftSpec32* f = reinterpret_cast<FkFftSpec32*>(&s);
    EXPECT_EQ(fkFftInit32(&f, 17), fkFftOrderErr);
    EXPECT_EQ(f, nullptr);
    FkDftSpec32* d = reinterpret_cast<FkDftSpec32*>(&s);
    EXPECT_EQ(fkDftInit32(&d, 0), fkSizeErr);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(fkFftInit32(nullptr, 4), fkNullPtrErr);
    EXPECT_EQ(fkFftOrder32(nullptr), 0);
    EXPECT_EQ(fkDftLength32(nullptr), 0);

    ASSERT_EQ(fkFftInit32(&f, 4), fkOk);
    alignas(64) float buf[32] = {};
    alignas(64) uint8_t work[1024];
    EXPECT_EQ(fkFftFwdRToCCS32(nullptr, buf, f, work), fkNullPtrErr);
    EXPECT_EQ(fkFftFwdRToCCS32(buf, nullptr, f, work), fkNullPtrErr);
    EXPECT_EQ(fkFftInvCCSToR32(buf, buf, f, nullptr), fkNullPtrErr);
    EXPECT_EQ(fkFftFwdRToPerm32(buf, buf, nullptr, work), fkNullPtrErr);
    EXPECT_EQ(fkFftInvPermToR32(buf, buf, f, nullptr), fkNullPtrErr);
    fkFftFree32(f);
    fkFftFree32(nullptr);  // no effect
    fkDftFree64(nullptr);
}

TEST(FftKit, SimulatedInitFailuresAreCountedDown)
{
    fkFailNextSpecInits(2);
    FkFftSpec32* a = nullptr;
    FkDftSpec64* b = nullptr;
    FkFftSpec32* c = nullptr;
    EXPECT_EQ(fkFftInit32(&a, 5), fkMemAllocErr);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(fkDftInit64(&b, 100), fkMemAllocErr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(fkFftInit32(&c, 5), fkOk);
    EXPECT_NE(c, nullptr);
    fkFftFree32(c);
}

TEST(FftKit, AllocationIs64ByteAligned)
{
    for (size_t bytes : {size_t(0), size_t(1), size_t(63), size_t(4096), size_t(1) << 20}) {
        void* p = fkMalloc(bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        fkFree(p);
    }
    float* f = fkMallocFloat(3);
    double* d = fkMallocDouble(3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 64, 0u);
    fkFree(f);
    fkFree(d);
    fkFree(nullptr);
}

}  // namespace

}  // namespace velorin

namespace velorin {

// The inverse of a spectrum the caller scaled gives the scaled inverse's
// bits, whatever the arrays' alignment, in place or not, for the whole
// output or its head; counts outside 1..n are refused.
TEST(FftKit, InverseOfACallerScaledSpectrumGivesTheScaledInverseBits)
{
    struct Case {
        const char* name;
        int order;
        size_t srcOffset, dstOffset;  // floats from a 64-byte aligned block
        bool inPlace;
        int countDivisor;  // count = n / countDivisor
    };
    const Case cases[] = {
        {"aligned, whole", 10, 0, 0, false, 1},   {"aligned, head", 13, 0, 0, false, 2},
        {"in place, head", 12, 0, 0, true, 2},    {"in place, whole", 9, 0, 0, true, 1},
        {"source unaligned", 11, 1, 0, false, 1}, {"destination unaligned", 11, 0, 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = 1 << c.order;
        const int count = n / c.countDivisor;
        FkFftSpec32* spec = nullptr;
        ASSERT_EQ(fkFftInit32(&spec, c.order), fkOk);
        int workBytes = 0;
        ASSERT_EQ(fkFftGetSize32(c.order, nullptr, nullptr, &workBytes), fkOk);
        uint8_t* work = static_cast<uint8_t*>(fkMalloc(workBytes));
        float* spectrum = fkMallocFloat(n + 2);
        float* expected = fkMallocFloat(n);
        float* srcBlock = fkMallocFloat(n + 2 + 16);
        float* dstBlock = fkMallocFloat(n + 16);
        std::mt19937 rng(static_cast<unsigned>(c.order));
        std::uniform_real_distribution<float> value(-3000.0f, 3000.0f);
        for (int i = 0; i < n + 2; ++i) spectrum[i] = value(rng);
        spectrum[1] = spectrum[n + 1] = 0.0f;
        ASSERT_EQ(fkFftInvCCSToR32(spectrum, expected, spec, work), fkOk);

        float* src = srcBlock + c.srcOffset;
        float* dst = c.inPlace ? src : dstBlock + c.dstOffset;
        const float scale = fkFftInvScale32(spec);
        EXPECT_EQ(scale, 1.0f / static_cast<float>(n));
        for (int i = 0; i < n + 2; ++i) src[i] = spectrum[i] * scale;
        // The kit's own product (for callers scaling a row of their own)
        // gives those values, into another row and in place.
        std::vector<float> copied(n + 2), inPlace(spectrum, spectrum + n + 2);
        fkScaledCopy32(spectrum, copied.data(), n + 2, scale);
        fkScaledCopy32(inPlace.data(), inPlace.data(), n + 2, scale);
        EXPECT_EQ(memcmp(copied.data(), src, (n + 2) * sizeof(float)), 0);
        EXPECT_EQ(memcmp(inPlace.data(), src, (n + 2) * sizeof(float)), 0);
        ASSERT_EQ(fkFftInvScaledCCSToR32(src, dst, count, spec, work), fkOk);
        EXPECT_EQ(memcmp(dst, expected, static_cast<size_t>(count) * sizeof(float)), 0);

        EXPECT_EQ(fkFftInvScaledCCSToR32(src, dst, 0, spec, work), fkSizeErr);
        EXPECT_EQ(fkFftInvScaledCCSToR32(src, dst, n + 1, spec, work), fkSizeErr);
        EXPECT_EQ(fkFftInvScaledCCSToR32(src, dst, n, spec, nullptr), fkNullPtrErr);
        EXPECT_EQ(fkFftInvScaledCCSToR32(src, dst, n, nullptr, work), fkNullPtrErr);
        fkFree(work);
        fkFree(spectrum);
        fkFree(expected);
        fkFree(srcBlock);
        fkFree(dstBlock);
        fkFftFree32(spec);
    }
}

}  // namespace velorin

namespace velorin {

// A block of +0 values (silence, a cleared band) goes through no plan: the
// kit gives the bits the plans give for it (some of the forward's values
// are -0), for every order, with aligned and unaligned arrays, in place or
// not; the inverse of a spectrum of +0 values, scaled by the kit or by the
// caller, likewise.
TEST(FftKit, BlocksOfZerosGiveThePlansOwnBits)
{
    fkUseMeasuredPlans(false);
    for (int order = kFkMinOrder; order <= kFkMaxOrder; ++order) {
        SCOPED_TRACE(order);
        const int n = 1 << order;
        FkFftSpec32* spec = nullptr;
        ASSERT_EQ(fkFftInit32(&spec, order), fkOk);
        int workBytes = 0;
        ASSERT_EQ(fkFftGetSize32(order, nullptr, nullptr, &workBytes), fkOk);
        uint8_t* work = static_cast<uint8_t*>(fkMalloc(workBytes));
        float* a = fkMallocFloat(n + 2);
        float* b = fkMallocFloat(n + 2);
        float* expected = fkMallocFloat(n + 2);
        float* block = fkMallocFloat(n + 2 + 16);
        float* out = fkMallocFloat(n + 2 + 16);

        // FFTW's own plans of the kit's kind (the fixed plan where one
        // covers the transform), run on zeros.
        fftwf_plan forward = nullptr;
        fftwf_plan inverse = nullptr;
        {
            std::lock_guard<std::mutex> lock(fftkit::plannerLock());
            forward = fftkit::planFixedOrAsked(FFTW_ESTIMATE, [&](unsigned r) {
                return fftwf_plan_dft_r2c_1d(n, a, reinterpret_cast<fftwf_complex*>(b),
                                             r | FFTW_PRESERVE_INPUT);
            });
            inverse = fftkit::planFixedOrAsked(FFTW_ESTIMATE, [&](unsigned r) {
                return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(a), b,
                                             r | FFTW_DESTROY_INPUT);
            });
        }
        ASSERT_TRUE(forward && inverse);
        std::memset(a, 0, sizeof(float) * (n + 2));
        fftwf_execute_dft_r2c(forward, a, reinterpret_cast<fftwf_complex*>(expected));
        for (size_t offset : {size_t(0), size_t(1)}) {
            std::memset(block, 0, sizeof(float) * (n + 2 + 16));
            std::memset(out, 0xFF, sizeof(float) * (n + 2 + 16));
            ASSERT_EQ(fkFftFwdRToCCS32(block + offset, out + 3 * offset, spec, work), fkOk);
            EXPECT_EQ(memcmp(out + 3 * offset, expected, sizeof(float) * (n + 2)), 0) << offset;
            if (n < (1 << 15)) {  // longer ones run FFTW's in-place plan
                ASSERT_EQ(fkFftFwdRToCCS32(block + offset, block + offset, spec, work), fkOk);
                EXPECT_EQ(memcmp(block + offset, expected, sizeof(float) * (n + 2)), 0) << offset;
            }
        }
        std::memset(a, 0, sizeof(float) * (n + 2));
        fftwf_execute_dft_c2r(inverse, reinterpret_cast<fftwf_complex*>(a), expected);
        std::memset(block, 0, sizeof(float) * (n + 2));
        std::memset(out, 0xFF, sizeof(float) * n);
        ASSERT_EQ(fkFftInvCCSToR32(block, out, spec, work), fkOk);
        EXPECT_EQ(memcmp(out, expected, sizeof(float) * n), 0);
        std::memset(out, 0xFF, sizeof(float) * n);
        ASSERT_EQ(fkFftInvScaledCCSToR32(block, out + 1, n, spec, work), fkOk);
        EXPECT_EQ(memcmp(out + 1, expected, sizeof(float) * n), 0);

        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fkFree(work);
        fkFree(a);
        fkFree(b);
        fkFree(expected);
        fkFree(block);
        fkFree(out);
        fkFftFree32(spec);
    }
}

}  // namespace velorin

namespace velorin {

// The complex inverse of an input the caller scaled gives the bits of the
// kit's own scaled inverse and leaves its input as it was: random values
// with +0, -0 and runs of +0 (a few narrow bands in a cleared row), every
// order, aligned or not, in place or not.
TEST(FftKit, PairInverseOfACallerScaledInputGivesTheScaledInverseBits)
{
    struct Placing {
        const char* name;
        size_t srcOffset, dstOffset;  // floats from a 64-byte aligned block
        bool inPlace;
    };
    const Placing placings[] = {
        {"aligned", 0, 0, false},           {"in place", 0, 0, true},
        {"source unaligned", 1, 0, false},  {"destination unaligned", 0, 3, false},
        {"in place unaligned", 1, 0, true},
    };
    for (int order = kFkMinOrder; order <= kFkMaxOrder; ++order) {
        const int n = 1 << order;
        const size_t floats = 2 * static_cast<size_t>(n);
        FkFftPairSpec32* spec = nullptr;
        ASSERT_EQ(fkFftPairInit32(&spec, order), fkOk);
        int workBytes = 0;
        ASSERT_EQ(fkFftPairGetSize32(order, nullptr, &workBytes), fkOk);
        uint8_t* work = static_cast<uint8_t*>(fkMalloc(workBytes));
        float* input = fkMallocFloat(floats);
        float* expected = fkMallocFloat(floats);
        float* scaled = fkMallocFloat(floats);
        float* srcBlock = fkMallocFloat(floats + 16);
        float* dstBlock = fkMallocFloat(floats + 16);
        const float scale = fkFftPairInvScale32(spec);
        EXPECT_EQ(scale, 1.0f / static_cast<float>(n));
        std::mt19937 rng(static_cast<unsigned>(order) * 7919u);
        std::uniform_real_distribution<float> value(-3000.0f, 3000.0f);
        std::uniform_int_distribution<int> kind(0, 9);
        for (bool sparse : {false, true}) {
            for (size_t i = 0; i < floats; ++i) {
                const int k = kind(rng);
                const bool inBand = !sparse || (i / 8) % 5 == 1;
                input[i] = !inBand || k == 0 ? 0.0f : (k == 1 ? -0.0f : value(rng));
                scaled[i] = input[i] * scale;
            }
            ASSERT_EQ(fkFftPairInvCToC32(input, expected, spec, work), fkOk);
            for (const Placing& p : placings) {
                SCOPED_TRACE(std::string(p.name) + (sparse ? ", sparse" : ", dense") + ", order " +
                             std::to_string(order));
                float* src = srcBlock + p.srcOffset;
                float* dst = p.inPlace ? src : dstBlock + p.dstOffset;
                memcpy(src, scaled, floats * sizeof(float));
                ASSERT_EQ(fkFftPairInvScaledCToC32(src, dst, spec, work), fkOk);
                EXPECT_EQ(memcmp(dst, expected, floats * sizeof(float)), 0);
                if (!p.inPlace) {
                    EXPECT_EQ(memcmp(src, scaled, floats * sizeof(float)), 0) << "input changed";
                }
            }
        }
        EXPECT_EQ(fkFftPairInvScaledCToC32(scaled, expected, spec, nullptr), fkNullPtrErr);
        EXPECT_EQ(fkFftPairInvScaledCToC32(nullptr, expected, spec, work), fkNullPtrErr);
        EXPECT_EQ(fkFftPairInvScaledCToC32(scaled, expected, nullptr, work), fkNullPtrErr);
        EXPECT_EQ(fkFftPairInvScale32(nullptr), 0.0f);
        fkFree(work);
        fkFree(input);
        fkFree(expected);
        fkFree(scaled);
        fkFree(srcBlock);
        fkFree(dstBlock);
        fkFftPairFree32(spec);
    }
}

// The kit's alignment class of an array, which picks the plans' direct or
// staged path for every transform, is FFTW's for every address: each float
// and double of two 512-byte rows (one aligned, one a float off) and of
// arrays from the heap; and it is worked out here rather than asked for.
TEST(FftKit, AlignmentClassIsFftwsForEveryAddress)
{
    EXPECT_NE(fftkit::kFloatAlignmentMask, 0u);
    EXPECT_NE(fftkit::kDoubleAlignmentMask, 0u);
    alignas(512) static float floats[257];
    alignas(512) static double doubles[129];
    for (int j = 0; j < 256; ++j) {
        for (float* p : {floats + j, floats + 1 + j})
            ASSERT_EQ(fftkit::alignmentOf(p), fftwf_alignment_of(p)) << j;
    }
    for (int j = 0; j < 128; ++j) {
        for (double* p : {doubles + j, doubles + 1 + j})
            ASSERT_EQ(fftkit::alignmentOf(p), fftw_alignment_of(p)) << j;
    }
    for (size_t n : {1u, 3u, 17u, 1000u, 4099u}) {
        std::vector<float> f(n);
        std::vector<double> d(n);
        for (size_t i = 0; i < n; i += 7) {
            EXPECT_EQ(fftkit::alignmentOf(f.data() + i), fftwf_alignment_of(f.data() + i));
            EXPECT_EQ(fftkit::alignmentOf(d.data() + i), fftw_alignment_of(d.data() + i));
        }
    }
}

}  // namespace velorin
