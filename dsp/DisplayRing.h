// Ring of the most recent values of one display signal. The audio side
// appends without locks; up to twelve views read it through two reader slots
// each. Values reach readers through the positions: the writer stores
// writePos and the block slots with release after the values, and a reader
// acquires the position it reads behind (readers and writers also meet in
// the storage-use counter, so a later overwrite follows an earlier read). A viewer may ask for more history:
// the ring then swaps in a larger storage while writers and readers go on, and frees the old storage only
// once no reader and no storage user can still be inside it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

template <class Module>
struct ModuleStateAccess;

constexpr int kDisplayViews = 12;
constexpr int kDisplayReaderSlots = 2 * kDisplayViews;
constexpr int kDisplayBlockSlots = 16;
// Every storage holds this many floats more than it was sized for.
constexpr int32_t kDisplayRingHeadroom = 28672;
constexpr int32_t kDisplayChunkFloats = 288;
constexpr int32_t kDisplayFftFloats = 1056;
// Polls of the storage users (one per millisecond) before a commit gives up.
constexpr int kDisplayCommitPolls = 1000;

// One storage of a ring: the floats and one use counter per reader slot.
struct alignas(64) DisplayRingBuffer {
    float* storage = nullptr;
    std::atomic<int32_t> useCount[kDisplayReaderSlots] = {};
};
static_assert(sizeof(DisplayRingBuffer) == 128);

// What a reader took in the first step of a read: the storage record (its
// counter raised), the capacity and the end of the view's window.
struct DisplayRingReadLease {
    DisplayRingBuffer* record = nullptr;
    int32_t slot = -1;
    int32_t capacity = 0;
    int32_t readEnd = 0;
};

class DisplayRing : public DspModule {
public:
    // Nominal size span * factor / (halfRate ? 16 : 8) plus the headroom.
    // factor 4 also allocates the oversampling chunk and FFT buffers.
    DisplayRing(const FftWorkMemory* workMemory, int32_t span, int32_t factor, bool halfRate);
    ~DisplayRing() override;

    DisplayRing(const DisplayRing&) = delete;
    DisplayRing& operator=(const DisplayRing&) = delete;

    // Empties the storage (unless a growth is being committed) and resets the
    // reader bookkeeping.
    void clear();
    // A different base rate empties the ring; an equal one (or a NaN on
    // either side) changes nothing.
    void setRate(float newBaseRate);

    // Block form: appends count floats and records writePos in slotPos[slot].
    void write(const float* source, int32_t count, int32_t slot);
    // Single-value form: one float; writePos advances even while committing.
    void write(float value);
    // Records writePos in slotPos[slot] (slots outside the table are ignored).
    void markSlot(int32_t slot);

    // ---- The display feeds ----
    // A display tap's frame of `length` samples that overlaps the previous
    // one by `overlap`: the frame's head crossfades into the tail the
    // previous frame wrote ahead (window times samples, the share rising
    // over min(overlap, length - overlap) values), the new samples follow,
    // and the frame's own windowed tail is written ahead of the write
    // position without moving it. Nothing is written without storage or
    // window (or while committing); slotPos[slot] is recorded either way.
    void writeOverlapped(const float* x, const float* window, int32_t length, int32_t overlap, int32_t slot);
    // The declipper's marks of count samples: 4 for each unmarked sample,
    // 0 for a marked one, one value at a time (a frozen ring takes no value
    // but its position moves on). Null marks: count zeros under one storage
    // use (a frozen ring keeps its position).
    void writeMarks(const uint8_t* marks, int32_t count);
    // The four times oversampled view (rings of factor 4): the samples fill
    // 256-sample chunks overlapping by 32; every full chunk is interpolated
    // by 4 through a 256-point and a 1,024-point real FFT and its 896 new
    // values are appended, the first 128 crossfaded with the previous
    // chunk's last ones. Records slotPos[slot] afterwards.
    void writeOversampled(const float* x, int32_t count, int32_t slot);

    // Once per block slot on the collect thread: starts a requested growth
    // and places displayPos.
    void publish(int32_t slot);
    // Once per view refresh: commits a pending growth when nobody can be in
    // the retired storage, then sets the view's window backlogSeconds behind
    // displayPos.
    void fetch(int32_t view, float backlogSeconds);
    // Asks for room for samples (plus seconds of history for short asks);
    // true when the ring already holds that much.
    bool requestCapacity(int32_t samples, float seconds);

    // Reader protocol of a display parameter serving reader slot
    // (view, sub): take the record, copy from it, give it back.
    bool beginRead(int32_t view, int32_t sub, DisplayRingReadLease* lease);
    // Copies count floats ending delay floats before the lease's window end,
    // indices wrapped at the lease's capacity. Returns the number copied:
    // count, or 0 while a growth is being committed or without storage.
    int32_t copyOut(const DisplayRingReadLease& lease, float* dest, int32_t count, int32_t delay);
    void endRead(DisplayRingReadLease* lease);
    // The three steps in one call.
    int32_t read(int32_t view, int32_t sub, float* dest, int32_t count, int32_t delay);

    // Storage access for readers that look at the storage in place:
    // enterStorage marks a storage user and returns the current storage, or
    // null while committing or without storage; leaveStorage must follow.
    float* enterStorage();
    void leaveStorage();

    // Commits a pending growth now if possible (what fetch does first).
    bool tryCommit();
    // True when no reader is taking a record and no reader holds the retired one.
    bool retiredIdle() const;

    // ---- What the readers use ----
    // The storage's size in floats (it changes with a growth).
    const std::atomic<int32_t>& capacity() const { return capacity_; }
    // The display signal's rate.
    const std::atomic<float>& rate() const { return rate_; }
    // Floats stored per display sample (4 for the oversampled signals).
    int32_t oversampling() const { return oversampling_; }
    void setOversampling(int32_t factor) { oversampling_ = factor; }
    // How far the signal lags the audio it shows.
    void setDelaySeconds(float seconds) { delaySeconds_ = seconds; }
    // The write position, the times it wrapped and the block slots' positions.
    const std::atomic<int32_t>& writePos() const { return writePos_; }
    const std::atomic<int32_t>& wrapCount() const { return wrapCount_; }
    const std::atomic<int32_t>& slotPos(int32_t slot) const { return slotPos_[slot]; }
    // Per view and reader: the end of the window and the values new since
    // the reader's last look.
    const std::atomic<int32_t>& readEnd(int32_t view, int32_t sub) const { return readEnd_[view][sub]; }
    std::atomic<int32_t>& newCount(int32_t view, int32_t sub) { return newCount_[view][sub]; }
    // The storage users inside right now, and whether a growth is being
    // committed.
    std::atomic<int32_t>& busy() { return busy_; }
    bool committing() const { return committing_.load() != 0; }

    // ---- The oversampled writer's chunk state (factor 4 only) ----
    const float* chunkBuffer(int32_t i) const { return chunkBuffers_[i]; }
    const float* fftBuffer(int32_t i) const { return fftBuffers_[i]; }
    const float* edgeFade() const { return edgeFade_; }
    const float* crossfadeIn() const { return crossfadeIn_; }
    const float* crossfadeOut() const { return crossfadeOut_; }
    const FftWorkMemory* workMemory() const { return workMemory_; }

private:
    friend struct ModuleStateAccess<DisplayRing>;

    float* chunkBuffers_[2] = {nullptr, nullptr};
    float* fftBuffers_[2] = {nullptr, nullptr};
    std::atomic<int32_t> capacity_{0};
    std::atomic<DisplayRingBuffer*> buffer_{nullptr};
    std::atomic<int32_t> writePos_{0};
    std::atomic<int32_t> slotPos_[kDisplayBlockSlots] = {};
    std::atomic<int32_t> readEnd_[kDisplayViews][2] = {};
    std::atomic<int32_t> displayPos_{0};
    float baseRate_ = 0;
    std::atomic<float> rate_{0};
    int32_t scanPos_[kDisplayViews][2] = {};
    float lastValue_[kDisplayViews][2] = {};
    float delaySeconds_ = 0;
    int32_t oversampling_ = 1;
    int32_t chunkFill_ = 0;
    int32_t chunkIndex_ = 0;
    const FftWorkMemory* workMemory_ = nullptr;
    int32_t runCount_ = 0;
    std::atomic<int32_t> wrapCount_{0};
    int32_t viewWrapCount_[kDisplayViews] = {};
    int32_t viewWritePos_[kDisplayViews] = {};
    std::atomic<int32_t> newCount_[kDisplayViews][2] = {};
    std::atomic<int32_t> lastPos_[kDisplayViews][2] = {};
    std::atomic<DisplayRingBuffer*> retiredBuffer_{nullptr};
    std::atomic<uint8_t> readerBusy_[kDisplayReaderSlots] = {};
    int32_t newCapacity_ = 0;
    std::atomic<int32_t> requestedCapacity_{0};
    std::atomic<bool> growPending_{false};
    float edgeFade_[256] = {};
    float crossfadeIn_[128] = {};
    float crossfadeOut_[128] = {};
    // Number of writers and readers inside the storage right now.
    std::atomic<int32_t> busy_{0};
    std::atomic<uint8_t> committing_{0};
    pthread_mutex_t mutex_;

    void resetReaderBookkeeping();
    void zeroStorage();
    // Appends count floats to storage (from enterStorage) at writePos with
    // the wrap rule of the block form.
    void appendToStorage(float* storage, const float* source, int32_t count);
    // One position on from pos, wrapping at cap (and counting the wrap).
    int32_t advanceWrapping(int32_t pos, int32_t cap);
    // The oversampled write's full chunk (see writeOversampled).
    void completeChunk();
};

// Record with a zeroed storage of floats; null when either allocation fails.
DisplayRingBuffer* allocDisplayRingBuffer(int64_t floats);
void freeDisplayRingBuffer(DisplayRingBuffer* record);

}  // namespace velorin
