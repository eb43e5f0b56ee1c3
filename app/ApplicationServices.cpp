#include "app/ApplicationServices.h"

#include "app/Application.h"
#include "app/CpuPreferences.h"
#include "app/Processor.h"
#include "chain/ProcessorSettings.h"
#include "model/BandDefaults.h"
#include "params/BandParameters.h"

namespace velorin {

void ApplicationServices::setDefaultBandFrequencies(ParSet& parSet, int module, bool reset)
{
    velorin::setDefaultBandFrequencies(parSet, module, reset);
}

void ApplicationServices::applyCpuPreferences(ParSet& parSet)
{
    applyApplicationCpuPreferences(parSet);
}

bool ApplicationServices::readProcessorStatus(const Processor& p, ProcessorStatus& status)
{
    status.blockOrder = p.sw.blockOrder;
    status.clipperSwitch = p.sw.clipperOn;
    status.laneClipperEnabled = p.sw.clipperOn;
    status.webEnabled = p.webEnabled;
    if (const ProcessorSettings* s = p.settings) {
        status.fmCalibration = s->fmCalibration.testSignalOn;
        status.fmProcessing = s->fm.enabled;
        status.preemphasis = s->fm.preemphasisOn;
        status.bandpassMode = s->bandpass.order;
        status.bs412 = s->fm.bs412On;
        status.polarity1 = s->fm.stereoEncoder;
        status.polarity2 = s->fm.stereoPilot;
    }
    return true;
}

bool ApplicationServices::keepDeprecatedSettings(const Processor& p)
{
    return p.keepDeprecatedSettings != 0;
}

bool ApplicationServices::processorBypassed(const Processor& p)
{
    return p.bypass != 0;
}

bool ApplicationServices::lockHigherLevelAction(Processor& p)
{
    return p.lockHigherLevelAction();
}

void ApplicationServices::unlockHigherLevelAction(Processor& p)
{
    p.unlockHigherLevelAction();
}

void ApplicationServices::restartStartupCounter(Processor& p)
{
    p.framesSinceStartLimit = startupFrameLimit(p.lastSampleRate);
    p.framesSinceStart = 0;
}

void ApplicationServices::destroyProcessor(Processor* processor)
{
    destroyApplicationProcessor(processor);
}

}  // namespace velorin
