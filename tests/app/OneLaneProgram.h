// The program's own model, tree and processor as the application builds
// them, quiet and with one lane staged: the in-process rig of the program
// tests that drive the tree and the processor side by side.
#pragma once

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "model/Model.h"

namespace velorin {

inline Model* quietOneLaneProgram()
{
    initProcessing();
    Model* model = new Model();
    ApplicationOptions options;
    options.quiet = 1;
    createApplication(model, options);
    if (Processor* p = model->processor()) {
        p->stagedLaneCount[0] = 1;
        p->copyStagedSettings();
    }
    return model;
}

}  // namespace velorin
