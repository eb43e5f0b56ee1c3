#include "engine/ProcessorTeardown.h"

#include "dsp/DisplayHistory.h"
#include "engine/ChainConstruction.h"
#include "engine/FrameWork.h"

namespace velorin {

void stopFramePath(FrameWork* framework)
{
    if (framework && !framework->stopped) framework->stop();
}

void releaseDisplayHistory(FrameWork* framework, DisplayHistory*& history)
{
    if (framework) framework->displayHistory = nullptr;
    DisplayHistory* object = history;
    history = nullptr;
    delete object;
}

void releaseChain(FrameWork* framework, ProcessingChain*& chain)
{
    if (framework) {
        framework->chain = nullptr;
        framework->levelHistory = nullptr;
    }
    ProcessingChain* object = chain;
    chain = nullptr;
    destroyProcessingChain(object);
}

void releaseFrameWork(FrameWork*& framework)
{
    FrameWork* object = framework;
    framework = nullptr;
    destroyFrameWork(object);
}

void tearDownFramePath(FrameWork*& framework, ProcessingChain*& chain)
{
    stopFramePath(framework);
    releaseChain(framework, chain);
    releaseFrameWork(framework);
}

}  // namespace velorin
