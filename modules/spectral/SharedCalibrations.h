// The spectral workers' published calibrations (SpectralWorkerCalibration.cpp):
// a worker that starts a calibration in one go with the inputs of one that a
// worker of the process is running or has finished takes its result instead
// of running the steps again.
#pragma once

#include <cstdint>

namespace velorin {

// Calibrations taken from another worker since the process started.
int64_t sharedCalibrationsTaken();

// Steps of another worker's calibration that a waiting worker ran.
int64_t sharedCalibrationStepsHelped();

}  // namespace velorin
