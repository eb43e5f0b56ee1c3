// The kit from several threads: one shared spec used at once by many callers,
// and specs created and destroyed by several threads while others transform.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int kThreads = 4;

std::vector<float> testSignal(int n, double step)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(1000.0 * std::sin(step * i) + 250.0 * std::cos(0.013 * i * i));
    return x;
}

struct Buffers {
    uint8_t* work;
    float* a;
    float* b;
    Buffers(int values, int workBytes)
    {
        work = static_cast<uint8_t*>(fkMalloc(workBytes));
        a = fkMallocFloat(values + 1);
        b = fkMallocFloat(values + 1);
    }
    ~Buffers()
    {
        fkFree(work);
        fkFree(a);
        fkFree(b);
    }
};

// Forward CCS, inverse, and forward Perm from an unaligned copy, of one spec.
struct Results {
    std::vector<float> ccs, back, perm;
};

Results runFft(const FkFftSpec32* spec, const std::vector<float>& x, Buffers& buf)
{
    const int n = static_cast<int>(x.size());
    Results r;
    memcpy(buf.a, x.data(), n * sizeof(float));
    fkFftFwdRToCCS32(buf.a, buf.b, spec, buf.work);
    r.ccs.assign(buf.b, buf.b + n + 2);
    fkFftInvCCSToR32(buf.b, buf.b, spec, buf.work);
    r.back.assign(buf.b, buf.b + n);
    memcpy(buf.a + 1, x.data(), n * sizeof(float));
    fkFftFwdRToPerm32(buf.a + 1, buf.b, spec, buf.work);
    r.perm.assign(buf.b, buf.b + n);
    return r;
}

TEST(FftKitThreads, SharedSpecGivesIdenticalResultsInEveryThread)
{
    const int order = 13, n = 1 << order;
    FkFftSpec32* spec = nullptr;
    ASSERT_EQ(fkFftInit32(&spec, order), fkOk);
    int workBytes = 0;
    ASSERT_EQ(fkFftGetSize32(order, nullptr, nullptr, &workBytes), fkOk);
    const std::vector<float> x = testSignal(n, 0.05);
    Buffers mine(n + 2, workBytes);
    const Results expected = runFft(spec, x, mine);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            Buffers buf(n + 2, workBytes);
            for (int i = 0; i < 100; ++i) {
                const Results r = runFft(spec, x, buf);
                if (r.ccs != expected.ccs || r.back != expected.back || r.perm != expected.perm) ++mismatches;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    fkFftFree32(spec);
}

// Lengths a rate converter may switch between.
constexpr int kLengths[] = {14700, 3675, 2352, 11025, 7350, 4096};

std::vector<float> dftOf(const FkDftSpec32* spec, const std::vector<float>& x, int workBytes)
{
    const int n = static_cast<int>(x.size());
    Buffers buf(n + 2, workBytes);
    memcpy(buf.a, x.data(), n * sizeof(float));
    fkDftFwdRToCCS32(buf.a, buf.a, spec, buf.work);
    return std::vector<float>(buf.a, buf.a + 2 * (n / 2 + 1));
}

TEST(FftKitThreads, LazyCreationFromSeveralThreadsIsSafe)
{
    // Reference spectra from specs made on this thread; plans made for the
    // same length give bit-identical results, so any damage shows.
    std::vector<std::vector<float>> inputs, expected;
    for (int n : kLengths) {
        FkDftSpec32* spec = nullptr;
        ASSERT_EQ(fkDftInit32(&spec, n), fkOk);
        int workBytes = 0;
        fkDftGetSize32(n, nullptr, nullptr, &workBytes);
        inputs.push_back(testSignal(n, 0.11));
        expected.push_back(dftOf(spec, inputs.back(), workBytes));
        fkDftFree32(spec);
    }

    std::atomic<int> failures{0}, mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                const int which = (t + i) % static_cast<int>(std::size(kLengths));
                const int n = kLengths[which];
                FkDftSpec32* spec = nullptr;
                FkFftSpec64* other = nullptr;  // planner traffic of the other precision
                if (fkDftInit32(&spec, n) != fkOk || fkFftInit64(&other, 1 + (t + i) % 16) != fkOk) {
                    ++failures;
                    fkDftFree32(spec);
                    continue;
                }
                int workBytes = 0;
                fkDftGetSize32(n, nullptr, nullptr, &workBytes);
                if (dftOf(spec, inputs[which], workBytes) != expected[which]) ++mismatches;
                fkDftFree32(spec);
                fkFftFree64(other);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace

}  // namespace velorin
