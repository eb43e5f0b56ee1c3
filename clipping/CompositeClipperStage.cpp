#include "clipping/CompositeClipperStage.h"

#include "clipping/ClipStage.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

std::unique_ptr<CompositeClipperStage> CompositeClipperStage::create(const ClipperSettings* settings)
{
    AlignedPtr<CompositeClipper> clipper = CompositeClipper::create(settings);
    if (!clipper) return nullptr;
    return std::unique_ptr<CompositeClipperStage>(new CompositeClipperStage(std::move(clipper)));
}

void CompositeClipperStage::setOrder(int32_t order)
{
    clipper_->setOrder(order);
}

void CompositeClipperStage::bind(const CompositeBinding& b)
{
    CompositeClipper& c = *clipper_;
    c.settings = b.settings;
    c.jobSlot = b.jobSlot;
    c.jobCode = b.jobCode;
    if (b.workMemory) {
        c.attachWorkMemory(b.workMemory[0]);
        c.secondFftBuffer = b.workMemory[1].fftBuffer;
    }
    c.useWorker = b.useWorker && b.jobSlot && b.workMemory && b.workMemory[1].fftBuffer ? 1 : 0;
    c.setSampleRate(b.sampleRate);
    c.stages[0] = b.stages[0];
    c.stages[1] = b.stages[1];
    c.cores[0] = b.stages[0];
    c.cores[1] = b.stages[1];
    c.encoder = b.encoder;
    c.mainEnvelope = b.mainEnvelope;
    c.compositeEnvelope = b.compositeEnvelope ? b.compositeEnvelope : b.mainEnvelope;
    if (ClipStage* s0 = b.stages[0]) {
        if (s0->fftOrder() != c.fftOrder()) c.setOrder(s0->fftOrder());
        // Split steps clip each half against the main envelope prepared
        // like the halves' own samples.
        if (c.useWorker && b.mainEnvelope) c.compositeEnvelope = c.prepareSplitEnvelope(b.mainEnvelope);
        // The parameter block, field by field: stage 0's own parameters
        // (the stages share every one of these), the owner's choices.
        const StageParameters& q = s0->params();
        CompositeClipper::ClipParameters& e = c.parameters;
        e.clipChannelsSeparately = b.clipChannelsSeparately;
        e.secondBandLevel = q.secondBandLevel;
        e.stageMode = q.stageMode;
        e.spectralLimitFlag = q.spectralLimitFlag;
        e.preClipBand = q.preClipBand;
        e.preClipLowHz = q.preClipLowHz;
        e.preClipHighHz = q.preClipHighHz;
        e.preClipLevel = q.preClipLevel;
        e.preClipPasses = q.preClipPasses;
        e.postClipBand = q.postClipBand;
        e.postClipLowHz = q.postClipLowHz;
        e.postClipHighHz = q.postClipHighHz;
        e.postClipLevel = q.postClipLevel;
        e.postClipPasses = q.postClipPasses;
        e.lowSplitHz = q.lowSplitHz;
        e.upperLimitHz = q.upperLimitHz;
        e.keepLouderBins = q.keepLouderBins;
        e.highsLevel = q.highsLevel;
        e.bandStepLowHz = q.midLowerHz;
        e.bandStepHighHz = q.midUpperHz;
        e.oversampleSums = q.oversampleSums;
        e.continueAfterBands = q.stopAfterBands && q.stopAfterBandsAllowed ? 0 : 1;
        e.softPassCount = q.softPassCount;
        e.midPassCount = q.midPassCount;
        e.driveOn = q.driveOn;
        e.prePassCount = q.prePassCount;
        e.extraPrePasses = q.extraPrePasses;
        e.bassSplitStart = q.bassSplitStart;
        e.rangeStartHz = q.rangeStartHz;
        e.bandRatioWeight = q.bandRatioWeight;
        e.imdLegacy = q.imdLegacy;
        e.highImdStrength = q.highImdStrength;
        e.highImdThreshold = q.highImdThreshold;
        e.highImdStartHz = q.highImdStartHz;
        e.midImdStrength = q.midImdStrength;
        e.midImdThreshold = q.midImdThreshold;
        e.midImdStartHz = q.midImdStartHz;
        e.imdGateFraction = q.imdGateFraction;
        // The members reset leaves alone.
        e.driveMax = q.driveMax;
        e.subtractInput = q.subtractInput;
        e.restoreLowBand = q.restoreLowBand;
        e.preClipSloped = q.preClipSloped;
        e.upperLimitFloorEnabled = q.upperLimitFloorEnabled;
        e.upperLimitFloorHz = q.upperLimitFloorHz;
        e.highsCyclesOn = q.highsCyclesOn;
        e.highsSplitOn = q.highsSplitOn;
        e.highsLevelSlope = q.highsLevelSlope;
        e.highsEdgeA0 = q.highsEdgeA0;
        e.highsEdgeA1 = q.highsEdgeA1;
        e.highsEdgeB0 = q.highsEdgeB0;
        e.highsEdgeB1 = q.highsEdgeB1;
        e.highsEdgeOffset = q.highsEdgeOffset;
        e.lastTopBaseHz = q.lastTopBaseHz;
        e.lastTopSlopeHz = q.lastTopSlopeHz;
        e.bassSplitOn = q.bassSplitOn;
        e.lowCorrectionFactor = q.lowCorrectionFactor;
        e.gateFraction = q.gateFraction;
        e.lowsReclipOn = q.lowsReclipOn;
        e.lowsClipLevel = q.lowsClipLevel;
        e.blendPass = q.blendPass;
        e.blendWeights = s0->blendWeights;
    }
    // The frame's L-R asymmetry row starts over with the block's clipping.
    c.startAsymmetry();
}

int32_t CompositeClipperStage::processA(float* work, uint8_t oversampled, int32_t shortFadeLength,
                                        int32_t mediumFadeLength, int32_t passCount, float strengthL,
                                        float strengthR, int32_t twoXPassCount, int32_t segmentPassLimit,
                                        uint8_t limitToMask, uint8_t limitToMaskStrict2, uint8_t noCurveGain,
                                        uint8_t encoderFlag)
{
    return clipper_->processA(work, oversampled, shortFadeLength, mediumFadeLength, passCount, strengthL,
                              strengthR, twoXPassCount, segmentPassLimit, limitToMask, limitToMaskStrict2,
                              noCurveGain, encoderFlag);
}

int32_t CompositeClipperStage::processB(float* work, uint8_t oversampled, int32_t shortFadeLength,
                                        int32_t mediumFadeLength, int32_t passCount, int32_t twoXPassCount)
{
    return clipper_->processB(work, oversampled, shortFadeLength, mediumFadeLength, passCount, twoXPassCount);
}

void CompositeClipperStage::analyzeChannels(float* out, const float* signal, const float* reference,
                                            int32_t stride)
{
    clipper().analyzeChannels(out, signal, reference, stride);
}

void CompositeClipperStage::processC(int32_t rowPair, uint8_t oversampled)
{
    CompositeClipper& c = *clipper_;
    if (!c.stages[0] || !c.stages[1]) return;
    float* block[2] = {c.stages[0]->workRow(rowPair & 1), c.stages[1]->workRow(rowPair & 1)};
    c.processC(block, oversampled);
}

void CompositeClipperStage::clipChannelsToEnvelope(int32_t rowPair, float level, const float* envelope,
                                                   const float* second, uint8_t)
{
    CompositeClipper& c = *clipper_;
    if (!c.stages[0] || !c.stages[1]) return;
    // Pairs 2 to 4: the alternate route's three band signals of each stage.
    auto signalOf = [&](ClipStage& st) -> float* {
        switch (rowPair) {
        case 0: return st.blockSignal();
        case 1: return st.altSignal();
        case 2: return st.scratch;
        case 3: return st.secondBand;
        default: return st.lowBandReference;
        }
    };
    float* channels[2] = {signalOf(*c.stages[0]), signalOf(*c.stages[1])};
    c.clipChannelsToEnvelope(channels, envelope, second ? second : envelope, true, level);
}

void CompositeClipperStage::dispatch()
{
    clipper_->dispatch();
}

float* CompositeClipperStage::workingSignal(int32_t channel)
{
    ClipStage* st = clipper_->stages[channel & 1];
    return st ? st->blockSignal() : clipper_->keepSignal[channel & 1];
}

float* CompositeClipperStage::keepSignal(int32_t channel)
{
    return clipper_->keepSignal[channel & 1];
}

}  // namespace velorin
