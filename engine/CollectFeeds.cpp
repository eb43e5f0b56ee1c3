// The collect step's display feeds: after a lane's block was handed back,
// its finished part is copied view by view (composite, input, output) into
// the collect scratch, each view is written into its display rings (the
// composite ones four times oversampled), the meters are fed from the same
// views, and after the collect mutex is released the processor's display
// record is refreshed, the display delays set and the block published.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/FftSpecs.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRecord.h"
#include "dsp/DisplayRing.h"
#include "dsp/RfSpectrumMask.h"
#include "dsp/TiltFilter.h"
#include "engine/CollectMeters.h"
#include "engine/FrameWork.h"
#include "engine/ProcessingThread.h"

namespace velorin {

namespace {

constexpr int32_t kViewFloats = kCollectScratchFloats / 2;  // per channel

constexpr int32_t kDelayRingArraySlot = 20;

// A view channel into a ring by its oversampling.
void writeByOversampling(DisplayRing* ring, const float* x, int32_t count, int32_t slot)
{
    if (!ring) return;
    if (ring->oversampling() <= 1)
        ring->write(x, count, slot);
    else
        ring->writeOversampled(x, count, slot);
}

void writeBlock(DisplayRing* ring, const float* x, int32_t count, int32_t slot)
{
    if (ring) ring->write(x, count, slot);
}

// max(x, 1) with 1 for a rate that is not a number.
inline float atLeastOne(float x)
{
    return x > 1.0f ? x : 1.0f;
}

}  // namespace

int32_t FrameWork::copyView(const float* frames, int32_t start, int32_t count, const float* gain,
                            int32_t channels)
{
    const int32_t n = std::clamp(count, 0, kViewFloats);
    int32_t pos = start % kRingFrames;
    if (pos < 0) pos += kRingFrames;
    float* left = collectScratch;
    float* right = collectScratch + kViewFloats;
    const bool stereo = channels >= 2;
    int32_t i = 0;
    while (i < n) {
        const int32_t run = std::min(n - i, kRingFrames - pos);
        const float* src = frames + 2 * pos;
        if (gain) {
            const float g = *gain;
            for (int32_t k = 0; k < run; ++k) left[i + k] = src[2 * k] * g;
            if (stereo)
                for (int32_t k = 0; k < run; ++k) right[i + k] = src[2 * k + 1] * g;
        } else {
            for (int32_t k = 0; k < run; ++k) left[i + k] = src[2 * k];
            if (stereo)
                for (int32_t k = 0; k < run; ++k) right[i + k] = src[2 * k + 1];
        }
        i += run;
        pos += run;
        if (pos >= kRingFrames) pos = 0;
    }
    return n;
}

int32_t FrameWork::copyMeterView(int32_t start, int32_t count)
{
    const int32_t n = std::clamp(count, 0, kViewFloats);
    int32_t pos = start % kRingFrames;
    if (pos < 0) pos += kRingFrames;
    const int32_t first = std::min(n, kRingFrames - pos);
    std::memcpy(compositeMeterView, compositeMeterRing + pos, static_cast<size_t>(first) * sizeof(float));
    std::memcpy(compositeMeterView + first, compositeMeterRing,
                static_cast<size_t>(n - first) * sizeof(float));
    return n;
}

void FrameWork::captureCollectedBlock(const ProcessingThread* lane)
{
    CollectedBlock& b = collectedBlock;
    b.row = lane->progressRow;
    b.channels = lane->params.channels;
    std::memcpy(b.outputReadPos, lane->outputReadPos, sizeof b.outputReadPos);
    b.finishedOutputPosition = lane->finishedOutputPosition;
    b.compositeActive = lane->compositeActive;
    b.secondOutputLeftOut = lane->secondOutputLeftOut;
    b.programmeMetered = lane->compositeOutputsBuilt && lane->compositeMeterBuilt;
    b.compositeRate = ringSpec[0] ? ringSpec[0]->sampleRate : 0.0f;
    b.ioHop = lane->ioSpec->hop;
    b.ioRate = lane->ioSpec->sampleRate;
    b.decimatedOverlap = lane->decimatedSpec->overlap;
    b.decimatedRate = lane->decimatedSpec->sampleRate;
}

// Runs with the collect mutex held and the lane's tables locked.
void FrameWork::feedCollectedBlock(ProcessingThread* lane)
{
    const int32_t channels = std::min(collectedBlock.channels, 2);
    if (channels <= 0) return;
    HistoryMarks marks;
    if (ringSpec[0])
        feedCompositePart(lane, channels, &marks);
    else if (lane->compositeOutputsLeftOut)
        settleHistoriesWithoutComposite();
    feedInputPart(channels, marks);
}

void FrameWork::feedCompositePart(ProcessingThread* lane, int32_t c, HistoryMarks* marks)
{
    const CollectedBlock& b = collectedBlock;
    const bool viewers = displayReaders == DisplayReaders::Viewers;
    DisplayHistory* h = viewers ? displayHistory : nullptr;
    const int32_t row = b.row;
    const float* const view[2] = {collectScratch, collectScratch + kViewFloats};

    const int32_t n = copyView(outputRings[0], b.outputReadPos[0], ringHop[0], nullptr, c);
    for (int32_t i = 0; i < c; ++i)
        writeByOversampling(h ? h->rings().compositeRing[i] : nullptr, view[i], n, row);
    if (metering.liveLoudness && loudnessMeter) loudnessMeter->feed(b.compositeRate, view, n, c);
    writeByOversampling(h ? h->rings().compositeScopeRing : nullptr, view[0], n, row);
    if (metering.rfSpectrum && viewers) feedRfSpectrum(n);
    const float* programme = nullptr;
    if (b.programmeMetered && metering.levelHistory && levelHistory) {
        copyMeterView(b.outputReadPos[0], n);
        programme = compositeMeterView;
    }
    *marks = feedCompositeHistories(metering, levelHistory, rmsHistory, view[0], view[c - 1], n, programme);

    // From the third block in a row with the composite generation active,
    // the tilt view shows the alternate composite output.
    // (compositeActiveCount is the collect step's own.)
    if (!b.compositeActive) {
        lane->compositeActiveCount = 0;
    } else if (lane->compositeActiveCount + 1 <= 2) {
        lane->compositeActiveCount = lane->compositeActiveCount + 1;
    } else {
        lane->compositeActiveCount = 2;
        if (viewers) copyView(outputRings[1], b.outputReadPos[0], ringHop[0], nullptr, c);
    }
    // Read once: the processor writes the switches for every frame.
    TiltFilter* const tilt = switches.tiltMeter && viewers ? switches.tiltFilter : nullptr;
    if (tilt) feedTiltView(tilt, n);
}

void FrameWork::settleHistoriesWithoutComposite()
{
    // With both off, the histories' part of the composite feed meters
    // nothing: the stereo flag follows the level history's and the RMS
    // history is cleared.
    if (!metering.rmsHistory && !metering.levelHistory)
        feedCompositeHistories(metering, levelHistory, rmsHistory, nullptr, nullptr, 0, nullptr);
}

void FrameWork::feedTiltView(TiltFilter* filter, int32_t n)
{
    DisplayHistory* h = displayHistory;
    DisplayRing* input = h ? h->rings().tiltInputRing : nullptr;
    DisplayRing* output = h ? h->rings().tiltOutputRing : nullptr;
    filter->setSampleRate(collectedBlock.compositeRate);
    filter->updateCoefficients();
    float* x = collectScratch;
    for (int32_t j = 0; j < n; ++j) {
        if (input) input->write(x[j]);
        const float y = filter->processSample(0, x[j]);
        if (output) output->write(y);
        x[j] = y;
    }
    for (DisplayRing* ring : {input, output}) {
        if (ring) ring->markSlot(collectedBlock.row);
    }
}

void FrameWork::feedInputPart(int32_t c, const HistoryMarks& marks)
{
    const CollectedBlock& b = collectedBlock;
    const bool viewers = displayReaders == DisplayReaders::Viewers;
    DisplayHistory* h = displayHistory;
    const int32_t row = b.row;
    const float* const view[2] = {collectScratch, collectScratch + kViewFloats};

    // The input view: what the processor takes in, or in output mode 2 the
    // program output, both at the output gain.
    const float gain = outputGain;
    if (viewers && h) {
        const int32_t n = outputMode != 2
                              ? copyView(inputRing, b.finishedOutputPosition, b.ioHop, &gain, c)
                              : copyView(outputRings[kProgramOutputRing], b.outputReadPos[kProgramOutputRing],
                                         ringHop[kProgramOutputRing], &gain, c);
        for (int32_t i = 0; i < c; ++i) writeBlock(h->rings().inputViewRing[i], view[i], n, row);
        // The goniometer of the original stereo: the input view (the chain
        // writes the one of the stereo after repair).
        for (int32_t i = 0; i < 2; ++i)
            writeBlock(h->rings().goniometerRings[0][i], view[i < c ? i : 0], n, row);
        if (!ringSpec[0]) {
            // Without a composite block the composite displays show the input view.
            for (int32_t i = 0; i < c; ++i) writeByOversampling(h->rings().compositeRing[i], view[i], n, row);
        }
        writeByOversampling(h->rings().inputScopeRing, view[0], n, row);
    }

    // A block that left its second output out had nothing to read it.
    if (b.secondOutputLeftOut) return;
    const int32_t m = copyView(outputRings[2], b.outputReadPos[2], ringHop[2], nullptr, c);
    feedOutputHistories(metering, marks, levelHistory, rmsHistory, view[0], view[c - 1], m);
    // The output view rings also serve the console's level meters.
    if (displayReaders != DisplayReaders::None) {
        for (int32_t i = 0; i < c; ++i)
            writeBlock(h ? h->rings().outputViewRing[i] : nullptr, view[i], m, row);
        // The processed stereo's goniometer.
        if (viewers && h) {
            for (int32_t i = 0; i < 2; ++i)
                writeBlock(h->rings().goniometerRings[2][i], view[i < c ? i : 0], m, row);
        }
    }
}

void FrameWork::feedRfSpectrum(int32_t count)
{
    if (displayHistory && displayHistory->rfMask()) displayHistory->rfMask()->feed(collectScratch, count);
}

// After the collect mutex was released.
void FrameWork::publishCollectedBlock()
{
    const CollectedBlock& b = collectedBlock;
    DisplayRecord* record = displayRecord;
    DisplayHistory* h = displayHistory;
    if (!record || !h) return;
    h->copyRingLinks(&record->rings);

    // The input displays lag the processed signal by the decimated frame's
    // overlap plus the restoration latency; the chain front's displays by
    // half the overlap plus that latency. The chain builds no delossifier
    // yet, so there is no restoration latency.
    const int32_t latency = 0;
    const float rate = atLeastOne(b.decimatedRate);
    const float inputDelay = static_cast<float>(b.decimatedOverlap + latency) / rate;
    // The front works in whole samples.
    // NOLINTNEXTLINE(bugprone-integer-division)
    const float frontDelay = static_cast<float>(b.decimatedOverlap / 2 + latency) / rate;
    for (int32_t c = 0; c < 2; ++c) {
        for (DisplayRing* ring : {h->rings().inputRaw[c], h->rings().inputA[c], h->rings().inputB[c]}) {
            if (ring) ring->setDelaySeconds(inputDelay);
        }
    }
    if (h->rings().frontEndRing) h->rings().frontEndRing->setDelaySeconds(frontDelay);
    if (h->rings().ringArray && h->rings().ringArray[kDelayRingArraySlot])
        h->rings().ringArray[kDelayRingArraySlot]->setDelaySeconds(frontDelay);

    h->publish(b.row, static_cast<float>(b.ioHop) / atLeastOne(b.ioRate));
}

}  // namespace velorin
