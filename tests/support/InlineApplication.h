// An application built in process whose frames run inline (no lane
// threads), so that the last metered hop follows the last block; and the
// newest step of a meter history as a page's display reads it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "dsp/MeterHistory.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/SettingsFileIo.h"

namespace velorin {

class InlineApplication {
public:
    explicit InlineApplication(const ApplicationOptions& options = ApplicationOptions())
    {
        initProcessing();
        model = new Model();
        createApplication(model, options);
        p = model->processor();
    }
    ~InlineApplication()
    {
        if (p && p->framework) stopFramePath(p->framework);
        model->stop();
        delete model;
        shutdownProcessing();
    }
    InlineApplication(const InlineApplication&) = delete;
    InlineApplication& operator=(const InlineApplication&) = delete;

    // Interleaved stereo frames through the processor, inline, with the
    // display readers of a viewer.
    void run(const std::vector<float>& frames, float rate = 44100.0f)
    {
        p->stagedLaneCount[0] = 0;
        p->copyStagedSettings();
        p->framework->displayReaders = DisplayReaders::Viewers;
        std::vector<float> samples = frames;
        const int32_t n = static_cast<int32_t>(samples.size() / 2);
        for (int32_t f = 0; f < n; f += 512)
            p->processFrames(samples.data() + 2 * f, std::min(512, n - f), true, rate);
    }

    // Loads a settings text through a file named `path`, as the program
    // loads a settings file (its messages are not shown); true when loaded.
    bool loadSettingsText(const std::string& text, const std::string& path)
    {
        std::ofstream(path, std::ios::binary) << text;
        testing::internal::CaptureStderr();
        const int loaded = loadProcessorSettings(model, path.c_str(), 0, true);
        testing::internal::GetCapturedStderr();
        return loaded == 1;
    }
    Parameter* byId(int32_t id) const { return model->parSet()->parameterById(id); }

    Model* model = nullptr;
    Processor* p = nullptr;
};

// The steps view `view` had not seen yet, and the newest of them (NaN
// without one).
struct NewestStep {
    int32_t steps = 0;
    float value = NAN;
};

inline NewestStep newestStep(MeterHistoryRecord* record, int32_t view)
{
    auto history = std::make_unique<float[][kMeterHistorySteps]>(kMeterHistoryTracks);
    const MeterHistoryView v = record->fetch(view, history.get(), kMeterHistorySteps);
    return {v.steps, v.steps > 0 ? history[0][0] : NAN};
}

}  // namespace velorin
