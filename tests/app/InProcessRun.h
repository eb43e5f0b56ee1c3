// The program run in process on files: the application on factory settings
// (or a settings file's) with the given lane count and the changes
// `configure` makes to the processor, one quiet pass from the input file to
// the output file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/Application.h"
#include "app/AudioPasses.h"
#include "app/Processor.h"
#include "app/SampleProcessor.h"
#include "app/StaticSetup.h"
#include "core/CpuFeatures.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "model/SettingsFileIo.h"

namespace velorin {

// The same, with the pass reading the processor's sample entry that
// `through(entry, processor)` returns (a SampleProcessor that forwards to
// entry, e.g. to watch the processor between blocks).
template <class Configure, class Inspect, class Through>
int runInProcessThrough(const std::string& in, const std::string& out, int32_t lanes, Configure configure,
                        Inspect inspect, const char* settingsFile, bool* settingsLoaded, Through through)
{
    // The run sets the process's vector switches as the program does at
    // start; the tests after it find them as they were.
    const bool sseBefore = useSse.load();
    const bool avx2Before = useAvx2;
    initProcessing();
    Model* model = new Model();
    createApplication(model, ApplicationOptions());
    Processor* processor = model->processor();
    int code = -1;
    if (processor) {
        if (settingsFile) {
            testing::internal::CaptureStderr();
            const bool loaded = loadProcessorSettings(model, settingsFile, 0, true) == 1;
            model->services().setParametersFromSettings(*model->parSet());
            testing::internal::GetCapturedStderr();
            if (settingsLoaded) *settingsLoaded = loaded;
        }
        configure(*processor);
        processor->stagedLaneCount[0] = lanes;
        processor->copyStagedSettings();
        ConsoleOptions options;
        options.inputName = in.c_str();
        options.outputName = out.c_str();
        options.fileCount = 2;
        options.quiet = true;
        AudioPasses passes(through(*applicationSampleProcessor(model), *processor), options);
        testing::internal::CaptureStderr();
        code = passes.run();
        testing::internal::GetCapturedStderr();
        stopFramePath(processor->framework);  // the lanes' last writes come before the inspection
        inspect(*processor);
    }
    model->stop();
    delete model;
    shutdownProcessing();
    useSse.store(sseBefore);
    useAvx2 = avx2Before;
    return code;
}

// The pass's exit code; -1 without a processor. With a settings file, the
// file is loaded first as the program loads it (settingsLoaded: whether it
// was); `inspect` sees the processor after the pass.
template <class Configure, class Inspect>
int runInProcess(const std::string& in, const std::string& out, int32_t lanes, Configure configure,
                 Inspect inspect, const char* settingsFile = nullptr, bool* settingsLoaded = nullptr)
{
    return runInProcessThrough(in, out, lanes, configure, inspect, settingsFile, settingsLoaded,
                               [](SampleProcessor& entry, Processor&) -> SampleProcessor& { return entry; });
}

template <class Configure>
int runInProcess(const std::string& in, const std::string& out, int32_t lanes, Configure configure)
{
    return runInProcess(in, out, lanes, configure, [](Processor&) {});
}

}  // namespace velorin
