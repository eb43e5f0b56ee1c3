#include "chain/ChainSnapshot.h"

namespace velorin {

void ChainSnapshot::copyFrom(const ChainSnapshot& s)
{
    qualityFlag = readField(s.qualityFlag);
    bypass = readField(s.bypass);
    hearButtons = readField(s.hearButtons);
    cpuMode = readField(s.cpuMode);
    pristineAllowed = readField(s.pristineAllowed);
    dehummerAfterDequantizer = readField(s.dehummerAfterDequantizer);
    earlyOutputTaps = readField(s.earlyOutputTaps);
    preemphasised = readField(s.preemphasised);
    compositeMpxOn = readField(s.compositeMpxOn);
    compositeClipperInPath = readField(s.compositeClipperInPath);
    compositeStereo = readField(s.compositeStereo);
    compositeRds = readField(s.compositeRds);
    compositeAudioShare = readField(s.compositeAudioShare);
    compositeClipperInMpx = readField(s.compositeClipperInMpx);
    compositeDecimated = readField(s.compositeDecimated);
    fmPreemphasisActive = readField(s.fmPreemphasisActive);
    amPreemphasisActive = readField(s.amPreemphasisActive);
    amPreemphasizedOutput = readField(s.amPreemphasizedOutput);
    bs412On = readField(s.bs412On);
    bs412Placement = readField(s.bs412Placement);
    multiband1On = readField(s.multiband1On);
    multiband2On = readField(s.multiband2On);
    multibandParallel = readField(s.multibandParallel);
    multibandSharedEmphasis = readField(s.multibandSharedEmphasis);
    trueBassValue = readField(s.trueBassValue);
    spectralWorkerValue = readField(s.spectralWorkerValue);
    crossoverValue = readField(s.crossoverValue);
    runMode = readField(s.runMode);
}

}  // namespace velorin
