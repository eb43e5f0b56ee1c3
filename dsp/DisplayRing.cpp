#include "dsp/DisplayRing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <numbers>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "core/TimedLocks.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

// The oversampled write: 256-sample chunks overlapping by 32, interpolated
// by 4 through a 256-point and a 1,024-point real FFT.
constexpr int32_t kChunkLength = 256;
constexpr int32_t kChunkOverlap = 32;
constexpr int32_t kChunkNew = kChunkLength - kChunkOverlap;  // 224 new samples per chunk
constexpr int32_t kInterpolatedLength = 4 * kChunkLength;    // 1,024
constexpr int32_t kCrossfadeLength = 4 * kChunkOverlap;      // 128
constexpr int32_t kAppendLength = 4 * kChunkNew;             // 896
constexpr int32_t kFirstDroppedFloat = 254;                  // bin 127
constexpr int32_t kLastClearedFloat = 1024;                  // real part of bin 512
constexpr int32_t kChunkOrder = 8;
constexpr int32_t kInterpolatedOrder = 10;

// The largest storage allocAligned64 can hand out (its size is an int32 of bytes).
constexpr int64_t kMaxStorageFloats = std::numeric_limits<int32_t>::max() / 4;

// Truncation toward zero of a float, saturated to a range that keeps the
// index arithmetic below in int64 without overflow.
int64_t truncSaturated(float x)
{
    constexpr float kLimit = 4.0e18f;
    if (std::isnan(x)) return 0;
    if (x >= kLimit) return static_cast<int64_t>(kLimit);
    if (x <= -kLimit) return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(x);
}

// Index wrapped into 0 .. cap - 1 (cap > 0); negative values wrap upward.
int32_t wrapIndex(int64_t index, int32_t cap)
{
    int64_t r = index % cap;
    if (r < 0) r += cap;
    return static_cast<int32_t>(r);
}

void sleepOneMillisecond()
{
    struct timespec t {
        0, 1000000
    };
    nanosleep(&t, nullptr);
}

}  // namespace

DisplayRingBuffer* allocDisplayRingBuffer(int64_t floats)
{
    void* mem = allocAligned64Zeroed(static_cast<int32_t>(sizeof(DisplayRingBuffer)));
    if (!mem) return nullptr;
    auto* record = new (mem) DisplayRingBuffer();
    if (floats > 0 && floats <= kMaxStorageFloats)
        record->storage = static_cast<float*>(allocAligned64Zeroed(static_cast<int32_t>(floats * 4)));
    else
        fprintf(stderr, "Memory allocation of size %lld failed.\n", static_cast<long long>(floats) * 4);
    return record;
}

void freeDisplayRingBuffer(DisplayRingBuffer* record)
{
    if (!record) return;
    free(record->storage);
    record->~DisplayRingBuffer();
    free(record);
}

DisplayRing::DisplayRing(const FftWorkMemory* memory, int32_t span, int32_t factor, bool halfRate)
    : workMemory_(memory)
{
    const int64_t nominal = static_cast<int64_t>(span) * factor / (halfRate ? 16 : 8);
    capacity_.store(static_cast<int32_t>(nominal));

    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);

    if (factor != 1) {
        for (int i = 0; i < 2; ++i) {
            chunkBuffers_[i] = static_cast<float*>(allocAligned64Zeroed(kDisplayChunkFloats * 4));
            fftBuffers_[i] = static_cast<float*>(allocAligned64Zeroed(kDisplayFftFloats * 4));
        }
    }

    // The first storage goes in as a growth without a retired record.
    const int64_t first = nominal + kDisplayRingHeadroom;
    buffer_.store(allocDisplayRingBuffer(first));
    newCapacity_ = static_cast<int32_t>(first);
    growPending_.store(true);
    tryCommit();

    for (int k = 0; k < 32; ++k) {
        const float v = static_cast<float>(std::sin((k + 0.5) * std::numbers::pi / 64.0));
        edgeFade_[k] = v;
        edgeFade_[255 - k] = v;
    }
    for (int k = 0; k < 128; ++k) {
        crossfadeIn_[k] = static_cast<float>(std::sin((k + 0.5) * std::numbers::pi / 256.0));
        crossfadeOut_[k] = static_cast<float>(std::cos((k + 0.5) * std::numbers::pi / 256.0));
    }
    resetReaderBookkeeping();
}

DisplayRing::~DisplayRing()
{
    for (int i = 0; i < 2; ++i) {
        free(chunkBuffers_[i]);
        free(fftBuffers_[i]);
        chunkBuffers_[i] = fftBuffers_[i] = nullptr;
    }
    freeDisplayRingBuffer(buffer_.exchange(nullptr));
    freeDisplayRingBuffer(retiredBuffer_.exchange(nullptr));
    pthread_mutex_destroy(&mutex_);
}

void DisplayRing::resetReaderBookkeeping()
{
    for (int v = 0; v < kDisplayViews; ++v) {
        for (int s = 0; s < 2; ++s) {
            newCount_[v][s].store(-1);
            lastPos_[v][s].store(-1);
        }
    }
}

float* DisplayRing::enterStorage()
{
    busy_.fetch_add(1);
    if (committing_.load()) return nullptr;
    DisplayRingBuffer* record = buffer_.load();
    return record ? record->storage : nullptr;
}

void DisplayRing::leaveStorage()
{
    busy_.fetch_sub(1, std::memory_order_release);
}

void DisplayRing::zeroStorage()
{
    float* storage = enterStorage();
    const int32_t cap = capacity_.load();
    if (storage && cap > 0) memset(storage, 0, static_cast<size_t>(cap) * sizeof(float));
    leaveStorage();
}

void DisplayRing::clear()
{
    zeroStorage();
    resetReaderBookkeeping();
}

void DisplayRing::setRate(float newBaseRate)
{
    if (std::isunordered(newBaseRate, baseRate_) || newBaseRate == baseRate_) return;
    float* storage = enterStorage();
    baseRate_ = newBaseRate;
    rate_.store(static_cast<float>(oversampling_) * newBaseRate);
    const int32_t cap = capacity_.load();
    // A ring never written to still holds the zeros it was allocated with
    // (their pages untouched so far).
    const bool written = writePos_.load(std::memory_order_relaxed) != 0 ||
                         wrapCount_.load(std::memory_order_relaxed) != 0;
    if (storage && cap > 0 && written) memset(storage, 0, static_cast<size_t>(cap) * sizeof(float));
    leaveStorage();
    resetReaderBookkeeping();
}

void DisplayRing::appendToStorage(float* storage, const float* source, int32_t count)
{
    const int32_t cap = capacity_.load();
    if (!storage || cap <= 0 || count <= 0) return;
    int32_t pos = writePos_.load(std::memory_order_relaxed);
    while (count > 0) {
        const int32_t run = count < cap - pos ? count : cap - pos;
        memcpy(storage + pos, source, static_cast<size_t>(run) * sizeof(float));
        source += run;
        count -= run;
        pos += run;
        if (pos >= cap) {
            pos = 0;
            wrapCount_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // Release: a reader that acquires writePos may read every value behind it.
    writePos_.store(pos, std::memory_order_release);
}

void DisplayRing::write(const float* source, int32_t count, int32_t slot)
{
    float* storage = enterStorage();
    appendToStorage(storage, source, count);
    leaveStorage();
    markSlot(slot);
}

void DisplayRing::markSlot(int32_t slot)
{
    if (slot >= 0 && slot < kDisplayBlockSlots)
        slotPos_[slot].store(writePos_.load(std::memory_order_relaxed), std::memory_order_release);
}

int32_t DisplayRing::advanceWrapping(int32_t pos, int32_t cap)
{
    if (++pos >= cap) {
        pos = 0;
        wrapCount_.fetch_add(1, std::memory_order_relaxed);
    }
    return pos;
}

void DisplayRing::writeOverlapped(const float* x, const float* window, int32_t length, int32_t overlap,
                                  int32_t slot)
{
    const float* w = window;
    float* storage = enterStorage();
    const int32_t cap = capacity_.load();
    int32_t pos = writePos_.load(std::memory_order_relaxed);
    if (storage && cap > 0 && w) {
        const int32_t l = length;
        const int32_t o = overlap;
        const int32_t a = l - o;
        const int32_t h = std::min(o, a);
        for (int32_t i = 0; i < h; ++i) {
            const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(h);
            storage[pos] = storage[pos] * (1.0f - t) + w[i] * x[i] * t;
            pos = advanceWrapping(pos, cap);
        }
        for (int32_t i = std::max(h, 0); i < a; ++i) {
            storage[pos] = x[i];
            pos = advanceWrapping(pos, cap);
        }
        int32_t ahead = pos;
        for (int32_t i = std::max(a, 0); i < l; ++i) {
            storage[ahead] = w[i] * x[i];
            if (++ahead >= cap) ahead = 0;
        }
        // Release: a reader that acquires writePos may read every value behind it.
        writePos_.store(pos, std::memory_order_release);
    }
    leaveStorage();
    markSlot(slot);
}

void DisplayRing::writeMarks(const uint8_t* marks, int32_t count)
{
    if (marks) {
        for (int32_t i = 0; i < count; ++i) write(marks[i] == 0 ? 4.0f : 0.0f);
        return;
    }
    if (count <= 0) return;
    float* storage = enterStorage();
    const int32_t cap = capacity_.load();
    if (storage && cap > 0) {
        int32_t pos = writePos_.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < count; ++i) {
            storage[pos] = 0.0f;
            pos = advanceWrapping(pos, cap);
        }
        writePos_.store(pos, std::memory_order_release);
    }
    leaveStorage();
}

void DisplayRing::completeChunk()
{
    const int32_t index = chunkIndex_ & 1;
    float* chunk = chunkBuffers_[index];
    memcpy(chunkBuffers_[index ^ 1], chunk + kChunkNew, kChunkOverlap * sizeof(float));
    for (int32_t k = 0; k < kChunkOverlap; ++k) {
        chunk[k] *= edgeFade_[k];
        chunk[kChunkNew + k] *= edgeFade_[kChunkNew + k];
    }

    float* current = fftBuffers_[index];
    const float* previous = fftBuffers_[index ^ 1];
    const FkFftSpec32* forward = fftSpecs[kChunkOrder - 1];
    const FkFftSpec32* inverse = fftSpecs[kInterpolatedOrder - 1];
    uint8_t* work = workMemory_ ? workMemory_->fftBuffer : nullptr;
    bool ok = forward && inverse && work && fkFftFwdRToCCS32(chunk, current, forward, work) == fkOk;
    if (ok) {
        memset(current + kFirstDroppedFloat, 0, (kLastClearedFloat + 1 - kFirstDroppedFloat) * sizeof(float));
        ok = fkFftInvCCSToR32(current, current, inverse, work) == fkOk;
    }
    if (!ok) {
        // Without the transforms the ring is kept in step with silence.
        memset(current, 0, kInterpolatedLength * sizeof(float));
    }

    if (float* storage = enterStorage()) {
        float head[kCrossfadeLength];
        for (int32_t i = 0; i < kCrossfadeLength; ++i)
            head[i] = current[i] * crossfadeIn_[i] + previous[kAppendLength + i] * crossfadeOut_[i];
        appendToStorage(storage, head, kCrossfadeLength);
        appendToStorage(storage, current + kCrossfadeLength, kAppendLength - kCrossfadeLength);
    }
    leaveStorage();

    chunkIndex_ = index ^ 1;
    chunkFill_ = kChunkOverlap;
}

void DisplayRing::writeOversampled(const float* x, int32_t count, int32_t slot)
{
    if (chunkBuffers_[0] && chunkBuffers_[1] && fftBuffers_[0] && fftBuffers_[1]) {
        for (int32_t k = 0; k < count; ++k) {
            const float v = x[k];
            int32_t fill = chunkFill_;
            if (fill < 0 || fill >= kChunkLength) fill = 0;
            chunkBuffers_[chunkIndex_ & 1][fill] = v;
            chunkFill_ = fill + 1;
            // Samples since the last one at or beyond full scale (saturating).
            if (v >= 32768.0f || v <= -32769.0f)
                runCount_ = 1;
            else if (runCount_ < INT32_MAX)
                runCount_ = runCount_ + 1;
            if (chunkFill_ >= kChunkLength) completeChunk();
        }
    }
    markSlot(slot);
}

void DisplayRing::write(float value)
{
    float* storage = enterStorage();
    int32_t pos = writePos_.load(std::memory_order_relaxed);
    if (storage) storage[pos] = value;
    ++pos;
    // Inside the storage use, so a commit cannot move the capacity meanwhile
    // unless this write saw it committing (then either value is in range).
    const int32_t cap = capacity_.load();
    if (pos >= cap) {
        pos = 0;
        if (cap > 0) wrapCount_.fetch_add(1, std::memory_order_relaxed);
    }
    writePos_.store(pos, std::memory_order_release);
    leaveStorage();
}

void DisplayRing::publish(int32_t slot)
{
    if (slot < 0 || slot >= kDisplayBlockSlots) return;
    const int32_t cap = capacity_.load();

    // Growth: only one at a time; the retired storage stays until a fetch
    // finds nobody inside it.
    const int32_t requested = requestedCapacity_.load();
    if (requested > cap && !growPending_.load() && !retiredBuffer_.load()) {
        const int64_t grown = ((static_cast<int64_t>(requested) + 16) & ~int64_t{15}) + kDisplayRingHeadroom;
        DisplayRingBuffer* fresh = allocDisplayRingBuffer(grown);
        if (!fresh || !fresh->storage) {
            // No room for that request: drop it so that the collect thread
            // does not retry every block; a larger request tries again.
            freeDisplayRingBuffer(fresh);
            int32_t expected = requested;
            requestedCapacity_.compare_exchange_strong(expected, cap);
        } else {
            DisplayRingBuffer* old = buffer_.load();
            if (old && old->storage && cap > 0) {
                // Every value keeps its distance from writePos.
                const int32_t wp = writePos_.load(std::memory_order_relaxed);
                const int64_t tail = cap - wp;
                memcpy(fresh->storage + (grown - tail), old->storage + wp,
                       static_cast<size_t>(tail) * sizeof(float));
                memcpy(fresh->storage, old->storage, static_cast<size_t>(wp) * sizeof(float));
            }
            newCapacity_ = static_cast<int32_t>(grown);
            retiredBuffer_.store(old);
            buffer_.store(fresh);
            // Last: a commit acts only on a growth that is completely in place.
            growPending_.store(true);
        }
    }

    if (cap <= 0) return;
    int64_t pos = slotPos_[slot].load(std::memory_order_acquire);
    pos -= truncSaturated(rate_.load(std::memory_order_relaxed) * delaySeconds_ + 0.5f);
    if (oversampling_ > 1) pos += 4 * static_cast<int64_t>(chunkFill_);
    displayPos_.store(wrapIndex(pos, cap), std::memory_order_release);
}

bool DisplayRing::retiredIdle() const
{
    for (int s = 0; s < kDisplayReaderSlots; ++s) {
        if (readerBusy_[s].load()) return false;
    }
    const DisplayRingBuffer* retired = retiredBuffer_.load();
    if (retired) {
        for (int s = 0; s < kDisplayReaderSlots; ++s) {
            if (retired->useCount[s].load()) return false;
        }
    }
    return true;
}

bool DisplayRing::tryCommit()
{
    if (!growPending_.load() || !retiredIdle()) return false;
    if (!lockMutexWait1s(&mutex_)) return false;
    bool done = false;
    // Checked again under the mutex: another view may have committed meanwhile.
    if (growPending_.load()) {
        committing_.store(1);
        bool drained = busy_.load() == 0;
        for (int polls = 0; !drained && polls < kDisplayCommitPolls; ++polls) {
            sleepOneMillisecond();
            drained = busy_.load() == 0;
        }
        // A user still inside after the wait, or a reader that came back to
        // the retired storage: keep everything and try at a later fetch.
        if (drained && retiredIdle()) {
            freeDisplayRingBuffer(retiredBuffer_.exchange(nullptr));
            capacity_.store(newCapacity_);
            growPending_.store(false);
            done = true;
        }
        committing_.store(0);
    }
    pthread_mutex_unlock(&mutex_);
    return done;
}

void DisplayRing::fetch(int32_t view, float backlogSeconds)
{
    if (view < 0 || view >= kDisplayViews) return;
    tryCommit();
    const int32_t cap = capacity_.load();
    if (cap <= 0) return;
    const int64_t back = truncSaturated(backlogSeconds * rate_.load(std::memory_order_relaxed) + 0.5f);
    const int64_t e = (static_cast<int64_t>(displayPos_.load(std::memory_order_acquire)) + cap - back) % cap;
    readEnd_[view][0].store(static_cast<int32_t>(e), std::memory_order_release);
    readEnd_[view][1].store(static_cast<int32_t>(e), std::memory_order_release);
}

bool DisplayRing::requestCapacity(int32_t samples, float seconds)
{
    const float r = rate_.load(std::memory_order_relaxed);
    int64_t need = samples;
    if (!(static_cast<float>(samples) / (r > 1.0f ? r : 1.0f) > 0.06f)) need += truncSaturated(r * seconds);
    need += static_cast<int64_t>(oversampling_) * 65536;
    const int32_t asked = need > kMaxStorageFloats ? static_cast<int32_t>(kMaxStorageFloats)
                                                   : static_cast<int32_t>(need);
    int32_t previous = requestedCapacity_.load();
    while (asked > previous && !requestedCapacity_.compare_exchange_weak(previous, asked)) {}
    return capacity_.load() >= need;
}

bool DisplayRing::beginRead(int32_t view, int32_t sub, DisplayRingReadLease* lease)
{
    lease->record = nullptr;
    if (view < 0 || view >= kDisplayViews || sub < 0 || sub > 1) return false;
    const int32_t slot = 2 * view + sub;
    // The flag covers the moment between taking the record and raising its
    // counter, so that a commit never frees a record just taken.
    readerBusy_[slot].store(1);
    DisplayRingBuffer* record = buffer_.load();
    if (record) record->useCount[slot].fetch_add(1);
    lease->capacity = capacity_.load();
    lease->readEnd = readEnd_[view][sub].load(std::memory_order_acquire);
    readerBusy_[slot].store(0);
    lease->record = record;
    lease->slot = slot;
    return record != nullptr;
}

int32_t DisplayRing::copyOut(const DisplayRingReadLease& lease, float* dest, int32_t count, int32_t delay)
{
    busy_.fetch_add(1);
    int32_t copied = 0;
    const int32_t cap = lease.capacity;
    if (!committing_.load() && lease.record && lease.record->storage && cap > 0 && count > 0) {
        const float* storage = lease.record->storage;
        int32_t pos = wrapIndex(static_cast<int64_t>(lease.readEnd) - delay - count, cap);
        int32_t left = count;
        while (left > 0) {
            const int32_t run = left < cap - pos ? left : cap - pos;
            memcpy(dest, storage + pos, static_cast<size_t>(run) * sizeof(float));
            dest += run;
            left -= run;
            pos = 0;
        }
        copied = count;
    }
    busy_.fetch_sub(1, std::memory_order_release);
    return copied;
}

void DisplayRing::endRead(DisplayRingReadLease* lease)
{
    if (lease->record && lease->slot >= 0) lease->record->useCount[lease->slot].fetch_sub(1);
    lease->record = nullptr;
}

int32_t DisplayRing::read(int32_t view, int32_t sub, float* dest, int32_t count, int32_t delay)
{
    DisplayRingReadLease lease;
    if (!beginRead(view, sub, &lease)) return 0;
    const int32_t copied = copyOut(lease, dest, count, delay);
    endRead(&lease);
    return copied;
}

}  // namespace velorin
