#include "dsp/DisplayHistory.h"

#include <cstdlib>
#include <new>

#include "core/AlignedAlloc.h"
#include "dsp/DisplayRecord.h"
#include "dsp/PhaseRotator.h"
#include "dsp/RfSpectrumMask.h"

namespace velorin {

const DisplaySettingText kWarningSwitchTexts[kWarningSwitchCount] = {
    {"GlobMBRS", "Don't ask if multiband bands must be reset when changing number of bands"},
    {"GlobMBR5", "Don't ask if multiband 2 bands must be reset when changing number of bands"},
    {"GlobMB3M", "Don't ask if microphone multiband bands must be reset when changing number of bands"},
    {"GlobNCR5", "Don't ask if auto eq bands must be reset when changing number of bands"},
    {"GlobNCR6", "Don't ask if bass eq bands must be reset when changing number of bands"},
    {"GlobNDRS", "Don't ask if Natural Dynamics bands must be reset when changing number of bands"},
    {"GlobWClo", "Don't show warning on close"},
    {"GlobWClT", "Don't ask to close to tray"},
    {"GlobNExt", "Don't ask if we want to use Export mode instead"},
    {"GlobLegC", "Don't ask if we want to update from using Legacy clipper mode"},
    {"GlobWLoL", "Don't show Low Latency quality warning"},
    {"GlobWFmQ", "Don't show FM processing quality warning"},
    {"GlobW412", "Don't show BS412 limiting information"},
    {"GlobSRS", "Stereo/RDS too low sample rate - Don't show warning"},
    {"GlobDGR", "Declipper Ignore High Frequencies GUI - Don't show warning"},
    {"GlobDBD", "Butterworth De-emphasis - Don't show warning"},
    {"GlobWPol", "Don't show Polar Stereo information"},
    {"GlobWNoi", "Don't show Noise Gate warning"},
    {"GlobWAgc", "Don't show AGC level warning"},
    {"GlobWLow", "Don't show low input level warning"},
    {"GlobW41B", "Don't show BS412 warning"},
    {"GlobHCPU", "Don't show high CPU load warning"},
    {"GlobSDSh", "Don't show scheduler warning"},
    {"GlobSCTR", "Don't show control key warning"},
    {"GlobMPX0", "Don't show Corvex 1 warning"},
    {"GlobBfNo", "Don't show Normal Output buffer warning warning"},
    {"GlobBfFm", "Don't show FM Output buffer warning warning"},
    {"GlobWADe", "Don't show automatic deprecated settings update warning"},
    {"GlobLoad", "Don't show preset not loaded warning"},
};

const DisplaySettingText kGuiPreferenceTexts[kGuiPreferenceCount] = {
    {"GlobFull", "Full screen mode"},
    {"LANGUAGE", "Language"},
    {"GlobGWHH", "Draw scopes at half height"},
    {"GuiToolT", "Show tooltips"},
    {"GlobCenT", "Center texts"},
    {"MainPosL", "Post amplifier - Limit at 0 dB"},
    {"MbLinkAt", "Attack speeds linked"},
    {"MbLinkDc", "Decay speeds linked"},
    {"XtraInfo", "Extra info in title bar"},
};

namespace {

constexpr int kWorkRecordRings = 4;
constexpr int kWorkRecordGoniometer1 = 5;

DisplayRing* makeRing(const FftWorkMemory* record, int32_t span, int32_t factor)
{
    void* mem = allocAligned64(static_cast<int32_t>(sizeof(DisplayRing)));
    return mem ? ::new (mem) DisplayRing(record, span, factor, false) : nullptr;
}

// A ring that holds its signal four times oversampled. The new ring's
// storage still holds the zeros it was allocated with (its pages untouched)
// and its reader bookkeeping is fresh: nothing to clear.
DisplayRing* makeOversampledRing(const FftWorkMemory* record, int32_t span)
{
    DisplayRing* ring = makeRing(record, span, 4);
    if (ring) ring->setOversampling(4);
    return ring;
}

void destroyRing(DisplayRing*& ring)
{
    if (ring) {
        ring->~DisplayRing();
        free(ring);
        ring = nullptr;
    }
}

}  // namespace

DisplayHistory::DisplayHistory(const FftWorkMemory* records, const PhaseRotatorSettings* phaseSettings)
{
    const FftWorkMemory* ringRecord = records ? &records[kWorkRecordRings] : nullptr;
    const FftWorkMemory* gonioRecord = records ? &records[kWorkRecordGoniometer1] : nullptr;

    if (void* mem = allocAligned64(static_cast<int32_t>(sizeof(PhaseRotator))))
        phaseRotator_ = ::new (mem) PhaseRotator(phaseSettings);
    if (phaseRotator_ && !phaseRotator_->prepare(chainBlockSpec())) {
        delete phaseRotator_;
        phaseRotator_ = nullptr;
    }
    if (void* mem = allocAligned64(static_cast<int32_t>(sizeof(RfSpectrumMask))))
        rfMask_ = ::new (mem) RfSpectrumMask(ringRecord, ringRecord);
    if (rfMask_ && !rfMask_->prepare(chainBlockSpec())) {
        rfMask_->~RfSpectrumMask();
        free(rfMask_);
        rfMask_ = nullptr;
    }

    rings_.compositeScopeRing = makeOversampledRing(ringRecord, 192000);
    for (int c = 0; c < 2; ++c) rings_.inputRaw[c] = makeRing(ringRecord, 192000, 1);
    for (int c = 0; c < 2; ++c) rings_.inputA[c] = makeRing(ringRecord, 192000, 1);
    for (int c = 0; c < 2; ++c) rings_.inputB[c] = makeRing(ringRecord, 192000, 1);
    for (DisplayRing*& ring : rings_.entryTilt) ring = makeRing(ringRecord, 19200, 1);
    rings_.inputScopeRing = makeRing(ringRecord, 192000, 4);
    rings_.compositeRing[0] = makeOversampledRing(ringRecord, 192000);
    rings_.compositeRing[1] = makeRing(ringRecord, 192000, 1);
    for (int c = 0; c < 2; ++c) rings_.inputViewRing[c] = makeRing(ringRecord, 192000, 1);
    for (int c = 0; c < 2; ++c) rings_.outputViewRing[c] = makeRing(ringRecord, 192000, 1);
    rings_.tiltOutputRing = makeRing(ringRecord, 19200, 1);
    rings_.tiltInputRing = makeRing(ringRecord, 19200, 1);
    rings_.frontEndRing = makeRing(ringRecord, 192000, 1);
    for (int g = 0; g < 3; ++g) {
        for (int c = 0; c < 2; ++c)
            rings_.goniometerRings[g][c] = makeRing(g == 0 ? gonioRecord : ringRecord, 48000, 1);
    }
    rings_.ringArray = new (std::nothrow) DisplayRing*[kDisplayRingArraySlots]();
    if (rings_.ringArray) {
        for (int i = 0; i < kDisplayRingArraySlots; ++i) {
            if (i < 6 || i >= 10) rings_.ringArray[i] = makeRing(ringRecord, 48000, 1);
        }
    }
}

DisplayHistory::~DisplayHistory()
{
    delete phaseRotator_;
    phaseRotator_ = nullptr;
    if (rfMask_) {
        rfMask_->~RfSpectrumMask();
        free(rfMask_);
        rfMask_ = nullptr;
    }
    destroyRing(rings_.compositeScopeRing);
    for (DisplayRing*& ring : rings_.inputRaw) destroyRing(ring);
    for (DisplayRing*& ring : rings_.inputA) destroyRing(ring);
    for (DisplayRing*& ring : rings_.inputB) destroyRing(ring);
    for (DisplayRing*& ring : rings_.entryTilt) destroyRing(ring);
    destroyRing(rings_.inputScopeRing);
    for (DisplayRing*& ring : rings_.compositeRing) destroyRing(ring);
    for (DisplayRing*& ring : rings_.inputViewRing) destroyRing(ring);
    for (DisplayRing*& ring : rings_.outputViewRing) destroyRing(ring);
    destroyRing(rings_.tiltOutputRing);
    destroyRing(rings_.tiltInputRing);
    destroyRing(rings_.frontEndRing);
    for (auto& pair : rings_.goniometerRings) {
        for (DisplayRing*& ring : pair) destroyRing(ring);
    }
    if (rings_.ringArray) {
        for (int i = 0; i < kDisplayRingArraySlots; ++i) destroyRing(rings_.ringArray[i]);
        delete[] rings_.ringArray;
        rings_.ringArray = nullptr;
    }
}

void DisplayHistory::publish(int32_t slot, float elapsedSeconds)
{
    for (std::atomic<float>& b : backlog_)
        b.store(b.load(std::memory_order_relaxed) + elapsedSeconds, std::memory_order_relaxed);
    forEachRing([slot](DisplayRing* ring) { ring->publish(slot); });
}

float DisplayHistory::catchUp(float b)
{
    if (b > 1.0f) return 0.0f;
    float c = b < 0.25f ? b : 0.25f;
    if (!(c > 0.0f)) c = 0.0f;
    return c * 0.990099f;
}

void DisplayHistory::fetch(int32_t view)
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    fetchAt(view, now);
}

void DisplayHistory::fetchAt(int32_t view, const struct timespec& now)
{
    if (view < 0 || view >= kDisplayViews) return;
    const float elapsed = static_cast<float>(now.tv_sec - lastFetchTime_[view].tv_sec) +
                          static_cast<float>(now.tv_nsec - lastFetchTime_[view].tv_nsec) * 1e-9f;
    lastFetchTime_[view] = now;
    const float c = catchUp(backlog_[view].load(std::memory_order_relaxed) - elapsed);
    backlog_[view].store(c, std::memory_order_relaxed);
    // The next view shares the window; the last view has no next one.
    const int32_t last = view + 1 < kDisplayViews ? view + 1 : view;
    for (int32_t v = view; v <= last; ++v) forEachRing([v, c](DisplayRing* ring) { ring->fetch(v, c); });
}

void DisplayHistory::setRates(float outputRate, float inputRate, float processingRate, float compositeRate)
{
    auto follow = [](DisplayRing* ring, float r) {
        if (ring) ring->setRate(r);
    };
    for (int c = 0; c < 2; ++c) {
        follow(rings_.inputRaw[c], inputRate);
        follow(rings_.inputA[c], inputRate);
        follow(rings_.inputB[c], inputRate);
        follow(rings_.inputViewRing[c], inputRate);
        follow(rings_.outputViewRing[c], inputRate);
        follow(rings_.compositeRing[c], compositeRate);
    }
    for (DisplayRing* ring : rings_.entryTilt) follow(ring, inputRate);
    follow(rings_.compositeScopeRing, processingRate);
    follow(rings_.tiltOutputRing, processingRate);
    follow(rings_.tiltInputRing, processingRate);
    follow(rings_.inputScopeRing, compositeRate);
    follow(rings_.frontEndRing, outputRate);
    for (auto& pair : rings_.goniometerRings) {
        for (DisplayRing* ring : pair) follow(ring, outputRate);
    }
    if (rings_.ringArray) {
        for (int i = 0; i < kDisplayRingArraySlots; ++i) follow(rings_.ringArray[i], outputRate);
    }
}

void DisplayHistory::copyRingLinks(DisplayRecordRings* links) const
{
    if (!links) return;
    for (int c = 0; c < 2; ++c) {
        links->inputRaw[c] = rings_.inputRaw[c];
        links->inputA[c] = rings_.inputA[c];
        links->inputB[c] = rings_.inputB[c];
        links->compositeRing[c] = rings_.compositeRing[c];
        links->inputViewRing[c] = rings_.inputViewRing[c];
        links->outputViewRing[c] = rings_.outputViewRing[c];
    }
    links->inputScopeRing = rings_.inputScopeRing;
    links->compositeScopeRing = rings_.compositeScopeRing;
}

}  // namespace velorin
