// Noise calibration of the spectral worker: windowed noise with a spectrum
// falling by 3 dB per octave goes through the worker's own generation; the
// ratio of the noise's magnitude sums to those of the generated signals,
// smoothed across frequency and bounded, becomes the two correction curves.
//
// A calibration reads no audio: its curves follow from the worker's
// settings copy, geometry, kernels, block window, channel count and noise
// generator alone. Every lane has its own worker and each calibrates on its
// first block, so a calibration run in one go (shape_collect_immediately)
// is published to the process's other workers: one that starts with the
// same inputs waits for a run in progress, or takes a finished one, instead
// of running its 65 steps again. It takes exactly what its own run would
// have left: the curves, the generator's state, the envelope, the
// traversal toggle and the moves of a spectrum ring.
//
// A worker without a ring that waits for a run in progress takes steps of
// it meanwhile: the steps are independent but for the generator, whose
// state at the start of any step follows from the one before the run, so
// each step's magnitude rows go to a row area of the process and the
// running worker adds them to the sums in the order of the steps, with the
// bits of one worker's run.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <mutex>
#include <numbers>

#include "core/ScratchPool.h"
#include "modules/spectral/MagnitudeFrames.h"
#include "modules/spectral/SharedCalibrations.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerMath.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "platform/VectorForms.h"

namespace velorin {

using namespace spectral_worker;

namespace {

constexpr int32_t kCalibrationSteps = 128;  // channel-blocks collected before the curves are made
constexpr float kNoiseLevel = 10.0f;

// The shape kernels' values a calibration reads: kernel m (1..3) from 0 to
// 2 r m, r = kernelHalf / 2 <= N / 4.
constexpr int32_t kKernelValues = 3 * SpectralWorker::kMaxSize + 3;
constexpr int32_t kCurveValues = SpectralWorker::kMaxSize + 2;  // 2 (N / 2 + 1)

// Channel-blocks of a run: 129 steps of one channel or 65 of two.
constexpr int32_t kChannelSteps = kCalibrationSteps + 2;
constexpr int32_t kRowValues = SpectralWorker::kMaxSize / 2 + 16;  // N / 2 + 1 magnitudes, and room

// The generator's state after `draws` draws of the linear congruence
// (two steps of it a noise value).
uint32_t advanceNoise(uint32_t state, uint64_t draws)
{
    uint32_t mul = 1103515245u;
    uint32_t add = 12345u;
    uint32_t totalMul = 1u;
    uint32_t totalAdd = 0u;
    for (uint64_t k = 2 * draws; k != 0; k >>= 1) {
        if (k & 1u) {
            totalMul *= mul;
            totalAdd = totalAdd * mul + add;
        }
        add = (mul + 1u) * add;
        mul *= mul;
    }
    return totalMul * state + totalAdd;
}

}  // namespace

// The process's published calibrations (a friend of the worker: it reads
// and fills the worker's calibration state).
struct SharedCalibrationTable {
    struct StepArea;

    // One published calibration. The inputs are written while the entry is
    // claimed and stay as they are while anyone reads them (readers > 0).
    struct SharedCalibration {
        static constexpr int32_t kFree = 0;
        static constexpr int32_t kClaimed = 1;  // its owner writes the inputs
        static constexpr int32_t kRunning = 2;  // its owner runs the steps
        static constexpr int32_t kReady = 3;
        std::atomic<int32_t> state{kFree};
        std::atomic<int32_t> readers{0};

        SpectralWorkerSettings cfg;
        SpectralWorker::Geometry geometry;
        int32_t feature = 0;
        int32_t order = 0;
        int32_t channels = 0;
        int32_t kernelWidth = 0;
        float sampleRate = 0.0f;
        uint32_t noiseBefore = 0;
        alignas(64) float window[SpectralWorker::kMaxSize];
        alignas(64) float kernels[kKernelValues];

        int32_t steps = 0;
        uint32_t noiseAfter = 0;
        alignas(64) float curves[2][kCurveValues];
        std::atomic<StepArea*> area{nullptr};  // while its steps are shared out
    };

    // The rows of one run's steps, which its waiting workers help with: a
    // step's slot holds its channels' magnitude sums of the noise and of the
    // two generated signals, written by whoever took the step.
    struct StepArea {
        static constexpr int32_t kPending = 0;
        static constexpr int32_t kDone = 1;
        static constexpr int32_t kAgain = 2;    // not taken cleanly: the run's owner repeats it
        static constexpr int32_t kUnclean = 3;  // its own call ran without buffers
        std::atomic<int32_t> inUse{0};
        std::atomic<int32_t> helpers{0};
        std::atomic<int32_t> next{0};
        int32_t steps = 0;
        std::atomic<int32_t> done[kChannelSteps];
        alignas(64) float rows[3][kChannelSteps][kRowValues];
    };
    static StepArea stepArea;

    static constexpr int32_t kSharedEntries = 6;
    static SharedCalibration sharedCalibrations[kSharedEntries];
    static std::atomic<uint32_t> nextRecycled;
    static std::atomic<int64_t> calibrationsTaken;
    static std::atomic<int64_t> calibrationsRun;
    static std::atomic<int64_t> stepsHelped;
    static std::mutex findOrClaim;  // held over a worker's find and claim

    // Kernel m's values that a calibration reads, and where they sit in a
    // shared entry's kernel row.
    static int32_t kernelValues(const SpectralWorker& w, int32_t m) { return w.geometry.kernelHalf * m + 1; }

    static int32_t kernelOffset(const SpectralWorker& w, int32_t m)
    {
        int32_t offset = 0;
        for (int32_t k = 1; k < m; ++k) offset += kernelValues(w, k);
        return offset;
    }

    // Whether a worker's calibration can go through the shared entries: one
    // run of every step from a cleared start, outside a calibration's own call.
    static bool shareable(const SpectralWorker& w, const SpectralCall& c)
    {
        return w.calibrationCount == 0 && !c.calibrationPass && w.cfg.shape_collect_immediately &&
               w.analysisWindow && w.fftSize() >= 1 && w.fftSize() <= SpectralWorker::kMaxSize &&
               w.halfSize() == w.fftSize() / 2 && w.geometry.kernelHalf >= 0 &&
               2 * w.geometry.kernelHalf <= w.fftSize() && (c.channels == 1 || c.channels == 2);
    }

    static bool sameInputs(const SharedCalibration& e, const SpectralWorker& w, const SpectralCall& c)
    {
        if (e.feature != static_cast<int32_t>(w.feature) || e.order != w.fftOrder() ||
            e.channels != c.channels || e.kernelWidth != w.exciterKernelWidth ||
            e.noiseBefore != w.noiseState)
            return false;
        if (std::bit_cast<uint32_t>(e.sampleRate) != std::bit_cast<uint32_t>(w.sampleRate()) ||
            std::memcmp(&e.geometry, &w.geometry, sizeof(e.geometry)) != 0 ||
            std::memcmp(&e.cfg, &w.cfg, sizeof(e.cfg)) != 0)
            return false;
        if (std::memcmp(e.window, w.analysisWindow, sizeof(float) * static_cast<size_t>(w.fftSize())) != 0)
            return false;
        for (int32_t m = 1; m <= 3; ++m) {
            if (std::memcmp(e.kernels + kernelOffset(w, m), w.shapeKernel[m - 1],
                            sizeof(float) * static_cast<size_t>(kernelValues(w, m))) != 0)
                return false;
        }
        return true;
    }

    static void storeInputs(SharedCalibration& e, const SpectralWorker& w, const SpectralCall& c)
    {
        std::memcpy(&e.cfg, &w.cfg, sizeof(e.cfg));  // the padding too, which the key compares
        e.geometry = w.geometry;
        e.feature = static_cast<int32_t>(w.feature);
        e.order = w.fftOrder();
        e.channels = c.channels;
        e.kernelWidth = w.exciterKernelWidth;
        e.sampleRate = w.sampleRate();
        e.noiseBefore = w.noiseState;
        std::memcpy(e.window, w.analysisWindow, sizeof(float) * static_cast<size_t>(w.fftSize()));
        for (int32_t m = 1; m <= 3; ++m)
            std::memcpy(e.kernels + kernelOffset(w, m), w.shapeKernel[m - 1],
                        sizeof(float) * static_cast<size_t>(kernelValues(w, m)));
    }

    // An entry running or holding the worker's calibration, counted as read
    // (the caller lets it go), or null.
    static SharedCalibration* findShared(const SpectralWorker& w, const SpectralCall& c)
    {
        for (SharedCalibration& e : sharedCalibrations) {
            e.readers.fetch_add(1);
            const int32_t s = e.state.load();
            if ((s == SharedCalibration::kRunning || s == SharedCalibration::kReady) && sameInputs(e, w, c))
                return &e;
            e.readers.fetch_sub(1);
        }
        return nullptr;
    }

    // A free entry, else a finished one nobody reads, claimed; or null.
    static SharedCalibration* claimShared()
    {
        auto take = [](SharedCalibration& e, int32_t from) {
            int32_t expected = from;
            if (!e.state.compare_exchange_strong(expected, SharedCalibration::kClaimed)) return false;
            if (e.readers.load() == 0) return true;
            e.state.store(from);
            return false;
        };
        for (SharedCalibration& e : sharedCalibrations) {
            if (take(e, SharedCalibration::kFree)) return &e;
        }
        const uint32_t start = nextRecycled.fetch_add(1);
        for (int32_t i = 0; i < kSharedEntries; ++i) {
            SharedCalibration& e = sharedCalibrations[(start + static_cast<uint32_t>(i)) % kSharedEntries];
            if (take(e, SharedCalibration::kReady)) return &e;
        }
        return nullptr;
    }

    // The noise's spectral envelope for the current size (pairs of bins share
    // a value).
    static void fillNoiseEnvelope(SpectralWorker& w)
    {
        const int32_t n = w.fftSize();
        if (n == w.envelopeSize) return;
        w.envelopeSize = n;
        w.noiseEnvelope[0] = w.noiseEnvelope[1] = kNoiseLevel;
        for (int32_t i = 2; i <= n; ++i)
            // NOLINTNEXTLINE(bugprone-integer-division)
            w.noiseEnvelope[i] = static_cast<float>(10.0 / std::sqrt(static_cast<double>(i / 2)));
    }
};

SharedCalibrationTable::SharedCalibration SharedCalibrationTable::sharedCalibrations[kSharedEntries];
SharedCalibrationTable::StepArea SharedCalibrationTable::stepArea;
std::atomic<uint32_t> SharedCalibrationTable::nextRecycled{0};
std::atomic<int64_t> SharedCalibrationTable::calibrationsTaken{0};
std::atomic<int64_t> SharedCalibrationTable::calibrationsRun{0};
std::atomic<int64_t> SharedCalibrationTable::stepsHelped{0};
std::mutex SharedCalibrationTable::findOrClaim;

namespace {

using SharedCalibration = SharedCalibrationTable::SharedCalibration;
using StepArea = SharedCalibrationTable::StepArea;

}  // namespace

int64_t sharedCalibrationsTaken()
{
    return SharedCalibrationTable::calibrationsTaken.load(std::memory_order_relaxed);
}

int64_t sharedCalibrationsRun()
{
    return SharedCalibrationTable::calibrationsRun.load(std::memory_order_relaxed);
}

int64_t sharedCalibrationStepsHelped()
{
    return SharedCalibrationTable::stepsHelped.load(std::memory_order_relaxed);
}

// The worker's own generator with the range of the C library's rand
// (0 .. 2^31 - 1), so that every worker sees the same noise whatever the
// process does elsewhere.
float spectral_worker::noiseDraw(uint32_t& state)
{
    state = state * 1103515245u + 12345u;
    const uint32_t hi = state >> 16;
    state = state * 1103515245u + 12345u;
    const uint32_t r = ((hi << 15) ^ (state >> 16)) & 0x7fffffffu;
    return static_cast<float>(static_cast<int32_t>(r & 0x7fff) - 0x4000);
}

float SpectralWorker::nextNoise()
{
    return noiseDraw(noiseState);
}

bool spectral_worker::noiseLanesRun()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

// A draw keeps only the low 15 bits of r, which are those of its second
// state's top half (hi lands from bit 15 up): lane j holds the state of
// draw j of the group (2 (j + 1) steps on) and moves 16 steps a group.
__attribute__((target("avx2"))) int32_t
spectral_worker::windowedNoiseWide(uint32_t& state, const float* window, float* x, int32_t count)
{
    if (count < 8) return 0;
    alignas(32) uint32_t lanes[8];
    for (int32_t j = 0; j < 8; ++j) lanes[j] = advanceNoise(state, static_cast<uint64_t>(j) + 1);
    const uint32_t groupAdd = advanceNoise(0u, 8);
    const uint32_t groupMul = advanceNoise(1u, 8) - groupAdd;
    const __m256i mul = _mm256_set1_epi32(static_cast<int32_t>(groupMul));
    const __m256i add = _mm256_set1_epi32(static_cast<int32_t>(groupAdd));
    const __m256i low = _mm256_set1_epi32(0x7fff);
    const __m256i centre = _mm256_set1_epi32(0x4000);
    __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(s, 16), low), centre);
        _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_loadu_ps(window + i)));
        s = _mm256_add_epi32(_mm256_mullo_epi32(s, mul), add);
    }
    state = advanceNoise(state, static_cast<uint64_t>(i));
    return i;
}

SpectralWorker::CalibrationStep SpectralWorker::calibrationStep(const SpectralCall& sc,
                                                                float* const (&rows)[3][2], bool add)
{
    // One step: each channel's magnitudes of the noise and of the two
    // generated signals added to (or stored in) `rows` [noise, signal 1,
    // signal 2][channel].
    const BlockInfo& block = *sc.block;
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    ScratchClaim<3> buffers(block.scratchPool);
    if (!buffers.ok()) return CalibrationStep::NoBuffers;
    float* a = buffers[0];
    float* b = buffers[1];
    float* cbuf = buffers[2];
    auto put = [&](float* row, int32_t j, float v) {
        if (add)
            row[j] += v;
        else
            row[j] = v;
    };
    // The magnitudes of bins j .. j + 3 into the row (added to it after
    // the first step, the row's value first) as put puts the scalar
    // ones: the four-lane refined magnitude gives their bits.
    auto putFour = [&](float* row, int32_t j, __m128 m) {
        _mm_storeu_ps(row + j, add ? addKeepingFirst(_mm_loadu_ps(row + j), m) : m);
    };
    const bool wide = wideFormsRun();
    auto putMagnitudes = [&](float* row, const float* spectrum) {
        magnitudesIntoRow(row, spectrum, h + 1, add, true);
    };
    SharedCalibrationTable::fillNoiseEnvelope(*this);

    // The channels draw their noise and add to the sums in ascending order
    // whichever order the toggle gives their work, so that the curves do
    // not depend on it (inline and threaded workers agree bit for bit).
    auto order = [](int32_t k) { return k; };
    auto flip = [&] {
        if (sc.orderToggle) *sc.orderToggle = !*sc.orderToggle;
    };

    // The spectra go to rows that are free at the time (the call's
    // outputs before it, its input after it): in place, a forward of
    // these lengths would run out of place through the kit's work area
    // and be copied back. The noise's spectrum takes the inverse's 1/N
    // after its magnitudes (the product of the kit's scaled copy).
    const float scale = inverseScale(fftOrder());
    for (int32_t k = 0; k < sc.channels; ++k) {
        const int32_t ch = order(k);
        float* x = a + ch * kStride;
        float* spectrum = b + ch * kStride;
        uint8_t* work = channelFftWork[ch];
        int32_t i = noiseLanesRun() ? windowedNoiseWide(noiseState, analysisWindow, x, n) : 0;
        for (; i < n; ++i) x[i] = nextNoise() * analysisWindow[i];
        forwardFft(x, spectrum, fftOrder(), work);
        for (int32_t i = 0; i <= n; ++i) spectrum[i] *= noiseEnvelope[i];
        spectrum[n + 1] = 0.0f;
        // Each bin's magnitude, then its 1/N: eight bins a step where
        // the wide form runs (their magnitudes, then their products),
        // four bins a step after them.
        const __m128 scale4 = _mm_set1_ps(scale);
        int32_t j = wide ? magnitudesIntoRowWide(rows[0][ch], spectrum, h + 1, add) : 0;
        for (int32_t i = 0; i < 2 * j; i += 4)
            _mm_storeu_ps(spectrum + i, _mm_mul_ps(_mm_loadu_ps(spectrum + i), scale4));
        for (; j + 4 <= h + 1; j += 4) {
            putFour(rows[0][ch], j, refinedMagnitudesAt(spectrum, j));
            _mm_storeu_ps(spectrum + 2 * j, _mm_mul_ps(_mm_loadu_ps(spectrum + 2 * j), scale4));
            _mm_storeu_ps(spectrum + 2 * j + 4, _mm_mul_ps(_mm_loadu_ps(spectrum + 2 * j + 4), scale4));
        }
        for (; j <= h; ++j) {
            put(rows[0][ch], j, refinedMagnitude(spectrum[2 * j], spectrum[2 * j + 1]));
            spectrum[2 * j] *= scale;
            spectrum[2 * j + 1] *= scale;
        }
        inverseScaledFft(spectrum, x, fftOrder(), work);
    }
    flip();

    SpectralCall inner = sc;
    inner.input = a;
    inner.output = b;
    inner.output2 = cbuf;
    inner.differenceOutput = true;
    inner.calibrationPass = true;
    inner.liveCall = false;
    call.input = nullptr;
    run(inner);
    const bool ran = call.input == a;  // the call takes the record only with its buffers

    for (int32_t k = 0; k < sc.channels; ++k) {
        const int32_t ch = order(k);
        uint8_t* work = channelFftWork[ch];
        float* spectrum = a + ch * kStride;
        forwardFft(b + ch * kStride, spectrum, fftOrder(), work);
        putMagnitudes(rows[1][ch], spectrum);
        forwardFft(cbuf + ch * kStride, spectrum, fftOrder(), work);
        putMagnitudes(rows[2][ch], spectrum);
    }
    flip();
    return ran ? CalibrationStep::Ran : CalibrationStep::NotRan;
}

bool SpectralWorker::calibrationSumStep(const SpectralCall& c)
{
    if (calibrationCount == 0) {
        const int32_t h = halfSize();
        std::fill(calibInput, calibInput + h + 1, 0.0f);
        std::fill(calibOutput1, calibOutput1 + h + 1, 0.0f);
        std::fill(calibOutput2, calibOutput2 + h + 1, 0.0f);
    }
    float* const sums[3][2] = {
        {calibInput, calibInput}, {calibOutput1, calibOutput1}, {calibOutput2, calibOutput2}};
    const CalibrationStep result = calibrationStep(c, sums, true);
    if (result == CalibrationStep::NoBuffers) return false;
    const int32_t count = calibrationCount + c.channels;
    if (count <= kCalibrationSteps) {
        calibrationCount = count;
        return result == CalibrationStep::Ran;
    }
    calibrationCount = -1;
    finishCalibration();
    return result == CalibrationStep::Ran;
}

// A calibration shared between the workers that start the same one: the
// find or claim of its entry, the steps (with the waiting workers where
// there is a step area) and the hand-over of its curves.
struct SpectralWorker::SharedRun {
    using StepResult = CalibrationStep;
    SpectralWorker& w;
    const SpectralCall& c;
    const bool ringless;
    SharedCalibration* e = nullptr;
    StepArea* area = nullptr;

    // Step s of a run that starts from generator state `before`, into its
    // rows of the area.
    StepResult rowStep(const SpectralCall& sc, StepArea& run, int32_t s, uint32_t before)
    {
        w.noiseState = advanceNoise(before, static_cast<uint64_t>(s) * static_cast<uint64_t>(sc.channels) *
                                                static_cast<uint64_t>(w.fftSize()));
        const int32_t r = s * sc.channels;
        float* const rows[3][2] = {{run.rows[0][r], run.rows[0][r + sc.channels - 1]},
                                   {run.rows[1][r], run.rows[1][r + sc.channels - 1]},
                                   {run.rows[2][r], run.rows[2][r + sc.channels - 1]}};
        return w.calibrationStep(sc, rows, false);
    }

    // Takes steps of the area's run until none is left.
    void takeSteps(StepArea& run, uint32_t before, bool owner)
    {
        SpectralCall sc = c;
        sc.orderToggle = nullptr;  // the owner sets its toggle once for the run
        for (;;) {
            const int32_t s = run.next.fetch_add(1);
            if (s >= run.steps) break;
            const StepResult result = rowStep(sc, run, s, before);
            int32_t state = StepArea::kAgain;
            if (result == StepResult::Ran)
                state = StepArea::kDone;
            else if (result == StepResult::NotRan && owner)
                state = StepArea::kUnclean;
            if (!owner) SharedCalibrationTable::stepsHelped.fetch_add(1, std::memory_order_relaxed);
            run.done[s].store(state);
            run.done[s].notify_all();
        }
    }

    // The entry of this calibration, found (true: its curves taken, the
    // calibration is done) or claimed (e; null when none could be had).
    bool findOrClaim()
    {
        for (;;) {
            // The find and the claim under one lock: of the workers that
            // start one calibration together, the first claims it and the
            // others find it running.
            {
                const std::lock_guard<std::mutex> hold(SharedCalibrationTable::findOrClaim);
                e = SharedCalibrationTable::findShared(w, c);
                if (!e) {
                    claim();
                    return false;
                }
            }
            int32_t s = e->state.load();
            if (s == SharedCalibration::kRunning && ringless) {
                helpRunning();
                s = e->state.load();
            }
            while (s == SharedCalibration::kRunning) {
                e->state.wait(s);
                s = e->state.load();
            }
            if (s == SharedCalibration::kReady) {
                takeReady();
                return true;
            }
            e->readers.fetch_sub(1);  // given up by its owner: find or claim again
        }
    }

    // A free entry for this calibration (under the table's lock), with the
    // step area where the run has no ring and the area is free.
    void claim()
    {
        e = SharedCalibrationTable::claimShared();
        if (!e) return;
        SharedCalibrationTable::calibrationsRun.fetch_add(1, std::memory_order_relaxed);
        SharedCalibrationTable::storeInputs(*e, w, c);
        if (ringless) {
            int32_t unused = 0;
            if (SharedCalibrationTable::stepArea.inUse.compare_exchange_strong(unused, 1))
                area = &SharedCalibrationTable::stepArea;
        }
        if (area) {
            area->steps = kCalibrationSteps / c.channels + 1;
            area->next.store(0);
            for (int32_t s = 0; s < area->steps; ++s) area->done[s].store(StepArea::kPending);
            e->area.store(area);
        }
        e->state.store(SharedCalibration::kRunning);
    }

    // Steps of the run meanwhile, from this worker's generator state (the
    // same as the run's), which is kept.
    void helpRunning()
    {
        if (StepArea* running = e->area.load()) {
            running->helpers.fetch_add(1);
            if (e->area.load() == running) {
                const uint32_t before = w.noiseState;
                takeSteps(*running, before, false);
                w.noiseState = before;
            }
            running->helpers.fetch_sub(1);
            running->helpers.notify_all();
        }
    }

    // What the steps would have left: each flips the toggle twice and its
    // own call flips it once more when it runs the channels inline; with a
    // ring, the first call moves it on by the last block's frames and every
    // later one by none (which makes its previous index the newest).
    void takeReady()
    {
        if (w.variant().usesRing && w.ring) {
            w.ringPreviousIndex = w.ring->newest();
            w.ring->advance(w.ringAdvance);
            w.ringAdvance = 0;
            if (e->steps > 1) {
                w.ringPreviousIndex = w.ring->newest();
                w.ring->advance(0);
            }
        }
        SharedCalibrationTable::fillNoiseEnvelope(w);
        const size_t values = sizeof(float) * static_cast<size_t>(2 * w.halfSize() + 2);
        std::memcpy(w.correctionCurve[0], e->curves[0], values);
        std::memcpy(w.correctionCurve[1], e->curves[1], values);
        w.noiseState = e->noiseAfter;
        w.calibrationCount = -1;
        const bool inlineChannels = !(w.useChannelThread && c.jobSlot);
        if (c.orderToggle && inlineChannels && (e->steps & 1)) *c.orderToggle = !*c.orderToggle;
        e->readers.fetch_sub(1);
        SharedCalibrationTable::calibrationsTaken.fetch_add(1, std::memory_order_relaxed);
    }

    // Steps with the waiting workers, then their rows into the sums in the
    // order of the steps. A step left without buffers is repeated here;
    // failing again, it ends the run as the step by step run would, after
    // the steps before it.
    void stepsWithHelpers(int32_t& steps, bool& clean)
    {
        const uint32_t before = w.noiseState;
        takeSteps(*area, before, true);
        const int32_t h = w.halfSize();
        std::fill(w.calibInput, w.calibInput + h + 1, 0.0f);
        std::fill(w.calibOutput1, w.calibOutput1 + h + 1, 0.0f);
        std::fill(w.calibOutput2, w.calibOutput2 + h + 1, 0.0f);
        SharedCalibrationTable::fillNoiseEnvelope(w);
        SpectralCall sc = c;
        sc.orderToggle = nullptr;
        int32_t ranSteps = 0;
        bool stopped = false;
        for (int32_t s = 0; s < area->steps; ++s) {
            int32_t state = area->done[s].load();
            while (state == StepArea::kPending) {
                area->done[s].wait(state);
                state = area->done[s].load();
            }
            if (state == StepArea::kAgain) {
                const StepResult result = rowStep(sc, *area, s, before);
                if (result == StepResult::NoBuffers) {
                    stopped = true;
                    break;
                }
                state = result == StepResult::Ran ? StepArea::kDone : StepArea::kUnclean;
            }
            if (state == StepArea::kDone)
                ++ranSteps;
            else
                clean = false;
            addRows(s, h);
            ++steps;
        }
        e->area.store(nullptr);
        for (int32_t inside = area->helpers.load(); inside != 0; inside = area->helpers.load())
            area->helpers.wait(inside);
        area->inUse.store(0);
        w.noiseState = advanceNoise(before, static_cast<uint64_t>(steps) * static_cast<uint64_t>(c.channels) *
                                                static_cast<uint64_t>(w.fftSize()));
        // Each step that ran its own call inline flipped the toggle once.
        const bool inlineChannels = !(w.useChannelThread && c.jobSlot);
        if (c.orderToggle && inlineChannels && (ranSteps & 1)) *c.orderToggle = !*c.orderToggle;
        if (stopped) {
            w.calibrationCount = steps * c.channels;
            clean = false;
        } else {
            w.calibrationCount = -1;
            w.finishCalibration();
        }
    }

    // Step s's rows of every channel into the sums.
    void addRows(int32_t s, int32_t h)
    {
        for (int32_t ch = 0; ch < c.channels; ++ch) {
            const int32_t r = s * c.channels + ch;
            const float* in = area->rows[0][r];
            const float* out1 = area->rows[1][r];
            const float* out2 = area->rows[2][r];
            for (int32_t j = 0; j <= h; ++j) w.calibInput[j] += in[j];
            for (int32_t j = 0; j <= h; ++j) {
                w.calibOutput1[j] += out1[j];
                w.calibOutput2[j] += out2[j];
            }
        }
    }

    // Every step at once, as the block call would run them; a step without
    // its buffers ends the run (the block call sees the count unchanged or
    // tries again) and the entry is given up.
    void everyStep(int32_t& steps, bool& clean)
    {
        while (w.calibrationCount >= 0) {
            const int32_t before = w.calibrationCount;
            const bool ran = w.calibrationSumStep(c);
            if (w.calibrationCount == before) break;
            clean = clean && ran;
            ++steps;
        }
    }

    // The curves into the entry for the other workers, or the entry given up.
    void publish(int32_t steps, bool clean)
    {
        if (w.calibrationCount < 0 && clean) {
            const size_t values = sizeof(float) * static_cast<size_t>(2 * w.halfSize() + 2);
            std::memcpy(e->curves[0], w.correctionCurve[0], values);
            std::memcpy(e->curves[1], w.correctionCurve[1], values);
            e->steps = steps;
            e->noiseAfter = w.noiseState;
            e->state.store(SharedCalibration::kReady);
        } else {
            e->state.store(SharedCalibration::kFree);
        }
        e->state.notify_all();
    }
};

void SpectralWorker::calibrate(const SpectralCall& c)
{
    if (!SharedCalibrationTable::shareable(*this, c)) {
        calibrationSumStep(c);
        return;
    }
    SharedRun shared{.w = *this, .c = c, .ringless = !(variant().usesRing && ring)};
    if (shared.findOrClaim()) return;
    if (!shared.e) {
        calibrationSumStep(c);
        return;
    }
    int32_t steps = 0;
    bool clean = true;
    if (shared.area)
        shared.stepsWithHelpers(steps, clean);
    else
        shared.everyStep(steps, clean);
    shared.publish(steps, clean);
}

void SpectralWorker::finishCalibration()
{
    const int32_t h = halfSize();
    float* ratios[2] = {calibOutput1, calibOutput2};
    for (float* r : ratios) {
        for (int32_t k = 0; k <= h; ++k) r[k] = r[k] > 0.0f ? calibInput[k] / r[k] : 1.0f;
    }
    const float distance = geometry.bandDistance;
    const int32_t half = geometry.kernelHalf;
    const int32_t w = feature == SpectralFeature::BassExciter
                          ? truncBin(half * (1.0 / 3.0) * (1.0 - distance) + 0.5)
                          : truncBin(half * 0.0625 /
                                     std::max(0.5 / std::max(static_cast<double>(distance), 0.01), 1.0));
    const int32_t width = std::max(w, 0);
    float minima[2] = {10.0f, 10.0f};
    for (int32_t i = 0; i <= h; ++i) {
        double sums[2] = {0.0, 0.0};
        double weights = 0.0;
        for (int32_t j = std::max(0, i - width); j <= std::min(h, i + width); ++j) {
            const double wt = 0.5 * (1.0 + std::cos((j - i) * std::numbers::pi / (width + 1)));
            sums[0] += wt * ratios[0][j];
            sums[1] += wt * ratios[1][j];
            weights += wt;
        }
        for (int32_t curve = 0; curve < 2; ++curve) {
            const float smooth = static_cast<float>(sums[curve] / weights);
            const float value = std::min(2.0f * ratios[curve][i], smooth);
            const float gain = cfg.one_band ? 1.0f : value / 2.0f;
            correctionCurve[curve][2 * i] = correctionCurve[curve][2 * i + 1] = gain;
            minima[curve] = std::min(minima[curve], value);
        }
    }
    for (int32_t curve = 0; curve < 2; ++curve) {
        const float bound = 8.0f * minima[curve];
        for (int32_t k = 0; k <= 2 * h + 1; ++k)
            correctionCurve[curve][k] = std::min(correctionCurve[curve][k], bound);
    }
}

}  // namespace velorin
