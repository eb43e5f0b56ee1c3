#include "chain/steps/ClipperCalls.h"

#include "chain/steps/StepRules.h"
#include "clipping/AdvancedClipper.h"

namespace velorin::steps {

namespace {

// The progress values of the clipper's hand-overs by place.
struct CallShape {
    bool measuring;
    bool altFlag;
    int32_t emphasisIndex;
    bool ordered;
    int32_t waitAfter;
    int32_t postValue;
    int32_t bufferIndex;
};

CallShape shapeOf(ClipperCallKind kind)
{
    switch (kind) {
    case ClipperCallKind::LightForm: return {true, false, 0, false, 0, 0, 0};
    case ClipperCallKind::AmPass:
    case ClipperCallKind::LaneClipper: return {false, false, 0, true, 32, 33, 0};
    case ClipperCallKind::FinalClipper: return {false, true, 1, true, 38, 39, 0};
    case ClipperCallKind::CleanCopy: return {false, false, 1, true, 35, 36, 1};
    }
    return {};
}

}  // namespace

void setClipperOptions(StageFrame& f, AdvancedClipper& clipper, ClipperCallKind kind)
{
    const StageControls& s = sc(f);
    ClipperOptions c = clipper.options();
    c.stageOption = snap(f).qualityFlag;
    c.qualityLevel = rd(ctl(f).heavyProcessingLimit);
    if (kind == ClipperCallKind::LightForm) {
        c.channelGains[0] = c.channelGains[1] = 1.0f;
        clipper.setOptions(c);
        return;
    }
    const float a = rd(s.outputLevels[0]);
    const float b = rd(s.outputLevels[1]);
    c.gainReduction = 1.0f - rd(s.clipperLevel);
    c.publishLevel = 1;
    c.stereoSideLimit = rd(ctl(f).zezararozeOn);
    c.sideLimitLevel = rd(s.clipperScale);
    c.fallbackOption = rd(s.compositeOn);
    c.fullRepetitions = rd(s.compositeOn) && snap(f).fmPreemphasisActive;
    c.lowpassHz = f.outputLowPassLimit;
    c.emphasisFlag = f.preemphasised;
    c.emphasisMode = cfg(f).outputEmphasis.mode;
    if (kind == ClipperCallKind::AmPass) {
        c.unityChannel1 = 0;
        c.channelGains[0] = a > b ? 1.0f : 0.75f;
        c.channelGains[1] = b > a ? 1.0f : 0.75f;
        c.lowpassOverride = 0;
    } else {
        c.unityChannel1 = rd(ctl(f).amStereoNotMono);
        c.channelGains[0] = a;
        c.channelGains[1] = b;
        c.lowpassOverride = f.outputLowPassLimit < 99999.0f;
    }
    clipper.setOptions(c);
}

void runClipper(StageFrame& f, AdvancedClipper& clipper, ClipperCallKind kind, float* input, float* output,
                bool compositeRequest)
{
    const CallShape shape = shapeOf(kind);
    ClipperOptions o = clipper.options();
    o.stageFlag = 0;
    o.compositeRequest = compositeRequest;
    o.encoder = compositeRequest ? f.instance->laneEncoder.get() : nullptr;
    o.measuring = shape.measuring;
    o.altFlag = shape.altFlag;
    o.emphasisIndex = shape.emphasisIndex;
    o.linkFlag = 0;
    o.progress = shape.ordered ? f.chain : nullptr;
    o.progressLane = f.lane;
    o.waitAfter = shape.waitAfter;
    o.postValue = shape.postValue;
    o.bufferIndex = shape.bufferIndex;
    clipper.setOptions(o);
    BlockContext context = blockContext(f);
    context.block = input;
    context.output = output;
    context.worker = &f.instance->jobs[1];
    clipper.process(context);
}

void limitToReference(StageFrame& f, AdvancedClipper& clipper, float* signal, float* reference, float b,
                      float c, float d, bool exactCeilings, bool harmonicSpread)
{
    float* frame = claimScratch(f);
    if (!frame) return;
    BlockContext context = blockContext(f);
    context.block = signal;
    context.work = &f.instance->fftWork;
    context.scratch = frame;
    ReferenceLimit limit;
    limit.reference = reference;
    limit.b = b;
    limit.c = c;
    limit.d = d;
    limit.exactCeilings = exactCeilings;
    limit.harmonicSpread = harmonicSpread;
    clipper.setReferenceLimit(limit);
    clipper.process(context);
    releaseScratch(f, frame);
}

}  // namespace velorin::steps
