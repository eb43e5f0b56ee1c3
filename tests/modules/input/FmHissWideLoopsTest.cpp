// The FM hiss remover's eight-bin spectrum loops against its one-bin loops,
// bit for bit: the rewritten spectra, the published sums and the detector's
// state over runs of frames of music and of spectra full of awkward values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/FftProcessor.h"
#include "dsp/FftWorkMemory.h"
#include "modules/ModuleTestSupport.h"
#include "modules/input/FmHissRemover.h"
#include "modules/input/FmHissRemoverSettings.h"
#include "modules/input/FmHissRemoverState.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The wide loops back on at the scope's end whatever a test left.
struct WideLoopsBack {
    ~WideLoopsBack() { FmHissRemover::useWideLoops(true); }
};

// A remover bound to its own work memory at 44.1 kHz, at one order.
struct Remover {
    FftWorkMemory work;
    AlignedPtr<FmHissRemover> remover;

    Remover(const FmHissRemoverSettings& settings, int32_t order)
    {
        ensureFftSpecs();
        work.allocate(true);
        remover = makeAligned<FmHissRemover>(&settings);
        remover->attachWorkMemory(work);
        remover->setSampleRate(44100.0f);
        remover->updateOrder(order);
    }
    ~Remover() { work.release(); }
};

float nanWith(uint32_t sign, uint32_t payload)
{
    return std::bit_cast<float>((sign << 31) | 0x7FC00000u | (payload & 0x3FFFFFu));
}

// A pair spectrum of `bins` bins (four floats each) over many scales with
// silent bins, one silent channel, channels far apart (the ratio limit's
// two branches), negative zeros, subnormals, infinities and NaN of either
// sign and several payloads, alone or in both channels.
std::vector<float> awkwardSpectrum(std::mt19937& rng, int32_t bins)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-20, 20);
    std::uniform_int_distribution<int> kind(0, 31);
    std::uniform_int_distribution<uint32_t> bits(0, 0xFFFFFFu);
    std::vector<float> x(4 * static_cast<size_t>(bins) + 8, 0.0f);
    for (int32_t k = 0; k < bins; ++k) {
        float* b = x.data() + 4 * k;
        const int e = scale(rng);
        for (int j = 0; j < 4; ++j) b[j] = std::ldexp(unit(rng), e);
        switch (kind(rng)) {
        case 0: b[0] = b[1] = b[2] = b[3] = 0.0f; break;
        case 1: b[0] = b[1] = b[2] = b[3] = -0.0f; break;
        case 2: b[2] = b[3] = 0.0f; break;
        case 3: b[0] = -0.0f, b[1] = 0.0f; break;
        case 4: b[2] *= 1e4f, b[3] *= 1e4f; break;
        case 5: b[0] *= 1e4f; break;
        case 6: b[0] = 1e-40f, b[1] = -1e-42f, b[2] = b[3] = 1e-41f; break;
        case 7: b[0] = 1e-13f, b[1] = b[2] = b[3] = 0.0f; break;
        case 8: b[1] = kInf; break;
        case 9: b[0] = -kInf, b[3] = kInf; break;
        case 10: b[static_cast<int>(bits(rng) % 4)] = nanWith(bits(rng) & 1, bits(rng)); break;
        case 11: b[0] = nanWith(0, bits(rng)), b[2] = nanWith(1, bits(rng)); break;
        case 12: b[1] = nanWith(1, bits(rng)), b[3] = nanWith(0, bits(rng)); break;
        case 13:
            for (int j = 0; j < 4; ++j) b[j] = nanWith(bits(rng) & 1, bits(rng));
            break;
        case 14: b[0] = nanWith(0, 1), b[3] = -kInf; break;
        case 15: b[2] = -b[0], b[3] = -b[1]; break;  // anti-phase
        case 16: b[2] = b[0], b[3] = b[1]; break;    // common
        default: break;
        }
    }
    return x;
}

// The frames' spectra of music-a.wav at one order, every other frame
// scaled far down (silent-bin skips) and some far up.
std::vector<std::vector<float>> musicSpectra(Remover& r, int32_t order, int32_t frames)
{
    const std::vector<float> music = musicFrames();
    const int32_t n = 1 << order;
    std::vector<std::vector<float>> out;
    for (int32_t f = 0; f < frames; ++f) {
        std::vector<float> pairs(2 * static_cast<size_t>(n));
        const size_t at = static_cast<size_t>(f) * static_cast<size_t>(n) * 2 + 44100 * 2;
        const float gain = f % 4 == 1 ? 1e-9f : (f % 4 == 3 ? 1e6f : 1.0f);
        for (int32_t i = 0; i < 2 * n; ++i) pairs[i] = gain * music[(at + i) % music.size()];
        std::vector<float> spectrum(4 * static_cast<size_t>(n) + 8);
        FftProcessor::forwardPair(r.remover.get(), spectrum.data(), order, pairs.data());
        out.push_back(std::move(spectrum));
    }
    return out;
}

// Runs the spectra through a wide and a one-bin remover in turn; each
// rewritten spectrum, the sums and the detector's state must agree bitwise.
void expectSameBits(const FmHissRemoverSettings& settings, int32_t order,
                    const std::vector<std::vector<float>>& spectra)
{
    Remover wide(settings, order), narrow(settings, order);
    for (size_t f = 0; f < spectra.size(); ++f) {
        std::vector<float> a = spectra[f], b = spectra[f];
        ASSERT_TRUE(FmHissRemover::useWideLoops(true));
        HissState::processSpectrum(*wide.remover, a.data());
        FmHissRemover::useWideLoops(false);
        HissState::processSpectrum(*narrow.remover, b.data());
        FmHissRemover::useWideLoops(true);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(a[i]), std::bit_cast<uint32_t>(b[i]))
                << "order " << order << " frame " << f << " value " << i << ": " << a[i] << " " << b[i]
                << " in " << spectra[f][i - i % 4] << " " << spectra[f][i - i % 4 + 1] << " "
                << spectra[f][i - i % 4 + 2] << " " << spectra[f][i - i % 4 + 3];
        ASSERT_EQ(std::bit_cast<uint32_t>(wide.remover->removedSum()),
                  std::bit_cast<uint32_t>(narrow.remover->removedSum()))
            << "frame " << f;
        ASSERT_EQ(std::bit_cast<uint32_t>(wide.remover->inputSum()),
                  std::bit_cast<uint32_t>(narrow.remover->inputSum()))
            << "frame " << f;
        ASSERT_EQ(std::bit_cast<uint32_t>(wide.remover->smoothedLevel()),
                  std::bit_cast<uint32_t>(narrow.remover->smoothedLevel()))
            << "frame " << f;
        ASSERT_EQ(wide.remover->measuring(), narrow.remover->measuring());
        ASSERT_EQ(wide.remover->triggerHold(), narrow.remover->triggerHold());
        ASSERT_EQ(wide.remover->weightedOffHold(), narrow.remover->weightedOffHold());
    }
}

// FNV-1a over the bytes of `count` floats, continued from h.
uint64_t hashFloats(uint64_t h, const float* x, size_t count)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(x);
    for (size_t i = 0; i < count * sizeof(float); ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h;
}

// The hash of every rewritten spectrum and of both sums over the frames.
uint64_t hashOfRun(const FmHissRemoverSettings& settings, int32_t order,
                   const std::vector<std::vector<float>>& spectra)
{
    Remover r(settings, order);
    uint64_t h = 0xCBF29CE484222325ull;
    for (const std::vector<float>& frame : spectra) {
        std::vector<float> x = frame;
        HissState::processSpectrum(*r.remover, x.data());
        const float sums[2] = {r.remover->removedSum(), r.remover->inputSum()};
        h = hashFloats(hashFloats(h, x.data(), x.size()), sums, 2);
    }
    return h;
}

FmHissRemoverSettings settingsWith(float reduce, float medianPos, float maxMultiplier)
{
    FmHissRemoverSettings s;
    s.enabled = 1;
    s.reduce = reduce;
    s.medianPos = medianPos;
    s.maxMultiplier = maxMultiplier;
    s.historySeconds = 0.2f;
    return s;
}

// The awkward spectra's run, hashed.
uint64_t awkwardRunHash()
{
    std::mt19937 rng(77);
    uint64_t h = 0;
    for (const FmHissRemoverSettings& s :
         {settingsWith(150.0f, 25.0f, 2.0f), settingsWith(50.0f, 90.0f, 5.0f)}) {
        for (const int32_t order : {10, 5}) {
            std::vector<std::vector<float>> spectra;
            for (int f = 0; f < 8; ++f) spectra.push_back(awkwardSpectrum(rng, 1 << (order - 1)));
            h = h * 31 + hashOfRun(s, order, spectra);
        }
    }
    return h;
}

}  // namespace

// Music at the streamed order and at small orders (order 3 has no eight-bin
// step), under the default reduction, a weak one (ratio limit 1) and the
// largest; the history fills over the frames.
TEST(FmHissWideLoops, MusicFramesAreTheOneBinLoops)
{
    WideLoopsBack back;
    if (!FmHissRemover::useWideLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    for (const FmHissRemoverSettings& s :
         {settingsWith(150.0f, 25.0f, 2.0f), settingsWith(50.0f, 60.0f, 5.0f),
          settingsWith(300.0f, 2.0f, 0.5f)}) {
        for (const int32_t order : {10, 7, 4, 3}) {
            Remover source(s, order);
            expectSameBits(s, order, musicSpectra(source, order, order == 10 ? 40 : 24));
        }
    }
}

// Spectra of awkward values; the frame levels they give (NaN, infinite,
// zero) reach the removal loop's limits too.
TEST(FmHissWideLoops, AwkwardSpectraAreTheOneBinLoops)
{
    WideLoopsBack back;
    if (!FmHissRemover::useWideLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    std::mt19937 rng(2025);
    for (const FmHissRemoverSettings& s :
         {settingsWith(150.0f, 25.0f, 2.0f), settingsWith(50.0f, 90.0f, 5.0f)}) {
        for (const int32_t order : {10, 5, 4}) {
            std::vector<std::vector<float>> spectra;
            for (int f = 0; f < 12; ++f) spectra.push_back(awkwardSpectrum(rng, 1 << (order - 1)));
            expectSameBits(s, order, spectra);
        }
    }
}

// The bytes the one-bin loops gave before their sums and products were
// pinned (the hash taken with that code), in whichever form runs: NaN of
// either sign and payload in the spectra, infinities, silent bins.
TEST(FmHissWideLoops, AwkwardSpectraKeepTheirBytes)
{
    WideLoopsBack back;
    EXPECT_EQ(awkwardRunHash(), 3413018147159946464ull);
    FmHissRemover::useWideLoops(false);
    EXPECT_EQ(awkwardRunHash(), 3413018147159946464ull);
}

}  // namespace velorin
