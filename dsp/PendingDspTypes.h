// The DSP settings types the settings records use: the parametric equaliser,
// the emphasis settings and the FM calibration settings.
#pragma once

#include "dsp/EmphasisSettings.h"
#include "dsp/FmCalibrationSettings.h"
#include "dsp/ParametricEq.h"
