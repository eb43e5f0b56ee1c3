#include "framework/ProcessorTeardown.h"

#include "framework/ChainConstruction.h"
#include "framework/FrameWork.h"

void stopFramePath(FrameWork* framework)
{
    if (framework && !framework->stopped)
        framework->stop();
}

void releaseChain(FrameWork* framework, ProcessingChain*& chain)
{
    if (framework)
        framework->chain = nullptr;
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
